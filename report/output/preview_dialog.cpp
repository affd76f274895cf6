// The preview: dialog 105's template and toolbar, page navigation and the typed page, the
// zoom list, Print and Save, and the page view's mapping, scrolling and painting.
#include "report/output/preview_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/msg_resource.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "report/engine/quarn_rep.h"

namespace {

constexpr char16_t kViewClass[] = u"QuarnPreviewPageView";
constexpr char16_t kViewText[] = u"QuarnPreviewCtrl";
// The toolbar row above the page view, in pixels.
constexpr int kToolbarHeight = 27;
// A line of scrolling, in logical units.
constexpr int kScrollLine = 20;

struct ZoomEntry {
  const char16_t* text;
  int value;
};
constexpr ZoomEntry kZooms[] = {{u"25%", 25},   {u"50%", 50},   {u"70%", 70},   {u"80%", 80},
                                {u"90%", 90},   {u"100%", 100}, {u"120%", 120}, {u"150%", 150},
                                {u"200%", 200}, {u"400%", 400}, {u"Fit", 0}};
constexpr int kZoom100 = 5;

// The room the standard controls keep round a text, in pixels: a push button's caption
// inset (one more inside a default button's frame), a check box's box and gap, an edit's
// gap on each side, and a drop-down list's frame and field edge on each side, its gap and
// its drop button; texts that end at a box also keep the gap they keep on their left.
constexpr int kTextGap = 2;
constexpr int kButtonInset = 2 * kTextGap;
constexpr int kDefaultFrame = 2;
constexpr int kCheckInset = 13 + 4 + kTextGap;
constexpr int kEditInset = 2 * kTextGap;
constexpr int kListInset = 2 * (1 + 1) + (kTextGap - 1) + kTextGap;
// The least room left between the check box and the button before it when the bar is
// narrowed to the dialog's width.
constexpr int kLeastGap = 4;

// Label messages of the toolbar.
constexpr UINT kMsgTotal = 603;
constexpr UINT kMsgPrintSetup = 604;
constexpr UINT kMsgPrint = 605;
constexpr UINT kMsgExit = 607;
constexpr UINT kMsgSave = 610;

const plat::win::DialogTemplate& Template() {
  static const plat::win::DialogTemplate t = [] {
    plat::win::DialogTemplate d;
    d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | DS_CENTER |
              DS_SETFONT;
    d.ex_style = WS_EX_CLIENTEDGE;
    d.cx = 370;
    d.cy = 310;
    d.caption = u"Preview";
    d.font_face = u"굴림";
    d.font_size = 9;
    const DWORD button = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
    d.items = {
        {u"Static",
         u"Total Page :",
         kPreviewIdTotalLabel,
         SS_LEFT | WS_VISIBLE,
         0,
         0,
         6,
         45,
         10,
         {}},
        {u"Edit", u"", kPreviewIdTotal, ES_READONLY | ES_RIGHT | WS_VISIBLE, 0, 47, 3, 18, 12, {}},
        {u"ComboBox",
         u"",
         kPreviewIdZoom,
         CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP,
         0,
         67,
         2,
         36,
         143,
         {}},
        {u"Button", u"<<", kPreviewIdFirst, button, 0, 106, 2, 13, 16, {}},
        {u"Button", u"<", kPreviewIdPrevious, button, 0, 120, 2, 13, 16, {}},
        {u"Edit",
         u"",
         kPreviewIdPage,
         ES_NUMBER | ES_RIGHT | WS_BORDER | WS_VISIBLE | WS_TABSTOP,
         0,
         134,
         4,
         21,
         12,
         {}},
        {u"Button", u">", kPreviewIdNext, button, 0, 156, 2, 13, 16, {}},
        {u"Button", u">>", kPreviewIdLast, button, 0, 170, 2, 13, 16, {}},
        {u"Button", u"Print", kPreviewIdPrint, button, 0, 186, 2, 37, 16, {}},
        {u"Button",
         u"Exit",
         kPreviewIdExit,
         BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP,
         0,
         224,
         2,
         37,
         16,
         {}},
        {u"Button",
         u"printSetup &print",
         kPreviewIdPrintSetup,
         BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP,
         0,
         280,
         4,
         63,
         13,
         {}},
        {u"Button", u"Save", kPreviewIdSave, button, 0, 318, 97, 37, 16, {}},
    };
    return d;
  }();
  return t;
}

std::u16string Number(long n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// ---- The page view ----

HWND CPreviewPageView::Create(HWND parent, const RECT& rect) {
  static const ATOM atom = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kViewClass;
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  window_ = CreateWindowExW(
      WS_EX_CLIENTEDGE, kViewClass, kViewText,
      WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr,
      nullptr);
  if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return window_;
}

void CPreviewPageView::SetRenderer(CQuarnRep* renderer, bool transparent) {
  renderer_ = renderer;
  transparent_ = transparent;
  LONG width = 0, height = 0;
  if (renderer_ && renderer_->Settings().GetPaperSize(&width, &height)) {
    paper_width_ = std::abs(width);
    paper_height_ = std::abs(height);
  }
}

void CPreviewPageView::SetZoom(int zoom) {
  zoom_ = zoom;
  origin_x_ = origin_y_ = 0;
  UpdateScrollBars();
  if (window_) InvalidateRect(window_, nullptr, TRUE);
}

void CPreviewPageView::SetPage(LONG index) {
  page_ = index;
  if (window_) InvalidateRect(window_, nullptr, TRUE);
}

void CPreviewPageView::SetupMapping(HDC dc) const {
  if (zoom_ > 0) {
    SetMapMode(dc, MM_LOMETRIC);
    SIZE window{}, viewport{};
    GetWindowExtEx(dc, &window);
    GetViewportExtEx(dc, &viewport);
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, window.cx, -std::abs(window.cy), nullptr);
    SetViewportExtEx(dc, static_cast<int>(std::abs(viewport.cx) * zoom_ / 100.0),
                     static_cast<int>(std::abs(viewport.cy) * zoom_ / 100.0), nullptr);
    return;
  }
  RECT client{0, 0, 1, 1};
  if (window_) GetClientRect(window_, &client);
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, paper_width_, -paper_height_, nullptr);
  SetViewportExtEx(dc, std::max<LONG>(1, std::abs(client.right - client.left)),
                   std::max<LONG>(1, std::abs(client.bottom - client.top)), nullptr);
}

