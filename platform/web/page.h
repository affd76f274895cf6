// The host page as the controls see it: a document whose elements are kept in document
// order (the page's "all" collection), found by id, with their attributes (META elements
// carry name and charset), and the client site through which a control reaches its
// container's document and ambient properties. A deterministic in-process model that tests
// build directly.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/ole_control.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// Ambient properties a container gives its controls.
constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
constexpr DISPID DISPID_AMBIENT_CODEPAGE = -725;

namespace plat::web {

class CookieJar;
class ObjectContainer;

// One element of the page: a tag name and attributes. Attribute names compare without
// regard to case for A to Z, as HTML attribute names do.
class Element {
 public:
  explicit Element(std::u16string tag_name) : tag_name_(std::move(tag_name)) {}

  const std::u16string& TagName() const { return tag_name_; }
  // The attribute's value; empty when the element has none.
  std::u16string GetAttribute(std::u16string_view name) const;
  bool HasAttribute(std::u16string_view name) const;
  void SetAttribute(std::u16string_view name, std::u16string_view value);
  std::u16string Id() const { return GetAttribute(u"id"); }
  // The control an OBJECT element holds (queried for the control's interfaces); null for
  // other elements.
  IUnknown* Object() const { return object_.get(); }
  void SetObject(IUnknown* object) { object_ = object; }

 private:
  std::u16string tag_name_;
  std::vector<std::pair<std::u16string, std::u16string>> attributes_;
  CComPtr<IUnknown> object_;
};

// The page's document: its elements in document order.
class Document {
 public:
  // Appends an element (attributes as name, value pairs) and returns it; it lives as long
  // as the document.
  Element& AddElement(
      std::u16string_view tag_name,
      std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> attributes = {});
  // Shorthand for a META element with the given name and charset attributes.
  Element& AddMeta(std::u16string_view name, std::u16string_view charset);

  // The "all" collection: every element in document order.
  size_t ElementCount() const { return elements_.size(); }
  Element* Item(size_t index) const;
  // The first element whose id equals id (A to Z folded); null when none does or id is
  // empty.
  Element* GetElementById(std::u16string_view id) const;

  // The page's own URL (the host page URL that controls judge their downloads against);
  // empty when it has none.
  const std::u16string& Url() const { return url_; }
  void SetUrl(std::u16string_view url) { url_ = url; }
  // The page's cookie jar, shared by every download the page's controls start.
  std::shared_ptr<CookieJar> Cookies();

 private:
  std::vector<std::unique_ptr<Element>> elements_;
  std::u16string url_;
  std::shared_ptr<CookieJar> cookies_;
};

// A control's site in its container: the container's document (none when the control is
// not on a page) and the ambient properties the container answers. It is the IOleClientSite
// a control's IOleObject::SetClientSite receives; the container owns it, so its reference
// count is not kept (AddRef and Release answer 1), and a control finds the site behind the
// interface with FromSite.
class ClientSite : public IOleClientSite {
 public:
  ClientSite() = default;
  explicit ClientSite(Document* document) : document_(document) {}
  ClientSite(const ClientSite&) = default;
  ClientSite& operator=(const ClientSite&) = default;
  ~ClientSite() override = default;

  // The page's site behind an IOleClientSite, or null when the site is another one.
  static ClientSite* FromSite(IOleClientSite* site);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown** moniker) override;
  HRESULT GetContainer(IUnknown** container) override;
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  Document* GetDocument() const { return document_; }
  void SetDocument(Document* document) { document_ = document; }
  // A container that is not an HTML document (used while GetDocument is null): it finds
  // its objects by name or only lists them (platform/web/container.h). Not owned.
  ObjectContainer* GetObjectContainer() const { return objects_; }
  void SetObjectContainer(ObjectContainer* objects) { objects_ = objects; }

  // S_OK with a copy of the property, DISP_E_MEMBERNOTFOUND when the container has none.
  HRESULT GetAmbientProperty(DISPID id, VARIANT* value) const;
  void SetAmbientProperty(DISPID id, const VARIANT& value);
  void RemoveAmbientProperty(DISPID id);
  // The two ambient properties every page container gives, in their usual types.
  void SetAmbientCodePage(UINT code_page) {
    SetAmbientProperty(DISPID_AMBIENT_CODEPAGE, CComVariant(ULONG{code_page}));
  }
  void SetAmbientDisplayName(std::u16string_view name) {
    SetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, CComVariant(name));
  }

 private:
  Document* document_ = nullptr;
  ObjectContainer* objects_ = nullptr;
  std::map<DISPID, CComVariant> ambient_;
};

}  // namespace plat::web
