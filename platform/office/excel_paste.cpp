// Pasting an Excel-HTML document onto a sheet model: the page is parsed by the platform's HTML
// parser, its STYLE rules are read as "selector{declarations}", and each TD of the table is
// placed as a browser lays out a table (rowspan and colspan leave their cells busy for the
// rows below), with its text gathered in document order and its style from the "td" rule,
// its class rules, its attributes, its own style and the font elements inside it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/office/sheet_model.h"
#include "platform/sys/utf8.h"
#include "platform/xml/html_parser.h"
#include "support/ascii.h"
#include "support/large_buffer.h"

namespace plat::office {

void* SheetCellMemory::do_allocate(size_t bytes, size_t alignment) {
  // The pool asks for its chunks aligned beyond what the heap gives: a large chunk is mapped
  // on a 2 MiB boundary, which serves that, and any other is an aligned heap block.
  void* data = nullptr;
  if (bytes >= support::kLargeBufferMinBytes) {
    data = support::LargeAllocate(bytes);
    if (data != nullptr && reinterpret_cast<uintptr_t>(data) % alignment != 0) {
      support::LargeFree(data, bytes);  // (the heap's block when no mapping could be made)
      data = nullptr;
    }
  }
  if (data == nullptr)
    data = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
  if (data == nullptr) throw std::bad_alloc();
  return data;
}

void SheetCellMemory::do_deallocate(void* data, size_t bytes, size_t) {
  // A heap block, aligned or not, goes back through free().
  support::LargeFree(data, bytes);
}

uint32_t SheetModel::StyleOf(const CellStyle& style) {
  auto [it, added] = style_index.emplace(style, static_cast<uint32_t>(styles.size()));
  if (added) styles.push_back(style);
  return it->second;
}

void SheetModel::AddMerge(const SheetRange& r) {
  std::erase_if(merges, [&](const SheetRange& m) {
    return m.row1 <= r.row2 && r.row1 <= m.row2 && m.col1 <= r.col2 && r.col1 <= m.col2;
  });
  merges.push_back(r);
}

namespace {

using plat::xml::HtmlElement;
using Declarations = std::vector<std::pair<std::u16string, std::u16string>>;

// The sheet's last row and column (0-based) and the longest number format kept.
constexpr uint32_t kLastRow = 1048575;
constexpr uint32_t kLastColumn = 16383;
constexpr size_t kMaxFormatText = 255;
// A BR that starts a new sheet row, and one kept in the cell, until the text is laid out.
constexpr char16_t kRowBreak = 0x0001;
constexpr char16_t kCellBreak = 0x0002;

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 0x20 : c; }

std::u16string LowerText(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = Lower(c);
  return out;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// An attribute's value (the first of that name), for an element of the page parser's list
// and for one the lean reader is at.
std::optional<std::u16string_view> Attribute(const HtmlElement& e, std::u16string_view name) {
  for (const auto& [key, value] : e.attributes)
    if (key == name) return std::u16string_view(value);
  return std::nullopt;
}

using AttributeView = std::pair<std::u16string_view, std::u16string_view>;
struct LeanElement {
  std::u16string_view tag;  // upper case
  std::span<const AttributeView> attributes;
};

std::optional<std::u16string_view> Attribute(const LeanElement& e, std::u16string_view name) {
  for (const auto& [key, value] : e.attributes)
    if (key == name) return value;
  return std::nullopt;
}

// "a:b; c:'d;e'" as (a, b), (c, 'd;e'): names in lower case, values trimmed.
void ReadDeclarations(std::u16string_view text, Declarations* out) {
  size_t i = 0;
  while (i < text.size()) {
    const size_t colon = text.find(u':', i);
    const size_t semi = text.find(u';', i);
    if (colon == std::u16string_view::npos || (semi != std::u16string_view::npos && semi < colon)) {
      if (semi == std::u16string_view::npos) break;
      i = semi + 1;
      continue;
    }
    std::u16string name = LowerText(Trim(text.substr(i, colon - i)));
    size_t j = colon + 1;
    char16_t quote = 0;
    for (; j < text.size(); ++j) {
      const char16_t c = text[j];
      if (quote) {
        if (c == u'\\' && j + 1 < text.size()) {
          ++j;
        } else if (c == quote) {
          quote = 0;
        }
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (c == u';') {
        break;
      }
    }
    out->emplace_back(std::move(name), std::u16string(Trim(text.substr(colon + 1, j - colon - 1))));
    i = j + 1;
  }
}

// The rules of a STYLE text by selector in lower case ("td", ".x1", "td.x1", "br"), each
// selector's declarations in source order.
void ReadRules(std::u16string_view css, std::vector<std::pair<std::u16string, Declarations>>* out) {
  std::u16string text;
  text.reserve(css.size());
  for (size_t i = 0; i < css.size();) {
    if (css.substr(i, 2) == u"/*") {
      const size_t end = css.find(u"*/", i + 2);
      i = end == std::u16string_view::npos ? css.size() : end + 2;
    } else if (css.substr(i, 4) == u"<!--") {
      i += 4;
    } else if (css.substr(i, 3) == u"-->") {
      i += 3;
    } else {
      text += css[i++];
    }
  }
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'{', i);
    if (open == std::u16string::npos) break;
    const size_t close = text.find(u'}', open);
    const size_t end = close == std::u16string::npos ? text.size() : close;
    Declarations declarations;
    ReadDeclarations(std::u16string_view(text).substr(open + 1, end - open - 1), &declarations);
    std::u16string_view selectors = std::u16string_view(text).substr(i, open - i);
    // An at-rule (@page, @font-face) holds no cell rule.
    if (Trim(selectors).substr(0, 1) != u"@") {
      size_t s = 0;
      while (s <= selectors.size()) {
        size_t comma = selectors.find(u',', s);
        if (comma == std::u16string_view::npos) comma = selectors.size();
        const std::u16string_view one = Trim(selectors.substr(s, comma - s));
        if (!one.empty()) out->emplace_back(LowerText(one), declarations);
        s = comma + 1;
      }
    }
    i = end + 1;
  }
}

// The 0xRRGGBB of "#rrggbb", "#rgb", "rrggbb", "rgb(r,g,b)" or a colour name; kNoColor for
// "auto", "transparent" and anything unread.
uint32_t ReadColor(std::u16string_view text) {
  text = Trim(text);
  const std::u16string name = LowerText(text);
  static constexpr std::pair<std::u16string_view, uint32_t> kNames[] = {
      {u"black", 0x000000},  {u"windowtext", 0x000000}, {u"white", 0xFFFFFF}, {u"window", 0xFFFFFF},
      {u"red", 0xFF0000},    {u"green", 0x008000},      {u"lime", 0x00FF00},  {u"blue", 0x0000FF},
      {u"yellow", 0xFFFF00}, {u"gray", 0x808080},       {u"grey", 0x808080},  {u"silver", 0xC0C0C0},
      {u"navy", 0x000080},   {u"maroon", 0x800000},     {u"purple", 0x800080}, {u"teal", 0x008080},
      {u"olive", 0x808000},  {u"aqua", 0x00FFFF},       {u"fuchsia", 0xFF00FF}, {u"orange", 0xFFA500},
  };
  for (const auto& [n, rgb] : kNames)
    if (name == n) return rgb;
  if (name.starts_with(u"rgb(")) {
    uint32_t rgb = 0;
    size_t i = 4;
    for (int part = 0; part < 3; ++part) {
      while (i < name.size() && (IsBlank(name[i]) || name[i] == u',')) ++i;
      uint32_t v = 0;
      bool any = false;
      while (i < name.size() && name[i] >= u'0' && name[i] <= u'9') {
        v = std::min<uint32_t>(v * 10 + (name[i++] - u'0'), 255);
        any = true;
      }
      if (!any) return kNoColor;
      rgb = rgb << 8 | v;
    }
    return rgb;
  }
  std::u16string_view hex = name;
  if (!hex.empty() && hex.front() == u'#') hex.remove_prefix(1);
  if (hex.size() != 6 && hex.size() != 3) return kNoColor;
  uint32_t rgb = 0;
  for (char16_t c : hex) {
    const int d = support::HexValue(c);
    if (d < 0) return kNoColor;
    rgb = rgb << 4 | static_cast<uint32_t>(d);
    if (hex.size() == 3) rgb = rgb << 4 | static_cast<uint32_t>(d);
  }
  return rgb;
}

// A length in points: "9pt", "12px", ".5pt", "thin"; -1 when unread.
double ReadPoints(std::u16string_view text) {
  const std::u16string t = LowerText(Trim(text));
  if (t == u"thin" || t == u"hairline") return 0.5;
  if (t == u"medium") return 1.0;
  if (t == u"thick") return 1.5;
  std::string ascii;
  for (char16_t c : t) {
    if (c >= 0x80) return -1;
    ascii += static_cast<char>(c);
  }
  if (ascii.empty() || ascii.size() > 32) return -1;
  char* end = nullptr;
  const double v = std::strtod(ascii.c_str(), &end);
  if (end == ascii.c_str() || !(v >= 0) || v > 4096) return -1;
  const std::string unit(end);
  if (unit.empty() || unit == "pt") return v;
  if (unit == "px") return v * 0.75;
  if (unit == "em") return v * 12;
  return -1;
}

// A number format's value: quotes taken off and CSS escapes ("\0022", "\#") read.
std::u16string ReadFormat(std::u16string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  std::u16string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != u'\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    uint32_t code = 0;
    size_t n = 0;
    while (n < 6 && i + 1 + n < value.size() && support::HexValue(value[i + 1 + n]) >= 0) {
      code = code << 4 | static_cast<uint32_t>(support::HexValue(value[i + 1 + n]));
      ++n;
    }
    if (n == 0) {
      out += value[++i];
      continue;
    }
    i += n;
    if (i + 1 < value.size() && value[i + 1] == u' ') ++i;
    if (code > 0 && code < 0xD800) out += static_cast<char16_t>(code);
  }
  if (LowerText(out) == u"general" || out.size() > kMaxFormatText) return {};
  return out;
}

