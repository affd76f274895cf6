// Paths given with either separator become this system's file names.
#include "platform/sys/local_path.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalPath, EitherSeparatorUtf8) {
  struct Case {
    std::u16string_view path;
    std::string_view want;
  };
  const Case kCases[] = {
      {u"/tmp/a.xls", "/tmp/a.xls"},
      {u"C:\\out\\b.html", "C:/out/b.html"},
      {u"\\\\server\\share/c d.txt", "//server/share/c d.txt"},
      {u"\uac00\\\ub098.csv", "\xea\xb0\x80/\xeb\x82\x98.csv"},
      {u"", ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(plat::LocalPath(c.path), c.want);
}

}  // namespace
