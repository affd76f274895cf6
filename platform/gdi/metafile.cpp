// The metafile recorder. A metafile as written (little-endian 16-bit words):
//   header, 9 words: mtType 1 (memory), mtHeaderSize 9, mtVersion 0x0300, mtSize (2 words:
//     the whole metafile in words), mtNoObjects (object table slots used), mtMaxRecord (2
//     words: the longest record in words), mtNoParameters 0
//   records: rdSize (2 words: the record in words), rdFunction, parameters; the last record
//     is META_EOF (size 3)
// Points are written y before x, rectangles as bottom, right, top, left, as the format has
// them; coordinates are 16-bit. Objects take the lowest free slot of the object table.
// The recorder writes lazily: before each drawing record the metafile's mapping, modes,
// colours and selected objects are brought up to the DC's.
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/device_context.h"
#include "platform/text/code_page.h"

namespace plat::gdi::detail {

struct MetafileRecorder {
  struct Mapping {
    int mode = MM_TEXT;
    POINT window_org{0, 0};
    POINT viewport_org{0, 0};
    SIZE window_ext{1, 1};
    SIZE viewport_ext{1, 1};
  };
  struct Recorded {
    Mapping mapping;
    int bk_mode = OPAQUE;
    COLORREF bk_colour = 0xFFFFFF;
    COLORREF text_colour = 0;
    UINT align = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN;
    uint64_t pen = 0, brush = 0, font = 0;  // selected object ids; 0: none recorded yet
  };

  MetafileRecorder();
  ~MetafileRecorder();

  void Emit(WORD function, const std::vector<WORD>& params) {
    const uint32_t size = static_cast<uint32_t>(3 + params.size());
    words.push_back(static_cast<WORD>(size & 0xFFFF));
    words.push_back(static_cast<WORD>(size >> 16));
    words.push_back(function);
    words.insert(words.end(), params.begin(), params.end());
    max_record = std::max(max_record, size);
  }

  std::mutex mutex;  // DeleteObject may come from any thread
  std::vector<WORD> words;
  uint32_t max_record = 3;
  std::vector<uint64_t> table;  // object id per slot, 0 when free
  size_t slots_used = 0;
  std::vector<uint64_t> pending_delete;
  Recorded recorded;
  std::vector<Recorded> saved;
};

namespace {

std::mutex g_recorders_mutex;
std::vector<MetafileRecorder*> g_recorders;

std::mutex g_metafiles_mutex;
std::map<uint64_t, std::vector<uint8_t>> g_metafiles;
uint64_t g_next_metafile = 1;

WORD W(long v) {
  return static_cast<WORD>(static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)));
}
WORD Low(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
WORD High(DWORD v) { return static_cast<WORD>(v >> 16); }

// The code page of a font's character set, for the narrow text a metafile holds.
UINT CharsetCodePage(BYTE charset) {
  switch (charset) {
    case 128:
      return 932;
    case 129:
      return 949;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 1:  // DEFAULT_CHARSET: the system's ANSI code page
      return GetACP();
    default:
      return 1252;
  }
}

std::string Narrow(std::u16string_view text, BYTE charset) {
  if (text.empty()) return {};
  const UINT cp = CharsetCodePage(charset);
  const int n = WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0)
    WideCharToMultiByte(cp, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

// Bytes as words, padded with a zero byte to an even length.
void AppendBytes(std::vector<WORD>& params, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const uint8_t a = static_cast<uint8_t>(bytes[i]);
    const uint8_t b = i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) : 0;
    params.push_back(static_cast<WORD>(a | b << 8));
  }
}

double Scale(LONG viewport, LONG window) {
  return window == 0 ? 1.0 : static_cast<double>(viewport) / window;
}

// A DC point in device units (without the device origin) from its logical point.
PointD DevicePoint(const DeviceContext& dc, double x, double y) {
  const PointD p = ToSurface(dc, x, y);
  return {p.x - dc.origin.x, p.y - dc.origin.y};
}

// A device point as a logical point of the metafile's recorded mapping.
POINT Recorded(const MetafileRecorder& m, PointD device) {
  const auto& map = m.recorded.mapping;
  const double sx = Scale(map.viewport_ext.cx, map.window_ext.cx);
  const double sy = Scale(map.viewport_ext.cy, map.window_ext.cy);
  return {static_cast<LONG>(std::lround((device.x - map.viewport_org.x) / sx + map.window_org.x)),
          static_cast<LONG>(std::lround((device.y - map.viewport_org.y) / sy + map.window_org.y))};
}

