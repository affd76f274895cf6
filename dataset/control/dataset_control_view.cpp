// The dataset control as the standard control implementations see it: its property map
// (persisted names, dispids and types, in persistence order) and its design-time picture.
#include <cstring>

#include "dataset/control/dataset_control.h"
#include "platform/gdi/dc.h"
#include "platform/sys/resource.h"

extern const plat::ResourceModule kResourceModule_dataset_control;

namespace {

using Kind = plat::ControlProperty::Kind;

constexpr int kDesignBitmap = 101;
constexpr char16_t kBitmapType[] = u"BITMAP";

}  // namespace

std::span<const plat::ControlProperty> CLuDataSetU::PropertyMap() {
  static const plat::ControlProperty kMap[] = {
      {u"_cx", 0, VT_UI4, Kind::kExtentX},
      {u"_cy", 0, VT_UI4, Kind::kExtentY},
      {u"Logical", 1, VT_BOOL},
      {u"DataID", 2, VT_BSTR},
      {u"Protocol", 204, VT_I2},
      {u"ReadOnly", 4, VT_BOOL},
      {u"ViewDeletedRow", 5, VT_BOOL},
      {u"SyncLoad", 6, VT_BOOL},
      {u"CacheLoad", 7, VT_BOOL},
      {u"SubsumExpr", 10, VT_BSTR},
      {u"GroupExpr", 11, VT_BSTR},
      {u"SortExpr", 12, VT_BSTR},
      {u"UseFilter", 13, VT_BOOL},
      {u"UseUpdate", 14, VT_BOOL},
      {u"UseChangeInfo", 15, VT_BOOL},
      {u"SecurityID", 3, VT_BSTR},
      {u"EncodeColumns", 600, VT_BSTR},
      {u"TimeOut", 271, VT_I4},
      {u"SortExpr2", 504, VT_BSTR},
      {u"UseEncrypt", 108, VT_BOOL},
      {u"EncryptMethod", 107, VT_BSTR},
      {u"RSAPK", 109, VT_BSTR},
      {u"RUNTIMECHECK", 113, VT_BOOL},
      {u"EditableSubSumColumn", 267, VT_BOOL},
      {u"SizeOverCheck", 114, VT_BOOL},
      {u"SendUUIDKey", 115, VT_BOOL},
      {u"UUIDKeyType", 116, VT_I4},
  };
  return kMap;
}

HRESULT CLuDataSetU::OnDraw(HDC dc, const RECTL& bounds) {
  HRSRC found = FindResourceW(&kResourceModule_dataset_control, kDesignBitmap, kBitmapType);
  DWORD size = SizeofResource(&kResourceModule_dataset_control, found);
  const auto* bytes = static_cast<const BYTE*>(LoadResource(&kResourceModule_dataset_control, found));
  if (!bytes || size < sizeof(BITMAPINFOHEADER)) return E_FAIL;
  BITMAPINFO info;
  std::memcpy(&info.bmiHeader, bytes, sizeof(BITMAPINFOHEADER));
  const BITMAPINFOHEADER& h = info.bmiHeader;
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biBitCount != 24 || h.biWidth <= 0 ||
      h.biHeight <= 0 || size < h.biSize + h.biSizeImage) {
    return E_FAIL;
  }
  StretchDIBits(dc, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                0, 0, h.biWidth, h.biHeight, bytes + h.biSize, &info, DIB_RGB_COLORS, SRCCOPY);
  return S_OK;
}
