// The in-cell editor: an edit window laid over the current cell. It opens with the cell's
// text from the dataset, takes typed characters under the column's filter and the kind's
// digit limits, and writes its text back to the cell it opened on when Enter or a move
// leaves the cell; Escape closes it without writing.
#include <algorithm>

#include "grid/core/grid_events.h"
#include "grid/format/cell_format.h"
#include "grid/view/grid_view.h"
#include "platform/com/bstr.h"
#include "platform/win/controls.h"
#include "platform/win/imm.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

constexpr WPARAM kKeyBack = 8;
constexpr WPARAM kKeyTab = 9;
constexpr WPARAM kKeyReturn = 13;
constexpr WPARAM kKeyControl = 17;
constexpr WPARAM kKeyEscape = 27;
constexpr WPARAM kKeyPageUp = 33;
constexpr WPARAM kKeyPageDown = 34;
constexpr WPARAM kKeyUp = 38;
constexpr WPARAM kKeyDown = 40;
constexpr WPARAM kKeyInGridTab = 255;
constexpr WPARAM kKeyEnd = 35;
constexpr WPARAM kKeyHome = 36;
constexpr WPARAM kKeyLeft = 37;
constexpr WPARAM kKeyRight = 39;
constexpr WPARAM kKeyImeProcess = 229;
constexpr WPARAM kKeyDelete = 46;
// WM_COMMAND high words of the editor's focus notifications to the grid window.
constexpr WORD kEditorGotFocus = 7;
constexpr WORD kEditorLostFocus = 8;
constexpr int kPopupButtonRoom = 18;
// The most characters the editor's rules read of its text.
constexpr size_t kMaxEditorRead = 6143;
constexpr int kEditLookup = EDITSTYLE_LOOKUP;
constexpr LONG kTypeInt = 2;
constexpr LONG kTypeDecimal = 3;
constexpr LONG kTypeDate = 4;
constexpr LONG kTypeBigInt = 9;
// The editor's windows: single-line, multi-line, password.
constexpr DWORD kEditBaseStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kEditStyles[3] = {kEditBaseStyle,
                                  kEditBaseStyle | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                                  kEditBaseStyle | ES_PASSWORD};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsLower(char16_t c) { return c >= u'a' && c <= u'z'; }

// Integer and decimal digits of a number text (a leading "-" and the separator not counted).
void CountDigits(std::u16string_view text, char16_t separator, int* integer, int* decimals) {
  *integer = 0;
  *decimals = 0;
  bool after = false;
  for (char16_t c : text) {
    if (c == separator && !after) {
      after = true;
    } else if (IsDigit(c)) {
      ++(after ? *decimals : *integer);
    }
  }
}

LRESULT EditorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<CGridView*>(GetWindowLongPtrW(GetParent(hwnd), GWLP_USERDATA));
  if (!view) return DefWindowProcW(hwnd, message, wParam, lParam);
  return view->OnEditorMessage(hwnd, message, wParam, lParam);
}

}  // namespace

int GridEditKindOfType(LONG type) {
  switch (type) {
    case kTypeDecimal:
      return 1;
    case kTypeInt:
      return 2;
    case kTypeBigInt:
      return 4;
    case kTypeDate:
      return 3;
    default:
      return 0;
  }
}

