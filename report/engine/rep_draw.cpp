// Drawing a report page: the text output every item goes through, the bands with their
// fonts, pens and colours, the items (lines, boxes, ellipses, texts with page markers,
// column values, aggregates, images), the cross-tab regions that repeat a group of items
// once per key column, the four text layouts and the page background. Coordinates are
// MM_LOMETRIC: 0.1 mm, y upwards, so a rectangle's top has the larger y.
#include <algorithm>
#include <cstdlib>

#include "common/colour.h"
#include "common/msg_resource.h"
#include "common/text/disp_error.h"
#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/gdi/font_enum.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "report/engine/quarn_rep.h"

namespace {

// The inset of texts inside their item, in 0.1 mm.
constexpr LONG kInset = 3;
// What the face enumeration answers when it found a face.
constexpr int kFaceFound = 940302;
// The message whose text is the background's face when the Background names none.
constexpr UINT kMsgBackgroundFace = 903;

// A colour the device context takes; out-of-range values are refused as it would.
COLORREF Accepted(COLORREF colour, COLORREF fallback) {
  return colour <= 0xFFFFFF ? colour : fallback;
}

int FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) { return kFaceFound; }

const char16_t kTahoma[] = u"Tahoma";

}  // namespace

// The band's drawing defaults, which items without their own fall back to.
struct CQuarnRep::BandColours {
  COLORREF back = 0xFFFFFF;
  COLORREF fore = 0;
  LONG pen_style = 0;
  LONG pen_width = 1;
};

// ---- Text output ----

void CQuarnRepBase::OutText(HDC dc, std::u16string_view text, int mode, UINT options, POINT at,
                            const RECT* rect) const {
  HFONT substitute = nullptr;
  HGDIOBJ previous = nullptr;
  if (!enable_font_face_ && IsUnicodeCodePage(page_code_page_)) {
    LOGFONTW lf;
    if (GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf) > 0 &&
        StrICmpW(lf.lfFaceName, u"3 of 9 Barcode") != 0 && StrICmpW(lf.lfFaceName, kTahoma) != 0) {
      std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
      std::copy(std::begin(kTahoma), std::end(kTahoma), lf.lfFaceName);
      substitute = CreateFontIndirectW(&lf);
      previous = SelectObject(dc, substitute);
    }
  }
  // The calls take the length: the text is passed where it lies.
  const char16_t* chars = text.empty() ? u"" : text.data();
  const int length = static_cast<int>(text.size());
  switch (mode) {
    case kOutTextOut:
      TextOutW(dc, at.x, at.y, chars, length);
      break;
    case kOutExtTextOut:
      ExtTextOutW(dc, at.x, at.y, options, rect, chars, static_cast<UINT>(length), nullptr);
      break;
    case kOutDrawText:
      if (rect) {
        RECT r = *rect;
        DrawTextW(dc, chars, length, &r, options);
      }
      break;
    default:
      break;
  }
  if (substitute) {
    SelectObject(dc, previous);
    DeleteObject(substitute);
  }
}

// ---- Fonts, pens, markers ----

bool CQuarnRep::FaceExists(const LOGFONTW& font) const {
  // Asked for every item's font: the enumeration, which reads the face and the character
  // set alone, is asked once for each pair.
  const std::u16string_view face(
      font.lfFaceName,
      std::find(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0') - font.lfFaceName);
  for (const FaceAnswer& answer : face_answers_) {
    if (answer.charset == font.lfCharSet && answer.face == face) return answer.exists;
  }
  const bool exists = EnumFontFamiliesExW(nullptr, &font, FaceFound, 0, 0) == kFaceFound;
  face_answers_.push_back({std::u16string(face), font.lfCharSet, exists});
  return exists;
}

HFONT CQuarnRep::CreateItemFont(const CRepFont& font) const {
  LOGFONTW lf = font.m_LogFont;
  lf.lfCharSet = CodePageToCharset(page_code_page_);
  if (!FaceExists(lf)) lf.lfCharSet = DEFAULT_CHARSET;
  return CreateFontIndirectW(&lf);
}

HPEN CQuarnRep::CreateItemPen(const CRepItem& item) const {
  if (item.m_PenStyle != 0) return CreatePen(item.m_PenStyle, 0, item.m_PenColor);
  return CreatePen(PS_SOLID, item.m_PenWidth, item.m_PenColor);
}

std::u16string CQuarnRep::ReplacePageMarkers(std::u16string_view text, LONG page, LONG count) {
  // The text between markers is appended a run at a time: most texts have none.
  std::u16string out;
  out.reserve(text.size());
  size_t copied = 0;  // the text before it is in `out`
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'#' && c != u'&') continue;
    const char16_t next = text[i + 1];
    if (next != u'P' && next != u'p' && next != u'T' && next != u't') continue;
    out.append(text.substr(copied, i - copied));
    const std::string digits = std::to_string(next == u'P' || next == u'p' ? page + 1 : count);
    out.append(digits.begin(), digits.end());
    ++i;
    copied = i + 1;
  }
  out.append(text.substr(copied));
  return out;
}

