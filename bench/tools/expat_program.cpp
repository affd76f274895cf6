// The program the converter and the page host are set against from start to exit: expat with
// element and text handlers over a file read in blocks, and nothing else linked, as a user's
// own small expat program would be.
//
//   expat_program FILE
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "bench/expat_peer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 2;
  XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
  plexo_bench::ExpatCounts counts;
  plexo_bench::SetExpatHandlers(parser, &counts);
  std::vector<char> block(64 * 1024);  // as the converter's benchmark hands over its bytes
  bool ok = true;
  for (ssize_t n; ok && (n = read(fd, block.data(), block.size())) > 0;)
    ok = XML_Parse(parser, block.data(), static_cast<int>(n), XML_FALSE) == XML_STATUS_OK;
  close(fd);
  ok = ok && XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok && counts.elements > 0 ? 0 : 1;
}
