// Cell texts: a value written by a cell format (number precision, display and date masks),
// the text a column shows for a dataset row by editor type and row level ("bind" and
// "inherit" of sub-total rows), and SUPPRESS merging of equal cells in consecutive rows.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mgrid/engine/mgrid_engine.h"
#include "mgrid/expr/display_format.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/objects.h"
#include "support/ascii.h"
#include "support/fixed_text.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

std::u16string Ascii(const char* text) {
  std::u16string out;
  for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
  return out;
}

// An integer's decimal digits, as "%d" writes them: every number cell of a paint or an
// export goes through here.
std::u16string Decimal(int64_t value) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return std::u16string(static_cast<const char*>(digits), end);
}

// The longest precision written for a real value.
constexpr int kMaxDecimals = 30;

}  // namespace

std::u16string ApplyDateMask(std::u16string_view text, std::u16string_view order,
                             std::u16string_view mask) {
  if (text.size() != 8 || order.size() != 8) return std::u16string(text);
  std::u16string year, month, day;
  for (size_t i = 0; i < 8; ++i) {
    if (order[i] == u'Y') year += text[i];
    if (order[i] == u'M') month += text[i];
    if (order[i] == u'D') day += text[i];
  }
  size_t y = 0, m = 0, d = 0;
  std::u16string out;
  for (char16_t c : mask) {
    // A letter beyond what its group holds writes nothing.
    if (c == u'Y') {
      if (y < year.size()) out += year[y++];
    } else if (c == u'M') {
      if (m < month.size()) out += month[m++];
    } else if (c == u'D') {
      if (d < day.size()) out += day[d++];
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string FormatCellValue(const CMGridCellFormat& format, const VARIANT& value) {
  std::u16string text;
  char buffer[64];
  switch (value.vt) {
    case VT_I4:
      text = Decimal(value.lVal);
      break;
    case VT_R4:
    case VT_R8: {
      const double d = value.vt == VT_R4 ? value.fltVal : value.dblVal;
      const int decimals = std::clamp(format.GetDecimals(), 0, kMaxDecimals);
      char* end = support::WriteFixed(buffer, buffer + sizeof buffer - 1, d, decimals);
      if (end) {
        *end = 0;
      } else {
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, d);
      }
      text = Ascii(buffer);
      break;
    }
    case VT_BSTR:
      text = plat::BstrView(value.bstrVal);
      break;
    case VT_I8:
      text = Decimal(value.llVal);
      break;
    default:
      return {};
  }
  const std::u16string mask = format.GetDisplayFormat();
  if (mask.empty()) return text;
  if (format.GetUseDateMask())
    return ApplyDateMask(text, format.GetDateOrder(), format.GetDateMask());
  return ApplyDisplayFormat(text, mask);
}

void FormatPlainCell(const CMGridCellFormat& format, const DataSetCellRef& cell,
                     std::u16string* out) {
  char buffer[64] = {};
  const char* end = buffer;
  switch (cell.vt) {
    case VT_I4:
      end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int32_t>(cell.integer)).ptr;
      break;
    case VT_I8:
      end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(cell.integer)).ptr;
      break;
    case VT_R8: {
      const int decimals = std::clamp(format.GetDecimals(), 0, kMaxDecimals);
      // As FormatCellValue writes it: a longer number is cut to the buffer.
      end = support::WriteFixed(buffer, buffer + sizeof buffer - 1, cell.number, decimals);
      if (!end) {
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, cell.number);
        end = buffer + std::strlen(buffer);
      }
      break;
    }
    case VT_BSTR:
      // Cleared and appended: assign's overlap handling costs more than the copy.
      out->clear();
      if (cell.text) out->append(cell.text);
      return;
    default:
      out->clear();
      return;
  }
  char16_t wide[sizeof buffer];
  const size_t n = static_cast<size_t>(end - buffer);
  for (size_t i = 0; i < n; ++i) wide[i] = static_cast<unsigned char>(buffer[i]);
  out->clear();
  out->append(wide, n);
}

bool CMGridEngine::IsPlainValueColumn(const CMGridColumn& column) {
  const CMGridViewCell& view = column.view;
  const int type = column.edit.type;
  return !view.HasExpression(kSlotText) && !view.HasExpression(kSlotDisplayFormat) &&
         !view.IsStaticText() && view.GetStoredDisplayFormat().empty() && type != 2 && type != 3 &&
         type != 4 && type != 6;
}

long CMGridEngine::DataColumnOf(const CMGridColumn& column) {
  return GetColumnIndex(column.ref_column_id);
}

