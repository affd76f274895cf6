// The page model: elements in document order with their attributes, and the client site's
// ambient properties.
#include "platform/web/page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <unordered_set>

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/gdi/ole_font.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/url_loader.h"
#include "platform/win/window.h"
#include "support/ascii.h"

namespace plat::web {
namespace {

// A place a control asks for is cut to this bound, as the places pages give are.
constexpr LONG kMaxPlace = 1 << 20;

bool IsCheckable(const Element& e) {
  if (!support::EqualNoCaseAscii(e.TagName(), u"INPUT")) return false;
  std::u16string type = e.GetAttribute(u"type");
  return support::EqualNoCaseAscii(type, u"checkbox") || support::EqualNoCaseAscii(type, u"radio");
}

}  // namespace

// The element's dispatch object: script's view of a plain element. It holds the element by
// a pointer that the element clears when it goes away.
class ElementObject
    : public plat::ComObject<plat::DispatchImpl<ElementObject>, IConnectionPointContainer> {
 public:
  explicit ElementObject(Element* element)
      : element_(element),
        notify_(points_.Add<IPropertyNotifySink>(IID_IPropertyNotifySink, this)) {}

  void Detach() { element_ = nullptr; }
  void Notify(DISPID id) {
    notify_->sinks().Fire([id](IPropertyNotifySink* sink) { sink->OnChanged(id); });
  }

  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return points_.Find(iid, point);
  }

  HRESULT get_id(BSTR* out) {
    return Text(out, [](Element& e) { return e.Id(); });
  }
  HRESULT get_tagName(BSTR* out) {
    return Text(out, [](Element& e) { return e.TagName(); });
  }
  HRESULT get_value(BSTR* out) {
    return Text(out, [](Element& e) { return e.Value(); });
  }
  HRESULT put_value(BSTR value) {
    if (!element_) return E_UNEXPECTED;
    element_->SetValue(plat::BstrView(value));
    return S_OK;
  }
  HRESULT get_innerText(BSTR* out) {
    return Text(out, [](Element& e) { return e.Text(); });
  }
  HRESULT get_checked(SHORT* out) { return Flag(out, &Element::Checked); }
  HRESULT put_checked(SHORT value) {
    if (!element_) return E_UNEXPECTED;
    element_->SetChecked(value != 0);
    return S_OK;
  }
  HRESULT get_disabled(SHORT* out) { return Flag(out, &Element::Disabled); }
  HRESULT put_disabled(SHORT value) {
    if (!element_) return E_UNEXPECTED;
    element_->SetDisabled(value != 0);
    return S_OK;
  }
  HRESULT focus() {
    if (!element_) return E_UNEXPECTED;
    element_->Focus();
    return S_OK;
  }
  HRESULT getAttribute(BSTR name, BSTR* out) {
    if (!element_) return E_UNEXPECTED;
    *out = plat::AllocBstr(element_->GetAttribute(plat::BstrView(name)));
    return S_OK;
  }
  HRESULT setAttribute(BSTR name, BSTR value) {
    if (!element_) return E_UNEXPECTED;
    element_->SetAttribute(plat::BstrView(name), plat::BstrView(value));
    return S_OK;
  }

  static std::span<const plat::DispMember<ElementObject>> DispMembers() {
    using Self = ElementObject;
    using plat::disp::Get;
    using plat::disp::Method;
    using plat::disp::Prop;
    static const std::array<plat::DispMember<Self>, 9> kMembers = {{
        {u"id", DISPID_ELEMENT_ID, plat::disp::kGet, Get<&Self::get_id>},
        {u"tagName", DISPID_ELEMENT_TAGNAME, plat::disp::kGet, Get<&Self::get_tagName>},
        {u"value", DISPID_ELEMENT_VALUE, plat::disp::kProp,
         Prop<&Self::get_value, &Self::put_value>},
        {u"checked", DISPID_ELEMENT_CHECKED, plat::disp::kProp,
         Prop<&Self::get_checked, &Self::put_checked, true>},
        {u"disabled", DISPID_ELEMENT_DISABLED, plat::disp::kProp,
         Prop<&Self::get_disabled, &Self::put_disabled, true>},
        {u"focus", DISPID_ELEMENT_FOCUS, plat::disp::kMethod, Method<&Self::focus>},
        {u"getAttribute", DISPID_ELEMENT_GETATTRIBUTE, plat::disp::kMethod,
         Get<&Self::getAttribute>},
        {u"setAttribute", DISPID_ELEMENT_SETATTRIBUTE, plat::disp::kMethod,
         Method<&Self::setAttribute>},
        {u"innerText", DISPID_ELEMENT_INNERTEXT, plat::disp::kGet, Get<&Self::get_innerText>},
    }};
    return kMembers;
  }