// The older dialect's number format ("vnd.ms-excel.numberformat:#,##0.00"): the format as it
// stands, with no quotes or escapes to read.
std::u16string ReadPlainFormat(std::u16string_view value) {
  value = Trim(value);
  if (LowerText(value) == u"general" || value.size() > kMaxFormatText) return {};
  return std::u16string(value);
}

// What a TD's rules, attributes and styles make of the cell.
struct CellLook {
  CellStyle style;
  std::u16string number_format;
  bool same_cell_breaks = false;
};

void ApplyBorder(std::u16string_view value, bool whole, CellStyle* style) {
  int border = -1;
  double width = 0.5;
  size_t i = 0;
  const std::u16string v = LowerText(value);
  while (i < v.size()) {
    while (i < v.size() && IsBlank(v[i])) ++i;
    size_t j = i;
    if (v.substr(j, 4) == u"rgb(") {
      j = v.find(u')', j);
      j = j == std::u16string::npos ? v.size() : j + 1;
    } else {
      while (j < v.size() && !IsBlank(v[j])) ++j;
    }
    const std::u16string_view token = std::u16string_view(v).substr(i, j - i);
    i = j;
    if (token.empty()) continue;
    if (token == u"none" || token == u"hidden" || token == u"0") {
      border = 0;
    } else if (token == u"solid" || token == u"dotted" || token == u"dashed" ||
               token == u"double" || token == u"hairline") {
      if (border != 0) border = 1;
    } else if (double w = ReadPoints(token); w >= 0) {
      width = w;
      if (w == 0) border = 0;
    } else if (uint32_t rgb = ReadColor(token); rgb != kNoColor) {
      style->border_color = rgb;
    }
  }
  if (border == 1 && width >= 1.0) border = 2;
  // A side of its own turns the cell's border on, never off.
  if (border > 0 || (border == 0 && whole)) style->border = border;
}

void ApplyDeclarations(const Declarations& declarations, CellLook* look) {
  CellStyle& s = look->style;
  for (const auto& [name, value] : declarations) {
    const std::u16string v = LowerText(value);
    if (name == u"mso-number-format") {
      look->number_format = ReadFormat(value);
    } else if (name == u"vnd.ms-excel.numberformat") {
      look->number_format = ReadPlainFormat(value);
    } else if (name == u"color") {
      s.font_color = ReadColor(v);
    } else if (name == u"background" || name == u"background-color") {
      s.fill_color = ReadColor(v);
    } else if (name == u"font-family") {
      std::u16string face(Trim(value.substr(0, value.find(u','))));
      if (face.size() >= 2 && (face.front() == u'"' || face.front() == u'\'')) {
        face = face.substr(1, face.size() - 2);
      }
      if (!face.empty()) s.font_name = face;
    } else if (name == u"font-size") {
      if (double pt = ReadPoints(v); pt > 0) s.font_size = pt;
    } else if (name == u"font-weight") {
      s.bold = v == u"bold" || v == u"bolder" || (v.size() == 3 && v >= u"600" && v <= u"900");
    } else if (name == u"font-style") {
      s.italic = v == u"italic" || v == u"oblique";
    } else if (name == u"text-decoration") {
      s.underline = v.find(u"underline") != std::u16string::npos;
    } else if (name == u"text-align") {
      s.align_h = v == u"left" ? 1 : v == u"center" ? 2 : v == u"right" ? 3 : 0;
    } else if (name == u"vertical-align") {
      s.align_v = v == u"top" ? 0 : v == u"middle" ? 1 : 2;
    } else if (name == u"white-space") {
      s.wrap = v == u"normal";
    } else if (name == u"border") {
      ApplyBorder(v, true, &s);
    } else if (name == u"border-top" || name == u"border-bottom" || name == u"border-left" ||
               name == u"border-right") {
      ApplyBorder(v, false, &s);
    } else if (name == u"mso-data-placement") {
      look->same_cell_breaks = v == u"same-cell";
    }
  }
}

using Rules = std::vector<std::pair<std::u16string, Declarations>>;

