// The pictures of image columns: fetched from the bound image set once per key into a cache
// of bitmaps (a hash map by key text), refreshed one cell at a time when a value changes.
#include "mgrid/engine/cell_draw.h"
#include "mgrid/engine/mgrid_engine.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/picture.h"
#include "support/ascii.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

// The picture of a key as a new bitmap, or none.
HBITMAP FetchPicture(IImageSetUBuf* buffer, const std::u16string& key) {
  plat::CComPtr<IPicture> picture;
  if (!buffer || FAILED(buffer->GetPicture(key.c_str(), &picture.p)) || !picture) return nullptr;
  OLE_HANDLE handle = 0;
  SHORT type = 0;
  picture->get_Handle(&handle);
  picture->get_Type(&type);
  return CMGridEngine::PictureToBitmap(handle, type);
}

}  // namespace

HBITMAP CMGridEngine::PictureToBitmap(uintptr_t handle, short) {
  // Icons arrive as bitmaps too: their colour bitmap is the handle.
  HBITMAP source = reinterpret_cast<HBITMAP>(handle);
  const SIZE size = BitmapSize(source);
  if (!source || size.cx <= 0 || size.cy <= 0) return nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP copy = CreateCompatibleBitmap(screen, size.cx, size.cy);
  HDC from = CreateCompatibleDC(screen);
  HDC to = CreateCompatibleDC(screen);
  HGDIOBJ old_from = SelectObject(from, source);
  HGDIOBJ old_to = SelectObject(to, copy);
  BitBlt(to, 0, 0, size.cx, size.cy, from, 0, 0, SRCCOPY);
  SelectObject(from, old_from);
  SelectObject(to, old_to);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  return copy;
}

HBITMAP CMGridEngine::CachedPicture(std::u16string_view key) const {
  auto it = picture_cache_.find(std::u16string(key));
  return it == picture_cache_.end() ? nullptr : it->second;
}

void CMGridEngine::ClearPictureCache() {
  for (auto& [key, bitmap] : picture_cache_) DeleteObject(bitmap);
  picture_cache_.clear();
}

void CMGridEngine::LoadImageColumns() {
  if (!image_set_ || !dataset_) return;
  ClearPictureCache();
  const long count = CountRow();
  auto buffer = plat::ComQuery<IImageSetUBuf>(image_set_.get());
  for (auto* n = columns_.GetHead(); n; n = n->next) {
    const CMGridColumn& c = *n->value();
    if (c.edit.type != 5) continue;
    const CComBSTR ref(c.ref_column_id);
    for (long row = 1; row <= count; ++row) {
      if (GetRowLevel(row) >= 1) continue;  // sub-total rows are never asked
      CComVariant key;
      dataset_->get_NameValue(row, ref, &key);
      if (key.vt != VT_BSTR) continue;
      std::u16string text(plat::BstrView(key.bstrVal));
      if (picture_cache_.count(text)) continue;
      if (HBITMAP bitmap = FetchPicture(buffer.get(), text)) picture_cache_.emplace(text, bitmap);
    }
  }
}

void CMGridEngine::RefreshImageCell(long data_column, long row) {
  if (!image_set_ || !dataset_ || GetRowLevel(row) >= 1) return;
  CComBSTR id;
  dataset_->get_ColumnID(data_column, &id.m_str);
  auto* n = columns_.FindIf([&](const CMGridColumn& c) {
    return c.edit.type == 5 && support::EqualNoCaseAscii(c.ref_column_id, id.view());
  });
  if (!n) return;
  CComBSTR text;
  dataset_->get_ColumnString(row, data_column, &text.m_str);
  std::u16string key(text.view());
  if (picture_cache_.count(key)) return;
  auto buffer = plat::ComQuery<IImageSetUBuf>(image_set_.get());
  if (HBITMAP bitmap = FetchPicture(buffer.get(), key)) picture_cache_.emplace(key, bitmap);
}