 private:
  template <class F>
  HRESULT Text(BSTR* out, F read) {
    if (!element_) return E_UNEXPECTED;
    *out = plat::AllocBstr(read(*element_));
    return S_OK;
  }
  HRESULT Flag(SHORT* out, bool (Element::*read)() const) {
    if (!element_) return E_UNEXPECTED;
    *out = (element_->*read)() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  Element* element_;
  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IPropertyNotifySink>* notify_;
};

namespace {

// The parts of a URL that a page's location object gives: "http://h:8080/p?q" has protocol
// "http:", hostname "h", port "8080", pathname "/p" and search "?q".
class LocationObject : public plat::ComObject<plat::DispatchImpl<LocationObject>> {
 public:
  explicit LocationObject(std::u16string_view url) : href_(url) {
    std::u16string_view rest = url;
    size_t colon = rest.find(u':');
    size_t stop = rest.find_first_of(u"/?#");
    if (colon != std::u16string_view::npos && (stop == std::u16string_view::npos || colon < stop)) {
      protocol_ = std::u16string(rest.substr(0, colon + 1));
      rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with(u"//")) {
      rest.remove_prefix(2);
      size_t end = rest.find_first_of(u"/?#");
      host_ = std::u16string(rest.substr(0, end));
      rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end);
      size_t port = host_.rfind(u':');
      hostname_ = host_.substr(0, port);
      if (port != std::u16string::npos) port_ = host_.substr(port + 1);
    }
    size_t hash = rest.find(u'#');
    if (hash != std::u16string_view::npos) rest = rest.substr(0, hash);
    size_t query = rest.find(u'?');
    pathname_ = std::u16string(rest.substr(0, query));
    if (query != std::u16string_view::npos) search_ = std::u16string(rest.substr(query));
  }

  static std::span<const plat::DispMember<LocationObject>> DispMembers() {
    using Self = LocationObject;
    using plat::disp::Get;
    static const std::array<plat::DispMember<Self>, 7> kMembers = {{
        {u"href", 0, plat::disp::kGet, Get<&Self::get_href>},
        {u"protocol", 1, plat::disp::kGet, Get<&Self::get_protocol>},
        {u"host", 2, plat::disp::kGet, Get<&Self::get_host>},
        {u"hostname", 3, plat::disp::kGet, Get<&Self::get_hostname>},
        {u"port", 4, plat::disp::kGet, Get<&Self::get_port>},
        {u"pathname", 5, plat::disp::kGet, Get<&Self::get_pathname>},
        {u"search", 6, plat::disp::kGet, Get<&Self::get_search>},
    }};
    return kMembers;
  }

 private:
  static HRESULT Copy(const std::u16string& text, BSTR* out) {
    *out = plat::AllocBstr(text);
    return S_OK;
  }
  HRESULT get_href(BSTR* out) { return Copy(href_, out); }
  HRESULT get_protocol(BSTR* out) { return Copy(protocol_, out); }
  HRESULT get_host(BSTR* out) { return Copy(host_, out); }
  HRESULT get_hostname(BSTR* out) { return Copy(hostname_, out); }
  HRESULT get_port(BSTR* out) { return Copy(port_, out); }
  HRESULT get_pathname(BSTR* out) { return Copy(pathname_, out); }
  HRESULT get_search(BSTR* out) { return Copy(search_, out); }

  std::u16string href_, protocol_, host_, hostname_, port_, pathname_, search_;
};

HRESULT ReturnDispatch(CComPtr<IDispatch> object, VARIANT* out) {
  if (!object) return E_UNEXPECTED;
  out->vt = VT_DISPATCH;
  out->pdispVal = object.Detach();
  return S_OK;
}

}  // namespace

// The document's dispatch object.
class DocumentObject : public plat::ComObject<plat::DispatchImpl<DocumentObject>> {
 public:
  explicit DocumentObject(Document* document) : document_(document) {}
  void Detach() { document_ = nullptr; }
  Document* document() const { return document_; }

  HRESULT get_URL(BSTR* out) {
    if (!document_) return E_UNEXPECTED;
    *out = plat::AllocBstr(document_->Url());
    return S_OK;
  }
  HRESULT get_title(BSTR* out) {
    if (!document_) return E_UNEXPECTED;
    *out = plat::AllocBstr(document_->Title());
    return S_OK;
  }
  HRESULT getElementById(BSTR id, VARIANT* out) {
    if (!document_) return E_UNEXPECTED;
    Element* element = document_->GetElementById(plat::BstrView(id));
    CComPtr<IDispatch> dispatch = element ? element->Dispatch() : nullptr;
    if (dispatch) {
      out->vt = VT_DISPATCH;
      out->pdispVal = dispatch.Detach();
    } else {
      out->vt = VT_NULL;
    }
    return S_OK;
  }
  HRESULT write(BSTR text) {
    if (!document_) return E_UNEXPECTED;
    return document_->Write(plat::BstrView(text));
  }
  HRESULT get_parentWindow(VARIANT* out) {
    if (!document_) return E_UNEXPECTED;
    return ReturnDispatch(document_->WindowDispatch(), out);
  }
  HRESULT get_location(VARIANT* out) {
    if (!document_) return E_UNEXPECTED;
    return ReturnDispatch(plat::MakeComObject<LocationObject>(document_->Url()), out);
  }
  HRESULT get_Script(VARIANT* out) {
    if (!document_) return E_UNEXPECTED;
    if (!document_->Script()) {
      out->vt = VT_NULL;
      return S_OK;
    }
    return ReturnDispatch(CComPtr<IDispatch>(document_->Script()), out);
  }

