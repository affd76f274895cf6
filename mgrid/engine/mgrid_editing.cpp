// In-place editing: the edit editor opened over the current cell and written back when it
// closes, the OnExit answer table, the drop-down list of combo and lookup cells, the click
// areas inside a cell, the check and radio toggles, and the editors' notifications.
#include <algorithm>

#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/gdi/font.h"
#include "platform/gdi/objects.h"
#include "platform/win/controls.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

// The sizes of the button pictures that make the click areas.
constexpr int kButtonSize = 17;
constexpr int kBoxSize = 14;
constexpr int kBoxInset = 3;
// Dataset column types whose edits are numeric.
constexpr LONG kTypeInt = 2;
constexpr LONG kTypeDecimal = 3;
constexpr LONG kTypeInt64 = 9;

bool Inside(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The button at the right end of a cell, vertically centred.
RECT RightButton(const RECT& cell, int size) {
  const int mid = (cell.top + cell.bottom) / 2;
  const int h = size + 2;
  return RECT{cell.right - size, mid - h / 2, cell.right, mid - h / 2 + h};
}

bool TextChecked(const VARIANT& v) {
  if (v.vt != VT_BSTR) return true;
  return CheckCellChecked(plat::BstrView(v.bstrVal));
}

}  // namespace

// ---- Helpers ----

CComVariant CMGridEngine::Fire(DISPID id, std::initializer_list<CComVariant> args) {
  if (!events_) return CComVariant();
  return events_->Fire(id, args);
}

long CMGridEngine::DataColumnIndex(const CMGridColumn& column) const {
  if (!dataset_) return 0;
  LONG index = 0;
  dataset_->get_ColumnIndex(CComBSTR(column.ref_column_id), &index);
  return index;
}

void CMGridEngine::WriteCellValue(const CMGridColumn& column, long row, const VARIANT& value) {
  if (!dataset_) return;
  dataset_->put_ColumnValue(row, DataColumnIndex(column), value);
}

bool CMGridEngine::HasEditorColumns() const {
  for (auto* n = columns_.GetHead(); n; n = n->next)
    if (n->value()->edit.type != kEditorNone) return true;
  return false;
}

bool CMGridEngine::IsCellEditable(const CMGridColumn& column, long row) {
  HWND hwnd = EngineWindow();
  if (hwnd) {
    SendMessageW(hwnd, WM_MGRID_SETEXPRROW, static_cast<WPARAM>(row), 0);
  } else {
    SetExpressionRow(row);
  }
  return column.edit.IsEditable();
}

// ---- Keyboard protection ----

bool CMGridEngine::OpenKeyProtection() {
  if (npk_open_) return true;
  if (npk_.Open() != 1) return false;
  npk_open_ = true;
  if (edit_.Window()) npk_.RegisterCryptMsg(edit_.Window());
  return true;
}

void CMGridEngine::CloseKeyProtection() {
  if (!npk_open_) return;
  npk_.Close();
  npk_open_ = false;
}

// ---- Creation ----

void CMGridEngine::CreateEditors() {
  HWND hwnd = EngineWindow();
  if (!hwnd) return;
  const bool protect = props_.use_npk_crypt && props_.enable;
  bool started = false;
  if (protect) started = npk_.Open() == 1;
  edit_.Create(hwnd);
  if (props_.use_npk_crypt) {
    if (started) {
      npk_open_ = true;
      npk_.RegisterCryptMsg(edit_.Window());
    } else {
      // Nothing pretends the keys are protected: the grid is disabled and says why.
      EnableWindow(hwnd, FALSE);
      props_.enable = 0;
      FireError(kErrorKeyProtection);
    }
  }
  edit_.Park();
  list_.Create(hwnd);
  list_.Park();
}

