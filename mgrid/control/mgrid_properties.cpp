// The IMGridU properties: the bindings, the four layout texts, the display settings, the
// read-only queries, the current row and column with their row marks, BlockSelect and
// SelectedRows. Every property answers S_OK, also when it ignores its argument.
#include <algorithm>
#include <cstdio>

#include "common/colour.h"
#include "mgrid/control/mgrid_control.h"
#include "mgrid/layout/layout_readers.h"
#include "platform/com/bstr.h"
#include "platform/sys/module_version.h"
#include "platform/win/window.h"
#include "support/ascii.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

std::u16string_view View(BSTR text) { return plat::BstrView(text); }

HRESULT Out(BSTR* out, std::u16string_view text) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return S_OK;
}

HRESULT Out(LONG* out, LONG value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT OutText(VARIANT* out, std::u16string_view text) {
  if (!out) return E_POINTER;
  CComVariant(text).Detach(out);
  return S_OK;
}

bool Truth(LONG v) { return v != 0; }

// A cell's text: its text expression's value as text (the value formatting of the display
// text comes with the renderer), else the stored text.
std::u16string CellText(const CMGridCellFormat& cell, const std::u16string& stored) {
  CComVariant value;
  if (!cell.HasExpression(kSlotText) || !cell.GetTextValue(&value)) return stored;
  if (FAILED(VariantChangeType(&value, &value, 0, VT_BSTR))) return {};
  return std::u16string(plat::BstrView(value.bstrVal));
}

}  // namespace

// ---- Bindings ----

HRESULT CLuMGridU::get_DataID(BSTR* v) { return Out(v, props_.data_id); }

HRESULT CLuMGridU::put_DataID(BSTR v) {
  const std::u16string text(View(v));
  if (support::EqualNoCaseAscii(text, props_.data_id)) return S_OK;
  props_.data_id = text;
  ClearGroupCache();
  if (!link_) return S_OK;
  HRESULT hr =
      link_->BindByID(this, props_.data_id.c_str(), kMGridDataSetComId, kMGridDataSetCookie);
  ReleaseExpressionCells();
  dataset_ = SUCCEEDED(hr) ? link_->Target() : nullptr;
  if (SUCCEEDED(hr) && hwnd_) ApplyLayout();
  return S_OK;
}

HRESULT CLuMGridU::get_ImageDataID(BSTR* v) { return Out(v, props_.image_data_id); }

HRESULT CLuMGridU::put_ImageDataID(BSTR v) {
  const std::u16string text(View(v));
  if (support::EqualNoCaseAscii(text, props_.image_data_id)) return S_OK;
  props_.image_data_id = text;
  if (!image_link_) return S_OK;
  HRESULT hr = image_link_->BindByID(this, props_.image_data_id.c_str(), kMGridImageSetCookie);
  image_set_ = SUCCEEDED(hr) ? image_link_->Target() : nullptr;
  if (SUCCEEDED(hr) && hwnd_) {
    LoadImageColumns();
    Redraw(nullptr);
  }
  return S_OK;
}

// ---- Layout texts: a new text is compared exactly, so a change of letter case applies ----

HRESULT CLuMGridU::get_ColumnInfo(BSTR* v) { return Out(v, props_.column_info); }

HRESULT CLuMGridU::put_ColumnInfo(BSTR v) {
  const std::u16string text(View(v));
  if (text == props_.column_info) return S_OK;
  props_.column_info = text;
  if (cell_mode_ && current_column_) remembered_ref_id_ = current_column_->ref_column_id;
  if (hwnd_ || LayoutHeld()) {
    ApplyLayout();
    return S_OK;
  }
  screen_rows_.clear();
  ClearSelection();
  columns_.RemoveAll();
  ClearExpressions();
  RegisterDataSetColumns();
  if (!ParseColumnInfo(props_.column_info, &columns_, &tree_, this)) FireError(kErrorColumnInfo);
  return S_OK;
}

HRESULT CLuMGridU::get_IndicatorInfo(BSTR* v) { return Out(v, props_.indicator_info); }

