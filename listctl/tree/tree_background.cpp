// The tree's background picture: BackImage downloaded through the chunk loader (a new URL
// cancels the running download, whose late notices are ignored; the download is bounded),
// decoded into a bitmap, and tiled under the tree's own drawing: every pixel the tree left
// in the window colour shows the tile beneath it.
#include <algorithm>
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

// The tree paints itself off screen; its window-coloured pixels take the tiles (columns from
// the left edge, rows from the top of the first root's row) and the result goes to the window
// within the clip box.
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
    uint32_t* own = canvas_bits_;
    HDC a = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(a, canvas_);
    CallWindowProcW(tree_proc_, tree_, WM_PAINT, reinterpret_cast<WPARAM>(a), 0);
    GdiFlush();
    const bool styled = HasItemStyling();
    plat::gdi::Pixels tile = plat::gdi::ReadPixels(back_bitmap_);
    LONG top = 0;
    if (HTREEITEM root = TreeView_GetRoot(tree_)) {
      RECT row;
      if (TreeView_GetItemRect(tree_, root, &row, FALSE)) top = row.top;
    }
    const uint32_t window = PixelOf(GetSysColor(COLOR_WINDOW));
    if (own && tile.width > 0 && tile.height > 0) {
      for (int y = 0; y < h; ++y) {
        const int ty = ((y - top) % tile.height + tile.height) % tile.height;
        const uint32_t* tile_row = &tile.argb[static_cast<size_t>(ty) * tile.width];
        uint32_t* row = own + static_cast<size_t>(y) * w;
        // One tile width at a time, each pixel chosen by a mask without a branch, so that the
        // loop runs on vectors.
        for (int x = 0; x < w; x += tile.width) {
          const int n = std::min(tile.width, w - x);
          uint32_t* span = row + x;
          for (int k = 0; k < n; ++k) {
            const uint32_t p = span[k];
            const uint32_t mask = 0u - static_cast<uint32_t>((p & 0xFFFFFF) == window);
            span[k] = (p & ~mask) | ((0xFF000000u | (tile_row[k] & 0xFFFFFF)) & mask);
          }
        }
      }
    }
    // The styled texts go over the composed picture.
    if (styled) DrawStyledItems(a);
    RECT clip;
    if (GetClipBox(dc, &clip) == 0 /* ERROR */) clip = client;
    BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, a, clip.left,
           clip.top, SRCCOPY);
    SelectObject(a, old);
    DeleteDC(a);
  }
  if (!given) EndPaint(tree_, &ps);
}
