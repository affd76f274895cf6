// The in-cell editor: an edit window laid over the current cell. It opens with the cell's
// text from the dataset, takes typed characters under the column's filter and the kind's
// digit limits, and writes its text back to the cell it opened on when Enter or a move
// leaves the cell; Escape closes it without writing.
#include <algorithm>

#include "grid/core/grid_events.h"
#include "grid/view/grid_view.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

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
        return static_cast<int>(after.size()) <= r.decimals ? ch : 0;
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
  const int style = c.m_editStyle;
  if (style == EDITSTYLE_COMBO || style == EDITSTYLE_CHECKBOX || c.m_popupFix ||
      (style == kEditLookup && !c.m_searchLookup) || c.m_imageColumn) {
    return 1;
  }
  editor_open_ = true;
  // Placement over the cell.
  LONG x = std::max<LONG>(g.m_indWidth, 0);
  for (int i = 0; i < g.model_.m_fixedColCount && i < col && x < g.m_clientWidth; ++i) {
    if (IsColumnVisible(i)) x += g.m_columns[i].m_width;
  }
  if (col >= g.model_.m_fixedColCount) {
    for (int i = g.m_leftCol; i < col && x < g.m_clientWidth; ++i) {
      if (IsColumnVisible(i)) x += g.m_columns[i].m_width;
    }
  }
  LONG y = (row - g.m_topRow) * RowHeight() + g.m_headerHeight;
  if (g.m_viewSummary == 2) y += SummaryBandHeight();
  LONG w = std::min<LONG>(c.m_width, g.m_clientWidth - x);
  if (style == EDITSTYLE_POPUP) w -= kPopupButtonRoom;
  if (w < 1 || row < g.m_topRow) return 1;
  // The window: password, multi-line or single-line.
  bool password = c.m_password != 0;
  if (c.m_passwordExpr >= 0 && c.m_passwordExpr < static_cast<int>(g.m_exprList.size())) {
    CComVariant v;
    g.m_exprList[c.m_passwordExpr]->Evaluate(g.m_pDataSet.get(), nullptr, row, 0, 0, &v, 0);
    if (v.vt == VT_I4) {
      password = v.lVal != 0;
    } else if (v.vt == VT_BSTR && v.bstrVal) {
      std::u16string t(v.bstrVal);
      for (char16_t& ch : t) ch = IsUpper(ch) ? static_cast<char16_t>(ch + 32) : ch;
      password = t == u"1" || t == u"true";
    } else {
      password = false;
    }
  }
  const int chosen = password ? 2 : c.m_multiLine ? 1 : 0;
  if (chosen != edit_window_) {
    SetWindowLongPtrW(EditorWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(edit_super_));
    edit_window_ = chosen;
    edit_super_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(EditorWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorProc)));
  }
  HWND editor = EditorWindow();
  SendMessageW(editor, EM_LIMITTEXT, c.m_editLimitText > 0 ? c.m_editLimitText : 0, 0);
  if (g.m_hFont) SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(g.m_hFont), 0);
  if (y + RowHeight() > g.m_clientHeight + 1) return 1;
  MoveWindow(editor, x, y, w, RowHeight(), FALSE);
  // The rules and the text.
  LONG type = 0, size = 0, dec = 0;
  g.m_pDataSet->get_ColumnType(c.m_valueIndex, &type);
  g.m_pDataSet->get_ColumnSize(c.m_valueIndex, &size);
  g.m_pDataSet->get_ColumnDec(c.m_valueIndex, &dec);
  GridEditRules rules;
  rules.kind = GridEditKindOfType(type);
  rules.filter = c.m_editKind;
  rules.separator = g.m_decimalSeparator ? g.m_decimalSeparator : u'.';
  rules.limit = c.m_editLimit > 0 && (size <= 0 || c.m_editLimit < size) ? c.m_editLimit : size;
  rules.decimals = rules.kind == 1
                       ? (c.m_editLimitDec > 0 && c.m_editLimitDec < dec ? c.m_editLimitDec : dec)
                       : 0;
  rules.decimals = std::max(rules.decimals, 0);
  if (rules.kind == 2) rules.limit = std::min(rules.limit > 0 ? rules.limit : 10, 10);
  if (rules.kind == 4) rules.limit = std::min(rules.limit > 0 ? rules.limit : 19, 19);
  edit_rules_ = rules;
  BSTR raw = nullptr;
  g.m_pDataSet->get_ColumnString(row + 1, c.m_valueIndex, &raw);
  std::u16string text = raw ? std::u16string(raw) : std::u16string();
  SysFreeString(raw);
  edit_old_text_ = text;
  if (rules.kind == 1) std::replace(text.begin(), text.end(), u'.', rules.separator);
  SetWindowTextW(editor, text.c_str());
  ShowWindow(editor, SW_SHOWNORMAL);
  EnableWindow(editor, TRUE);
  if (select_all) SendMessageW(editor, EM_SETSEL, 0, -1);
  if (GetFocus() == hwnd_) SetFocus(editor);
  if (fire_enter) {
    g.Events().Fire(GRIDEVENT_OnEnter, {CComVariant(row + 1), CComVariant(c.m_id)});
  }
  return 0;
}