void CMGridEngine::DestroyEditors() {
  if (edit_.active) CloseEditEditor(true, true, false, true);
  edit_.Destroy();
  list_.Destroy();
  if (edit_font_) DeleteObject(std::exchange(edit_font_, nullptr));
  if (list_font_) DeleteObject(std::exchange(list_font_, nullptr));
  if (props_.use_npk_crypt) CloseKeyProtection();
}

// ---- The edit editor ----

int CMGridEngine::OpenEditEditor(bool popup) {
  HWND hwnd = EngineWindow();
  if (!hwnd || !dataset_ || !cell_mode_ || !current_row_ || !current_column_) return 0;
  const CMGridColumn& column = *current_column_;
  const long row = GetRowIndex(current_row_);
  if (column.edit.type != kEditorEdit || !IsDataRow(row) || !IsCellEditable(column, row)) return 0;
  if (column.edit.subtype == kEditPopupFix) {
    if (popup) {
      Fire(MGEVENT_OnPopup, {CComVariant(column.id), CComVariant(row), CComVariant(LONG{0})});
      if (focus_state_ == kFocusNone) SetFocus(hwnd);
    }
    return 1;
  }
  const long data_column = DataColumnIndex(column);
  CComBSTR text;
  dataset_->get_ColumnString(row, data_column, &text.m_str);
  LONG type = 0, size = 0, dec = 0;
  dataset_->get_ColumnType(data_column, &type);
  dataset_->get_ColumnSize(data_column, &size);
  dataset_->get_ColumnDec(data_column, &dec);
  const int input = column.edit.input_type;
  const bool numeric =
      (input & kInputNumeric) || type == kTypeInt || type == kTypeDecimal || type == kTypeInt64;
  int decimals = column.edit.decimal;
  if (type == kTypeDecimal && (decimals < 0 || dec < decimals)) decimals = dec;
  if (type == kTypeInt || type == kTypeInt64) decimals = 0;
  edit_.filter.input_type = input | (numeric ? kInputNumeric : 0);
  edit_.filter.decimals = numeric ? decimals : -1;
  const int limit = column.edit.limit_length;
  edit_.filter.limit = limit >= 0 && limit <= size ? limit : size;
  HWND edit = edit_.Window();
  LONG_PTR style =
      GetWindowLongPtrW(edit, GWL_STYLE) & ~static_cast<LONG_PTR>(ES_UPPERCASE | ES_LOWERCASE);
  if (input & kInputUpper) style |= ES_UPPERCASE;
  if (input & kInputLower) style |= ES_LOWERCASE;
  SetWindowLongPtrW(edit, GWL_STYLE, style);
  SendMessageW(edit, EM_SETPASSWORDCHAR, (input & kInputPassword) ? u'*' : 0, 0);
  // The cell's text is shown whole: the decimals and the limit govern what is typed, so a
  // visit never cuts stored data.
  const std::u16string start = text ? std::u16string(text.view()) : std::u16string();
  edit_.start_text = start;
  edit_.SetText(start);
  const LOGFONTW font = column.view.GetLogFont();
  if (edit_font_) DeleteObject(edit_font_);
  edit_font_ = CreateFontIndirectW(&font);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(edit_font_), 0);
  const LPARAM caret = static_cast<LPARAM>(start.size());
  if (column.edit.select)
    SendMessageW(edit, EM_SETSEL, 0, -1);
  else
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(caret), caret);
  RECT cell;
  if (GetCellRect(column, current_row_, &cell)) edit_.Move(cell);
  ShowWindow(edit, SW_SHOW);
  edit_.active = 1;
  edit_row_ = row;
  if (focus_state_ == kFocusNone) SetFocus(hwnd);
  focus_state_ = kFocusEdit;
  SetFocus(edit);
  Fire(MGEVENT_OnEnter, {CComVariant(column.id), CComVariant(row)});
  return 1;
}