void CPreviewPageView::ConvertRect(RECT* rect, HDC dc, bool to_device) const {
  HDC screen = nullptr;
  if (!dc) {
    screen = GetDC(nullptr);
    dc = screen;
    SetupMapping(dc);
  }
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  if (to_device)
    LPtoDP(dc, corners, 2);
  else
    DPtoLP(dc, corners, 2);
  *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  if (screen) ReleaseDC(nullptr, screen);
}

void CPreviewPageView::UpdateScrollBars() {
  if (!window_) return;
  RECT client;
  GetClientRect(window_, &client);
  ConvertRect(&client, nullptr, false);
  auto set = [&](int bar, LONG range, LONG page) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = range;
    // A page as large as the range hides the bar.
    info.nPage = static_cast<UINT>(page == range ? page + 1 : page);
    info.nPos = 0;
    SetScrollInfo(window_, bar, &info, TRUE);
  };
  set(SB_VERT, paper_height_, std::abs(client.bottom) - std::abs(client.top));
  set(SB_HORZ, paper_width_, std::abs(client.right - client.left));
}

void CPreviewPageView::OnScroll(int bar, WPARAM wParam) {
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollInfo(window_, bar, &info);
  int position = info.nPos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      position -= kScrollLine;
      break;
    case SB_LINEDOWN:
      position += kScrollLine;
      break;
    case SB_PAGEUP:
      position -= static_cast<int>(info.nPage);
      break;
    case SB_PAGEDOWN:
      position += static_cast<int>(info.nPage);
      break;
    case SB_THUMBPOSITION:
      position = HIWORD(wParam);
      break;
    default:
      break;
  }
  position = std::clamp(position, info.nMin, info.nMax);
  if (position == info.nPos) return;
  const int origin = std::min(info.nMax - static_cast<int>(info.nPage), position);
  (bar == SB_HORZ ? origin_x_ : origin_y_) = origin;
  SCROLLINFO set;
  set.fMask = SIF_POS;
  set.nPos = origin;
  SetScrollInfo(window_, bar, &set, TRUE);
  InvalidateRect(window_, nullptr, TRUE);
}

