// Embedding of controls in a page container: the containers that are not HTML documents,
// which either find an embedded object by name (an item container) or can only list their
// objects. Controls are embedded through IOleObject (platform/com/ole_control.h), which
// hands them their client site.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/ole_control.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/web/page.h"

constexpr HRESULT MK_E_NOOBJECT = MakeHresult(0x800401E5);

namespace plat::web {

class ObjectContainer {
 public:
  virtual ~ObjectContainer() = default;
  // True when the container finds objects by name (GetObject); false when it only lists them.
  virtual bool IsItemContainer() const = 0;
  // The object of that name (a new reference); MK_E_NOOBJECT when there is none.
  virtual HRESULT GetObject(std::u16string_view name, IUnknown** object) = 0;
  // The container's objects in order (embeddings and other objects alike).
  virtual std::vector<CComPtr<IUnknown>> EnumObjects() = 0;
};

// A container of named objects, either kind; tests build it directly. Item names compare
// exactly, as the container's own lookup does.
class SimpleObjectContainer : public ObjectContainer {
 public:
  explicit SimpleObjectContainer(bool item_container) : item_container_(item_container) {}

  void Add(std::u16string_view name, IUnknown* object) {
    items_.emplace_back(std::u16string(name), CComPtr<IUnknown>(object));
  }

  bool IsItemContainer() const override { return item_container_; }
  HRESULT GetObject(std::u16string_view name, IUnknown** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!item_container_) return E_NOTIMPL;
    for (auto& [item_name, item] : items_) {
      if (item_name == name) return item.CopyTo(object);
    }
    return MK_E_NOOBJECT;
  }
  std::vector<CComPtr<IUnknown>> EnumObjects() override {
    std::vector<CComPtr<IUnknown>> out;
    for (auto& item : items_) out.push_back(item.second);
    return out;
  }

 private:
  bool item_container_;
  std::vector<std::pair<std::u16string, CComPtr<IUnknown>>> items_;
};

}  // namespace plat::web