void ApplyRules(const Rules& rules, std::u16string_view selector, CellLook* look) {
  for (const auto& [sel, declarations] : rules)
    if (sel == selector) ApplyDeclarations(declarations, look);
}

// What a TD or TH is before its text: the table's border, TH's bold centre, the "td" rule,
// its class rules, its align, valign and bgcolor, and its own style.
template <class Element>
CellLook CellStart(const Rules& rules, const Element& cell, bool table_borders) {
  CellLook look;
  if (table_borders) look.style.border = 1;
  if (cell.tag == u"TH") {
    look.style.bold = true;
    look.style.align_h = 2;
  }
  ApplyRules(rules, u"td", &look);
  if (const auto classes = Attribute(cell, u"class")) {
    std::u16string_view list = *classes;
    while (!(list = Trim(list)).empty()) {
      size_t end = 0;
      while (end < list.size() && !IsBlank(list[end])) ++end;
      const std::u16string name = LowerText(list.substr(0, end));
      ApplyRules(rules, u"." + name, &look);
      ApplyRules(rules, u"td." + name, &look);
      list.remove_prefix(end);
    }
  }
  if (const auto align = Attribute(cell, u"align")) {
    const std::u16string a = LowerText(Trim(*align));
    look.style.align_h = a == u"left" ? 1 : a == u"center" ? 2 : a == u"right" ? 3 : 0;
  }
  if (const auto valign = Attribute(cell, u"valign")) {
    const std::u16string a = LowerText(Trim(*valign));
    look.style.align_v = a == u"top" ? 0 : a == u"middle" || a == u"center" ? 1 : 2;
  }
  if (const auto bg = Attribute(cell, u"bgcolor")) look.style.fill_color = ReadColor(*bg);
  if (const auto style = Attribute(cell, u"style")) {
    Declarations declarations;
    ReadDeclarations(*style, &declarations);
    ApplyDeclarations(declarations, &look);
  }
  return look;
}

// The font settings of an element inside a cell: FONT's face, color and size, B, I, U, and
// any element's own style.
template <class Element>
void ApplyInner(const Element& e, CellLook* look) {
  CellStyle& s = look->style;
  if (e.tag == u"FONT") {
    if (const auto face = Attribute(e, u"face"); face && !Trim(*face).empty()) {
      s.font_name = std::u16string(Trim(face->substr(0, face->find(u','))));
    }
    if (const auto color = Attribute(e, u"color")) s.font_color = ReadColor(*color);
    if (const auto size = Attribute(e, u"size")) {
      static constexpr double kSizes[] = {8, 10, 12, 14, 18, 24, 36};
      const std::u16string t(Trim(*size));
      if (t.size() == 1 && t[0] >= u'1' && t[0] <= u'7') s.font_size = kSizes[t[0] - u'1'];
    }
  } else if (e.tag == u"B" || e.tag == u"STRONG") {
    s.bold = true;
  } else if (e.tag == u"I" || e.tag == u"EM") {
    s.italic = true;
  } else if (e.tag == u"U") {
    s.underline = true;
  }
  if (const auto style = Attribute(e, u"style")) {
    Declarations declarations;
    ReadDeclarations(*style, &declarations);
    CellLook inner = *look;
    ApplyDeclarations(declarations, &inner);
    // Inside a cell only the font settings count.
    look->style.font_name = inner.style.font_name;
    look->style.font_size = inner.style.font_size;
    look->style.font_color = inner.style.font_color;
    look->style.bold = inner.style.bold;
    look->style.italic = inner.style.italic;
    look->style.underline = inner.style.underline;
  }
}

template <class Element>
bool IsSpacerun(const Element& e) {
  const auto style = Attribute(e, u"style");
  return style && LowerText(*style).find(u"mso-spacerun") != std::u16string::npos;
}

// Whether a BR keeps its line in the cell (else it starts a sheet row); one kept wraps the cell.
template <class Element>
bool BreakInCell(const Element& br, bool document_same_cell, CellLook* look) {
  bool same = document_same_cell || look->same_cell_breaks;
  if (const auto style = Attribute(br, u"style")) {
    same = same || LowerText(*style).find(u"same-cell") != std::u16string::npos;
  }
  if (same) look->style.wrap = true;
  return same;
}

// A text character directly inside an element, as it joins the cell's raw text.
char16_t RawChar(char16_t c, bool spacerun) {
  if (c == kRowBreak || c == kCellBreak) c = u' ';
  return spacerun && c == u' ' ? char16_t(0x00A0) : c;
}

// The cell's text from its raw text: runs of blanks are one space; the ends are trimmed; no
// blank stays beside a break; kept breaks become line feeds.
void CellTextOf(std::u16string_view raw, std::u16string* out) {
  out->clear();
  out->reserve(raw.size());
  for (char16_t c : raw) {
    if (IsBlank(c)) {
      if (!out->empty() && out->back() != u' ' && out->back() != kCellBreak &&
          out->back() != kRowBreak) {
        *out += u' ';
      }
      continue;
    }
    if ((c == kCellBreak || c == kRowBreak) && !out->empty() && out->back() == u' ') {
      out->pop_back();
    }
    *out += c;
  }
  if (!out->empty() && out->back() == u' ') out->pop_back();
  for (auto& c : *out) {
    if (c == 0x00A0) c = u' ';
    if (c == kCellBreak) c = u'\n';
  }
}

template <class Element>
uint32_t SpanOf(const Element& e, std::u16string_view name) {
  const auto value = Attribute(e, name);
  if (!value) return 1;
  uint64_t n = 0;
  for (char16_t c : Trim(*value)) {
    if (c < u'0' || c > u'9') break;
    n = std::min<uint64_t>(n * 10 + (c - u'0'), uint64_t(kLastRow) + 1);
  }
  return n == 0 ? 1 : static_cast<uint32_t>(n);
}

// What a document puts on the sheet, in order, held until the whole document has been read so
// that a document that cannot be read changes nothing.
struct Staging {
  enum What : uint8_t { kCell, kWrappedCell, kMerge };
  struct Op {
    uint32_t row, column;
    uint32_t look;  // index into looks (a cell) or merges (a merge)
    uint32_t text_at, text_size;
    What what;
  };
  std::vector<CellLook> looks;
  std::u16string texts;
  std::vector<Op> ops;
  std::vector<SheetRange> merges;

  void Commit(SheetModel& sheet) const;
};

