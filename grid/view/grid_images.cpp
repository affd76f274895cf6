// Pictures in image columns: each cell's text is a key into the bound image set, whose
// picture is fetched once per key and load (a hash map of folded keys), and drawn into the
// cell by the column's fit style and alignment.
#include <algorithm>

#include "common/wide_string.h"
#include "grid/view/grid_view.h"
#include "interfaces/image_set.h"
#include "platform/gdi/objects.h"

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

namespace {

constexpr LONG kHimetricPerInch = 2540;

std::u16string FoldKey(std::u16string_view key) {
  std::u16string folded(key);
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return folded;
}

LONG MulDivRound(LONG a, LONG b, LONG c) {
  if (c == 0) return 0;
  const long long p = static_cast<long long>(a) * b;
  return static_cast<LONG>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

}  // namespace

void CGridView::ClearImageCache() {
  image_keys_.clear();
  pictures_.clear();
}

int CGridView::FindImageKey(std::u16string_view key) const {
  auto it = image_keys_.find(FoldKey(key));
  return it == image_keys_.end() ? -1 : it->second;
}

void CGridView::LoadImageColumnPictures(std::u16string_view colid) {
  if (!g.m_pDataSet || !g.m_pImageSet || !g.m_dataSetReady || !g.m_imageSetReady) return;
  LONG columns = 0;
  if (FAILED(g.m_pDataSet->get_CountColumn(&columns))) {
    CComBSTR message;
    g.m_pDataSet->get_ErrorMsg(&message);
    const std::u16string detail = u"ErrorMsg=" + std::u16string(message.view());
    g.SetError(GRIDERR_DATASET, detail.c_str());
    return;
  }
  const LONG rows = g.GetRowCount();
  auto buffer = plat::ComQuery<IImageSetUBuf>(g.m_pImageSet.get());
  if (!buffer) return;
  LONG index = -1;
  CComBSTR id(colid);
  g.GetColumnIndex(id, &index);
  if (index < 0 || index >= static_cast<LONG>(g.m_columns.size())) return;
  HDC screen = GetDC(nullptr);
  for (LONG row = 0; row < rows; ++row) {
    CComVariant value;
    g.GetCellValue(0, row, index, &value);
    if (value.vt != VT_BSTR || !value.bstrVal || !value.bstrVal[0]) continue;
    const std::u16string key(plat::BstrView(value.bstrVal));
    const std::u16string folded = FoldKey(key);
    if (image_keys_.count(folded)) continue;  // each key is asked for once per load
    CComPtr<IPicture> picture;
    CComBSTR name(key);
    int picture_index = -1;
    if (SUCCEEDED(buffer->GetPicture(name, &picture)) && picture) {
      PictureRecord record;
      record.picture = picture;
      picture->get_Width(&record.him_width);
      picture->get_Height(&record.him_height);
      record.width = MulDivRound(record.him_width, GetDeviceCaps(screen, LOGPIXELSX),
                                 kHimetricPerInch);
      record.height = MulDivRound(record.him_height, GetDeviceCaps(screen, LOGPIXELSY),
                                  kHimetricPerInch);
      record.key = key;
      pictures_.push_back(std::move(record));
      picture_index = static_cast<int>(pictures_.size()) - 1;
    }
    image_keys_.emplace(folded, picture_index);
  }
  ReleaseDC(nullptr, screen);
}

void CGridView::ReloadImageColumns() {
  g.m_dataSetReady = true;
  ClearImageCache();
  for (const CGridColumn& column : g.m_columns) {
    if (column.Rare().m_imageColumn) LoadImageColumnPictures(std::u16string(column.m_id));
  }
  RefreshLayout(FALSE);
  g.m_imageRefreshRequested = false;
  g.m_rowMovedSinceImageLoad = false;
}

// A changed value of an image column: its picture is fetched into the cache now (a key
// already cached adds nothing), so that the next paint finds it. 1 when the changed column
// is an image column and was processed; nothing before both bindings have loaded their
// pictures (the next full load picks the value up).
int CGridView::RefreshColumnImages(LONG row, LONG col) {
  if (!g.m_pDataSet || !g.m_pImageSet || row < 1 || !g.m_dataSetReady || !g.m_imageSetReady) {
    return 0;
  }
  BSTR raw = nullptr;
  g.m_pDataSet->get_ColumnID(col, &raw);
  const std::u16string id = raw ? std::u16string(raw) : std::u16string();
  SysFreeString(raw);
  if (id.empty()) return 0;
  int match = -1;
  for (int i = 0; i < static_cast<int>(g.m_columns.size()) && match < 0; ++i) {
    if (FoldKey(g.m_columns[i].m_id) == FoldKey(id)) match = i;
  }
  if (match < 0 || !g.m_columns[match].Rare().m_imageColumn) return 0;
  auto buffer = plat::ComQuery<IImageSetUBuf>(g.m_pImageSet.get());
  if (!buffer) return 0;
  CComVariant value;
  g.GetCellValue(0, row - 1, match, &value);
  if (value.vt == VT_BSTR && value.bstrVal && value.bstrVal[0]) {
    const std::u16string key(plat::BstrView(value.bstrVal));
    if (FindImageKey(key) < 0 && !image_keys_.count(FoldKey(key))) {
      CComPtr<IPicture> picture;
      CComBSTR name(key);
      int picture_index = -1;
      if (SUCCEEDED(buffer->GetPicture(name, &picture)) && picture) {
        PictureRecord record;
        record.picture = picture;
        picture->get_Width(&record.him_width);
        picture->get_Height(&record.him_height);
        record.width = MulDivRound(record.him_width, 96, kHimetricPerInch);
        record.height = MulDivRound(record.him_height, 96, kHimetricPerInch);
        record.key = key;
        pictures_.push_back(std::move(record));
        picture_index = static_cast<int>(pictures_.size()) - 1;
      }
      image_keys_.emplace(FoldKey(key), picture_index);
    }
  }
  return 1;
}

// Fit 1 stretches; fit 2 keeps the picture's size, placed by the alignments (2 centre, 3
// bottom or right) and cropped when larger; any other fit draws nothing.
void CGridView::DrawCellImage(const PictureRecord& record, HDC dc, const RECT& cell,
                              COLORREF back, int fit, int valign, int halign) {
  if (!record.picture || (fit != 1 && fit != 2)) return;
  const LONG w = cell.right - cell.left, h = cell.bottom - cell.top;
  if (w <= 2 || h <= 2) return;
  LONG draw_w = w, draw_h = h;
  LONG dx = 0, dy = 0, crop_x = 0, crop_y = 0;
  if (fit == 2) {
    draw_w = record.width;
    draw_h = record.height;
    auto place = [](LONG space, LONG size, int align, LONG* offset, LONG* crop) {
      const LONG d = space - size;
      if (align == 2) {
        if (d > 0) *offset = d / 2; else *crop = -d / 2;
      } else if (align == 3) {
        if (d > 0) *offset = d; else *crop = -d;
      }
    };
    place(h, draw_h, valign, &dy, &crop_y);
    place(w, draw_w, halign, &dx, &crop_x);
  }
  if (draw_w <= 0 || draw_h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, draw_w, draw_h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  FillRectColor(0, 0, draw_w, draw_h, mem, back);
  record.picture->Render(mem, 0, 0, draw_w, draw_h, 0, record.him_height, record.him_width,
                         -record.him_height, nullptr);
  const LONG copy_w = fit == 2 ? std::min(w - 2, draw_w - crop_x) : w - 2;
  const LONG copy_h = fit == 2 ? std::min(h - 2, draw_h - crop_y) : h - 2;
  if (copy_w > 0 && copy_h > 0) {
    BitBlt(dc, cell.left + 1 + dx, cell.top + 1 + dy, copy_w - dx > 0 ? copy_w - dx : copy_w,
           copy_h - dy > 0 ? copy_h - dy : copy_h, mem, crop_x, crop_y, SRCCOPY);
  }
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

bool CGridView::DrawSlotPicture(HDC dc, int slot, const RECT& target) {
  IPicture* picture = g.SlotPicture(slot);
  if (!picture) return false;
  OLE_XSIZE_HIMETRIC him_w = 0;
  OLE_YSIZE_HIMETRIC him_h = 0;
  picture->get_Width(&him_w);
  picture->get_Height(&him_h);
  const LONG pw = MulDivRound(him_w, GetDeviceCaps(dc, LOGPIXELSX), kHimetricPerInch);
  const LONG ph = MulDivRound(him_h, GetDeviceCaps(dc, LOGPIXELSY), kHimetricPerInch);
  const LONG w = target.right - target.left, h = target.bottom - target.top;
  const int fit = g.SlotFit(slot);
  if (fit == 1) {
    picture->Render(dc, target.left, target.top, w, h, 0, him_h, him_w, -him_h, nullptr);
  } else if (pw > w || ph > h) {
    if (fit == 2) {
      // The top-left part at the picture's own scale.
      const LONG cw = std::min(pw, w), ch = std::min(ph, h);
      const LONG src_w = MulDivRound(cw, him_w, std::max<LONG>(pw, 1));
      const LONG src_h = MulDivRound(ch, him_h, std::max<LONG>(ph, 1));
      picture->Render(dc, target.left, target.top, cw, ch, 0, him_h, src_w, -src_h, nullptr);
    } else {
      picture->Render(dc, target.left, target.top, w, h, 0, him_h, him_w, -him_h, nullptr);
    }
  } else {
    picture->Render(dc, target.left + (w - pw) / 2, target.top + (h - ph) / 2, pw, ph, 0, him_h,
                    him_w, -him_h, nullptr);
  }
  return true;
}