void CPreviewPageView::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  SetupMapping(dc);
  RECT client;
  GetClientRect(window_, &client);
  RECT logical = client;
  ConvertRect(&logical, dc, false);
  // A page smaller than the window is centred.
  if (paper_width_ < logical.right) origin_x_ = (logical.right - paper_width_) / -2;
  if (paper_height_ < std::abs(logical.bottom))
    origin_y_ = (std::abs(logical.bottom) - paper_height_) / -2;
  if (renderer_) {
    CPageState state = renderer_->DrawState();
    renderer_->RestorePageState(page_, state);
    SetWindowOrgEx(dc, origin_x_, -origin_y_, nullptr);
    Rectangle(dc, client.left, -client.top, client.left + paper_width_,
              -client.top - paper_height_);
    const int mode = SetBkMode(dc, transparent_ ? TRANSPARENT : OPAQUE);
    bool done = false;
    renderer_->DrawPage(dc, &done, state);
    SetBkMode(dc, mode);
  }
  EndPaint(window_, &ps);
}

LRESULT CPreviewPageView::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CPreviewPageView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_PAINT:
      if (self) {
        self->OnPaint();
        return 0;
      }
      break;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client,
               static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      return 1;
    }
    case WM_HSCROLL:
      if (self) self->OnScroll(SB_HORZ, wParam);
      return 0;
    case WM_VSCROLL:
      if (self) self->OnScroll(SB_VERT, wParam);
      return 0;
    case WM_SIZE:
      // The bars follow the window's size too, so that they are right after a resize.
      if (self) self->UpdateScrollBars();
      return 0;
    case WM_CREATE:
    case WM_DESTROY:
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- The dialog ----

INT_PTR CPreviewDlg::Run(HWND owner, CQuarnRep* renderer, CPreviewOptions options) {
  if (!renderer) return -1;
  options_ = std::move(options);
  renderer_ = renderer;
  current_page_ = 1;
  const INT_PTR result =
      DialogBoxIndirectParamW(nullptr, &Template(), owner, Proc, reinterpret_cast<LPARAM>(this));
  window_ = nullptr;
  renderer_ = nullptr;
  view_ = CPreviewPageView();
  options_ = CPreviewOptions();
  return result;
}

LONG CPreviewDlg::PageCount() const {
  return renderer_ ? static_cast<LONG>(renderer_->DrawState().saved_rows.size()) : 0;
}

