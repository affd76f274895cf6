// The grid's own tooltip window ("ToolTipWindow", one per grid window): the pointer resting
// on a cell arms the show timer, the tip asks the grid for its text and look (the query
// message 0x85D), shows without taking the focus and hides after its time, on the next move
// or on a key. States: 1 hidden, 2 waiting to show, 3 shown.
#include "grid/view/grid_tooltip.h"

#include <algorithm>

#include "grid/view/grid_view.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/messages.h"
#include "platform/win/object_window.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace {

constexpr char16_t kToolTipClass[] = u"ToolTipWindow";
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kHideTimer = 2;
// Space around the text.
constexpr LONG kTextPad = 5;

// Tip windows of this process: the key filter hides these and no other.
std::vector<CToolTipWnd*>& LiveTips() {
  static std::vector<CToolTipWnd*> tips;
  return tips;
}

}  // namespace

CToolTipWnd::CToolTipWnd() { LiveTips().push_back(this); }

CToolTipWnd::~CToolTipWnd() {
  Destroy();
  std::erase(LiveTips(), this);
}

void HideGridToolTips() {
  for (CToolTipWnd* tip : LiveTips()) {
    if (tip->Window() && IsWindowVisible(tip->Window())) tip->Hide();
  }
}

void CToolTipWnd::Create(HWND owner) {
  plat::win::RegisterObjectWindowClass<&CToolTipWnd::OnMessage>(
      kToolTipClass, GetSysColorBrush(COLOR_WINDOW), CS_HREDRAW | CS_VREDRAW);
  owner_ = owner;
  state_ = 1;
}

void CToolTipWnd::MakeWindow() {
  if (hwnd_ || !owner_) return;
  hwnd_ = CreateWindowExW(WS_EX_TOPMOST, kToolTipClass, u"", WS_POPUP, 0, 0, 0, 0, owner_, nullptr,
                          nullptr, this);
}

void CToolTipWnd::Destroy() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  owner_ = nullptr;
  state_ = 1;
}

void CToolTipWnd::Hide() {
  if (hwnd_) {
    KillTimer(hwnd_, kShowTimer);
    KillTimer(hwnd_, kHideTimer);
    ShowWindow(hwnd_, SW_HIDE);
  }
  state_ = 1;
}

void CToolTipWnd::TrackMouse(LONG x, LONG y) {
  if (!owner_ || (x == last_x_ && y == last_y_)) return;
  MakeWindow();
  if (!hwnd_) return;
  last_x_ = x;
  last_y_ = y;
  switch (state_) {
    case 1:
    case 2:
      SetTimer(hwnd_, kShowTimer, static_cast<UINT>(std::max<LONG>(settings_.createtime, 0)),
               nullptr);
      state_ = 2;
      break;
    default:
      KillTimer(hwnd_, kHideTimer);
      Hide();
      break;
  }
}

// The lines of a tip: line feeds ("\r\n" once) and, for header tips, ";" break; a line
// wider than the limit wraps before the character that makes it too wide.
std::vector<std::u16string> CToolTipWnd::BreakLines(HDC dc, const std::u16string& text,
                                                    bool semicolons, LONG limit) const {
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (c == u'\n' || c == u'\r' || (semicolons && c == u';')) {
      lines.emplace_back();
      continue;
    }
    std::u16string& line = lines.back();
    if (limit > 0 && !line.empty()) {
      SIZE size{0, 0};
      const std::u16string wider = line + c;
      GetTextExtentPoint32W(dc, wider.c_str(), static_cast<int>(wider.size()), &size);
      if (size.cx + kTextPad > limit) lines.emplace_back();
    }
    lines.back() += c;
  }
  return lines;
}

