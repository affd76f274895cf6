// The host page as the controls see it: a document whose elements are kept in document
// order (the page's "all" collection), found by id, with their attributes (META elements
// carry name and charset), and the client site through which a control reaches its
// container's document and ambient properties. A deterministic in-process model that tests
// build directly.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/com/ole_control.h"
#include "platform/com/property_bag.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/gdi/types.h"

// Ambient properties a container gives its controls (ClientSite::GetAmbientProperty). A
// page's site answers, unless a host or test set another value:
//   BACKCOLOR  VT_I4 OLE_COLOR: the page's background (Document::BackColor), else
//              0x80000005 (the system's window colour)
//   FORECOLOR  VT_I4 OLE_COLOR 0x80000008 (the system's window text colour)
//   FONT       VT_DISPATCH IFontDisp (platform/gdi/ole_font.h), a new font object of the
//              setting "ambient_font" ("face,points", default "Tahoma,9")
//   USERMODE   VT_BOOL TRUE (a page is run, not designed); a test sets FALSE for design mode
//   DISPLAYNAME VT_BSTR the OBJECT element's id; CODEPAGE VT_UI4 the page's code page
constexpr DISPID DISPID_AMBIENT_BACKCOLOR = -701;
constexpr DISPID DISPID_AMBIENT_DISPLAYNAME = -702;
constexpr DISPID DISPID_AMBIENT_FONT = -703;
constexpr DISPID DISPID_AMBIENT_FORECOLOR = -704;
constexpr DISPID DISPID_AMBIENT_USERMODE = -709;
constexpr DISPID DISPID_AMBIENT_CODEPAGE = -725;
// The ambient colours a page gives when it names none.
constexpr DWORD kAmbientBackColorDefault = 0x80000005;
constexpr DWORD kAmbientForeColorDefault = 0x80000008;
// The setting of the ambient font, "face,points".
constexpr char kAmbientFontSetting[] = "ambient_font";
constexpr char kAmbientFontDefault[] = "Tahoma,9";

// Dispatch ids of an element's members (its IDispatch, Element::Dispatch). A change of
// value, checked or disabled is told to the element's IPropertyNotifySink sinks under the
// member's id, as the browser tells a user's edit and a script's put alike.
constexpr DISPID DISPID_ELEMENT_ID = 1;
constexpr DISPID DISPID_ELEMENT_TAGNAME = 2;
constexpr DISPID DISPID_ELEMENT_VALUE = 3;
constexpr DISPID DISPID_ELEMENT_CHECKED = 4;
constexpr DISPID DISPID_ELEMENT_DISABLED = 5;
constexpr DISPID DISPID_ELEMENT_FOCUS = 6;
constexpr DISPID DISPID_ELEMENT_GETATTRIBUTE = 7;
constexpr DISPID DISPID_ELEMENT_SETATTRIBUTE = 8;
constexpr DISPID DISPID_ELEMENT_INNERTEXT = 9;

namespace plat::web {

// The window property by which a field's window finds its element.
constexpr const char16_t* kFieldElementProp = u"PlexoPageField";

class ClientSite;
class CookieJar;
class ObjectContainer;

class Document;
class ElementObject;
class PageFrame;

// An element's inline style as script writes it: the two members that show and hide an
// element (display, visibility; empty until written). Every write is also logged in order
// as "name=value", so a test can read the exact sequence a control wrote.
class ElementStyle {
 public:
  const std::u16string& Display() const;
  const std::u16string& Visibility() const;
  void SetDisplay(std::u16string_view value);
  void SetVisibility(std::u16string_view value);
  // Hidden as a person sees it: display "none" or visibility "hidden".
  bool Hidden() const { return Display() == u"none" || Visibility() == u"hidden"; }
  const std::vector<std::u16string>& Writes() const;
  void ClearWrites();

 private:
  struct Written {
    std::u16string display;
    std::u16string visibility;
    std::vector<std::u16string> writes;
  };
  // Made at the first write: most elements are never styled by script.
  std::unique_ptr<Written> written_;
};

// One element of the page: a tag name and attributes, its parent, the text directly inside
// it, and for form elements (INPUT, SELECT, TEXTAREA) the state a user edits. Attribute
// names compare without regard to case for A to Z, as HTML attribute names do.
class Element {
 public:
  explicit Element(std::u16string_view tag_name, Document* document = nullptr);
  ~Element();
  Element(const Element&) = delete;
  friend class Document;
  Element& operator=(const Element&) = delete;