// ---- Bands and items ----

void CQuarnRep::DrawBand(HDC dc, LONG band_item, LONG end, LONG left, LONG top, LONG height,
                         CPageState& s) {
  if (band_item < 0) {
    if (owner_) owner_->ReportError(kErrBandWithoutItem, std::nullopt);
    return;
  }
  if (!dc) return;
  CRepItem* marker = items_.GetAt(static_cast<int>(band_item));
  if (outline_) Rectangle(dc, left, top, OutlineRight(s), top + height);
  BandColours band;
  const COLORREF old_back = GetBkColor(dc), old_fore = GetTextColor(dc);
  HFONT font = nullptr;
  HGDIOBJ old_font = nullptr;
  if (marker && marker->m_pFont) {
    font = CreateItemFont(*marker->m_pFont);
    old_font = SelectObject(dc, font);
    band.back = Accepted(marker->m_pFont->m_BgColor, 0xFFFFFF);
    band.fore = Accepted(marker->m_pFont->m_FgColor, 0);
    SetBkColor(dc, band.back);
    SetTextColor(dc, band.fore);
  }
  HPEN pen = marker ? CreateItemPen(*marker) : nullptr;
  HGDIOBJ old_pen = pen ? SelectObject(dc, pen) : nullptr;
  if (marker) {
    band.pen_style = marker->m_PenStyle;
    band.pen_width = marker->m_PenWidth;
  }
  std::vector<int> drawn;  // the O regions of this band drawn so far
  for (LONG k = band_item + 1; k < end && k < items_.GetCount(); ++k) {
    CRepItem* item = items_.GetAt(static_cast<int>(k));
    if (!item) continue;
    if (item->m_Kind == kKindRegionItems) {
      k = DrawCrosstabRegion(dc, static_cast<int>(k), end, left, top, band, drawn,
                             static_cast<int>(drawn.size()), s);
      continue;
    }
    if (item->m_Kind != kKindDrawing) continue;
    if (suppress_ && item->GetSuppLevel() > s.change_level) continue;
    LONG x1 = 0, x2 = 0;
    OffsetForCrosstab(item->m_Rect.left, item->m_Rect.right, &x1, &x2, drawn);
    DrawItem(dc, *item, left, top, x1, x2, band, s, 0);
  }
  if (pen) {
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
  if (font) {
    SelectObject(dc, old_font);
    DeleteObject(font);
    SetBkColor(dc, old_back);
    SetTextColor(dc, old_fore);
  }
}

void CQuarnRep::OffsetForCrosstab(LONG left, LONG right, LONG* x1, LONG* x2,
                                  const std::vector<int>& drawn) const {
  *x1 = left;
  *x2 = right;
  for (int index : drawn) {
    const CRepInfo* region = regions_[index];
    if (!region) continue;
    const LONG delta = region->m_CrosstabWidth - (region->m_Rect.right - region->m_Rect.left);
    if (left >= region->m_Rect.right) *x1 += delta;
    if (right >= region->m_Rect.right) *x2 += delta;
  }
}

void CQuarnRep::DrawItem(HDC dc, CRepItem& item, LONG left, LONG top, LONG x1, LONG x2,
                         const BandColours& band, CPageState& s, LONG crosstab) {
  const COLORREF old_back = GetBkColor(dc), old_fore = GetTextColor(dc);
  BandColours colours = band;
  if (item.m_pFont) {
    colours.back = Accepted(item.m_pFont->m_BgColor, 0xFFFFFF);
    colours.fore = Accepted(item.m_pFont->m_FgColor, 0);
    SetBkColor(dc, colours.back);
    SetTextColor(dc, colours.fore);
  }
  HPEN pen = nullptr;
  HGDIOBJ old_pen = nullptr;
  if (item.m_PenSet) {
    pen = CreateItemPen(item);
    old_pen = SelectObject(dc, pen);
    colours.pen_style = item.m_PenStyle;
    colours.pen_width = item.m_PenWidth;
  }
  RECT r{left + x1, top + item.m_Rect.top, left + x2, top + item.m_Rect.bottom};
  HFONT font = nullptr;
  HGDIOBJ old_font = nullptr;
  // The item's font for its text: its own, or the defaults it then keeps; in a cross-tab
  // repetition an item without one keeps the band's.
  auto select_font = [&] {
    if (crosstab > 0) {
      if (!item.m_pFont) return;
      if (rules_.crosstab_font_by_size && item.m_pFont->m_Size <= 0) return;
    }
    CRepFont& f = item.EnsureFont();
    colours.back = Accepted(f.m_BgColor, 0xFFFFFF);
    colours.fore = Accepted(f.m_FgColor, 0);
    SetBkColor(dc, colours.back);
    SetTextColor(dc, colours.fore);
    font = CreateItemFont(f);
    old_font = SelectObject(dc, font);
  };
  auto inset = [&] {
    if (rules_.inset_bordered_only && !item.m_Border) return;
    if (item.m_Align == -1) r.left += item.GetMarginX();
    if (item.m_Align == 1) r.right -= item.GetMarginX();
  };
  const bool line_breaks = item.m_CRFlag != 0 && !rules_.ignore_line_breaks && crosstab == 0;
  switch (item.m_Type) {
    case kItemLine: {
      const LONG copies = colours.pen_style != 0 ? colours.pen_width + 1 : 1;
      for (LONG k = 0; k < copies; ++k) {
        MoveToEx(dc, r.left, r.top + k, nullptr);
        LineTo(dc, r.right, r.bottom + k);
      }
      break;
    }
    case kItemText: {
      select_font();
      if (item.m_Border) DrawBox(dc, r, colours.back);
      inset();
      const std::u16string text = ReplacePageMarkers(item.GetId(), s.page, page_count_);
      DrawItemText(dc, item, r, text, line_breaks);
      break;
    }
    case kItemImage:
      if (s.blank) break;
      if (item.m_Border) DrawBox(dc, r, colours.back);
      DrawImage(dc, item, r, s);
      break;
    case kItemBox:
      DrawBox(dc, r, colours.back);
      break;
    case kItemExtra: {
      if (crosstab > 0 && rules_.crosstab_dc_brush) {
        Ellipse(dc, r.left, r.top, r.right, r.bottom);
        break;
      }
      HBRUSH brush = CreateSolidBrush(colours.back);
      HGDIOBJ old_brush = SelectObject(dc, brush);
      Ellipse(dc, r.left, r.top, r.right, r.bottom);
      SelectObject(dc, old_brush);
      DeleteObject(brush);
      break;
    }
    case kItemColumn:
    case kItemSum: {
      if (item.GetId().empty()) break;
      select_font();
      if (item.m_Border) DrawBox(dc, r, colours.back);
      inset();
      if (s.blank) break;
      if (item.m_Type == kItemSum) {
        auto value = AggregateItemText(item);
        if (!value) {
          const UINT align = SetTextAlign(dc, TA_CENTER);
          OutText(dc, u"#####", kOutTextOut, 0,
                  POINT{left + item.m_Rect.left, top + item.m_Rect.top}, nullptr);
          SetTextAlign(dc, align);
        } else {
          DrawItemText(dc, item, r, *value, false);
        }
      } else if (crosstab > 0) {
        const auto name = ExpandCrosstabName(item.GetId(), crosstab);
        DrawItemText(dc, item, r, GetItemText(*name, s, item.GetMask(), item.GetDec(), true),
                     line_breaks);
      } else {
        DrawItemText(dc, item, r,
                     GetItemText(item.GetId(), s, item.GetMask(), item.GetDec(), false),
                     line_breaks);
      }
      break;
    }
    default:
      break;
  }
  if (font) {
    SelectObject(dc, old_font);
    DeleteObject(font);
  }
  if (pen) {
    SelectObject(dc, old_pen);
    DeleteObject(pen);
  }
  SetBkColor(dc, old_back);
  SetTextColor(dc, old_fore);
}

void CQuarnRep::DrawItemText(HDC dc, const CRepItem& item, const RECT& rect,
                             const std::optional<std::u16string>& text, bool line_breaks) {
  if (item.m_VMode) {
    if (text) DrawVerticalText(dc, rect, *text, item.m_Align + 1, item.m_VAlign + 1);
    return;
  }
  DrawTextItem(dc, rect, text, item.m_Align + 1, item.m_VAlign + 1, item.m_MultiLine != 0,
               line_breaks);
}

int CQuarnRep::DrawCrosstabRegion(HDC dc, int opening, LONG end, LONG left, LONG top,
                                  const BandColours& band, std::vector<int>& drawn, int,
                                  CPageState& s) {
  int index = -1;
  for (int r = 0; r < regions_.GetCount() && index < 0; ++r)
    if (regions_[r]->m_ItemRegion && regions_[r]->m_Start == opening) index = r;
  if (index < 0) return opening;
  CRepInfo& region = *regions_[index];
  const LONG width = region.m_Rect.right - region.m_Rect.left;
  LONG offset = 0;
  for (int earlier : drawn) {
    const CRepInfo* o = regions_[earlier];
    offset += o->m_CrosstabWidth - (o->m_Rect.right - o->m_Rect.left);
  }
  drawn.push_back(index);
  const LONG keys = std::max<LONG>(CountCrosstabKeys() - 1, 0);
  const LONG last = std::min<LONG>(region.m_End, std::min<LONG>(end, items_.GetCount()));
  for (LONG n = 1; n <= keys; ++n) {
    for (LONG k = region.m_Start; k < last; ++k) {
      CRepItem* item = items_.GetAt(static_cast<int>(k));
      if (!item || item->m_Kind != kKindDrawing) continue;
      if (suppress_ && item->GetSuppLevel() > s.change_level) continue;
      DrawItem(dc, *item, left, top, item->m_Rect.left + offset, item->m_Rect.right + offset, band,
               s, n);
    }
    offset += width;
  }
  region.m_CrosstabWidth = keys * width;
  return static_cast<int>(region.m_End - 1);
}

void CQuarnRep::DrawBox(HDC dc, const RECT& r, COLORREF colour) {
  if (options_.transparent) {
    MoveToEx(dc, r.left, r.top, nullptr);
    LineTo(dc, r.right, r.top);
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left, r.bottom);
    LineTo(dc, r.left, r.top);
    return;
  }
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old = SelectObject(dc, brush);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, old);
  DeleteObject(brush);
}

