// The drag data object and its format enumerator.
#include "common/data_object.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/com/bstr.h"

namespace {

// A target device starts with its own size in bytes (a DWORD).
void* CopyTargetDevice(const void* device) {
  if (!device) return nullptr;
  DWORD size;
  std::memcpy(&size, device, sizeof size);
  size = std::max<DWORD>(size, sizeof(DWORD));
  void* copy = CoTaskMemAlloc(size);
  if (copy) std::memcpy(copy, device, size);
  return copy;
}

FORMATETC CopyFormat(const FORMATETC& f) {
  FORMATETC copy = f;
  copy.ptd = CopyTargetDevice(f.ptd);
  return copy;
}

}  // namespace

// ---- CEnumFormatEtc --------------------------------------------------------------------------

CEnumFormatEtc::CEnumFormatEtc(const FORMATETC* formats, ULONG count) {
  formats_.reserve(count);
  for (ULONG i = 0; i < count; ++i) formats_.push_back(CopyFormat(formats[i]));
}

CEnumFormatEtc::~CEnumFormatEtc() {
  for (FORMATETC& f : formats_) CoTaskMemFree(f.ptd);
}

HRESULT CEnumFormatEtc::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != plat::iid_of<IEnumFORMATETC>()) return E_NOINTERFACE;
  *object = static_cast<IEnumFORMATETC*>(this);
  AddRef();
  return S_OK;
}

ULONG CEnumFormatEtc::AddRef() { return ++refs_; }

ULONG CEnumFormatEtc::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT CEnumFormatEtc::Next(ULONG count, FORMATETC* out, ULONG* fetched) {
  if (count == 0 || !out) return E_INVALIDARG;
  ULONG copied = 0;
  while (copied < count && position_ < formats_.size()) {
    out[copied++] = CopyFormat(formats_[position_++]);
  }
  if (fetched) *fetched = copied;
  return copied < count ? S_FALSE : S_OK;
}

HRESULT CEnumFormatEtc::Skip(ULONG count) {
  position_ += count;
  return position_ > formats_.size() ? S_FALSE : S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT CEnumFormatEtc::Clone(IEnumFORMATETC** copy) {
  if (!copy) return E_INVALIDARG;
  auto* clone =
      new (std::nothrow) CEnumFormatEtc(formats_.data(), static_cast<ULONG>(formats_.size()));
  if (!clone) return E_OUTOFMEMORY;
  clone->position_ = position_;
  *copy = clone;
  return S_OK;
}

HRESULT CreateEnumFormatEtc(UINT count, FORMATETC* formats, IEnumFORMATETC** out) {
  if (count == 0 || !formats || !out) return E_INVALIDARG;
  *out = new (std::nothrow) CEnumFormatEtc(formats, count);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// ---- CDataObject -----------------------------------------------------------------------------

CDataObject::CDataObject(const FORMATETC* formats, const STGMEDIUM* media, int count) {
  for (int i = 0; i < count; ++i) {
    formats_.push_back(formats[i]);
    STGMEDIUM m;
    m.tymed = media[i].tymed;
    m.hGlobal = media[i].hGlobal;
    m.pstm = media[i].pstm;
    m.pUnkForRelease = media[i].pUnkForRelease;
    media_.push_back(m);
  }
}

CDataObject::~CDataObject() {
  for (STGMEDIUM& m : media_) ReleaseStgMedium(&m);
}

HRESULT CDataObject::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != plat::iid_of<IDataObject>()) return E_NOINTERFACE;
  *object = static_cast<IDataObject*>(this);
  AddRef();
  return S_OK;
}

ULONG CDataObject::AddRef() { return ++refs_; }

ULONG CDataObject::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

int CDataObject::Find(const FORMATETC& request) const {
  for (size_t i = 0; i < formats_.size(); ++i) {
    const FORMATETC& f = formats_[i];
    if ((f.tymed & request.tymed) && f.cfFormat == request.cfFormat &&
        f.dwAspect == request.dwAspect) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

HRESULT CDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_INVALIDARG;
  int i = Find(*format);
  if (i < 0) return DV_E_FORMATETC;
  const STGMEDIUM& held = media_[static_cast<size_t>(i)];
  *medium = STGMEDIUM{};
  medium->tymed = held.tymed;
  if (held.tymed != TYMED_HGLOBAL || !held.hGlobal) {
    medium->tymed = TYMED_NULL;
    return DV_E_FORMATETC;
  }
  SIZE_T size = GlobalSize(held.hGlobal);
  HGLOBAL copy = GlobalAlloc(GMEM_FIXED, size);
  if (!copy) {
    medium->tymed = TYMED_NULL;
    return E_OUTOFMEMORY;
  }
  if (size) {
    std::memcpy(GlobalLock(copy), GlobalLock(held.hGlobal), size);
    GlobalUnlock(held.hGlobal);
    GlobalUnlock(copy);
  }
  medium->hGlobal = copy;
  return S_OK;
}

HRESULT CDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }

HRESULT CDataObject::QueryGetData(FORMATETC* format) {
  if (!format) return E_INVALIDARG;
  return Find(*format) >= 0 ? S_OK : DV_E_FORMATETC;
}

HRESULT CDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
  if (out) out->ptd = nullptr;
  return E_NOTIMPL;
}

HRESULT CDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT CDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) {
  if (direction != DATADIR_GET) return E_NOTIMPL;
  if (!formats) return E_INVALIDARG;
  *formats = nullptr;
  if (formats_.empty()) return E_INVALIDARG;
  return CreateEnumFormatEtc(static_cast<UINT>(formats_.size()), formats_.data(), formats);
}

HRESULT CDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT CDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT CDataObject::EnumDAdvise(IUnknown**) { return OLE_E_ADVISENOTSUPPORTED; }
