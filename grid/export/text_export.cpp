// The grid's text export (text_export.h). Lines are built cell by cell as encoded bytes
// (code page or UTF-16LE) and go to the file through the output helper, so that a failed or
// cancelled export leaves the old file as it was; an append copies the old bytes first.
#include "grid/export/text_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/wide_string.h"
#include "grid/export/export_cells.h"
#include "grid/export/grid_export.h"
#include "grid/export/text_bytes.h"
#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/sys/files.h"
#include "platform/sys/local_path.h"
#include "platform/sys/output_file.h"
#include "platform/sys/prompt.h"
#include "platform/sys/temp.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "platform/win/common_dialogs.h"
#include "platform/win/input.h"

namespace gridexport {

namespace {

using plat::CComBSTR;
using plat::CComVariant;

constexpr DISPID kDispExportFile = 151;
constexpr DISPID kDispExportFileEx = 153;
constexpr DISPID kDispExportFile2 = 154;
constexpr DISPID kDispSummaryString = 900;
constexpr DISPID kDispOpenSaveAsDlg = 40;

// A file name holds at most this many characters.
constexpr size_t kMaxFileName = 259;
// The file-name buffer of the save dialogs, in characters with the final zero.
constexpr DWORD kDialogBufferChars = 260;
// An existing file appended to is read whole: larger ones are refused.
constexpr size_t kMaxAppendBytes = size_t{1} << 31;

constexpr int kTypeText = 1;
constexpr char16_t kDateMask[] = u"XXXX/XX/XX";
constexpr char16_t kReplaceText[] = u"%s already exists.   \nDo you want to replace it?";

bool UnicodePage(UINT code_page) {
  return code_page == CP_UTF16LE || code_page == CP_UTF16BE || code_page == CP_UTF7 ||
         code_page == CP_UTF8;
}

// Every cell's text becomes bytes in the writer's encoding.
class TextEncoder {
 public:
  TextEncoder(bool unicode, UINT code_page)
      : unicode_(unicode),
        code_page_(code_page),
        ascii_(!unicode && AsciiPage(code_page == CP_ACP ? GetACP() : code_page)) {}
  std::string Encode(std::u16string_view text) const {
    ByteBlock out;
    AppendTo(&out, text);
    return std::string(out.View());
  }
  void AppendTo(ByteBlock* out, std::u16string_view text) const {
    // Text of ASCII characters only is its own bytes in the pages that extend ASCII; the
    // converter is called for the rest.
    if (ascii_) {
      char* const start = out->Extend(text.size());
      char16_t all = 0;
      for (size_t i = 0; i < text.size(); ++i) {
        all |= text[i];
        start[i] = static_cast<char>(text[i]);
      }
      if (all < 0x80) {
        out->Keep(start + text.size());
        return;
      }
    }
    AppendOther(out, text);
  }
  // Blanks until the text is `size` bytes (code page) or characters (UTF-16) long.
  void Pad(std::string* bytes, LONG size) const {
    if (size <= 0) return;
    const size_t want = static_cast<size_t>(size) * (unicode_ ? 2 : 1);
    while (bytes->size() < want) {
      *bytes += ' ';
      if (unicode_) *bytes += '\0';
    }
  }
  bool unicode() const { return unicode_; }
  // The UTF-16 writer, and the converter for text beyond ASCII.
  void AppendOther(ByteBlock* out, std::u16string_view text) const;
  // True when a text may go to AppendTo in pieces with the same bytes as in one piece: the
  // UTF-16 writer and the ASCII pages convert character by character.
  bool Piecewise() const { return unicode_ || ascii_; }
  // True when ASCII text is its own bytes.
  bool Ascii() const { return ascii_; }

 private:
  // The code pages whose first 128 bytes are ASCII, byte for byte.
  static bool AsciiPage(UINT code_page) {
    return code_page == 874 || code_page == 932 || code_page == 936 || code_page == 949 ||
           code_page == 950 || (code_page >= 1250 && code_page <= 1258) || code_page == CP_UTF8;
  }
  bool unicode_;
  UINT code_page_;
  bool ascii_;
};

void TextEncoder::AppendOther(ByteBlock* out, std::u16string_view text) const {
  if (unicode_) {
    char* p = out->Extend(text.size() * 2);
    for (char16_t ch : text) {
      *p++ = static_cast<char>(ch & 0xFF);
      *p++ = static_cast<char>(ch >> 8);
    }
    out->Keep(p);
    return;
  }
  out->Append(plat::text::FromUtf16(text, code_page_));
}

// The text of a double (see ShortDoubleText); `buffer` holds at least 32 characters.
std::u16string_view DoubleText(double value, char16_t* buffer, std::u16string* other) {
  if (const char16_t* end = ShortDoubleText(value, buffer))
    return {buffer, static_cast<size_t>(end - buffer)};
  *other = plat::NumberToText(value);
  return *other;
}

// The decimal text of an integer; `buffer` holds at least 24 characters.
std::u16string_view IntegerText(long long value, char16_t* buffer) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto count = static_cast<size_t>(end - digits);
  for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<char16_t>(digits[i]);
  return {buffer, count};
}

std::u16string Escaped(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + 2);
  for (char16_t ch : text) {
    if (ch == u'"' || ch == u'\\') out += u'\\';
    out += ch;
  }
  return out;
}