  static std::span<const plat::DispMember<DocumentObject>> DispMembers() {
    using Self = DocumentObject;
    using plat::disp::Get;
    using plat::disp::Method;
    static const std::array<plat::DispMember<Self>, 7> kMembers = {{
        {u"URL", 1, plat::disp::kGet, Get<&Self::get_URL>},
        {u"title", 2, plat::disp::kGet, Get<&Self::get_title>},
        {u"getElementById", 3, plat::disp::kMethod, Get<&Self::getElementById>},
        {u"write", 4, plat::disp::kMethod, Method<&Self::write>},
        {u"parentWindow", 5, plat::disp::kGet, Get<&Self::get_parentWindow>},
        {u"location", 6, plat::disp::kGet, Get<&Self::get_location>},
        {u"Script", 7, plat::disp::kGet, Get<&Self::get_Script>},
    }};
    return kMembers;
  }

 private:
  Document* document_;
};

namespace {

// The page's window: it reaches its document through the document's dispatch object, which
// answers E_UNEXPECTED once the document is gone.
class WindowObject : public plat::ComObject<plat::DispatchImpl<WindowObject>> {
 public:
  explicit WindowObject(CComPtr<DocumentObject> document) : document_(std::move(document)) {}

  static std::span<const plat::DispMember<WindowObject>> DispMembers() {
    using Self = WindowObject;
    using plat::disp::Get;
    static const std::array<plat::DispMember<Self>, 4> kMembers = {{
        {u"document", 1, plat::disp::kGet, Get<&Self::get_document>},
        {u"location", 2, plat::disp::kGet, Get<&Self::get_location>},
        {u"parent", 3, plat::disp::kGet, Get<&Self::get_self>},
        {u"top", 4, plat::disp::kGet, Get<&Self::get_self>},
    }};
    return kMembers;
  }

 private:
  HRESULT get_document(VARIANT* out) {
    if (!document_->document()) return E_UNEXPECTED;
    return ReturnDispatch(CComPtr<IDispatch>(document_.get()), out);
  }
  HRESULT get_location(VARIANT* out) { return document_->get_location(out); }
  HRESULT get_self(VARIANT* out) {
    if (!document_->document()) return E_UNEXPECTED;
    return ReturnDispatch(CComPtr<IDispatch>(this), out);
  }

  CComPtr<DocumentObject> document_;
};

}  // namespace

// The in-place frame of a page's window: the window, and the active object a UI-active
// control registers. It outlives its document when a control still holds it.
class PageFrame : public plat::ComObject<IOleInPlaceFrame> {
 public:
  explicit PageFrame(Document* document) : document_(document) {}
  void Detach() {
    document_ = nullptr;
    active_.Release();
  }
  IOleInPlaceActiveObject* ActiveObject() const { return active_.get(); }

  HRESULT GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = document_ ? document_->HostWindow() : nullptr;
    return *window ? S_OK : E_FAIL;
  }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT GetBorder(RECT*) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT RequestBorderSpace(LPCRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT SetBorderSpace(LPCRECT) override { return INPLACE_E_NOTOOLSPACE; }
  HRESULT SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
    active_ = document_ ? object : nullptr;
    return S_OK;
  }
  HRESULT InsertMenus(void*, void*) override { return E_NOTIMPL; }
  HRESULT SetMenu(void*, void*, HWND) override { return S_OK; }
  HRESULT RemoveMenus(void*) override { return E_NOTIMPL; }
  HRESULT SetStatusText(LPCOLESTR) override { return S_OK; }
  HRESULT EnableModeless(BOOL) override { return S_OK; }
  HRESULT TranslateAccelerator(MSG*, WORD) override { return S_FALSE; }

 private:
  Document* document_;
  CComPtr<IOleInPlaceActiveObject> active_;
};

