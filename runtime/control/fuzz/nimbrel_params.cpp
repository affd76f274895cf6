// Loads the runtime control from arbitrary PARAMs, as a page's OBJECT element hands them over, saves
// it into a fresh bag and loads that into a second one.
#include <cstddef>
#include <cstdint>

#include "runtime/control/nimbrel.h"
#include "platform/sys/fuzz/params_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::ParamsRoundTrip<CNimbrel>(data, size);
}