  const std::u16string& TagName() const { return *tag_name_; }
  // The attribute's value; empty when the element has none.
  std::u16string GetAttribute(std::u16string_view name) const;
  bool HasAttribute(std::u16string_view name) const;
  void SetAttribute(std::u16string_view name, std::u16string_view value);
  // An attribute read from a page, name and value as well-formed UTF-8: set unless the
  // element already has one of that name (the first of two counts, as in the browser).
  void AddParsedAttribute(std::string_view name, std::string_view value);
  // Makes room for attributes of `count` names and values of `bytes` bytes of UTF-8 in all,
  // so that setting them takes one allocation.
  void ReserveAttributes(size_t count, size_t bytes);
  // The attribute's value as UTF-8, with a share of the block that holds it: a reader that
  // keeps the text (a control's long property) holds it so instead of a copy. No owner when
  // the element has no such attribute, holds its texts as UTF-16 or has no document. The
  // shared text never changes: the element copies its attributes before it changes them.
  plat::SharedUtf8 ShareAttribute(std::u16string_view name);
  std::u16string Id() const { return GetAttribute(u"id"); }
  // The document that made the element; null for one made without.
  Document* OwnerDocument() const { return document_; }
  // The element that holds this one; null at the top.
  Element* Parent() const { return parent_; }
  void SetParent(Element* parent) { parent_ = parent; }
  // The text directly inside the element (a TEXTAREA's first value, an OPTION's label).
  const std::u16string& Text() const { return text_; }
  void SetText(std::u16string_view text) { text_ = text; }
  void AppendText(std::u16string_view text) { text_ += text; }
  // The element's inline style object (element.style).
  ElementStyle& Style() { return Extras().style; }
  const ElementStyle& Style() const;

  // The control an OBJECT element holds (queried for the control's interfaces); null for
  // other elements.
  IUnknown* Object() const { return extra_ ? extra_->object.get() : nullptr; }
  void SetObject(IUnknown* object);
  // The client site the page gave the OBJECT element's control; created on first use.
  ClientSite& Site();
  bool HasSite() const { return extra_ && extra_->site; }

  // Form state. value: an INPUT's value attribute until set ("on" for a check box or radio
  // button without one), a TEXTAREA's text, a SELECT's selected option's value ("" when
  // none is selected; setting a value that no option has selects none). checked and
  // disabled start from their attributes. Every change of value, checked or disabled is
  // told to the element's property-change sinks, whoever makes it: this is also how a test
  // makes a user's edit.
  std::u16string Value() const;
  void SetValue(std::u16string_view value);
  bool Checked() const;
  void SetChecked(bool checked);
  bool Disabled() const;
  void SetDisabled(bool disabled);
  // A SELECT's options (value, label) and the selected one (-1: none).
  struct Option {
    std::u16string value;
    std::u16string label;
  };
  void SetOptions(std::vector<Option> options, int selected);
  const std::vector<Option>& Options() const;
  int SelectedIndex() const { return FormIf() ? FormIf()->selected : -1; }
  // Makes the element the document's active element.
  void Focus();
  // The window that shows a form field (platform/web/page_fields.h); null when none does. A
  // value set while it exists shows in it. The element destroys it when it goes.
  HWND FieldWindow() const { return extra_ ? extra_->field_window : nullptr; }
  void SetFieldWindow(HWND window);
  void DestroyFieldWindow();

  // The element as script reaches it: an OBJECT's control, or else the element's own
  // dispatch object (members id, tagName, value, checked, disabled, focus, getAttribute,
  // setAttribute, innerText; a connection point for IPropertyNotifySink). Null when an
  // OBJECT's control answers no IDispatch.
  CComPtr<IDispatch> Dispatch();

 private:
  // The state a user or script changes, made at the first change (or the options of a
  // SELECT): most elements of a page never have one.
  struct FormState {
    std::optional<std::u16string> value;
    std::optional<bool> checked;
    std::optional<bool> disabled;
    std::vector<Option> options;
    int selected = -1;
  };