namespace {

const std::u16string& EmptyText() {
  static const std::u16string empty;
  return empty;
}

// An element's attributes, in one block of bytes (empty when the element has none):
//   offset  width  meaning
//   0       1      form of every name and value: kAttributesUtf8, or kAttributesUtf16 once
//                  some text has a lone surrogate, which has no UTF-8 form
//   then one record per attribute, in the order set:
//   +0      4      the name's length in bytes, host order
//   +4      4      the value's length in bytes, host order
//   +8      n      the name (UTF-8, or UTF-16 units in host order)
//   +8+n    v      the value, in the same form
// A block shared with a reader of a value (see Element::ShareAttribute) moves to the document,
// and the element keeps the one byte kAttributesShared in its place.
constexpr char kAttributesUtf8 = 0;
constexpr char kAttributesUtf16 = 1;
constexpr char kAttributesShared = 2;
constexpr size_t kAttributeForm = 1;
constexpr size_t kAttributeHead = 8;

size_t ReadLength(const std::string& packed, size_t at) {
  uint32_t length = 0;
  std::memcpy(&length, packed.data() + at, sizeof length);
  return length;
}

void WriteLength(std::string& packed, size_t at, size_t length) {
  const auto value = static_cast<uint32_t>(length);
  std::memcpy(packed.data() + at, &value, sizeof value);
}

// The tag names of elements made without a document (tests and tools make a few).
const std::u16string& LooseTagName(std::u16string_view name) {
  static std::mutex mutex;
  static std::unordered_set<std::u16string> names;
  std::lock_guard<std::mutex> lock(mutex);
  return *names.emplace(name).first;
}

bool IsWide(const std::string& packed) { return !packed.empty() && packed[0] == kAttributesUtf16; }

// Appends the UTF-16 units of `text` as bytes in host order.
void AppendWide(std::string& packed, std::u16string_view text) {
  packed.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// A stored text back as UTF-16.
std::u16string Unpack(std::string_view stored, bool wide) {
  std::u16string text;
  if (wide) {
    text.resize(stored.size() / sizeof(char16_t));
    std::memcpy(text.data(), stored.data(), text.size() * sizeof(char16_t));
  } else {
    text.resize(stored.size());  // UTF-8 never has fewer bytes than UTF-16 units
    text.resize(static_cast<size_t>(plat::utf8::DecodeTo(stored, text.data()) - text.data()));
  }
  return text;
}

// Whether a stored name equals `name`, A to Z folded.
bool NameIs(std::string_view stored, bool wide, std::u16string_view name) {
  if (wide) {
    if (stored.size() != name.size() * sizeof(char16_t)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      char16_t unit;
      std::memcpy(&unit, stored.data() + i * sizeof unit, sizeof unit);
      if (support::Fold(unit) != support::Fold(name[i])) return false;
    }
    return true;
  }
  // An ASCII name is compared unit by byte; fold changes only A to Z, so that any other name
  // compares as its UTF-8 bytes.
  size_t i = 0;
  for (; i < name.size() && name[i] < 0x80; ++i) {
    if (i >= stored.size() || support::Fold(static_cast<char16_t>(
                                  static_cast<unsigned char>(stored[i]))) != support::Fold(name[i]))
      return false;
  }
  if (i == name.size()) return i == stored.size();
  std::string bytes;
  return plat::utf8::Encode(name, bytes) && support::EqualNoCaseAscii(stored, bytes);
}

}  // namespace

const std::u16string& ElementStyle::Display() const {
  return written_ ? written_->display : EmptyText();
}

const std::u16string& ElementStyle::Visibility() const {
  return written_ ? written_->visibility : EmptyText();
}

const std::vector<std::u16string>& ElementStyle::Writes() const {
  static const std::vector<std::u16string> none;
  return written_ ? written_->writes : none;
}

void ElementStyle::ClearWrites() {
  if (written_) written_->writes.clear();
}

void ElementStyle::SetDisplay(std::u16string_view value) {
  if (!written_) written_ = std::make_unique<Written>();
  written_->display = value;
  written_->writes.push_back(u"display=" + written_->display);
}

void ElementStyle::SetVisibility(std::u16string_view value) {
  if (!written_) written_ = std::make_unique<Written>();
  written_->visibility = value;
  written_->writes.push_back(u"visibility=" + written_->visibility);
}

Element::Element(std::u16string_view tag_name, Document* document)
    : tag_name_(document ? &document->KeepTagName(tag_name) : &LooseTagName(tag_name)),
      document_(document) {}

Element::~Element() {
  if (Shared()) document_->shared_attributes_.erase(this);
  if (!extra_) return;
  if (extra_->face) extra_->face->Detach();
  DestroyFieldWindow();
}

Element::Extra& Element::Extras() {
  if (!extra_) extra_ = std::make_unique<Extra>();
  return *extra_;
}

const ElementStyle& Element::Style() const {
  static const ElementStyle unstyled;
  return extra_ ? extra_->style : unstyled;
}

void Element::SetObject(IUnknown* object) {
  if (object || extra_) Extras().object = object;
}

void Element::SetFieldWindow(HWND window) {
  if (window || extra_) Extras().field_window = window;
}

void Element::DestroyFieldWindow() {
  if (!extra_) return;
  HWND window = std::exchange(extra_->field_window, nullptr);
  if (!window || !IsWindow(window)) return;
  RemovePropW(window, kFieldElementProp);
  DestroyWindow(window);
}

ClientSite& Element::Site() {
  Extra& extra = Extras();
  if (!extra.site) extra.site = std::make_unique<ClientSite>(document_, this);
  return *extra.site;
}

Element::FormState& Element::Form() {
  Extra& extra = Extras();
  if (!extra.form) extra.form = std::make_unique<FormState>();
  return *extra.form;
}

const std::vector<Element::Option>& Element::Options() const {
  static const std::vector<Option> none;
  return FormIf() ? FormIf()->options : none;
}

std::u16string Element::Value() const {
  if (support::EqualNoCaseAscii(*tag_name_, u"SELECT")) {
    const int selected = SelectedIndex();
    if (selected < 0 || static_cast<size_t>(selected) >= Options().size()) return {};
    return Options()[static_cast<size_t>(selected)].value;
  }
  if (FormIf() && FormIf()->value) return *FormIf()->value;
  if (support::EqualNoCaseAscii(*tag_name_, u"TEXTAREA")) return text_;
  if (!HasAttribute(u"value") && IsCheckable(*this)) return u"on";
  return GetAttribute(u"value");
}

void Element::SetValue(std::u16string_view value) {
  FormState& form = Form();
  if (support::EqualNoCaseAscii(*tag_name_, u"SELECT")) {
    form.selected = -1;
    for (size_t i = 0; i < form.options.size(); ++i) {
      if (form.options[i].value == value) {
        form.selected = static_cast<int>(i);
        break;
      }
    }
  } else {
    form.value = std::u16string(value);
    ShowValueInField();
  }
  NotifyChanged(DISPID_ELEMENT_VALUE);
}

bool Element::Checked() const {
  return FormIf() && FormIf()->checked ? *FormIf()->checked : HasAttribute(u"checked");
}

void Element::SetChecked(bool checked) {
  Form().checked = checked;
  NotifyChanged(DISPID_ELEMENT_CHECKED);
}

bool Element::Disabled() const {
  return FormIf() && FormIf()->disabled ? *FormIf()->disabled : HasAttribute(u"disabled");
}

void Element::SetDisabled(bool disabled) {
  Form().disabled = disabled;
  NotifyChanged(DISPID_ELEMENT_DISABLED);
}

void Element::SetOptions(std::vector<Option> options, int selected) {
  FormState& form = Form();
  form.options = std::move(options);
  form.selected =
      selected >= 0 && static_cast<size_t>(selected) < form.options.size() ? selected : -1;
}

void Element::Focus() {
  if (document_) document_->SetActiveElement(this);
}

CComPtr<IDispatch> Element::Dispatch() {
  if (IUnknown* object = Object()) return plat::ComQuery<IDispatch>(object);
  Extra& extra = Extras();
  if (!extra.face) extra.face = plat::MakeComObject<ElementObject>(this);
  return CComPtr<IDispatch>(extra.face.get());
}

void Element::ShowValueInField() {
  const HWND field_window = FieldWindow();
  if (!field_window || !IsWindow(field_window)) return;
  // Only a text the window does not show yet is set, so that a user's own edit keeps its
  // caret and selection.
  int length = GetWindowTextLengthW(field_window);
  std::u16string shown(static_cast<size_t>(length) + 1, u'\0');
  shown.resize(
      static_cast<size_t>(std::max(GetWindowTextW(field_window, shown.data(), length + 1), 0)));
  const std::u16string& value = *FormIf()->value;
  if (shown != value) SetWindowTextW(field_window, value.c_str());
}

void Element::NotifyChanged(DISPID id) {
  // Sinks can only have connected through the dispatch object.
  if (extra_ && extra_->face) {
    CComPtr<ElementObject> keep = extra_->face;
    keep->Notify(id);
  }
}

bool Element::Shared() const {
  return attributes_.size() == 1 && attributes_[0] == kAttributesShared;
}

const std::string& Element::Block() const {
  return Shared() ? *document_->shared_attributes_.at(this) : attributes_;
}

std::string& Element::MutableBlock() {
  if (Shared()) {
    auto it = document_->shared_attributes_.find(this);
    attributes_ = *it->second;  // the reader keeps the block it shares, unchanged
    document_->shared_attributes_.erase(it);
  }
  return attributes_;
}

plat::SharedUtf8 Element::ShareAttribute(std::u16string_view name) {
  const size_t at = FindAttribute(name);
  if (!document_ || at == std::string::npos || IsWide(Block())) return {};
  if (!Shared()) {
    document_->shared_attributes_[this] =
        std::make_shared<const std::string>(std::move(attributes_));
    attributes_.assign(1, kAttributesShared);
  }
  const std::shared_ptr<const std::string>& block = document_->shared_attributes_.at(this);
  return {block, std::string_view(*block).substr(at + kAttributeHead + ReadLength(*block, at),
                                                 ReadLength(*block, at + 4))};
}

size_t Element::FindAttribute(std::u16string_view name) const {
  const std::string& attributes = Block();
  const bool wide = IsWide(attributes);
  for (size_t at = kAttributeForm; at + kAttributeHead <= attributes.size();) {
    const size_t name_length = ReadLength(attributes, at);
    const size_t value_length = ReadLength(attributes, at + 4);
    if (NameIs(std::string_view(attributes).substr(at + kAttributeHead, name_length), wide, name))
      return at;
    at += kAttributeHead + name_length + value_length;
  }
  return std::string::npos;
}

std::u16string Element::GetAttribute(std::u16string_view name) const {
  const size_t at = FindAttribute(name);
  if (at == std::string::npos) return {};
  const std::string& attributes = Block();
  return Unpack(
      std::string_view(attributes)
          .substr(at + kAttributeHead + ReadLength(attributes, at), ReadLength(attributes, at + 4)),
      IsWide(attributes));
}

bool Element::HasAttribute(std::u16string_view name) const {
  return FindAttribute(name) != std::string::npos;
}

bool Element::AppendAttribute(std::u16string_view name, std::u16string_view value) {
  MutableBlock();
  if (attributes_.empty()) attributes_.push_back(kAttributesUtf8);
  const bool wide = IsWide(attributes_);
  const size_t name_length = wide ? name.size() * sizeof(char16_t) : plat::utf8::EncodedSize(name);
  const size_t value_length =
      wide ? value.size() * sizeof(char16_t) : plat::utf8::EncodedSize(value);
  const size_t record = attributes_.size();
  attributes_.resize(record + kAttributeHead + name_length + value_length);
  WriteLength(attributes_, record, name_length);
  WriteLength(attributes_, record + 4, value_length);
  char* to = attributes_.data() + record + kAttributeHead;
  if (wide) {
    std::memcpy(to, name.data(), name_length);
    std::memcpy(to + name_length, value.data(), value_length);
    return true;
  }
  bool ok = true;
  plat::utf8::EncodeTo(value, plat::utf8::EncodeTo(name, to, &ok), &ok);
  if (!ok) attributes_.resize(record);
  return ok;
}

void Element::WidenAttributes() {
  MutableBlock();
  if (attributes_.empty() || IsWide(attributes_)) return;
  std::string wide(1, kAttributesUtf16);
  const std::string_view packed(attributes_);
  for (size_t at = kAttributeForm; at + kAttributeHead <= packed.size();) {
    const size_t name_length = ReadLength(attributes_, at);
    const size_t value_length = ReadLength(attributes_, at + 4);
    const std::u16string name = Unpack(packed.substr(at + kAttributeHead, name_length), false);
    const std::u16string value =
        Unpack(packed.substr(at + kAttributeHead + name_length, value_length), false);
    const size_t record = wide.size();
    wide.append(kAttributeHead, '\0');
    WriteLength(wide, record, name.size() * sizeof(char16_t));
    WriteLength(wide, record + 4, value.size() * sizeof(char16_t));
    AppendWide(wide, name);
    AppendWide(wide, value);
    at += kAttributeHead + name_length + value_length;
  }
  attributes_ = std::move(wide);
}

void Element::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (document_ && support::EqualNoCaseAscii(name, u"id")) document_->ForgetIds();
  if (FindAttribute(name) == std::string::npos) {
    if (!AppendAttribute(name, value)) {
      WidenAttributes();
      AppendAttribute(name, value);
    }
    return;
  }
  // A value set again stays in its place among the attributes.
  std::string bytes;
  MutableBlock();
  if (!IsWide(attributes_) && !plat::utf8::Encode(value, bytes)) {
    WidenAttributes();
    bytes.clear();
  }
  if (IsWide(attributes_)) AppendWide(bytes, value);
  const size_t at = FindAttribute(name);
  const size_t value_at = at + kAttributeHead + ReadLength(attributes_, at);
  attributes_.replace(value_at, ReadLength(attributes_, at + 4), bytes);
  WriteLength(attributes_, at + 4, bytes.size());
}

