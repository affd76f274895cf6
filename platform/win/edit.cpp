// The "Edit" class: a text with a selection, a length limit, read-only and modified flags,
// one level of undo, case folding and digits-only filters, the caret keys, and the
// clipboard messages. Enter types "\r\n" in a multi-line edit; a lone "\r" or "\n" in a text
// it is given breaks a line there too, as the drawing shows it. A line break is one step for
// the caret keys, Backspace and Delete, so no key leaves the caret or a cut between the two
// characters of a "\r\n".
//
// The caret keys of a multi-line edit: Left and Right step by a character or a line break;
// Home and End go to the start and end of the caret's line, with Ctrl to those of the whole
// text; Up and Down move a line, Page Up and Page Down as many lines as show (scrolling the
// lines by as many), each keeping the caret's distance from the left as far as the line
// allows, across several presses even through a shorter line. With Shift each extends the
// selection from its anchor; the shown lines follow the caret.
//
// It paints its text between its margins (a single line centred in its height, lines of a
// multi-line edit from the top, neither wrapped), scrolled sideways so that the caret stays
// in view; the selection in the highlight colours while it has the focus (always with
// ES_NOHIDESEL), and the caret as a one-pixel bar unless a caret was made for the window
// (CreateCaret), which then shows alone. A click places the caret at the nearest character
// boundary and a drag with the button down selects. A multi-line edit's vertical bar ranges
// over its lines, a page of the lines that fit, and shows disabled while they all fit.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/caret.h"
#include "platform/win/clipboard.h"
#include "platform/win/control_paint.h"
#include "platform/win/control_state.h"
#include "platform/win/controls.h"
#include "platform/win/input.h"
#include "platform/win/rich_edit.h"
#include "support/large_block.h"

namespace plat::win::detail {
namespace {

class Edit {
 public:
  explicit Edit(HWND hwnd) : hwnd_(hwnd) {}