char16_t GridEditAcceptChar(const GridEditRules& r, std::u16string_view text, size_t sel_start,
                            size_t sel_end, char16_t ch) {
  sel_start = std::min(sel_start, text.size());
  sel_end = std::clamp(sel_end, sel_start, text.size());
  if ((r.filter == 1 || r.filter == 5) && IsLower(ch)) ch = static_cast<char16_t>(ch - 32);
  if ((r.filter == 2 || r.filter == 6) && IsUpper(ch)) ch = static_cast<char16_t>(ch + 32);
  bool passes = true;
  switch (r.filter) {
    case 3:
      passes = IsDigit(ch);
      break;
    case 4:
      passes = IsUpper(ch) || IsLower(ch);
      break;
    case 5:
      passes = IsUpper(ch);
      break;
    case 6:
      passes = IsLower(ch);
      break;
    case 7:
      passes = IsDigit(ch) || IsUpper(ch) || IsLower(ch);
      break;
    case 8:
      passes = IsDigit(ch) || ch == u'-' || ch == r.separator;
      break;
    case 9:
      passes = ch >= 0x20 && ch <= 0x7E && !IsDigit(ch);
      break;
    default:
      break;
  }
  if (!passes) return 0;
  std::u16string next(text.substr(0, sel_start));
  next += ch;
  next += text.substr(sel_end);
  const auto sign_ok = [&] {
    return sel_start == 0 && !(!text.empty() && text[0] == u'-' && sel_end == 0);
  };
  const size_t kept = text.size() - (sel_end - sel_start);
  switch (r.kind) {
    case 2:
    case 4: {
      if (ch == u'-') return sign_ok() ? ch : 0;
      if (!IsDigit(ch)) return 0;
      int integer = 0, decimals = 0;
      CountDigits(next, 0, &integer, &decimals);
      return integer <= r.limit ? ch : 0;
    }
    case 3:
      return IsDigit(ch) && static_cast<int>(kept) < r.limit ? ch : 0;
    case 1: {
      if (ch == u'-') return sign_ok() ? ch : 0;
      if (ch == r.separator) {
        if (r.decimals < 1) return 0;
        const std::u16string_view outside_before = text.substr(0, sel_start);
        const std::u16string_view after = text.substr(sel_end);
        if (outside_before.find(r.separator) != std::u16string_view::npos ||
            after.find(r.separator) != std::u16string_view::npos) {
          return 0;
        }
        const auto commas = r.auto_comma ? std::count(after.begin(), after.end(), u',') : 0;
        return static_cast<int>(after.size() - commas) <= r.decimals ? ch : 0;
      }
      if (!IsDigit(ch)) return 0;
      int integer = 0, decimals = 0;
      CountDigits(next, r.separator, &integer, &decimals);
      return integer + decimals <= r.limit && decimals <= r.decimals &&
                     integer <= r.limit - r.decimals
                 ? ch
                 : 0;
    }
    default:
      return static_cast<int>(kept) < r.limit || r.limit <= 0 ? ch : 0;
  }
}

void CGridView::CreateEditor() {
  if (!hwnd_ || edit_windows_[0]) return;
  for (int i = 0; i < 3; ++i) {
    edit_windows_[i] = CreateWindowExW(WS_EX_CLIENTEDGE, WC_EDITW, u"", kEditStyles[i], 0, 0, 50,
                                       20, hwnd_, nullptr, nullptr, nullptr);
  }
  edit_window_ = 0;
  edit_super_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit_windows_[0], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorProc)));
  if (g.m_hFont) SendMessageW(edit_windows_[0], WM_SETFONT, reinterpret_cast<WPARAM>(g.m_hFont), 0);
}

void CGridView::DestroyEditor() {
  if (!edit_windows_[0]) return;
  SetWindowLongPtrW(EditorWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_super_));
  for (HWND& w : edit_windows_) {
    if (w && IsWindow(w)) DestroyWindow(w);
    w = nullptr;
  }
  edit_window_ = 0;
  edit_super_ = nullptr;
}

bool CGridView::EditorVisible() const { return EditorWindow() && IsWindowVisible(EditorWindow()); }

std::u16string CGridView::EditorText() const {
  HWND w = EditorWindow();
  if (!w) return {};
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(w)), u'\0');
  if (!text.empty()) GetWindowTextW(w, text.data(), static_cast<int>(text.size()) + 1);
  return text;
}