// A text cell as the mode writes it: quoted and escaped (mode 0), escaped (mode 3), as it is.
std::u16string QuotedByMode(std::u16string_view text, int mode, LONG flags) {
  if (mode == TEXT_MODE_COMMA) {
    if (flags & TEXT_EXPORT_NO_QUOTES) return std::u16string(text);
    return u"\"" + Escaped(text) + u"\"";
  }
  if (mode == TEXT_MODE_CSV) return Escaped(text);
  return std::u16string(text);
}

bool Truth(const VARIANT& v) {
  switch (v.vt) {
    case VT_I4:
      return v.lVal != 0;
    case VT_BOOL:
      return v.boolVal != 0;
    case VT_R8:
      return v.dblVal != 0;
    case VT_BSTR:
      return StrICmpW(plat::BstrView(v.bstrVal).empty() ? u"" : v.bstrVal, u"true") == 0;
    default:
      return false;
  }
}

// What one export needs of the grid, read once.
struct TextExport {
  TextExport(CLuGridU& grid_in, IDataSetU* ds_in, int mode_in, LONG flags_in,
             std::u16string_view delimiter_in, TextEncoder encoder_in)
      : grid(grid_in),
        ds(ds_in),
        mode(mode_in),
        flags(flags_in),
        delimiter(delimiter_in),
        encoder(encoder_in) {}

  CLuGridU& grid;
  IDataSetU* ds = nullptr;
  int mode = TEXT_MODE_COMMA;
  LONG flags = 0;
  std::u16string delimiter;  // the text between cells
  TextEncoder encoder;
  std::vector<int> cols;    // the exported grid columns, in order
  std::vector<LONG> sizes;  // their dataset column sizes (0 when not bound)

  // The body cells read straight from the dataset's rows (IDataSetUCells): a column whose
  // cell is its dataset value as it is, without translation, mask, stars or separators to
  // change, in a file without padding. The others go the grid's own way.
  std::optional<RowCellReader> reader;
  std::vector<char> direct;  // per exported column: read straight
  // Per exported column read straight: where the reader puts its cell; else null.
  std::vector<const DataSetCellRef*> direct_cells;
  std::vector<char> text_type;  // per exported column: a text column (numbers quoted too)
  bool quote_texts = false;     // the mode quotes or escapes text cells
  bool plain_bytes = false;     // unquoted cells, ASCII written as it is

  // One line: cells joined by the delimiter, ended by CR LF.
  struct Line {
    ByteBlock bytes;
    bool any_text = false;
  };
  void AddCell(Line* line, std::u16string_view text, size_t index) const {
    AddCell(&line->bytes, text, index);
    line->any_text = line->any_text || !text.empty();
  }
  void AddCell(ByteBlock* out, std::u16string_view text, size_t index) const {
    if (flags & TEXT_EXPORT_PAD) {
      std::string bytes = encoder.Encode(text);
      encoder.Pad(&bytes, sizes[index]);
      out->Append(bytes);
    } else {
      encoder.AppendTo(out, text);
    }
    EndCell(out, index);
  }
  // The delimiter and the line end in the writer's encoding.
  std::string delimiter_bytes, line_end_bytes;
  // The usual one-byte delimiter (a tab, a comma), or 0 for another; the last column's index.
  char delimiter_byte = 0;
  size_t last_index = 0;
  void EndCell(ByteBlock* out, size_t index) const {
    if (index != last_index && delimiter_byte != 0) {
      char* const at = out->Extend(1);
      *at = delimiter_byte;
      out->Keep(at + 1);
      return;
    }
    out->Append(index == last_index ? line_end_bytes : delimiter_bytes);
  }