int CMGridEngine::CloseEditEditor(bool focus_back, bool commit, bool popup_on_close,
                                  bool keep_draw) {
  if (!edit_.active) return 0;
  const CMGridColumn* column = current_column_;
  if (column && column->edit.subtype == kEditPopupFix) return 1;
  const long row = edit_row_;
  edit_.active = 0;
  if (commit && column && dataset_) {
    // Only a changed text is written: a visit leaves the row as it was.
    const std::u16string text = edit_.GetText();
    if (text != edit_.start_text)
      WriteCellValue(*column, row, CComVariant(std::u16string_view(text)));
  }
  if (popup_on_close && column && column->edit.subtype == kEditPopup) {
    Fire(MGEVENT_OnPopup, {CComVariant(column->id), CComVariant(row), CComVariant(LONG{0})});
    if (focus_state_ == kFocusNone) SetFocus(EngineWindow());
  }
  edit_.Park();
  if (focus_back && focus_state_ != kFocusGrid && EngineWindow()) {
    const LONG draw = props_.draw;
    if (!keep_draw) props_.draw = 0;
    focus_state_ = kFocusGrid;
    SetFocus(EngineWindow());
    props_.draw = draw;
  }
  if (edit_font_) DeleteObject(std::exchange(edit_font_, nullptr));
  Redraw(nullptr);
  return 1;
}

bool CMGridEngine::EditorExit(int mode) {
  if (!edit_.active || !current_column_) return true;
  const long answer = events_
                          ? events_->Fire_OnExit(current_column_->id, edit_row_, edit_.start_text)
                          : kExitAnswerDefault;
  bool closed = true;
  switch (mode) {
    case kExitMove:
      if (answer == 1) return false;
      CloseEditEditor(true, answer != 3, false, false);
      break;
    case kExitFocusLost:
      CloseEditEditor(false, answer != 1 && answer != 3, false, false);
      break;
    case kExitEscape:
      if (answer == 1) return false;
      CloseEditEditor(true, false, false, false);
      break;
    case kExitEnter:
      if (answer == 1) return false;
      CloseEditEditor(true, answer != 3, true, false);
      break;
    default:
      return true;
  }
  if (closed && (mode == kExitEscape || mode == kExitEnter) && props_.use_npk_crypt)
    OpenEditEditor(true);
  return true;
}

// ---- The drop-down list ----

int CMGridEngine::OpenDropDown() {
  HWND hwnd = EngineWindow();
  if (!hwnd || !dataset_ || !cell_mode_ || !current_row_ || !current_column_) return 0;
  CMGridColumn& column = *MutableColumn(current_column_);
  const long row = GetRowIndex(current_row_);
  const int type = column.edit.type;
  if ((type != kEditorCombo && type != kEditorLookup) || !IsDataRow(row) ||
      !IsCellEditable(column, row))
    return 0;
  CComBSTR text;
  dataset_->get_ColumnString(row, DataColumnIndex(column), &text.m_str);
  const std::u16string current = text ? std::u16string(text.view()) : std::u16string();
  std::vector<std::u16string> items;
  long selected = -1;
  if (type == kEditorCombo) {
    long i = 0;
    for (auto* n = column.edit.combo_items.GetHead(); n; n = n->next, ++i) {
      items.push_back(
          FormatCellValue(column.view, CComVariant(std::u16string_view(n->value()->text))));
      if (n->value()->code == current) selected = i;
    }
  } else {
    if (column.edit.lookup_data_id.empty()) return 0;
    plat::CComPtr<IDataSetU> lookup;
    // A lookup list opens only with its dataset.
    if (!FindDataSet(column.edit.lookup_data_id, &lookup.p) || !lookup) return 0;
    column.edit.SetLookupDataSet(lookup);
    LONG count = 0;
    lookup->get_CountRow(&count);
    for (LONG r = 1; r <= count; ++r) {
      CComVariant v;
      lookup->get_NameValue(r, CComBSTR(column.edit.lookup_text), &v);
      items.push_back(FormatCellValue(column.view, v));
    }
    LONG found = 0;
    lookup->get_NameValueRow(CComBSTR(column.edit.lookup_code), CComBSTR(current), &found);
    selected = found - 1;
  }
  RECT cell;
  if (!GetCellRect(column, current_row_, &cell)) return 0;
  const LOGFONTW font = column.view.GetLogFont();
  if (list_font_) DeleteObject(list_font_);
  list_font_ = CreateFontIndirectW(&font);
  HWND list = list_.Window();
  list_.Clear();
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(list_font_), 0);
  for (const std::u16string& item : items) list_.AddItem(item);
  const int height = column.view.rect.GetHeight();
  SendMessageW(list, LB_SETITEMHEIGHT, 0, height);
  const long index = ScreenIndexOf(current_row_);
  POINT at{column.view.rect.left, ShownHeaderHeight() + static_cast<int>(index) * record_height_ +
                                      column.view.rect.bottom};
  ClientToScreen(hwnd, &at);
  const int rows = static_cast<int>(
      std::min<long>(column.edit.show_item_count, static_cast<long>(items.size())));
  list_.Place(at.x, at.y, static_cast<int>(cell.right - cell.left), rows, height);
  if (GetFocus() != list) {
    focus_state_ = kFocusList;
    list_.Show();
  }
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  if (selected >= 0) SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(selected), 0);
  Fire(MGEVENT_OnDropDown, {CComVariant(column.id), CComVariant(row)});
  return 1;
}