  // What only some elements have: an OBJECT's control and site, a field's window and the state
  // a user or script changed, the style and dispatch object script reached. Made at the first
  // need, so that the many elements of a page that have none of it (the rows of a data island,
  // PARAM elements) stay small.
  struct Extra {
    ElementStyle style;
    CComPtr<IUnknown> object;
    std::unique_ptr<ClientSite> site;
    std::unique_ptr<FormState> form;
    CComPtr<ElementObject> face;
    HWND field_window = nullptr;
  };

  void NotifyChanged(DISPID id);
  void ShowValueInField();
  Extra& Extras();
  FormState& Form();
  FormState* FormIf() const { return extra_ ? extra_->form.get() : nullptr; }
  // Where the attribute's record starts in attributes_; npos when the element has none.
  size_t FindAttribute(std::u16string_view name) const;
  // Appends the attribute's record; false when the block is UTF-8 and the texts have no
  // UTF-8 form (the record is then not added).
  bool AppendAttribute(std::u16string_view name, std::u16string_view value);
  // Turns a UTF-8 block into UTF-16.
  void WidenAttributes();
  // The attribute block: the element's own, or the one it shares (kept by the document).
  bool Shared() const;
  const std::string& Block() const;
  // The element's own block, taken back from the document first when it is shared.
  std::string& MutableBlock();

  // Kept once for every element of that name: by the document, or for an element made
  // without one, by a table that lasts as long as the process.
  const std::u16string* tag_name_;
  Document* document_;
  Element* parent_ = nullptr;
  // Every attribute in one block, in the order set (layout in page.cpp): UTF-8, which halves
  // the long ASCII values of PARAM elements, unless some text has no UTF-8 form.
  std::string attributes_;
  std::u16string text_;
  std::unique_ptr<Extra> extra_;
};

class DocumentObject;

// The page's document: its elements in document order.
class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The document's one copy of a tag name, which its elements of that name share.
  const std::u16string& KeepTagName(std::u16string_view name);
  // Appends an element (attributes as name, value pairs) and returns it; it lives as long
  // as the document.
  Element& AddElement(
      std::u16string_view tag_name,
      std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> attributes = {});
  // Shorthand for a META element with the given name and charset attributes.
  Element& AddMeta(std::u16string_view name, std::u16string_view charset);

  // The "all" collection: every element in document order.
  size_t ElementCount() const { return items_.size(); }
  Element* Item(size_t index) const;
  // Drops the elements from index `first` on (what a page read that came to nothing added).
  void RemoveElementsFrom(size_t first);
  // The first element whose id equals id (A to Z folded); null when none does or id is
  // empty.
  Element* GetElementById(std::u16string_view id) const;
  // The first element whose id, read up to a NUL in it, equals id (A to Z folded): the
  // element by which a control finds a peer. Null when none does or id is empty.
  Element* FirstElementWithId(std::u16string_view id) const;

  // The page's own URL (the host page URL that controls judge their downloads against);
  // empty when it has none.
  const std::u16string& Url() const { return url_; }
  void SetUrl(std::u16string_view url) { url_ = url; }
  // The page's cookie jar, shared by every download the page's controls start.
  std::shared_ptr<CookieJar> Cookies();
  void SetCookies(std::shared_ptr<CookieJar> jar) { cookies_ = std::move(jar); }

  // The page's title (its TITLE element's text); empty when it has none.
  const std::u16string& Title() const { return title_; }
  void SetTitle(std::u16string_view title) { title_ = title; }
  // The element that has the focus; null when none has.
  Element* ActiveElement() const { return active_; }
  void SetActiveElement(Element* element) { active_ = element; }
  // window.external of the page: what the browser's host gave it; null when nothing.
  IDispatch* External() const { return external_.get(); }
  void SetExternal(IDispatch* external) { external_ = external; }

  // The document as script reaches it (members URL, title, getElementById, write,
  // parentWindow, location, Script). It stays valid after the document is gone, answering
  // E_UNEXPECTED.
  CComPtr<IDispatch> Dispatch();
  // The page's window as script reaches it (members document, location, parent and top,
  // which are the window itself: a page of the page host has no enclosing frame). Its
  // location object answers href, protocol ("http:"), host, hostname, port (empty when the
  // URL names none), pathname and search of the document's URL.
  CComPtr<IDispatch> WindowDispatch();
  // The page's script object (document.Script): page script is a script sink, so a host or
  // a test gives the page the object whose functions script calls by name. Null when none;
  // the document's member then answers null.
  IDispatch* Script() const { return script_.get(); }
  void SetScript(IDispatch* script) { script_ = script; }
  // The browser that shows the page (what the page's service provider answers for the
  // web browser application); null when the page is shown by no browser. Not owned: the
  // browser owns the page.
  IDispatch* Browser() const { return browser_; }
  void SetBrowser(IDispatch* browser) { browser_ = browser; }
  // The window the page host shows the page in: controls that activate when visible are
  // made active in it. Null when the page is shown nowhere (its controls stay inactive).
  HWND HostWindow() const { return host_window_; }
  void SetHostWindow(HWND window) { host_window_ = window; }
  // The document behind a dispatch object of Dispatch(); null for any other object.
  static Document* FromDispatch(IDispatch* dispatch);

