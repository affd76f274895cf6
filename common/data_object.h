// The data object of a drag that starts in a control (the grids' and the combo box's drags),
// and its format enumerator. It holds the formats and media it was built with and hands out
// copies of their global blocks; it knows nothing of what the data means.
#pragma once

#include <atomic>
#include <vector>

#include "platform/com/ole_control.h"

// The enumerator of a data object's formats. Each format is copied with its target device
// (into task memory); Next hands out copies the caller frees the same way.
class CEnumFormatEtc : public IEnumFORMATETC {
 public:
  // The count starts at 1: the creator holds the first reference.
  CEnumFormatEtc(const FORMATETC* formats, ULONG count);
  CEnumFormatEtc(const CEnumFormatEtc&) = delete;
  CEnumFormatEtc& operator=(const CEnumFormatEtc&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // E_INVALIDARG for no entries asked or no array; S_FALSE when fewer than count were left.
  HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override;
  // S_FALSE when the position passes the end.
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** copy) override;

 private:
  ~CEnumFormatEtc() override;

  std::atomic<ULONG> refs_{1};
  ULONG position_ = 0;
  std::vector<FORMATETC> formats_;
};

// E_INVALIDARG when an argument is null or the count 0, E_OUTOFMEMORY when the enumerator
// cannot be made.
HRESULT CreateEnumFormatEtc(UINT count, FORMATETC* formats, IEnumFORMATETC** out);

class CDataObject : public IDataObject {
 public:
  // Copies count formats and media (their kind, handle and release interface). The data
  // object owns the global blocks of its media from then on and frees them when its last
  // reference goes, so the block a drag was built with is not left behind after the drag.
  // The count starts at 1.
  CDataObject(const FORMATETC* formats, const STGMEDIUM* media, int count);
  CDataObject(const CDataObject&) = delete;
  CDataObject& operator=(const CDataObject&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // The first entry whose storage kinds meet the request's and whose format and aspect are
  // the request's; a new fixed block with a copy of its bytes (the receiver frees it).
  // DV_E_FORMATETC when there is none or its medium is not a global block.
  HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
  HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  // DATADIR_GET only.
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
  HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) override;
  HRESULT DUnadvise(DWORD cookie) override;
  HRESULT EnumDAdvise(IUnknown** advise) override;

 private:
  ~CDataObject() override;
  int Find(const FORMATETC& request) const;

  std::atomic<ULONG> refs_{1};
  std::vector<FORMATETC> formats_;
  std::vector<STGMEDIUM> media_;
};
