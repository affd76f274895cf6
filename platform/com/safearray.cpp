// One-dimensional SAFEARRAYs over the task allocator.

#include "platform/com/safearray.h"

#include <cstring>
#include <new>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace {

ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return static_cast<ULONG>(plat::ScalarValueSize(vt));
    default:
      return 0;
  }
}

USHORT FeaturesOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
      return FADF_BSTR;
    case VT_UNKNOWN:
      return FADF_UNKNOWN;
    case VT_DISPATCH:
      return FADF_DISPATCH;
    case VT_VARIANT:
      return FADF_VARIANT;
    default:
      return 0;
  }
}

void* ElementAt(SAFEARRAY* a, ULONG i) {
  return static_cast<BYTE*>(a->pvData) + static_cast<size_t>(i) * a->cbElements;
}

void ReleaseElement(SAFEARRAY* a, void* element) {
  switch (a->vt) {
    case VT_BSTR: {
      BSTR* s = static_cast<BSTR*>(element);
      SysFreeString(*s);
      *s = nullptr;
      break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown** p = static_cast<IUnknown**>(element);
      if (*p) (*p)->Release();
      *p = nullptr;
      break;
    }
    case VT_VARIANT:
      VariantClear(static_cast<VARIANT*>(element));
      break;
    default:
      break;
  }
}

// Copies one element value from `from` into uninitialised `to`.
HRESULT CopyElement(VARTYPE vt, ULONG size, const void* from, void* to) {
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(from);
      BSTR copy = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
      if (s && !copy) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(to) = copy;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* p = *static_cast<IUnknown* const*>(from);
      if (p) p->AddRef();
      *static_cast<IUnknown**>(to) = p;
      return S_OK;
    }
    case VT_VARIANT:
      VariantInit(static_cast<VARIANT*>(to));
      return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
    default:
      std::memcpy(to, from, size);
      return S_OK;
  }
}

HRESULT Locate(SAFEARRAY* a, LONG* indices, void** element) {
  if (!a || !indices) return E_INVALIDARG;
  // Compute in 64 bits so that a bound near LONG's limits cannot wrap.
  int64_t offset = static_cast<int64_t>(indices[0]) - a->rgsabound[0].lLbound;
  if (offset < 0 || offset >= static_cast<int64_t>(a->rgsabound[0].cElements)) {
    return DISP_E_BADINDEX;
  }
  *element = ElementAt(a, static_cast<ULONG>(offset));
  return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* bounds) {
  if (cDims != 1 || !bounds) return nullptr;
  return SafeArrayCreateVector(vt, bounds[0].lLbound, bounds[0].cElements);
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  ULONG size = ElementSize(vt);
  if (size == 0) return nullptr;
  auto* a = static_cast<SAFEARRAY*>(CoTaskMemAlloc(sizeof(SAFEARRAY)));
  if (!a) return nullptr;
  *a = SAFEARRAY{1,       static_cast<USHORT>(FeaturesOf(vt) | FADF_HAVEVARTYPE),
                 size,    0,
                 nullptr, {{elements, lowerBound}},
                 vt};
  size_t bytes = static_cast<size_t>(elements) * size;
  if (bytes > 0) {
    a->pvData = CoTaskMemAlloc(bytes);
    if (!a->pvData) {
      CoTaskMemFree(a);
      return nullptr;
    }
    // Zero bytes are a valid empty value for every element type (null BSTR, VT_EMPTY).
    std::memset(a->pvData, 0, bytes);
  }
  return a;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  if (array->pvData) {
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
      ReleaseElement(array, ElementAt(array, i));
    }
    CoTaskMemFree(array->pvData);
  }
  CoTaskMemFree(array);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!array) return S_OK;
  SAFEARRAY* copy =
      SafeArrayCreateVector(array->vt, array->rgsabound[0].lLbound, array->rgsabound[0].cElements);
  if (!copy) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i) {
    HRESULT hr = CopyElement(array->vt, array->cbElements, ElementAt(array, i), ElementAt(copy, i));
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  *vt = array->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  // An empty array answers lower bound - 1, as callers loop from lower to upper inclusive.
  *bound = static_cast<LONG>(static_cast<int64_t>(array->rgsabound[0].lLbound) +
                             array->rgsabound[0].cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* out) {
  if (!out) return E_INVALIDARG;
  void* element = nullptr;
  HRESULT hr = Locate(array, indices, &element);
  if (FAILED(hr)) return hr;
  return CopyElement(array->vt, array->cbElements, element, out);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* in) {
  void* element = nullptr;
  HRESULT hr = Locate(array, indices, &element);
  if (FAILED(hr)) return hr;
  // BSTRs and interfaces are passed as themselves, everything else by pointer.
  const bool by_value = array->vt == VT_BSTR || array->vt == VT_UNKNOWN || array->vt == VT_DISPATCH;
  const void* from = by_value ? static_cast<const void*>(&in) : in;
  if (!by_value && !in) return E_INVALIDARG;
  // Copy first, so that putting an element into its own slot keeps it alive.
  alignas(VARIANT) BYTE fresh[sizeof(VARIANT)];
  hr = CopyElement(array->vt, array->cbElements, from, fresh);
  if (FAILED(hr)) return hr;
  ReleaseElement(array, element);
  std::memcpy(element, fresh, array->cbElements);
  return S_OK;
}