void Element::AddParsedAttribute(std::string_view name, std::string_view value) {
  MutableBlock();
  if (IsWide(attributes_)) {
    const std::u16string wide_name = Unpack(name, false);
    if (!HasAttribute(wide_name)) SetAttribute(wide_name, Unpack(value, false));
    return;
  }
  // UTF-8 names compare byte by byte with A to Z folded, as their UTF-16 forms compare.
  for (size_t at = kAttributeForm; at + kAttributeHead <= attributes_.size();) {
    const size_t name_length = ReadLength(attributes_, at);
    if (support::EqualNoCaseAscii(
            std::string_view(attributes_).substr(at + kAttributeHead, name_length), name))
      return;
    at += kAttributeHead + name_length + ReadLength(attributes_, at + 4);
  }
  if (document_ && support::EqualNoCaseAscii(name, std::string_view("id"))) document_->ForgetIds();
  if (attributes_.empty()) attributes_.push_back(kAttributesUtf8);
  const size_t record = attributes_.size();
  attributes_.append(kAttributeHead, '\0');
  WriteLength(attributes_, record, name.size());
  WriteLength(attributes_, record + 4, value.size());
  attributes_.append(name);
  attributes_.append(value);
}

void Element::ReserveAttributes(size_t count, size_t bytes) {
  MutableBlock();
  attributes_.reserve(attributes_.size() + kAttributeForm + count * kAttributeHead + bytes);
}