// Writes the editor's text to the cell it opened on (only while that cell is still the
// current one), hides the editor and fires OnExit with the text the cell had.
void CGridView::CommitEditor(BOOL editor_open, BOOL force, BOOL fire_exit) {
  if (!g.m_pDataSet) return;
  HWND editor = EditorWindow();
  if (!force && (!editor || !IsWindowVisible(editor))) return;
  const LONG row = g.m_curRow;
  const int col = g.m_curCol;
  const bool editable = g.IsCellEditable(row, col);
  if (editable && editor) {
    const CGridColumn& c = g.m_columns[col];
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
    if (type == kTypeDecimal) {
      std::replace(text.begin(), text.end(), edit_rules_.separator, u'.');
    }
    if (!c.m_searchLookup && edit_row_ == row && edit_col_ == col) {
      plat::CComBSTR value(text.c_str());
      g.m_pDataSet->put_ColumnString(row + 1, c.m_valueIndex, value.m_str);
      RedrawNow(FALSE, FALSE, row - g.m_topRow, 1);
    }
    edit_row_ = row;
    edit_col_ = col;
  }
  editor_open_ = editor_open != 0;
  if (editor) {
    const bool had_focus = GetFocus() == editor;
    ShowWindow(editor, SW_HIDE);
    EnableWindow(editor, FALSE);
    SetWindowTextW(editor, u"");
    if (had_focus && hwnd_) SetFocus(hwnd_);
  }
  if (editable && fire_exit) {
    g.Events().Fire(GRIDEVENT_OnExit, {CComVariant(row + 1), CComVariant(g.m_columns[col].m_id),
                                       CComVariant(edit_old_text_)});
  }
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

LRESULT CGridView::OnEditorMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC super = edit_super_;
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
        SendMessageW(hwnd_, WM_KEYDOWN, wParam, lParam);
        return 0;
      }
      SendMessageW(hwnd_, WM_COMMAND, WM_KEYDOWN, static_cast<LPARAM>(wParam));
      if (wParam == kKeyEscape) {
        CancelEditor();
        return 0;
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
    case WM_CHAR: {
      if (wParam == kKeyReturn || wParam == kKeyEscape || wParam == kKeyTab) return 0;
      if (wParam == kKeyBack || GetKeyState(static_cast<int>(kKeyControl)) < 0) break;
      DWORD start = 0, end = 0;
      SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
      const char16_t ch =
          GridEditAcceptChar(edit_rules_, EditorText(), start, end, static_cast<char16_t>(wParam));
      if (!ch) return 0;
      return CallWindowProcW(super, hwnd, message, ch, lParam);
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CallWindowProcW(super, hwnd, message, wParam, lParam);
      const HWND to = reinterpret_cast<HWND>(wParam);
      if (to != hwnd_ && IsWindowVisible(hwnd)) {
        SendMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(0, 8), reinterpret_cast<LPARAM>(to));
      }
      return result;
    }
    default:
      break;
  }
  return CallWindowProcW(super, hwnd, message, wParam, lParam);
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
