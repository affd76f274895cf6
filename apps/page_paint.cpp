// The page body as the browser paints it under the windows (see page_paint.h).
#include "apps/page_paint.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/com/class_registry.h"
#include "platform/com/ole_control.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/sys/files.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/element_place.h"
#include "platform/web/html_page.h"
#include "platform/web/url.h"

namespace page_paint {
namespace {

// A border wider than this is drawn this wide.
constexpr int kMaxBorder = 32;
// Image files a page may show, read whole.
constexpr size_t kMaxImageFile = size_t{16} << 20;
// The look of an OBJECT whose control could not be created.
constexpr COLORREF kPlaceholderFill = 0x00C0C0C0;
constexpr COLORREF kPlaceholderFrame = 0x00808080;
// The ambient font when the setting "ambient_font" names none ("face,points").
constexpr std::string_view kDefaultAmbientFont = "Tahoma,9";
// Elements whose direct text the page shows at their places.
constexpr std::u16string_view kTextTags[] = {u"SPAN", u"DIV", u"LABEL", u"P", u"FONT", u"TD"};

std::string Utf8(std::u16string_view text) { return plat::utf8::FromUtf16(text); }

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (low(a[i]) != low(b[i])) return false;
  }
  return true;
}

long Number(std::u16string_view text) {
  std::string digits = Utf8(text.substr(0, 12));
  return std::strtol(digits.c_str(), nullptr, 10);
}

// A border from "border" ("1px solid #808080") or "border-width" and "border-color".
bool Border(const plat::web::Element& element, int* width, COLORREF* colour) {
  std::u16string style = element.GetAttribute(u"style");
  *width = 0;
  *colour = 0;
  if (std::optional<std::u16string> border = plat::web::StyleValue(style, u"border")) {
    size_t at = 0;
    while (at < border->size()) {
      size_t end = border->find(u' ', at);
      if (end == std::u16string::npos) end = border->size();
      std::u16string_view word = std::u16string_view(*border).substr(at, end - at);
      if (!word.empty() && word[0] >= u'0' && word[0] <= u'9')
        *width = static_cast<int>(Number(word));
      if (std::optional<COLORREF> c = plat::web::CssColour(word)) *colour = *c;
      at = end + 1;
    }
  }
  if (std::optional<std::u16string> w = plat::web::StyleValue(style, u"border-width"))
    *width = static_cast<int>(Number(*w));
  if (std::optional<std::u16string> c = plat::web::StyleValue(style, u"border-color"))
    *colour = plat::web::CssColour(*c).value_or(*colour);
  *width = std::clamp(*width, 0, kMaxBorder);
  return *width > 0;
}

HFONT AmbientFont() {
  std::string setting = plat::settings::Get("ambient_font", kDefaultAmbientFont);
  size_t comma = setting.find(',');
  std::string face = setting.substr(0, comma);
  long points =
      comma == std::string::npos ? 9 : std::strtol(setting.c_str() + comma + 1, nullptr, 10);
  points = std::clamp(points, 4L, 72L);
  LOGFONTW font;
  font.lfHeight = -MulDiv(static_cast<int>(points), 96, 72);
  font.lfWeight = 400;
  font.lfCharSet = DEFAULT_CHARSET;
  std::u16string wide = plat::utf8::ToUtf16(face);
  std::copy_n(wide.begin(), std::min<size_t>(wide.size(), LF_FACESIZE - 1), font.lfFaceName);
  return CreateFontIndirectW(&font);
}

void PaintImage(HDC dc, const RECT& r, const plat::web::Element& element,
                const plat::web::Document& page) {
  std::u16string src = element.GetAttribute(u"src");
  if (src.empty()) return;
  std::optional<std::string> path = plat::web::FileUrlPath(plat::web::CombineUrl(page.Url(), src));
  if (!path) return;  // only the page's own files: a picture is not fetched while painting
  std::optional<std::string> bytes = plat::files::ReadWhole(*path, kMaxImageFile);
  if (!bytes) return;
  plat::CComPtr<IPicture> picture;
  auto data = std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  if (FAILED(plat::gdi::LoadPicture(data, &picture)) || !picture) return;
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  picture->Render(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, h, w, -h, nullptr);
}

