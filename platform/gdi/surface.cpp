// Surfaces, the choice of backend and the recording of calls.
#include "platform/gdi/surface.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/gdi/device_context.h"
#include "platform/gdi/raster.h"
#include "platform/sys/utf8.h"

using namespace plat::gdi::detail;

namespace plat::gdi {
namespace {

std::mutex g_recording_mutex;
std::vector<std::shared_ptr<Recording::State>> g_recordings;

}  // namespace

Backend DefaultBackend() {
  {
    std::lock_guard lock(g_recording_mutex);
    if (!g_recordings.empty()) return Backend::kRecording;
  }
  const char* setting = std::getenv("PLEXO_GDI_BACKEND");
  if (setting && std::strcmp(setting, "recording") == 0) return Backend::kRecording;
  return Backend::kRaster;
}

Backend BackendOf(HDC handle) {
  DeviceContext* dc = FindDc(handle);
  return dc ? dc->backend : DefaultBackend();
}

Recording::Recording() : state_(std::make_shared<State>()) {
  std::lock_guard lock(g_recording_mutex);
  g_recordings.push_back(state_);
}

Recording::~Recording() {
  std::lock_guard lock(g_recording_mutex);
  std::erase(g_recordings, state_);
}

const std::vector<std::string>& Recording::Calls() const { return state_->calls; }

std::string Recording::Text() const {
  std::string text;
  for (const auto& call : state_->calls) text += call + "\n";
  return text;
}

void Recording::Clear() { state_->calls.clear(); }

struct Surface::Impl {
  Backend backend;
  std::shared_ptr<detail::Bitmap> bitmap;
  HBITMAP handle = nullptr;
  std::shared_ptr<Recording::State> recording;
};

Surface::Surface(int width, int height, Backend backend) : impl_(std::make_unique<Impl>()) {
  impl_->backend = backend;
  impl_->handle = CreateBitmap(width > 0 ? width : 1, height > 0 ? height : 1, 1, 32, nullptr);
  impl_->bitmap = FindAs<detail::Bitmap>(impl_->handle, Kind::kBitmap);
  if (backend == Backend::kRaster) {
    impl_->bitmap->fill = 0x00FFFFFF;  // white, made when first drawn or read
  } else {
    std::lock_guard lock(g_recording_mutex);
    impl_->recording =
        g_recordings.empty() ? std::make_shared<Recording::State>() : g_recordings.back();
  }
}

Surface::~Surface() { DeleteObject(impl_->handle); }

int Surface::Width() const { return impl_->bitmap->width; }
int Surface::Height() const { return impl_->bitmap->height; }
Backend Surface::GetBackend() const { return impl_->backend; }

void Surface::Resize(int width, int height) {
  detail::Bitmap& b = *impl_->bitmap;
  width = width > 0 ? width : 1;
  height = height > 0 ? height : 1;
  if (width == b.width && height == b.height) return;
  std::vector<uint32_t> fresh(static_cast<size_t>(width) * height, 0x00FFFFFF);
  if (impl_->backend == Backend::kRaster) {
    const uint32_t* old = b.Data();
    for (int y = 0; y < std::min(height, b.height); ++y)
      std::memcpy(&fresh[size_t(y) * width], old + size_t(y) * b.width,
                  sizeof(uint32_t) * std::min(width, b.width));
  }
  b.ReleaseCairo();
  b.pixels = std::move(fresh);
  b.width = width;
  b.height = height;
}

HDC Surface::CreateDC() {
  RECT all{0, 0, Width(), Height()};
  return CreateDC({0, 0}, all);
}

HDC Surface::CreateDC(POINT origin, const RECT& clip) {
  auto dc = std::make_unique<DeviceContext>();
  dc->backend = impl_->backend;
  dc->target = impl_->bitmap;
  dc->own_surface_dc = true;
  dc->origin = origin;
  cairo_rectangle_int_t r{clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top};
  if (r.width < 0) r.width = 0;
  if (r.height < 0) r.height = 0;
  dc->system_clip.Reset(cairo_region_create_rectangle(&r));
  dc->recording = impl_->recording;
  dc->caps.width = Width();
  dc->caps.height = Height();
  return NewDc(std::move(dc));
}

HBITMAP Surface::Bitmap() const { return impl_->handle; }

bool Surface::SavePng(const std::string& path, std::string* error) const {
  if (impl_->backend != Backend::kRaster) {
    if (error) *error = "a recording surface has no pixels";
    return false;
  }
  return WritePng(*impl_->bitmap, path, error);
}

}  // namespace plat::gdi

std::shared_ptr<plat::gdi::Recording::State> CurrentRecording() {
  std::lock_guard lock(plat::gdi::g_recording_mutex);
  return plat::gdi::g_recordings.empty() ? nullptr : plat::gdi::g_recordings.back();
}

// --- The log -------------------------------------------------------------------------------