// Opens the editor on the current cell: 0 when it shows, 1 when the cell takes no text
// editor (not editable, hidden column, a list, check or image column, or cut by the edges).
int CGridView::ShowEditor(BOOL select_all, BOOL fire_enter) {
  edit_row_ = g.m_curRow;
  edit_col_ = g.m_curCol;
  const LONG row = g.m_curRow;
  const int col = g.m_curCol;
  if (!EditorWindow() || !g.IsCellEditable(row, col) || !IsColumnVisible(col)) {
    CommitEditor(editor_open_, FALSE, TRUE);
    return 1;
  }
  const CGridColumn& c = g.m_columns[col];
  SendMessageW(EditorWindow(), EM_LIMITTEXT,
               c.Rare().m_editLimitText > 0 ? c.Rare().m_editLimitText : 0, 0);
  const int style = c.m_editStyle;
  if (style == EDITSTYLE_COMBO || style == EDITSTYLE_CHECKBOX || c.Rare().m_popupFix ||
      (style == kEditLookup && !c.Rare().m_searchLookup) || c.Rare().m_imageColumn) {
    return 1;
  }
  search_lookup_ = style == kEditLookup && c.Rare().m_searchLookup;
  editor_open_ = true;
  RECT place;
  if (!EditorPlace(col, &place)) return 1;
  const int chosen = IsPasswordCell(row, col) ? 2 : c.Rare().m_multiLine ? 1 : 0;
  if (chosen != edit_window_) {
    SetWindowLongPtrW(EditorWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_super_));
    edit_window_ = chosen;
    edit_super_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(EditorWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorProc)));
  }
  HWND editor = EditorWindow();
  if (g.StoredBool(kDispUseNPKCrypt, false)) {
    if (!key_crypt_open_) {
      // The keyboard-protection driver is not open: no editor, the grid disabled, the
      // driver's own error text told.
      CommitEditor(FALSE, FALSE, TRUE);
      if (hwnd_) EnableWindow(hwnd_, FALSE);
      BSTR detail = key_crypt_.GetErrorText();
      g.SetError(GRIDERR_KEYCRYPT, detail);
      SysFreeString(detail);
      return 1;
    }
    key_crypt_.RegisterCryptMsg(editor);
  }
  ApplyEditOptions(c);
  if (g.m_hFont) SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(g.m_hFont), 0);
  if (place.bottom > g.m_clientHeight + 1) return 1;
  MoveWindow(editor, place.left, place.top, place.right - place.left, place.bottom - place.top,
             FALSE);
  std::u16string text = LoadEditRules(row, col);
  SetWindowTextW(editor, text.c_str());
  g.ResetBlockSelection();
  if (edit_rules_.auto_comma && edit_rules_.kind != 0 && edit_rules_.kind != 3) {
    DWORD start = 0, end = 0;
    SetWindowTextW(
        editor,
        GridGroupThousands(text, edit_rules_.separator, kGroupTyping, &start, &end).c_str());
  }
  ShowWindow(editor, SW_SHOWNORMAL);
  EnableWindow(editor, TRUE);
  if (select_all) SendMessageW(editor, EM_SETSEL, 0, -1);
  if (GetFocus() == hwnd_) SetFocus(editor);
  ApplyInputMode();
  if (fire_enter) {
    g.Events().Fire(GRIDEVENT_OnEnter, {CComVariant(row + 1), CComVariant(c.m_id)});
  }
  // After a column move by Left or Right the caret goes to the edge the key came from.
  if (edge_move_ && (moved_left_ || moved_right_) && EditorWindow()) {
    const bool same = g.m_curCol == prev_col_;
    const bool at_start = moved_left_ ? same : !same;
    const LPARAM at = at_start ? 0 : GetWindowTextLengthW(EditorWindow());
    SendMessageW(EditorWindow(), EM_SETSEL, static_cast<WPARAM>(at), at);
  }
  moved_left_ = moved_right_ = false;
  return 0;
}

// The editor's rectangle over the cell (client coordinates): false when nothing of the cell
// is left to edit.
bool CGridView::EditorPlace(int col, RECT* place) const {
  const CGridColumn& c = g.m_columns[col];
  LONG x = std::max<LONG>(g.m_indWidth, 0);
  for (int i = 0; i < g.model_.m_fixedColCount && i < col && x < g.m_clientWidth; ++i) {
    if (IsColumnVisible(i)) x += g.m_columns[i].m_width;
  }
  if (col >= g.model_.m_fixedColCount) {
    for (int i = g.m_leftCol; i < col && x < g.m_clientWidth; ++i) {
      if (IsColumnVisible(i)) x += g.m_columns[i].m_width;
    }
  }
  const LONG row = g.m_curRow;
  LONG y = (row - g.m_topRow) * RowHeight() + g.m_headerHeight;
  if (g.m_viewSummary == 2) y += SummaryBandHeight();
  const bool popup = c.m_editStyle == EDITSTYLE_POPUP;
  LONG w = std::min<LONG>(c.m_width, g.m_clientWidth - x);
  if (popup) w -= kPopupButtonRoom;
  if (w < 1 || row < g.m_topRow) return false;
  const CGridColumnRare& rare = c.Rare();
  const bool left_set = rare.m_leftLineColor != kGridNoColor;
  if ((rare.m_leftLineWidth >= 2 || left_set) && rare.m_leftLineWidth > 0) {
    x += rare.m_leftLineWidth;
    w -= rare.m_leftLineWidth;
  }
  const bool right_set = rare.m_rightLineColor != kGridNoColor;
  if (c.m_rightLine && (rare.m_rightLineWidth >= 2 || right_set) && rare.m_rightLineWidth > 0) {
    w -= rare.m_rightLineWidth;
    if (popup) w += 1;
  }
  *place = RECT{x, y, x + w, y + RowHeight()};
  return true;
}