void PaintText(HDC dc, const RECT& r, const plat::web::Element& element, HFONT font) {
  std::u16string style = element.GetAttribute(u"style");
  if (std::optional<std::u16string> back = plat::web::StyleValue(style, u"background-color")) {
    if (std::optional<COLORREF> c = plat::web::CssColour(*back)) {
      HBRUSH brush = CreateSolidBrush(*c);
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    }
  }
  RECT inside = r;
  int width = 0;
  COLORREF colour = 0;
  if (Border(element, &width, &colour)) {
    HBRUSH brush = CreateSolidBrush(colour);
    for (int i = 0; i < width; ++i) {
      RECT ring{r.left + i, r.top + i, r.right - i, r.bottom - i};
      if (ring.right <= ring.left || ring.bottom <= ring.top) break;
      FrameRect(dc, &ring, brush);
    }
    DeleteObject(brush);
    inside = RECT{r.left + width, r.top + width, r.right - width, r.bottom - width};
  }
  const std::u16string& text = element.Text();
  if (text.empty()) return;
  COLORREF ink = 0;
  if (std::optional<std::u16string> c = plat::web::StyleValue(style, u"color"))
    ink = plat::web::CssColour(*c).value_or(0);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ink);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside, DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
}

void PaintPlaceholder(HDC dc, const RECT& r, const plat::web::Element& element, HFONT font) {
  HBRUSH fill = CreateSolidBrush(kPlaceholderFill);
  HBRUSH frame = CreateSolidBrush(kPlaceholderFrame);
  FillRect(dc, &r, fill);
  FrameRect(dc, &r, frame);
  DeleteObject(fill);
  DeleteObject(frame);
  std::u16string name = plat::utf8::ToUtf16(ObjectName(element));
  RECT inside{r.left + 4, r.top + 2, r.right - 4, r.bottom - 2};
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0);
  DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &inside,
            DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, old);
}

}  // namespace

bool ElementRect(const plat::web::Element& element, RECT* rect) {
  std::optional<RECT> place = plat::web::ElementPlace(element);
  if (place) *rect = *place;
  return place.has_value();
}

namespace {

std::string ShownClass(std::u16string_view classid) {
  std::u16string shown(classid);
  std::u16string_view guid_text = classid;
  if (guid_text.size() > 6 && SameNoCase(guid_text.substr(0, 6), u"CLSID:"))
    guid_text.remove_prefix(6);
  GUID clsid{};
  OLECHAR* progid = nullptr;
  if (plat::GuidFromText(guid_text, &clsid) && SUCCEEDED(ProgIDFromCLSID(clsid, &progid)) &&
      progid) {
    shown = progid;
    CoTaskMemFree(progid);
  }
  if (shown.empty()) shown = u"no class id";
  return Utf8(shown);
}

}  // namespace

std::string ObjectName(const plat::web::Element& element, ClassNames* seen) {
  const std::u16string classid = element.GetAttribute(u"classid");
  std::string name = Utf8(element.Id()) + " (";
  if (!seen) {
    name += ShownClass(classid);
  } else {
    auto it = seen->find(classid);
    if (it == seen->end()) it = seen->emplace(classid, ShownClass(classid)).first;
    name += it->second;
  }
  return name + ")";
}

HWND ObjectWindow(const plat::web::Element& element) {
  auto window = plat::ComQuery<IOleWindow>(element.Object());
  HWND hwnd = nullptr;
  if (!window || FAILED(window->GetWindow(&hwnd))) return nullptr;
  return hwnd;
}

void PaintPage(HDC dc, const RECT& client, plat::web::Document& page) {
  // The page's colour, as the controls on it are given it (the BODY's style or bgcolor).
  const COLORREF background = page.BackColor().value_or(GetSysColor(COLOR_WINDOW));
  HBRUSH brush = CreateSolidBrush(background);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  HFONT font = AmbientFont();
  for (size_t i = 0; i < page.ElementCount(); ++i) {
    plat::web::Element* element = page.Item(i);
    RECT r;
    if (!ElementRect(*element, &r)) continue;
    if (element->Style().Hidden()) continue;  // script hid it (display none, visibility hidden)
    const std::u16string& tag = element->TagName();
    if (SameNoCase(tag, u"OBJECT")) {
      if (!element->Object()) {
        PaintPlaceholder(dc, r, *element, font);
        continue;
      }
      if (ObjectWindow(*element)) continue;  // the window tree paints it
      auto view = plat::ComQuery<IViewObject>(element->Object());
      if (!view) continue;
      RECTL bounds{r.left, r.top, r.right, r.bottom};
      int saved = SaveDC(dc);
      IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
      RestoreDC(dc, saved);
    } else if (SameNoCase(tag, u"IMG")) {
      PaintImage(dc, r, *element, page);
    } else if (std::any_of(std::begin(kTextTags), std::end(kTextTags),
                           [&](std::u16string_view t) { return SameNoCase(t, tag); })) {
      int saved = SaveDC(dc);
      IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
      PaintText(dc, r, *element, font);
      RestoreDC(dc, saved);
    }
  }
  DeleteObject(font);
}

}  // namespace page_paint
