// What the browser paints of a page under its windows: the body's background colour, the
// positioned text elements (labels, spans, divs with text) in the ambient font with their
// borders and background colours, images through the picture decoder, the drawings of
// windowless controls, and a grey box naming each OBJECT whose control could not be created.
// A control with a window is painted by the window tree, not here.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/gdi/types.h"
#include "platform/web/page.h"

namespace page_paint {

// An element's place on its page: the style's left, top, width and height, else its
// attributes of those names; false when it has no size. Bounded: a page is outside input.
bool ElementRect(const plat::web::Element& element, RECT* rect);

// What an OBJECT element's class id names: its ProgID, else the class id as written.
// `seen` keeps the answers by class id text, so that a page of many objects of a few classes
// looks each class up once.
using ClassNames = std::map<std::u16string, std::string, std::less<>>;

// "id (ProgID)" of an OBJECT element, its class id when no ProgID is registered.
std::string ObjectName(const plat::web::Element& element, ClassNames* seen = nullptr);

// The window of an OBJECT's control; null for a windowless control or another element.
HWND ObjectWindow(const plat::web::Element& element);

// Paints the page into dc over the client rectangle.
void PaintPage(HDC dc, const RECT& client, plat::web::Document& page);

}  // namespace page_paint