  // Decides which columns are read straight from the dataset's rows (and how cells end).
  void PlanDirectCells() {
    last_index = cols.empty() ? 0 : cols.size() - 1;
    delimiter_byte = delimiter_bytes.size() == 1 ? delimiter_bytes[0] : 0;
    direct.assign(cols.size(), 0);
    if (flags & TEXT_EXPORT_PAD) return;
    const NumberSeparators seps = grid.Separators();
    std::vector<int> plain_cols;
    for (size_t i = 0; i < cols.size(); ++i) {
      const CGridColumn& c = grid.Columns()[cols[i]];
      const bool plain = c.m_valueKind == SOURCE_COLUMN && c.m_valueIndex > 0 &&
                         c.Rare().m_subsumKind == SOURCE_NONE && c.m_editStyle != EDITSTYLE_COMBO &&
                         c.m_editStyle != EDITSTYLE_LOOKUP && c.m_dataType != kTypeDate &&
                         c.Rare().m_mask.empty() && c.Rare().m_maskExpr < 0 &&
                         !c.Rare().m_password && c.Rare().m_passwordExpr < 0 &&
                         !(c.m_dataType == kTypeDecimal && seps.decimal != u'.');
      text_type.push_back(c.m_dataType == kTypeText);
      if (!plain) continue;
      direct[i] = 1;
      plain_cols.push_back(cols[i]);
    }
    quote_texts =
        (mode == TEXT_MODE_COMMA && !(flags & TEXT_EXPORT_NO_QUOTES)) || mode == TEXT_MODE_CSV;
    plain_bytes = encoder.Ascii() && !quote_texts;
    if (plain_cols.empty()) return;
    reader.emplace(grid, plain_cols);
    for (size_t i = 0; i < cols.size(); ++i)
      direct_cells.push_back(direct[i] ? reader->Place(cols[i]) : nullptr);
  }

  // Reads the row's cells of the columns read straight; false when the dataset cannot (the
  // export then reads every cell the grid's way).
  bool ReadDirectCells(LONG row) {
    if (reader && reader->Read(row)) return true;
    reader.reset();
    direct_cells.clear();
    return false;
  }

  // A cell read straight: its text as the grid's way gives it (texts as they are, integers in
  // decimal, doubles as their conversion to text), quoted by the mode for text.
  void AddDirectCell(ByteBlock* out, const DataSetCellRef& cell, size_t index) const {
    if (plain_bytes && AddPlainCell(out, cell)) {
      EndCell(out, index);
      return;
    }
    AddOtherDirectCell(out, cell, index);
  }
  // Unquoted cells in a page that extends ASCII (plain_bytes): a text of ASCII characters is
  // copied as it is read, a number's digits are written as bytes straight away. False, with
  // nothing written, for the others.
  [[gnu::always_inline]] static bool AddPlainCell(ByteBlock* out, const DataSetCellRef& cell) {
    switch (cell.vt) {
      case VT_BSTR:
        return !cell.text || AppendAscii(out, cell.text);
      case VT_I4:
      case VT_I8: {
        char* const at = out->Extend(24);
        out->Keep(std::to_chars(at, at + 24, cell.integer).ptr);
        return true;
      }
      case VT_R8:
        if (char* const end = ShortDoubleText(cell.number, out->Extend(32))) {
          out->Keep(end);
          return true;
        }
        return false;
      default:
        return false;
    }
  }
  // Out of line: every cell of the usual export takes the way above.
  [[gnu::noinline]] void AddOtherDirectCell(ByteBlock* out, const DataSetCellRef& cell,
                                            size_t index) const {
    char16_t buffer[32];
    std::u16string other;
    std::u16string_view text;
    bool is_text = false;
    switch (cell.vt) {
      case VT_BSTR:
        text = cell.text ? std::u16string_view(cell.text) : std::u16string_view();
        is_text = true;
        break;
      case VT_I4:
      case VT_I8:
        text = IntegerText(cell.integer, buffer);
        break;
      case VT_R8:
        text = DoubleText(cell.number, buffer, &other);
        break;
      default:
        break;
    }
    const bool quoted = (text_type[index] || is_text) && quote_texts;
    if (!quoted) {
      encoder.AppendTo(out, text);
    } else if (encoder.Piecewise() && text.find_first_of(u"\"\\") == std::u16string_view::npos) {
      if (mode == TEXT_MODE_COMMA) encoder.AppendTo(out, u"\"");
      encoder.AppendTo(out, text);
      if (mode == TEXT_MODE_COMMA) encoder.AppendTo(out, u"\"");
    } else {
      encoder.AppendTo(out, QuotedByMode(text, mode, flags));
    }
    EndCell(out, index);
  }

  std::u16string HeaderText(int kind, int expr, std::u16string_view id, std::u16string_view text,
                            std::u16string_view mask) const {
    std::u16string out = grid.HeaderElementText(kind, expr, id, text, 0);
    return mask.empty() ? out : grid.ApplyDisplayMask(out, mask);
  }
  std::u16string Filler() const {
    return (flags & TEXT_EXPORT_EMPTY_FILLER) ? std::u16string() : std::u16string(u"*");
  }

