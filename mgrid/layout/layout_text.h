// Preparation of the grid's layout texts before they are parsed (blank runs between tags
// dropped, an attribute written twice in one tag kept only in its last place), list
// splitting at a delimiter, and loading a text into the platform's XML document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/xml_document.h"

// The text rewritten tag piece by tag piece; a text it cannot cut (an unclosed CDATA
// section, a "<" without a ">") is returned unchanged for the parser to judge.
std::u16string PrepareXmlText(std::u16string_view text);
// The tag piece with every attribute written more than once kept only in its last place.
std::u16string RemoveDuplicateAttributes(std::u16string_view piece, size_t start = 0);

// Splits at the delimiter into pieces (an empty text is one empty piece), strips the trim
// characters around each piece; a delimiter preceded by the escape character (not NUL) stays
// in the piece and the escape character is removed. Returns the number of pieces.
size_t SplitByDelimiter(std::vector<std::u16string>* list, std::u16string_view text,
                        std::u16string_view delimiter, std::u16string_view trim, char16_t escape);

// One "id::value" item of Insert's value text.
struct MGridValueItem {
  std::u16string id, value;
};
// Items separated by "," (blanks, tabs and line ends around them removed); only items that
// split into exactly two parts at "::" count.
std::vector<MGridValueItem> ParseInsertValues(std::u16string_view text);

// Parses the text into the document (no DTD, no entities, no network); false when it is not
// well-formed XML (a repeated attribute included). A reader that only walks the document
// loads it for reading only.
bool LoadXmlText(plat::xml::Document* document, std::u16string_view text,
                 plat::xml::Document::Use use = plat::xml::Document::Use::kAny);
