// Property bags: the named values a control is loaded from (a page's PARAM elements) and
// saved to. Names match without regard to ASCII case, as PARAM names do; the bag keeps the
// order in which names were first written.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// Load errors are not reported to a log here; callers pass null.
struct IErrorLog;

struct IPropertyBag : IUnknown {
  // Reads name into *value. When *value arrives with a type other than VT_EMPTY, the stored
  // value is converted to that type. E_INVALIDARG when the name is absent.
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;
};
PLAT_INTERFACE_IID(IPropertyBag, IUnknown, "55272A00-42CB-11CE-8135-00AA004BB851");
constexpr IID IID_IPropertyBag = plat::iid_of<IPropertyBag>();

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};
PLAT_INTERFACE_IID(IPersist, IUnknown, "0000010C-0000-0000-C000-000000000046");
constexpr IID IID_IPersist = plat::iid_of<IPersist>();

struct IPersistPropertyBag : IPersist {
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
  virtual HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) = 0;
};
PLAT_INTERFACE_IID(IPersistPropertyBag, IPersist, "37D84F60-42CB-11CE-8135-00AA004BB851");
constexpr IID IID_IPersistPropertyBag = plat::iid_of<IPersistPropertyBag>();

namespace plat {

// Where a bag's text value came from: the same text as UTF-8, inside a block that `owner`
// keeps alive and unchanged (a page element's attributes). A control that keeps such a text
// as it came may hold this in place of a copy of its own.
struct SharedUtf8 {
  std::shared_ptr<const void> owner;
  std::string_view text;
};

class PropertyBag : public ComObject<IPropertyBag> {
 public:
  using Item = std::pair<std::u16string, CComVariant>;

  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) override;
  HRESULT Write(LPCOLESTR name, VARIANT* value) override;

  // Stores a copy of value (byref resolved) under name; an existing name keeps its place
  // and its first spelling.
  HRESULT Set(std::u16string_view name, const VARIANT& value);
  // The same, taking the value itself (a byref value is still copied, resolved).
  HRESULT Set(std::u16string_view name, CComVariant&& value);
  // The stored value, or null.
  const VARIANT* Find(std::u16string_view name) const;
  const std::vector<Item>& items() const { return items_; }
  // Notes where name's value came from (see SharedUtf8); a value set again drops the note.
  void SetSource(std::u16string_view name, SharedUtf8 source);
  // The source noted for name, or null.
  const SharedUtf8* Source(std::u16string_view name) const;

 private:
  std::vector<Item> items_;
  std::vector<std::pair<std::u16string, SharedUtf8>> sources_;
};

}  // namespace plat
