// Drives a memory metafile with random drawing calls (mapping, modes, objects made, selected
// and deleted, shapes, texts, DrawText, SaveDC and RestoreDC, blits) and walks the records it
// wrote: the header's sizes agree with the bytes, every record is whole, META_EOF is last.
// Text is measured with the fixed test metrics.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int Int() {
    const int v = static_cast<int16_t>(Byte() | Byte() << 8);
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

uint32_t Word(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Input in(data, size);
  // A bitmap to blit from, painted by the raster backend.
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
  SelectObject(memory, bitmap);
  // The metafile measures text with the fixed metrics of the recording backend: the target
  // is the recorder, not the text layout of the raster backend.
  plat::gdi::Recording fixed_metrics;
  HDC dc = CreateMetaFileW(nullptr);
  std::vector<HGDIOBJ> objects;
  int calls = 0;
  while (in.More() && ++calls < 200) {
    const int a = in.Int(), b = in.Int(), c = in.Int(), d = in.Int();
    switch (in.Byte() % 20) {
      case 0:
        SetMapMode(dc, 1 + in.Byte() % 8);
        break;
      case 1:
        SetWindowExtEx(dc, a, b, nullptr);
        break;
      case 2:
        SetViewportExtEx(dc, a, b, nullptr);
        break;
      case 3:
        SetWindowOrgEx(dc, a, b, nullptr);
        break;
      case 4:
        SetBkMode(dc, 1 + in.Byte() % 2);
        break;
      case 5:
        SetTextColor(dc, static_cast<COLORREF>(a) & 0xFFFFFF);
        break;
      case 6:
        SetTextAlign(dc, in.Byte() & 0x1F);
        break;
      case 7:
        objects.push_back(CreatePen(in.Byte() % 6, a & 0xFF, static_cast<COLORREF>(b)));
        break;
      case 8:
        objects.push_back(CreateSolidBrush(static_cast<COLORREF>(a)));
        break;
      case 9: {
        LOGFONTW lf{};
        lf.lfHeight = a;
        lf.lfCharSet = in.Byte();
        lf.lfFaceName[0] = u'A';
        objects.push_back(CreateFontIndirectW(&lf));
        break;
      }
      case 10:
        if (!objects.empty())
          SelectObject(dc, objects[static_cast<size_t>(in.Byte()) % objects.size()]);
        break;
      case 11:
        if (!objects.empty()) {
          const size_t i = static_cast<size_t>(in.Byte()) % objects.size();
          DeleteObject(objects[i]);
          objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 12:
        Rectangle(dc, a, b, c, d);
        break;
      case 13:
        Ellipse(dc, a, b, c, d);
        break;
      case 14:
        MoveToEx(dc, a, b, nullptr);
        LineTo(dc, c, d);
        break;
      case 15: {
        std::u16string text;
        for (int n = in.Byte() % 12; n > 0; --n) text += static_cast<char16_t>(in.Int());
        if (in.Byte() & 1) {
          TextOutW(dc, a, b, text.c_str(), static_cast<int>(text.size()));
        } else {
          RECT r{a, b, c, d};
          ExtTextOutW(dc, a, b, ETO_CLIPPED, &r, text.c_str(), static_cast<UINT>(text.size()),
                      nullptr);
        }
        break;
      }
      case 16: {
        RECT r{a, b, c, d};
        DrawTextW(dc, u"a b\ncd", -1, &r, in.Byte() & 0x1F);
        break;
      }
      case 17:
        SaveDC(dc);
        break;
      case 18:
        RestoreDC(dc, static_cast<int8_t>(in.Byte()));
        break;
      case 19:
        StretchBlt(dc, a, b, c & 0x3F, d & 0x3F, memory, 0, 0, 8, 8, SRCCOPY);
        break;
    }
  }
  HMETAFILE metafile = CloseMetaFile(dc);
  std::vector<uint8_t> bits(GetMetaFileBitsEx(metafile, 0, nullptr));
  if (bits.size() < 18 ||
      GetMetaFileBitsEx(metafile, static_cast<UINT>(bits.size()), bits.data()) != bits.size())
    __builtin_trap();
  if (2 * (Word(bits, 6) | Word(bits, 8) << 16) != bits.size()) __builtin_trap();
  const uint32_t longest = Word(bits, 12) | Word(bits, 14) << 16;
  size_t at = 18;
  uint32_t last = 0xFFFF, seen = 0;
  while (at < bits.size()) {
    if (at + 6 > bits.size()) __builtin_trap();
    const uint32_t words = Word(bits, at) | Word(bits, at + 2) << 16;
    if (words < 3 || words > longest || at + 2 * size_t{words} > bits.size()) __builtin_trap();
    seen = std::max(seen, words);
    last = Word(bits, at + 4);
    at += 2 * size_t{words};
  }
  if (last != META_EOF || seen != longest) __builtin_trap();
  DeleteMetaFile(metafile);
  for (HGDIOBJ o : objects) DeleteObject(o);
  DeleteDC(memory);
  DeleteObject(bitmap);
  return 0;
}
