// A compound document file from arbitrary bytes: its header, directory and the workbook
// streams.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/office/compound_doc.h"

namespace {

// The bytes as a file the reader opens by path.
std::string AsFile(const uint8_t* data, size_t size) {
  static int fd = memfd_create("fuzz-file", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    return {};
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string path = AsFile(data, size);
  if (path.empty()) return 0;
  CCompoundDoc doc;
  if (!doc.Open(path.c_str(), CSectorFile::kModeRead)) return 0;
  std::vector<uint8_t> stream;
  for (const char* name : {"Workbook", "Book", "\x05SummaryInformation"}) {
    uint32_t length = 0;
    if (doc.GetStreamSize(std::u16string(name, name + std::char_traits<char>::length(name)),
                          &length) == CCompoundDoc::kOk &&
        doc.ReadStream(name, stream) == CCompoundDoc::kOk && stream.size() != length)
      __builtin_trap();  // a stream reads back at its announced size
  }
  doc.ChangeDirectory(u"/");
  return 0;
}
