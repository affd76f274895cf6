// Keys through the page's key path.
#include "testing/key_pump.h"

#include "platform/web/page_pump.h"
#include "platform/win/input.h"

namespace testkit {

void PressKeys(IOleInPlaceActiveObject* top, std::initializer_list<int> keys) {
  for (int key : keys) {
    plat::win::KeyPress(key);
    plat::web::PumpPageMessages(top);
  }
}

void TypeKeys(IOleInPlaceActiveObject* top, std::u16string_view text) {
  plat::win::TypeText(text);
  plat::web::PumpPageMessages(top);
}

}  // namespace testkit
