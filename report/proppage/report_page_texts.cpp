// The report page's BandSelection, SuppressColumns and Background texts.
#include "report/proppage/report_page_texts.h"

#include "support/ascii.h"

namespace {

std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    pieces.push_back(text.substr(start, at == std::u16string_view::npos ? at : at - start));
    if (at == std::u16string_view::npos) return pieces;
    start = at + 1;
  }
}

size_t Count(std::u16string_view text, char16_t c) {
  size_t n = 0;
  for (char16_t x : text) n += x == c;
  return n;
}

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && support::IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && support::IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::vector<CBandSelRow> ParseBandSelectionText(std::u16string_view text) {
  std::vector<CBandSelRow> rows;
  for (std::u16string_view piece : Split(text, u';')) {
    if (Count(piece, u':') != 1) break;
    size_t colon = piece.find(u':');
    std::u16string_view rest = piece.substr(colon + 1);
    size_t comma = rest.find(u',');
    CBandSelRow row{
        std::u16string(piece.substr(0, colon)), std::u16string(rest.substr(0, comma)), {}};
    if (comma != std::u16string_view::npos) row.value2 = std::u16string(rest.substr(comma + 1));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::u16string BuildBandSelectionText(const std::vector<CBandSelRow>& rows) {
  std::u16string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i) text += u";";
    // The ":" stands also without a band id, so that the row reads back.
    text += rows[i].band_id + u":";
    text += rows[i].value1;
    if (!rows[i].value2.empty()) text += u"," + rows[i].value2;
  }
  return text;
}

std::vector<CSuppressRecord> ParseSuppressColumnsText(std::u16string_view text) {
  std::vector<CSuppressRecord> records;
  for (std::u16string_view piece : Split(text, u';')) {
    if (Count(piece, u':') != 1) break;
    size_t colon = piece.find(u':');
    CSuppressRecord record;
    record.index = std::u16string(piece.substr(0, colon));
    std::u16string rest;
    for (char16_t c : piece.substr(colon + 1)) {
      if (!support::IsSpace(c)) rest += c;
    }
    for (std::u16string_view column : Split(rest, u',')) {
      if (support::EqualNoCaseAscii(column, u"PageSkip")) {
        record.page_skip = true;
      } else {
        record.columns.emplace_back(column);
      }
    }
    // "1:PageSkip" still names one (empty) column, as the list shows it.
    if (record.columns.empty()) record.columns.emplace_back();
    records.push_back(std::move(record));
  }
  return records;
}

bool IsHeadRow(const SuppressRow& row) { return !row.index.empty() || !row.page_skip.empty(); }

std::vector<SuppressRow> SuppressRows(const std::vector<CSuppressRecord>& records) {
  std::vector<SuppressRow> rows;
  for (const CSuppressRecord& record : records) {
    for (size_t i = 0; i < record.columns.size(); ++i) {
      if (i == 0) {
        rows.push_back({record.index, record.page_skip ? u"TRUE" : u"FALSE", record.columns[0]});
      } else {
        rows.push_back({u"", u"", record.columns[i]});
      }
    }
  }
  return rows;
}

std::u16string BuildSuppressColumnsText(const std::vector<SuppressRow>& rows) {
  std::u16string text;
  for (size_t i = 0; i < rows.size(); ++i) {
    const SuppressRow& row = rows[i];
    if (IsHeadRow(row)) {
      if (i) text += u";";
      text += row.index + u":";
      if (support::EqualNoCaseAscii(row.page_skip, u"TRUE")) text += u"PageSkip,";
      text += row.column;
    } else if (!row.column.empty()) {
      text += u"," + row.column;
    }
  }
  return text;
}

CBackgroundSpec ParseBackgroundText(std::u16string_view text) {
  CBackgroundSpec parts;
  if (Count(text, u',') < 2) return parts;
  for (std::u16string_view piece : Split(text, u',')) {
    size_t eq = piece.find(u'=');
    if (eq == std::u16string_view::npos) break;
    std::u16string_view key = Trim(piece.substr(0, eq));
    std::u16string value(Trim(piece.substr(eq + 1)));
    if (support::EqualNoCaseAscii(key, u"Type")) {
      parts.image = support::EqualNoCaseAscii(value, u"I");
    } else if (support::EqualNoCaseAscii(key, u"Pos")) {
      parts.pos = std::move(value);
    } else if (support::EqualNoCaseAscii(key, u"Src")) {
      parts.src = std::move(value);
    } else if (support::EqualNoCaseAscii(key, u"FontName")) {
      parts.font_name = std::move(value);
    } else if (support::EqualNoCaseAscii(key, u"FontSize")) {
      parts.font_size = std::move(value);
    } else if (support::EqualNoCaseAscii(key, u"Color")) {
      parts.color = std::move(value);
    } else {
      break;
    }
  }
  return parts;
}

std::optional<std::u16string> BuildBackgroundText(const CBackgroundSpec& parts) {
  const bool image = parts.image.value_or(true);
  std::u16string text = image ? u"Type=I" : u"Type=T";
  if (parts.pos.empty() || parts.src.empty()) return std::nullopt;
  text += u",Pos=" + parts.pos + u",Src=" + parts.src;
  if (!image) {
    if (!parts.font_name.empty()) text += u",FontName=" + parts.font_name;
    if (!parts.font_size.empty()) text += u",FontSize=" + parts.font_size;
    if (!parts.color.empty()) text += u",Color=" + parts.color;
  }
  return text;
}

std::u16string ReportColourText(DWORD colour) {
  if (colour > 0xFFFFFF) return {};
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text = u"#";
  for (int shift : {0, 8, 16}) {
    unsigned part = (colour >> shift) & 0xFF;
    text += kHex[part >> 4];
    text += kHex[part & 0xF];
  }
  return text;
}
