// Text output and measuring. The recording backend measures with fixed metrics (a cell of
// the font's height; narrow characters half as wide, wide East Asian ones as wide as the
// cell), so layout tests never depend on installed fonts; the raster backend measures with
// pango. DrawText's line breaking is this layer's own, over measured advances.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/gdi/dc.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/raster.h"

namespace plat::gdi::detail {

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

namespace {
int FixedHeight(const LOGFONTW& font) {
  int h = std::abs(font.lfHeight);
  return h == 0 ? 16 : h;
}
}  // namespace

TEXTMETRICW FixedMetrics(const LOGFONTW& font) {
  TEXTMETRICW tm;
  int h = FixedHeight(font);
  tm.tmHeight = h;
  tm.tmDescent = h / 5;
  tm.tmAscent = h - tm.tmDescent;
  tm.tmAveCharWidth = std::max(1, h / 2);
  tm.tmMaxCharWidth = h;
  tm.tmWeight = font.lfWeight ? font.lfWeight : 400;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = font.lfItalic;
  tm.tmUnderlined = font.lfUnderline;
  tm.tmStruckOut = font.lfStrikeOut;
  tm.tmPitchAndFamily = font.lfPitchAndFamily;
  tm.tmCharSet = font.lfCharSet;
  return tm;
}

int FixedCharWidth(const LOGFONTW& font, char16_t c) {
  int h = FixedHeight(font);
  return IsWide(c) ? h : std::max(1, h / 2);
}

}  // namespace plat::gdi::detail

using namespace plat::gdi::detail;

namespace {

std::string Int(long v) { return std::to_string(v); }

DeviceFontMetrics Metrics(DeviceContext& dc) {
  if (dc.backend == plat::gdi::Backend::kRaster) return RasterMetrics(dc);
  TEXTMETRICW tm = FixedMetrics(dc.state.font->font);
  double sx = std::abs(ScaleX(dc)), sy = std::abs(ScaleY(dc));
  return {tm.tmHeight * sy,       tm.tmAscent * sy,      tm.tmDescent * sy, 0,
          tm.tmAveCharWidth * sx, tm.tmMaxCharWidth * sx};
}

// Advances of every UTF-16 unit in device pixels.
std::vector<double> Advances(DeviceContext& dc, std::u16string_view text) {
  std::vector<double> out;
  if (dc.backend == plat::gdi::Backend::kRaster) {
    RasterAdvances(dc, text, &out);
    return out;
  }
  double sx = std::abs(ScaleX(dc));
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool low = c >= 0xDC00 && c < 0xE000 && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00;
    char32_t full = c;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size())
      full = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    out.push_back(low ? 0
                      : (IsWide(full) ? FixedCharWidth(dc.state.font->font, 0x4E00)
                                      : FixedCharWidth(dc.state.font->font, u'a')) *
                            sx);
  }
  return out;
}

double Sum(const std::vector<double>& v, size_t from = 0, size_t to = SIZE_MAX) {
  double s = 0;
  const size_t end = std::min(to, v.size());
  for (size_t i = from; i < end; ++i) s += v[i];
  return s;
}

std::u16string_view View(LPCWSTR text, int count) {
  if (!text) return {};
  if (count < 0) {
    size_t n = 0;
    while (text[n]) ++n;
    return {text, n};
  }
  return {text, static_cast<size_t>(count)};
}