POINT ToMeta(const DeviceContext& dc, const MetafileRecorder& m, double x, double y) {
  return Recorded(m, DevicePoint(dc, x, y));
}

int FreeSlot(MetafileRecorder& m) {
  for (size_t i = 0; i < m.table.size(); ++i)
    if (m.table[i] == 0) return static_cast<int>(i);
  m.table.push_back(0);
  m.slots_used = std::max(m.slots_used, m.table.size());
  return static_cast<int>(m.table.size() - 1);
}

int SlotOf(const MetafileRecorder& m, uint64_t id) {
  for (size_t i = 0; i < m.table.size(); ++i)
    if (m.table[i] == id) return static_cast<int>(i);
  return -1;
}

// Creates the object in the table when it is not there; returns its slot.
int Create(MetafileRecorder& m, const Object& object) {
  const int existing = SlotOf(m, object.id);
  if (existing >= 0) return existing;
  const int slot = FreeSlot(m);
  m.table[static_cast<size_t>(slot)] = object.id;
  switch (object.kind) {
    case Kind::kPen: {
      const LOGPEN& p = static_cast<const Pen&>(object).pen;
      m.Emit(META_CREATEPENINDIRECT, {static_cast<WORD>(p.lopnStyle), W(p.lopnWidth.x),
                                      W(p.lopnWidth.y), Low(p.lopnColor), High(p.lopnColor)});
      break;
    }
    case Kind::kBrush: {
      const LOGBRUSH& b = static_cast<const Brush&>(object).brush;
      // A pattern brush is written as a solid one of its colour.
      const UINT style = b.lbStyle == BS_SOLID || b.lbStyle == BS_NULL || b.lbStyle == BS_HATCHED
                             ? b.lbStyle
                             : BS_SOLID;
      m.Emit(META_CREATEBRUSHINDIRECT, {static_cast<WORD>(style), Low(b.lbColor), High(b.lbColor),
                                        static_cast<WORD>(b.lbHatch)});
      break;
    }
    case Kind::kFont: {
      const LOGFONTW& f = static_cast<const Font&>(object).font;
      std::vector<WORD> params{W(f.lfHeight), W(f.lfWidth), W(f.lfEscapement), W(f.lfOrientation),
                               W(f.lfWeight)};
      params.push_back(static_cast<WORD>(f.lfItalic | f.lfUnderline << 8));
      params.push_back(static_cast<WORD>(f.lfStrikeOut | f.lfCharSet << 8));
      params.push_back(static_cast<WORD>(f.lfOutPrecision | f.lfClipPrecision << 8));
      params.push_back(static_cast<WORD>(f.lfQuality | f.lfPitchAndFamily << 8));
      size_t n = 0;
      while (n < LF_FACESIZE && f.lfFaceName[n]) ++n;
      std::string face = Narrow(std::u16string_view(f.lfFaceName, n), f.lfCharSet);
      face.resize(32, '\0');
      face[31] = '\0';
      AppendBytes(params, face);
      m.Emit(META_CREATEFONTINDIRECT, params);
      break;
    }
    default:
      break;
  }
  return slot;
}

void Select(MetafileRecorder& m, uint64_t* recorded, const Object& object) {
  if (*recorded == object.id) return;
  const uint64_t previous = *recorded;
  m.Emit(META_SELECTOBJECT, {static_cast<WORD>(Create(m, object))});
  *recorded = object.id;
  // An object deleted while the metafile still had it selected goes now.
  auto it = std::find(m.pending_delete.begin(), m.pending_delete.end(), previous);
  if (previous != 0 && it != m.pending_delete.end()) {
    m.pending_delete.erase(it);
    const int slot = SlotOf(m, previous);
    if (slot >= 0) {
      m.Emit(META_DELETEOBJECT, {static_cast<WORD>(slot)});
      m.table[static_cast<size_t>(slot)] = 0;
    }
  }
}