void CPreviewDlg::OnInitDialog() {
  HWND d = window_;
  if (!options_.caption.empty()) SetWindowTextW(d, options_.caption.c_str());
  const HCURSOR previous = SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_WAIT)));
  static const CMsgResource messages;
  const std::pair<int, UINT> labels[] = {{kPreviewIdTotalLabel, kMsgTotal},
                                         {kPreviewIdPrint, kMsgPrint},
                                         {kPreviewIdExit, kMsgExit},
                                         {kPreviewIdPrintSetup, kMsgPrintSetup},
                                         {kPreviewIdSave, kMsgSave}};
  for (const auto& [id, message] : labels) {
    WCHAR text[256] = {};
    messages.LoadMessage(options_.code_page, message, text, 256);
    SetDlgItemTextW(d, id, text);  // a message that is not there leaves no text
  }
  if (options_.show_save) {
    // Save takes Exit's place, Exit and the check box move right.
    RECT exit;
    GetWindowRect(GetDlgItem(d, kPreviewIdExit), &exit);
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&exit), 2);
    const int x = exit.left, y = exit.top, w = exit.right - exit.left, h = exit.bottom - exit.top;
    MoveWindow(GetDlgItem(d, kPreviewIdSave), x, y, w, h, TRUE);
    MoveWindow(GetDlgItem(d, kPreviewIdExit), x + w + 1, y, w, h, TRUE);
    MoveWindow(GetDlgItem(d, kPreviewIdPrintSetup), x + 2 * w + 10, y, w, h, TRUE);
  } else {
    ShowWindow(GetDlgItem(d, kPreviewIdSave), SW_HIDE);
  }
  int selected = kZoom100;
  for (int i = 0; i < static_cast<int>(std::size(kZooms)); ++i) {
    SendDlgItemMessageW(d, kPreviewIdZoom, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(kZooms[i].text));
    if (kZooms[i].value == options_.zoom) selected = i;
  }
  SendDlgItemMessageW(d, kPreviewIdZoom, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  current_page_ = 1;
  SetDlgItemTextW(d, kPreviewIdTotal, Number(renderer_->PageCount()).c_str());
  FitToolbar(Number(renderer_->PageCount()));
  RECT client;
  GetClientRect(d, &client);
  client.top += kToolbarHeight;
  view_.Create(d, client);
  view_.SetPage(0);
  typing_ = true;
  SetDlgItemTextW(d, kPreviewIdPage, u"1");
  typing_ = false;
  view_.SetRenderer(renderer_, options_.transparent);
  CheckDlgButton(d, kPreviewIdPrintSetup, renderer_->PrintDialogFlag() == 1 ? BST_CHECKED : 0);
  view_.SetZoom(kZooms[selected].value);
  ShowWindow(d, SW_SHOWMAXIMIZED);
  SetCursor(previous);
  EnableWindow(GetDlgItem(d, kPreviewIdPrint), !options_.print_disabled);
  EnableWindow(GetDlgItem(d, kPreviewIdPrintSetup), !options_.print_disabled);
}

// The toolbar's controls as the template and the Save button's move placed them grow to
// their texts as measured in their font, and those right of a grown one move along by as
// much, so that no text is cut at a control's edge or under the drop button whatever the
// labels' language. A label also grows to its text's height, so that descenders show.
void CPreviewDlg::FitToolbar(const std::u16string& widest_page) {
  struct Item {
    HWND window;
    RECT rect;
  };
  std::vector<Item> items;
  for (HWND h = GetWindow(window_, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    if (r.top < kToolbarHeight) items.push_back({h, r});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.rect.left < b.rect.left; });
  LONG shift = 0;
  for (Item& item : items) {
    const SIZE need = TextRoom(item.window, widest_page);
    const LONG width = item.rect.right - item.rect.left;
    const LONG grown = std::max(width, need.cx);
    item.rect = {item.rect.left + shift, item.rect.top, item.rect.left + shift + grown,
                 item.rect.top + std::max(item.rect.bottom - item.rect.top, need.cy)};
    shift += grown - width;
  }
  // A bar wider than the dialog gives up the room before its last control (the check box
  // stands apart from the buttons), down to a small gap.
  RECT client;
  GetClientRect(window_, &client);
  if (items.size() >= 2 && items.back().rect.right > client.right) {
    const LONG gap = items.back().rect.left - items[items.size() - 2].rect.right;
    OffsetRect(&items.back().rect,
               -std::clamp<LONG>(items.back().rect.right - client.right, 0,
                                 std::max<LONG>(0, gap - kLeastGap)),
               0);
  }
  // Still wider: the dialog grows to the bar.
  if (!items.empty() && items.back().rect.right > client.right) {
    RECT frame;
    GetWindowRect(window_, &frame);
    MoveWindow(window_, frame.left, frame.top,
               frame.right - frame.left + items.back().rect.right - client.right,
               frame.bottom - frame.top, TRUE);
  }
  for (Item& item : items) PlaceInBar(item.window, &item.rect);
  for (const Item& item : items)
    MoveWindow(item.window, item.rect.left, item.rect.top, item.rect.right - item.rect.left,
               item.rect.bottom - item.rect.top, TRUE);
}