// Draws one run with its reference point at logical (x, y), honouring the alignment and
// the background mode; clip (surface pixels) limits an opaque box. Updates the position.
void Output(DeviceContext& dc, int x, int y, std::u16string_view text, const INT* dx,
            const RECT* opaque, bool clipped) {
  DeviceFontMetrics m = Metrics(dc);
  UINT align = dc.state.align;
  // Per-character advances only when the caller spaces the characters; the run's width only
  // when the alignment, the background or the current position needs it.
  std::vector<double> advances;
  double width = 0;
  bool spaced = dx != nullptr;
  if (spaced) {
    double sx = std::abs(ScaleX(dc));
    for (size_t i = 0; i < text.size(); ++i) advances.push_back(dx[i] * sx);
    width = Sum(advances);
  } else if ((align & (TA_CENTER | TA_UPDATECP)) || (dc.Raster() && dc.state.bk_mode == OPAQUE)) {
    width =
        dc.backend == plat::gdi::Backend::kRaster ? RasterWidth(dc, text) : Sum(Advances(dc, text));
  }
  if (align & TA_UPDATECP) {
    x = dc.state.position.x;
    y = dc.state.position.y;
  }
  PointD p = ToSurface(dc, x, y);
  double left = p.x, top = p.y;
  if ((align & TA_CENTER) == TA_CENTER) {
    left -= width / 2;
  } else if (align & TA_RIGHT) {
    left -= width;
  }
  if ((align & TA_BASELINE) == TA_BASELINE) {
    top -= m.ascent;
  } else if (align & TA_BOTTOM) {
    top -= m.height;
  }
  if (align & TA_UPDATECP) {
    double logical = width / std::abs(ScaleX(dc));
    int move = static_cast<int>(std::lround(logical));
    if ((align & TA_CENTER) != TA_CENTER) dc.state.position.x += (align & TA_RIGHT) ? -move : move;
  }
  if (!dc.Raster()) return;
  dc.SyncIn();
  RegionValue saved_clip = dc.state.clip;
  if (opaque || clipped) {
    RECT s = opaque ? RectToSurface(dc, *opaque) : RECT{};
    if (opaque) {
      auto brush = std::make_shared<Brush>();
      brush->brush = {BS_SOLID, dc.state.bk_colour, 0};
      Shape box;
      box.parts = {{{double(s.left), double(s.top)},
                    {double(s.right), double(s.top)},
                    {double(s.right), double(s.bottom)},
                    {double(s.left), double(s.bottom)}}};
      int rop2 = dc.state.rop2;
      dc.state.rop2 = R2_COPYPEN;
      RasterFill(dc, box, *brush);
      dc.state.rop2 = rop2;
    }
    if (clipped && opaque) {
      cairo_rectangle_int_t r{s.left - dc.origin.x, s.top - dc.origin.y, s.right - s.left,
                              s.bottom - s.top};
      if (!dc.state.clip) {
        dc.state.clip.Reset(cairo_region_create_rectangle(&r));
      } else {
        cairo_region_intersect_rectangle(dc.state.clip.get(), &r);
      }
    }
  }
  if (dc.state.bk_mode == OPAQUE && !opaque) {
    auto brush = std::make_shared<Brush>();
    brush->brush = {BS_SOLID, dc.state.bk_colour, 0};
    Shape box;
    box.parts = {
        {{left, top}, {left + width, top}, {left + width, top + m.height}, {left, top + m.height}}};
    RasterFill(dc, box, *brush);
  }
  RasterText(dc, left, top, text, spaced ? &advances : nullptr);
  dc.state.clip = saved_clip;
  dc.Touched();
}

}  // namespace

BOOL TextOutW(HDC handle, int x, int y, LPCWSTR text, int count) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || count < 0 || (!text && count > 0)) return FALSE;
  std::u16string_view run(text ? text : u"", static_cast<size_t>(count));
  if (dc->recording) Log(*dc, "TextOutW", {LogDc(*dc), Int(x), Int(y), LogText(run)});
  if (dc->metafile) MetaText(*dc, true, x, y, 0, nullptr, run);
  Output(*dc, x, y, run, nullptr, nullptr, false);
  return TRUE;
}

BOOL ExtTextOutW(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || (!text && count > 0)) return FALSE;
  std::u16string_view run(text ? text : u"", count);
  if (dc->recording) {
    std::vector<std::string> args{LogDc(*dc),   Int(x),        Int(y),
                                  Int(options), LogRect(rect), LogText(run)};
    if (dx) {
      std::string spacing = "[";
      for (UINT i = 0; i < count; ++i) {
        if (i) spacing += ' ';
        spacing += Int(dx[i]);
      }
      args.push_back(spacing + "]");
    }
    Log(*dc, "ExtTextOutW", args);
  }
  if (dc->metafile) MetaText(*dc, false, x, y, options, rect, run);
  const RECT* box = rect && (options & (ETO_OPAQUE | ETO_CLIPPED)) ? rect : nullptr;
  if (box && !(options & ETO_OPAQUE)) {
    // Clipped without an opaque box: clip only.
    RegionValue saved = dc->state.clip;
    RECT s = RectToSurface(*dc, *box);
    cairo_rectangle_int_t r{s.left - dc->origin.x, s.top - dc->origin.y, s.right - s.left,
                            s.bottom - s.top};
    if (!dc->state.clip) {
      dc->state.clip.Reset(cairo_region_create_rectangle(&r));
    } else {
      cairo_region_intersect_rectangle(dc->state.clip.get(), &r);
    }
    Output(*dc, x, y, run, dx, nullptr, false);
    dc->state.clip = saved;
    return TRUE;
  }
  Output(*dc, x, y, run, dx, box, options & ETO_CLIPPED);
  return TRUE;
}