// Brings the metafile's mapping, modes, colours and objects up to the DC's.
void Sync(DeviceContext& dc, MetafileRecorder& m) {
  const DcState& s = dc.state;
  auto& r = m.recorded;
  // MM_TEXT is never written: drawing in it is recorded in the metafile's own mapping.
  if (s.map_mode != MM_TEXT) {
    auto& map = r.mapping;
    const bool scaled = s.map_mode == MM_ISOTROPIC || s.map_mode == MM_ANISOTROPIC;
    if (map.mode != s.map_mode) {
      m.Emit(META_SETMAPMODE, {static_cast<WORD>(s.map_mode)});
      map.mode = s.map_mode;
      // A fixed mode's own extents; the scaled modes' extents follow below.
      map.window_ext = s.window_ext;
      map.viewport_ext = s.viewport_ext;
      if (scaled) map.window_ext = map.viewport_ext = {0, 0};
    }
    if (map.window_org.x != s.window_org.x || map.window_org.y != s.window_org.y) {
      m.Emit(META_SETWINDOWORG, {W(s.window_org.y), W(s.window_org.x)});
      map.window_org = s.window_org;
    }
    if (scaled && (map.window_ext.cx != s.window_ext.cx || map.window_ext.cy != s.window_ext.cy)) {
      m.Emit(META_SETWINDOWEXT, {W(s.window_ext.cy), W(s.window_ext.cx)});
      map.window_ext = s.window_ext;
    }
    if (map.viewport_org.x != s.viewport_org.x || map.viewport_org.y != s.viewport_org.y) {
      m.Emit(META_SETVIEWPORTORG, {W(s.viewport_org.y), W(s.viewport_org.x)});
      map.viewport_org = s.viewport_org;
    }
    if (scaled &&
        (map.viewport_ext.cx != s.viewport_ext.cx || map.viewport_ext.cy != s.viewport_ext.cy)) {
      m.Emit(META_SETVIEWPORTEXT, {W(s.viewport_ext.cy), W(s.viewport_ext.cx)});
      map.viewport_ext = s.viewport_ext;
    }
  }
  if (r.bk_mode != s.bk_mode) {
    m.Emit(META_SETBKMODE, {static_cast<WORD>(s.bk_mode)});
    r.bk_mode = s.bk_mode;
  }
  if (r.bk_colour != s.bk_colour) {
    m.Emit(META_SETBKCOLOR, {Low(s.bk_colour), High(s.bk_colour)});
    r.bk_colour = s.bk_colour;
  }
  if (r.text_colour != s.text_colour) {
    m.Emit(META_SETTEXTCOLOR, {Low(s.text_colour), High(s.text_colour)});
    r.text_colour = s.text_colour;
  }
  if (r.align != s.align) {
    m.Emit(META_SETTEXTALIGN, {static_cast<WORD>(s.align)});
    r.align = s.align;
  }
  if (r.rop2 != s.rop2) {
    m.Emit(META_SETROP2, {static_cast<WORD>(s.rop2)});
    r.rop2 = s.rop2;
  }
  Select(m, &r.pen, *s.pen);
  Select(m, &r.brush, *s.brush);
  Select(m, &r.font, *s.font);
}

}  // namespace

MetafileRecorder::MetafileRecorder() {
  std::lock_guard lock(g_recorders_mutex);
  g_recorders.push_back(this);
}

MetafileRecorder::~MetafileRecorder() {
  std::lock_guard lock(g_recorders_mutex);
  std::erase(g_recorders, this);
}

void MetaShape(DeviceContext& dc, WORD function, const POINT* points, int count) {
  MetafileRecorder& m = *dc.metafile;
  std::lock_guard lock(m.mutex);
  Sync(dc, m);
  std::vector<POINT> p;
  for (int i = 0; i < count; ++i) p.push_back(ToMeta(dc, m, points[i].x, points[i].y));
  switch (function) {
    case META_MOVETO:
    case META_LINETO:
      m.Emit(function, {W(p[0].y), W(p[0].x)});
      break;
    case META_RECTANGLE:
    case META_ELLIPSE:
    case META_INTERSECTCLIPRECT:
      m.Emit(function, {W(p[1].y), W(p[1].x), W(p[0].y), W(p[0].x)});
      break;
    default: {  // META_POLYLINE, META_POLYGON
      std::vector<WORD> params{W(count)};
      for (const POINT& q : p) params.insert(params.end(), {W(q.x), W(q.y)});
      m.Emit(function, params);
    }
  }
}