  const std::u16string& Text() const { return text_; }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (cs && cs->lpszName) text_ = cs->lpszName;
        if (Style() & ES_PASSWORD) password_char_ = u'*';
        return DefWindowProcW(hwnd_, message, wParam, lParam);
      }
      case WM_SETTEXT: {
        auto* text = reinterpret_cast<LPCWSTR>(lParam);
        AssignText(text ? text : u"");
        SetSelection(0, 0);
        scroll_x_ = 0;
        modified_ = false;
        undo_.reset();
        InvalidateRect(hwnd_, nullptr, TRUE);
        // A single-line edit notifies a new text; a multi-line one does not.
        if (!(Style() & ES_MULTILINE)) Changed();
        return TRUE;
      }
      case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!buffer || wParam == 0) return 0;
        size_t n = std::min(text_.size(), static_cast<size_t>(wParam - 1));
        std::copy_n(text_.begin(), n, buffer);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
      }
      case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(text_.size());
      case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start_);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end_);
        return MAKELONG(static_cast<WORD>(std::min<size_t>(start_, 0xFFFF)),
                        static_cast<WORD>(std::min<size_t>(end_, 0xFFFF)));
      case EM_SETSEL:
        Select(static_cast<INT_PTR>(wParam), lParam);
        Invalidate();
        return 0;
      case EM_REPLACESEL:
        Replace(reinterpret_cast<LPCWSTR>(lParam) ? reinterpret_cast<LPCWSTR>(lParam) : u"",
                wParam != 0);
        return 0;
      case EM_LIMITTEXT:
        limit_ = wParam ? static_cast<size_t>(wParam) : kEditMaxLimit;
        return 0;
      case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(limit_);
      case EM_SETREADONLY: {
        LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
        SetWindowLongW(hwnd_, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        Invalidate();
        return TRUE;
      }
      case EM_GETMODIFY:
        return modified_ ? TRUE : FALSE;
      case EM_SETMODIFY:
        modified_ = wParam != 0;
        return 0;
      case EM_CANUNDO:
        return undo_ ? TRUE : FALSE;
      case EM_UNDO:
      case WM_UNDO:
        return Undo();
      case EM_EMPTYUNDOBUFFER:
        undo_.reset();
        return 0;
      case EM_SETPASSWORDCHAR:
        password_char_ = static_cast<char16_t>(wParam);
        Invalidate();
        return 0;
      case EM_GETPASSWORDCHAR:
        return password_char_;
      case EM_GETLINECOUNT:
        return static_cast<LRESULT>(Lines().size());
      case EM_LINEFROMCHAR: {
        size_t at = static_cast<INT_PTR>(wParam) < 0 ? start_ : std::min(static_cast<size_t>(wParam), text_.size());
        return static_cast<LRESULT>(LineOf(Lines(), at));
      }
      case EM_LINEINDEX: {
        std::vector<Line> lines = Lines();
        INT_PTR line = static_cast<INT_PTR>(wParam);
        if (line < 0) line = static_cast<INT_PTR>(LineOf(lines, caret_));
        if (static_cast<size_t>(line) >= lines.size()) return -1;
        return static_cast<LRESULT>(lines[static_cast<size_t>(line)].start);
      }
      case EM_GETFIRSTVISIBLELINE:
        return first_line_;
      case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN) left_margin_ = LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN) right_margin_ = HIWORD(lParam);
        Invalidate();
        return 0;
      case EM_CHARFROMPOS:
        return CharFromPos(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      case EM_POSFROMCHAR:
        return PosFromChar(static_cast<size_t>(wParam));
      case EM_GETMARGINS:
        return MAKELONG(left_margin_, right_margin_);
      case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if ((Style() & ES_MULTILINE) && (Style() & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
        return code;
      }
      case WM_CHAR:
        OnChar(static_cast<char16_t>(wParam));
        return 0;
      case WM_KEYDOWN:
        OnKey(static_cast<int>(wParam));
        return 0;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        OnMouseDown(lParam, (wParam & MK_SHIFT) != 0);
        return 0;
      case WM_MOUSEMOVE:
        if (GetCapture() == hwnd_ && (wParam & MK_LBUTTON)) OnMouseDrag(lParam);
        return 0;
      case WM_LBUTTONUP:
        if (GetCapture() == hwnd_) ReleaseCapture();
        return 0;
      case WM_SETFOCUS:
        Invalidate();
        NotifyParent(hwnd_, EN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        Invalidate();
        NotifyParent(hwnd_, EN_KILLFOCUS);
        return 0;
      case WM_ENABLE:
        Invalidate();
        return 0;
      case WM_ERASEBKGND:
        return 1;  // the whole client area is painted in WM_PAINT
      case WM_PAINT:
        Paint();
        return 0;
      case WM_COPY:
        Copy();
        return 0;
      case WM_CUT:
        if (ReadOnly()) return 0;
        Copy();
        Replace(u"", true);
        return 0;
      case WM_CLEAR:
        if (!ReadOnly()) Replace(u"", true);
        return 0;
      case WM_PASTE:
        if (!ReadOnly()) Paste();
        return 0;
      case WM_SETFONT:
        return 0;
      default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
  }

 private:
  struct Snapshot {
    std::u16string text;
    size_t start;
    size_t end;
  };

  DWORD Style() const { return static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)); }
  bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }

  void Filter(std::u16string& text) const {
    DWORD style = Style();
    if (style & (ES_UPPERCASE | ES_LOWERCASE)) {
      for (char16_t& c : text) {
        if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      }
    }
    if (!(style & ES_MULTILINE)) {
      // A single-line edit keeps the text up to its first line break.
      size_t cut = text.find_first_of(u"\r\n");
      if (cut != std::u16string::npos) text.resize(cut);
    }
  }

  std::u16string Filtered(std::u16string_view in) const {
    std::u16string out(in);
    Filter(out);
    return out;
  }

  // A new whole text, read up to the limit and copied once into the window's own storage. The
  // storage is kept for a text of a like size, so loading a large text again touches no fresh
  // memory; a much smaller text lets it go.
  void AssignText(const char16_t* text) {
    size_t n = 0;
    while (n < kEditMaxLimit && text[n] != u'\0') ++n;
    if (n < text_.capacity() / 4) {
      text_ = std::u16string(text, n);
    } else {
      if (n > text_.capacity()) ReserveFresh(n);
      text_.assign(text, n);
    }
    Filter(text_);
  }

  // Room for a text larger than the storage, not yet written: a large one is asked for in
  // 2 MiB pages first, so that copying it in takes a fraction of the page faults.
  void ReserveFresh(size_t n) {
    std::u16string room;
    room.reserve(n);
    const size_t bytes = (n + 1) * sizeof(char16_t);
    if (bytes >= 2 * support::kHugePageBytes) support::AdviseHugePages(room.data(), bytes);
    text_.swap(room);
  }

  // The start is the anchor and the end the caret, in either order; (0, -1) selects
  // everything; a start of -1 removes the selection and leaves the caret.
  void Select(INT_PTR start, LPARAM end) {
    size_t n = text_.size();
    if (start < 0) {
      const size_t at = std::min(caret_, n);
      SetSelection(at, at);
      return;
    }
    size_t s = std::min(static_cast<size_t>(start), n);
    size_t e = end < 0 ? n : std::min(static_cast<size_t>(end), n);
    SetSelection(s, e);
  }

  // The selection runs from the anchor, which stays, to the caret, which the keys move. Any
  // move but a line move forgets the distance from the left that line moves keep.
  void SetSelection(size_t anchor, size_t caret) {
    anchor_ = anchor;
    caret_ = caret;
    start_ = std::min(anchor, caret);
    end_ = std::max(anchor, caret);
    goal_x_.reset();
  }

  void Changed() {
    NotifyParent(hwnd_, EN_UPDATE);
    if (notify_change_) NotifyParent(hwnd_, EN_CHANGE);
  }

  // Replaces the selection; what goes past the limit is cut and EN_MAXTEXT sent.
  void Replace(std::u16string_view with, bool can_undo) {
    std::u16string insert = Filtered(with);
    size_t room = limit_ > text_.size() - (end_ - start_) ? limit_ - (text_.size() - (end_ - start_)) : 0;
    bool cut = insert.size() > room;
    if (cut) insert.resize(room);
    if (insert.empty() && start_ == end_) {
      if (cut) NotifyParent(hwnd_, EN_MAXTEXT);
      return;
    }
    if (can_undo) undo_ = Snapshot{text_, start_, end_};
    text_.replace(start_, end_ - start_, insert);
    SetSelection(start_ + insert.size(), start_ + insert.size());
    modified_ = true;
    InvalidateRect(hwnd_, nullptr, TRUE);
    Changed();
    if (cut) NotifyParent(hwnd_, EN_MAXTEXT);
  }

  LRESULT Undo() {
    if (!undo_) return FALSE;
    Snapshot back{text_, start_, end_};
    text_ = undo_->text;
    SetSelection(undo_->start, undo_->end);
    undo_ = back;
    InvalidateRect(hwnd_, nullptr, TRUE);
    Changed();
    return TRUE;
  }

  void OnChar(char16_t c) {
    if (ReadOnly()) return;
    DWORD style = Style();
    if (c == 8) {  // Backspace
      if (start_ == end_) start_ = StepBack(start_);
      Replace(u"", true);
      return;
    }
    if (c == u'\r') {
      if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) Replace(u"\r\n", true);
      return;
    }
    if (c < 0x20 && c != u'\t') return;
    if (c == u'\t' && !(style & ES_MULTILINE)) return;
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) return;
    Replace(std::u16string_view(&c, 1), true);
  }

  // The length of the line break that ends at `at` (2 for "\r\n", 1 for a lone "\r" or
  // "\n"), 0 when none does.
  size_t BreakBefore(size_t at) const {
    if (at >= 2 && text_[at - 2] == u'\r' && text_[at - 1] == u'\n') return 2;
    return at >= 1 && (text_[at - 1] == u'\r' || text_[at - 1] == u'\n') ? 1 : 0;
  }
  // The length of the line break that starts at `at`, 0 when none does.
  size_t BreakAfter(size_t at) const {
    if (at + 1 < text_.size() && text_[at] == u'\r' && text_[at + 1] == u'\n') return 2;
    return at < text_.size() && (text_[at] == u'\r' || text_[at] == u'\n') ? 1 : 0;
  }
  // One step back or forward: a character, or a line break whole.
  size_t StepBack(size_t at) const {
    if (at == 0) return 0;
    const size_t br = BreakBefore(at);
    return at - (br ? br : 1);
  }
  size_t StepForward(size_t at) const {
    if (at >= text_.size()) return text_.size();
    const size_t br = BreakAfter(at);
    return at + (br ? br : 1);
  }

  void OnKey(int vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    size_t caret = caret_;
    std::optional<int> goal;  // the distance from the left a line move keeps
    switch (vk) {
      case VK_LEFT:
        caret = !shift && start_ != end_ ? start_ : StepBack(caret_);
        break;
      case VK_RIGHT:
        caret = !shift && start_ != end_ ? end_ : StepForward(caret_);
        break;
      case VK_HOME:
      case VK_END: {
        if (ctrl) {
          caret = vk == VK_HOME ? 0 : text_.size();
          break;
        }
        std::vector<Line> lines = Lines();
        const Line& line = lines[LineOf(lines, caret_)];
        caret = vk == VK_HOME ? line.start : line.start + line.length;
        break;
      }
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT: {
        if (!Multiline()) return;
        const bool page = vk == VK_PRIOR || vk == VK_NEXT;
        const bool up = vk == VK_UP || vk == VK_PRIOR;
        caret = LineMove(up, page, &goal);
        break;
      }
      case VK_DELETE:
        if (ReadOnly()) return;
        if (start_ == end_) end_ = StepForward(end_);
        Replace(u"", true);
        return;
      default:
        return;
    }
    SetSelection(shift ? anchor_ : caret, caret);
    goal_x_ = goal;
    if (Multiline()) {
      MeasureDc measure(hwnd_);
      KeepCaretLineInView(measure.dc());
    }
    Invalidate();
  }

  // Where Up or Down (a line), Page Up or Page Down (as many lines as show, scrolling the
  // shown lines by as many) take the caret: the boundary of the new line nearest the
  // distance from the left that the first of a run of line moves started from.
  size_t LineMove(bool up, bool page, std::optional<int>* goal) {
    MeasureDc measure(hwnd_);
    HDC dc = measure.dc();
    const Layout l = GetLayout(dc);
    const std::u16string shown = Shown();
    const std::vector<Line> lines = Lines();
    const int row = static_cast<int>(LineOf(lines, caret_));
    if (goal_x_) {
      *goal = goal_x_;
    } else {
      const std::vector<int> at = Boundaries(dc, shown, lines[row]);
      *goal = LineLeft(l, at.back(), false) + at[ColumnOf(lines[row], caret_)];
    }
    const int last = static_cast<int>(lines.size()) - 1;
    const int step = page ? VisibleLines(dc) : 1;
    const int target = std::clamp(up ? row - step : row + step, 0, last);
    if (page) {
      const int top = std::max(0, static_cast<int>(lines.size()) - step);
      first_line_ = std::clamp(first_line_ + (up ? -step : step), 0, top);
    }
    const Line& line = lines[target];
    const std::vector<int> at = Boundaries(dc, shown, line);
    const int left = LineLeft(l, at.back(), false);
    size_t best = 0;
    for (size_t k = 1; k < at.size(); ++k) {
      if (std::abs(left + at[k] - **goal) < std::abs(left + at[best] - **goal)) best = k;
    }
    return line.start + best;
  }

  void Invalidate() { InvalidateRect(hwnd_, nullptr, TRUE); }
  bool Multiline() const { return (Style() & ES_MULTILINE) != 0; }

  // The text as shown: the password character in place of each character.
  std::u16string Shown() const {
    if (password_char_ && !Multiline()) return std::u16string(text_.size(), password_char_);
    return text_;
  }

  // The lines of a multi-line edit, each without its line break; a single-line edit is one.
  struct Line {
    size_t start = 0;
    size_t length = 0;
  };
  std::vector<Line> Lines() const {
    std::vector<Line> lines;
    size_t from = 0;
    while (Multiline()) {
      size_t at = text_.find_first_of(u"\r\n", from);
      if (at == std::u16string::npos) break;
      lines.push_back({from, at - from});
      from = at + BreakAfter(at);
    }
    lines.push_back({from, text_.size() - from});
    return lines;
  }
  size_t LineOf(const std::vector<Line>& lines, size_t at) const {
    auto after = std::upper_bound(lines.begin(), lines.end(), at,
                                  [](size_t pos, const Line& line) { return pos < line.start; });
    return static_cast<size_t>(after - lines.begin()) - 1;
  }
  // The position's boundary in its line; one inside a "\r\n" counts as the line's end.
  static size_t ColumnOf(const Line& line, size_t at) {
    return std::min(at - line.start, line.length);
  }

  // Where the text goes: the first line's top, the line height, and the left edge of the
  // text (margins, alignment and the sideways scroll applied) for a line of a given width.
  struct Layout {
    int top = 0;
    int line_height = 1;
    int left = 0;  // the format rectangle
    int right = 0;
  };
  Layout GetLayout(HDC dc) const {
    RECT client;
    GetClientRect(hwnd_, &client);
    Layout l;
    l.line_height = std::max(1, TextHeight(dc));
    l.left = left_margin_ + kTextGap;
    l.right = std::max<int>(l.left, client.right - right_margin_ - kTextGap);
    l.top = Multiline() ? 1 - first_line_ * l.line_height
                        : std::max(0, static_cast<int>(client.bottom - l.line_height) / 2);
    return l;
  }
  // Where a line of a given width starts, scrolled sideways or (for line moves, which keep
  // a distance from the left across scrolling) not.
  int LineLeft(const Layout& l, int width, bool scrolled = true) const {
    DWORD align = Style() & (ES_CENTER | ES_RIGHT);
    int room = l.right - l.left;
    if (width < room && align == ES_CENTER) return l.left + (room - width) / 2;
    if (width < room && align == ES_RIGHT) return l.right - width;
    return scrolled ? l.left - scroll_x_ : l.left;
  }
  // The offsets of every boundary of a line: 0, then the extent after each character.
  std::vector<int> Boundaries(HDC dc, const std::u16string& shown, const Line& line) const {
    std::vector<int> at(line.length + 1, 0);
    if (line.length == 0) return at;
    std::vector<INT> dx(line.length);
    SIZE size;
    GetTextExtentExPointW(dc, shown.data() + line.start, static_cast<int>(line.length), 0, nullptr,
                          dx.data(), &size);
    for (size_t i = 0; i < line.length; ++i) at[i + 1] = dx[i];
    return at;
  }

  // Scrolls sideways so that the caret is inside the format rectangle.
  void KeepCaretInView(HDC dc, const Layout& l) {
    std::u16string shown = Shown();
    std::vector<Line> lines = Lines();
    const Line& line = lines[LineOf(lines, caret_)];
    std::vector<int> at = Boundaries(dc, shown, line);
    int caret = at[ColumnOf(line, caret_)];
    int room = l.right - l.left;
    if (caret - scroll_x_ > room) scroll_x_ = caret - room;
    if (caret < scroll_x_) scroll_x_ = caret;
    if (scroll_x_ < 0 || at.back() <= room) scroll_x_ = 0;
  }

  // Whole lines the client area shows (at least one).
  int VisibleLines(HDC dc) const {
    RECT client;
    GetClientRect(hwnd_, &client);
    return std::max(1, static_cast<int>(client.bottom - 1) / std::max(1, TextHeight(dc)));
  }

  // Scrolls a multi-line edit up or down so that the caret's line shows, once after each
  // change of the text or the caret; scrolling by the bar leaves the caret where it was.
  void KeepCaretLineInView(HDC dc) {
    std::vector<Line> lines = Lines();
    int row = static_cast<int>(LineOf(lines, caret_));
    int shown = VisibleLines(dc);
    first_line_ = std::min(first_line_, std::max(0, static_cast<int>(lines.size()) - shown));
    if (row < first_line_) first_line_ = row;
    if (row >= first_line_ + shown) first_line_ = row - shown + 1;
    followed_caret_ = caret_;
    followed_size_ = text_.size();
  }

  // A multi-line edit with a vertical scroll bar shows its lines there: one a position, a
  // page of the lines that fit, so that the thumb meets the track's end with the last line
  // at the bottom. While every line fits the bar stays, disabled.
  void ShowScrollState(HDC dc) {
    if (!Multiline() || !(Style() & WS_VSCROLL)) return;
    const int lines = static_cast<int>(Lines().size());
    const int page = VisibleLines(dc);
    SCROLLINFO now{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL};
    now.nMax = lines - 1;
    now.nPage = static_cast<UINT>(page);
    now.nPos = first_line_;
    SCROLLINFO was{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS};
    GetScrollInfo(hwnd_, SB_VERT, &was);
    if (was.nMin != 0 || was.nMax != now.nMax || was.nPage != std::min<UINT>(now.nPage, lines) ||
        was.nPos != now.nPos) {
      SetScrollInfo(hwnd_, SB_VERT, &now, TRUE);
    }
    const UINT arrows = lines > page ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
    if (arrows != bar_arrows_) {
      bar_arrows_ = arrows;
      EnableScrollBar(hwnd_, SB_VERT, arrows);
    }
  }

  LRESULT CharFromPos(int x, int y) {
    MeasureDc measure(hwnd_);
    HDC dc = measure.dc();
    Layout l = GetLayout(dc);
    std::u16string shown = Shown();
    std::vector<Line> lines = Lines();
    int row = y < l.top ? 0 : (y - l.top) / l.line_height;
    size_t index = std::min(static_cast<size_t>(row), lines.size() - 1);
    const Line& line = lines[index];
    std::vector<int> at = Boundaries(dc, shown, line);
    int left = LineLeft(l, at.back());
    size_t best = 0;
    for (size_t k = 1; k < at.size(); ++k) {
      if (std::abs(left + at[k] - x) < std::abs(left + at[best] - x)) best = k;
    }
    size_t ch = std::min<size_t>(line.start + best, 0xFFFF);
    return MAKELONG(static_cast<WORD>(ch), static_cast<WORD>(std::min<size_t>(index, 0xFFFF)));
  }

  LRESULT PosFromChar(size_t ch) {
    if (ch > text_.size()) return -1;
    MeasureDc measure(hwnd_);
    HDC dc = measure.dc();
    Layout l = GetLayout(dc);
    std::u16string shown = Shown();
    std::vector<Line> lines = Lines();
    size_t index = LineOf(lines, ch);
    std::vector<int> at = Boundaries(dc, shown, lines[index]);
    int x = LineLeft(l, at.back()) + at[ColumnOf(lines[index], ch)];
    int y = l.top + static_cast<int>(index) * l.line_height;
    return MAKELONG(static_cast<WORD>(static_cast<SHORT>(x)),
                    static_cast<WORD>(static_cast<SHORT>(y)));
  }

  void OnMouseDown(LPARAM point, bool extend) {
    SetFocus(hwnd_);
    size_t at = LOWORD(CharFromPos(GET_X_LPARAM(point), GET_Y_LPARAM(point)));
    SetSelection(extend ? anchor_ : at, at);
    SetCapture(hwnd_);
    Invalidate();
  }

  void OnMouseDrag(LPARAM point) {
    size_t at = LOWORD(CharFromPos(GET_X_LPARAM(point), GET_Y_LPARAM(point)));
    if (at == caret_) return;
    SetSelection(anchor_, at);
    Invalidate();
  }

  void Paint() {
    PaintScope paint(hwnd_);
    HDC dc = paint.dc();
    if (!dc) return;
    bool enabled = IsWindowEnabled(hwnd_);
    HBRUSH brush =
        AskColours(hwnd_, dc, ReadOnly() || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    if (back_colour_) {
      HBRUSH own = CreateSolidBrush(*back_colour_);
      FillRect(dc, &paint.client(), own);
      DeleteObject(own);
    } else {
      FillRect(dc, &paint.client(), brush);
    }
    if (text_colour_) SetTextColor(dc, *text_colour_);
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    bool focused = GetFocus() == hwnd_;
    if (focused && Multiline() && (caret_ != followed_caret_ || text_.size() != followed_size_)) {
      KeepCaretLineInView(dc);
    }
    Layout l = GetLayout(dc);
    if (focused) KeepCaretInView(dc, l);
    ShowScrollState(dc);
    IntersectClipRect(dc, l.left, 0, l.right + 1, paint.client().bottom);
    bool show_selection = start_ != end_ && (focused || (Style() & ES_NOHIDESEL));
    // A caret made for this window by its owner (CreateCaret) is the one shown: the painted
    // bar would be inverted by it and spoil both.
    const bool own_caret = focused && CaretState().owner != hwnd_;
    std::u16string shown = Shown();
    std::vector<Line> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      const Line& line = lines[i];
      int y = l.top + static_cast<int>(i) * l.line_height;
      std::vector<int> at = Boundaries(dc, shown, line);
      int x = LineLeft(l, at.back());
      size_t s = std::clamp(start_, line.start, line.start + line.length) - line.start;
      size_t e = std::clamp(end_, line.start, line.start + line.length) - line.start;
      if (!show_selection || s == e) {
        if (line.length)
          TextOutW(dc, x, y, shown.data() + line.start, static_cast<int>(line.length));
      } else {
        if (s > 0) TextOutW(dc, x, y, shown.data() + line.start, static_cast<int>(s));
        RECT band{x + at[s], y, x + at[e], y + l.line_height};
        FillSys(dc, band, COLOR_HIGHLIGHT);
        COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOutW(dc, x + at[s], y, shown.data() + line.start + s, static_cast<int>(e - s));
        SetTextColor(dc, old);
        if (e < line.length) {
          TextOutW(dc, x + at[e], y, shown.data() + line.start + e,
                   static_cast<int>(line.length - e));
        }
      }
      if (own_caret && caret_ >= line.start && caret_ <= line.start + line.length) {
        int cx = x + at[caret_ - line.start];
        RECT caret{cx, y, cx + 1, y + l.line_height};
        FillSys(dc, caret, COLOR_WINDOWTEXT);
      }
    }
  }

  void Copy() {
    if (start_ == end_ || password_char_) return;
    SetClipboardText(std::u16string_view(text_).substr(start_, end_ - start_), hwnd_);
  }

  void Paste() { Replace(ClipboardText(hwnd_), true); }

 public:
  // What a rich edit adds to its edit (below).
  void SetChangeNotify(bool on) { notify_change_ = on; }
  void SetBackColour(std::optional<COLORREF> colour) {
    back_colour_ = colour;
    Invalidate();
  }
  void SetTextColour(std::optional<COLORREF> colour) {
    text_colour_ = colour;
    Invalidate();
  }
  // Moves the first shown line by lines, no further than the last line at the bottom;
  // answers the new one.
  int ScrollLines(int lines) {
    MeasureDc measure(hwnd_);
    const int last = static_cast<int>(Lines().size()) - VisibleLines(measure.dc());
    first_line_ = std::clamp(first_line_ + lines, 0, std::max(0, last));
    Invalidate();
    return first_line_;
  }
  int FirstLine() const { return first_line_; }
  int LineCount() const { return static_cast<int>(Lines().size()); }

 private:

  HWND hwnd_;
  std::u16string text_;
  size_t start_ = 0;
  size_t end_ = 0;
  size_t limit_ = kEditDefaultLimit;
  bool modified_ = false;
  std::optional<Snapshot> undo_;
  char16_t password_char_ = 0;
  WORD left_margin_ = 0;
  WORD right_margin_ = 0;
  size_t anchor_ = 0;  // the end of the selection that stays when Shift or a drag extends it
  size_t caret_ = 0;   // the end that moves, where the caret shows
  std::optional<int> goal_x_;  // the distance from the left a run of line moves keeps
  int scroll_x_ = 0;   // pixels of the text scrolled out on the left
  int first_line_ = 0;  // lines of a multi-line edit scrolled out at the top
  // The caret and text length the shown lines last followed.
  size_t followed_caret_ = 0;
  size_t followed_size_ = 0;
  bool notify_change_ = true;
  std::optional<COLORREF> back_colour_;
  std::optional<COLORREF> text_colour_;
  UINT bar_arrows_ = ESB_ENABLE_BOTH;  // what the vertical bar's arrows were last set to
};