const std::u16string& Document::KeepTagName(std::u16string_view name) {
  // Elements of a name often come in runs (the rows of a data island).
  if (!elements_.empty() && elements_.back().TagName() == name) return elements_.back().TagName();
  std::u16string key(name);
  auto it = tag_names_.find(key);
  if (it == tag_names_.end()) it = tag_names_.insert(std::move(key)).first;
  return *it;
}

Element& Document::AddElement(
    std::u16string_view tag_name,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> attributes) {
  Element& element = elements_.emplace_back(tag_name, this);
  items_.push_back(&element);
  for (const auto& [name, value] : attributes) element.SetAttribute(name, value);
  return element;
}

Element& Document::AddMeta(std::u16string_view name, std::u16string_view charset) {
  return AddElement(u"META", {{u"name", name}, {u"charset", charset}});
}

void Document::RemoveElementsFrom(size_t first) {
  ForgetIds();
  while (items_.size() > first) {
    items_.pop_back();
    elements_.pop_back();
  }
}

Element* Document::Item(size_t index) const {
  return index < items_.size() ? items_[index] : nullptr;
}

Element* Document::GetElementById(std::u16string_view id) const {
  if (id.empty()) return nullptr;
  if (id.find(u'\0') == std::u16string_view::npos) {
    // The first element whose id matches up to a NUL is the answer unless its id goes on
    // past one; no such element at all means no element has the id.
    Element* first = FirstElementWithId(id);
    if (!first || support::EqualNoCaseAscii(first->GetAttribute(u"id"), id)) return first;
  }
  for (Element* element : items_)
    if (support::EqualNoCaseAscii(element->GetAttribute(u"id"), id)) return element;
  return nullptr;
}