BOOL GetTextExtentExPointW(HDC handle, LPCWSTR text, int count, int max_extent, INT* fit, INT* dx,
                           SIZE* size) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || count < 0 || (!text && count > 0) || !size) return FALSE;
  std::u16string_view run(text ? text : u"", static_cast<size_t>(count));
  std::vector<double> advances = Advances(*dc, run);
  double sx = std::abs(ScaleX(*dc)), sy = std::abs(ScaleY(*dc));
  double total = 0;
  int fitted = 0;
  for (size_t i = 0; i < advances.size(); ++i) {
    total += advances[i];
    int logical = static_cast<int>(std::lround(total / sx));
    if (dx) dx[i] = logical;
    if (logical <= max_extent) fitted = static_cast<int>(i) + 1;
  }
  if (fit) *fit = fitted;
  size->cx = static_cast<LONG>(std::lround(total / sx));
  size->cy = static_cast<LONG>(std::lround(Metrics(*dc).height / sy));
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}

BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* out) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !out) return FALSE;
  TEXTMETRICW tm = FixedMetrics(dc->state.font->font);
  if (dc->backend == plat::gdi::Backend::kRaster) {
    DeviceFontMetrics m = RasterMetrics(*dc);
    double sx = std::abs(ScaleX(*dc)), sy = std::abs(ScaleY(*dc));
    tm.tmAscent = static_cast<LONG>(std::lround(m.ascent / sy));
    tm.tmDescent = static_cast<LONG>(std::lround(m.descent / sy));
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = static_cast<LONG>(std::lround(m.internal_leading / sy));
    tm.tmAveCharWidth = static_cast<LONG>(std::lround(m.ave_width / sx));
    tm.tmMaxCharWidth = static_cast<LONG>(std::lround(m.max_width / sx));
  }
  *out = tm;
  return TRUE;
}

int GetTextFaceW(HDC handle, int count, LPWSTR face) {
  DeviceContext* dc = FindDc(handle);
  if (!dc) return 0;
  const WCHAR* name = dc->state.font->font.lfFaceName;
  int n = 0;
  while (n < LF_FACESIZE - 1 && name[n]) ++n;
  if (!face) return n + 1;
  if (count <= 0) return 0;
  int copied = std::min(n, count - 1);
  std::copy(name, name + copied, face);
  face[copied] = 0;
  return copied + 1;
}

// --- DrawText ------------------------------------------------------------------------------

namespace {

struct Line {
  std::u16string text;
  double width = 0;
};

bool IsBreakSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// Removes prefix marks: "&&" is a literal ampersand, "&x" shows x.
std::u16string StripPrefix(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size())
      ++i;
    else if (text[i] == u'&')
      continue;
    out += text[i];
  }
  return out;
}

// Breaks one paragraph into lines no wider than max (device pixels): after spaces, and
// between wide East Asian characters; a word wider than the line stays whole unless
// DT_EDITCONTROL lets it break anywhere.
void BreakParagraph(DeviceContext& dc, std::u16string_view para, double max, UINT format,
                    std::vector<Line>* lines) {
  std::vector<double> adv = Advances(dc, para);
  size_t start = 0;
  while (start < para.size()) {
    double width = 0;
    size_t i = start, last_break = std::u16string_view::npos;
    for (; i < para.size(); ++i) {
      if (width + adv[i] > max && i > start && !IsBreakSpace(para[i])) break;
      width += adv[i];
      bool wide_here = IsWide(para[i]) && !(format & DT_NOFULLWIDTHCHARBREAK);
      bool wide_next =
          i + 1 < para.size() && IsWide(para[i + 1]) && !(format & DT_NOFULLWIDTHCHARBREAK);
      if (IsBreakSpace(para[i]) || wide_here || wide_next) last_break = i + 1;
    }
    size_t end = i;
    if (i < para.size()) {
      if (last_break != std::u16string_view::npos && last_break > start) {
        end = last_break;
      } else if (!(format & DT_EDITCONTROL)) {
        // A word longer than the line: keep it whole up to the next break.
        while (end < para.size() && !IsBreakSpace(para[end])) ++end;
      }
    }
    Line line;
    line.text = std::u16string(para.substr(start, end - start));
    while (!line.text.empty() && IsBreakSpace(line.text.back())) line.text.pop_back();
    line.width = Sum(Advances(dc, line.text));
    lines->push_back(std::move(line));
    start = end;
    while (start < para.size() && IsBreakSpace(para[start])) ++start;
  }
}

// Shortens a line with "..." at its end until it fits.
void EndEllipsis(DeviceContext& dc, Line* line, double max) {
  if (line->width <= max) return;
  std::u16string text = line->text;
  while (!text.empty()) {
    text.pop_back();
    double w = Sum(Advances(dc, text + u"..."));
    if (w <= max) break;
  }
  line->text = text + u"...";
  line->width = Sum(Advances(dc, line->text));
}

}  // namespace

