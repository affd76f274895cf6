// Text on the raster backend: a LOGFONTW becomes a pango font description (the face with
// the sans-serif family behind it, so fontconfig's fallback finds glyphs the face lacks),
// sized in device pixels under the DC's mapping; runs are laid out by pango and drawn by
// cairo with the DC's text colour.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/gdi/raster.h"
#include "platform/gdi/shared_font.h"
#include "platform/sys/utf8.h"

// clang-format off
// glib defines TRUE and FALSE as macros: it comes after the headers that declare them.
#include <pango/pangocairo.h>
// clang-format on

namespace plat::gdi::detail {
namespace {

// Faces the controls name, and what stands in for them here.
struct Substitute {
  const char16_t* face;
  const char* family;
};
constexpr Substitute kSubstitutes[] = {
    {u"", "DejaVu Sans"},
    {u"System", "DejaVu Sans"},
    {u"MS Sans Serif", "DejaVu Sans"},
    {u"MS Shell Dlg", "DejaVu Sans"},
    {u"Tahoma", "DejaVu Sans"},
    {u"Courier", "DejaVu Sans Mono"},
    {u"Fixedsys", "DejaVu Sans Mono"},
    {u"Terminal", "DejaVu Sans Mono"},
    {u"\uad74\ub9bc", "Noto Sans CJK KR"},             // Gulim
    {u"\uad74\ub9bc\uccb4", "Noto Sans Mono CJK KR"},  // GulimChe
    {u"\ub3cb\uc6c0", "Noto Sans CJK KR"},             // Dotum
    {u"\ubc14\ud0d5", "Noto Serif CJK KR"},            // Batang
    {u"Gulim", "Noto Sans CJK KR"},
    {u"Dotum", "Noto Sans CJK KR"},
    {u"MS Gothic", "Noto Sans CJK JP"},
    {u"MS Mincho", "Noto Serif CJK JP"},
    {u"SimSun", "Noto Sans CJK SC"},
    {u"MingLiU", "Noto Sans CJK TC"},
};

// The UTF-8 form of text and, when asked, the byte offset of every UTF-16 unit in it (both
// units of a pair at the pair's offset).
std::string Utf8(std::u16string_view text, std::vector<int>* offsets = nullptr) {
  if (offsets) {
    offsets->clear();
    int at = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t c = text[i];
      offsets->push_back(at);
      bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                  text[i + 1] < 0xE000;
      if (pair) {
        offsets->push_back(at);
        ++i;
      }
      at += pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;  // a lone surrogate becomes U+FFFD
    }
  }
  return plat::utf8::FromUtf16(text);
}

// Texts up to this many bytes keep their layouts, up to this many layouts a thread.
constexpr size_t kKeptLayoutText = 128;
constexpr size_t kKeptLayouts = 512;

const char* LanguageOf(BYTE charset) {
  switch (charset) {
    case HANGUL_CHARSET:
      return "ko";
    case SHIFTJIS_CHARSET:
      return "ja";
    case GB2312_CHARSET:
      return "zh-cn";
    case CHINESEBIG5_CHARSET:
      return "zh-tw";
  }
  return nullptr;
}

struct FontEntry {
  PangoFontDescription* description = nullptr;
  PangoLanguage* language = nullptr;
  DeviceFontMetrics metrics;
};

// Kept layouts are found by font and text without copying the text for the look-up.
struct LayoutKeyView {
  const FontEntry* font = nullptr;
  std::string_view text;
};
struct LayoutOrder {
  using is_transparent = void;
  static LayoutKeyView View(const std::pair<const FontEntry*, std::string>& key) {
    return {key.first, key.second};
  }
  static LayoutKeyView View(const LayoutKeyView& key) { return key; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    const LayoutKeyView x = View(a), y = View(b);
    return x.font != y.font ? std::less<const FontEntry*>()(x.font, y.font) : x.text < y.text;
  }
};

// One pango context per thread, and the fonts it has resolved.
struct TextState {
  PangoFontMap* map = nullptr;
  PangoContext* context = nullptr;
  std::map<std::string, FontEntry> fonts;
  // The font resolved last and its key: a paint asks for one font many times in a row.
  std::string last_key;
  const FontEntry* last_font = nullptr;
  // The layout made last, of last_text in last_layout_font: a text is measured and then
  // drawn, and both use one layout.
  PangoLayout* last_layout = nullptr;
  const FontEntry* last_layout_font = nullptr;
  std::string last_text;
  // Layouts of short texts made before, by font and text: a window paints the same texts
  // again (a list scrolled by a row, an owner's texts over a control's own), and a layout
  // costs far more than a look-up. Emptied when it reaches its bound.
  std::map<std::pair<const FontEntry*, std::string>, PangoLayout*, LayoutOrder> layouts;
  // Advances of short texts measured before, by font and text: controls measure the same few
  // texts (a letter for an item height, captions) in the same fonts again and again, and a
  // layout costs far more than a look-up. Emptied when it reaches its bound.
  std::map<std::pair<const FontEntry*, std::u16string>, std::vector<double>, std::less<>> advances;
  TextState() {
    map = pango_cairo_font_map_new();
    context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(context, 96);
  }
  ~TextState() {
    if (last_layout) g_object_unref(last_layout);
    ForgetLayouts();
    for (auto& [key, entry] : fonts) pango_font_description_free(entry.description);
    g_object_unref(context);
    g_object_unref(map);
  }
  void ForgetLayouts() {
    for (auto& [key, layout] : layouts) g_object_unref(layout);
    layouts.clear();
  }
};

TextState& State() {
  thread_local TextState state;
  return state;
}

}  // namespace

