// The body of the PARAM fuzz targets: a control loaded from arbitrary PARAMs, as a page's OBJECT
// element hands them over, saved into a fresh bag and that bag loaded into a second control.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/fuzz/bag_text.h"
#include "platform/com/property_bag.h"
#include "platform/sys/prompt.h"

namespace fuzz {

template <class Control>
int ParamsRoundTrip(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  static const bool quiet = [] {
    plat::PromptService::SetEcho(false);
    return true;
  }();
  (void)quiet;
  auto bag = BagFromBytes(data, size);
  auto control = plat::MakeComObject<Control>();
  static_cast<IPersistPropertyBag*>(control.get())->Load(bag.get(), nullptr);
  auto saved = plat::MakeComObject<plat::PropertyBag>();
  static_cast<IPersistPropertyBag*>(control.get())->Save(saved.get(), TRUE, TRUE);
  auto again = plat::MakeComObject<Control>();
  static_cast<IPersistPropertyBag*>(again.get())->Load(saved.get(), nullptr);
  plat::PromptService::ClearRecords();
  return 0;
}

}  // namespace fuzz