void MetaText(DeviceContext& dc, bool plain, int x, int y, UINT options, const RECT* rect,
              std::u16string_view text) {
  MetafileRecorder& m = *dc.metafile;
  std::lock_guard lock(m.mutex);
  Sync(dc, m);
  const std::string bytes = Narrow(text, dc.state.font->font.lfCharSet);
  const POINT at = ToMeta(dc, m, x, y);
  std::vector<WORD> params;
  if (plain) {
    params.push_back(W(static_cast<long>(bytes.size())));
    AppendBytes(params, bytes);
    params.insert(params.end(), {W(at.y), W(at.x)});
    m.Emit(META_TEXTOUT, params);
    return;
  }
  const bool boxed = rect && (options & (ETO_OPAQUE | ETO_CLIPPED));
  params = {W(at.y), W(at.x), W(static_cast<long>(bytes.size())),
            static_cast<WORD>(boxed ? options & (ETO_OPAQUE | ETO_CLIPPED) : 0)};
  if (boxed) {
    const POINT a = ToMeta(dc, m, rect->left, rect->top);
    const POINT b = ToMeta(dc, m, rect->right, rect->bottom);
    params.insert(params.end(), {W(a.x), W(a.y), W(b.x), W(b.y)});
  }
  AppendBytes(params, bytes);
  m.Emit(META_EXTTEXTOUT, params);
}

void MetaTextLine(DeviceContext& dc, PointD device, const RECT* device_clip,
                  std::u16string_view text) {
  MetafileRecorder& m = *dc.metafile;
  std::lock_guard lock(m.mutex);
  Sync(dc, m);
  // A line is placed by its top left corner.
  const UINT align = m.recorded.align;
  if (align != (TA_LEFT | TA_TOP)) m.Emit(META_SETTEXTALIGN, {TA_LEFT | TA_TOP});
  const std::string bytes = Narrow(text, dc.state.font->font.lfCharSet);
  const POINT at = Recorded(m, {device.x - dc.origin.x, device.y - dc.origin.y});
  std::vector<WORD> params{W(at.y), W(at.x), W(static_cast<long>(bytes.size())),
                           static_cast<WORD>(device_clip ? ETO_CLIPPED : 0)};
  if (device_clip) {
    const POINT a = Recorded(
        m, {double(device_clip->left - dc.origin.x), double(device_clip->top - dc.origin.y)});
    const POINT b = Recorded(
        m, {double(device_clip->right - dc.origin.x), double(device_clip->bottom - dc.origin.y)});
    params.insert(params.end(), {W(std::min(a.x, b.x)), W(std::min(a.y, b.y)),
                                 W(std::max(a.x, b.x)), W(std::max(a.y, b.y))});
  }
  AppendBytes(params, bytes);
  m.Emit(META_EXTTEXTOUT, params);
  if (align != (TA_LEFT | TA_TOP)) m.Emit(META_SETTEXTALIGN, {static_cast<WORD>(align)});
}

void MetaSaveDC(DeviceContext& dc) {
  MetafileRecorder& m = *dc.metafile;
  std::lock_guard lock(m.mutex);
  m.Emit(META_SAVEDC, {});
  m.saved.push_back(m.recorded);
}

void MetaRestoreDC(DeviceContext& dc, int level) {
  MetafileRecorder& m = *dc.metafile;
  std::lock_guard lock(m.mutex);
  const int depth = static_cast<int>(m.saved.size());
  const int index = level < 0 ? depth + level : level - 1;
  if (index < 0 || index >= depth) return;
  m.Emit(META_RESTOREDC, {W(level)});
  m.recorded = m.saved[static_cast<size_t>(index)];
  m.saved.resize(static_cast<size_t>(index));
}

