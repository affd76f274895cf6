// The program the converter and the page host are set against from start to exit: expat with
// element and text handlers over a file read in blocks, and nothing else linked, as a user's
// own small expat program would be.
//
//   expat_program FILE
#include <fcntl.h>
#include <unistd.h>

#include "bench/expat_peer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 2;
  plexo_bench::ExpatCounts counts;
  // In the blocks the converter's benchmark hands over.
  const bool ok = plexo_bench::ParseFileWithExpatHandlers(fd, 64 * 1024, &counts);
  close(fd);
  return ok && counts.elements > 0 ? 0 : 1;
}
