// The Format texts the tab strip's and the radio group's pages write from their lists, in
// the forms the controls' own readers take back unchanged.
#pragma once

#include <span>
#include <string>

#include "inputctl/radio/radio_items.h"
#include "inputctl/tab/tab_format.h"

// "<T>divid=… title=…</T>" per tab: the divid part (with its blank) only when the divid is
// not empty, the title part only when the title is not empty. A value holding a blank, a
// quote, a backslash or one of , / : ; < = >, beginning with "{" or longer than the reader's
// word limit is written in double quotes with backslash escapes; plain values as they are.
std::u16string BuildTabFormat(std::span<const TabInfo> tabs);

// "code^text" per item, "^disabled" added for a disabled item, items joined by ",". A part
// holding "," "^" or a quote is quoted so that the reader's two splits give it back; an
// empty text is written as an empty middle field. Carriage returns, the reader's escape
// character, cannot be carried and are left out.
std::u16string BuildRadioFormat(std::span<const CRadioItem> items);

// The code of an item added to the list: one above the largest decimal code, 1 when none.
std::u16string NextRadioCode(std::span<const CRadioItem> items);