void Staging::Commit(SheetModel& sheet) const {
  // Each look's style index, taken in first-use order (plain, then wrapped).
  constexpr uint32_t kUnset = UINT32_MAX;
  std::vector<uint32_t> style_of(looks.size() * 2, kUnset);
  for (const Op& op : ops) {
    if (op.what == kMerge) {
      sheet.AddMerge(merges[op.look]);
      continue;
    }
    const bool wrapped = op.what == kWrappedCell;
    uint32_t& style = style_of[size_t(op.look) * 2 + (wrapped ? 1 : 0)];
    const CellLook& look = looks[op.look];
    if (style == kUnset) {
      CellStyle s = look.style;
      if (wrapped) s.wrap = true;
      style = sheet.StyleOf(s);
    }
    const std::u16string_view text = std::u16string_view(texts).substr(op.text_at, op.text_size);
    const std::pair<uint32_t, uint32_t> key{op.row, op.column};
    if (!wrapped && text.empty() && style == 0 && look.number_format.empty()) {
      sheet.cells.erase(key);
      continue;
    }
    // Documents come in row order: a cell past the sheet's last one goes in at the end.
    auto at = !sheet.cells.empty() && sheet.cells.rbegin()->first < key
                  ? sheet.cells.emplace_hint(sheet.cells.end(), key, SheetCell())
                  : sheet.cells.try_emplace(key).first;
    SheetCell& cell = at->second;
    cell.value.assign(text);
    cell.number_format = look.number_format;
    cell.kind = look.number_format == u"@" ? CellKind::kText : CellKind::kEntered;
    cell.style = style;
  }
}

// How a table's cells land on the sheet, as a browser lays out a table: rowspan and colspan
// leave their cells busy for the rows below.
class TableLayout {
 public:
  TableLayout(uint32_t top, uint32_t left, Staging* staging)
      : top_(top), left_(left), staging_(staging) {}

  void StartRow() {
    extra_rows_ = 0;
    col_ = 0;
  }
  void EndRow() { row_ += 1 + extra_rows_; }
  // Takes the next free place of the row for a cell of these spans; false when its first cell
  // lies past the sheet's last row or column.
  bool Reserve(uint32_t rowspan, uint32_t colspan) {
    colspan = std::min<uint32_t>(colspan, kLastColumn + 1);
    while (col_ < busy_.size() && busy_[col_] > row_) ++col_;
    first_col_ = uint64_t(left_) + col_;
    first_row_ = uint64_t(top_) + row_;
    if (busy_.size() < uint64_t(col_) + colspan) {
      busy_.resize(std::min<uint64_t>(uint64_t(col_) + colspan, kLastColumn + 1));
    }
    for (uint64_t c = col_; c < uint64_t(col_) + colspan && c < busy_.size(); ++c) {
      busy_[c] = row_ + rowspan;
    }
    col_ = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(col_) + colspan, kLastColumn + 1));
    return first_col_ <= kLastColumn && first_row_ <= kLastRow;
  }
  // Places the text of the cell Reserve took, in the look staging_->looks[look]: each BR that
  // starts a row puts the rest of the text one sheet row lower, except in a cell over several
  // rows, which keeps its lines.
  void Place(uint32_t look, std::u16string_view text, uint32_t rowspan, uint32_t colspan) {
    colspan = std::min<uint32_t>(colspan, kLastColumn + 1);
    const uint32_t row = static_cast<uint32_t>(first_row_);
    const uint32_t col = static_cast<uint32_t>(first_col_);
    size_t pieces = 1;
    for (char16_t c : text) pieces += c == kRowBreak ? 1 : 0;
    if (rowspan > 1 && pieces > 1) {
      const uint32_t at = static_cast<uint32_t>(staging_->texts.size());
      for (char16_t c : text) staging_->texts += c == kRowBreak ? u'\n' : c;
      staging_->ops.push_back(
          {row, col, look, at, static_cast<uint32_t>(text.size()), Staging::kWrappedCell});
    } else {
      size_t start = 0;
      for (size_t p = 0; p < pieces && first_row_ + p <= kLastRow; ++p) {
        size_t brk = text.find(kRowBreak, start);
        if (brk == std::u16string_view::npos) brk = text.size();
        const uint32_t at = static_cast<uint32_t>(staging_->texts.size());
        staging_->texts.append(text.substr(start, brk - start));
        staging_->ops.push_back({static_cast<uint32_t>(row + p), col, look, at,
                                 static_cast<uint32_t>(brk - start), Staging::kCell});
        start = brk + 1;
      }
      extra_rows_ = std::max<uint64_t>(extra_rows_, pieces - 1);
    }
    if (rowspan > 1 || colspan > 1) {
      SheetRange merge{
          row, col, static_cast<uint32_t>(std::min<uint64_t>(first_row_ + rowspan - 1, kLastRow)),
          static_cast<uint32_t>(std::min<uint64_t>(first_col_ + colspan - 1, kLastColumn))};
      if (merge.row2 > merge.row1 || merge.col2 > merge.col1) {
        staging_->ops.push_back(
            {row, col, static_cast<uint32_t>(staging_->merges.size()), 0, 0, Staging::kMerge});
        staging_->merges.push_back(merge);
      }
    }
  }

 private:
  uint32_t top_, left_;
  Staging* staging_;
  std::vector<uint64_t> busy_;  // busy_[c]: the first document row at which column c is free
  uint64_t row_ = 0;            // the document row of the current TR
  uint64_t extra_rows_ = 0;
  uint32_t col_ = 0;
  uint64_t first_row_ = 0, first_col_ = 0;
};

// ---- The page parser's road: any document ----

struct Document {
  std::vector<HtmlElement> elements;
  // Each element's children, in order: kids[kid_start[i] .. kid_start[i + 1]) (one flat list
  // rather than a list per element).
  std::vector<int> kids;
  std::vector<size_t> kid_start;
  std::span<const int> Children(int index) const {
    const size_t i = static_cast<size_t>(index);
    return std::span<const int>(kids).subspan(kid_start[i], kid_start[i + 1] - kid_start[i]);
  }
  Rules rules;
  bool br_same_cell = false;
};

// The cell's raw text in document order, with kRowBreak for each BR that starts a row and
// kCellBreak for each BR kept in the cell; the font settings of the elements inside it.
std::u16string CellRawText(const Document& doc, int td, CellLook* look) {
  std::u16string raw;
  // (element, next child to visit); the text before each child goes out as it is reached.
  std::vector<std::pair<int, size_t>> stack{{td, 0}};
  std::vector<size_t> taken{0};  // how much of each open element's text has gone out
  while (!stack.empty()) {
    auto& [index, next] = stack.back();
    const HtmlElement& e = doc.elements[static_cast<size_t>(index)];
    const std::span<const int> kids = doc.Children(index);
    const bool spacerun = IsSpacerun(e);
    auto put_text = [&](size_t upto) {
      upto = std::min(upto, e.text.size());
      for (size_t i = taken.back(); i < upto; ++i) raw += RawChar(e.text[i], spacerun);
      taken.back() = std::max(taken.back(), upto);
    };
    if (next < kids.size()) {
      const int child = kids[next++];
      const HtmlElement& k = doc.elements[static_cast<size_t>(child)];
      put_text(k.text_offset);
      if (k.tag == u"BR") {
        raw += BreakInCell(k, doc.br_same_cell, look) ? kCellBreak : kRowBreak;
        continue;
      }
      if (k.tag == u"STYLE" || k.tag == u"SCRIPT") continue;
      ApplyInner(k, look);
      stack.emplace_back(child, 0);
      taken.push_back(0);
      continue;
    }
    put_text(e.text.size());
    stack.pop_back();
    taken.pop_back();
  }
  return raw;
}

