// Feeds arbitrary request bodies to the local database control's TRData (no database is
// named, so a body that parses ends at the connection): the body reader, the images, the
// control and parameter grammars. Every request must answer with a reply of frames.
#include <cstddef>
#include <cstdint>

#include "datactl/localdb/local_db_control.h"
#include "platform/com/bstr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto db = plat::MakeComObject<CLocalDBU>();
  BYTE* reply = nullptr;
  LONG reply_size = 0;
  if (db->TRData(data, static_cast<LONG>(size), &reply, &reply_size) != S_OK) __builtin_trap();
  if (!reply || reply_size < 128 || reply[0] != 0xFE || reply[reply_size] != 0) __builtin_trap();
  CoTaskMemFree(reply);
  return 0;
}
