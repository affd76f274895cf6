// The tree's background picture: BackImage downloaded through the chunk loader (a new URL
// cancels the running download, whose late notices are ignored; the download is bounded),
// decoded into a bitmap, and tiled under the tree's own drawing: every pixel the tree left
// in its background colour shows the tile beneath it.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "listctl/tree/tree_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

// A background download stops at this size: a picture to tile has no need of more.
constexpr ULONGLONG kBackImageMaxBytes = ULONGLONG{16} << 20;
// The bind flags of the background download.
constexpr DWORD kBackImageBindFlags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_DIRECT_READ;

// 0x00BBGGRR to the pixels' 0x00RRGGBB.
uint32_t PixelOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Past the widest label, room for glyphs of the tree view's own texts that reach beyond their
// advance: this many pixels, or two font heights when more.
constexpr LONG kGlyphMargin = 32;

HBITMAP MakeSection(int width, int height, uint32_t** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biBitCount = 32;
  void* raw = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &raw, nullptr, 0);
  *bits = static_cast<uint32_t*>(raw);
  return bitmap;
}

// Whether drawing into the context can stand for drawing off screen and copying: its pixels
// are 32-bit colour and a logical point is the device point.
bool PlainColourTarget(HDC dc) {
  HGDIOBJ target = GetCurrentObject(dc, OBJ_BITMAP);
  BITMAP bitmap{};
  if (!target || GetObjectW(target, sizeof bitmap, &bitmap) != static_cast<int>(sizeof bitmap) ||
      bitmap.bmBitsPixel != 32 || GetMapMode(dc) != MM_TEXT) {
    return false;
  }
  POINT viewport{}, window{};
  return GetViewportOrgEx(dc, &viewport) && GetWindowOrgEx(dc, &window) && viewport.x == 0 &&
         viewport.y == 0 && window.x == 0 && window.y == 0;
}

}  // namespace

HRESULT CLuTreeU::get_BackImage(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(back_image_);
  return S_OK;
}

HRESULT CLuTreeU::put_BackImage(BSTR value) {
  MarkSet(DISPID_TREE_BackImage);
  back_image_ = plat::BstrView(value);
  // A running download is dropped: its late notices reach nobody.
  if (back_loader_) {
    back_loader_->Cancel();
    back_loader_.Release();
  }
  download_.clear();
  if (back_image_.empty()) {
    DeleteBackImage();
    if (tree_) InvalidateRect(tree_, nullptr, TRUE);
    return S_OK;
  }
  back_loader_ = plat::MakeComObject<CChunkUrlLoader>();
  back_loader_->SetOwner(this);
  back_loader_->SetCodePage(code_page_);
  back_loader_->SetBindFlags(kBackImageBindFlags);
  back_loader_->SetEncodingSlot(&text_encoding_);
  back_loader_->SetMaxBytes(kBackImageMaxBytes);
  back_loader_->SetActive(true);
  plat::CComPtr<CChunkUrlLoader> loader = back_loader_;
  if (FAILED(loader->StartAsyncDownload(back_image_, site_, true, false)) && back_loader_ == loader)
    back_loader_.Release();
  return S_OK;
}

void CLuTreeU::OnLoaderData(CChunkUrlLoader* loader, const BYTE* data, DWORD length) {
  if (loader != back_loader_.get()) return;
  if (data || length) {
    download_.insert(download_.end(), data, data + length);
    return;
  }
  back_loader_.Release();
  LoadBackImage(download_);
  download_.clear();
  download_.shrink_to_fit();
  if (tree_) InvalidateRect(tree_, nullptr, TRUE);
}

void CLuTreeU::DeleteBackImage() {
  if (canvas_) DeleteObject(canvas_);
  canvas_ = nullptr;
  canvas_bits_ = nullptr;
  canvas_size_ = SIZE{};
  if (strip_) DeleteObject(strip_);
  strip_ = nullptr;
  strip_size_ = SIZE{};
  if (back_bitmap_) DeleteObject(back_bitmap_);
  back_bitmap_ = nullptr;
  back_width_ = back_height_ = 0;
}

