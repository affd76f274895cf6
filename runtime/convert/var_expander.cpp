// ${name} expansion. The state (inside a name or not, the name so far) outlives a call, so a
// name split between two written pieces of a page is still found.
#include "runtime/convert/var_expander.h"

#include <new>

HRESULT CVarExpander::Init(int grow_step, void* context, const VarResourceFactory& factory) {
  if (initialised_) return S_FALSE;
  try {
    output_.reserve(grow_step > 0 ? static_cast<size_t>(grow_step) : kVarNameMaximum);
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  std::unique_ptr<IVarResourceSource> handler;
  const HRESULT hr = factory ? factory(&handler) : E_FAIL;
  if (FAILED(hr)) return hr;
  if (!handler) return E_FAIL;
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_BYREF | VT_UI1;
  data.pbVal = static_cast<BYTE*>(context);
  handler->Attach(data);
  handler_ = std::move(handler);
  initialised_ = true;
  return S_OK;
}

void CVarExpander::WriteBack() {
  output_ += u"${";
  output_ += name_;
}

const WCHAR* CVarExpander::Expand(const WCHAR* text) {
  if (!enabled_ || !initialised_) return text;
  output_.clear();
  for (const WCHAR* p = text; p && *p; ++p) {
    const WCHAR c = *p;
    if (!in_name_) {
      if (c == u'$' && p[1] == u'{') {
        in_name_ = true;
        name_.clear();
        ++p;
      } else {
        output_.push_back(c);
      }
      continue;
    }
    if (c == u'}') {
      in_name_ = false;
      plat::CComBSTR key(name_);
      plat::CComBSTR value;
      if (handler_ && SUCCEEDED(handler_->get_Resource(key, &value))) {
        output_ += value.view();
      } else {
        WriteBack();
        output_.push_back(u'}');
      }
      continue;
    }
    name_.push_back(c);
    if (name_.size() >= kVarNameMaximum) {
      // Too long for a name: give the characters back and copy on normally.
      in_name_ = false;
      WriteBack();
    }
  }
  return output_.empty() ? nullptr : output_.c_str();
}