HRESULT CLuMGridU::put_IndicatorInfo(BSTR v) {
  const std::u16string text(View(v));
  if (text == props_.indicator_info) return S_OK;
  props_.indicator_info = text;
  const int old_width = indicator_.width;
  if (!ParseIndicatorInfo(text, &indicator_, this)) {
    FireError(kErrorIndicatorInfo);
    return S_OK;
  }
  // "No indicator" counts as width 0 on both sides, so a text without a width moves nothing.
  auto effective = [](int w) { return w == kIndicatorUnset ? 0 : w; };
  OffsetColumns(effective(indicator_.width) - effective(old_width));
  if (hwnd_) {
    UpdateScrollBars(1);
    Redraw(nullptr);
  }
  return S_OK;
}

HRESULT CLuMGridU::get_BackgroundInfo(BSTR* v) { return Out(v, props_.background_info); }

HRESULT CLuMGridU::put_BackgroundInfo(BSTR v) {
  const std::u16string text(View(v));
  if (text == props_.background_info) return S_OK;
  props_.background_info = text;
  if (!ParseBackgroundInfo(text, &background_, this)) {
    FireError(kErrorBackgroundInfo);
    return S_OK;
  }
  if (hwnd_) {
    ApplyBackgroundMode();
    Redraw(nullptr);
  }
  return S_OK;
}

HRESULT CLuMGridU::get_MenuInfo(BSTR* v) { return Out(v, props_.menu_info); }

HRESULT CLuMGridU::put_MenuInfo(BSTR v) {
  const std::u16string text(View(v));
  if (text == props_.menu_info) return S_OK;
  props_.menu_info = text;
  menu_.clear();
  if (!ParseMenuInfo(text, &menu_)) FireError(kErrorMenuInfo);
  return S_OK;
}

// ---- Display settings ----

HRESULT CLuMGridU::get_Draw(LONG* v) { return Out(v, props_.draw); }