  // The page's background colour (its BODY's style or bgcolor), the ambient BackColor of its
  // controls; none when the page names none. Setting it tells every control of the page.
  std::optional<DWORD> BackColor() const { return back_color_; }
  void SetBackColor(std::optional<DWORD> colour);
  // A full-page handler's page: its one control fills the window and is UI-active from the
  // start, so that it gets the keys.
  bool FullPage() const { return full_page_; }
  void SetFullPage(bool full_page) { full_page_ = full_page; }
  // The element whose control is UI-active (at most one per page; its site's OnUIActivate
  // makes it so and UI-deactivates the one before); null when none is. The browser offers
  // this control the page's keys first.
  Element* UIActiveElement() const { return ui_active_; }
  // Makes the element's control the page's UI-active one (null: none), UI-deactivating the
  // control that was before.
  void SetUIActiveElement(Element* element);
  // The in-place frame of the page's window, which the sites hand out with their window
  // context; it knows the active object a control registered (SetActiveObject).
  IOleInPlaceFrame* Frame();
  // Tells every control of the page that an ambient property changed
  // (IOleControl::OnAmbientPropertyChange).
  void NotifyAmbientChange(DISPID id);

  // Called by write (the document's dispatch member) with the text written; the page host
  // sets it to parse the text into the document.
  using WriteHandler = std::function<HRESULT(Document&, std::u16string_view)>;
  void SetWriteHandler(WriteHandler handler) { write_handler_ = std::move(handler); }
  HRESULT Write(std::u16string_view text);

 private:
  friend class Element;
  // The ids of the elements up to ids_seen_ (read up to a NUL, A to Z folded), each with
  // the first element that has it: taken in once, instead of the page being walked at every
  // look-up. Elements added since are taken in at the next look-up; an id set or an
  // element gone starts it afresh.
  void IndexIds() const;
  void ForgetIds() const;

  // The tag names of the elements, each once (declared ahead of the elements, which point
  // into it, so that it goes after them).
  std::unordered_set<std::u16string> tag_names_;
  // The attribute blocks that elements share with readers of their values (ahead of the
  // elements too, which take theirs out as they go).
  std::unordered_map<const Element*, std::shared_ptr<const std::string>> shared_attributes_;
  // The elements, made in blocks rather than one allocation each (an element stays where it
  // was made as others are added), and their addresses in document order: look-up by index
  // runs for every element a page's controls and script reach, and the deque's own indexing
  // costs several times a vector's (about 14 M instructions more on a page of 3,400 objects).
  std::deque<Element> elements_;
  std::vector<Element*> items_;
  mutable std::unordered_map<std::u16string, size_t> ids_;
  mutable size_t ids_seen_ = 0;
  std::u16string url_;
  std::u16string title_;
  std::shared_ptr<CookieJar> cookies_;
  Element* active_ = nullptr;
  CComPtr<IDispatch> external_;
  CComPtr<DocumentObject> face_;
  CComPtr<IDispatch> window_face_;
  CComPtr<IDispatch> script_;
  HWND host_window_ = nullptr;
  IDispatch* browser_ = nullptr;
  WriteHandler write_handler_;
  std::optional<DWORD> back_color_;
  bool full_page_ = false;
  Element* ui_active_ = nullptr;
  CComPtr<PageFrame> frame_;
};

