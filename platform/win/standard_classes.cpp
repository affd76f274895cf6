// Registration of the standard window classes, once per process, before the first window is
// made or a class is looked up.
#include <mutex>

#include "platform/win/window_store.h"

namespace plat::win::detail {

void RegisterButtonClass();
void RegisterEditClass();
void RegisterRichEditClass();
void RegisterStaticClass();
void RegisterListBoxClasses();
void RegisterComboBoxClass();
void RegisterProgressBarClass();
void RegisterTreeViewClass();

void RegisterStandardClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterButtonClass();
    RegisterEditClass();
    RegisterRichEditClass();
    RegisterStaticClass();
    RegisterListBoxClasses();
    RegisterComboBoxClass();
    RegisterProgressBarClass();
    RegisterTreeViewClass();
  });
}

}  // namespace plat::win::detail
