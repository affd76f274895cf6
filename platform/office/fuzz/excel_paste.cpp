// Pastes arbitrary bytes, read as UTF-8, onto a sheet as the automation stand-in pastes an
// Excel-HTML document, once at the top-left cell and once near the sheet's last row and
// column, then puts a range's style over what was pasted. Where the lean reader takes the
// document, the HTML parser's reading of it must put the same on a sheet.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/office/sheet_model.h"
#include "platform/sys/utf8.h"

namespace {

bool SameSheet(const plat::office::SheetModel& a, const plat::office::SheetModel& b) {
  if (a.cells.size() != b.cells.size() || a.styles != b.styles || a.merges != b.merges) {
    return false;
  }
  for (auto i = a.cells.begin(), j = b.cells.begin(); i != a.cells.end(); ++i, ++j) {
    if (i->first != j->first || i->second.value != j->second.value ||
        i->second.number_format != j->second.number_format || i->second.kind != j->second.kind ||
        i->second.style != j->second.style) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::u16string html =
      plat::utf8::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string error;
  plat::office::SheetModel sheet;
  plat::office::PasteExcelHtml(sheet, 0, 0, html, &error);
  plat::office::PasteExcelHtml(sheet, 1048570, 16380, html, &error);
  plat::office::CellStyle style;
  style.bold = true;
  sheet.StyleOf(style);
  for (const auto& [at, cell] : sheet.cells) {
    if (cell.style >= sheet.styles.size()) __builtin_trap();
  }
  for (const auto& m : sheet.merges) {
    if (m.row1 > m.row2 || m.col1 > m.col2 || m.row2 > 1048575 || m.col2 > 16383) __builtin_trap();
  }
  for (const auto& [row, column] : {std::pair<uint32_t, uint32_t>{0, 0}, {1048570, 16380}}) {
    plat::office::SheetModel lean, parsed;
    if (!plat::office::PasteExcelHtmlLean(lean, row, column, html)) continue;
    if (!plat::office::PasteExcelHtmlParsed(parsed, row, column, html, &error) ||
        !SameSheet(lean, parsed)) {
      __builtin_trap();
    }
  }
  return 0;
}
