// Pastes arbitrary bytes, read as UTF-8, onto a sheet as the automation stand-in pastes an
// Excel-HTML document, once at the top-left cell and once near the sheet's last row and
// column, then puts a range's style over what was pasted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/office/sheet_model.h"
#include "platform/sys/utf8.h"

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
  return 0;
}