void CMGridEngine::CloseDropDown(bool commit) {
  if (commit && current_column_ && current_row_ && dataset_) {
    const CMGridColumn& column = *current_column_;
    const long row = GetRowIndex(current_row_);
    const long index = static_cast<long>(SendMessageW(list_.Window(), LB_GETCURSEL, 0, 0));
    if (index >= 0 && column.edit.type == kEditorCombo) {
      auto* n = column.edit.combo_items.GetHead();
      for (long i = 0; n && i < index; ++i) n = n->next;
      if (n) dataset_->put_ColumnString(row, DataColumnIndex(column), CComBSTR(n->value()->code));
    } else if (index >= 0 && column.edit.type == kEditorLookup) {
      if (IDataSetU* lookup = column.edit.GetLookupDataSet()) {
        LONG count = 0;
        lookup->get_CountRow(&count);
        if (index < count) {
          CComBSTR code;
          lookup->get_NameString(index + 1, CComBSTR(column.edit.lookup_code), &code.m_str);
          dataset_->put_ColumnString(row, DataColumnIndex(column), code);
        }
      }
    }
  }
  if (list_font_) DeleteObject(std::exchange(list_font_, nullptr));
  closed_by_choice_ = true;
  focus_state_ = kFocusGrid;
  if (EngineWindow()) SetFocus(EngineWindow());
}

// ---- Toggles ----

void CMGridEngine::ToggleCheckValue(const CMGridColumn& column, long row) {
  CComVariant value;
  GetNameValue(row, column.ref_column_id, &value);
  CComVariant out;
  switch (value.vt) {
    case VT_I4:
      out = CComVariant(LONG{value.lVal == 0 ? 1 : 0});
      break;
    case VT_R4:
      out = CComVariant(value.fltVal == 0 ? 1.0 : 0.0);
      break;
    case VT_R8:
      out = CComVariant(value.dblVal == 0 ? 1.0 : 0.0);
      break;
    case VT_I8:
      out = CComVariant(LONG{value.llVal == 0 ? 1 : 0});
      break;
    default:
      // A text flips what the box shows: a checked box becomes "F", an unchecked one "T".
      out = CComVariant(TextChecked(value) ? u"F" : u"T");
      break;
  }
  WriteCellValue(column, row, out);
}