Element* Document::FirstElementWithId(std::u16string_view id) const {
  if (id.empty()) return nullptr;
  IndexIds();
  std::u16string key(id);
  for (char16_t& c : key) c = support::Fold(c);
  auto it = ids_.find(key);
  return it == ids_.end() ? nullptr : Item(it->second);
}

void Document::IndexIds() const {
  for (; ids_seen_ < items_.size(); ++ids_seen_) {
    std::u16string key = items_[ids_seen_]->GetAttribute(u"id");
    key.resize(std::min(key.size(), key.find(u'\0')));
    if (key.empty()) continue;
    for (char16_t& c : key) c = support::Fold(c);
    ids_.try_emplace(std::move(key), ids_seen_);
  }
}

void Document::ForgetIds() const {
  ids_.clear();
  ids_seen_ = 0;
}

Document::Document() = default;

Document::~Document() {
  if (face_) face_->Detach();
  if (frame_) frame_->Detach();
  ui_active_ = nullptr;
  // Elements go before the rest, so that nothing they release finds a half-gone document.
  active_ = nullptr;
  ForgetIds();
  items_.clear();
  elements_.clear();
}

CComPtr<IDispatch> Document::Dispatch() {
  if (!face_) face_ = plat::MakeComObject<DocumentObject>(this);
  return CComPtr<IDispatch>(face_.get());
}

CComPtr<IDispatch> Document::WindowDispatch() {
  if (!window_face_) {
    Dispatch();
    CComPtr<WindowObject> window = plat::MakeComObject<WindowObject>(face_);
    window_face_ = static_cast<IDispatch*>(window.get());
  }
  return window_face_;
}

Document* Document::FromDispatch(IDispatch* dispatch) {
  // The dispatch object's own type identifies it; any other object is not a document.
  auto* object = dynamic_cast<DocumentObject*>(dispatch);
  return object ? object->document() : nullptr;
}

void Document::SetBackColor(std::optional<DWORD> colour) {
  back_color_ = colour;
  NotifyAmbientChange(DISPID_AMBIENT_BACKCOLOR);
}

void Document::SetUIActiveElement(Element* element) {
  Element* previous = std::exchange(ui_active_, element);
  if (!previous || previous == element || !previous->Object()) return;
  // The control before gives up its UI activation; its site's OnUIDeactivate finds it no
  // longer the page's UI-active element.
  if (auto in_place = plat::ComQuery<IOleInPlaceObject>(previous->Object()))
    in_place->UIDeactivate();
}

IOleInPlaceFrame* Document::Frame() {
  if (!frame_) frame_ = plat::MakeComObject<PageFrame>(this);
  return frame_.get();
}

void Document::NotifyAmbientChange(DISPID id) {
  for (Element& element : elements_)
    if (element.HasSite() && element.Object()) element.Site().NotifyAmbientChange(id);
}

HRESULT Document::Write(std::u16string_view text) {
  if (!write_handler_) return E_NOTIMPL;
  return write_handler_(*this, text);
}

std::shared_ptr<CookieJar> Document::Cookies() {
  if (!cookies_) cookies_ = std::make_shared<CookieJar>();
  return cookies_;
}

namespace {

// The ambient font of the setting "face,points"; a setting that does not read as one gives
// the default.
CComPtr<IFont> AmbientFont() {
  std::string setting = plat::settings::Get(kAmbientFontSetting, kAmbientFontDefault);
  size_t comma = setting.rfind(',');
  char* end = nullptr;
  double points = comma == std::string::npos ? 0 : std::strtod(setting.c_str() + comma + 1, &end);
  if (comma == 0 || comma == std::string::npos || !(points > 0 && points < 1000) || *end) {
    setting = kAmbientFontDefault;
    comma = setting.rfind(',');
    points = std::strtod(setting.c_str() + comma + 1, nullptr);
  }
  return plat::gdi::CreateFontObject(plat::utf8::ToUtf16(setting.substr(0, comma)), points);
}

}  // namespace