int DrawTextW(HDC handle, LPCWSTR text, int count, RECT* rect, UINT format) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !rect || (!text && count != 0)) return 0;
  std::u16string_view source = View(text, count);
  if (dc->recording)
    Log(*dc, "DrawTextW", {LogDc(*dc), LogText(source), LogRect(rect), Int(format)});
  std::u16string shown = format & DT_NOPREFIX ? std::u16string(source) : StripPrefix(source);
  if (format & DT_EXPANDTABS) {
    std::u16string expanded;
    for (char16_t c : shown)
      expanded += c == u'\t' ? std::u16string(8, u' ') : std::u16string(1, c);
    shown = std::move(expanded);
  }
  DeviceFontMetrics m = Metrics(*dc);
  RECT box = RectToSurface(*dc, *rect);
  double max = box.right - box.left;
  std::vector<Line> lines;
  if (format & DT_SINGLELINE) {
    lines.push_back({shown, Sum(Advances(*dc, shown))});
  } else {
    size_t start = 0;
    while (start <= shown.size()) {
      size_t end = shown.find_first_of(u"\r\n", start);
      std::u16string_view para =
          std::u16string_view(shown).substr(start, end == std::u16string::npos ? end : end - start);
      if ((format & DT_WORDBREAK) && !para.empty()) {
        BreakParagraph(*dc, para, max, format, &lines);
      } else {
        lines.push_back({std::u16string(para), Sum(Advances(*dc, para))});
      }
      if (end == std::u16string::npos) break;
      start =
          end + (shown[end] == u'\r' && end + 1 < shown.size() && shown[end + 1] == u'\n' ? 2 : 1);
    }
  }
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
    for (Line& line : lines) EndEllipsis(*dc, &line, max);
  }
  double widest = 0;
  for (const Line& line : lines) widest = std::max(widest, line.width);
  double height = m.height * static_cast<double>(lines.size());
  double sx = std::abs(ScaleX(*dc)), sy = std::abs(ScaleY(*dc));
  double top = box.top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER)
      top = box.top + ((box.bottom - box.top) - height) / 2;
    else if (format & DT_BOTTOM)
      top = box.bottom - height;
  }
  if (format & DT_CALCRECT) {
    // Widen or narrow to the widest line; the bottom bounds the last line. Logical units
    // keep their direction (a y axis pointing up gives a lower bottom).
    int w = static_cast<int>(std::lround(widest / sx));
    int h = static_cast<int>(std::lround(height / sy));
    rect->right = rect->left + (ScaleX(*dc) < 0 ? -w : w);
    rect->bottom = rect->top + (ScaleY(*dc) < 0 ? -h : h);
    return h;
  }
  if (dc->metafile) {
    // A metafile holds the lines as placed here, each clipped to the rectangle.
    double y = top;
    for (const Line& line : lines) {
      double x = box.left;
      if (format & DT_CENTER)
        x = box.left + (max - line.width) / 2;
      else if (format & DT_RIGHT)
        x = box.right - line.width;
      MetaTextLine(*dc, {x, y}, format & DT_NOCLIP ? nullptr : &box, line.text);
      y += m.height;
    }
  }
  if (dc->Raster()) {
    RegionValue saved = dc->state.clip;
    if (!(format & DT_NOCLIP)) {
      cairo_rectangle_int_t r{box.left - dc->origin.x, box.top - dc->origin.y, box.right - box.left,
                              box.bottom - box.top};
      if (!dc->state.clip)
        dc->state.clip.Reset(cairo_region_create_rectangle(&r));
      else
        cairo_region_intersect_rectangle(dc->state.clip.get(), &r);
    }
    dc->SyncIn();
    double y = top;
    for (const Line& line : lines) {
      double x = box.left;
      if (format & DT_CENTER)
        x = box.left + (max - line.width) / 2;
      else if (format & DT_RIGHT)
        x = box.right - line.width;
      if (dc->state.bk_mode == OPAQUE) {
        auto brush = std::make_shared<Brush>();
        brush->brush = {BS_SOLID, dc->state.bk_colour, 0};
        Shape cell;
        cell.parts = {
            {{x, y}, {x + line.width, y}, {x + line.width, y + m.height}, {x, y + m.height}}};
        RasterFill(*dc, cell, *brush);
      }
      // The line keeps its natural spacing: drawn as one run.
      RasterText(*dc, x, y, line.text, nullptr);
      y += m.height;
    }
    dc->state.clip = saved;
    dc->Touched();
  }
  int logical_height = static_cast<int>(std::lround(height / sy));
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
    return static_cast<int>(std::lround((top + height - box.top) / sy));
  return logical_height;
}