// The multi-line window's bars by `scroll`, and `readonly` for every window.
void CGridView::ApplyEditOptions(const CGridColumn& c) {
  HWND editor = EditorWindow();
  ShowScrollBar(editor, SB_BOTH, FALSE);
  if (edit_window_ == 1) {
    if (c.m_editOptions & 0x40) ShowScrollBar(editor, SB_HORZ, TRUE);
    if (c.m_editOptions & 0x80) ShowScrollBar(editor, SB_VERT, TRUE);
    if (c.m_editOptions & 0x100) ShowScrollBar(editor, SB_BOTH, TRUE);
  }
  SendMessageW(editor, EM_SETREADONLY, (c.m_editOptions & 0x8) ? TRUE : FALSE, 0);
  InvalidateRect(editor, nullptr, TRUE);
}

// The rules of this opening and the text the editor shows.
std::u16string CGridView::LoadEditRules(LONG row, int col) {
  const CGridColumn& c = g.m_columns[col];
  LONG type = 0, size = 0, dec = 0;
  g.m_pDataSet->get_ColumnType(c.m_valueIndex, &type);
  g.m_pDataSet->get_ColumnSize(c.m_valueIndex, &size);
  g.m_pDataSet->get_ColumnDec(c.m_valueIndex, &dec);
  GridEditRules rules;
  rules.kind = GridEditKindOfType(type);
  rules.filter = c.m_editKind;
  rules.separator = g.m_decimalSeparator ? g.m_decimalSeparator : u'.';
  rules.limit = c.Rare().m_editLimit > 0 && (size <= 0 || c.Rare().m_editLimit < size)
                    ? c.Rare().m_editLimit
                    : size;
  int decimals = 0;
  if (rules.kind == 1)
    decimals = c.Rare().m_editLimitDec > 0 && c.Rare().m_editLimitDec < dec
                   ? c.Rare().m_editLimitDec
                   : dec;
  std::u16string text = CellTextForEditor(row, col);
  edit_old_text_ = text;
  if (rules.kind == 1) std::replace(text.begin(), text.end(), u'.', rules.separator);
  if (c.Rare().m_useDateMask) {
    const std::u16string shown =
        ReorderDateText(text, c.Rare().m_dateMask, c.Rare().m_dateOrder, true);
    if (!shown.empty()) text = shown;
  }
  rules.auto_comma = c.m_editStyle == EDITSTYLE_AUTOCOMMA;
  date_check_ = c.m_editStyle == EDITSTYLE_DATECHECK;
  limit_shown_decimals_ = g.EditDecFromDisplay() != 0;
  edge_move_ = g.CellMoveLeftRight() != 0;
  if (limit_shown_decimals_) {
    const int shown = g.GetCellDecimals(row, col);
    if (shown >= 0 && shown < decimals) {
      rules.limit -= decimals - shown;
      decimals = shown;
    } else if (c.m_decaoDigits >= 0 && c.m_decaoDigits < decimals) {
      rules.limit -= decimals - c.m_decaoDigits;
      decimals = c.m_decaoDigits;
    }
  }
  rules.decimals = std::max(decimals, 0);
  if (rules.kind == 2) rules.limit = std::min(rules.limit > 0 ? rules.limit : 10, 10);
  if (rules.kind == 4) rules.limit = std::min(rules.limit > 0 ? rules.limit : 19, 19);
  if (rules.kind == 2 || rules.kind == 4) rules.decimals = 0;
  if (limit_shown_decimals_ && rules.decimals > 0) {
    const size_t point = text.find(rules.separator);
    if (point != std::u16string::npos && text.size() > point + 1 + rules.decimals) {
      text.resize(point + 1 + rules.decimals);
    }
  }
  edit_rules_ = rules;
  return text;
}

// Hides the editor without writing its text back: it is disabled and emptied, and the grid
// window takes the focus when the editor had it.
void CGridView::HideEditor() {
  HWND editor = EditorWindow();
  if (!editor) return;
  const bool had_focus = GetFocus() == editor;
  edit_rules_.auto_comma = false;
  date_check_ = false;
  ShowWindow(editor, SW_HIDE);
  EnableWindow(editor, FALSE);
  SetWindowTextW(editor, u"");
  if (had_focus && hwnd_) SetFocus(hwnd_);
}