HRESULT ClientSite::GetAmbientProperty(DISPID id, VARIANT* value) const {
  if (!value) return E_POINTER;
  auto it = ambient_.find(id);
  if (it != ambient_.end()) return VariantCopy(value, &it->second);
  VariantClear(value);
  switch (id) {
    case DISPID_AMBIENT_BACKCOLOR: {
      std::optional<DWORD> page = document_ ? document_->BackColor() : std::nullopt;
      value->vt = VT_I4;
      value->lVal = static_cast<LONG>(page.value_or(kAmbientBackColorDefault));
      return S_OK;
    }
    case DISPID_AMBIENT_FORECOLOR:
      value->vt = VT_I4;
      value->lVal = static_cast<LONG>(kAmbientForeColorDefault);
      return S_OK;
    case DISPID_AMBIENT_FONT: {
      CComPtr<IFont> font = AmbientFont();
      auto dispatch = font ? plat::ComQuery<IFontDisp>(font.get()) : nullptr;
      if (!dispatch) return E_OUTOFMEMORY;
      value->vt = VT_DISPATCH;
      value->pdispVal = dispatch.Detach();
      return S_OK;
    }
    case DISPID_AMBIENT_USERMODE:
      value->vt = VT_BOOL;
      value->boolVal = VARIANT_TRUE;
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

void ClientSite::SetAmbientProperty(DISPID id, const VARIANT& value) {
  ambient_[id] = CComVariant(value);
  NotifyAmbientChange(id);
}

void ClientSite::RemoveAmbientProperty(DISPID id) {
  if (ambient_.erase(id)) NotifyAmbientChange(id);
}

void ClientSite::NotifyAmbientChange(DISPID id) {
  IUnknown* object = element_ ? element_->Object() : nullptr;
  if (!object) return;
  if (auto control = plat::ComQuery<IOleControl>(object)) control->OnAmbientPropertyChange(id);
}

HRESULT ClientSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = document_ ? document_->HostWindow() : nullptr;
  return *window ? S_OK : E_FAIL;
}

HRESULT ClientSite::OnUIActivate() {
  if (document_ && element_) document_->SetUIActiveElement(element_);
  return S_OK;
}

HRESULT ClientSite::OnUIDeactivate(BOOL) {
  if (document_ && element_ && document_->UIActiveElement() == element_)
    document_->SetUIActiveElement(nullptr);
  return S_OK;
}

HRESULT ClientSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                     RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) {
  if (!frame || !document || !position || !clip) return E_POINTER;
  *frame = nullptr;
  *document = nullptr;
  HWND window = document_ ? document_->HostWindow() : nullptr;
  if (document_) {
    IOleInPlaceFrame* page_frame = document_->Frame();
    page_frame->AddRef();
    *frame = page_frame;
    page_frame->AddRef();
    *document = page_frame;
  }
  *position = place_;
  *clip = RECT{};
  if (window) GetClientRect(window, clip);
  if (info) {
    info->fMDIApp = FALSE;
    info->hwndFrame = window;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
  }
  return S_OK;
}

HRESULT ClientSite::OnPosRectChange(LPCRECT position) {
  if (!position) return E_POINTER;
  auto bound = [](LONG v) { return std::clamp<LONG>(v, -kMaxPlace, kMaxPlace); };
  place_ = RECT{bound(position->left), bound(position->top), bound(position->right),
                bound(position->bottom)};
  IUnknown* object = element_ ? element_->Object() : nullptr;
  auto in_place = object ? plat::ComQuery<IOleInPlaceObject>(object) : nullptr;
  if (!in_place) return S_OK;
  RECT clip{};
  HWND window = document_ ? document_->HostWindow() : nullptr;
  if (window) {
    GetClientRect(window, &clip);
  } else {
    clip = place_;
  }
  return in_place->SetObjectRects(&place_, &clip);
}

HRESULT ClientSite::GetExtendedControl(IDispatch** control) {
  if (control) *control = nullptr;
  return E_NOTIMPL;
}

HRESULT ClientSite::TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) {
  if (!himetric || !container) return E_POINTER;
  if (!(flags & (XFORMCOORDS_POSITION | XFORMCOORDS_SIZE))) return E_INVALIDARG;
  // Positions and sizes convert alike: the page has no origin of its own.
  constexpr double kHimetricPerInch = 2540, kPixelsPerInch = 96;
  if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
    container->x = static_cast<float>(himetric->x * kPixelsPerInch / kHimetricPerInch);
    container->y = static_cast<float>(himetric->y * kPixelsPerInch / kHimetricPerInch);
    return S_OK;
  }
  if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
    himetric->x = static_cast<LONG>(std::lround(container->x * kHimetricPerInch / kPixelsPerInch));
    himetric->y = static_cast<LONG>(std::lround(container->y * kHimetricPerInch / kPixelsPerInch));
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT ClientSite::OnFocus(BOOL got_focus) {
  if (got_focus && document_ && element_) document_->SetActiveElement(element_);
  return S_OK;
}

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
  } else if (riid == plat::iid_of<IOleInPlaceSite>() || riid == plat::iid_of<IOleWindow>()) {
    *object = static_cast<IOleInPlaceSite*>(this);
  } else if (riid == plat::iid_of<IOleControlSite>()) {
    *object = static_cast<IOleControlSite*>(this);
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
