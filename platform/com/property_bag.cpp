// The in-memory property bag.

#include "platform/com/property_bag.h"

#include <vector>

namespace plat {

HRESULT PropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
  if (!name || !value) return E_POINTER;
  const VARIANT* stored = Find(name);
  if (!stored) return E_INVALIDARG;
  if (value->vt == VT_EMPTY) return VariantCopy(value, stored);
  return VariantChangeType(value, stored, 0, value->vt);
}

HRESULT PropertyBag::Write(LPCOLESTR name, VARIANT* value) {
  if (!name || !value) return E_POINTER;
  return Set(name, *value);
}

HRESULT PropertyBag::Set(std::u16string_view name, const VARIANT& value) {
  CComVariant copy;
  HRESULT hr = VariantCopyInd(&copy, &value);
  if (FAILED(hr)) return hr;
  return Set(name, std::move(copy));
}

HRESULT PropertyBag::Set(std::u16string_view name, CComVariant&& value) {
  CComVariant copy;
  if (value.vt & VT_BYREF) {
    HRESULT hr = VariantCopyInd(&copy, &value);
    if (FAILED(hr)) return hr;
  } else {
    copy = std::move(value);
  }
  for (auto& item : items_) {
    if (EqualNoCaseAscii(item.first, name)) {
      item.second = std::move(copy);
      std::erase_if(sources_, [&](const auto& s) { return EqualNoCaseAscii(s.first, name); });
      return S_OK;
    }
  }
  items_.emplace_back(std::u16string(name), std::move(copy));
  return S_OK;
}

const VARIANT* PropertyBag::Find(std::u16string_view name) const {
  for (const auto& item : items_) {
    if (EqualNoCaseAscii(item.first, name)) return &item.second;
  }
  return nullptr;
}

void PropertyBag::SetSource(std::u16string_view name, SharedUtf8 source) {
  if (!Find(name)) return;
  for (auto& item : sources_) {
    if (EqualNoCaseAscii(item.first, name)) {
      item.second = std::move(source);
      return;
    }
  }
  sources_.emplace_back(std::u16string(name), std::move(source));
}

const SharedUtf8* PropertyBag::Source(std::u16string_view name) const {
  for (const auto& item : sources_) {
    if (EqualNoCaseAscii(item.first, name)) return &item.second;
  }
  return nullptr;
}

}  // namespace plat