// The rich edit ("RichEdit50W"): a multi-line edit whose change notice is sent only when the
// event mask asks for it (ENM_CHANGE), with the rich edit's own messages for the limit,
// selection ranges, the background, the default character colour, language options,
// paste checks and line scrolling.
class RichEdit {
 public:
  explicit RichEdit(HWND hwnd) : hwnd_(hwnd), edit_(hwnd) { edit_.SetChangeNotify(false); }

  const std::u16string& Text() const { return edit_.Text(); }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case EM_EXLIMITTEXT:
        return edit_.Handle(EM_LIMITTEXT, static_cast<WPARAM>(lParam), 0);
      case EM_SETEVENTMASK: {
        LRESULT old = static_cast<LRESULT>(event_mask_);
        event_mask_ = static_cast<DWORD>(lParam);
        edit_.SetChangeNotify((event_mask_ & ENM_CHANGE) != 0);
        return old;
      }
      case EM_GETEVENTMASK:
        return static_cast<LRESULT>(event_mask_);
      case EM_SETBKGNDCOLOR: {
        LRESULT old = static_cast<LRESULT>(back_colour_);
        back_colour_ = wParam ? GetSysColor(COLOR_WINDOW) : static_cast<COLORREF>(lParam);
        edit_.SetBackColour(wParam ? std::nullopt : std::optional<COLORREF>(back_colour_));
        return old;
      }
      case EM_GETCHARFORMAT: {
        auto* format = reinterpret_cast<CHARFORMATW*>(lParam);
        if (!format) return 0;
        format->dwMask = CFM_COLOR;
        format->dwEffects = char_effects_;
        format->crTextColor = text_colour_;
        return CFM_COLOR;
      }
      case EM_SETCHARFORMAT: {
        auto* format = reinterpret_cast<const CHARFORMATW*>(lParam);
        if (!format) return 0;
        if (format->dwMask & CFM_COLOR) {
          char_effects_ = (char_effects_ & ~CFE_AUTOCOLOR) | (format->dwEffects & CFE_AUTOCOLOR);
          text_colour_ = format->crTextColor;
          edit_.SetTextColour((char_effects_ & CFE_AUTOCOLOR) ? std::nullopt
                                                              : std::optional(text_colour_));
        }
        return TRUE;
      }
      case EM_SETLANGOPTIONS:
        lang_options_ = static_cast<DWORD>(lParam);
        return TRUE;
      case EM_GETLANGOPTIONS:
        return static_cast<LRESULT>(lang_options_);
      case EM_EXGETSEL: {
        auto* range = reinterpret_cast<CHARRANGE*>(lParam);
        DWORD start = 0, end = 0;
        edit_.Handle(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (range) *range = CHARRANGE{static_cast<LONG>(start), static_cast<LONG>(end)};
        return 0;
      }
      case EM_EXSETSEL: {
        auto* range = reinterpret_cast<const CHARRANGE*>(lParam);
        if (range) edit_.Handle(EM_SETSEL, static_cast<WPARAM>(range->cpMin), range->cpMax);
        DWORD start = 0, end = 0;
        edit_.Handle(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return static_cast<LRESULT>(end);
      }
      case EM_CANPASTE: {
        // The text formats stand for each other, as the clipboard converts between them.
        const UINT format = static_cast<UINT>(wParam);
        const bool text =
            IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_TEXT);
        if (format == 0 || format == CF_TEXT || format == CF_UNICODETEXT) return text;
        return IsClipboardFormatAvailable(format);
      }
      case EM_GETFIRSTVISIBLELINE:
        return edit_.FirstLine();
      case WM_VSCROLL:
        switch (LOWORD(wParam)) {
          case SB_LINEUP:
            edit_.ScrollLines(-1);
            break;
          case SB_LINEDOWN:
            edit_.ScrollLines(1);
            break;
          case SB_PAGEUP:
            edit_.ScrollLines(-PageLines());
            break;
          case SB_PAGEDOWN:
            edit_.ScrollLines(PageLines());
            break;
          default:
            break;
        }
        return 0;
      default:
        return edit_.Handle(message, wParam, lParam);
    }
  }

 private:
  // Whole lines the client area shows (at least one).
  int PageLines() const {
    RECT client;
    GetClientRect(hwnd_, &client);
    MeasureDc measure(hwnd_);
    return std::max(1, static_cast<int>(client.bottom) / std::max(1, TextHeight(measure.dc())));
  }

  HWND hwnd_;
  Edit edit_;
  DWORD event_mask_ = 0;
  COLORREF back_colour_ = 0xFFFFFF;
  COLORREF text_colour_ = 0;
  DWORD char_effects_ = CFE_AUTOCOLOR;
  DWORD lang_options_ = IMF_AUTOFONT;
};

}  // namespace

void RegisterEditClass() { RegisterControlClass<Edit>(WC_EDITW); }
void RegisterRichEditClass() { RegisterControlClass<RichEdit>(kRichEditClass); }

}  // namespace plat::win::detail

std::u16string_view GetEditTextView(HWND hwnd) {
  using plat::win::detail::ControlProc;
  using plat::win::detail::ControlState;
  using plat::win::detail::Edit;
  using plat::win::detail::RichEdit;
  // The class's own procedure tells the control behind the window, whatever subclasses it.
  char16_t name[64];
  WNDCLASSEXW wc;
  if (!hwnd || !GetClassNameW(hwnd, name, 64) || !GetClassInfoExW(nullptr, name, &wc)) return u"";
  if (wc.lpfnWndProc == &ControlProc<Edit>) {
    if (const Edit* edit = ControlState<Edit>(hwnd)) return edit->Text();
  } else if (wc.lpfnWndProc == &ControlProc<RichEdit>) {
    if (const RichEdit* edit = ControlState<RichEdit>(hwnd)) return edit->Text();
  }
  return u"";
}
