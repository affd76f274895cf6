// The pages of the example documents and of large generated documents through the built-in
// table, byte for byte against pages kept from an earlier build: the converter's internals
// may change, its output may not. PLEXO_WRITE_GOLDEN=1 rewrites the kept pages and prints the
// sums of the generated ones (only for a deliberate change of output).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "runtime/convert/tests/convert_fixture.h"
#include "runtime/convert/tests/generated_form.h"

namespace {

using convert_test::Conversion;
using convert_test::Table;
using convert_test::Utf8;

const std::string kExamples = std::string(PLEXO_SOURCE_DIR) + "/examples/";
const std::string kGolden = std::string(PLEXO_SOURCE_DIR) + "/runtime/convert/tests/data/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Rewrite() {
  const char* v = std::getenv("PLEXO_WRITE_GOLDEN");
  return v && std::string(v) == "1";
}

// FNV-1a, 64 bits: enough to tell a changed page of several megabytes from the kept one.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

TEST(ConvertGolden, ExamplePagesAreTheKeptOnes) {
  Table t;
  for (const char* name : {"orders", "workspace", "menu"}) {
    SCOPED_TRACE(name);
    const std::string source = ReadFile(kExamples + name + ".pxm");
    ASSERT_FALSE(source.empty());
    // Whole, and in the small blocks of a slow download.
    for (size_t chunk : {size_t{0}, size_t{7}}) {
      Conversion r;
      r.Convert(t.tree(), source, chunk);
      ASSERT_EQ(r.result, 0) << Utf8(r.error);
      const std::string golden = kGolden + "golden_" + name + ".html";
      if (Rewrite()) std::ofstream(golden, std::ios::binary) << r.Page();
      EXPECT_TRUE(r.Page() == ReadFile(golden)) << "page of " << name << " changed";
    }
  }
}

TEST(ConvertGolden, GeneratedPagesAreTheKeptOnes) {
  // block 0: the real shape (one model with inline rows, one large components element, one
  // script in CDATA, one events element); else the generated one with blocks of that size.
  struct Case {
    size_t size;
    size_t block;
    size_t chunk;
    size_t page_bytes;
    uint64_t sum;
  };
  // The column titles of the generated grids hold double quotes: inside the Format PARAM's
  // value they are written as "&quot;".
  const Case kCases[] = {
      {64 * 1024, 16 * 1024, 0, 102808, 0x2b7ca8a0a443eac1ull},
      {3 * 1024 * 1024, SIZE_MAX, 65536, 4812842, 0x95c6cbce893a2f54ull},
      {1024 * 1024, 4096, 1000, 1594521, 0x80a764151b9ed99cull},
      {256 * 1024, 0, 0, 366096, 0x306083931f92e42eull},
      {3 * 1024 * 1024, 0, 65536, 4361513, 0x4cbdf214c6f4beeeull},
      {1024 * 1024, 0, 999, 1456720, 0xe46e7af2ecb27878ull},
  };
  Table t;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.block);
    Conversion r;
    r.Convert(t.tree(),
              c.block ? convert_test::GeneratedForm(c.size, c.block)
                      : convert_test::RealShapedForm(c.size),
              c.chunk);
    ASSERT_EQ(r.result, 0) << Utf8(r.error);
    const std::string page = r.Page();
    if (Rewrite()) {
      std::printf("{%zu, %zu, %zu, %zu, 0x%016llxull},\n", c.size, c.block, c.chunk, page.size(),
                  static_cast<unsigned long long>(Fnv1a(page)));
      continue;
    }
    EXPECT_EQ(page.size(), c.page_bytes);
    EXPECT_EQ(Fnv1a(page), c.sum);
  }
}

}  // namespace
