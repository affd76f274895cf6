// Font-linked text output: before a string is drawn, the language service says which code
// pages the current font covers and which the string needs; when they differ the string is
// drawn with a font the service maps for the string's code pages. The same object answers
// the message code page of the controls and carries a few font and registry helpers.
#pragma once

#include "platform/com/unknown.h"
#include "platform/gdi/dc.h"
#include "platform/sys/registry.h"
#include "platform/text/mlang.h"

class CStrArray;
namespace plat::web {
class ClientSite;
}

class CMLangFontLink {
 public:
  // Creates the language service and queries it; an interface that cannot be had stays
  // none, and the first failure ends the queries. The last-error text starts empty.
  CMLangFontLink();
  // Releases the code-page, font-link and multi-language interfaces, in that order.
  ~CMLangFontLink();
  CMLangFontLink(const CMLangFontLink&) = delete;
  CMLangFontLink& operator=(const CMLangFontLink&) = delete;

  IMultiLanguage* MultiLanguage() const { return m_multi_language.p; }
  IMLangFontLink* FontLink() const { return m_font_link.p; }
  IMLangCodePages* CodePages() const { return m_code_pages.p; }
  const std::u16string& LastError() const { return m_last_error; }

  // The service's calls: 1 on success, 0 when the interface is none or the call fails.
  int GetFontCodePages(HDC dc, HFONT font, DWORD* code_pages);
  int MapFont(HDC dc, DWORD code_pages, HFONT source, HFONT* mapped);
  int ReleaseFont(HFONT font);
  // The code pages of text's first run and its length (lstrlenW of the text is searched),
  // with the system ANSI code page's set as priority; a failing search sets *run to -1.
  // 0 without calling the service for a null or empty text.
  int GetStrCodePages(LPCWSTR text, long* run, DWORD* code_pages);
  // The family code page of code_page.
  int QueryCodePage(UINT code_page, UINT* family);
  // Walks the set one code page at a time; *info ends holding the last one taken. An empty
  // set gives 1 at once.
  int ResolveCodePages(DWORD code_pages, MIMECPINFO* info);

  // Drawing with the code-page sets the caller worked out (the text's length by lstrlenW):
  // directly when the sets meet, else with the font mapped for the string's set.
  int TextOut(HDC dc, DWORD string_pages, DWORD font_pages, HFONT font, int x, int y, LPCWSTR text);
  int ExtTextOut(HDC dc, DWORD string_pages, DWORD font_pages, HFONT font, const RECT* rect, int x,
                 int y, LPCWSTR text, UINT options);
  int DrawText(HDC dc, DWORD string_pages, DWORD font_pages, HFONT font, RECT* rect, LPCWSTR text,
               UINT format);

  // Drawing that works the code pages out: the whole text in the current font when its
  // first run covers it, else in the font mapped for the first run. 1 when the drawing
  // call succeeded.
  int TextOutLinked(HDC dc, int x, int y, LPCWSTR text, int count);
  // The whole text (lstrlenW) is drawn; count bounds the code-page search only.
  int ExtTextOutLinked(HDC dc, int x, int y, LPCWSTR text, int count, const RECT* rect,
                       UINT options);
  int DrawTextLinked(HDC dc, RECT* rect, LPCWSTR text, int count, UINT format);

  // As the control helpers' functions of the same names.
  int GetMessageCodePage(const plat::web::ClientSite* site, LONG* out) const;
  int FindErrLangMeta(const plat::web::ClientSite* site, LONG* out) const;

 private:
  template <class Draw>
  int DrawWithCodePages(HDC dc, DWORD string_pages, DWORD font_pages, HFONT font, Draw draw);
  template <class Draw>
  int DrawLinked(HDC dc, LPCWSTR text, long count, Draw draw);

  plat::CComPtr<IMultiLanguage> m_multi_language;
  plat::CComPtr<IMLangFontLink> m_font_link;
  plat::CComPtr<IMLangCodePages> m_code_pages;
  std::u16string m_last_error;
};

// 0 when the font's face is "Tahoma" (A-Z folded); otherwise deletes *font and puts a new
// "Tahoma" font of the height and charset in its place (weight 400, all else 0): 1.
int RecreateFontAsTahoma(BYTE charset, LONG height, HFONT* font);
// Appends the name of every sub-key of root\path to names, in enumeration order; names
// are read into a buffer of name_length characters. 1 when the enumeration ran to its end,
// 0 when the key cannot be opened or a name cannot be read.
int EnumRegistrySubKeys(HKEY root, LPCWSTR path, DWORD name_length, CStrArray* names);
