// Enumerating the installed font faces by face name and charset, as a control asks whether
// a face exists in a charset before it creates a font with it (and falls back to
// DEFAULT_CHARSET when not). Faces are fontconfig's families; a charset is covered when a
// font of the family supports the charset's language (HANGUL_CHARSET: "ko", SHIFTJIS: "ja",
// GB2312: "zh-cn", CHINESEBIG5: "zh-tw", GREEK: "el", TURKISH: "tr", VIETNAMESE: "vi",
// HEBREW: "he", ARABIC: "ar", BALTIC: "lt", RUSSIAN: "ru", THAI: "th", EASTEUROPE: "cs").
// ANSI_CHARSET, DEFAULT_CHARSET, SYMBOL_CHARSET, MAC_CHARSET and OEM_CHARSET take any font,
// as does a charset this table does not know. Answers are kept by face (without case) and
// charset, so a control asking for every item it draws reaches fontconfig once per pair.
#pragma once

#include <cstdint>

#include "platform/gdi/font.h"
#include "platform/gdi/types.h"

constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE MAC_CHARSET = 77;
constexpr BYTE GREEK_CHARSET = 161;
constexpr BYTE TURKISH_CHARSET = 162;
constexpr BYTE VIETNAMESE_CHARSET = 163;
constexpr BYTE HEBREW_CHARSET = 177;
constexpr BYTE ARABIC_CHARSET = 178;
constexpr BYTE BALTIC_CHARSET = 186;
constexpr BYTE RUSSIAN_CHARSET = 204;
constexpr BYTE THAI_CHARSET = 222;
constexpr BYTE EASTEUROPE_CHARSET = 238;
constexpr BYTE OEM_CHARSET = 255;

constexpr DWORD TRUETYPE_FONTTYPE = 0x4;
constexpr int LF_FULLFACESIZE = 64;

struct ENUMLOGFONTEXW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE] = {};
  WCHAR elfStyle[LF_FACESIZE] = {};
  WCHAR elfScript[LF_FACESIZE] = {};
};
struct NEWTEXTMETRICEXW {
  TEXTMETRICW ntmTm;
};
using FONTENUMPROCW = int (*)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type,
                              LPARAM data);

// Calls proc once per face that matches the description's face (every face when it is
// empty) and exists in its charset, with an ENUMLOGFONTEXW (face, charset) and a
// NEWTEXTMETRICEXW, until proc answers 0. Answers proc's last answer, or 1 when no face
// matched. dc may be null (the screen); flags must be 0.
int EnumFontFamiliesExW(HDC dc, const LOGFONTW* description, FONTENUMPROCW proc, LPARAM data,
                        DWORD flags);

namespace plat::gdi {
// Whether the face exists in the charset (the same answer EnumFontFamiliesExW gives).
bool FaceExistsInCharset(std::u16string_view face, BYTE charset);
// How many times the face table asked fontconfig since the process began (for the
// benchmark and tests of the cache).
uint64_t FontQueryCount();
}  // namespace plat::gdi