// The cell's text as the editor opens on it: a search-lookup cell shows its code's display
// text from the lookup (the code itself without a lookup).
std::u16string CGridView::CellTextForEditor(LONG row, int col) {
  const CGridColumn& c = g.m_columns[col];
  BSTR raw = nullptr;
  g.m_pDataSet->get_ColumnString(row + 1, c.m_valueIndex, &raw);
  std::u16string text = raw ? std::u16string(raw) : std::u16string();
  SysFreeString(raw);
  if (!search_lookup_) return text;
  IDataSetU* lookup = LookupOf(col);
  if (!lookup) return text;
  CComBSTR key(c.Rare().m_lookupKeyCol.c_str()), code(text.c_str());
  LONG found = 0;
  if (FAILED(lookup->get_NameValueRow(key.m_str, code.m_str, &found)) || found <= 0) return text;
  std::u16string display =
      c.Rare().m_lookupCols.empty() ? std::u16string() : c.Rare().m_lookupCols[0];
  for (const std::u16string& name : c.Rare().m_lookupCols) {
    if (!c.Rare().m_lookupDisplay.empty() && name == c.Rare().m_lookupDisplay) display = name;
  }
  CComBSTR id(display.c_str());
  BSTR shown = nullptr;
  lookup->get_NameString(found, id.m_str, &shown);
  text = shown ? std::u16string(shown) : std::u16string();
  SysFreeString(shown);
  return text;
}

// The input-method mode of the current cell: the column's language, else the grid's, sets
// the native bit (1) or clears it; the conversion modes are recorded by the input context.
void CGridView::ApplyInputMode() {
  const int col = g.m_curCol;
  if (!hwnd_ || col < 0 || col >= static_cast<int>(g.m_columns.size())) return;
  const int language = g.m_columns[col].Rare().m_language != -1 ? g.m_columns[col].Rare().m_language
                                                                : static_cast<int>(g.m_language);
  if (language == -1 || !g.IsCellEditable(g.m_curRow, col)) return;
  HIMC context = ImmGetContext(hwnd_);
  if (!context) return;
  DWORD conversion = 0, sentence = 0;
  ImmGetConversionStatus(context, &conversion, &sentence);
  conversion &= ~static_cast<DWORD>(IME_CMODE_NATIVE | IME_CMODE_KATAKANA);
  if (language == 1) conversion |= IME_CMODE_NATIVE;
  ImmSetConversionStatus(context, conversion, sentence);
  ImmReleaseContext(hwnd_, context);
}

// Writes the editor's text to the cell it was opened on, hides the editor and fires OnExit
// with the text the cell had. The text is cut to the dataset column's size (DecRealData cuts
// a decimal text to its digits) and, when it was changed, keeps only what the column's
// kind and filter take, pasted text included.
void CGridView::CommitEditor(BOOL editor_open, BOOL force, BOOL fire_exit) {
  if (!g.m_pDataSet) return;
  HWND editor = EditorWindow();
  if (!force && (!editor || !IsWindowVisible(editor))) return;
  composition_ = -1;
  const bool grouped = edit_rules_.auto_comma && edit_rules_.kind != 0 && edit_rules_.kind != 3;
  if (editor && grouped) SetWindowTextW(editor, GridRemoveCommas(EditorText()).c_str());
  const LONG row = g.m_curRow;
  const int col = g.m_curCol;
  const bool editable = g.IsCellEditable(row, col);
  if (editable && editor) {
    WriteEditorText();
    edit_row_ = row;
    edit_col_ = col;
  }
  editor_open_ = editor_open != 0;
  HideEditor();
  if (editable && fire_exit) {
    g.Events().Fire(GRIDEVENT_OnExit, {CComVariant(row + 1), CComVariant(g.m_columns[col].m_id),
                                       CComVariant(edit_old_text_)});
  }
  if (search_lookup_) {
    list_.Hide();
    list_.ClearSearchRows();
    search_lookup_ = false;
  }
}