  // The X or G band line: a band cell's text in the first exported column it covers and the
  // filler in the others; on the X line a G cell outside every X cell leaves an empty cell in
  // its first column and the filler in the others.
  Line BandLine(bool x_band) const {
    Line line;
    const auto& cells = x_band ? grid.XCells() : grid.GCells();
    int previous = -1;  // the band cell of the previous exported column (G cells as ~index)
    for (size_t i = 0; i < cols.size(); ++i) {
      const CGridColumn& c = grid.Columns()[cols[i]];
      int key = -1;
      std::u16string text;
      if (x_band && c.m_xCell < 0 && c.m_gCell >= 0) {
        key = ~c.m_gCell;
        if (key == previous) text = Filler();
      } else {
        const int index = x_band ? c.m_xCell : c.m_gCell;
        if (index >= 0 && index < static_cast<int>(cells.size())) {
          key = index;
          if (key == previous) {
            text = Filler();
          } else {
            const CGridHeaderCell& cell = cells[index];
            text = QuotedByMode(
                HeaderText(cell.m_textKind, cell.m_textExpr, cell.m_id, cell.m_text, cell.m_mask),
                mode, flags);
          }
        }
      }
      previous = key;
      AddCell(&line, text, i);
    }
    return line;
  }

  Line TitleLine() const {
    Line line;
    for (size_t i = 0; i < cols.size(); ++i) {
      const CGridColumn& c = grid.Columns()[cols[i]];
      AddCell(&line,
              QuotedByMode(
                  HeaderText(c.m_titleKind, c.m_titleExpr, c.m_id, c.m_title, c.Rare().m_titleMask),
                  mode, flags),
              i);
    }
    return line;
  }

  // The value of a constant summary text: "@" aggregates, "$" constant values, else the text.
  CComVariant ConstantSummary(const CGridColumn& c) const {
    CComVariant value;
    std::u16string_view text = c.Rare().m_sumText;
    const LONG rows = grid.GetRowCount();
    const int type = c.m_dataType;
    const bool number = type == kTypeInt || type == kTypeDecimal || type == kTypeBigInt;
    if (!text.empty() && text[0] == u'@') {
      if (!ds || c.m_valueKind != SOURCE_COLUMN || c.m_valueIndex <= 0) return value;
      const std::u16string word(text.substr(1));
      const LONG col = c.m_valueIndex;
      if (!StrICmpW(word.c_str(), u"sum")) {
        if (number) ds->get_Sum(col, 1, rows, &value);
      } else if (!StrICmpW(word.c_str(), u"avg")) {
        DOUBLE avg = 0;
        if (number && SUCCEEDED(ds->get_Avg(col, 1, rows, &avg))) value = CComVariant(avg);
      } else if (!StrICmpW(word.c_str(), u"max")) {
        ds->get_Max(col, 1, rows, &value);
      } else if (!StrICmpW(word.c_str(), u"min")) {
        ds->get_Min(col, 1, rows, &value);
      } else if (!StrICmpW(word.c_str(), u"cnt") || !StrICmpW(word.c_str(), u"count")) {
        LONG n = 0;
        if (SUCCEEDED(ds->get_RealCount(1, rows, &n))) value = CComVariant(n);
      }
      return value;
    }
    if (!text.empty() && text[0] == u'$') {
      if (ds) {
        CComBSTR name(text.substr(1));
        ds->get_NameValue(0, name, &value);
      }
      return value;
    }
    return CComVariant(text);
  }

  Line SummaryLine() const {
    Line line;
    for (size_t i = 0; i < cols.size(); ++i) {
      const int col = cols[i];
      const CGridColumn& c = grid.Columns()[col];
      const bool quoted_type = c.m_dataType == kTypeText || c.m_dataType == kTypeDate;
      if (c.Rare().m_sumText.empty()) {
        AddCell(&line, mode == TEXT_MODE_COMMA && quoted_type ? u"\"\"" : u"", i);
        continue;
      }
      CComVariant value;
      if (c.Rare().m_sumKind == SOURCE_CONST) {
        value = ConstantSummary(c);
      } else if (c.Rare().m_sumKind == SOURCE_COLUMN && ds) {
        CComBSTR name(c.Rare().m_sumText);
        ds->get_NameValue(0, name, &value);
      } else if (c.Rare().m_sumKind == SOURCE_EXPR && ds && c.Rare().m_sumExpr >= 0 &&
                 c.Rare().m_sumExpr < static_cast<int>(grid.Expressions().size())) {
        grid.Expressions()[c.Rare().m_sumExpr]->Evaluate(ds, nullptr, -1, 0, 0, &value, 0);
      }
      if (value.vt == VT_BSTR) {
        if (c.m_dataType == kTypeDate) {
          value = CComVariant(grid.ApplyDisplayMask(plat::BstrView(value.bstrVal), kDateMask));
        } else if (!c.Rare().m_mask.empty()) {
          value =
              CComVariant(grid.ApplyDisplayMask(plat::BstrView(value.bstrVal), c.Rare().m_mask));
        }
      }
      std::u16string text;
      grid.VariantToText(value, &text, grid.GetCellDecimals(0, col), c.m_dataDecimals, false);
      AddCell(&line, quoted_type ? QuotedByMode(text, mode, flags) : text, i);
    }
    return line;
  }

