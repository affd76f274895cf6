// The keyword tables of the multi-row grid's layouts, read with A to Z folded, and their
// writers: align, cell border, font style, cursor, window border, editor type and the
// others. This grid's font-style codes differ from the ordinary grid's (3 is bold italic,
// 4 underline), so the table is its own.
#pragma once

#include <string>
#include <string_view>

// The align value of "full": the full-cell placement marker.
constexpr int kAlignFull = 940302;

// Align flags (1 left, 2 centre, 4 right, 8 top, 16 middle, 32 bottom); 0 when unknown.
int ParseAlignKeyword(std::u16string_view text);
// "full" for 940302, else the first horizontal and the first vertical word ("lefttop" for -1).
std::u16string AlignToKeyword(int flags);

// Cell border: none 0, line 1, raisedinner 2, sunkeninner 4, raisedouter 8, sunkenouter 16;
// -1 when unknown.
int ParseBorderStyle(std::u16string_view text);
std::u16string BorderStyleToKeyword(int style);

// Font style flags (1 bold, 2 italic, 4 underline); -1 when unknown.
int ParseFontStyle(std::u16string_view text);
std::u16string FontStyleToKeyword(int flags);

// Cursor ids (arrow 1 ... hand 9); 0 when unknown.
int ParseCursorName(std::u16string_view text);
std::u16string CursorIdToName(int id);

// Window border of BackgroundInfo: none 0, line 1, sunken 2, raised 3, frame 4; -1 unknown.
int ParseWindowBorder(std::u16string_view text);
std::u16string WindowBorderToKeyword(int style);

// Editor keywords of CHILD; -1 when unknown.
int ParseEditorType(std::u16string_view text);     // none 0 ... bar 7
int ParseEditorSubtype(std::u16string_view text);  // popup 1, popupfix 2
int ParseImeMode(std::u16string_view text);        // none 0, native 1, english 2
int ParseBarSide(std::u16string_view text);        // none 0, left 1, right 4, top 8, bottom 32
// "inputtype": blanks removed, pieces at ",": num(eric) 1, upper 2, lower 4, pass(word) 8.
int ParseInputType(std::u16string_view text);

// "true" 1, "false" 0, anything else -1 (the field stays as it was).
int ParseBoolKeyword(std::u16string_view text);