std::string FontFamilies(const LOGFONTW& font) {
  std::u16string_view face(font.lfFaceName);
  for (const Substitute& s : kSubstitutes)
    if (face == s.face) return std::string(s.family) + ",Sans";
  return Utf8(face) + ",Sans";
}

namespace {

DeviceFontMetrics Measure(PangoFontDescription* description, PangoLanguage* language) {
  PangoFontMetrics* m = pango_context_get_metrics(State().context, description, language);
  DeviceFontMetrics out;
  out.ascent = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
  out.descent = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
  out.height = out.ascent + out.descent;
  out.ave_width = pango_font_metrics_get_approximate_char_width(m) / double(PANGO_SCALE);
  out.max_width = out.ave_width * 2;
  pango_font_metrics_unref(m);
  return out;
}

// A new font entry for a LOGFONTW at a scale of logical units to device pixels.
FontEntry NewEntry(const LOGFONTW& font, double scale) {
  FontEntry entry;
  entry.description = pango_font_description_new();
  pango_font_description_set_family(entry.description, FontFamilies(font).c_str());
  int weight = font.lfWeight ? std::clamp<int>(font.lfWeight, 100, 1000) : 400;
  pango_font_description_set_weight(entry.description, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(entry.description,
                                   font.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  if (const char* lang = LanguageOf(font.lfCharSet))
    entry.language = pango_language_from_string(lang);
  // A negative height is the em size; a positive one the cell (ascent plus descent).
  double height = font.lfHeight == 0 ? 16 : std::abs(font.lfHeight) * scale;
  double em = height;
  if (font.lfHeight >= 0) {
    pango_font_description_set_absolute_size(entry.description, 100 * PANGO_SCALE);
    DeviceFontMetrics probe = Measure(entry.description, entry.language);
    if (probe.height > 0) em = height * 100 / probe.height;
  }
  pango_font_description_set_absolute_size(entry.description, em * PANGO_SCALE);
  entry.metrics = Measure(entry.description, entry.language);
  entry.metrics.internal_leading = std::max(0.0, entry.metrics.height - em);
  return entry;
}

const FontEntry& Resolve(DeviceContext& dc) {
  const LOGFONTW& font = dc.state.font->font;
  double scale = std::abs(ScaleY(dc));
  TextState& state = State();
  char key_bytes[sizeof font + sizeof scale];
  std::memcpy(key_bytes, &font, sizeof font);
  std::memcpy(key_bytes + sizeof font, &scale, sizeof scale);
  const std::string_view key(key_bytes, sizeof key_bytes);
  if (state.last_font && key == state.last_key) return *state.last_font;
  auto& fonts = state.fonts;
  auto it = fonts.find(std::string(key));
  if (it == fonts.end()) it = fonts.emplace(std::string(key), NewEntry(font, scale)).first;
  state.last_key = key;
  state.last_font = &it->second;
  return it->second;
}

PangoLayout* Layout(DeviceContext& dc, const std::string& utf8) {
  const FontEntry& font = Resolve(dc);
  TextState& state = State();
  if (state.last_layout && state.last_layout_font == &font && state.last_text == utf8) {
    return PANGO_LAYOUT(g_object_ref(state.last_layout));
  }
  const bool keep = utf8.size() <= kKeptLayoutText;
  if (keep) {
    auto kept = state.layouts.find(LayoutKeyView{&font, utf8});
    if (kept != state.layouts.end()) {
      if (state.last_layout) g_object_unref(state.last_layout);
      state.last_layout = PANGO_LAYOUT(g_object_ref(kept->second));
      state.last_layout_font = &font;
      state.last_text = utf8;
      return PANGO_LAYOUT(g_object_ref(kept->second));
    }
  }
  PangoLayout* layout = pango_layout_new(state.context);
  pango_layout_set_font_description(layout, font.description);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoAttrList* attrs = pango_attr_list_new();
  if (font.language) pango_attr_list_insert(attrs, pango_attr_language_new(font.language));
  const LOGFONTW& lf = dc.state.font->font;
  if (lf.lfUnderline)
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(1));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  if (state.last_layout) g_object_unref(state.last_layout);
  state.last_layout = PANGO_LAYOUT(g_object_ref(layout));
  state.last_layout_font = &font;
  state.last_text = utf8;
  if (keep) {
    if (state.layouts.size() >= kKeptLayouts) state.ForgetLayouts();
    state.layouts.emplace(std::make_pair(&font, utf8), PANGO_LAYOUT(g_object_ref(layout)));
  }
  return layout;
}

// Texts up to this many units are kept with their advances, up to this many texts a thread.
constexpr size_t kKeptAdvanceText = 32;
constexpr size_t kKeptAdvances = 4096;

}  // namespace

DeviceFontMetrics RasterMetrics(DeviceContext& dc) { return Resolve(dc).metrics; }

void RasterAdvances(DeviceContext& dc, std::u16string_view text, std::vector<double>* out) {
  out->assign(text.size(), 0);
  if (text.empty()) return;
  const bool keep = text.size() <= kKeptAdvanceText;
  std::pair<const FontEntry*, std::u16string> key;
  if (keep) {
    key = {&Resolve(dc), std::u16string(text)};
    auto& kept = State().advances;
    if (auto it = kept.find(key); it != kept.end()) {
      *out = it->second;
      return;
    }
  }
  std::vector<int> offsets;
  std::string utf8 = Utf8(text, &offsets);
  PangoLayout* layout = Layout(dc, utf8);
  int width = 0;
  pango_layout_get_size(layout, &width, nullptr);
  // Each unit's advance is the distance from its start to the next character's start; a
  // character pango joins into a cluster with the previous one advances nothing.
  std::vector<double> starts(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, offsets[i], &pos);
    starts[i] = std::min(pos.x, pos.x + pos.width) / double(PANGO_SCALE);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    double next = i + 1 < text.size() ? starts[i + 1] : width / double(PANGO_SCALE);
    if (i + 1 < text.size() && offsets[i + 1] == offsets[i]) next = starts[i];
    (*out)[i] = std::max(0.0, next - starts[i]);
  }
  g_object_unref(layout);
  if (keep) {
    auto& kept = State().advances;
    if (kept.size() >= kKeptAdvances) kept.clear();
    kept.emplace(std::move(key), *out);
  }
}