// The editor's text into the cell it opened on, when that cell still takes text.
void CGridView::WriteEditorText() {
  const LONG row = edit_row_;
  const int col = edit_col_;
  if (row < 0 || row >= g.GetRowCount() || col < 0 || col >= static_cast<int>(g.m_columns.size()) ||
      !g.IsCellEditable(row, col)) {
    return;
  }
  const CGridColumn& c = g.m_columns[col];
  if (c.Rare().m_searchLookup && c.m_editStyle == kEditLookup) return;
  LONG type = 0, size = 0, dec = 0;
  g.m_pDataSet->get_ColumnType(c.m_valueIndex, &type);
  g.m_pDataSet->get_ColumnSize(c.m_valueIndex, &size);
  g.m_pDataSet->get_ColumnDec(c.m_valueIndex, &dec);
  std::u16string text = EditorText();
  if (size > 0) {
    size_t n = static_cast<size_t>(size) + (type == kTypeDecimal && dec > 0 ? 1 : 0);
    if (!text.empty() && text[0] == u'-') ++n;
    if (text.size() > n) text.resize(n);
  }
  // Text changed in the editor (typed or pasted) keeps only what the rules take.
  std::u16string opened = edit_old_text_;
  if (edit_rules_.kind == 1)
    std::replace(opened.begin(), opened.end(), u'.', edit_rules_.separator);
  if (c.Rare().m_useDateMask) {
    const std::u16string shown =
        ReorderDateText(opened, c.Rare().m_dateMask, c.Rare().m_dateOrder, true);
    if (!shown.empty()) opened = shown;
  }
  if (text != opened) text = GridAcceptText(edit_rules_, text);
  if (type == kTypeDecimal && g.m_decRealData) {
    GridEditRules cut = edit_rules_;
    cut.kind = 1;
    cut.limit = size;
    cut.decimals = std::max<LONG>(dec, 0);
    text = GridTrimOnLeave(cut, text);
  }
  if (type == kTypeDecimal) std::replace(text.begin(), text.end(), edit_rules_.separator, u'.');
  if (c.Rare().m_useDateMask) {
    const std::u16string stored =
        NormalizeDateText(text, c.Rare().m_dateMask, c.Rare().m_dateOrder);
    if (!stored.empty()) text = stored;
  }
  plat::CComBSTR value(text.c_str());
  g.m_pDataSet->put_ColumnString(row + 1, c.m_valueIndex, value.m_str);
  RedrawNow(FALSE, FALSE, row - g.m_topRow, 1);
}

// A popup cell's button (or Enter on it): the editor's text is written first, OnPopup tells
// the page the cell's value and where the press was (-1, -1 from the keyboard).
void CGridView::FirePopup(bool from_mouse) {
  const LONG row = g.m_curRow;
  const int col = g.m_curCol;
  if (!g.m_pDataSet || row < 0 || !g.IsCellEditable(row, col)) return;
  if (g.m_editable && EditorVisible()) CommitEditor(FALSE, FALSE, TRUE);
  const CGridColumn& c = g.m_columns[col];
  BSTR raw = nullptr;
  g.m_pDataSet->get_ColumnString(row + 1, c.m_valueIndex, &raw);
  const std::u16string data = raw ? std::u16string(raw) : std::u16string();
  SysFreeString(raw);
  g.Events().Fire(GRIDEVENT_OnPopup, {CComVariant(row + 1), CComVariant(c.m_id), CComVariant(data),
                                      CComVariant(from_mouse ? press_x_ : LONG{-1}),
                                      CComVariant(from_mouse ? press_y_ : LONG{-1})});
  if (hwnd_) SetFocus(hwnd_);
  if (g.m_allShowEdit) ShowEditor(TRUE, FALSE);
}

// Escape: the editor closes and the cell keeps what it had.
void CGridView::CancelEditor() {
  HWND editor = EditorWindow();
  if (!editor) return;
  SetWindowTextW(editor, edit_old_text_.c_str());
  edit_row_ = -1;  // nothing is written: the editor no longer matches the current cell
  CommitEditor(FALSE, FALSE, TRUE);
}

// A character typed on the grid window over an editable cell opens the editor, which then
// takes the character.
bool CGridView::OpenEditorForKey() {
  if (!g.m_editable || EditorVisible() || !EditorWindow()) return false;
  if (!g.IsCellEditable(g.m_curRow, g.m_curCol)) return false;
  return ShowEditor(TRUE, TRUE) == 0 && EditorVisible();
}

// Backspace or Delete in a decimal cell: the edit window takes the key, and when the result
// leaves the digit limits the text and selection from before come back.
void CGridView::EditWithinLimits(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const std::u16string before = EditorText();
  DWORD start = 0, end = 0;
  SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  CallWindowProcW(edit_super_, hwnd, message, wParam, lParam);
  int integer = 0, decimals = 0;
  CountDigits(EditorText(), edit_rules_.separator, &integer, &decimals);
  if (integer > edit_rules_.limit - edit_rules_.decimals || decimals > edit_rules_.decimals) {
    SetWindowTextW(hwnd, before.c_str());
    SendMessageW(hwnd, EM_SETSEL, start, end);
    return;
  }
  if (edit_rules_.auto_comma) Regroup(hwnd, message == WM_CHAR ? kGroupBackspace : kGroupDelete);
}

