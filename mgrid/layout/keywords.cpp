// The layout keyword tables.
#include "mgrid/layout/keywords.h"

#include <string>

#include "support/ascii.h"

namespace {

struct Keyword {
  std::u16string_view word;
  int value;
};

template <size_t N>
int Lookup(const Keyword (&table)[N], std::u16string_view text, int missing) {
  for (const Keyword& k : table)
    if (support::EqualNoCaseAscii(k.word, text)) return k.value;
  return missing;
}

template <size_t N>
std::u16string Reverse(const Keyword (&table)[N], int value) {
  for (const Keyword& k : table)
    if (k.value == value) return std::u16string(k.word);
  return {};
}

constexpr Keyword kAlign[] = {
    {u"lefttop", 9},       {u"topleft", 9},       {u"leftcenter", 17},   {u"centerleft", 17},
    {u"leftbottom", 33},   {u"bottomleft", 33},   {u"centertop", 10},    {u"topcenter", 10},
    {u"centercenter", 18}, {u"centerbottom", 34}, {u"bottomcenter", 34}, {u"righttop", 12},
    {u"topright", 12},     {u"rightcenter", 20},  {u"centerright", 20},  {u"rightbottom", 36},
    {u"bottomright", 36},  {u"full", kAlignFull},
};

constexpr Keyword kBorder[] = {{u"none", 0},        {u"line", 1},        {u"raisedinner", 2},
                               {u"sunkeninner", 4}, {u"raisedouter", 8}, {u"sunkenouter", 16}};

constexpr Keyword kFontStyle[] = {
    {u"none", 0},           {u"bold", 1},        {u"italic", 2},      {u"bolditalic", 3},
    {u"italicbold", 3},     {u"underline", 4},   {u"under", 4},       {u"underbold", 5},
    {u"boldunder", 5},      {u"underitalic", 6}, {u"italicunder", 6}, {u"underbolditalic", 7},
    {u"boldunderitalic", 7}};

constexpr Keyword kFontStyleNames[] = {
    {u"bold", 1},      {u"italic", 2},      {u"bolditalic", 3},     {u"underline", 4},
    {u"underbold", 5}, {u"underitalic", 6}, {u"underbolditalic", 7}};

constexpr Keyword kCursor[] = {{u"arrow", 1}, {u"beam", 2}, {u"cross", 3},    {u"no", 4},
                               {u"help", 5},  {u"wait", 6}, {u"starting", 7}, {u"hand", 9}};

constexpr Keyword kWindowBorder[] = {
    {u"none", 0}, {u"line", 1}, {u"sunken", 2}, {u"raised", 3}, {u"frame", 4}};

constexpr Keyword kEditorType[] = {{u"none", 0},  {u"edit", 1},  {u"combo", 2}, {u"lookup", 3},
                                   {u"check", 4}, {u"image", 5}, {u"radio", 6}, {u"bar", 7}};
constexpr Keyword kEditorSubtype[] = {{u"popup", 1}, {u"popupfix", 2}};
constexpr Keyword kIme[] = {{u"none", 0}, {u"native", 1}, {u"english", 2}};
constexpr Keyword kBarSide[] = {
    {u"none", 0}, {u"left", 1}, {u"right", 4}, {u"top", 8}, {u"bottom", 32}};
constexpr Keyword kInputType[] = {{u"num", 1},   {u"numeric", 1}, {u"upper", 2},
                                  {u"lower", 4}, {u"pass", 8},    {u"password", 8}};

}  // namespace

int ParseAlignKeyword(std::u16string_view text) { return Lookup(kAlign, text, 0); }

std::u16string AlignToKeyword(int flags) {
  if (flags == kAlignFull) return u"full";
  std::u16string out;
  if (flags & 1) {
    out = u"left";
  } else if (flags & 2) {
    out = u"center";
  } else if (flags & 4) {
    out = u"right";
  }
  if (flags & 8) {
    out += u"top";
  } else if (flags & 16) {
    out += u"center";
  } else if (flags & 32) {
    out += u"bottom";
  }
  return out;
}

int ParseBorderStyle(std::u16string_view text) { return Lookup(kBorder, text, -1); }
std::u16string BorderStyleToKeyword(int style) { return Reverse(kBorder, style); }
int ParseFontStyle(std::u16string_view text) { return Lookup(kFontStyle, text, -1); }
std::u16string FontStyleToKeyword(int flags) { return Reverse(kFontStyleNames, flags); }
int ParseCursorName(std::u16string_view text) { return Lookup(kCursor, text, 0); }
std::u16string CursorIdToName(int id) { return Reverse(kCursor, id); }
int ParseWindowBorder(std::u16string_view text) { return Lookup(kWindowBorder, text, -1); }
std::u16string WindowBorderToKeyword(int style) { return Reverse(kWindowBorder, style); }
int ParseEditorType(std::u16string_view text) { return Lookup(kEditorType, text, -1); }
int ParseEditorSubtype(std::u16string_view text) { return Lookup(kEditorSubtype, text, -1); }
int ParseImeMode(std::u16string_view text) { return Lookup(kIme, text, -1); }
int ParseBarSide(std::u16string_view text) { return Lookup(kBarSide, text, -1); }

int ParseInputType(std::u16string_view text) {
  std::u16string compact;
  for (char16_t c : text)
    if (!support::IsBlank(c)) compact += c;
  int flags = 0;
  std::u16string_view rest = compact;
  for (;;) {
    size_t comma = rest.find(u',');
    flags |= Lookup(kInputType, rest.substr(0, comma), 0);
    if (comma == std::u16string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return flags;
}

int ParseBoolKeyword(std::u16string_view text) {
  if (support::EqualNoCaseAscii(text, u"true")) return 1;
  if (support::EqualNoCaseAscii(text, u"false")) return 0;
  return -1;
}