bool HasAncestor(const Document& doc, int index, int ancestor) {
  for (int p = doc.elements[static_cast<size_t>(index)].parent; p >= 0;
       p = doc.elements[static_cast<size_t>(p)].parent) {
    if (p == ancestor) return true;
    if (doc.elements[static_cast<size_t>(p)].tag == u"TABLE") return false;
  }
  return false;
}

bool ReadParsed(std::u16string_view html, uint32_t top, uint32_t left, Staging* staging,
                std::string* error) {
  Document doc;
  // The documents write "&nbsp" without its semicolon, which the application reads as a
  // no-break space as browsers do; the parser is given the complete reference.
  const std::string raw = plat::utf8::FromUtf16(html);
  std::string bytes;
  bytes.reserve(raw.size() + raw.size() / 16);
  size_t from = 0;
  for (size_t at = raw.find("&nbsp"); at != std::string::npos; at = raw.find("&nbsp", at + 5)) {
    bytes.append(raw, from, at + 5 - from);
    if (at + 5 == raw.size() || raw[at + 5] != ';') bytes += ';';
    from = at + 5;
  }
  bytes.append(raw, from);
  const int parsed = plat::xml::ParseHtml(bytes, "utf-8", &doc.elements);
  if (parsed == plat::xml::kHtmlTooLarge) {
    *error = "the pasted document is larger than the paste buffer holds";
    return false;
  }
  if (parsed == plat::xml::kHtmlTruncated) {
    *error = "the pasted document has more elements than a paste holds";
    return false;
  }
  if (parsed != plat::xml::kHtmlParsed) {
    *error = "the pasted document could not be read";
    return false;
  }
  doc.kid_start.assign(doc.elements.size() + 1, 0);
  for (const HtmlElement& e : doc.elements)
    if (e.parent >= 0) ++doc.kid_start[static_cast<size_t>(e.parent) + 1];
  for (size_t i = 1; i < doc.kid_start.size(); ++i) doc.kid_start[i] += doc.kid_start[i - 1];
  doc.kids.resize(doc.kid_start.back());
  {
    std::vector<size_t> fill(doc.kid_start.begin(), doc.kid_start.end() - 1);
    for (size_t i = 0; i < doc.elements.size(); ++i) {
      const int parent = doc.elements[i].parent;
      if (parent >= 0) doc.kids[fill[static_cast<size_t>(parent)]++] = static_cast<int>(i);
    }
  }
  int table = -1;
  for (size_t i = 0; i < doc.elements.size(); ++i) {
    const HtmlElement& e = doc.elements[i];
    if (e.tag == u"STYLE") ReadRules(e.text, &doc.rules);
    if (e.tag == u"TABLE" && table < 0) table = static_cast<int>(i);
  }
  if (table < 0) return true;  // nothing to lay out
  {
    CellLook br;
    ApplyRules(doc.rules, u"br", &br);
    doc.br_same_cell = br.same_cell_breaks;
  }
  bool table_borders = false;
  if (const auto border = Attribute(doc.elements[static_cast<size_t>(table)], u"border")) {
    table_borders = !Trim(*border).empty() && Trim(*border) != u"0";
  }

  TableLayout layout(top, left, staging);
  std::u16string text;
  for (size_t i = 0; i < doc.elements.size(); ++i) {
    if (doc.elements[i].tag != u"TR" || !HasAncestor(doc, static_cast<int>(i), table)) continue;
    layout.StartRow();
    for (int td : doc.Children(static_cast<int>(i))) {
      const HtmlElement& cell = doc.elements[static_cast<size_t>(td)];
      if (cell.tag != u"TD" && cell.tag != u"TH") continue;
      const uint32_t rowspan = SpanOf(cell, u"rowspan");
      const uint32_t colspan = SpanOf(cell, u"colspan");
      if (!layout.Reserve(rowspan, colspan)) continue;
      CellLook look = CellStart(doc.rules, cell, table_borders);
      CellTextOf(CellRawText(doc, td, &look), &text);
      staging->looks.push_back(std::move(look));
      layout.Place(static_cast<uint32_t>(staging->looks.size() - 1), text, rowspan, colspan);
    }
    layout.EndRow();
  }
  return true;
}

// ---- The lean reader: the documents as the grids write them ----
//
// Reads a document straight from its UTF-16 text, one element at a time, with each cell's
// look worked out once per distinct set of attributes. It reads only a plain form that the
// page parser reads the same way: the elements below, each closed where the parser would close
// it, nested as the table structure has them (HTML > HEAD | BODY; HEAD > META | STYLE; BODY >
// STYLE before one TABLE; TABLE > TR > TD | TH > FONT, SPAN, B, I, U, STRONG, EM, BR), the
// references &amp; &lt; &gt; &quot; &nbsp and numeric ones, and no character the parser drops
// or rewrites. For anything else it gives up, and the page parser reads the document.

enum class Lean : uint8_t {
  kHtml,
  kHead,
  kBody,
  kMeta,
  kStyle,
  kTable,
  kTr,
  kTd,
  kTh,
  kFont,
  kSpan,
  kB,
  kI,
  kU,
  kStrong,
  kEm,
  kBr,
  kNone
};
constexpr std::u16string_view kLeanTags[] = {
    u"HTML", u"HEAD", u"BODY", u"META", u"STYLE", u"TABLE",  u"TR", u"TD", u"TH",
    u"FONT", u"SPAN", u"B",    u"I",    u"U",     u"STRONG", u"EM", u"BR"};
// How far the lean reader goes: deeper nesting, more attributes on one element, longer
// attribute names or a larger document are left to the page parser.
constexpr size_t kLeanMaxDepth = 64;
constexpr size_t kLeanMaxAttributes = 16;
constexpr size_t kLeanMaxName = 32;
constexpr size_t kLeanMaxChars = plat::xml::kHtmlMaxBytes / 4;

bool IsInlineTag(Lean t) { return t >= Lean::kFont && t <= Lean::kEm; }
bool IsCellTag(Lean t) { return t == Lean::kTd || t == Lean::kTh || IsInlineTag(t); }
// The parser's name characters (element and attribute names).
constexpr bool IsNameChar(char16_t c) {
  return support::IsAlpha(c) || support::IsDigit(c) || c == u':' || c == u'-' || c == u'_' ||
         c == u'.';
}
// The parser's blanks; a carriage return never reaches here.
bool IsLeanBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

// No character the parser drops or rewrites: controls other than tab and line feed, carriage
// returns (it folds line ends), surrogates (a pair is read, a lone half is dropped), U+FFFE,
// U+FFFF, and a leading byte-order mark.
bool PlainCharactersOneByOne(std::u16string_view text) {
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0xD800) continue;  // nearly every character: one test
    if (c == u'\t' || c == u'\n' || (c >= 0xE000 && c < 0xFFFE)) continue;
    return false;
  }
  return true;
}

