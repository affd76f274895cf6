// The tree's per-node look drawn over the tree's own painting: node text colours, back
// colours, italic and font faces from dataset columns, the hover mark (the text in the hover
// colour and a line under it), and the control's own selection colours (SelectColorMode).
#include <algorithm>

#include "common/font_fix.h"
#include "listctl/tree/tree_control.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

// Colours of the hover mark and of the selection (COLORREF, 0x00BBGGRR).
constexpr COLORREF kHoverText = 0xFF0000;
constexpr COLORREF kHoverLine = 0xFE0000;
constexpr COLORREF kFocusSelectText = 0xFFFFFF;
constexpr COLORREF kFocusHoverLine = 0xFEFFFF;
constexpr COLORREF kFocusLine = 0x6A240A;
constexpr COLORREF kBlurSelectText = 0x000000;
constexpr COLORREF kBlurHoverLine = 0x010000;
constexpr COLORREF kBlurLine = 0xC8D0D4;
constexpr COLORREF kSelectBack = 0xC56A31;
constexpr COLORREF kBlurSelectBack = 0xD8E9EC;
// Text starts this far right of the text rectangle's left edge.
constexpr LONG kTextInset = 2;

SIZE Measure(HDC dc, std::u16string_view text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size;
}

// Every pixel of the row from x over width pixels that is not the text colour takes the line
// colour (the text that crosses the row stays whole).
void LineRow(HDC dc, LONG x, LONG y, LONG width, COLORREF text, COLORREF line) {
  for (LONG i = 0; i < width; ++i)
    if (GetPixel(dc, x + i, y) != text) SetPixel(dc, x + i, y, line);
}

// The design sample: a picture (bitmap resource, 15 x 15 stretched to 16 x 16) and a text per
// line, at offsets from the drawing's top left corner.
struct SampleLine {
  int picture;
  POINT picture_at;
  const char16_t* text;
  POINT text_at;
};
constexpr SampleLine kDesignSample[] = {
    {211, {3, 3}, u"Node", {21, 3}},    {211, {20, 20}, u"Node", {38, 20}},
    {210, {20, 71}, u"Node", {38, 71}}, {212, {36, 37}, u"Leaf", {54, 37}},
    {212, {36, 54}, u"Leaf", {54, 54}}, {212, {3, 88}, u"Leaf", {21, 88}}};

}  // namespace

HBITMAP LoadTreePicture(int id);

HRESULT CLuTreeU::OnDraw(HDC dc, const RECTL& bounds) {
  RECT r{bounds.left, bounds.top, bounds.right, bounds.bottom};
  COLORREF back = 0;
  if (AmbientColour(DISPID_AMBIENT_BACKCOLOR, &back)) DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  if (tree_ && IsWindow(tree_)) {
    HDC source = GetDC(tree_);
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, SRCCOPY);
    ReleaseDC(tree_, source);
    return S_OK;
  }
  HDC memory = CreateCompatibleDC(dc);
  BLENDFUNCTION blend;
  blend.SourceConstantAlpha = 255;
  blend.AlphaFormat = AC_SRC_ALPHA;
  for (const SampleLine& line : kDesignSample) {
    if (HBITMAP picture = LoadTreePicture(line.picture)) {
      HGDIOBJ old = SelectObject(memory, picture);
      AlphaBlend(dc, r.left + line.picture_at.x, r.top + line.picture_at.y, 16, 16, memory, 0, 0,
                 15, 15, blend);
      SelectObject(memory, old);
      DeleteObject(picture);
    }
    std::u16string_view text(line.text);
    TextOutW(dc, r.left + line.text_at.x, r.top + line.text_at.y, text.data(),
             static_cast<int>(text.size()));
  }
  DeleteDC(memory);
  return S_OK;
}

bool CLuTreeU::HasItemStyling() const {
  return !item_enable_.empty() || !item_fore_color_.empty() || !item_back_color_.empty() ||
         !item_font_italic_.empty() || !item_font_face_.empty() ||
         select_color_mode_ == VARIANT_TRUE;
}

void CLuTreeU::DrawStyledItems(HDC dc) {
  UINT visible = TreeView_GetVisibleCount(tree_) + 1;
  HTREEITEM item = TreeView_GetFirstVisible(tree_);
  for (UINT n = 0; item && n < visible; ++n, item = TreeView_GetNextVisible(tree_, item))
    DrawItemText(item, item == hover_, dc);
}

