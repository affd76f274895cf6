// The page model built from HTML: elements from the HTML parser, then the OBJECT elements'
// controls.
#include "platform/web/html_page.h"

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/com/ole_control.h"
#include "platform/com/property_bag.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/element_place.h"
#include "platform/web/page_fields.h"
#include "platform/win/window.h"
#include "platform/xml/html_parser.h"
#include "support/ascii.h"

namespace plat::web {
namespace {

// PARAM values of this many characters or more are also offered to a control as the page holds
// them (PropertyBag::SetSource); a shorter one costs less as a control's own copy.
constexpr size_t kSharedParamChars = 256;

bool Is(std::u16string_view a, std::u16string_view b) { return support::EqualNoCaseAscii(a, b); }

void Diagnose(const std::string& text) {
  if (plat::diag::Enabled()) plat::diag::Write("[page] " + text + "\n");
}

// A SELECT's options: each OPTION inside it, its value attribute or else its label; the
// first one marked selected, else the first.
void FillSelects(Document* document, size_t first) {
  for (size_t i = first; i < document->ElementCount(); ++i) {
    Element* select = document->Item(i);
    if (!Is(select->TagName(), u"SELECT")) continue;
    std::vector<Element::Option> options;
    int selected = -1;
    for (size_t j = i + 1; j < document->ElementCount(); ++j) {
      Element* option = document->Item(j);
      bool inside = false;
      for (Element* p = option->Parent(); p; p = p->Parent()) inside = inside || p == select;
      if (!inside) break;
      if (!Is(option->TagName(), u"OPTION")) continue;
      std::u16string label = option->Text();
      std::u16string value =
          option->HasAttribute(u"value") ? option->GetAttribute(u"value") : label;
      if (selected < 0 && option->HasAttribute(u"selected"))
        selected = static_cast<int>(options.size());
      options.push_back({std::move(value), std::move(label)});
    }
    if (selected < 0 && !options.empty()) selected = 0;
    select->SetOptions(std::move(options), selected);
  }
}

// "clsid:XXXXXXXX-..." names the class by CLSID; anything else is tried as a braced CLSID or
// a ProgID.
HRESULT ClassOf(std::u16string_view classid, CLSID* clsid) {
  constexpr std::u16string_view kPrefix = u"clsid:";
  if (support::StartsWithNoCaseAscii(classid, kPrefix)) {
    return plat::GuidFromText(classid.substr(kPrefix.size()), clsid) ? S_OK : CO_E_CLASSSTRING;
  }
  if (classid.empty()) return CO_E_CLASSSTRING;
  std::u16string text(classid);
  return CLSIDFromString(text.c_str(), clsid);
}

std::mutex& BinderMutex() {
  static std::mutex mutex;
  return mutex;
}
ScriptSinkBinder& Binder() {
  static ScriptSinkBinder binder;
  return binder;
}

// Connects the page script's handlers of the element's control, when it has any.
void BindScriptSink(const Element& element, IUnknown* object) {
  ScriptSinkBinder binder;
  {
    std::lock_guard<std::mutex> lock(BinderMutex());
    binder = Binder();
  }
  CComPtr<IDispatch> sink = binder ? binder(element) : nullptr;
  if (!sink) return;
  IID events = GUID_NULL;
  auto info = plat::ComQuery<IProvideClassInfo2>(object);
  auto container = plat::ComQuery<IConnectionPointContainer>(object);
  CComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  if (!info || !container || FAILED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events)) ||
      FAILED(container->FindConnectionPoint(events, &point.p)) || !point ||
      FAILED(point->Advise(sink.get(), &cookie))) {
    Diagnose("OBJECT \"" + plat::utf8::FromUtf16(element.Id()) + "\" takes no script handlers");
  }
}

// A control that activates when visible becomes active in the page's window, over its
// OBJECT element's place (an element without a place in pixels fills the window).
void ActivatePageObject(Element& element, IUnknown* object) {
  Document* document = element.Site().GetDocument();
  HWND window = document ? document->HostWindow() : nullptr;
  auto ole = plat::ComQuery<IOleObject>(object);
  if (!window || !ole) return;
  DWORD status = 0;
  if (FAILED(ole->GetMiscStatus(DVASPECT_CONTENT, &status)) ||
      !(status & OLEMISC_ACTIVATEWHENVISIBLE))
    return;
  RECT position{};
  if (auto place = ElementPlace(element)) {
    position = *place;
  } else {
    GetClientRect(window, &position);
  }
  element.Site().SetPlace(position);
  // A full-page handler's control is UI-active from the start: it gets the page's keys.
  const LONG verb = document->FullPage() ? OLEIVERB_UIACTIVATE : OLEIVERB_INPLACEACTIVATE;
  if (FAILED(ole->DoVerb(verb, nullptr, &element.Site(), 0, window, &position))) {
    Diagnose("OBJECT \"" + plat::utf8::FromUtf16(element.Id()) + "\" could not be activated");
  }
}

}  // namespace

