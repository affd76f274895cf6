// Building the page model from a page's HTML, as the browser builds its document: the HTML
// parser gives the elements (with ids, META elements, form elements and their options), and
// each OBJECT element gets its control, created by CLSID (or ProgID) through the class
// registry, given the page's client site and loaded from its PARAM elements as a property
// bag. A control that activates when visible is then made active in the page's host window
// (Document::HostWindow), as the browser shows it. Closing a page closes its controls and
// takes their sites away.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/web/page.h"

namespace plat::web {

// What building a page did.
struct PageBuildReport {
  int parse_result = 0;       // a result of plat::xml::ParseHtml
  size_t objects = 0;         // OBJECT elements whose control was created
  size_t objects_failed = 0;  // OBJECT elements left empty (unknown class, refused load)
};

// The value of a property in an inline style ("left:10;top:8"), blanks around it trimmed and
// the name compared without regard to case; the last declaration of it counts, as in a style
// sheet. None when absent.
std::optional<std::u16string> StyleValue(std::u16string_view style, std::u16string_view name);
// A colour as a style gives it: "#RRGGBB", "#RGB" or one of the basic colour names (as a
// COLORREF, red in the low byte); none for anything else.
std::optional<DWORD> CssColour(std::u16string_view text);
// A colour as an attribute (bgcolor) gives it: what CssColour reads, or "RRGGBB".
std::optional<DWORD> HtmlColour(std::u16string_view text);
// The page colour a BODY element names: in its inline style (background-color, or the colour
// among the words of background), which wins as in any browser, else its bgcolor attribute.
// A document takes it as its BackColor when its page is parsed.
std::optional<DWORD> BodyColour(const Element& body);

// Parses the page and appends its elements to the document; `charset` is the one the
// transport named (empty: the page's own, else the parser's guess). The document's title
// comes from its TITLE element. Controls are not created yet (CreatePageObjects does it),
// so that a host can tell of the new document first.
int ParsePageInto(std::string_view bytes, std::string_view charset, Document* document);

// Creates the control of every OBJECT element that has none yet, in document order, then the
// windows of the page's text and button fields (platform/web/page_fields.h). The
// page's code page (the ambient code page of every site) is that of the page's charset
// (65001 for UTF-8); the display name is the element's id.
void CreatePageObjects(Document* document, UINT code_page, PageBuildReport* report);

// Creates one OBJECT element's control: S_OK, or the failure of creating it. A control
// that refuses its PARAMs stays on the page, as the browser keeps it.
HRESULT CreatePageObject(Element& element, UINT code_page);

// The page's script handlers of its controls' events (page script is a script sink): the
// binder names the sink for an OBJECT element, or null for none. The page host advises that
// sink on the control's default event interface as soon as the control exists, before it
// loads its PARAMs and activates, as the browser connects a page's handlers. One binder per
// process; null removes it.
using ScriptSinkBinder = std::function<CComPtr<IDispatch>(const Element&)>;
void SetScriptSinkBinder(ScriptSinkBinder binder);

// Closes every control of the page: IOleObject::Close without saving, then the site is
// taken away and the element lets the control go. The fields' windows go too.
void ClosePage(Document* document);

// The code page of a charset name ("utf-8" 65001, "euc-kr" 949, ...); 0 when unknown.
UINT CodePageFromCharset(std::string_view charset);
// The charset a page declares in a META element (charset="..." without a name, or
// http-equiv Content-Type with "charset="); empty when it declares none.
std::u16string DeclaredCharset(const Document& document);
// The charset to read a page's bytes in when its transport named none: the byte order mark's;
// else the first charset a META element before the body names that is known (a META named
// "err_lang" carries a code page number, which is no charset); else UTF-8 when the bytes are
// UTF-8 throughout, and otherwise the system's ANSI code page, as a browser reads an
// undeclared page in its default encoding.
std::string PageCharset(std::string_view bytes);

}  // namespace plat::web
