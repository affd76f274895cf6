// The dump of a workbook's sheet names and non-empty cells that the checkers beside the
// fixtures (xlrd_check.py, openpyxl_check.py) compare with an independent reader's cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/office/xls_book.h"
#include "platform/text/code_page.h"
#include "testing/temp_dir.h"

namespace booktest {

inline std::string Hex(std::string_view utf8) {
  std::string out;
  char b[3];
  for (unsigned char c : utf8) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// Narrow characters are U+0000 to U+00FF, one byte each.
inline std::u16string Widen(std::string_view narrow) {
  std::u16string out;
  for (unsigned char c : narrow) out.push_back(c);
  return out;
}

// The dump that xlrd_check.py compares with xlrd: sheet names and every non-empty cell.
inline std::string Dump(CXlsBook& book) {
  std::string out;
  char line[128];
  const auto& entries = book.globals().sheets;
  for (int s = 0; s < book.GetSheetCount(); ++s) {
    const auto& name = entries[s].name;
    const std::string utf8 =
        plat::text::FromUtf16(name.wide ? name.wide_text : Widen(name.narrow), CP_UTF8);
    out += "sheet\t" + std::to_string(s) + "\t" + Hex(utf8) + "\n";
    CXlsSheet* sheet = book.GetSheet(s);
    for (uint32_t r = 0; r < sheet->GetRowCount(); ++r) {
      for (uint32_t c = 0; c < sheet->GetColumnCount(); ++c) {
        const CXlsCell* cell = sheet->Find(r, c);
        if (cell == nullptr || cell->GetKind() == CXlsCell::kEmpty) continue;
        std::snprintf(line, sizeof line, "cell\t%d\t%u\t%u\t%d\t", s, r, c, cell->GetKind());
        out += line;
        switch (cell->GetKind()) {
          case CXlsCell::kInteger:
            out += std::to_string(cell->GetInteger());
            break;
          case CXlsCell::kDouble:
            std::snprintf(line, sizeof line, "%.17g", cell->GetDouble());
            out += line;
            break;
          case CXlsCell::kNarrowText:
            out += Hex(plat::text::FromUtf16(Widen(cell->GetString()), CP_UTF8));
            break;
          default:
            out += Hex(plat::text::FromUtf16(cell->GetWString(), CP_UTF8));
            break;
        }
        out += "\n";
      }
    }
  }
  return out;
}

// Runs a checker beside the fixtures over the workbook and the book's dump; its report is the
// message either way.
inline ::testing::AssertionResult SameAsChecker(const std::string& checker,
                                                const std::string& workbook, CXlsBook& book) {
  testkit::TempDir dir;
  std::ofstream(dir / "ours.txt") << Dump(book);
  const std::string cmd = "/usr/bin/python3 " + std::string(PLEXO_TEST_DATA) + "/" + checker +
                          " '" + workbook + "' " + (dir / "ours.txt") + " > " +
                          (dir / "report.txt") + " 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream in(dir / "report.txt");
  const std::string report{std::istreambuf_iterator<char>(in), {}};
  if (rc == 0) return ::testing::AssertionSuccess() << report;
  return ::testing::AssertionFailure() << report;
}

}  // namespace booktest