// ---- Images ----

void CQuarnRep::DrawBitmapBytes(HDC dc, const std::vector<uint8_t>& bytes, const RECT& rect,
                                SIZE* pixels) {
  plat::CComPtr<IPicture> picture;
  if (FAILED(plat::gdi::LoadPicture(bytes, &picture)) || !picture) return;
  SHORT type = 0;
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  if (FAILED(picture->get_Type(&type)) || type != PICTYPE_BITMAP) return;
  picture->get_Width(&w);
  picture->get_Height(&h);
  if (pixels) {
    // Only the size is wanted: the caller places the box first.
    pixels->cx = MulDiv(w, 96, 2540);
    pixels->cy = MulDiv(h, 96, 2540);
    return;
  }
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  LPtoDP(dc, corners, 2);
  // The whole device context comes back afterwards: a scaled mapping mode keeps its
  // extents only so.
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  DPtoLP(dc, corners, 2);
  picture->Render(dc, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                  corners[1].y - corners[0].y, 0, h, w, -h, nullptr);
  RestoreDC(dc, saved);
}

void CQuarnRep::DrawImage(HDC dc, const CRepItem& item, const RECT& rect, const CPageState& s) {
  const std::u16string& source = item.GetId();
  if (!source.empty() && source[0] == u'@') {
    DrawPageObjectImage(dc, std::u16string_view(source).substr(1), rect);
    return;
  }
  if (!images_) return;
  std::u16string url = source;
  if (auto value = GetItemText(source, s, u"", -1, false); value && *value != u" ") url = *value;
  const std::vector<uint8_t>* data = images_->GetData(images_->Find(url));
  if (!data || data->empty()) return;
  DrawBitmapBytes(dc, *data, rect, nullptr);
}

