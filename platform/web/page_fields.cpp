// The page's text and button fields as Edit and Button windows.
#include "platform/web/page_fields.h"

#include <cstdint>
#include <string>

#include "platform/web/element_place.h"
#include "platform/win/controls.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "support/ascii.h"

namespace plat::web {
namespace {

constexpr const char16_t* kOriginalProcProp = u"PlexoPageFieldProc";
// The child ids of field windows start here, away from those controls give their windows.
constexpr UINT_PTR kFirstFieldId = 0x7000;

bool Is(std::u16string_view a, std::u16string_view b) { return support::EqualNoCaseAscii(a, b); }

enum class FieldKind { kNone, kText, kPassword, kButton };

FieldKind KindOf(const Element& element) {
  if (!Is(element.TagName(), u"INPUT")) return FieldKind::kNone;
  std::u16string type = element.GetAttribute(u"type");
  if (type.empty() || Is(type, u"text")) return FieldKind::kText;
  if (Is(type, u"password")) return FieldKind::kPassword;
  if (Is(type, u"button")) return FieldKind::kButton;
  return FieldKind::kNone;
}

// Messages after which an edit's text may have changed.
bool MayChangeText(UINT message) {
  switch (message) {
    case WM_CHAR:
    case WM_KEYDOWN:
    case WM_IME_CHAR:
    case WM_PASTE:
    case WM_CUT:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_UNDO:
    case EM_REPLACESEL:
    case WM_SETTEXT:
      return true;
    default:
      return false;
  }
}

std::u16string WindowText(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

// The edit's procedure in front of the Edit class's: after a message that may have changed
// the text, a text that differs from the element's value becomes its value.
LRESULT FieldProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto original = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOriginalProcProp));
  auto* element = static_cast<Element*>(GetPropW(hwnd, kFieldElementProp));
  LRESULT result = original ? CallWindowProcW(original, hwnd, message, wParam, lParam)
                            : DefWindowProcW(hwnd, message, wParam, lParam);
  if (element && IsWindow(hwnd) && MayChangeText(message)) {
    std::u16string text = WindowText(hwnd);
    if (text != element->Value()) element->SetValue(text);
  }
  return result;
}

}  // namespace

bool IsWindowedField(const Element& element) { return KindOf(element) != FieldKind::kNone; }

namespace {

// The page the element's site shows: its own document until a site is given another. A field
// needs no site of its own (one made for each of a page's fields would stay as long as the page).
Document* SiteDocument(Element& element) {
  return element.HasSite() ? element.Site().GetDocument() : element.OwnerDocument();
}

// The field's window, with the id of its place among the page's elements (index: its
// place, or SIZE_MAX to count it).
HWND CreateFieldWindow(Element& element, size_t index) {
  const FieldKind kind = KindOf(element);
  if (kind == FieldKind::kNone) return nullptr;
  Document* document = SiteDocument(element);
  HWND host = document ? document->HostWindow() : nullptr;
  if (!host || element.FieldWindow()) return nullptr;
  auto place = ElementPlace(element);
  if (!place) return nullptr;
  const bool button = kind == FieldKind::kButton;
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  if (button) {
    style |= BS_PUSHBUTTON;
  } else {
    style |= WS_BORDER | ES_AUTOHSCROLL | (kind == FieldKind::kPassword ? ES_PASSWORD : 0);
  }
  if (element.Disabled()) style |= WS_DISABLED;
  std::u16string text = element.Value();
  if (index == SIZE_MAX) {
    index = 0;
    while (index < document->ElementCount() && document->Item(index) != &element) ++index;
  }
  const UINT_PTR id = kFirstFieldId + index;
  HWND window = CreateWindowExW(0, button ? WC_BUTTONW : WC_EDITW, text.c_str(), style, place->left,
                                place->top, place->right - place->left, place->bottom - place->top,
                                host, reinterpret_cast<HMENU>(id), nullptr, nullptr);
  if (!window) return nullptr;
  if (!button) {
    SetPropW(window, kFieldElementProp, &element);
    SetPropW(window, kOriginalProcProp,
             reinterpret_cast<void*>(GetWindowLongPtrW(window, GWLP_WNDPROC)));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldProc));
  }
  element.SetFieldWindow(window);
  return window;
}

}  // namespace

HWND CreatePageField(Element& element) { return CreateFieldWindow(element, SIZE_MAX); }

void CreatePageFields(Document* document) {
  for (size_t i = 0; i < document->ElementCount(); ++i) {
    Element& element = *document->Item(i);
    if (!IsWindowedField(element)) continue;
    // The element's place gives its id while its site's page is this one.
    CreateFieldWindow(element, SiteDocument(element) == document ? i : SIZE_MAX);
  }
}

}  // namespace plat::web