// Bytes that make no bitmap (an icon, no picture, a picture past the loader's pixel limit)
// leave the tree without background.
void CLuTreeU::LoadBackImage(const std::vector<BYTE>& bytes) {
  DeleteBackImage();
  plat::CComPtr<IPicture> picture;
  if (bytes.empty() || FAILED(plat::gdi::LoadPicture(bytes, &picture)) || !picture) return;
  SHORT type = PICTYPE_NONE;
  OLE_HANDLE handle = 0;
  if (FAILED(picture->get_Type(&type)) || type != PICTYPE_BITMAP ||
      FAILED(picture->get_Handle(&handle))) {
    return;
  }
  plat::gdi::Pixels pixels = plat::gdi::ReadPixels(reinterpret_cast<HBITMAP>(handle));
  if (pixels.width <= 0 || pixels.height <= 0) return;
  uint32_t* bits = nullptr;
  back_bitmap_ = MakeSection(pixels.width, pixels.height, &bits);
  if (!back_bitmap_ || !bits) {
    DeleteBackImage();
    return;
  }
  std::memcpy(bits, pixels.argb.data(), pixels.argb.size() * sizeof(uint32_t));
  back_width_ = pixels.width;
  back_height_ = pixels.height;
}

// The columns from the left edge that the tree view paints more than its background into: the
// widest label of the rows in view and a margin (kGlyphMargin). A full-row selection reaches
// the right edge.
LONG CLuTreeU::TreeDrawnWidth(LONG width) const {
  const auto style = static_cast<DWORD>(GetWindowLongW(tree_, GWL_STYLE));
  if ((style & TVS_FULLROWSELECT) && !(style & TVS_HASLINES)) return width;
  LONG right = 0;
  const UINT visible = TreeView_GetVisibleCount(tree_) + 1;
  HTREEITEM item = TreeView_GetFirstVisible(tree_);
  for (UINT n = 0; item && n < visible; ++n, item = TreeView_GetNextVisible(tree_, item)) {
    RECT label;
    if (!TreeView_GetItemRect(tree_, item, &label, TRUE)) return width;
    right = std::max(right, label.right);
  }
  LONG margin = kGlyphMargin;
  LOGFONTW font;
  if (auto handle = reinterpret_cast<HFONT>(SendMessageW(tree_, WM_GETFONT, 0, 0));
      handle && GetObjectW(handle, sizeof font, &font) == static_cast<int>(sizeof font)) {
    margin = std::max<LONG>(margin, 2 * std::abs(font.lfHeight));
  }
  return std::min(width, right + margin);
}

// Lays the tile over the area (the window's own coordinates): band by band of one tile
// height, copied from a strip of two tile heights that holds the tile repeated across the
// window's width (kept while the width and the picture stay).
void CLuTreeU::LayTiles(HDC dc, const RECT& area, const plat::gdi::Pixels& tile, LONG top) {
  if (area.left >= area.right || area.top >= area.bottom) return;
  const int width = canvas_size_.cx;
  if (!strip_ || strip_size_.cx != width || strip_size_.cy != 2 * tile.height) {
    if (strip_) DeleteObject(strip_);
    uint32_t* bits = nullptr;
    strip_ = MakeSection(width, 2 * tile.height, &bits);
    strip_size_ = SIZE{width, 2 * tile.height};
    if (!strip_ || !bits) {
      if (strip_) DeleteObject(strip_);
      strip_ = nullptr;
      return;
    }
    for (int y = 0; y < 2 * tile.height; ++y) {
      const uint32_t* tile_row = &tile.argb[static_cast<size_t>(y % tile.height) * tile.width];
      uint32_t* row = bits + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | (tile_row[x % tile.width] & 0xFFFFFF);
    }
  }
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, strip_);
  // Every band starts a whole number of tile heights below the window's top, so at the same
  // strip row.
  const int phase = static_cast<int>(((-top) % tile.height + tile.height) % tile.height);
  for (LONG y = area.top / tile.height * tile.height; y < area.bottom; y += tile.height) {
    const LONG from = std::max(y, area.top), to = std::min<LONG>(y + tile.height, area.bottom);
    BitBlt(dc, area.left, from, area.right - area.left, to - from, source, area.left,
           phase + static_cast<int>(from - y), SRCCOPY);
  }
  SelectObject(source, old);
  DeleteDC(source);
}

