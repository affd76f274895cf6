// Feeds arbitrary lines to the data table's line importers (the rows that ImportData and the
// change text carry: comma-separated values with backslash escapes, in UTF-16 and in the ANSI
// code page) over columns of every type, then writes the change text and all rows back out:
// no line may make the table read or write outside a row.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"

namespace {
constexpr int32_t kTypes[] = {CDataTable::kTypeString,  CDataTable::kTypeInt,
                              CDataTable::kTypeDecimal, CDataTable::kTypeDate,
                              CDataTable::kTypeUrl,     CDataTable::kTypeChar,
                              CDataTable::kTypeBigInt,  CDataTable::kTypeString};
constexpr size_t kMaxLines = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  CDataTable table;
  const int columns = 1 + (data[0] & 3);
  for (int c = 0; c < columns; ++c) {
    const int32_t type = kTypes[(data[1] >> (2 * c)) & 7];
    std::u16string name = u"C" + std::u16string(1, static_cast<char16_t>(u'0' + c));
    table.AddColumn(plat::CComBSTR(name), type, 0, type == CDataTable::kTypeChar ? 4 : 40,
                    type == CDataTable::kTypeDecimal ? 2 : 0);
  }
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t lines = 0;
  while (!rest.empty() && lines++ < kMaxLines) {
    size_t lf = rest.find('\n');
    std::string line(rest.substr(0, lf));
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    const int16_t status = (lines % 3 == 0) ? CDataTable::kRowInserted : 0;
    switch (lines % 3) {
      case 0:
        table.AppendRowA(949, line.c_str(), status, 0);
        break;
      case 1:
        table.AppendRow(std::u16string(line.begin(), line.end()).c_str(), status, 0);
        break;
      default:
        table.InsertRowA(0, 65001, line.c_str(), status, 0);
        break;
    }
  }
  BSTR text = nullptr;
  table.WriteChangeText(&text, 1);
  SysFreeString(text);
  text = nullptr;
  table.WriteAllRowsText(&text);
  SysFreeString(text);
  return 0;
}
