// The language service's interfaces as the controls hold them: code-page information,
// the code pages of characters and fonts, and font linking. The drawing layer implements
// them over fontconfig (plat::gdi::RegisterLanguageService, platform/gdi/language_service.h);
// a program registers it at start, and holders of these interfaces work without it.
#pragma once

#include "platform/com/unknown.h"

// Device contexts and fonts, opaque here (platform/gdi/types.h gives them in full).
struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__;
using HFONT = HGDIOBJ__*;

// Code-page sets: one bit per code page.
constexpr DWORD FS_LATIN1 = 0x00000001;       // 1252
constexpr DWORD FS_LATIN2 = 0x00000002;       // 1250
constexpr DWORD FS_CYRILLIC = 0x00000004;     // 1251
constexpr DWORD FS_GREEK = 0x00000008;        // 1253
constexpr DWORD FS_TURKISH = 0x00000010;      // 1254
constexpr DWORD FS_HEBREW = 0x00000020;       // 1255
constexpr DWORD FS_ARABIC = 0x00000040;       // 1256
constexpr DWORD FS_BALTIC = 0x00000080;       // 1257
constexpr DWORD FS_VIETNAMESE = 0x00000100;   // 1258
constexpr DWORD FS_THAI = 0x00010000;         // 874
constexpr DWORD FS_JISJAPAN = 0x00020000;     // 932
constexpr DWORD FS_CHINESESIMP = 0x00040000;  // 936
constexpr DWORD FS_WANSUNG = 0x00080000;      // 949
constexpr DWORD FS_CHINESETRAD = 0x00100000;  // 950

constexpr int MAX_MIMECP_NAME = 64;
constexpr int MAX_MIMECSET_NAME = 50;
constexpr int MAX_MIMEFACE_NAME = 32;

struct MIMECPINFO {
  DWORD dwFlags = 0;
  UINT uiCodePage = 0;
  UINT uiFamilyCodePage = 0;
  WCHAR wszDescription[MAX_MIMECP_NAME] = {};
  WCHAR wszWebCharset[MAX_MIMECSET_NAME] = {};
  WCHAR wszHeaderCharset[MAX_MIMECSET_NAME] = {};
  WCHAR wszBodyCharset[MAX_MIMECSET_NAME] = {};
  WCHAR wszFixedWidthFont[MAX_MIMEFACE_NAME] = {};
  WCHAR wszProportionalFont[MAX_MIMEFACE_NAME] = {};
  BYTE bGDICharset = 0;
};

struct IMultiLanguage : IUnknown {
  // The description of a code page; E_FAIL for one the service does not know.
  virtual HRESULT GetCodePageInfo(UINT code_page, MIMECPINFO* info) = 0;
};
PLAT_INTERFACE_IID(IMultiLanguage, IUnknown, "275C23E1-3747-11D0-9FEA-00AA003F8646");

struct IMLangCodePages : IUnknown {
  // The code pages holding the character.
  virtual HRESULT GetCharCodePages(WCHAR c, DWORD* code_pages) = 0;
  // The code pages of the first run of text (the longest prefix whose characters share a
  // code page; priority, when it meets the first character's set, narrows the choice) and
  // the run's length.
  virtual HRESULT GetStrCodePages(const WCHAR* text, long count, DWORD priority, DWORD* code_pages,
                                  long* run) = 0;
  // A code page's bit (0 is the system ANSI code page); E_FAIL for one without a bit.
  virtual HRESULT CodePageToCodePages(UINT code_page, DWORD* code_pages) = 0;
  // One code page of the set: the default when the set holds it, else the lowest bit's.
  virtual HRESULT CodePagesToCodePage(DWORD code_pages, UINT default_code_page,
                                      UINT* code_page) = 0;
};
PLAT_INTERFACE_IID(IMLangCodePages, IUnknown, "359F3443-BD4A-11D0-B188-00AA0038C969");

struct IMLangFontLink : IMLangCodePages {
  // The code pages the font has glyphs for.
  virtual HRESULT GetFontCodePages(HDC dc, HFONT font, DWORD* code_pages) = 0;
  // A font like source whose glyphs cover the code pages; it belongs to the service's cache
  // and is given back with ReleaseFont.
  virtual HRESULT MapFont(HDC dc, DWORD code_pages, HFONT source, HFONT* mapped) = 0;
  virtual HRESULT ReleaseFont(HFONT font) = 0;
  // Empties the cache of mapped fonts.
  virtual HRESULT ResetFontMapping() = 0;
};
PLAT_INTERFACE_IID(IMLangFontLink, IMLangCodePages, "359F3441-BD4A-11D0-B188-00AA0038C969");

// The class of the language service.
constexpr CLSID CLSID_CMultiLanguage =
    plat::GuidFromLiteral("275C23E2-3747-11D0-9FEA-00AA003F8646");