void CGridView::Regroup(HWND hwnd, int mode) {
  DWORD start = 0, end = 0;
  SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::u16string grouped =
      GridGroupThousands(EditorText(), edit_rules_.separator, mode, &start, &end);
  SetWindowTextW(hwnd, grouped.c_str());
  SendMessageW(hwnd, EM_SETSEL, start, end);
}

LRESULT CGridView::OnEditorMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC super = edit_super_;
  const int kind = edit_rules_.kind;
  const bool numeric = kind == 1 || kind == 2 || kind == 4;
  const bool grouped = edit_rules_.auto_comma && numeric;
  switch (message) {
    case WM_KEYDOWN: {
      const bool ctrl = GetKeyState(static_cast<int>(kKeyControl)) < 0;
      const bool multi = edit_window_ == 1;
      bool leaves = wParam == kKeyInGridTab || wParam == kKeyTab ||
                    (wParam == kKeyReturn && !ctrl) || wParam == kKeyPageUp ||
                    wParam == kKeyPageDown;
      if (wParam == kKeyUp || wParam == kKeyDown) {
        if (!multi) {
          leaves = true;
        } else {
          const LRESULT lines = SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0);
          DWORD start = 0, end = 0;
          SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                       reinterpret_cast<LPARAM>(&end));
          const LRESULT line = SendMessageW(hwnd, EM_LINEFROMCHAR, end, 0);
          const bool whole =
              lines > 1 && start == 0 && end >= static_cast<DWORD>(GetWindowTextLengthW(hwnd));
          leaves = !whole && (wParam == kKeyUp ? line == 0 : line == lines - 1);
        }
      }
      if (leaves) {
        if (grouped) SetWindowTextW(hwnd, GridRemoveCommas(EditorText()).c_str());
        if (kind == 1 || kind == 3)
          SetWindowTextW(hwnd, GridTrimOnLeave(edit_rules_, EditorText()).c_str());
        sending_to_grid_ = true;
        SendMessageW(hwnd_, WM_KEYDOWN, wParam, lParam);
        sending_to_grid_ = false;
        return 0;
      }
      if (edge_move_ && g.m_allShowEdit && (wParam == kKeyLeft || wParam == kKeyRight)) {
        DWORD start = 0, end = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        const auto length = static_cast<DWORD>(GetWindowTextLengthW(hwnd));
        if (start == end &&
            ((wParam == kKeyLeft && start == 0) || (wParam == kKeyRight && end == length))) {
          sending_to_grid_ = true;
          SendMessageW(hwnd_, WM_KEYDOWN, wParam, lParam);
          sending_to_grid_ = false;
          return 0;
        }
        break;
      }
      SendMessageW(hwnd_, WM_COMMAND, WM_KEYDOWN, static_cast<LPARAM>(wParam));
      if (wParam == kKeyEscape) {
        if (search_lookup_) SendMessageW(hwnd_, WM_COMMAND, CDropDownList::kClosedCode, 0);
        CancelEditor();
        return 0;
      }
      if (wParam == kKeyDelete && kind == 1) {
        EditWithinLimits(hwnd, message, wParam, lParam);
        return 0;
      }
      if (wParam == kKeyDelete && grouped) {
        const LRESULT r = CallWindowProcW(super, hwnd, message, wParam, lParam);
        Regroup(hwnd, kGroupDelete);
        return r;
      }
      break;
    }
    case WM_KEYUP: {
      // Key releases go to the grid (not to the edit window), except those of keys whose
      // presses move the caret or leave the cell.
      const bool ctrl = GetKeyState(static_cast<int>(kKeyControl)) < 0;
      const bool kept = (wParam == kKeyReturn && !ctrl) || wParam == kKeyHome ||
                        wParam == kKeyEnd || wParam == kKeyLeft || wParam == kKeyRight ||
                        wParam == kKeyPageUp || wParam == kKeyPageDown ||
                        wParam == kKeyImeProcess || wParam == kKeyInGridTab;
      if (!kept) SendMessageW(hwnd_, WM_COMMAND, WM_KEYUP, static_cast<LPARAM>(wParam));
      return 0;
    }
    case WM_CHAR:
      return OnEditorChar(hwnd, wParam, lParam);
    case WM_IME_SETCONTEXT:
      // The edit window shows the composition itself.
      return CallWindowProcW(super, hwnd, message, wParam,
                             static_cast<LPARAM>(static_cast<DWORD>(lParam) & 0x7FFFFFFFu));
    case WM_IME_STARTCOMPOSITION:
      composition_ = 1;
      break;
    case WM_IME_ENDCOMPOSITION:
      composition_ = 0;
      break;
    case WM_IME_COMPOSITION:
      if (edit_rules_.filter != 0 || numeric) return 0;
      break;
    case WM_IME_CHAR:
      if (edit_rules_.filter != 0) return 0;
      break;
    case WM_SETFOCUS: {
      const HWND from = reinterpret_cast<HWND>(wParam);
      if (from != hwnd_) {
        SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(0, kEditorGotFocus),
                     reinterpret_cast<LPARAM>(from));
      }
      break;
    }
    case WM_KILLFOCUS: {
      if (grouped) SetWindowTextW(hwnd, GridRemoveCommas(EditorText()).c_str());
      const LRESULT result = CallWindowProcW(super, hwnd, message, wParam, lParam);
      const HWND to = reinterpret_cast<HWND>(wParam);
      if (to != hwnd_ && IsWindowVisible(hwnd)) {
        SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(0, kEditorLostFocus),
                     reinterpret_cast<LPARAM>(to));
      }
      return result;
    }
    default:
      break;
  }
  return CallWindowProcW(super, hwnd, message, wParam, lParam);
}