void CQuarnRep::DrawPageObjectImage(HDC dc, std::u16string_view id, const RECT& rect) {
  if (!owner_) return;
  plat::CComPtr<IDispatch> object = owner_->FindPageObject(id);
  if (!object) return;
  auto fail = [&](HRESULT hr) {
    DispErrorText([&](long code, std::u16string_view text) { owner_->ReportError(code, text); },
                  hr);
  };
  std::u16string name = u"MetaImage";
  LPOLESTR names[] = {name.data()};
  DISPID dispid = 0;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid);
  if (FAILED(hr)) return fail(hr);
  plat::CComVariant result;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  hr = object->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
  if (FAILED(hr)) return fail(hr);
  IUnknown* unknown = result.vt == VT_DISPATCH  ? result.pdispVal
                      : result.vt == VT_UNKNOWN ? result.punkVal
                                                : nullptr;
  plat::CComPtr<IPicture> picture = plat::ComQuery<IPicture>(unknown);
  if (!picture) return;
  // Every picture here is a bitmap: the page object's image is drawn as one.
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  LPtoDP(dc, corners, 2);
  // The whole device context comes back afterwards: a scaled mapping mode keeps its
  // extents only so.
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  DPtoLP(dc, corners, 2);
  picture->Render(dc, corners[0].x, corners[0].y, corners[1].x - corners[0].x,
                  corners[1].y - corners[0].y, 0, h, w, -h, nullptr);
  RestoreDC(dc, saved);
}