std::u16string CMGridEngine::ViewText(const CMGridColumn& column, long row, long data_column) {
  const CMGridViewCell& view = column.view;
  CComVariant value;
  if (view.HasExpression(kSlotText)) {
    if (!view.GetTextValue(&value)) return {};
    return FormatCellValue(view, value);
  }
  if (view.IsStaticText()) return FormatCellValue(view, CComVariant(view.GetStoredText()));
  if (!dataset_) return {};
  auto string_of = [&] {
    CComBSTR s;
    dataset_->get_ColumnString(row, data_column, &s.m_str);
    return std::u16string(s.view());
  };
  switch (column.edit.type) {
    case 4:
    case 6:
      return string_of();
    case 2: {
      const std::u16string code = string_of();
      auto* item =
          column.edit.combo_items.FindIf([&](const CMGridComboItem& i) { return i.code == code; });
      return item ? FormatCellValue(view, CComVariant(item->value()->text)) : std::u16string();
    }
    case 3: {
      IDataSetU* lookup = column.edit.GetLookupDataSet();
      if (!lookup) return {};
      LONG found = 0;
      lookup->get_NameValueRow(CComBSTR(column.edit.lookup_code), CComBSTR(string_of()), &found);
      if (found == 0) return {};
      lookup->get_NameValue(found, CComBSTR(column.edit.lookup_text), &value);
      return FormatCellValue(view, value);
    }
    default:
      dataset_->get_ColumnValue(row, data_column, &value);
      return FormatCellValue(view, value);
  }
}

std::u16string CMGridEngine::SubtotalText(const CMGridColumn& column, long row, long data_column,
                                          long level) {
  auto* node = column.groups.FindIf([&](const CMGridGroupCell& g) { return g.level == level; });
  if (!node) return {};
  const CMGridGroupCell& group = *node->value();
  const std::u16string& raw = group.GetStoredText();
  if (support::EqualNoCaseAscii(raw, u"bind")) {
    CComVariant value;
    if (dataset_) dataset_->get_ColumnValue(row, data_column, &value);
    return FormatCellValue(group, value);
  }
  if (support::EqualNoCaseAscii(raw, u"inherit")) {
    for (long r = row - 1; r > 0; --r) {
      const long l = GetRowLevel(r);
      if (l < 0) return {};
      if (l > 0) continue;
      const long saved = expr_row_;
      expr_row_ = r;
      std::u16string text = ViewText(column, r, data_column);
      expr_row_ = saved;
      return text;
    }
    return {};
  }
  CComVariant value;
  if (group.HasExpression(kSlotText)) {
    if (!group.GetTextValue(&value)) return {};
    return FormatCellValue(group, value);
  }
  return FormatCellValue(group, CComVariant(raw));
}

std::u16string CMGridEngine::RowText(const CMGridColumn& column, long row, long data_column,
                                     long* level) {
  *level = GetRowLevel(row);
  if (*level == 0) return ViewText(column, row, data_column);
  if (*level > 0) return SubtotalText(column, row, data_column, *level);
  return {};
}

namespace {

// Two cells read in place hold the same value (a number by its bits, so -0 is not 0).
bool SameCell(const DataSetCellRef& a, const DataSetCellRef& b) {
  if (a.vt != b.vt) return false;
  switch (a.vt) {
    case VT_EMPTY:
      return true;
    case VT_BSTR:
      if (!a.text || !b.text) return !a.text && !b.text;
      return std::u16string_view(a.text) == std::u16string_view(b.text);
    case VT_I4:
    case VT_I8:
      return a.integer == b.integer;
    case VT_R8:
      return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
    default:
      return false;
  }
}

}  // namespace

MGridMergedText CMGridEngine::MergedText(const CMGridColumn& column, long row, long data_column,
                                         long most, const CMGridRowNode* node,
                                         MGridSuppressKey* next_key) {
  MGridMergedText out;
  const bool suppressed =
      !column.suppress.IsEmpty() && column.view.rect.GetHeight() >= record_height_;
  // A column suppressed on its own text alone: its key is its text.
  const CMGridSuppressEntry* only =
      suppressed && !column.suppress.GetHead()->next ? column.suppress.GetHead()->value() : nullptr;
  const bool own_key =
      only && (!only->column || only->column == &column) && only->column_index == data_column;
  const long count = CountRow();
  std::vector<std::u16string> first;
  const bool known = suppressed && next_key && next_key->row == row && row < count;
  if (known) first.swap(next_key->texts);
  if (next_key) next_key->row = 0;
  SetExpressionRow(row);
  if (known && own_key && first.size() == 1) {
    out.level = GetRowLevel(row);
    out.text = first.front();
  } else {
    out.text = RowText(column, row, data_column, &out.level);
  }
  if (!suppressed) return out;
  // The key of a row: the texts of the SUPPRESS columns one by one, so "ab"+"c" and "a"+"bc"
  // stay two keys.
  auto key = [&](long r, std::vector<std::u16string>* texts) {
    SetExpressionRow(r);
    texts->clear();
    for (auto* e = column.suppress.GetHead(); e; e = e->next) {
      const CMGridSuppressEntry& entry = *e->value();
      const CMGridColumn& source = entry.column ? *entry.column : column;
      long level = 0;
      texts->push_back(RowText(source, r, entry.column_index, &level));
    }
  };
  if (row < count) {
    if (!known) {
      if (own_key)
        first.assign(1, out.text);
      else
        key(row, &first);
    }
    std::vector<std::u16string> other;
    const CMGridRowNode* walk = node;
    long next = row;
    // A plain value column's text on a data row follows from its cell alone: once a run has a
    // second row, a row whose cell is the same as the last one taken belongs to it without its
    // text being made. The cells are read in place, as the dataset holds them.
    bool by_cell = own_key && data_column >= 1;  // until the column is found not plain
    plat::CComPtr<IDataSetUCells> cells;
    DataSetCellRef last{};
    bool last_known = false;  // `last` is the cell of the last row taken, a data row
    const LONG cell_column = static_cast<LONG>(data_column);
    auto read_cell = [&](long r, DataSetCellRef* cell) {
      return GetRowLevel(r) == 0 && cells->ReadRowCells(r, 1, &cell_column, cell) == S_OK;
    };
    while (out.span < most) {
      if (node) {
        walk = tree_.NextVisible(walk);
        if (!walk) break;
        next = GetRowIndex(walk);
      } else {
        ++next;
      }
      if (next < 1 || next > count) break;
      DataSetCellRef cell{};
      const bool read = last_known && read_cell(next, &cell);
      if (read && SameCell(cell, last)) {
        ++out.span;
        continue;
      }
      key(next, &other);
      if (other != first) {
        if (next_key) {
          next_key->row = next;
          next_key->texts.swap(other);
        }
        break;
      }
      ++out.span;
      if (!by_cell) continue;
      if (!cells) {
        // Asked once a run has a second row: a run of one row costs nothing more.
        if (dataset_ && IsPlainValueColumn(column))
          cells = plat::ComQuery<IDataSetUCells>(dataset_.get());
        by_cell = cells != nullptr;
        if (!by_cell) continue;
      }
      last_known = read || read_cell(next, &cell);
      last = cell;
    }
    SetExpressionRow(row);
  }
  if (out.span > most && most > 0) out.span = most;
  return out;
}

