// The main of every test executable: the process runs in test mode (the user's own files,
// such as the persisted registry, are never read or written) however it was started, by
// ctest or by hand with --gtest_filter, and so do the programs a test starts.
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  setenv("PLEXO_TESTING", "1", 1);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