// ---- Text layouts ----

int CQuarnRep::DrawTextItem(HDC dc, const RECT& R, const std::optional<std::u16string>& text,
                            int align, int valign, bool multi_line, bool line_breaks) {
  if (!text || !dc) return 0;
  const LONG L = R.left, T = R.top, Rt = R.right, B = R.bottom;
  RECT w{L + kInset, T, Rt - kInset, B};
  if (multi_line) {
    const UINT old_align = SetTextAlign(dc, TA_LEFT);
    RECT m = w;
    DrawTextW(dc, text->c_str(), -1, &m, DT_CALCRECT | DT_WORDBREAK);
    const LONG mh = m.bottom - m.top, ih = B - T;
    if (valign == 2 && ih < mh) {
      w.top = B - mh + kInset;
      w.bottom = B + kInset;
    } else if (valign == 0 || ih >= mh) {
      w.top = T - kInset;
      w.bottom = B + kInset;
    } else {
      w.top = T + (ih - mh) / 2;
      w.bottom = B - (ih - mh) / 2;
    }
    w.left = L + kInset;
    w.right = Rt - kInset;
    const UINT flags = DT_NOPREFIX | DT_WORDBREAK |
                       (align == 1   ? DT_CENTER
                        : align == 2 ? DT_RIGHT
                                     : 0);
    OutText(dc, *text, kOutDrawText, flags, POINT{0, 0}, &w);
    SetTextAlign(dc, old_align);
    return 0;
  }
  if (line_breaks) {
    std::u16string copy = *text;
    DrawTextLines(dc, R, copy, align, valign);
    return 0;
  }
  LONG x = L + kInset;
  UINT ta = TA_LEFT;
  if (align == 1) {
    x = (L + Rt) / 2;
    ta = TA_CENTER;
  } else if (align == 2) {
    x = Rt - kInset;
    ta = TA_RIGHT;
  }
  const RECT c{w.left, T + kInset, w.right, B - kInset};
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  const LONG th = tm.tmHeight;
  LONG y = c.top - 6;
  if (valign == 1) {
    y = (c.top + c.bottom + th) / 2;
  } else if (valign == 2) {
    const LONG d = c.bottom + th;
    y = d < c.top ? d + 6 : c.top - 6;
  }
  const UINT old_align = SetTextAlign(dc, ta);
  OutText(dc, *text, kOutExtTextOut, ETO_CLIPPED, POINT{x, y}, &c);
  SetTextAlign(dc, old_align);
  return 0;
}

