// Loads the menu from arbitrary PARAMs, as a page's OBJECT element hands them over, saves
// it into a fresh bag and loads that into a second one.
#include <cstddef>
#include <cstdint>

#include "inputctl/menu/menu_control.h"
#include "platform/com/fuzz/bag_text.h"
#include "platform/sys/prompt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static const bool quiet = [] {
    plat::PromptService::SetEcho(false);
    return true;
  }();
  (void)quiet;
  auto bag = fuzz::BagFromBytes(data, size);
  auto control = plat::MakeComObject<CLuMenuU>();
  static_cast<IPersistPropertyBag*>(control.get())->Load(bag.get(), nullptr);
  auto saved = plat::MakeComObject<plat::PropertyBag>();
  static_cast<IPersistPropertyBag*>(control.get())->Save(saved.get(), TRUE, TRUE);
  auto again = plat::MakeComObject<CLuMenuU>();
  static_cast<IPersistPropertyBag*>(again.get())->Load(saved.get(), nullptr);
  plat::PromptService::ClearRecords();
  return 0;
}
