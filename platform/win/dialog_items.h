// Small builders of the dialog items that property pages are made of: labels, edits, check
// boxes, push buttons, boxes, swatches, group boxes, report lists and up-down controls, in
// dialog units, with the sizes most pages use.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/list_view.h"

namespace plat::win::page_items {

// A property page's dialog template: cx by cy dialog units, its texts in font_face (the
// dialog's default face when empty).
inline DialogTemplate PageTemplate(short cx, short cy, std::u16string_view font_face,
                                   std::vector<DialogItem> items) {
  DialogTemplate t;
  t.cx = cx;
  t.cy = cy;
  t.font_face = font_face;
  t.items = std::move(items);
  return t;
}

constexpr DWORD kTab = WS_VISIBLE | WS_TABSTOP;

inline plat::win::DialogItem Label(std::u16string text, short x, short y, short cx = 60,
                                   int id = -1) {
  return {u"Static", std::move(text), id, WS_VISIBLE, 0, x, y, cx, 8, {}};
}
inline plat::win::DialogItem Edit(int id, short x, short y, short cx = 70, DWORD style = 0) {
  return {u"Edit", u"", id, kTab | WS_BORDER | ES_AUTOHSCROLL | style, 0, x, y, cx, 12, {}};
}
inline plat::win::DialogItem Check(std::u16string text, int id, short x, short y, short cx = 60) {
  return {u"Button", std::move(text), id, kTab | BS_AUTOCHECKBOX, 0, x, y, cx, 10, {}};
}
inline plat::win::DialogItem Button(std::u16string text, int id, short x, short y) {
  return {u"Button", std::move(text), id, kTab | BS_PUSHBUTTON, 0, x, y, 40, 14, {}};
}
// An editable box (CBS_DROPDOWN) or a list (CBS_DROPDOWNLIST).
inline plat::win::DialogItem Box(int id, short x, short y, short cx = 80, bool list = false) {
  return {u"ComboBox", u"", id, kTab | WS_VSCROLL | (list ? CBS_DROPDOWNLIST : CBS_DROPDOWN),
          0,           x,   y,  cx,
          80,          {}};
}
// A colour swatch: a bordered static that tells its clicks.
inline plat::win::DialogItem Swatch(int id, short x, short y) {
  return {u"Static", u"", id, WS_VISIBLE | SS_NOTIFY | WS_BORDER, 0, x, y, 13, 12, {}};
}
inline plat::win::DialogItem Group(std::u16string text, short x, short y, short cx, short cy) {
  return {u"Button", std::move(text), -1, WS_VISIBLE | BS_GROUPBOX, 0, x, y, cx, cy, {}};
}
// A report list view; its columns and extended style are set when the page opens.
inline plat::win::DialogItem List(int id, short x, short y, short cx, short cy) {
  return {WC_LISTVIEWW,
          u"",
          id,
          kTab | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
          0,
          x,
          y,
          cx,
          cy,
          {}};
}
// An up-down control; the page names its buddy once the dialog exists.
inline plat::win::DialogItem Spin(int id, short x, short y) {
  return {UPDOWN_CLASSW,
          u"",
          id,
          WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
          0,
          x,
          y,
          9,
          12,
          {}};
}

}  // namespace plat::win::page_items