namespace plat::gdi::detail {
namespace {

const char* StockName(int index) {
  static const char* const kNames[] = {"WHITE_BRUSH",
                                       "LTGRAY_BRUSH",
                                       "GRAY_BRUSH",
                                       "DKGRAY_BRUSH",
                                       "BLACK_BRUSH",
                                       "NULL_BRUSH",
                                       "WHITE_PEN",
                                       "BLACK_PEN",
                                       "NULL_PEN",
                                       "",
                                       "OEM_FIXED_FONT",
                                       "ANSI_FIXED_FONT",
                                       "ANSI_VAR_FONT",
                                       "SYSTEM_FONT",
                                       "DEVICE_DEFAULT_FONT",
                                       "DEFAULT_PALETTE",
                                       "SYSTEM_FIXED_FONT",
                                       "DEFAULT_GUI_FONT",
                                       "DC_BRUSH",
                                       "DC_PEN"};
  return index >= 0 && index < 20 ? kNames[index] : "";
}

std::string Describe(const Object& object) {
  switch (object.kind) {
    case Kind::kPen: {
      auto& p = static_cast<const Pen&>(object).pen;
      return "{style " + std::to_string(p.lopnStyle) + " width " + std::to_string(p.lopnWidth.x) +
             " " + LogColour(p.lopnColor) + "}";
    }
    case Kind::kBrush: {
      auto& b = static_cast<const Brush&>(object).brush;
      if (b.lbStyle == BS_NULL) return "{null}";
      if (b.lbStyle == BS_PATTERN) return "{pattern}";
      std::string text = "{";
      text += LogColour(b.lbColor);
      if (b.lbStyle == BS_HATCHED) {
        text += " hatch ";
        text += std::to_string(b.lbHatch);
      }
      return text + "}";
    }
    case Kind::kFont: {
      auto& f = static_cast<const Font&>(object).font;
      std::string text = "{";
      text += LogText(f.lfFaceName) + " " + std::to_string(f.lfHeight) + " " +
              std::to_string(f.lfWeight);
      if (f.lfItalic) text += " italic";
      if (f.lfUnderline) text += " underline";
      if (f.lfStrikeOut) text += " strikeout";
      return text + " charset " + std::to_string(f.lfCharSet) + "}";
    }
    case Kind::kBitmap: {
      auto& b = static_cast<const Bitmap&>(object);
      return std::string("{") + std::to_string(b.width) + "x" + std::to_string(b.height) + "x" +
             std::to_string(b.bits_pixel) + "}";
    }
    case Kind::kRegion: {
      cairo_rectangle_int_t e;
      cairo_region_get_extents(static_cast<const Region&>(object).region, &e);
      return std::string("{") + std::to_string(e.x) + "," + std::to_string(e.y) + "," +
             std::to_string(e.x + e.width) + "," + std::to_string(e.y + e.height) + "}";
    }
    case Kind::kPalette:
      return "{}";
  }
  return "{}";
}

const char* Prefix(Kind kind) {
  switch (kind) {
    case Kind::kPen:
      return "pen";
    case Kind::kBrush:
      return "brush";
    case Kind::kFont:
      return "font";
    case Kind::kBitmap:
      return "bitmap";
    case Kind::kRegion:
      return "region";
    case Kind::kPalette:
      return "palette";
  }
  return "object";
}

}  // namespace

void Log(DeviceContext& dc, std::string_view call, const std::vector<std::string>& args) {
  if (!dc.recording) return;
  std::string line(call);
  line += "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) line += ", ";
    line += args[i];
  }
  line += ")";
  dc.recording->calls.push_back(std::move(line));
}

std::string LogDc(DeviceContext& dc) {
  auto& names = dc.recording->names;
  uint64_t key = ~dc.id;  // DC ids live beside object ids
  auto it = names.find(key);
  if (it != names.end()) return it->second;
  std::string name = "dc" + std::to_string(++dc.recording->counters["dc"]);
  names.emplace(key, name);
  return name;
}

std::string LogName(DeviceContext& dc, const Object* object) {
  if (!object) return "null";
  if (object->stock >= 0 && object->stock < 20) return StockName(object->stock);
  if (object->stock >= 100) return "SYSCOLOR_BRUSH" + std::to_string(object->stock - 100);
  auto& names = dc.recording->names;
  if (object->id != 0) {
    auto it = names.find(object->id);
    if (it != names.end()) return it->second;
  }
  std::string prefix = Prefix(object->kind);
  std::string name = prefix + std::to_string(++dc.recording->counters[prefix]);
  if (object->id != 0) names.emplace(object->id, name);
  return name + Describe(*object);
}

std::string LogText(std::u16string_view text) {
  std::string out = "\"";
  for (char c : plat::utf8::FromUtf16(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string LogColour(COLORREF c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
  return text;
}

std::string LogRect(const RECT* r) {
  if (!r) return "null";
  return std::string("(") + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
         std::to_string(r->right) + "," + std::to_string(r->bottom) + ")";
}

}  // namespace plat::gdi::detail