namespace {

// Calls `declaration` with the name and value of each declaration of an inline style, in
// order, blanks around both trimmed.
template <typename Declaration>
void ForEachDeclaration(std::u16string_view style, Declaration&& declaration) {
  auto trim = [](std::u16string_view v) {
    while (!v.empty() && (v.front() == u' ' || v.front() == u'\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == u' ' || v.back() == u'\t')) v.remove_suffix(1);
    return v;
  };
  for (size_t start = 0; start < style.size();) {
    size_t end = style.find(u';', start);
    if (end == std::u16string_view::npos) end = style.size();
    const std::u16string_view item = style.substr(start, end - start);
    start = end + 1;
    const size_t colon = item.find(u':');
    if (colon != std::u16string_view::npos)
      declaration(trim(item.substr(0, colon)), trim(item.substr(colon + 1)));
  }
}

}  // namespace

std::optional<std::u16string> StyleValue(std::u16string_view style, std::u16string_view name) {
  std::optional<std::u16string> found;
  ForEachDeclaration(style, [&](std::u16string_view key, std::u16string_view value) {
    if (Is(key, name)) found = std::u16string(value);
  });
  return found;
}

namespace {

// The value of hexadecimal digits; none when one is not.
std::optional<uint32_t> HexDigits(std::u16string_view digits) {
  uint32_t value = 0;
  for (char16_t c : digits) {
    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

DWORD FromRgb(uint32_t rgb) { return (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

}  // namespace

std::optional<DWORD> CssColour(std::u16string_view text) {
  struct Named {
    std::u16string_view name;
    DWORD colour;
  };
  static constexpr Named kNames[] = {
      {u"black", 0x000000},  {u"white", 0xFFFFFF}, {u"red", 0x0000FF},    {u"green", 0x008000},
      {u"blue", 0xFF0000},   {u"gray", 0x808080},  {u"grey", 0x808080},   {u"silver", 0xC0C0C0},
      {u"yellow", 0x00FFFF}, {u"navy", 0x800000},  {u"maroon", 0x000080}, {u"lime", 0x00FF00},
      {u"aqua", 0xFFFF00},   {u"teal", 0x808000},  {u"purple", 0x800080}, {u"fuchsia", 0xFF00FF},
      {u"olive", 0x008080},
  };
  for (const Named& n : kNames) {
    if (Is(n.name, text)) return n.colour;
  }
  if (text.empty() || text[0] != u'#' || (text.size() != 7 && text.size() != 4))
    return std::nullopt;
  std::optional<uint32_t> value = HexDigits(text.substr(1));
  if (!value) return std::nullopt;
  if (text.size() == 4) {
    const uint32_t r = (*value >> 8) & 0xF, g = (*value >> 4) & 0xF, b = *value & 0xF;
    *value = (r * 17 << 16) | (g * 17 << 8) | b * 17;
  }
  return FromRgb(*value);
}

std::optional<DWORD> HtmlColour(std::u16string_view text) {
  if (std::optional<DWORD> colour = CssColour(text)) return colour;
  if (text.size() != 6) return std::nullopt;
  std::optional<uint32_t> value = HexDigits(text);
  return value ? std::optional<DWORD>(FromRgb(*value)) : std::nullopt;
}

std::optional<DWORD> BodyColour(const Element& body) {
  // The last colour the style gives counts, as in a style sheet.
  std::optional<DWORD> found;
  ForEachDeclaration(body.GetAttribute(u"style"), [&](std::u16string_view name,
                                                      std::u16string_view value) {
    if (Is(name, u"background-color")) {
      if (std::optional<DWORD> colour = CssColour(value)) found = colour;
    } else if (Is(name, u"background")) {
      while (!value.empty()) {
        const size_t blank = value.find_first_of(u" \t");
        if (std::optional<DWORD> colour = CssColour(value.substr(0, blank))) {
          found = colour;
          break;
        }
        value = blank == std::u16string_view::npos ? std::u16string_view() : value.substr(blank + 1);
      }
    }
  });
  return found ? found : HtmlColour(body.GetAttribute(u"bgcolor"));
}

UINT CodePageFromCharset(std::string_view charset) {
  struct Entry {
    std::string_view name;
    UINT code_page;
  };
  static constexpr Entry kCharsets[] = {
      {"utf-8", 65001}, {"utf8", 65001},        {"euc-kr", 949},      {"ks_c_5601-1987", 949},
      {"cp949", 949},   {"shift_jis", 932},     {"gb2312", 936},      {"gbk", 936},
      {"big5", 950},    {"windows-1252", 1252}, {"iso-8859-1", 1252}, {"utf-16", 1200},
  };
  for (const auto& e : kCharsets)
    if (support::EqualNoCaseAscii(charset, e.name)) return e.code_page;
  return 0;
}

namespace {

// The first known charset a META element before the body names ("charset=" in any of its
// attributes' text, which covers both the charset attribute and http-equiv's content).
std::string MetaCharset(std::string_view bytes) {
  constexpr size_t kHeadScan = 64 * 1024;
  std::string head(bytes.substr(0, kHeadScan));
  for (char& c : head) c = support::Fold(c);
  const size_t body = head.find("<body");
  if (body != std::string::npos) head.resize(body);
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const size_t close = head.find('>', at);
    const std::string_view tag = std::string_view(head).substr(
        at, close == std::string::npos ? std::string::npos : close - at);
    const size_t name = tag.find("charset=");
    if (name == std::string::npos) continue;
    std::string_view value = tag.substr(name + 8);
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) value.remove_prefix(1);
    value = value.substr(0, value.find_first_of("\"'; \t\r\n/"));
    // A page read as bytes of one octet cannot be UTF-16: such a label reads as UTF-8.
    if (const UINT code_page = CodePageFromCharset(value); code_page != 0)
      return code_page == 1200 ? "utf-8" : std::string(value);
  }
  return {};
}

}  // namespace

std::string PageCharset(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return "utf-8";
  if (bytes.substr(0, 2) == "\xFF\xFE") return "utf-16le";
  if (bytes.substr(0, 2) == "\xFE\xFF") return "utf-16be";
  if (std::string declared = MetaCharset(bytes); !declared.empty()) return declared;
  if (plat::xml::IsWellFormedUtf8(bytes)) return "utf-8";
  const UINT ansi = plat::settings::AnsiCodePage();
  return ansi == 65001 ? "utf-8" : "cp" + std::to_string(ansi);
}

std::u16string DeclaredCharset(const Document& document) {
  for (size_t i = 0; i < document.ElementCount(); ++i) {
    const Element* e = document.Item(i);
    if (!Is(e->TagName(), u"META")) continue;
    if (e->HasAttribute(u"charset") && !e->HasAttribute(u"name"))
      return e->GetAttribute(u"charset");
    if (Is(e->GetAttribute(u"http-equiv"), u"content-type")) {
      std::u16string content = e->GetAttribute(u"content");
      for (auto& c : content)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      size_t at = content.find(u"charset=");
      if (at == std::u16string::npos) continue;
      std::u16string value = content.substr(at + 8);
      size_t end = value.find_first_of(u"; \t\"'");
      return value.substr(0, end);
    }
  }
  return {};
}

namespace {

// Builds the page's elements as the parser reads them: each element is made in the document
// at its start tag, its text joined on as it comes, with no list of parsed elements between.
class PageBuilder : public plat::xml::HtmlHandler {
 public:
  explicit PageBuilder(Document* document)
      : document_(document), first_(document->ElementCount()) {}
  void OnElement(std::u16string_view tag, std::span<const plat::xml::HtmlAttribute> attributes,
                 int parent) override {
    Element& element = document_->AddElement(tag);
    size_t bytes = 0;
    for (const auto& attribute : attributes)
      bytes += attribute.name.size() + attribute.value.size();
    element.ReserveAttributes(attributes.size(), bytes);
    for (const auto& attribute : attributes)
      element.AddParsedAttribute(attribute.name, attribute.value);
    if (parent >= 0) element.SetParent(document_->Item(first_ + static_cast<size_t>(parent)));
  }
  void OnText(size_t index, std::u16string_view text) override {
    document_->Item(first_ + index)->AppendText(text);
  }

 private:
  Document* document_;
  size_t first_;
};

}  // namespace

int ParsePageInto(std::string_view bytes, std::string_view charset, Document* document) {
  const size_t first = document->ElementCount();
  PageBuilder builder(document);
  int result = plat::xml::ParseHtml(bytes, charset, &builder);
  if (result == plat::xml::kHtmlNotParsed) document->RemoveElementsFrom(first);
  // The title and the background once every element holds its whole text.
  for (size_t i = first; i < document->ElementCount(); ++i) {
    const Element& element = *document->Item(i);
    if (Is(element.TagName(), u"TITLE") && document->Title().empty())
      document->SetTitle(element.Text());
    if (Is(element.TagName(), u"BODY") && !document->BackColor()) {
      if (auto colour = BodyColour(element)) document->SetBackColor(colour);
    }
  }
  FillSelects(document, first);
  return result;
}

namespace {

// The PARAM elements directly inside each element of a document, in document order: read
// once for all of a page's objects, not once for each. Elements added to the document since
// are taken in at the next look-up.
class ParamIndex {
 public:
  explicit ParamIndex(const Document* document) : document_(document) {}
  const Document* document() const { return document_; }

  const std::vector<Element*>& Of(const Element& element) {
    for (; document_ && seen_ < document_->ElementCount(); ++seen_) {
      Element* e = document_->Item(seen_);
      if (e->Parent() && Is(e->TagName(), u"PARAM")) by_parent_[e->Parent()].push_back(e);
    }
    auto it = by_parent_.find(&element);
    return it == by_parent_.end() ? none_ : it->second;
  }

 private:
  const Document* document_;
  size_t seen_ = 0;
  std::unordered_map<const Element*, std::vector<Element*>> by_parent_;
  const std::vector<Element*> none_;
};

HRESULT CreateObjectOf(Element& element, UINT code_page, ParamIndex* shared) {
  CLSID clsid{};
  HRESULT hr = ClassOf(element.GetAttribute(u"classid"), &clsid);
  CComPtr<IUnknown> object;
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(&object));
  }
  if (FAILED(hr) || !object) {
    Diagnose("no control for OBJECT \"" + plat::utf8::FromUtf16(element.Id()) + "\" of class \"" +
             plat::utf8::FromUtf16(element.GetAttribute(u"classid")) + "\"");
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  ClientSite& site = element.Site();
  if (code_page) site.SetAmbientCodePage(code_page);
  site.SetAmbientDisplayName(element.Id());
  // The site comes first, as for controls that want it before their properties.
  if (auto ole = plat::ComQuery<IOleObject>(object)) ole->SetClientSite(&site);
  // The element holds the control before it loads, so that a control looking for itself or
  // its peers by id during its load finds the page as it is.
  element.SetObject(object);
  BindScriptSink(element, object);
  if (auto persist = plat::ComQuery<IPersistPropertyBag>(object)) {
    auto bag = plat::MakeComObject<plat::PropertyBag>();
    bool any = false;
    // PARAM elements directly inside the OBJECT element, in order; the first of a name counts.
    Document* document = site.GetDocument();
    std::optional<ParamIndex> own;
    ParamIndex* params = shared;
    if (!params || params->document() != document) params = &own.emplace(document);
    for (Element* param : params->Of(element)) {
      if (param->Parent() != &element) continue;
      std::u16string name = param->GetAttribute(u"name");
      if (name.empty() || bag->Find(name)) continue;
      const std::u16string value = param->GetAttribute(u"value");
      bag->Set(name, CComVariant(std::u16string_view(value)));
      // A long value is also offered as the page holds it, for a control that keeps it.
      if (value.size() >= kSharedParamChars) bag->SetSource(name, param->ShareAttribute(u"value"));
      any = true;
    }
    HRESULT load = any ? persist->Load(bag.get(), nullptr) : persist->InitNew();
    if (FAILED(load)) {
      Diagnose("OBJECT \"" + plat::utf8::FromUtf16(element.Id()) + "\" refused its PARAMs");
    }
  }
  ActivatePageObject(element, object);
  return S_OK;
}

}  // namespace

HRESULT CreatePageObject(Element& element, UINT code_page) {
  return CreateObjectOf(element, code_page, nullptr);
}

void SetScriptSinkBinder(ScriptSinkBinder binder) {
  std::lock_guard<std::mutex> lock(BinderMutex());
  Binder() = std::move(binder);
}

void CreatePageObjects(Document* document, UINT code_page, PageBuildReport* report) {
  ParamIndex params(document);
  for (size_t i = 0; i < document->ElementCount(); ++i) {
    Element* element = document->Item(i);
    if (!Is(element->TagName(), u"OBJECT") || element->Object()) continue;
    HRESULT hr = CreateObjectOf(*element, code_page, &params);
    if (report) ++(SUCCEEDED(hr) ? report->objects : report->objects_failed);
  }
  CreatePageFields(document);
}

void ClosePage(Document* document) {
  document->SetUIActiveElement(nullptr);
  for (size_t i = 0; i < document->ElementCount(); ++i) {
    Element* element = document->Item(i);
    element->DestroyFieldWindow();
    CComPtr<IUnknown> object = element->Object();
    if (!object) continue;
    if (auto ole = plat::ComQuery<IOleObject>(object)) {
      ole->Close(OLECLOSE_NOSAVE);
      ole->SetClientSite(nullptr);
    }
    element->SetObject(nullptr);
  }
}

}  // namespace plat::web