int CMGridEngine::BestFitWidth(const CMGridColumn& column, HDC dc, bool include_summary) {
  const CMGridViewCell& view = column.view;
  const long data_column = DataColumnOf(column);
  const long count = CountRow();
  // One font per cell format, made when first needed and selected only when it changes:
  // the view cell's font serves every data row.
  std::vector<std::pair<const CMGridCellFormat*, HFONT>> fonts;
  const CMGridCellFormat* selected = nullptr;
  HGDIOBJ original = nullptr;
  auto measure = [&](const CMGridCellFormat& format, std::u16string_view text) {
    if (selected != &format) {
      auto it = std::find_if(fonts.begin(), fonts.end(),
                             [&](const auto& f) { return f.first == &format; });
      if (it == fonts.end()) {
        LOGFONTW lf = format.GetLogFont();
        fonts.emplace_back(&format, CreateFontIndirectW(&lf));
        it = fonts.end() - 1;
      }
      HGDIOBJ old = SelectObject(dc, it->second);
      if (!original) original = old;
      selected = &format;
    }
    SIZE size{};
    GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  };
  const int view_margins = view.GetMargin(0) + view.GetMargin(2);
  int best = 0;
  for (long row = 1; row <= count; ++row) {
    SetExpressionRow(row);
    long level = 0;
    const std::u16string text = RowText(column, row, data_column, &level);
    int width = 0;
    if (level > 0) {
      auto* g = column.groups.FindIf([&](const CMGridGroupCell& c) { return c.level == level; });
      const CMGridCellFormat& f = g ? static_cast<const CMGridCellFormat&>(*g->value()) : view;
      width = measure(f, text) + f.GetMargin(0) + f.GetMargin(2);
    } else if (level == 0) {
      const int type = column.edit.type;
      if (type == 4 || type == 6) {
        const bool on = CheckCellChecked(text);
        HBITMAP picture = type == 4
                              ? (on ? column.edit.checked_picture : column.edit.unchecked_picture)
                              : (on ? column.edit.radio_on_picture : column.edit.radio_off_picture);
        const std::u16string& label_column =
            type == 4 ? column.edit.GetCheckText() : column.edit.GetRadioText();
        std::u16string label;
        if (!label_column.empty()) {
          CComVariant value;
          GetNameValue(row, label_column, &value);
          label = FormatCellValue(view, value);
        }
        BITMAP bm{};
        if (picture) GetObjectW(picture, sizeof bm, &bm);
        width = bm.bmWidth + measure(view, label) + 3;
      } else if (type == 5) {
        CComVariant key;
        GetNameValue(row, column.ref_column_id, &key);
        if (key.vt != VT_BSTR) continue;
        BITMAP bm{};
        if (HBITMAP picture = CachedPicture(plat::BstrView(key.bstrVal)))
          GetObjectW(picture, sizeof bm, &bm);
        width = bm.bmWidth;
      } else {
        width = measure(view, text);
      }
      width += view_margins;
    }
    best = std::max(best, width);
  }
  if (include_summary) {
    const CMGridSummaryCell& s = column.summary;
    std::u16string text = s.GetStoredText();
    CComVariant value;
    if (s.HasExpression(kSlotText)) text = s.GetTextValue(&value) ? FormatCellValue(s, value) : u"";
    best = std::max(best, measure(s, text) + s.GetMargin(0) + s.GetMargin(2));
  }
  if (original) SelectObject(dc, original);
  for (auto& f : fonts) DeleteObject(f.second);
  return best;
}