bool PlainCharacters(std::u16string_view text) {
  if (!text.empty() && text.front() == 0xFEFF) return false;
  // Blocks of 64 characters are tested without a branch per character (the compiler turns the
  // loop into vector compares): one whose characters all lie in 0x20..0xD7FF is plain, any
  // other is looked at character by character. A document is read whole here before its
  // first tag, so this runs over every character it has.
  constexpr size_t kBlock = 64;
  const char16_t* p = text.data();
  size_t i = 0;
  for (; i + kBlock <= text.size(); i += kBlock) {
    uint16_t high = 0;  // the largest c - 0x20 (wrapping below 0x20) of the block
    for (size_t k = 0; k < kBlock; ++k) {
      const auto shifted = static_cast<uint16_t>(p[i + k] - 0x20);
      high = shifted > high ? shifted : high;
    }
    if (high >= 0xD800 - 0x20 && !PlainCharactersOneByOne(text.substr(i, kBlock))) return false;
  }
  return PlainCharactersOneByOne(text.substr(i));
}

// The first `c` (ASCII) at or after `from`, found by the C library's byte search: the tags
// of a large document are long.
size_t FindAscii(std::u16string_view text, char16_t c, size_t from) {
  if (from >= text.size()) return std::u16string_view::npos;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size() * 2;
  for (size_t at = from * 2; at < size;) {
    const void* hit = std::memchr(bytes + at, static_cast<int>(c), size - at);
    if (hit == nullptr) break;
    const size_t i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
    if (text[i / 2] == c) return i / 2;  // (a byte of another character otherwise)
    at = i + 1;
  }
  return std::u16string_view::npos;
}

// A character the parser keeps from a numeric reference.
bool KeptReference(uint32_t c) {
  return c == 0x09 || c == 0x0A || (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c < 0xFFFE);
}

// A tag name of up to 7 characters in one number: its length, then a byte per character
// folded to upper case (name characters are ASCII; folding leaves digits and signs apart
// from every letter).
constexpr uint64_t PackedName(std::u16string_view name) {
  uint64_t key = name.size();
  for (char16_t c : name) key = key << 8 | (c & 0xDF);
  return key;
}
static_assert(std::size(kLeanTags) == static_cast<size_t>(Lean::kNone));
constexpr std::array<uint64_t, std::size(kLeanTags)> kPackedTags = [] {
  std::array<uint64_t, std::size(kLeanTags)> keys{};
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = PackedName(kLeanTags[i]);
  return keys;
}();

// The parser's name characters among ASCII, as a table.
constexpr std::array<bool, 0x80> kNameChars = [] {
  std::array<bool, 0x80> table{};
  for (char16_t c = 0; c < 0x80; ++c) table[c] = IsNameChar(c);
  return table;
}();

class LeanReader {
 public:
  LeanReader(std::u16string_view html, uint32_t top, uint32_t left, Staging* staging)
      : in_(html), staging_(staging), layout_(top, left, staging) {}

  bool Read() {
    if (in_.size() > kLeanMaxChars || !PlainCharacters(in_)) return false;
    while (pos_ < in_.size()) {
      if (in_[pos_] != u'<') {
        if (!Text()) return false;
      } else if (pos_ + 1 < in_.size() && in_[pos_ + 1] == u'/') {
        if (!EndTag()) return false;
      } else if (!StartTag()) {
        return false;
      }
    }
    return root_closed_;
  }

 private:
  struct Open {
    Lean tag;
    bool spacerun;
  };
  struct Transition {
    uint32_t look;
    bool spacerun;
  };

  Lean Top() const { return open_.empty() ? Lean::kNone : open_.back().tag; }

  // A reference after "&" at pos_, decoded onto `out`; false when it is not one read here.
  bool Reference(std::u16string* out) {
    const std::u16string_view rest = in_.substr(pos_ + 1);
    static constexpr std::pair<std::u16string_view, char16_t> kNamed[] = {
        {u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}};
    if (rest.starts_with(u"nbsp")) {
      // Written without its semicolon too, which reads as the same no-break space.
      *out += char16_t(0x00A0);
      pos_ += 5;
      if (pos_ < in_.size() && in_[pos_] == u';') ++pos_;
      return true;
    }
    for (const auto& [name, c] : kNamed) {
      if (rest.starts_with(name)) {
        *out += c;
        pos_ += 1 + name.size();
        return true;
      }
    }
    if (rest.empty() || rest[0] != u'#') return false;
    const bool hex = rest.size() > 1 && (rest[1] | 0x20) == u'x';
    size_t i = hex ? 2 : 1;
    uint32_t value = 0;
    const size_t first = i;
    for (; i < rest.size() && i - first < 7; ++i) {
      const int d = hex                        ? support::HexValue(rest[i])
                    : support::IsDigit(rest[i]) ? rest[i] - u'0'
                                                : -1;
      if (d < 0) break;
      value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
    }
    if (i == first || i >= rest.size() || rest[i] != u';' || !KeptReference(value)) return false;
    *out += static_cast<char16_t>(value);
    pos_ += 1 + i + 1;
    return true;
  }

  bool Text() {
    if (!IsCellTag(Top())) {
      // Outside cells only blanks, which nothing reads.
      for (; pos_ < in_.size() && in_[pos_] != u'<'; ++pos_) {
        if (!IsLeanBlank(in_[pos_])) return false;
      }
      return true;
    }
    // Runs between references go over whole; no break marker can be among them (the
    // characters were checked), so only a spacerun's spaces change.
    const size_t from = raw_.size();
    while (pos_ < in_.size() && in_[pos_] != u'<') {
      if (in_[pos_] == u'&') {
        if (!Reference(&raw_)) return false;
        continue;
      }
      size_t end = pos_;
      while (end < in_.size() && in_[end] != u'<' && in_[end] != u'&') ++end;
      raw_.append(in_.substr(pos_, end - pos_));
      pos_ = end;
    }
    if (open_.back().spacerun) {
      for (size_t i = from; i < raw_.size(); ++i) raw_[i] = RawChar(raw_[i], true);
    }
    return true;
  }

  // A name at pos_ in the parser's characters; empty when none starts there.
  std::u16string_view Name() {
    const size_t start = pos_;
    if (pos_ < in_.size() && support::IsAlpha(in_[pos_])) {
      while (pos_ < in_.size() && IsNameChar(in_[pos_])) ++pos_;
    }
    return in_.substr(start, pos_ - start);
  }

  // The tag of the name at pos_ (kNone for a name that is no tag read here, or for none),
  // pos_ moved past the name as Name() moves it; the name is packed as it is read.
  Lean TagName() {
    const char16_t* const text = in_.data();
    const size_t size = in_.size();
    size_t i = pos_;
    if (i >= size || !support::IsAlpha(text[i])) return Lean::kNone;
    uint64_t chars = 0;
    size_t length = 0;
    for (; i < size && text[i] < 0x80 && kNameChars[text[i]]; ++i, ++length)
      chars = chars << 8 | (text[i] & 0xDF);
    pos_ = i;
    if (length > 7) return Lean::kNone;
    return TagOfPacked(uint64_t(length) << (8 * length) | chars);
  }