void CMGridEngine::TurnRadioOn(const CMGridColumn& column, long row) {
  CComVariant value;
  GetNameValue(row, column.ref_column_id, &value);
  auto is_off = [](const VARIANT& v) {
    switch (v.vt) {
      case VT_I4:
        return v.lVal == 0;
      case VT_R4:
        return v.fltVal == 0;
      case VT_R8:
        return v.dblVal == 0;
      case VT_I8:
        return v.llVal == 0;
      case VT_BSTR: {
        const std::u16string_view t = plat::BstrView(v.bstrVal);
        return !t.empty() && (t[0] == u'F');
      }
      default:
        return false;
    }
  };
  if (!is_off(value)) return;
  CComVariant off, on;
  switch (value.vt) {
    case VT_R4:
    case VT_R8:
      off = CComVariant(0.0);
      on = CComVariant(1.0);
      break;
    case VT_BSTR:
      off = CComVariant(u"F");
      on = CComVariant(u"T");
      break;
    default:
      off = CComVariant(LONG{0});
      on = CComVariant(LONG{1});
      break;
  }
  const long data_column = DataColumnIndex(column);
  const long count = CountRow();
  {
    // Only rows that are on go off, then this row on; the grid redraws once.
    const bool before = suppress_notices_;
    suppress_notices_ = true;
    for (long r = 1; r <= count; ++r) {
      if (r == row) continue;
      CComVariant v;
      dataset_->get_ColumnValue(r, data_column, &v);
      if (v.vt != VT_EMPTY && !is_off(v)) dataset_->put_ColumnValue(r, data_column, off);
    }
    dataset_->put_ColumnValue(row, data_column, on);
    suppress_notices_ = before;
  }
  Redraw(nullptr);
}

bool CMGridEngine::ToggleCheckCell() {
  if (!dataset_ || !cell_mode_ || !current_row_ || !current_column_) return false;
  const long row = GetRowIndex(current_row_);
  if (current_column_->edit.type != kEditorCheck || !IsDataRow(row) ||
      !IsCellEditable(*current_column_, row))
    return false;
  ToggleCheckValue(*current_column_, row);
  return true;
}

bool CMGridEngine::ToggleRadioCell() {
  if (!dataset_ || !cell_mode_ || !current_row_ || !current_column_) return false;
  const long row = GetRowIndex(current_row_);
  if (current_column_->edit.type != kEditorRadio || !IsDataRow(row)) return false;
  TurnRadioOn(*current_column_, row);
  return true;
}

// ---- Click areas ----

int CMGridEngine::ClickCellButton(int x, int y, const CMGridColumn& column, CMGridRowNode* node) {
  if (!node || !column.IsVisible() || !dataset_) return 0;
  const long row = GetRowIndex(node);
  if (!IsDataRow(row) || !IsCellEditable(column, row)) return 0;
  RECT cell;
  if (!GetCellRect(column, node, &cell)) return 0;
  const bool current = cell_mode_ && current_row_ == node && current_column_ == &column;
  const int type = column.edit.type;
  if (type == kEditorEdit && column.edit.subtype != 0) {
    if (!current || !Inside(RightButton(cell, kButtonSize), x, y)) return 0;
    Fire(MGEVENT_OnPopup, {CComVariant(column.id), CComVariant(row), CComVariant(LONG{1})});
    if (focus_state_ == kFocusNone && EngineWindow()) SetFocus(EngineWindow());
    return 1;
  }
  if (type == kEditorCombo || type == kEditorLookup) {
    if (!current || !Inside(RightButton(cell, kButtonSize), x, y)) return 0;
    OpenDropDown();
    return 1;
  }
  if (type != kEditorCheck && type != kEditorRadio) return 0;
  const int align = column.view.GetAlign();
  const bool labelled =
      !(type == kEditorCheck ? column.edit.GetCheckText() : column.edit.GetRadioText()).empty();
  const int mid = (cell.top + cell.bottom) / 2;
  RECT box{0, mid - kBoxSize / 2, 0, mid - kBoxSize / 2 + kBoxSize};
  if ((align & 4) != 0) {
    box.right = cell.right - kBoxInset;
    box.left = box.right - kBoxSize;
  } else if ((align & 2) != 0 && !labelled) {
    const int w = kBoxSize + 2;
    box.left = (cell.left + cell.right) / 2 - w / 2;
    box.right = box.left + w;
  } else {
    box.left = cell.left + kBoxInset;
    box.right = box.left + kBoxSize;
  }
  if (!Inside(box, x, y)) return 0;
  if (type == kEditorCheck)
    ToggleCheckValue(column, row);
  else
    TurnRadioOn(column, row);
  return 1;
}