void CQuarnRep::DrawTextLines(HDC dc, const RECT& R, std::u16string_view text, int align,
                              int valign) {
  std::vector<std::u16string> lines(1);
  for (char16_t c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      lines.emplace_back();
      continue;
    }
    lines.back().push_back(c);
  }
  if (lines.back().empty()) lines.pop_back();
  if (lines.empty()) return;
  const LONG L = R.left, T = R.top, Rt = R.right, B = R.bottom;
  const UINT old_align = SetTextAlign(dc, TA_LEFT);
  RECT m{L + kInset, T, Rt - kInset, B};
  DrawTextW(dc, lines[0].c_str(), -1, &m, DT_CALCRECT);
  const LONG lh = m.bottom - m.top;
  const LONG total = static_cast<LONG>(lines.size()) * lh;
  const LONG ih = B - T;
  LONG y = T - kInset;
  if (valign == 2) {
    y = ih < total ? B - total + kInset : T - kInset;
  } else if (valign == 1) {
    if (ih >= total)
      y = T - kInset;
    else
      y = ih != lh ? T + (ih - total) / 2 : T;
  }
  const UINT flags = align == 1 ? DT_CENTER : align == 2 ? DT_RIGHT : 0;
  for (const std::u16string& line : lines) {
    if (y + lh < B) break;  // a line that would end below the item is dropped
    const RECT box{L + kInset, y, Rt - kInset, y + lh};
    OutText(dc, line, kOutDrawText, flags, POINT{0, 0}, &box);
    y += lh;
  }
  SetTextAlign(dc, old_align);
}

int CQuarnRep::DrawVerticalText(HDC dc, const RECT& R, std::u16string_view text, int align,
                                int valign) {
  if (!dc || text.empty()) return 0;
  const LONG L = R.left, T = R.top, Rt = R.right, B = R.bottom;
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  const LONG th = std::max<LONG>(tm.tmHeight, 1);
  // Columns by the wrap rule: a character whose cursor, two cells further down, would lie
  // below the item ends its column.
  struct Column {
    size_t first = 0;
    size_t count = 0;
    LONG width = 0;
  };
  std::vector<Column> columns(1);
  LONG cursor = T - kInset;
  for (size_t i = 0; i < text.size(); ++i) {
    Column& col = columns.back();
    if (col.count == 0) col.first = i;
    ++col.count;
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, &text[i], 1, &size);
    col.width = std::max(col.width, size.cx);
    const LONG before = cursor;
    cursor -= th;
    if (before - 2 * th < B + kInset && i + 1 < text.size()) {
      columns.emplace_back();
      cursor = T - kInset;
    }
  }
  LONG x = L + kInset;
  if (align != 0) {
    LONG total = 0;
    for (const Column& c : columns) total += c.width + kInset;
    const LONG room = Rt - L - 2 * kInset;
    if (total < room) x = align == 2 ? Rt - total - kInset : L + (room - total) / 2 + kInset;
  }
  for (const Column& col : columns) {
    if (x + col.width + kInset > Rt) break;
    const LONG height = th * static_cast<LONG>(col.count);
    LONG y = T - kInset;
    if (valign == 1) {
      y = T - kInset + std::min<LONG>(0, ((B + kInset) + height - (T - kInset)) / 2);
    } else if (valign == 2) {
      if ((B + kInset) + height < T - kInset) y = (B + kInset) + height;
    }
    for (size_t i = col.first; i < col.first + col.count; ++i) {
      RECT cell{x, y, x + col.width + kInset, B + kInset};
      DrawTextW(dc, &text[i], 1, &cell, DT_CENTER);
      y -= th;
    }
    x += col.width + kInset;
  }
  return 0;
}

// ---- Page background ----