void CLuTreeU::DrawItemText(HTREEITEM item, bool hovered, HDC given) {
  const CTreeNodeData* node = NodeOf(item);
  RECT text;
  if (!node || !TreeView_GetItemRect(tree_, item, &text, TRUE)) return;
  HDC dc = given ? given : GetDC(tree_);
  if (!dc) return;
  const bool enabled = item_enable_.empty() || node->enabled != 0;
  // Font A: the tree's (bold for a bold node); font B: the node's face and italic.
  auto tree_font = reinterpret_cast<HFONT>(SendMessageW(tree_, WM_GETFONT, 0, 0));
  LOGFONTW lf;
  if (!tree_font || GetObjectW(tree_font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) {
    lf = LOGFONTW{};
    lf.lfHeight = -12;
  }
  if (node->bold) lf.lfWeight = 700;
  HFONT font_a = CreateFontIndirectW(&lf);
  HGDIOBJ old_font = SelectObject(dc, font_a);
  SIZE size_a = Measure(dc, node->text);
  const std::u16string& node_face = node->more.Read().font_face;
  bool face = !node_face.empty();
  if (face) {
    std::u16string_view name = std::u16string_view(node_face).substr(0, LF_FACESIZE - 1);
    std::copy(name.begin(), name.end(), lf.lfFaceName);
    lf.lfFaceName[name.size()] = 0;
  }
  lf.lfItalic = node->italic ? 1 : 0;
  HFONT font_b = CreateFontIndirectW(&lf);
  if (face) FixFontForUnicodeCodePage(code_page_ ? code_page_ : 0, &font_b);
  SelectObject(dc, font_b);
  SIZE size_b = Measure(dc, node->text);
  const LONG height = text.bottom - text.top;
  LONG u = size_a.cy - size_b.cy + 3;
  if (size_b.cy >= height) {  // a face taller than the row: the tree's font instead
    SelectObject(dc, font_a);
    size_b = size_a;
    u = 3;
  }
  if (height < size_b.cy + 3) u = 2;
  const LONG line_y = text.bottom - u;
  const LONG x = text.left + kTextInset;
  const UINT state = TreeView_GetItemState(tree_, item, TVIS_SELECTED | TVIS_DROPHILITED);
  const bool focused = GetFocus() == tree_;
  SetBkMode(dc, TRANSPARENT);
  if (state) {
    if (select_color_mode_ == VARIANT_TRUE) {
      bool other_drop = (state & TVIS_SELECTED) && TreeView_GetDropHilight(tree_) != nullptr;
      if (!other_drop) DrawSelectedItem(dc, text, enabled, hovered, size_b.cx, u, node->text);
    } else {
      const COLORREF select_text = focused ? kFocusSelectText : kBlurSelectText;
      const COLORREF line = focused ? (enabled && hovered ? kFocusHoverLine : kFocusLine)
                                    : (enabled && hovered ? kBlurHoverLine : kBlurLine);
      LineRow(dc, x, line_y, size_a.cx, select_text, line);
    }
  } else {
    if (!back_bitmap_) {
      HBRUSH brush = CreateSolidBrush(back_colour_);
      FillRect(dc, &text, brush);
      DeleteObject(brush);
    }
    const COLORREF back = !item_back_color_.empty() ? node->back_colour : back_colour_;
    const bool hot = enabled && hovered;
    const COLORREF colour = hot ? kHoverText : node->text_colour;
    const COLORREF line = hot ? kHoverLine : (back == 0xFFFFFF ? 0xFFFFFE : back + 1);
    SetTextColor(dc, colour);
    const auto length = static_cast<int>(node->text.size());
    if (!back_bitmap_ || !item_back_color_.empty()) {
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, back);
      TextOutW(dc, x, text.top + 1, node->text.c_str(), length);
      LineRow(dc, x, line_y, size_b.cx, colour, line);
    } else {
      TextOutW(dc, x, text.top + 1, node->text.c_str(), length);
      if (hot) {
        LineRow(dc, x, line_y, size_b.cx, colour, line);
      } else if (!given) {
        InvalidateRect(tree_, &text, FALSE);  // repainted over the background
      }
    }
  }
  SelectObject(dc, old_font);
  DeleteObject(font_a);
  DeleteObject(font_b);
  if (!given) ReleaseDC(tree_, dc);
}

void CLuTreeU::DrawSelectedItem(HDC dc, const RECT& text, bool enabled, bool hovered, LONG width,
                                LONG u, std::u16string_view label) {
  const bool focused = GetFocus() == tree_;
  COLORREF fill, colour, line;
  if (focused) {
    fill = !select_back_color_.empty() ? static_cast<COLORREF>(select_back_colour_) : kSelectBack;
    const bool custom = !select_fore_color_.empty();
    colour = custom ? static_cast<COLORREF>(select_fore_colour_) : kFocusSelectText;
    if (enabled && hovered) {
      line = custom ? colour : kBlurHoverLine;
    } else {
      line = custom ? (~colour & 0xFFFFFF) : kFocusHoverLine;
    }
  } else {
    fill = !nf_select_back_color_.empty() ? static_cast<COLORREF>(nf_select_back_colour_)
                                          : kBlurSelectBack;
    const bool custom = !nf_select_fore_color_.empty();
    colour = custom ? static_cast<COLORREF>(nf_select_fore_colour_) : kBlurSelectText;
    if (enabled && !hovered) {
      line = custom ? (~colour & 0xFFFFFF) : kBlurLine;
    } else {
      line = custom ? colour : kFocusLine;
    }
  }
  HBRUSH brush = CreateSolidBrush(fill);
  FillRect(dc, &text, brush);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const LONG y = text.top + (text.bottom - text.top - metrics.tmHeight) / 2;
  TextOutW(dc, text.left + kTextInset, y, label.data(), static_cast<int>(label.size()));
  LineRow(dc, text.left + kTextInset, text.bottom - u, width, colour, line);
}

void CLuTreeU::OnTreeMouseMove(LPARAM lParam) {
  if (!tracking_) {
    TRACKMOUSEEVENT track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = tree_;
    TrackMouseEvent(&track);
    tracking_ = true;
  }
  if (!HasItemStyling()) return;
  HTREEITEM under = ItemAtPoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  if (under == hover_) return;
  if (hover_) DrawItemText(hover_, false, nullptr);
  if (under) DrawItemText(under, true, nullptr);
  hover_ = under;
}

void CLuTreeU::OnTreeMouseLeave() {
  if (HasItemStyling() && hover_) DrawItemText(hover_, false, nullptr);
  hover_ = nullptr;
  tracking_ = false;
}