  // Combo and lookup columns write the text their code stands for.
  void Translate(CGridColumn& c, int col, LONG row, CComVariant* value) const {
    if (c.m_editStyle != EDITSTYLE_COMBO && c.m_editStyle != EDITSTYLE_LOOKUP) return;
    std::u16string key;
    grid.VariantToText(*value, &key, grid.GetCellDecimals(row, col), c.m_dataDecimals, false);
    if (c.m_editStyle == EDITSTYLE_COMBO) {
      for (const std::u16string& item : c.Rare().m_listItems) {
        if (std::u16string_view(item).substr(0, key.size()) != key) continue;
        const size_t colon = item.find(u':');
        if (colon != std::u16string::npos) *value = CComVariant(item.substr(colon + 1));
        return;
      }
      return;
    }
    if (!c.Rare().m_pLookupDataSet.p && !c.Rare().m_lookupDataId.empty()) {
      grid.FindDataSetByID(c.Rare().m_lookupDataId,
                           std::addressof(c.MutableRare().m_pLookupDataSet.p));
    }
    IDataSetU* lookup = c.Rare().m_pLookupDataSet.p.get();
    if (!lookup) return;
    LONG found = -1;
    CComBSTR key_col(c.Rare().m_lookupKeyCol), key_text(key);
    if (!key.empty() && SUCCEEDED(lookup->get_NameValueRow(key_col, key_text, &found)) &&
        found > 0) {
      std::u16string display = c.Rare().m_lookupDisplay;
      if (display.empty() && !c.Rare().m_lookupCols.empty()) display = c.Rare().m_lookupCols[0];
      CComVariant shown;
      CComBSTR name(display);
      lookup->get_NameValue(found, name, &shown);
      *value = shown;
    } else if (!c.Rare().m_lookupDefaultString.empty()) {
      *value = CComVariant(c.Rare().m_lookupDefaultString);
    }
  }

  bool PasswordCell(const CGridColumn& c, LONG row) const {
    if (c.Rare().m_password) return true;
    if (c.Rare().m_passwordExpr < 0 ||
        c.Rare().m_passwordExpr >= static_cast<int>(grid.Expressions().size()) || !ds)
      return false;
    CComVariant v;
    grid.Expressions()[c.Rare().m_passwordExpr]->Evaluate(ds, nullptr, row, 0, 0, &v, 0);
    return Truth(v);
  }

  void RowLine(LONG row, ByteBlock* out) {
    const bool read = ReadDirectCells(row);
    int level = -1;  // read with the first cell that needs it
    const NumberSeparators seps = grid.Separators();
    for (size_t i = 0; i < cols.size(); ++i) {
      if (read && direct_cells[i]) {
        AddDirectCell(out, *direct_cells[i], i);
        continue;
      }
      if (level < 0) level = grid.GetRowLevel(row);
      const int col = cols[i];
      CGridColumn& c = grid.Columns()[col];
      CComVariant value;
      grid.GetCellValue(level > 0 ? 1 : 0, row, col, &value);
      Translate(c, col, row, &value);
      if (value.vt == VT_BSTR) {
        if (c.m_dataType == kTypeDate) {
          value = CComVariant(grid.ApplyDisplayMask(plat::BstrView(value.bstrVal), kDateMask));
        } else if (!c.Rare().m_mask.empty() || c.Rare().m_maskExpr >= 0) {
          std::u16string masked;
          if (grid.FormatMaskedText(plat::BstrView(value.bstrVal), col, row, &masked))
            value = CComVariant(masked);
        }
      }
      const bool is_text = value.vt == VT_BSTR;
      std::u16string text;
      grid.VariantToText(value, &text, grid.GetCellDecimals(row, col), c.m_dataDecimals, false);
      // A password cell goes out as stars, as it shows.
      if (PasswordCell(c, row)) text.assign(text.size(), u'*');
      if (c.m_dataType == kTypeDecimal && seps.decimal != u'.') {
        for (char16_t& ch : text) {
          if (ch == u',') {
            ch = seps.thousand;
          } else if (ch == u'.') {
            ch = seps.decimal;
          }
        }
        if (mode == TEXT_MODE_COMMA || mode == TEXT_MODE_CSV) text = u"\"" + text + u"\"";
      }
      if (c.m_dataType == kTypeText || is_text) text = QuotedByMode(text, mode, flags);
      AddCell(out, text, i);
    }
  }
};

bool FileExists(const std::string& path, off_t* size = nullptr) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  if (size) *size = st.st_size;
  return true;
}

void Fail(CLuGridU& grid, std::u16string_view name, const std::string& reason) {
  const std::u16string detail = std::u16string(name) + u": " + plat::utf8::ToUtf16(reason);
  grid.SetError(GRIDERR_EXPORT_FILE, detail.c_str());
}

