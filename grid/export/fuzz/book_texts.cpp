// Fuzz target: sheet names, title texts and their style pairs, and cell texts from page script
// reaching the workbook writers. Input: the first byte picks the target type (1 to 5) and the
// kind of the cells; the rest is UTF-16 code units split at U+0000 into the sheet name, a
// second sheet name, a title text, style name and value pairs, then cell texts. The saved
// workbook is read back by the project's own readers, which must take it whole.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grid/export/spreadsheet_book.h"
#include "platform/office/xls_book.h"
#include "platform/office/zip_archive.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/text/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  static const bool quiet = [] {
    plat::PromptService::SetEcho(false);
    return true;
  }();
  (void)quiet;
  const int type = 1 + data[0] % 5;
  const int kind = (data[0] >> 3) % 3 == 0 ? VT_I4 : (data[0] >> 3) % 3 == 1 ? VT_R8 : VT_BSTR;
  std::vector<std::u16string> parts(1);
  for (size_t i = 1; i + 1 < size; i += 2) {
    const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
    if (c == 0) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  parts.resize(std::max<size_t>(parts.size(), 3));

  static const std::string folder = plat::PrivateTempFolder();
  const std::string path = folder + "/fuzz-" + std::to_string(::getpid()) + ".book";
  gridexport::CSpreadsheetBook book;
  book.SetTarget(plat::text::ToUtf16(path, CP_UTF8), type);
  if (FAILED(book.CreateBook(0, parts[0])) || !book.HasSheet()) return 0;
  book.AddSheet(parts[1]);
  const int sheets = book.book()->SheetCount();
  size_t p = 3;
  for (; p + 1 < parts.size() && p < 13; p += 2) book.ApplyLineStyle(parts[p], parts[p + 1]);
  book.WriteTitleLine(parts[2], 0, 1, 3, 20);
  uint32_t row = 2;
  for (; p < parts.size() && row < 200; ++p, ++row) {
    gridexport::SheetCellStyle style;
    style.bold = int32_t(row & 1);
    style.fontName = parts[p].c_str();
    style.numberFormat =
        row % 3 ? gridexport::kNumberFormatNumber : gridexport::kNumberFormatCurrency;
    style.decimals = int32_t(row % 4);
    style.formatVariant = int32_t(row % 4);
    book.SelectCellStyle(style);
    book.WriteCell(parts[p], row, row + (row % 5 == 0 ? 1 : 0), row % 7, kind, row % 5 == 0);
  }
  book.SaveAndOpen(true, 0);
  if (type == gridexport::kTargetOds) {
    // The package must open and each part inflate.
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      uint8_t buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
      std::fclose(f);
      CZipArchive zip;
      if (zip.Open(bytes) != CZipArchive::kOk) __builtin_trap();
      for (const auto& e : zip.entries())
        if (zip.Extract(e, [](std::span<const uint8_t>) { return true; }) != CZipArchive::kOk)
          __builtin_trap();
    }
  } else if (::access(path.c_str(), F_OK) == 0) {
    CXlsBook read;
    if (!read.Load(path.c_str()) || read.GetSheetCount() != sheets) __builtin_trap();
  }
  ::unlink(path.c_str());
  return 0;
}