// A control's site in its container: the container's document (none when the control is
// not on a page), the element it stands for, its place, and the ambient properties the
// container answers. It is the IOleClientSite a control's IOleObject::SetClientSite
// receives; the container owns it, so its reference count is not kept (AddRef and Release
// answer 1), and a control finds the site behind the interface with FromSite.
//
// It also answers, through QueryInterface:
//  - IOleInPlaceSite: CanInPlaceActivate S_OK; the window context is the page's frame (as
//    frame and document window), the site's place and the host window's client area as
//    clip; OnUIActivate makes the element the page's one UI-active element (the control
//    UI-active before is UI-deactivated); OnPosRectChange grants the place asked for (cut
//    to the bound of element places) and answers it with the control's SetObjectRects.
//  - IOleControlSite: OnFocus(TRUE) makes the element the document's active element;
//    TransformCoords converts HIMETRIC to and from pixels at 96 dpi; TranslateAccelerator
//    answers S_FALSE (the page takes no key a control left).
class ClientSite : public IOleClientSite, public IOleInPlaceSite, public IOleControlSite {
 public:
  ClientSite() = default;
  explicit ClientSite(Document* document, Element* element = nullptr)
      : document_(document), element_(element) {}
  ClientSite(const ClientSite&) = default;
  ClientSite& operator=(const ClientSite&) = default;
  virtual ~ClientSite() = default;

  // The page's site behind an IOleClientSite, or null when the site is another one.
  static ClientSite* FromSite(IOleClientSite* site);

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  // IOleClientSite
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(DWORD, DWORD, IUnknown** moniker) override;
  HRESULT GetContainer(IUnknown** container) override;
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow: the page's host window; E_FAIL when the page is shown nowhere.
  HRESULT GetWindow(HWND* window) override;
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // IOleInPlaceSite
  HRESULT CanInPlaceActivate() override { return S_OK; }
  HRESULT OnInPlaceActivate() override { return S_OK; }
  HRESULT OnUIActivate() override;
  HRESULT GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                           RECT* position, RECT* clip, OLEINPLACEFRAMEINFO* info) override;
  HRESULT Scroll(SIZEL) override { return S_OK; }
  HRESULT OnUIDeactivate(BOOL) override;
  HRESULT OnInPlaceDeactivate() override { return S_OK; }
  HRESULT DiscardUndoState() override { return S_OK; }
  HRESULT DeactivateAndUndo() override { return S_OK; }
  HRESULT OnPosRectChange(LPCRECT position) override;

  // IOleControlSite
  HRESULT OnControlInfoChanged() override { return S_OK; }
  HRESULT LockInPlaceActive(BOOL) override { return S_OK; }
  HRESULT GetExtendedControl(IDispatch** control) override;
  HRESULT TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override;
  HRESULT TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  HRESULT OnFocus(BOOL got_focus) override;
  HRESULT ShowPropertyFrame() override { return E_NOTIMPL; }

  Document* GetDocument() const { return document_; }
  void SetDocument(Document* document) { document_ = document; }
  // The element the site stands for; null for a site of no element.
  Element* GetElement() const { return element_; }
  // A container that is not an HTML document (used while GetDocument is null): it finds
  // its objects by name or only lists them (platform/web/container.h). Not owned.
  ObjectContainer* GetObjectContainer() const { return objects_; }
  void SetObjectContainer(ObjectContainer* objects) { objects_ = objects; }
  // Where the control stands in the host window's client pixels: the place the page host
  // activated it over, then the one OnPosRectChange granted.
  const RECT& Place() const { return place_; }
  void SetPlace(const RECT& place) { place_ = place; }

  // S_OK with a copy of the property (one set here, else the page's default above),
  // DISP_E_MEMBERNOTFOUND when the container has none.
  HRESULT GetAmbientProperty(DISPID id, VARIANT* value) const;
  // Sets (or removes) a property; the site's control hears OnAmbientPropertyChange.
  void SetAmbientProperty(DISPID id, const VARIANT& value);
  void RemoveAmbientProperty(DISPID id);
  // The two ambient properties every page container gives, in their usual types.
  void SetAmbientCodePage(UINT code_page) {
    SetAmbientProperty(DISPID_AMBIENT_CODEPAGE, CComVariant(ULONG{code_page}));
  }
  void SetAmbientDisplayName(std::u16string_view name) {
    SetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, CComVariant(name));
  }
  // Tells the site's control (the element's object) that an ambient property changed.
  void NotifyAmbientChange(DISPID id);

 private:
  Document* document_ = nullptr;
  Element* element_ = nullptr;
  ObjectContainer* objects_ = nullptr;
  RECT place_{};
  std::map<DISPID, CComVariant> ambient_;
};

}  // namespace plat::web