// Opens the output, making its folder when the first open fails.
bool OpenOutput(plat::OutputFile* out, const std::string& path, std::string* error) {
  if (out->Open(path, error)) return true;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  if (!plat::files::MakeFolders(path.substr(0, slash), 0755)) return false;
  return out->Open(path, error);
}

const char16_t* DefaultExtension(int type) {
  switch (type) {
    case 0:
    case 3:
      return u"csv";
    case 1:
    case 2:
      return u"txt";
    default:
      return u"*";
  }
}

std::u16string DialogFilter(int type) {
  std::u16string_view first;
  std::u16string_view pattern = u"*.txt";
  switch (type) {
    case 0:
    case 3:
      first = u"Excel Text File(*.csv)";
      pattern = u"*.csv";
      break;
    case 1:
      first = u"Tab Delimeter Text File(*.txt)";
      break;
    case 2:
      first = u"Fixed Length Format Text File(*.txt)";
      break;
    default:
      break;
  }
  std::u16string filter;
  if (!first.empty()) {
    filter.append(first).push_back(u'\0');
    filter.append(pattern).push_back(u'\0');
  }
  filter.append(u"All Files(*.*)").push_back(u'\0');
  filter.append(u"*.*").push_back(u'\0');
  return filter;
}

}  // namespace

int TextExportMode(std::u16string_view delimiter, LONG flags) {
  const bool comma = delimiter == u",";
  if (flags & TEXT_EXPORT_CSV) return comma ? TEXT_MODE_CSV : TEXT_MODE_CUSTOM;
  if (comma) return TEXT_MODE_COMMA;
  if (delimiter == u"\t") return TEXT_MODE_TAB;
  if (delimiter.empty()) return TEXT_MODE_FIXED;
  return TEXT_MODE_CUSTOM;
}

BOOL ShowTextSaveDialog(std::u16string* buffer, int type, bool append) {
  if (type < 0 || type > 4) return FALSE;
  const std::u16string filter = DialogFilter(type);
  std::vector<char16_t> name(kDialogBufferChars, u'\0');
  std::copy_n(buffer->begin(), std::min<size_t>(buffer->size(), kDialogBufferChars - 1),
              name.begin());
  OPENFILENAMEW ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name.data();
  ofn.nMaxFile = kDialogBufferChars;
  ofn.lpstrDefExt = DefaultExtension(type);
  ofn.Flags = OFN_HIDEREADONLY | OFN_CREATEPROMPT | (append ? 0 : OFN_OVERWRITEPROMPT);
  const BOOL chosen = GetSaveFileNameW(&ofn);
  if (chosen) *buffer = name.data();
  return chosen;
}

BOOL ShowTextSaveDialogA(std::string* buffer, int type, bool append) {
  std::u16string wide = plat::text::ToUtf16(*buffer);
  const BOOL chosen = ShowTextSaveDialog(&wide, type, append);
  if (chosen) *buffer = plat::text::FromUtf16(wide);
  return chosen;
}