// A control of the bar stands wholly inside it (above the page view), with its text on the
// line every text of the bar stands on: the bar's middle for a text of the dialog font. A
// label draws its text from its top; every other control centres it in its height, between
// edges as wide above as below, so its text lies (height - text height) / 2 below its top.
void CPreviewDlg::PlaceInBar(HWND control, RECT* rect) {
  const LONG text_height = TextExtent(control, u"0", DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX).cy;
  const LONG height = std::min<LONG>(rect->bottom - rect->top, kToolbarHeight);
  const LONG text_top = (kToolbarHeight - text_height) / 2;
  const LONG below_top =
      GetDlgCtrlID(control) == kPreviewIdTotalLabel ? 0 : (height - text_height) / 2;
  rect->top = std::clamp<LONG>(text_top - below_top, 0, kToolbarHeight - height);
  rect->bottom = rect->top + height;
}

// The window size a toolbar control needs to show its text whole (0 where it has no text).
SIZE CPreviewDlg::TextRoom(HWND control, const std::u16string& widest_page) const {
  const int id = GetDlgCtrlID(control);
  std::u16string text;
  UINT format = DT_SINGLELINE | DT_CALCRECT;
  if (id == kPreviewIdZoom) {
    // The widest entry of the list, whichever is chosen.
    format |= DT_NOPREFIX;
    LONG widest = -1;
    for (const ZoomEntry& z : kZooms) {
      const LONG width = TextExtent(control, z.text, format).cx;
      if (width > widest) {
        widest = width;
        text = z.text;
      }
    }
  } else if (id == kPreviewIdTotal || id == kPreviewIdPage) {
    format |= DT_NOPREFIX;
    text = widest_page;
  } else {
    WCHAR buffer[256] = {};
    GetWindowTextW(control, buffer, 256);
    text = buffer;
  }
  if (text.empty()) return {0, 0};
  SIZE need = TextExtent(control, text, format);
  RECT window, client;
  GetWindowRect(control, &window);
  GetClientRect(control, &client);
  const LONG frame = (window.right - window.left) - (client.right - client.left);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
  if (id == kPreviewIdZoom) {
    need.cx += frame + kListInset + GetSystemMetrics(SM_CXVSCROLL);
  } else if (id == kPreviewIdTotal || id == kPreviewIdPage) {
    need.cx += frame + kEditInset;
  } else if (id == kPreviewIdTotalLabel) {
    need.cx += frame;
  } else if ((style & 0xF) == BS_AUTOCHECKBOX) {
    need.cx += frame + kCheckInset;
  } else {
    need.cx += frame + kButtonInset + ((style & 0xF) == BS_DEFPUSHBUTTON ? kDefaultFrame : 0);
  }
  // Only a label draws from its top; the others centre their text in their height.
  if (id != kPreviewIdTotalLabel) need.cy = 0;
  return need;
}

// A text's extent in the control's font on its own device context.
SIZE CPreviewDlg::TextExtent(HWND control, const std::u16string& text, UINT format) {
  if (text.empty()) return {0, 0};
  HDC dc = GetDC(control);
  if (!dc) return {0, 0};
  // A control given no font draws in the default one.
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (!font) font = GetStockObject(DEFAULT_GUI_FONT);
  const HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {r.right - r.left, r.bottom - r.top};
}

