// dBASE tables from a worksheet (dbf_file.h).
//
// File layout (dBASE III and IV without memo fields; little-endian):
//   offset  width  meaning
//   0       1      version 0x03
//   1       3      last update: year - 1900, month, day
//   4       4      number of records
//   8       2      header size: 32 + 32 * fields + 1
//   10      2      record size: 1 + the sum of the field widths
//   12      20     zero
//   32      32*n   field descriptors:
//                    0 11 name, zero-padded; 11 1 type 'C' or 'N'; 12 4 zero;
//                    16 1 width; 17 1 decimals; 18 14 zero
//   ...     1      0x0D, end of the descriptors
//   ...            records: ' ' (not deleted), then each field's bytes: character fields
//                  left-aligned and blank-padded, numeric fields right-aligned
//   end     1      0x1A
#include "platform/office/dbf_file.h"

#include <algorithm>
#include <vector>

#include "platform/sys/output_file.h"
#include "platform/text/code_page.h"

namespace plat::office {

namespace {

struct Field {
  std::string name;
  bool number = true;
  bool any_value = false;
  size_t width = 1;
  size_t decimals = 0;
};

// The cell's text without the apostrophe that marks a text; `text_marked` when it is text
// whatever it reads as (marked so, kept as text, or formatted as text).
std::u16string_view CellText(const SheetModel& sheet, uint32_t row, uint32_t col,
                             bool* text_marked) {
  *text_marked = false;
  auto it = sheet.cells.find({row, col});
  if (it == sheet.cells.end()) return {};
  std::u16string_view v = it->second.value;
  *text_marked = it->second.kind == CellKind::kText || it->second.number_format == u"@";
  if (it->second.kind == CellKind::kEntered && !v.empty() && v[0] == u'\'') {
    *text_marked = true;
    v.remove_prefix(1);
  }
  return v;
}

// A plain decimal number: optional sign, digits, optional point and digits.
bool PlainNumber(std::u16string_view v, size_t* int_len, size_t* decimals) {
  size_t i = 0;
  if (i < v.size() && (v[i] == u'-' || v[i] == u'+')) ++i;
  const size_t digits_start = i;
  while (i < v.size() && v[i] >= u'0' && v[i] <= u'9') ++i;
  size_t whole = i - digits_start;
  *int_len = i;
  *decimals = 0;
  if (i < v.size() && v[i] == u'.') {
    ++i;
    const size_t frac_start = i;
    while (i < v.size() && v[i] >= u'0' && v[i] <= u'9') ++i;
    *decimals = i - frac_start;
    whole += *decimals;
  }
  return i == v.size() && whole > 0;
}

// The text in the code page, cut at a character boundary to at most `max` bytes.
std::string Encode(std::u16string_view text, UINT code_page, size_t max) {
  std::string bytes = plat::text::FromUtf16(text, code_page);
  while (bytes.size() > max && !text.empty()) {
    text.remove_suffix(1);
    bytes = plat::text::FromUtf16(text, code_page);
  }
  return bytes;
}

// The number with exactly `decimals` decimals, right-aligned in `width`.
std::string NumberField(std::u16string_view v, size_t decimals, size_t width) {
  std::string s(v.begin(), v.end());  // ASCII digits, sign and point only
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  size_t point = s.find('.');
  if (decimals > 0) {
    if (point == std::string::npos) {
      point = s.size();
      s += '.';
    }
    s.append(decimals - (s.size() - point - 1), '0');
  } else if (point != std::string::npos) {
    s.erase(point);
  }
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

void Put16(std::string* out, size_t at, uint32_t v) {
  (*out)[at] = static_cast<char>(v & 0xFF);
  (*out)[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool BuildDbfTable(const SheetModel& sheet, int file_format, UINT code_page, int year, int month,
                   int day, std::string* bytes, std::string* error) {
  if (file_format != kFileFormatDbf3 && file_format != kFileFormatDbf4) {
    *error = "dBASE II tables are not written";
    return false;
  }
  if (sheet.cells.empty()) {
    *error = "the sheet is empty";
    return false;
  }
  uint32_t row1 = UINT32_MAX, row2 = 0, col1 = UINT32_MAX, col2 = 0;
  for (const auto& [at, cell] : sheet.cells) {
    row1 = std::min(row1, at.first);
    row2 = std::max(row2, at.first);
    col1 = std::min(col1, at.second);
    col2 = std::max(col2, at.second);
  }
  const size_t field_count = size_t{col2} - col1 + 1;
  if (field_count > kDbfMaxFields) {
    *error = "a table holds at most 255 fields";
    return false;
  }
  std::vector<Field> fields(field_count);
  for (size_t f = 0; f < field_count; ++f) {
    const uint32_t col = col1 + static_cast<uint32_t>(f);
    bool marked = false;
    Field& field = fields[f];
    field.name = Encode(CellText(sheet, row1, col, &marked), code_page, kDbfMaxNameBytes);
    if (field.name.empty()) field.name = "F" + std::to_string(f + 1);
    size_t int_width = 1, char_width = 1;
    for (uint32_t row = row1 + 1; row <= row2 && row > row1; ++row) {
      const std::u16string_view v = CellText(sheet, row, col, &marked);
      if (v.empty()) continue;
      field.any_value = true;
      char_width = std::max(char_width, Encode(v, code_page, kDbfMaxCharWidth).size());
      size_t int_len = 0, decimals = 0;
      if (marked || !PlainNumber(v, &int_len, &decimals)) {
        field.number = false;
      } else {
        int_width = std::max(int_width, int_len);
        field.decimals = std::max(field.decimals, decimals);
      }
    }
    const size_t number_width = int_width + (field.decimals ? field.decimals + 1 : 0);
    if (!field.any_value || field.decimals > kDbfMaxDecimals || number_width > kDbfMaxNumberWidth)
      field.number = false;
    field.width = field.number ? number_width : char_width;
    if (!field.number) field.decimals = 0;
  }
  const size_t header_size = 32 + 32 * field_count + 1;
  size_t record_size = 1;
  for (const Field& f : fields) record_size += f.width;
  const uint32_t records = row2 - row1;
  std::string out(header_size, '\0');
  out[0] = 0x03;
  out[1] = static_cast<char>(std::clamp(year - 1900, 0, 255));
  out[2] = static_cast<char>(month);
  out[3] = static_cast<char>(day);
  Put32(&out, 4, records);
  Put16(&out, 8, static_cast<uint32_t>(header_size));
  Put16(&out, 10, static_cast<uint32_t>(record_size));
  for (size_t f = 0; f < field_count; ++f) {
    const size_t at = 32 + 32 * f;
    std::copy(fields[f].name.begin(), fields[f].name.end(), out.begin() + at);
    out[at + 11] = fields[f].number ? 'N' : 'C';
    out[at + 16] = static_cast<char>(fields[f].width);
    out[at + 17] = static_cast<char>(fields[f].decimals);
  }
  out[header_size - 1] = 0x0D;
  out.reserve(header_size + records * record_size + 1);
  for (uint32_t row = row1 + 1; row <= row2 && row > row1; ++row) {
    out += ' ';
    for (size_t f = 0; f < field_count; ++f) {
      bool marked = false;
      const std::u16string_view v = CellText(sheet, row, col1 + static_cast<uint32_t>(f), &marked);
      if (fields[f].number && !v.empty()) {
        out += NumberField(v, fields[f].decimals, fields[f].width);
      } else if (fields[f].number) {
        out.append(fields[f].width, ' ');
      } else {
        std::string text = Encode(v, code_page, fields[f].width);
        text.append(fields[f].width - text.size(), ' ');
        out += text;
      }
    }
  }
  out += '\x1A';
  *bytes = std::move(out);
  return true;
}

bool WriteDbfFile(const SheetModel& sheet, const std::string& path, int file_format, UINT code_page,
                  std::string* error) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  std::string bytes;
  if (!BuildDbfTable(sheet, file_format, code_page, local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, &bytes, error)) {
    return false;
  }
  return plat::WriteOutput(path, bytes, error);
}

}  // namespace plat::office