int ExportText(CLuGridU& grid, std::u16string_view file_name, std::u16string_view delimiter,
               LONG flags, bool unicode) {
  IDataSetU* ds = grid.DataSet();
  if (grid.Columns().empty() || !ds) return 0;
  TextExport ex(grid, ds, TextExportMode(delimiter, flags), flags, delimiter,
                TextEncoder(unicode, grid.CodePage()));
  if (ex.mode == TEXT_MODE_COMMA || ex.mode == TEXT_MODE_CSV) ex.delimiter = u",";
  if (ex.mode == TEXT_MODE_TAB) ex.delimiter = u"\t";
  const ColumnMap map = BuildColumnMap(grid, (flags & TEXT_EXPORT_HIDDEN) ? kOptHidden : 0);
  for (size_t i = 0; i < map.map.size(); ++i) {
    if (map.map[i] < 0) continue;
    const CGridColumn& c = grid.Columns()[i];
    LONG size = 0;
    if (c.m_valueKind == SOURCE_COLUMN && c.m_valueIndex > 0)
      ds->get_ColumnSize(c.m_valueIndex, &size);
    ex.cols.push_back(static_cast<int>(i));
    ex.sizes.push_back(size);
  }
  ex.delimiter_bytes = ex.encoder.Encode(ex.delimiter);
  ex.line_end_bytes = ex.encoder.Encode(u"\r\n");
  ex.PlanDirectCells();
  bool append = (flags & TEXT_EXPORT_APPEND) != 0;
  std::u16string name(file_name);

  // The Save As dialog; bit 0x100 turns it off for this export only (the property keeps its
  // value).
  const bool dialog = grid.StoredBool(kDispOpenSaveAsDlg, true) &&
                      !((flags & TEXT_EXPORT_NO_DIALOG) && !(flags & TEXT_EXPORT_NO_QUOTES));
  if (dialog && !ShowTextSaveDialog(&name, ex.mode, append)) return 0;
  if (name.size() > kMaxFileName) {
    Fail(grid, name, "the file name is longer than 259 characters");
    return 0;
  }
  std::string path = plat::LocalPath(name);
  off_t old_size = 0;
  const bool exists = FileExists(path, &old_size);
  if (!dialog && !append && exists) {
    std::u16string text = kReplaceText;
    text.replace(text.find(u"%s"), 2, name);
    const int answer = MessageBoxW(ExportState(grid).m_exportDlgWnd.load(), text.c_str(),
                                   u"Save As", MB_OKCANCEL | MB_ICONINFORMATION);
    if (answer != IDOK) return 0;
  }
  // Nothing to write: the old file stays untouched.
  if (ex.cols.empty()) return 0;

  plat::OutputFile out;
  std::string error;
  if (!OpenOutput(&out, path, &error)) {
    if (!unicode) {
      Fail(grid, name, error);
      return 0;
    }
    // The UTF-16 writer offers the private temporary folder instead.
    const size_t slash = path.rfind('/');
    std::u16string proposed =
        plat::utf8::ToUtf16(plat::PrivateTempFolder() + "/" +
                            (slash == std::string::npos ? path : path.substr(slash + 1)));
    if (!ShowTextSaveDialog(&proposed, ex.mode, false)) return 0;
    name = proposed;
    path = plat::LocalPath(name);
    append = false;
    if (!OpenOutput(&out, path, &error)) {
      Fail(grid, name, error);
      return 0;
    }
  }
  std::string head;
  bool had_data = false;
  // A device or FIFO is written in place: its bytes are not read back.
  if (append && !out.InPlace() && FileExists(path)) {
    std::optional<std::string> old = plat::files::ReadWhole(path, kMaxAppendBytes);
    if (!old) {
      Fail(grid, name, "the file to append to cannot be read");
      return 0;
    }
    had_data = !old->empty();
    head = std::move(*old);
  }
  // The byte-order mark, unless the appended file holds data already.
  if (unicode && !had_data) head.insert(0, "\xFF\xFE");
  if (!out.Write(head, &error)) {
    Fail(grid, name, error);
    return 0;
  }

  ByteBlock body;
  SHORT view_header = 0;
  grid.get_ViewHeader(&view_header);
  if (view_header && !(flags & TEXT_EXPORT_NO_HEADER)) {
    if (grid.Model().m_hasXBand) {
      TextExport::Line line = ex.BandLine(true);
      if (line.any_text) body.Append(line.bytes.View());
    }
    if (grid.Model().m_hasGBand) {
      TextExport::Line line = ex.BandLine(false);
      if (line.any_text) body.Append(line.bytes.View());
    }
    TextExport::Line line = ex.TitleLine();
    if (line.any_text) body.Append(line.bytes.View());
  }
  LONG view_summary = 0;
  grid.get_ViewSummary(&view_summary);
  std::string summary;
  if (view_summary == 1 || view_summary == 2) summary = ex.SummaryLine().bytes.View();
  if (view_summary == 2) body.Append(summary);
  constexpr size_t kFlushBytes = 1 << 20;
  const LONG rows = grid.GetRowCount();
  for (LONG row = 0; row < rows; ++row) {
    ex.RowLine(row, &body);
    if (body.size() >= kFlushBytes) {
      if (!out.Write(body.View(), &error)) {
        Fail(grid, name, error);
        return 0;
      }
      body.Clear();
    }
  }
  if (view_summary == 1) body.Append(summary);
  if (!out.Write(body.View(), &error) || !out.Commit(&error)) {
    Fail(grid, name, error);
    return 0;
  }
  grid.Events().Fire(GRIDEVENT_OnExportFileSuccess, {CComVariant(name)});
  return 1;
}