// ---- Notifications from the editors ----

void CMGridEngine::OnEditorCommand(WPARAM wParam, LPARAM lParam) {
  HWND hwnd = EngineWindow();
  const WPARAM low = LOWORD(wParam), high = HIWORD(wParam);
  if (wParam == kEditorAfterKey) {
    Fire(MGEVENT_OnKeyDown, {CComVariant(static_cast<LONG>(lParam)), CComVariant(KeyState())});
    return;
  }
  if (wParam == kEditorChar) {
    Fire(MGEVENT_OnChar);
    return;
  }
  if (wParam == kEditorListClick) {
    CloseDropDown(true);
    Redraw(nullptr);
    return;
  }
  if (wParam == kEditorKeyDown) {
    // Keys of the list choose or cancel; the edit's keys are its own.
    if (GetFocus() == list_.Window()) {
      if (lParam == 13) CloseDropDown(true);
      if (lParam == 27) CloseDropDown(false);
    }
    return;
  }
  if (high == kEditorFocusOut && low == 0) {
    // The edit lost the focus.
    if (reinterpret_cast<HWND>(lParam) != hwnd) {
      focus_state_ = kFocusNone;
      if (edit_.active) EditorExit(kExitFocusLost);
      Fire(MGEVENT_OnKillFocus);
    }
    Redraw(nullptr);
    return;
  }
  if (low == kEditorFocusOut && high == 0) {
    // The list lost the focus.
    Fire(MGEVENT_OnCloseUp, {CComVariant(current_column_ ? current_column_->id : std::u16string()),
                             CComVariant(GetRowIndex(current_row_))});
    if (!closed_by_choice_) {
      if (list_font_) DeleteObject(std::exchange(list_font_, nullptr));
      POINT p{0, 0};
      GetCursorPos(&p);
      RECT window{0, 0, 0, 0};
      if (hwnd) GetWindowRect(hwnd, &window);
      if (!Inside(window, p.x, p.y)) {
        Fire(MGEVENT_OnKillFocus);
        focus_state_ = kFocusNone;
        Redraw(nullptr);
      }
    }
    list_.Hide();
    list_.Park();
    closed_by_choice_ = false;
  }
}

void CMGridEngine::OnGridChar(WPARAM wParam, LPARAM lParam) {
  if (edit_.active || !current_row_ || !current_column_ || !cell_mode_) return;
  if (wParam == u' ' && tree_.type != 0 && current_column_->IsTreeColumn()) return;
  if (!IsCellEditable(*current_column_, GetRowIndex(current_row_))) return;
  // Typing starts the edit with the typed character.
  if (OpenEditEditor(false) && edit_.active) SendMessageW(edit_.Window(), WM_CHAR, wParam, lParam);
  Redraw(nullptr);
}

void CMGridEngine::OnGridImeStart(WPARAM wParam, LPARAM lParam) {
  if (edit_.active) return;
  if (OpenEditEditor(false) && edit_.active)
    SendMessageW(edit_.Window(), WM_IME_STARTCOMPOSITION, wParam, lParam);
  Redraw(nullptr);
}

void CMGridEngine::OnGridImeComposition(WPARAM wParam, LPARAM lParam) {
  if (edit_.active) SendMessageW(edit_.Window(), WM_IME_COMPOSITION, wParam, lParam);
}