void CToolTipWnd::Show() {
  if (!hwnd_ || !owner_) return;
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  if (cursor.x != last_x_ || cursor.y != last_y_) return;
  CellTextQuery query;
  query.x = cursor.x;
  query.y = cursor.y;
  SendMessageW(owner_, kCellTextQueryMessage, reinterpret_cast<WPARAM>(&query), 0);
  if (query.text.empty()) return;
  shown_settings_ = query.settings;
  shown_margins_ = query.margins;
  const ToolTipSettings& s = query.settings;
  const ToolTipMargins& m = query.margins;
  HDC dc = GetDC(hwnd_);
  LOGFONTW lf{};
  if (query.font) GetObjectW(query.font, sizeof lf, &lf);
  if (s.fontsize > 0) lf.lfHeight = -((s.fontsize * GetDeviceCaps(dc, LOGPIXELSY) + 36) / 72);
  if (!s.fontname.empty()) {
    const size_t n = std::min<size_t>(s.fontname.size(), LF_FACESIZE - 1);
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    std::copy_n(s.fontname.begin(), n, lf.lfFaceName);
  }
  font_ = CreateFontIndirectW(&lf);
  HGDIOBJ old_font = SelectObject(dc, font_);
  const RECT desk{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  LONG limit = s.width;
  if (limit > 0) {
    SIZE wide{0, 0};
    GetTextExtentPoint32W(dc, u"\uAC00", 1, &wide);
    if (limit > m.left + m.right + wide.cx + kTextPad) limit -= m.left + m.right;
  } else {
    SIZE whole{0, 0};
    GetTextExtentPoint32W(dc, query.text.c_str(), static_cast<int>(query.text.size()), &whole);
    const LONG right = desk.right - cursor.x;
    limit = (right - m.left - m.right >= whole.cx) ? 0 : right - m.left - m.right - 1;
  }
  lines_ = BreakLines(dc, query.text, query.semicolon_break, limit);
  LONG widest = 0, line_height = 0;
  for (const std::u16string& line : lines_) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, line.empty() ? u" " : line.c_str(),
                          std::max<int>(static_cast<int>(line.size()), 1), &size);
    widest = std::max(widest, line.empty() ? 0 : size.cx);
    line_height = std::max(line_height, size.cy);
  }
  line_height_ = line_height;
  SelectObject(dc, old_font);
  ReleaseDC(hwnd_, dc);
  const LONG width = widest + kTextPad + m.left + m.right;
  const LONG height = line_height * static_cast<LONG>(lines_.size()) + m.top + m.bottom + 2;
  LONG left = cursor.x, top = cursor.y - height;
  if (cursor.x + width > desk.right && cursor.x > (desk.left + desk.right) / 2) left -= width;
  if (top < desk.top && cursor.y < desk.bottom - cursor.y) top = cursor.y + 1;
  SetWindowPos(hwnd_, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  Paint();
  SetTimer(hwnd_, kHideTimer, static_cast<UINT>(std::max<LONG>(s.destroytime, 0)), nullptr);
  state_ = 3;
}

void CToolTipWnd::Paint() {
  if (!hwnd_) return;
  HDC dc = GetDC(hwnd_);
  RECT client;
  GetClientRect(hwnd_, &client);
  HBRUSH brush = CreateSolidBrush(shown_settings_.backcolor);
  HPEN pen = CreatePen(PS_SOLID, 0, shown_settings_.edgecolor);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  Rectangle(dc, client.left, client.top, client.right, client.bottom);
  HGDIOBJ old_font = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, shown_settings_.color);
  for (size_t i = 0; i < lines_.size(); ++i) {
    TextOutW(dc, shown_margins_.left + 2,
             shown_margins_.top + 1 + static_cast<int>(i) * line_height_, lines_[i].c_str(),
             static_cast<int>(lines_[i].size()));
  }
  SelectObject(dc, old_font);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(pen);
  DeleteObject(brush);
  ReleaseDC(hwnd_, dc);
}

LRESULT CToolTipWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  switch (message) {
    case WM_TIMER:
      KillTimer(hwnd_, wParam);
      if (wParam == kShowTimer) {
        Show();
      } else if (wParam == kHideTimer) {
        Hide();
      }
      return 0;
    case WM_MOUSEMOVE: {
      POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ClientToScreen(hwnd_, &p);
      if (p.x != last_x_ && p.y != last_y_) Hide();
      return 0;
    }
    case kHideToolTipMessage:
      Hide();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd_, &ps);
      EndPaint(hwnd_, &ps);
      Paint();
      return 0;
    }
    case WM_NCDESTROY:
      if (font_) DeleteObject(std::exchange(font_, nullptr));
      *handled = false;
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

// ---- The grid window's side ----

void CGridView::CreateToolTip(HWND hwnd) {
  tip_ = std::make_unique<CToolTipWnd>();
  tip_->Create(hwnd);
}

void CGridView::DestroyToolTip() { tip_.reset(); }

void CGridView::TrackToolTip(LONG x, LONG y) {
  if (!tip_ || !g.ToolTipInUse()) return;
  POINT p{x, y};
  ClientToScreen(hwnd_, &p);
  tip_->SetSettings(g.TipSettings());
  tip_->TrackMouse(p.x, p.y);
}

bool CGridView::OnToolTipMessage(UINT message, WPARAM wParam, LRESULT* result) {
  if (message != kCellTextQueryMessage) return false;
  auto* query = reinterpret_cast<CellTextQuery*>(wParam);
  *result = 0;
  if (!query) return true;
  POINT p{query->x, query->y};
  ScreenToClient(hwnd_, &p);
  query->text =
      g.GetToolTipText(p.x, p.y, &query->settings, &query->margins, &query->semicolon_break);
  query->font = g.GridFont();
  *result = 1;
  return true;
}
