// Per-thread apartment bookkeeping behind CoInitializeEx and CoUninitialize.
#include "platform/com/apartment.h"

namespace {

struct Apartment {
  int joins = 0;
  DWORD model = COINIT_MULTITHREADED;
};
thread_local Apartment apartment;

}  // namespace

HRESULT CoInitializeEx(void*, DWORD model) {
  const DWORD wanted = model & COINIT_APARTMENTTHREADED;
  if (apartment.joins > 0 && apartment.model != wanted) return RPC_E_CHANGED_MODE;
  apartment.model = wanted;
  return apartment.joins++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (apartment.joins > 0) --apartment.joins;
}