HRESULT CLuMGridU::put_Draw(LONG v) {
  props_.draw = v;
  if (v) Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::get_ViewSummary(LONG* v) { return Out(v, props_.view_summary); }

HRESULT CLuMGridU::put_ViewSummary(LONG v) {
  if (v < 0 || v > 2 || v == props_.view_summary) return S_OK;
  props_.view_summary = v;
  if (hwnd_) {
    UpdateScrollBars(2);
    Redraw(nullptr);
  }
  return S_OK;
}

HRESULT CLuMGridU::get_SelectedColor(BSTR* v) {
  if (!v) return E_POINTER;
  *v = ColorToHtml(static_cast<COLORREF>(props_.selected_color));
  return S_OK;
}

HRESULT CLuMGridU::put_SelectedColor(BSTR v) {
  const std::u16string text(View(v));
  const LONG color = ParseColor(text.c_str(), TRUE);
  if (color == props_.selected_color) return S_OK;
  props_.selected_color = color;
  Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::get_SelectedColorRate(LONG* v) { return Out(v, props_.selected_color_rate); }

HRESULT CLuMGridU::put_SelectedColorRate(LONG v) {
  if (v < 0 || v > 100 || v == props_.selected_color_rate) return S_OK;
  props_.selected_color_rate = v;
  Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::get_ExtProp(BSTR, VARIANT*) { return S_OK; }
HRESULT CLuMGridU::put_ExtProp(BSTR, VARIANT) { return S_OK; }
HRESULT CLuMGridU::Do(BSTR, VARIANT) { return S_OK; }

HRESULT CLuMGridU::get_IME(LONG* v) { return Out(v, props_.ime); }

HRESULT CLuMGridU::put_IME(LONG v) {
  props_.ime = v;
  ApplyImeMode();
  return S_OK;
}

CMGridLayoutRecords CLuMGridU::LayoutRecords() {
  return CMGridLayoutRecords{&columns_, &tree_, &indicator_, &background_, &window_border_};
}

HRESULT CLuMGridU::get_LayoutInfo(BSTR info_type, BSTR item, VARIANT* v) {
  if (!v) return E_POINTER;
  GetLayoutInfo(LayoutRecords(), View(info_type), View(item), v);
  return S_OK;
}

HRESULT CLuMGridU::put_LayoutInfo(BSTR info_type, BSTR item, VARIANT v) {
  // A refused value changes nothing and does not redraw.
  if (PutLayoutInfo(LayoutRecords(), this, View(info_type), View(item), v)) Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::get_Version(BSTR* v) {
  VS_FIXEDFILEINFO info;
  if (!plat::GetModuleFileVersion(kLuMGridUModule, &info)) return Out(v, u"");
  char text[64];
  std::snprintf(text, sizeof text, "%u,%u,%u,%u", static_cast<unsigned>(info.dwFileVersionMS >> 16),
                static_cast<unsigned>(info.dwFileVersionMS & 0xFFFF),
                static_cast<unsigned>(info.dwFileVersionLS >> 16),
                static_cast<unsigned>(info.dwFileVersionLS & 0xFFFF));
  std::u16string wide(text, text + std::char_traits<char>::length(text));
  return Out(v, wide);
}

HRESULT CLuMGridU::get_Enable(LONG* v) { return Out(v, props_.enable); }

HRESULT CLuMGridU::put_Enable(LONG v) {
  if (Truth(v) == Truth(props_.enable)) return S_OK;
  props_.enable = v;
  if (!hwnd_) return S_OK;
  if (!v && EditShown()) EditorExit(kExitFocusLost);
  EnableWindow(hwnd_, v ? TRUE : FALSE);
  Redraw(nullptr);
  FireOnChanged(DISPID_MGRID_ENABLED);
  return S_OK;
}

HRESULT CLuMGridU::get_Temp(VARIANT* v) {
  if (!v) return E_POINTER;
  return VariantCopy(v, &temp_);
}

HRESULT CLuMGridU::put_Temp(VARIANT v) {
  temp_.Clear();
  return VariantCopy(&temp_, &v);
}

HRESULT CLuMGridU::get_Sort(LONG* v) { return Out(v, props_.sort); }
HRESULT CLuMGridU::put_Sort(LONG v) {
  props_.sort = static_cast<SHORT>(v & 0xFFFF);
  return S_OK;
}

HRESULT CLuMGridU::get_DragDrop(LONG* v) { return Out(v, props_.drag_drop); }

HRESULT CLuMGridU::put_DragDrop(LONG v) {
  props_.drag_drop = v;
  if (v & 1) CreateDropTarget();
  if (!(v & 2)) {
    const bool had = block_.active || block_.anchor_column || block_.anchor_row;
    CancelBlockSelection();
    if (had) Redraw(nullptr);
  }
  return S_OK;
}

HRESULT CLuMGridU::get_Resize(LONG* v) { return Out(v, props_.resize); }
HRESULT CLuMGridU::put_Resize(LONG v) {
  props_.resize = v;
  return S_OK;
}

HRESULT CLuMGridU::get_FixVScroll(LONG* v) { return Out(v, props_.fix_vscroll); }
HRESULT CLuMGridU::put_FixVScroll(LONG v) {
  props_.fix_vscroll = v == -1 ? 1 : 0;
  if (hwnd_) UpdateScrollBars(3);
  return S_OK;
}

HRESULT CLuMGridU::get_FixHScroll(LONG* v) { return Out(v, props_.fix_hscroll); }
HRESULT CLuMGridU::put_FixHScroll(LONG v) {
  props_.fix_hscroll = v == -1 ? 1 : 0;
  if (hwnd_) UpdateScrollBars(3);
  return S_OK;
}

HRESULT CLuMGridU::get_FocusRect(LONG* v) { return Out(v, props_.focus_rect); }
HRESULT CLuMGridU::put_FocusRect(LONG v) {
  props_.focus_rect = static_cast<SHORT>(v & 0xFFFF);
  return S_OK;
}

HRESULT CLuMGridU::get_ViewHeader(LONG* v) { return Out(v, props_.view_header); }
HRESULT CLuMGridU::put_ViewHeader(LONG v) {
  if (Truth(v) == Truth(props_.view_header)) return S_OK;
  props_.view_header = v;
  if (hwnd_) {
    UpdateScrollBars(2);
    if (!screen_rows_.empty()) SetTopRow(screen_rows_.front());
    Redraw(nullptr);
  }
  return S_OK;
}

HRESULT CLuMGridU::get_EnableDblClkAtNotEditable(LONG* v) { return Out(v, props_.enable_dbl_clk); }
HRESULT CLuMGridU::put_EnableDblClkAtNotEditable(LONG v) {
  props_.enable_dbl_clk = v;
  return S_OK;
}

HRESULT CLuMGridU::get_UseNPKCrypt(LONG* v) { return Out(v, props_.use_npk_crypt); }
HRESULT CLuMGridU::put_UseNPKCrypt(LONG v) {
  props_.use_npk_crypt = v;
  return S_OK;
}

// ---- Read-only queries ----

HRESULT CLuMGridU::GetText(BSTR colid, LONG index, LONG type, VARIANT* v) {
  if (!v) return E_POINTER;
  const CMGridColumn* column = FindColumn(View(colid));
  if (!column || type < 2 || type > 5) return S_OK;
  // The expression row is the asked row while the text is built, and is put back after.
  const long saved_row = ExpressionRow();
  SetExpressionRow(index);
  std::u16string text;
  switch (type) {
    case 2:
      text = CellText(column->header, column->header.GetStoredText());
      break;
    case 3:
      text = ViewText(*column, index, DataColumnOf(*column));
      break;
    case 4: {
      // The tree column's sub-total rows show the dataset column their node names.
      long data_column = DataColumnOf(*column);
      if (column->IsTreeColumn() && tree_.type != 0) {
        if (const CMGridRowNode* node = tree_.FindByRow(index); node && node->tag != 0)
          data_column = node->tag;
      }
      text = SubtotalText(*column, index, data_column, GetRowLevel(index));
      break;
    }
    case 5: {
      const CMGridSummaryCell& summary = column->summary;
      CComVariant value;
      text = !summary.HasExpression(kSlotText) ? summary.GetStoredText()
             : summary.GetTextValue(&value)    ? FormatCellValue(summary, value)
                                               : std::u16string();
      break;
    }
  }
  SetExpressionRow(saved_row);
  return OutText(v, text);
}

HRESULT CLuMGridU::GetEditText(BSTR* v) { return Out(v, u""); }

HRESULT CLuMGridU::GetRefColumnID(BSTR colid, VARIANT* v) {
  if (!v) return E_POINTER;
  const CMGridColumn* column = FindColumn(View(colid));
  return column ? OutText(v, column->ref_column_id) : S_OK;
}

HRESULT CLuMGridU::GetColumnID(LONG index, VARIANT* v) {
  if (!v) return E_POINTER;
  auto* n = columns_.FindIf([&](const CMGridColumn& c) { return c.index == index; });
  return n ? OutText(v, n->value()->id) : S_OK;
}

HRESULT CLuMGridU::GetColumnID2(LONG n, VARIANT* v) {
  if (!v) return E_POINTER;
  if (n < 1) return S_OK;
  const CMGridColumn* column = ColumnAt(static_cast<size_t>(n - 1));
  return column ? OutText(v, column->id) : S_OK;
}

HRESULT CLuMGridU::get_CountColumn(LONG type, LONG* v) {
  LONG count = 0;
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (type == 1 || (type == 2 && c.IsVisible()) || (type == 3 && c.index >= 0)) ++count;
  }
  return Out(v, count);
}

// ---- Current row and column ----

std::u16string CLuMGridU::CurrentColumnId() const {
  return cell_mode_ && current_column_ ? current_column_->id : std::u16string();
}

HRESULT CLuMGridU::get_RowPosition(LONG* v) {
  CMGridRowNode* node = GridRow();
  return Out(v, node ? GetRowIndex(node) : -1);
}

HRESULT CLuMGridU::put_RowPosition(LONG row) {
  if (!dataset_ || row < 1 || row > CountRow()) return S_OK;
  CMGridRowNode* node = tree_.FindByRow(row);
  if (!node) return S_OK;
  if (cell_mode_ && current_row_) {
    if (GetRowIndex(current_row_) == row) return S_OK;
    if (!EditorExit(kExitMove)) return S_OK;
    if (!events_.Fire_OnSelChange(CurrentColumnId(), row)) return S_OK;
    PutRowMark(GetRowIndex(current_row_), 0);
    PutRowMark(row, 1);
    current_row_ = node;
  } else if (!cell_mode_ && !selected_rows_.empty()) {
    if (GetRowIndex(selected_rows_.front()) == row) return S_OK;
    if (!events_.Fire_OnSelChange(u"", row)) return S_OK;
    for (CMGridRowNode* s : selected_rows_) PutRowMark(GetRowIndex(s), 0);
    selected_rows_.assign(1, node);
    PutRowMark(row, 1);
  } else {
    return S_OK;
  }
  tree_.ExpandAncestors(node);
  BringRowOnScreen(node);
  SyncDataSetRow(true);
  events_.Fire_OnSelChanged(CurrentColumnId(), row);
  Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::get_ColumnPosition(BSTR* v) { return Out(v, CurrentColumnId()); }

HRESULT CLuMGridU::put_ColumnPosition(BSTR v) {
  CMGridRowNode* node = GridRow();
  if (!dataset_ || !node) return S_OK;
  const std::u16string colid(View(v));
  const CMGridColumn* column = nullptr;
  if (!colid.empty()) {
    column = FindVisibleColumn(colid);
    if (!column) return S_OK;
  } else if (!cell_mode_) {
    return S_OK;
  }
  const long row = GetRowIndex(node);
  if (!EditorExit(kExitMove)) return S_OK;
  if (!events_.Fire_OnSelChange(colid, row)) return S_OK;
  if (cell_mode_ && current_row_) PutRowMark(GetRowIndex(current_row_), 0);
  for (CMGridRowNode* s : selected_rows_) PutRowMark(GetRowIndex(s), 0);
  selected_rows_.clear();
  PutRowMark(row, 1);
  if (column) {
    cell_mode_ = 1;
    current_column_ = column;
    current_row_ = node;
    current_x_ = column->header.rect.left;
    auto top = std::find(subline_tops_.begin(), subline_tops_.end(), column->view.rect.top);
    subline_index_ = top == subline_tops_.end() ? 0 : static_cast<int>(top - subline_tops_.begin());
    ScrollColumnIntoView();
    ApplyImeMode();
  } else {
    cell_mode_ = 0;
    current_column_ = nullptr;
    current_row_ = nullptr;
    selected_rows_.assign(1, node);
  }
  events_.Fire_OnSelChanged(colid, row);
  Redraw(nullptr);
  return S_OK;
}

HRESULT CLuMGridU::get_SelectedRows(BSTR* v) {
  std::u16string text;
  auto append = [&](long row) {
    if (!text.empty()) text += u',';
    for (char c : std::to_string(row)) text += static_cast<char16_t>(c);
  };
  if (cell_mode_) {
    if (current_row_) append(GetRowIndex(current_row_));
  } else {
    std::vector<long> rows;
    for (CMGridRowNode* s : selected_rows_) rows.push_back(GetRowIndex(s));
    std::sort(rows.begin(), rows.end());
    for (long row : rows) append(row);
  }
  return Out(v, text);
}

// ---- BlockSelect ----

HRESULT CLuMGridU::get_BlockSelect(BSTR sub, VARIANT* v) {
  if (!v) return E_POINTER;
  const std::u16string_view name = View(sub);
  const bool ready = block_.active && mouse_state_ != 6;
  auto left_right = [&](bool want_left) -> const CMGridColumn* {
    const CMGridColumn* a = block_.anchor_column;
    const CMGridColumn* m = block_.moving_column;
    if (!a || !m) return a ? a : m;
    // A fixed column stands left of every scrolling one.
    bool a_left = block_.anchor_fixed != block_.moving_fixed
                      ? block_.anchor_fixed
                      : a->view.rect.left <= m->view.rect.left;
    return (a_left == want_left) ? a : m;
  };
  if (ready && support::EqualNoCaseAscii(name, u"left")) {
    if (const CMGridColumn* c = left_right(true)) return OutText(v, c->id);
  } else if (ready && support::EqualNoCaseAscii(name, u"right")) {
    if (const CMGridColumn* c = left_right(false)) return OutText(v, c->id);
  } else if (ready && support::EqualNoCaseAscii(name, u"top")) {
    CComVariant(static_cast<LONG>(std::min(block_.anchor_row, block_.moving_row))).Detach(v);
    return S_OK;
  } else if (ready && support::EqualNoCaseAscii(name, u"bottom")) {
    CComVariant(static_cast<LONG>(std::max(block_.anchor_row, block_.moving_row))).Detach(v);
    return S_OK;
  }
  CComVariant(LONG{-1}).Detach(v);
  return S_OK;
}

HRESULT CLuMGridU::put_BlockSelect(BSTR sub, VARIANT v) {
  if (mouse_state_ == 6) return S_OK;
  const std::u16string_view name = View(sub);
  bool accepted = false;
  if (support::EqualNoCaseAscii(name, u"init")) {
    block_ = CMGridBlock{};
    accepted = true;
  } else if (support::EqualNoCaseAscii(name, u"left") ||
             support::EqualNoCaseAscii(name, u"right")) {
    const bool left = support::EqualNoCaseAscii(name, u"left");
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return S_OK;
    const CMGridColumn* c = FindColumn(View(text.bstrVal));
    if (!c) return S_OK;
    const bool fixed = c->header.fix != 0;
    if (!block_.anchor_column) {
      block_.anchor_column = block_.moving_column = c;
      block_.anchor_fixed = block_.moving_fixed = fixed;
      accepted = true;
    } else if (left) {
      if (c == block_.anchor_column) return S_OK;
      const CMGridColumn* m = block_.moving_column;
      const bool starts_left = c->view.rect.left < m->view.rect.left;
      if ((!fixed && !block_.moving_fixed && starts_left) ||
          (fixed && (!block_.moving_fixed || starts_left))) {
        block_.anchor_column = c;
        block_.anchor_fixed = fixed;
        accepted = true;
      }
    } else {
      if (c == block_.moving_column) return S_OK;
      const CMGridColumn* a = block_.anchor_column;
      const bool ends_right = c->view.rect.right > a->view.rect.right;
      if ((!fixed && (block_.anchor_fixed || ends_right)) ||
          (fixed && block_.anchor_fixed && ends_right)) {
        block_.moving_column = c;
        block_.moving_fixed = fixed;
        accepted = true;
      }
    }
  } else if (support::EqualNoCaseAscii(name, u"top") ||
             support::EqualNoCaseAscii(name, u"bottom")) {
    long row = 0;
    switch (v.vt) {
      case VT_I4:
        row = v.lVal;
        break;
      case VT_R8:
        row = static_cast<long>(v.dblVal);
        break;
      case VT_R4:
        row = static_cast<long>(v.fltVal);
        break;
      case VT_BSTR: {
        CComVariant n;
        if (FAILED(VariantChangeType(&n, &v, 0, VT_I4))) return S_OK;
        row = n.lVal;
        break;
      }
      default:
        return S_OK;
    }
    if (row < 1 || row > CountRow()) return S_OK;
    const bool top = support::EqualNoCaseAscii(name, u"top");
    if (!block_.anchor_row) {
      block_.anchor_row = block_.moving_row = row;
      accepted = true;
    } else if (top && row < block_.moving_row) {
      block_.anchor_row = row;
      accepted = true;
    } else if (!top && row > block_.anchor_row) {
      block_.moving_row = row;
      accepted = true;
    }
  }
  if (!accepted) return S_OK;
  if (block_.anchor_row && block_.anchor_column) block_.active = true;
  Redraw(nullptr);
  return S_OK;
}