// The tree paints itself off screen; its background-coloured pixels take the tiles (columns
// from the left edge, rows from the top of the first root's row) and the result goes to the
// window within the clip box. Right of the columns the tree view draws into (TreeDrawnWidth) the
// window is all background: when the context's pixels are 32-bit colour and its logical
// origin is its device origin, the tree view paints only those columns, the tile is copied
// straight into the rest (LayTiles), and the styled texts are drawn over the window itself.
// The picture is the same either way.
void CLuTreeU::PaintWithBackImage(HDC given) {
  PAINTSTRUCT ps{};
  HDC dc = given ? given : BeginPaint(tree_, &ps);
  RECT client;
  GetClientRect(tree_, &client);
  const int w = client.right, h = client.bottom;
  if (dc && w > 0 && h > 0) {
    if (!canvas_ || canvas_size_.cx != w || canvas_size_.cy != h) {
      if (canvas_) DeleteObject(canvas_);
      canvas_ = MakeSection(w, h, &canvas_bits_);
      canvas_size_ = SIZE{w, h};
    }
    plat::gdi::Pixels tile = plat::gdi::ReadPixels(back_bitmap_);
    LONG top = 0;
    if (HTREEITEM root = TreeView_GetRoot(tree_)) {
      RECT row;
      if (TreeView_GetItemRect(tree_, root, &row, FALSE)) top = row.top;
    }
    const bool has_tile = canvas_bits_ && tile.width > 0 && tile.height > 0;
    const int drawn = has_tile && PlainColourTarget(dc) ? static_cast<int>(TreeDrawnWidth(w)) : w;
    HDC a = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(a, canvas_);
    if (drawn < w) IntersectClipRect(a, 0, 0, drawn, h);
    CallWindowProcW(tree_proc_, tree_, WM_PAINT, reinterpret_cast<WPARAM>(a), 0);
    GdiFlush();
    // The tree's background colour (the page's, or the window colour when it names none).
    const auto back = static_cast<COLORREF>(SendMessageW(tree_, TVM_GETBKCOLOR, 0, 0));
    const uint32_t window = PixelOf(back == CLR_NONE ? GetSysColor(COLOR_WINDOW) : back);
    if (has_tile) {
      for (int y = 0; y < h; ++y) {
        const int ty = ((y - top) % tile.height + tile.height) % tile.height;
        const uint32_t* tile_row = &tile.argb[static_cast<size_t>(ty) * tile.width];
        uint32_t* row = canvas_bits_ + static_cast<size_t>(y) * w;
        // One tile width at a time, each pixel chosen by a mask without a branch, so that the
        // loop runs on vectors.
        for (int x = 0; x < drawn; x += tile.width) {
          const int n = std::min(tile.width, drawn - x);
          uint32_t* span = row + x;
          for (int k = 0; k < n; ++k) {
            const uint32_t p = span[k];
            const uint32_t mask = 0u - static_cast<uint32_t>((p & 0xFFFFFF) == window);
            span[k] = (p & ~mask) | ((0xFF000000u | (tile_row[k] & 0xFFFFFF)) & mask);
          }
        }
      }
    }
    const bool styled = HasItemStyling();
    // The styled texts go over the composed picture.
    if (styled && drawn == w) DrawStyledItems(a);
    RECT clip;
    if (GetClipBox(dc, &clip) == 0 /* ERROR */) clip = client;
    const LONG copy_right = std::min<LONG>(clip.right, drawn);
    if (copy_right > clip.left)
      BitBlt(dc, clip.left, clip.top, copy_right - clip.left, clip.bottom - clip.top, a, clip.left,
             clip.top, SRCCOPY);
    SelectObject(a, old);
    DeleteDC(a);
    if (drawn < w) {
      LayTiles(dc,
               RECT{std::max<LONG>(drawn, clip.left), std::max<LONG>(0, clip.top),
                    std::min<LONG>(w, clip.right), std::min<LONG>(h, clip.bottom)},
               tile, top);
      if (styled) {
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, 0, 0, w, h);
        DrawStyledItems(dc);
        RestoreDC(dc, saved);
      }
    }
  }
  if (!given) EndPaint(tree_, &ps);
}