void MetaStretchDib(DeviceContext& dc, int x, int y, int w, int h, const std::vector<uint32_t>& rgb,
                    int width, int height) {
  MetafileRecorder& m = *dc.metafile;
  std::lock_guard lock(m.mutex);
  Sync(dc, m);
  const POINT a = ToMeta(dc, m, x, y), b = ToMeta(dc, m, x + w, y + h);
  const size_t stride = ((static_cast<size_t>(width) * 24 + 31) / 32) * 4;
  std::string dib(40 + stride * static_cast<size_t>(height), '\0');
  BITMAPINFOHEADER header;
  header.biWidth = width;
  header.biHeight = height;
  header.biBitCount = 24;
  header.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(height));
  std::memcpy(dib.data(), &header, 40);
  for (int row = 0; row < height; ++row) {
    // Bottom-up rows of blue, green, red.
    char* out = dib.data() + 40 + stride * static_cast<size_t>(height - 1 - row);
    for (int col = 0; col < width; ++col) {
      const uint32_t p = rgb[static_cast<size_t>(row) * width + col];
      out[3 * col] = static_cast<char>(p & 0xFF);
      out[3 * col + 1] = static_cast<char>((p >> 8) & 0xFF);
      out[3 * col + 2] = static_cast<char>((p >> 16) & 0xFF);
    }
  }
  std::vector<WORD> params{Low(SRCCOPY), High(SRCCOPY), DIB_RGB_COLORS, W(height), W(width), 0, 0,
                           W(b.y - a.y), W(b.x - a.x),  W(a.y),         W(a.x)};
  AppendBytes(params, dib);
  m.Emit(META_STRETCHDIB, params);
}

void MetaForget(uint64_t object_id) {
  std::lock_guard lock(g_recorders_mutex);
  for (MetafileRecorder* m : g_recorders) {
    std::lock_guard own(m->mutex);
    const int slot = SlotOf(*m, object_id);
    if (slot < 0) continue;
    const auto& r = m->recorded;
    if (r.pen == object_id || r.brush == object_id || r.font == object_id) {
      m->pending_delete.push_back(object_id);  // deleted once something replaces it
      continue;
    }
    m->Emit(META_DELETEOBJECT, {static_cast<WORD>(slot)});
    m->table[static_cast<size_t>(slot)] = 0;
  }
}

}  // namespace plat::gdi::detail

using namespace plat::gdi::detail;

std::shared_ptr<plat::gdi::Recording::State> CurrentRecording();  // surface.cpp

HDC CreateMetaFileW(LPCWSTR file) {
  if (file) return nullptr;
  auto dc = std::make_unique<DeviceContext>();
  dc->backend = plat::gdi::DefaultBackend();
  if (dc->backend == plat::gdi::Backend::kRecording) dc->recording = CurrentRecording();
  dc->caps.technology = DT_METAFILE;
  dc->metafile = std::make_shared<MetafileRecorder>();
  return NewDc(std::move(dc));
}

HMETAFILE CloseMetaFile(HDC handle) {
  DeviceContext* dc = FindDc(handle);
  if (!dc || !dc->metafile) return nullptr;
  std::vector<uint8_t> bytes;
  {
    MetafileRecorder& m = *dc->metafile;
    std::lock_guard lock(m.mutex);
    m.Emit(META_EOF, {});
    const uint32_t total = static_cast<uint32_t>(9 + m.words.size());
    const std::vector<WORD> header{1,
                                   9,
                                   0x0300,
                                   Low(total),
                                   High(total),
                                   static_cast<WORD>(m.slots_used),
                                   Low(m.max_record),
                                   High(m.max_record),
                                   0};
    bytes.reserve(2 * total);
    for (const std::vector<WORD>* part : {&header, static_cast<const std::vector<WORD>*>(&m.words)})
      for (WORD w : *part) {
        bytes.push_back(static_cast<uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
      }
  }
  DeleteDC(handle);
  std::lock_guard lock(g_metafiles_mutex);
  const uint64_t id = g_next_metafile++;
  g_metafiles.emplace(id, std::move(bytes));
  return reinterpret_cast<HMETAFILE>(static_cast<uintptr_t>(id));
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* data) {
  std::lock_guard lock(g_metafiles_mutex);
  auto it = g_metafiles.find(reinterpret_cast<uintptr_t>(metafile));
  if (it == g_metafiles.end()) return 0;
  const std::vector<uint8_t>& bytes = it->second;
  if (!data || size == 0) return static_cast<UINT>(bytes.size());
  const size_t n = std::min<size_t>(size, bytes.size());
  std::memcpy(data, bytes.data(), n);
  return static_cast<UINT>(n);
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
  std::lock_guard lock(g_metafiles_mutex);
  return g_metafiles.erase(reinterpret_cast<uintptr_t>(metafile)) ? TRUE : FALSE;
}