bool SummaryString(CLuGridU& grid, std::u16string_view colid, UINT option, std::u16string* out) {
  CComBSTR id(colid);
  LONG index = -1;
  grid.GetColumnIndex(id, &index);
  if (index < 0) return false;
  const CGridColumn& c = grid.Columns()[index];
  if (c.Rare().m_sumText.empty()) return false;
  IDataSetU* ds = grid.DataSet();
  const std::u16string_view text = c.Rare().m_sumText;
  CComVariant value;
  if (text[0] == u'@' && ds) {
    LONG col = 0, type = 0;
    ds->get_ColumnIndex(id, &col);
    if (col > 0) ds->get_ColumnType(col, &type);
    const bool number = type == kTypeInt || type == kTypeDecimal || type == kTypeBigInt;
    const LONG rows = grid.GetRowCount();
    const std::u16string word(text.substr(1));
    if (col > 0) {
      if (!StrICmpW(word.c_str(), u"sum")) {
        if (number) ds->get_Sum(col, 1, rows, &value);
      } else if (!StrICmpW(word.c_str(), u"avg")) {
        DOUBLE avg = 0;
        if (number && SUCCEEDED(ds->get_Avg(col, 1, rows, &avg))) value = CComVariant(avg);
      } else if (!StrICmpW(word.c_str(), u"max")) {
        ds->get_Max(col, 1, rows, &value);
      } else if (!StrICmpW(word.c_str(), u"min")) {
        ds->get_Min(col, 1, rows, &value);
      } else if (!StrICmpW(word.c_str(), u"cnt") || !StrICmpW(word.c_str(), u"count")) {
        LONG n = 0;
        if (SUCCEEDED(ds->get_RealCount(1, rows, &n))) value = CComVariant(n);
      }
    }
  } else if (text[0] == u'$' && ds) {
    CComBSTR name(text.substr(1));
    ds->get_NameValue(0, name, &value);
  } else {
    grid.GetColumnCellValue(-1, c.Rare().m_sumKind, c.Rare().m_sumExpr, text, &value);
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) value = CComVariant(text);
  }
  std::u16string shown = grid.FormatCellValue(value, static_cast<int>(index), false, 0);
  if (option & 1) {
    const char16_t sep = grid.Separators().thousand;
    shown.erase(std::remove(shown.begin(), shown.end(), sep), shown.end());
  }
  *out = std::move(shown);
  return true;
}

namespace {

// The writer as the grid's code page chooses it.
int RunTextExport(CLuGridU& grid, std::u16string_view name, std::u16string_view delimiter,
                  LONG flags) {
  return ExportText(grid, name, delimiter, flags, UnicodePage(grid.CodePage()));
}

HRESULT ExportFileExMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT*) {
  std::u16string name;
  LONG hide = 0, type = 0, append = 0;
  HRESULT hr = args.IsMissing(0) ? S_OK : args.GetText(0, &name);
  if (SUCCEEDED(hr)) hr = args.GetI4(1, &hide);
  if (SUCCEEDED(hr)) hr = args.GetI4(2, &type);
  if (SUCCEEDED(hr)) hr = args.GetI4(3, &append);
  if (FAILED(hr)) return hr;
  static constexpr const char16_t* kDelimiters[] = {u",", u"\t", u"", u","};
  // Other file types name no delimiter: nothing is written.
  if (type < 0 || type > 3) return S_OK;
  LONG flags = (type == 3 ? TEXT_EXPORT_CSV : 0);
  if (hide == -1) flags |= TEXT_EXPORT_HIDDEN;
  if (append == -1) flags |= TEXT_EXPORT_APPEND;
  RunTextExport(grid, name, kDelimiters[type], flags);
  return S_OK;
}

HRESULT ExportFileMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT*) {
  std::u16string name;
  LONG hide = 0;
  HRESULT hr = args.IsMissing(0) ? S_OK : args.GetText(0, &name);
  if (SUCCEEDED(hr)) hr = args.GetI4(1, &hide);
  if (FAILED(hr)) return hr;
  RunTextExport(grid, name, u",", hide == -1 ? TEXT_EXPORT_HIDDEN : 0);
  return S_OK;
}

HRESULT ExportFile2Member(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT*) {
  std::u16string name, delimiter;
  LONG flags = 0;
  HRESULT hr = args.IsMissing(0) ? S_OK : args.GetText(0, &name);
  if (SUCCEEDED(hr) && !args.IsMissing(1)) hr = args.GetText(1, &delimiter);
  if (SUCCEEDED(hr)) hr = args.GetI4(2, &flags);
  if (FAILED(hr)) return hr;
  if (flags & TEXT_EXPORT_CP949) {
    const UINT saved = grid.CodePage();
    grid.SetCodePageForExport(949);
    ExportText(grid, name, delimiter, flags, false);
    grid.SetCodePageForExport(saved);
  } else {
    RunTextExport(grid, name, delimiter, flags);
  }
  return S_OK;
}

HRESULT SummaryStringMember(CLuGridU& grid, WORD, plat::DispArgs& args, VARIANT* result) {
  std::u16string colid;
  LONG option = 0;
  HRESULT hr = args.GetText(0, &colid);
  if (SUCCEEDED(hr) && !args.IsMissing(1)) hr = args.GetI4(1, &option);
  if (FAILED(hr)) return hr;
  std::u16string text;
  if (SummaryString(grid, colid, static_cast<UINT>(option), &text) && result) {
    CComVariant(text).Detach(result);
  }
  return S_OK;
}

}  // namespace

std::span<const ExportMemberEntry> TextExportMembers() {
  static constexpr ExportMemberEntry kMembers[] = {
      {kDispExportFile, &ExportFileMember},
      {kDispExportFileEx, &ExportFileExMember},
      {kDispExportFile2, &ExportFile2Member},
      {kDispSummaryString, &SummaryStringMember},
  };
  return kMembers;
}

}  // namespace gridexport
