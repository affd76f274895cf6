// How the combo draws: the colours of its field and lists, the owner-drawn rows of the main
// and search lists (one text, or columns with grid lines), the header row above a
// multi-column list and its font, the face drawn through the view object, and XPStyle,
// which stays FALSE on a system without visual styles.
#include <algorithm>

#include "listctl/combo/combo_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/ole_color.h"
#include "platform/win/controls.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace {

constexpr DISPID kAmbientBackColor = -701;
constexpr DISPID kAmbientForeColor = -704;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGrey = 0x808080;
constexpr UINT kCellFlags = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
// Header border styles that draw an edge.
constexpr SHORT kHeaderSunkenInner = 2, kHeaderRaised = 3, kHeaderSunken = 4;

// An ambient colour of the site, translated; false when the container has none.
bool AmbientColour(plat::web::ClientSite* site, DISPID id, COLORREF* out) {
  plat::CComVariant value;
  if (!site || FAILED(site->GetAmbientProperty(id, &value))) return false;
  if (FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return false;
  return SUCCEEDED(OleTranslateColor(static_cast<OLE_COLOR>(value.lVal), nullptr, out));
}

void FillWith(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

}  // namespace

// ---- Colours of field and lists -----------------------------------------------------------

void CLuComboU::TakeColours(bool make_brush) {
  if (inherit_color_ != 0) {
    COLORREF colour = 0;
    if (AmbientColour(site_, kAmbientForeColor, &colour)) text_colour_ = current_text_ = colour;
    if (AmbientColour(site_, kAmbientBackColor, &colour)) {
      back_colour_ = current_back_ = colour;
      if (make_brush) {
        if (back_brush_) DeleteObject(back_brush_);
        back_brush_ = CreateSolidBrush(current_back_);
      }
    }
  } else {
    current_text_ = kBlack;
    current_back_ = kWhite;
    if (make_brush) {
      if (back_brush_) DeleteObject(back_brush_);
      back_brush_ = CreateSolidBrush(kWhite);
    }
  }
  if (!back_brush_) back_brush_ = CreateSolidBrush(current_back_);
}

LRESULT CLuComboU::OnCtlColor(UINT message, HDC dc, bool* handled) {
  *handled = false;
  switch (message) {
    case WM_CTLCOLOREDIT:
      if (!hwnd_ || enable_ != VARIANT_TRUE) return 0;
      TakeColours(true);
      break;
    case WM_CTLCOLORLISTBOX:
      if (!hwnd_ || !field_ || !HasLists()) return 0;
      TakeColours(false);
      break;
    case WM_CTLCOLORSTATIC:
      if (enable_ != 0) return 0;
      if (disable_brush_) DeleteObject(disable_brush_);
      disable_brush_ = CreateSolidBrush(disable_colour_);
      SetBkColor(dc, disable_colour_);
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      *handled = true;
      return reinterpret_cast<LRESULT>(disable_brush_);
    default:
      return 0;
  }
  // The colours go on the device context with the brush, as a colour answer does.
  SetTextColor(dc, current_text_);
  SetBkColor(dc, current_back_);
  *handled = true;
  return reinterpret_cast<LRESULT>(back_brush_);
}

// ---- Rows -----------------------------------------------------------------------------------

void CLuComboU::DrawListItem(const DRAWITEMSTRUCT& item) {
  const CComboItem* combo_item = item.itemID == static_cast<UINT>(-1)
                                     ? nullptr
                                     : items_.DisplayItem(static_cast<LONG>(item.itemID));
  DrawRow(item, combo_item);
}

void CLuComboU::DrawSearchItem(const DRAWITEMSTRUCT& item) {
  if (item.CtlType != ODT_LISTBOX) return;
  const CComboItem* combo_item = nullptr;
  if (item.itemID != static_cast<UINT>(-1)) {
    const size_t row = item.itemID;
    combo_item = items_.DisplayItem(row < Drops().matches.size() ? Drops().matches[row] : 0);
  }
  DrawRow(item, combo_item);
}

void CLuComboU::DrawRow(const DRAWITEMSTRUCT& item, const CComboItem* combo_item) {
  HDC dc = item.hDC;
  RECT row = item.rcItem;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  COLORREF text, back;
  if (enable_ == 0) {
    text = GetSysColor(COLOR_GRAYTEXT);
    back = disable_colour_;
  } else if (selected) {
    text = GetSysColor(COLOR_HIGHLIGHTTEXT);
    back = GetSysColor(COLOR_HIGHLIGHT);
  } else {
    text = current_text_;
    back = current_back_;
  }
  SetTextColor(dc, text);
  SetBkColor(dc, back);
  FillWith(dc, row, back);
  if (selected) {
    DrawFocusRect(dc, &row);
  } else if ((item.itemAction & ODA_FOCUS) && (item.itemState & ODS_FOCUS)) {
    HPEN pen = CreatePen(PS_INSIDEFRAME, 1, kGrey);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, row.left, row.top, row.right, row.bottom - 1);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
  if (item.itemID == static_cast<UINT>(-1) || !combo_item) return;
  if (item.hwndItem == field_ || item.CtlID == static_cast<UINT>(kComboFieldId)) return;
  // The first visible row keeps the list on the virtual screen.
  if (row.top == 0 && item.hwndItem) {
    RECT window;
    GetWindowRect(item.hwndItem, &window);
    const LONG excess = window.right - GetSystemMetrics(SM_CXVIRTUALSCREEN);
    if (excess > 0) {
      SetWindowPos(item.hwndItem, nullptr, window.left - excess, window.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (!grid_pen_) grid_pen_ = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DLIGHT));
  HGDIOBJ old_pen = nullptr;
  if (!selected) {
    old_pen = SelectObject(dc, grid_pen_);
    if (horiz_line_) {
      MoveToEx(dc, row.left, row.bottom - 1, nullptr);
      LineTo(dc, row.right, row.bottom - 1);
    }
  }
  SetBkMode(dc, TRANSPARENT);
  if (IsMultiColumnStyle(combo_style_)) {
    const auto& columns = items_.Columns();
    const bool from_dataset = dataset_ != nullptr;
    LONG start = row.left + 2;
    bool first = true;
    for (size_t k = 0; k < columns.size(); ++k) {
      const CComboColumn& column = columns[k];
      if (column.width == 0) continue;  // takes no space and draws nothing
      if (!first) start += 1;
      if (k >= 1 && !selected && vert_line_) {
        MoveToEx(dc, start, row.top, nullptr);
        LineTo(dc, start, row.bottom);
      }
      first = false;
      const size_t at = from_dataset ? k : static_cast<size_t>(column.data_index);
      if (at < combo_item->values.size()) {
        const ComboText value = combo_item->values[at];
        RECT cell{start + 3, row.top, start + column.width, row.bottom};
        DrawTextW(dc, value.c_str(), static_cast<int>(value.size()), &cell,
                  static_cast<UINT>(column.format) | kCellFlags);
      }
      start += column.width;
    }
  } else {
    RECT cell{row.left + 2, row.top, row.right, row.bottom};
    DrawTextW(dc, combo_item->list_text.c_str(), static_cast<int>(combo_item->list_text.size()),
              &cell, kCellFlags);
  }
  if (old_pen) SelectObject(dc, old_pen);
}

// ---- The header row -----------------------------------------------------------------------

void CLuComboU::BuildHeaderFont() {
  if (header_font_) DeleteObject(header_font_);
  header_font_ = nullptr;
  LOGFONTW lf;
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  lf.lfHeight = -static_cast<LONG>(dpi * static_cast<double>(header_font_size_) / 72.0 + 0.5);
  lf.lfWeight = 400;
  lf.lfCharSet = CodePageToCharset(code_page_);
  std::u16string_view face(Texts().header_font_name);
  face = face.substr(0, LF_FACESIZE - 1);
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  header_font_ = CreateFontIndirectW(&lf);
  if (Drops().header.hwnd) {
    SendMessageW(Drops().header.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(header_font_), TRUE);
  }
}

void CLuComboU::DrawHeader() {
  if (!Drops().header.hwnd) return;
  const auto& columns = items_.Columns();
  const auto& captions = items_.HeaderCaptions();
  const LONG n = static_cast<LONG>(columns.size());
  // The header's window rectangle, drawn over its whole window (frame included) in place of
  // the screen a recorded picture would be played on.
  RECT window;
  GetWindowRect(Drops().header.hwnd, &window);
  const RECT r{0, 0, window.right - window.left, window.bottom - window.top};
  HDC dc = GetWindowDC(Drops().header.hwnd);
  if (!dc) return;
  SetTextColor(dc, header_text_colour_);
  SetBkColor(dc, header_back_colour_);
  SetBkMode(dc, TRANSPARENT);
  RECT fill = r, cells = r;
  if (header_border_style_ != 0) {
    fill = RECT{r.left + 1, r.top + 1, r.right - 2, r.bottom - 1};
    cells = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  FillWith(dc, fill, header_back_colour_);
  HGDIOBJ old_font = header_font_ ? SelectObject(dc, header_font_) : nullptr;
  HPEN line = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ old_pen = SelectObject(dc, line);
  const bool no_scroll_bar =
      ListCountOf(list_) * std::max<LONG>(item_height_, 0) + 2 < list_height_;
  LONG right = cells.left + 2;
  for (LONG i = 0; i < n; ++i) {
    const LONG width = columns[static_cast<size_t>(i)].width;
    LONG start = right;
    if (width != 0) {
      start += 1;
      if (i >= 1 && header_hline_) {
        const LONG x = start - 1 - (i > n / 2 ? 1 : 0);
        MoveToEx(dc, x, cells.top, nullptr);
        LineTo(dc, x, cells.bottom);
      }
    }
    right = start + width;
    LONG cell_right = right;
    if (i == n - 1 && no_scroll_bar) cell_right -= n + 5;
    const std::u16string caption =
        static_cast<size_t>(i) < captions.size() ? captions[static_cast<size_t>(i)] : u"";
    RECT cell{start + 1, cells.top, cell_right, cells.bottom};
    if (!caption.empty()) {
      DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &cell,
                static_cast<UINT>(header_align_) | kCellFlags);
    }
  }
  SelectObject(dc, old_pen);
  DeleteObject(line);
  if (old_font) SelectObject(dc, old_font);
  UINT edge = 0;
  if (header_border_style_ == kHeaderSunkenInner) edge = BDR_SUNKENINNER;
  if (header_border_style_ == kHeaderRaised) edge = EDGE_RAISED;
  if (header_border_style_ == kHeaderSunken) edge = EDGE_SUNKEN;
  if (edge) DrawEdge(dc, &fill, edge, BF_RECT);
  ReleaseDC(Drops().header.hwnd, dc);
}

// ---- The face -------------------------------------------------------------------------------

HRESULT CLuComboU::OnDraw(HDC dc, const RECTL& bounds) {
  if (!field_) return plat::ControlBase::OnDraw(dc, bounds);
  DrawFace(dc, RECT{bounds.left, bounds.top, bounds.right, bounds.bottom});
  return S_OK;
}

void CLuComboU::DrawFace(HDC dc, const RECT& bounds) {
  RECT area = bounds;
  RECT client{};
  if (field_ && GetClientRect(field_, &client) && client.bottom < bounds.bottom - bounds.top)
    area.bottom = area.top + client.bottom;
  COLORREF back = kWhite, text = kBlack;
  if (enable_ == 0) {
    LONG colour = Texts().disable_back_color.empty()
                      ? static_cast<LONG>(kWhite)
                      : ParseColor(plat::CComBSTR(Texts().disable_back_color), TRUE);
    back = static_cast<COLORREF>(colour);
    text = GetSysColor(COLOR_GRAYTEXT);
  } else if (inherit_color_ != 0) {
    if (!AmbientColour(site_, kAmbientBackColor, &back)) back = kWhite;
    if (!AmbientColour(site_, kAmbientForeColor, &text)) text = kBlack;
  }
  FillWith(dc, area, back);
  SetBkMode(dc, TRANSPARENT);
  RECT edge = area;
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
  BSTR face_text = nullptr;
  get_Text(&face_text);
  const std::u16string_view shown = plat::BstrView(face_text);
  if (!shown.empty()) {
    SetTextColor(dc, text);
    HGDIOBJ old = field_font_ ? SelectObject(dc, field_font_) : nullptr;
    TextOutW(dc, area.left + 5, area.top + 2, face_text, static_cast<int>(shown.size()));
    if (old) SelectObject(dc, old);
  }
  SysFreeString(face_text);
  RECT button{area.right - 19, area.top + 2, area.right - 2, area.bottom - 2};
  FillWith(dc, button, GetSysColor(COLOR_BTNFACE));
  RECT button_edge = button;
  DrawEdge(dc, &button_edge, EDGE_RAISED, BF_RECT);
  const LONG bl = button.left;
  const LONG y = button.top + (button.bottom - button.top) / 3;
  const POINT arrow[] = {{bl + 4, y}, {bl + 11, y}, {bl + 8, y + 4}};
  const COLORREF arrow_colour = enable_ != 0 ? kBlack : kGrey;
  plat::gdi::SolidPolygon(dc, arrow, 3, arrow_colour);
}

// ---- Visual styles ------------------------------------------------------------------------

HRESULT CLuComboU::put_XPStyle(VARIANT_BOOL value) {
  // Only the system that has visual styles, with its library, takes a change.
  if (!IsWindowsXP() || !UxThemeLibrary::Load()) return S_OK;
  const SHORT wanted = (static_cast<USHORT>(value) & 0xFFFF) ? VARIANT_TRUE : VARIANT_FALSE;
  if (wanted == xp_style_) return S_OK;
  if (wanted == VARIANT_TRUE) {
    if (!theme_ && field_) {
      theme_ = std::make_unique<CThemeHandle>();
      theme_->Open(field_, u"COMBOBOX");
    }
    xp_style_ = VARIANT_TRUE;
  } else {
    xp_style_ = VARIANT_FALSE;
    if (theme_) theme_->Close();
    UxThemeLibrary::Unload();
    theme_.reset();
  }
  if (field_) InvalidateRect(field_, nullptr, TRUE);
  return S_OK;
}
