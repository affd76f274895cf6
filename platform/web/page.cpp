// The page model: elements in document order with their attributes, and the client site's
// ambient properties.
#include "platform/web/page.h"

#include "platform/web/url_loader.h"

namespace plat::web {
namespace {

// Element ids and attribute names fold A to Z only, so no locale takes part.
bool EqualsFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace

std::u16string Element::GetAttribute(std::u16string_view name) const {
  for (const auto& [key, value] : attributes_)
    if (EqualsFolded(key, name)) return value;
  return {};
}

bool Element::HasAttribute(std::u16string_view name) const {
  for (const auto& attribute : attributes_)
    if (EqualsFolded(attribute.first, name)) return true;
  return false;
}

void Element::SetAttribute(std::u16string_view name, std::u16string_view value) {
  for (auto& [key, old] : attributes_) {
    if (EqualsFolded(key, name)) {
      old = value;
      return;
    }
  }
  attributes_.emplace_back(name, value);
}

Element& Document::AddElement(
    std::u16string_view tag_name,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> attributes) {
  auto element = std::make_unique<Element>(std::u16string(tag_name));
  for (const auto& [name, value] : attributes) element->SetAttribute(name, value);
  elements_.push_back(std::move(element));
  return *elements_.back();
}

Element& Document::AddMeta(std::u16string_view name, std::u16string_view charset) {
  return AddElement(u"META", {{u"name", name}, {u"charset", charset}});
}

Element* Document::Item(size_t index) const {
  return index < elements_.size() ? elements_[index].get() : nullptr;
}

Element* Document::GetElementById(std::u16string_view id) const {
  if (id.empty()) return nullptr;
  for (const auto& element : elements_)
    if (EqualsFolded(element->Id(), id)) return element.get();
  return nullptr;
}

std::shared_ptr<CookieJar> Document::Cookies() {
  if (!cookies_) cookies_ = std::make_shared<CookieJar>();
  return cookies_;
}

HRESULT ClientSite::GetAmbientProperty(DISPID id, VARIANT* value) const {
  if (!value) return E_POINTER;
  auto it = ambient_.find(id);
  if (it == ambient_.end()) return DISP_E_MEMBERNOTFOUND;
  return VariantCopy(value, &it->second);
}

void ClientSite::SetAmbientProperty(DISPID id, const VARIANT& value) {
  ambient_[id] = CComVariant(value);
}

void ClientSite::RemoveAmbientProperty(DISPID id) { ambient_.erase(id); }

namespace {
// Answered only by the page's own site, so that FromSite can tell it from other sites.
constexpr IID kPageSiteIid = plat::GuidFromLiteral("6E2B1E0D-3C55-4E8B-9D4F-1A0C5B7D2E90");
}  // namespace

ClientSite* ClientSite::FromSite(IOleClientSite* site) {
  if (!site) return nullptr;
  void* self = nullptr;
  return SUCCEEDED(site->QueryInterface(kPageSiteIid, &self)) ? static_cast<ClientSite*>(self)
                                                               : nullptr;
}

HRESULT ClientSite::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid == kPageSiteIid) {
    *object = this;
  } else if (riid == IID_IUnknown || riid == plat::iid_of<IOleClientSite>()) {
    *object = static_cast<IOleClientSite*>(this);
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT ClientSite::GetMoniker(DWORD, DWORD, IUnknown** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT ClientSite::GetContainer(IUnknown** container) {
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}

}  // namespace plat::web
