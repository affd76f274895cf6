// Fuzz target of the tree's node pool: the input is a script of makes, frees and clears (see
// treetest::PoolMatchesPlainRecords), run on the pool and on records made new one by one.
// Every record made must read as a new one and be no record in use, and every record in use
// must keep what was written into it as its twin does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "listctl/tree/tests/node_pool_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  if (!treetest::PoolMatchesPlainRecords(std::span<const uint8_t>(data, size))) std::abort();
  return 0;
}