  static Lean TagOfPacked(uint64_t packed) {
    // (A switch over the packed names: a few compares rather than one per tag.)
    switch (packed) {
      case kPackedTags[0]:
        return Lean::kHtml;
      case kPackedTags[1]:
        return Lean::kHead;
      case kPackedTags[2]:
        return Lean::kBody;
      case kPackedTags[3]:
        return Lean::kMeta;
      case kPackedTags[4]:
        return Lean::kStyle;
      case kPackedTags[5]:
        return Lean::kTable;
      case kPackedTags[6]:
        return Lean::kTr;
      case kPackedTags[7]:
        return Lean::kTd;
      case kPackedTags[8]:
        return Lean::kTh;
      case kPackedTags[9]:
        return Lean::kFont;
      case kPackedTags[10]:
        return Lean::kSpan;
      case kPackedTags[11]:
        return Lean::kB;
      case kPackedTags[12]:
        return Lean::kI;
      case kPackedTags[13]:
        return Lean::kU;
      case kPackedTags[14]:
        return Lean::kStrong;
      case kPackedTags[15]:
        return Lean::kEm;
      case kPackedTags[16]:
        return Lean::kBr;
      default:
        return Lean::kNone;
    }
  }

  bool EndTag() {
    pos_ += 2;
    const Lean tag = TagName();
    if (pos_ >= in_.size() || in_[pos_] != u'>' || tag == Lean::kNone || tag != Top()) return false;
    ++pos_;
    if (tag == Lean::kTd || tag == Lean::kTh) {
      // A text without blanks, no-break spaces or breaks (all of which lie at or below the
      // blank but the no-break space) is its own cell text.
      const bool as_it_is = std::none_of(raw_.begin(), raw_.end(),
                                         [](char16_t c) { return c <= u' ' || c == 0x00A0; });
      if (!as_it_is) CellTextOf(raw_, &text_);
      if (cell_placed_) layout_.Place(cell_look_, as_it_is ? raw_ : text_, rowspan_, colspan_);
    } else if (tag == Lean::kTr) {
      layout_.EndRow();
    } else if (tag == Lean::kHtml) {
      root_closed_ = true;
    }
    open_.pop_back();
    return true;
  }

  // Reads the attributes up to the tag's ">" into attributes_; false for anything but
  // name=value pairs apart by blanks.
  bool Attributes() {
    count_ = 0;
    for (;;) {
      const size_t blanks = pos_;
      while (pos_ < in_.size() && IsLeanBlank(in_[pos_])) ++pos_;
      if (pos_ >= in_.size()) return false;
      if (in_[pos_] == u'>') {
        ++pos_;
        return true;
      }
      if (pos_ == blanks || count_ == kLeanMaxAttributes) return false;
      const std::u16string_view name = Name();
      if (name.empty() || name.size() > kLeanMaxName || pos_ + 1 >= in_.size() ||
          in_[pos_] != u'=') {
        return false;
      }
      ++pos_;
      std::u16string& lower = names_[count_];
      lower.assign(name);
      for (auto& c : lower) c = Lower(c);
      std::u16string& value = values_[count_];
      value.clear();
      const char16_t quote = in_[pos_] == u'"' || in_[pos_] == u'\'' ? in_[pos_] : 0;
      if (quote) ++pos_;
      for (;;) {
        // The plain run up to the end of the value or a reference goes over whole.
        size_t end = pos_;
        while (end < in_.size() && in_[end] != u'&' &&
               !(quote ? in_[end] == quote : IsLeanBlank(in_[end]) || in_[end] == u'>')) {
          const char16_t c = in_[end];
          if (!quote && (c == u'"' || c == u'\'' || c == u'<' || c == u'=' || c == u'`')) {
            return false;
          }
          ++end;
        }
        value.append(in_.substr(pos_, end - pos_));
        pos_ = end;
        if (pos_ >= in_.size()) return false;
        if (in_[pos_] != u'&') break;
        if (!Reference(&value)) return false;
      }
      if (quote) {
        ++pos_;
        if (pos_ >= in_.size() || !(IsLeanBlank(in_[pos_]) || in_[pos_] == u'>')) return false;
      } else if (value.empty()) {
        return false;
      }
      attributes_[count_] = {names_[count_], value};
      ++count_;
    }
  }

  bool Allowed(Lean parent, Lean tag) const {
    switch (parent) {
      case Lean::kNone:
        return tag == Lean::kHtml && !root_seen_;
      case Lean::kHtml:
        return tag == Lean::kHead || tag == Lean::kBody;
      case Lean::kHead:
        return tag == Lean::kMeta || tag == Lean::kStyle;
      case Lean::kBody:
        return (tag == Lean::kStyle || tag == Lean::kTable) && !table_seen_;
      case Lean::kTable:
        return tag == Lean::kTr;
      case Lean::kTr:
        return tag == Lean::kTd || tag == Lean::kTh;
      default:
        return IsCellTag(parent) && (IsInlineTag(tag) || tag == Lean::kBr);
    }
  }

  // The style text up to its end tag, read as the parser's raw text.
  bool StyleText() {
    const size_t end = in_.find(u'<', pos_);
    if (end == std::u16string_view::npos || in_.substr(end, 2) != u"</") return false;
    const std::u16string_view text = in_.substr(pos_, end - pos_);
    if (text.find(u'&') != std::u16string_view::npos) return false;
    pos_ = end + 2;
    if (TagName() != Lean::kStyle || pos_ >= in_.size() || in_[pos_] != u'>') return false;
    ++pos_;
    ReadRules(text, &rules_);
    return true;
  }

  // The look after an element inside a cell, or after a BR, worked out once per look and
  // attributes.
  Transition Inner(const LeanElement& e, Lean tag) {
    key_.assign(1, static_cast<char16_t>(tag));
    key_ += static_cast<char16_t>(cell_look_ >> 16);
    key_ += static_cast<char16_t>(cell_look_ & 0xFFFF);
    for (std::u16string_view name : {u"face", u"color", u"size", u"style"}) AddKey(e, name);
    if (auto it = inner_memo_.find(key_); it != inner_memo_.end()) return it->second;
    CellLook look = staging_->looks[cell_look_];
    bool spacerun = false;
    if (tag == Lean::kBr) {
      spacerun = BreakInCell(e, br_same_cell_, &look);  // (whether the break stays in the cell)
    } else {
      ApplyInner(e, &look);
      spacerun = IsSpacerun(e);
    }
    staging_->looks.push_back(std::move(look));
    const Transition t{static_cast<uint32_t>(staging_->looks.size() - 1), spacerun};
    inner_memo_.emplace(key_, t);
    return t;
  }

  Transition Cell(const LeanElement& e, Lean tag) {
    key_.assign(1, static_cast<char16_t>(tag));
    for (std::u16string_view name : {u"class", u"align", u"valign", u"bgcolor", u"style"}) {
      AddKey(e, name);
    }
    if (auto it = cell_memo_.find(key_); it != cell_memo_.end()) return it->second;
    staging_->looks.push_back(CellStart(rules_, e, table_borders_));
    const Transition t{static_cast<uint32_t>(staging_->looks.size() - 1), IsSpacerun(e)};
    cell_memo_.emplace(key_, t);
    return t;
  }