void CPreviewDlg::GoTo(LONG page) {
  if (page != current_page_) {
    current_page_ = page;
    view_.SetPage(page - 1);
  }
  typing_ = true;
  SetDlgItemTextW(window_, kPreviewIdPage, Number(current_page_).c_str());
  typing_ = false;
}

void CPreviewDlg::OnPageTyped() {
  if (!renderer_ || typing_) return;
  WCHAR text[256] = {};
  GetDlgItemTextW(window_, kPreviewIdPage, text, 256);
  std::string digits;
  for (const WCHAR* p = text; *p && *p < 128; ++p) digits += static_cast<char>(*p);
  const long value = std::atol(digits.c_str());
  if (value >= 1 && value <= PageCount()) {
    if (value != current_page_) {
      current_page_ = value;
      view_.SetPage(value - 1);
    }
    return;
  }
  // 0, a negative number, an empty text or a page past the last: the current page again.
  typing_ = true;
  SetDlgItemTextW(window_, kPreviewIdPage, Number(current_page_).c_str());
  typing_ = false;
  SetFocus(GetDlgItem(window_, kPreviewIdPage));
}

void CPreviewDlg::OnPrint() {
  if (!renderer_ || !options_.print || !options_.print()) return;
  if (options_.preview_option & 2) {
    EnableWindow(GetDlgItem(window_, kPreviewIdPrint), FALSE);
    EnableWindow(GetDlgItem(window_, kPreviewIdPrintSetup), FALSE);
  }
  if (options_.preview_option & 1) EndDialog(window_, kPreviewIdPrint);
}

void CPreviewDlg::Layout() {
  RECT client;
  GetClientRect(window_, &client);
  if (view_.Window())
    MoveWindow(view_.Window(), 0, kToolbarHeight, client.right, client.bottom - kToolbarHeight,
               TRUE);
}

void CPreviewDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDOK:
    case IDCANCEL:
    case kPreviewIdExit:
      EndDialog(window_, id);
      return;
    case kPreviewIdFirst:
      if (renderer_) GoTo(1);
      return;
    case kPreviewIdPrevious:
      if (renderer_) GoTo(current_page_ > 1 ? current_page_ - 1 : current_page_);
      return;
    case kPreviewIdNext:
      if (renderer_) GoTo(current_page_ < PageCount() ? current_page_ + 1 : current_page_);
      return;
    case kPreviewIdLast:
      if (renderer_) GoTo(std::max<LONG>(PageCount(), 1));
      return;
    case kPreviewIdPage:
      if (code == EN_UPDATE) OnPageTyped();
      return;
    case kPreviewIdZoom:
      if (code == CBN_SELCHANGE) {
        const LRESULT i = SendDlgItemMessageW(window_, kPreviewIdZoom, CB_GETCURSEL, 0, 0);
        if (i >= 0 && i < static_cast<LRESULT>(std::size(kZooms))) view_.SetZoom(kZooms[i].value);
      }
      return;
    case kPreviewIdPrintSetup:
      if (code == BN_CLICKED && renderer_)
        renderer_->SetPrintDialogFlag(IsDlgButtonChecked(window_, kPreviewIdPrintSetup) ? 1 : 0);
      return;
    case kPreviewIdPrint:
      OnPrint();
      return;
    case kPreviewIdSave:
      if (renderer_ && options_.save) options_.save(window_);
      return;
    default:
      return;
  }
}

INT_PTR CPreviewDlg::Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CPreviewDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      self = reinterpret_cast<CPreviewDlg*>(lParam);
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      self->window_ = dialog;
      self->OnInitDialog();
      return TRUE;
    case WM_COMMAND:
      if (self) self->OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_SIZE:
      if (self) self->Layout();
      return TRUE;
    case WM_DESTROY:
      if (self && self->view_.Window()) DestroyWindow(self->view_.Window());
      return FALSE;
    default:
      return FALSE;
  }
}