// A typed character: dropped while skipping, Enter's, refused by the filter or the kind;
// else inserted, then grouped (autocomma) or date-checked (datecheck).
LRESULT CGridView::OnEditorChar(HWND hwnd, WPARAM wParam, LPARAM lParam) {
  WNDPROC super = edit_super_;
  const int kind = edit_rules_.kind;
  const bool grouped = edit_rules_.auto_comma && (kind == 1 || kind == 2 || kind == 4);
  if (skip_chars_ > 0) {
    --skip_chars_;
    return 0;
  }
  if (wParam == kKeyReturn || wParam == kKeyEscape || wParam == kKeyTab) return 0;
  if (wParam == kKeyBack) {
    if (kind == 1) {
      EditWithinLimits(hwnd, WM_CHAR, wParam, lParam);
      return 0;
    }
    const LRESULT r = CallWindowProcW(super, hwnd, WM_CHAR, wParam, lParam);
    if (grouped) Regroup(hwnd, kGroupBackspace);
    return r;
  }
  if (GetKeyState(static_cast<int>(kKeyControl)) < 0) {
    return CallWindowProcW(super, hwnd, WM_CHAR, wParam, lParam);
  }
  DWORD start = 0, end = 0;
  SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const std::u16string before = EditorText();
  const char16_t ch =
      GridEditAcceptChar(edit_rules_, before, start, end, static_cast<char16_t>(wParam));
  if (!ch) return 0;
  const LRESULT r = CallWindowProcW(super, hwnd, WM_CHAR, ch, lParam);
  if (grouped) {
    Regroup(hwnd, kGroupTyping);
  } else if (date_check_) {
    bool changed = false;
    const std::u16string checked = GridCheckDateInput(before, EditorText(), &changed);
    if (changed) {
      SetWindowTextW(hwnd, checked.c_str());
      SendMessageW(hwnd, EM_SETSEL, start, end);
    }
  }
  return r;
}

// The editor's text, cut to the dataset column's size (one more for a decimal point, one
// more again for a leading sign); empty when the current cell is not editable.
std::u16string CGridView::GetEditorText() {
  composition_ = -1;
  const LONG row = g.m_curRow;
  const int col = g.m_curCol;
  if (!g.m_pDataSet || !g.IsCellEditable(row, col)) return {};
  const CGridColumn& c = g.m_columns[col];
  LONG type = 0, size = 0, dec = 0;
  g.m_pDataSet->get_ColumnType(c.m_valueIndex, &type);
  g.m_pDataSet->get_ColumnSize(c.m_valueIndex, &size);
  g.m_pDataSet->get_ColumnDec(c.m_valueIndex, &dec);
  std::u16string text = EditorText();
  size_t n = size > 0 ? static_cast<size_t>(size) : kMaxEditorRead;
  if (size > 0 && type == kTypeDecimal && dec > 0) ++n;
  if (!text.empty() && text[0] == u'-' && size > 0) ++n;
  if (text.size() > n) text.resize(n);
  return text;
}