void CQuarnRep::PlaceBackground(RECT* box, LONG a, LONG b, const CPageState& s) const {
  LONG pw = 0, ph = 0;
  settings_.GetPaperSize(&pw, &ph);
  pw = std::labs(pw);
  ph = std::labs(ph);
  a = std::labs(a);
  b = std::labs(b);
  const LONG ml = settings_.m_MargineX - s.x_offset;
  const LONG mt = settings_.m_MargineY - s.y_offset;
  enum Side { kLow, kHigh, kMiddle };
  auto xs = [&](Side side, LONG* l, LONG* r) {
    if (side == kLow) {
      *l = ml;
      *r = ml + a;
    } else if (side == kHigh) {
      *l = pw - ml - 100 - a;
      *r = pw - ml - 100;
    } else {
      *l = (pw - 100) / 2 - a / 2;
      *r = (pw - 100) / 2 + a / 2;
    }
  };
  auto ys = [&](Side side, LONG* t, LONG* btm) {
    if (side == kLow) {
      *t = -mt;
      *btm = -mt - b;
    } else if (side == kHigh) {
      *t = mt - ph + 100 + b;
      *btm = mt - ph + 100;
    } else {
      *t = -std::labs((ph - 100) / 2 - b / 2);
      *btm = -std::labs((ph - 100) / 2 + b / 2);
    }
  };
  // Per position: the x side (left, right, centre) and the y side (top, bottom, centre).
  static constexpr Side kPlaces[9][2] = {{kHigh, kHigh},   {kMiddle, kMiddle}, {kMiddle, kLow},
                                         {kMiddle, kHigh}, {kLow, kMiddle},    {kHigh, kMiddle},
                                         {kLow, kLow},     {kHigh, kLow},      {kLow, kHigh}};
  const CRepBackground* bg = options_.background;
  const LONG pos = bg && bg->position >= 0 && bg->position <= 8 ? bg->position : kPosCenter;
  xs(kPlaces[pos][0], &box->left, &box->right);
  ys(kPlaces[pos][1], &box->top, &box->bottom);
}

int CQuarnRep::DrawBackground(HDC dc, const CPageState& s) {
  const CRepBackground* bg = options_.background;
  if (!dc || !bg || bg->source.empty()) return 1;
  if (bg->kind == kBackgroundText) {
    LOGFONTW lf{};
    std::u16string face = bg->face;
    if (face.empty()) {
      static const CMsgResource messages;
      WCHAR buffer[LF_FACESIZE] = {};
      messages.LoadMessage(page_code_page_, kMsgBackgroundFace, buffer, LF_FACESIZE);
      face = buffer;
    }
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    lf.lfHeight = bg->height;
    lf.lfCharSet = CodePageToCharset(page_code_page_);
    if (!FaceExists(lf)) lf.lfCharSet = DEFAULT_CHARSET;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old_font = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, bg->source.c_str(), static_cast<int>(bg->source.size()), &size);
    RECT box;
    PlaceBackground(&box, size.cx, size.cy, s);
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const LONG colour = ParseColor(bg->colour.c_str(), 1);
    const COLORREF old_colour = SetTextColor(dc, colour < 0 ? 0 : static_cast<COLORREF>(colour));
    const UINT old_align = SetTextAlign(dc, TA_LEFT);
    OutText(dc, bg->source, kOutDrawText, DT_NOPREFIX | DT_VCENTER | DT_CENTER, POINT{0, 0}, &box);
    SetTextAlign(dc, old_align);
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
    SelectObject(dc, old_font);
    DeleteObject(font);
    return 1;
  }
  if (bg->kind != kBackgroundImage) return 1;
  if (!images_) return 0;
  std::u16string url = bg->source;
  if (auto value = GetItemText(bg->source, s, u"", -1, false); value && *value != u" ")
    url = *value;
  const std::vector<uint8_t>* data = images_->GetData(images_->Find(url));
  if (!data || data->empty()) return 0;
  SIZE pixels{0, 0};
  DrawBitmapBytes(dc, *data, RECT{}, &pixels);
  if (pixels.cx <= 0 || pixels.cy <= 0) return 0;
  // The bitmap's pixels count as 0.1 mm each.
  RECT box;
  PlaceBackground(&box, pixels.cx, pixels.cy, s);
  DrawBitmapBytes(dc, *data, box, nullptr);
  return 1;
}