double RasterWidth(DeviceContext& dc, std::u16string_view text) {
  if (text.empty()) return 0;
  PangoLayout* layout = Layout(dc, Utf8(text));
  int width = 0;
  pango_layout_get_size(layout, &width, nullptr);
  g_object_unref(layout);
  return width / double(PANGO_SCALE);
}

void RasterText(DeviceContext& dc, double x, double y, std::u16string_view text,
                const std::vector<double>* advances) {
  if (text.empty() || NothingShows(dc)) return;
  const FontEntry& font = Resolve(dc);
  cairo_t* cr = Context(dc);
  COLORREF c = dc.state.text_colour;
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  std::vector<double> natural;
  bool own_spacing = false;
  if (advances) {
    RasterAdvances(dc, text, &natural);
    for (size_t i = 0; i < natural.size() && i < advances->size(); ++i)
      if (std::abs(natural[i] - (*advances)[i]) > 0.5) own_spacing = true;
  }
  auto show = [&](std::u16string_view run, double at) {
    PangoLayout* layout = Layout(dc, Utf8(run));
    double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    cairo_move_to(cr, at, y + font.metrics.ascent - baseline);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  };
  if (!own_spacing) {
    show(text, x);
  } else {
    // Given spacing: each character at its own place.
    double at = x;
    for (size_t i = 0; i < text.size(); ++i) {
      size_t n = (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size()) ? 2 : 1;
      show(text.substr(i, n), at);
      for (size_t k = 0; k < n; ++k) at += (*advances)[i + k];
      i += n - 1;
    }
  }
  Finish(dc, cr);
}

}  // namespace plat::gdi::detail

namespace plat::gdi {

// Making the thread's font map starts the configuration's reading on a thread of the text
// library's own; the first measure then waits only for what is left of it.
void StartFontSetup() { detail::State(); }

}  // namespace plat::gdi

// fontconfig keeps its configuration and caches for the life of the process; the leak
// checker is told so rather than reporting them from every program that draws text.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\n";
}