  void AddKey(const LeanElement& e, std::u16string_view name) {
    if (const auto value = Attribute(e, name)) {
      key_ += u'\x1';
      key_ += *value;
    } else {
      key_ += u'\x2';
    }
  }

  bool StartTag() {
    ++pos_;
    const Lean tag = TagName();
    if (tag == Lean::kNone || !Allowed(Top(), tag) || ++elements_ > plat::xml::kHtmlMaxElements ||
        open_.size() >= kLeanMaxDepth) {
      return false;
    }
    const bool cell = tag == Lean::kTd || tag == Lean::kTh;
    if (cell || tag == Lean::kBr || IsInlineTag(tag)) return CellTag(tag, cell);
    if (!Attributes()) return false;
    const LeanElement e{kLeanTags[static_cast<size_t>(tag)],
                        std::span<const AttributeView>(attributes_, count_)};
    switch (tag) {
      case Lean::kHtml:
        root_seen_ = true;
        break;
      case Lean::kMeta:
        return true;
      case Lean::kStyle:
        return StyleText();
      case Lean::kTable: {
        table_seen_ = true;
        if (const auto border = Attribute(e, u"border")) {
          table_borders_ = !Trim(*border).empty() && Trim(*border) != u"0";
        }
        CellLook br;
        ApplyRules(rules_, u"br", &br);
        br_same_cell_ = br.same_cell_breaks;
        break;
      }
      case Lean::kTr:
        layout_.StartRow();
        tag_in_row_ = 0;
        break;
      default:
        break;
    }
    open_.push_back({tag, false});
    return true;
  }

  // A TD or TH, an element inside one, or a BR, after its name. The rules and the table are
  // fixed by the time cells come, so what a tag makes depends only on its text (and, inside a
  // cell, on the look it is in): a text seen before is not read again.
  bool CellTag(Lean tag, bool cell) {
    const size_t from = pos_;
    const size_t close = FindAscii(in_, u'>', from);
    if (close == std::u16string_view::npos) return false;
    const TagKey key{tag, cell ? 0 : cell_look_, in_.substr(from, close + 1 - from)};
    // The tag at the same place in the row above is looked at first: the rows of a block
    // mostly repeat each other's tags.
    const size_t slot = tag_in_row_++;
    RecentTag* const recent = slot < recent_.size() ? &recent_[slot] : nullptr;
    TagResult r;
    if (recent != nullptr && recent->key == key) {
      r = recent->result;
      pos_ = close + 1;
    } else if (const auto it = tag_memo_.find(key); it != tag_memo_.end()) {
      r = it->second;
      pos_ = close + 1;
      if (recent != nullptr) *recent = {key, r};
    } else {
      if (!Attributes()) return false;
      const LeanElement e{kLeanTags[static_cast<size_t>(tag)],
                          std::span<const AttributeView>(attributes_, count_)};
      if (cell) {
        r.rowspan = SpanOf(e, u"rowspan");
        r.colspan = SpanOf(e, u"colspan");
        r.t = Cell(e, tag);
      } else {
        r.t = Inner(e, tag);
      }
      // Only a tag that ends at its first ">" is known again by the text up to there.
      if (pos_ == close + 1) {
        tag_memo_.emplace(key, r);
        if (recent != nullptr) *recent = {key, r};
      }
    }
    cell_look_ = r.t.look;
    if (tag == Lean::kBr) {
      raw_ += r.t.spacerun ? kCellBreak : kRowBreak;  // (whether the break stays in the cell)
      return true;
    }
    if (cell) {
      rowspan_ = r.rowspan;
      colspan_ = r.colspan;
      cell_placed_ = layout_.Reserve(rowspan_, colspan_);
      raw_.clear();
    }
    open_.push_back({tag, r.t.spacerun});
    return true;
  }

  std::u16string_view in_;
  size_t pos_ = 0;
  Staging* staging_;
  TableLayout layout_;
  std::vector<Open> open_;
  size_t elements_ = 0;
  bool root_seen_ = false, root_closed_ = false, table_seen_ = false;
  bool table_borders_ = false, br_same_cell_ = false;
  Rules rules_;
  // The element being read: its attributes (names in lower case, references decoded).
  std::u16string names_[kLeanMaxAttributes], values_[kLeanMaxAttributes];
  AttributeView attributes_[kLeanMaxAttributes];
  size_t count_ = 0;
  // The cell being read.
  uint32_t cell_look_ = 0, rowspan_ = 1, colspan_ = 1;
  bool cell_placed_ = false;
  std::u16string raw_, text_, key_;
  std::unordered_map<std::u16string, Transition> cell_memo_, inner_memo_;
  // What a cell tag's text made, by tag, look and text (a view of the document).
  struct TagKey {
    Lean tag;
    uint32_t look;
    std::u16string_view text;
    // Texts compared as bytes: equality is all that is asked, and the character-wise
    // comparison of long texts showed in the profile.
    bool operator==(const TagKey& o) const {
      return tag == o.tag && look == o.look && text.size() == o.text.size() &&
             std::memcmp(text.data(), o.text.data(), text.size() * sizeof(char16_t)) == 0;
    }
  };
  struct TagKeyHash {
    // The whole text: finding the tag's end has read it already, and a hash of a part of it
    // would let a document of many tags alike at both ends put them all in one bucket, where
    // each look-up compares with every one of them.
    size_t operator()(const TagKey& k) const {
      const uint64_t h = (uint64_t(k.look) << 8 | uint64_t(k.tag)) * 0x9E3779B97F4A7C15ull;
      return static_cast<size_t>(h ^ std::hash<std::u16string_view>()(k.text));
    }
  };
  struct TagResult {
    Transition t{};
    uint32_t rowspan = 1, colspan = 1;
  };
  std::unordered_map<TagKey, TagResult, TagKeyHash> tag_memo_;
  // What the cell tags of the row above made, by their place in the row (from the memo).
  struct RecentTag {
    TagKey key{Lean::kNone, 0, {}};
    TagResult result;
  };
  std::array<RecentTag, 64> recent_;
  size_t tag_in_row_ = 0;
};

}  // namespace

bool PasteExcelHtmlLean(SheetModel& sheet, uint32_t row, uint32_t column,
                        std::u16string_view html) {
  Staging staging;
  // A cell of the grids' documents takes some hundred characters of which a few are its
  // text: room for that many cells and texts, so that the lists are not grown by copies.
  staging.ops.reserve(html.size() / 96);
  staging.texts.reserve(html.size() / 12);
  if (!LeanReader(html, row, column, &staging).Read()) return false;
  staging.Commit(sheet);
  return true;
}

bool PasteExcelHtmlParsed(SheetModel& sheet, uint32_t row, uint32_t column,
                          std::u16string_view html, std::string* error) {
  Staging staging;
  if (!ReadParsed(html, row, column, &staging, error)) return false;
  staging.Commit(sheet);
  return true;
}

bool PasteExcelHtml(SheetModel& sheet, uint32_t row, uint32_t column, std::u16string_view html,
                    std::string* error) {
  return PasteExcelHtmlLean(sheet, row, column, html) ||
         PasteExcelHtmlParsed(sheet, row, column, html, error);
}

}  // namespace plat::office
