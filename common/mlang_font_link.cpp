// Font-linked text output over the language service.
#include "common/mlang_font_link.h"

#include <vector>

#include "common/msg_resource.h"
#include "common/str_array.h"
#include "common/wide_string.h"
#include "platform/com/class_registry.h"

CMLangFontLink::CMLangFontLink() {
  if (FAILED(CoCreateInstance(CLSID_CMultiLanguage, nullptr, CLSCTX_INPROC_SERVER,
                              plat::iid_of<IMultiLanguage>(),
                              reinterpret_cast<void**>(&m_multi_language)))) {
    return;
  }
  if (FAILED(m_multi_language->QueryInterface(plat::iid_of<IMLangFontLink>(),
                                              reinterpret_cast<void**>(&m_font_link)))) {
    return;
  }
  m_multi_language->QueryInterface(plat::iid_of<IMLangCodePages>(),
                                   reinterpret_cast<void**>(&m_code_pages));
}

CMLangFontLink::~CMLangFontLink() {
  m_code_pages = nullptr;
  m_font_link = nullptr;
  m_multi_language = nullptr;
}

int CMLangFontLink::GetFontCodePages(HDC dc, HFONT font, DWORD* code_pages) {
  if (!m_font_link) return 0;
  return SUCCEEDED(m_font_link->GetFontCodePages(dc, font, code_pages)) ? 1 : 0;
}

int CMLangFontLink::MapFont(HDC dc, DWORD code_pages, HFONT source, HFONT* mapped) {
  if (!m_font_link) return 0;
  return SUCCEEDED(m_font_link->MapFont(dc, code_pages, source, mapped)) ? 1 : 0;
}

int CMLangFontLink::ReleaseFont(HFONT font) {
  if (!m_font_link) return 0;
  return SUCCEEDED(m_font_link->ReleaseFont(font)) ? 1 : 0;
}

int CMLangFontLink::GetStrCodePages(LPCWSTR text, long* run, DWORD* code_pages) {
  if (!text || !*text || !m_code_pages) return 0;
  DWORD priority = 0;
  if (FAILED(m_code_pages->CodePageToCodePages(0, &priority))) priority = 0;
  if (FAILED(m_code_pages->GetStrCodePages(text, StrLenW(text), priority, code_pages, run))) {
    if (run) *run = -1;
    return 0;
  }
  return 1;
}

int CMLangFontLink::QueryCodePage(UINT code_page, UINT* family) {
  if (!m_multi_language || !family) return 0;
  MIMECPINFO info;
  if (FAILED(m_multi_language->GetCodePageInfo(code_page, &info))) return 0;
  *family = info.uiFamilyCodePage;
  return 1;
}

int CMLangFontLink::ResolveCodePages(DWORD code_pages, MIMECPINFO* info) {
  if (!m_multi_language || !m_code_pages || !info) return 0;
  while (code_pages) {
    UINT code_page = 0;
    DWORD bits = 0;
    if (FAILED(m_code_pages->CodePagesToCodePage(code_pages, 0, &code_page)) ||
        FAILED(m_multi_language->GetCodePageInfo(code_page, info)) ||
        FAILED(m_code_pages->CodePageToCodePages(code_page, &bits))) {
      return 0;
    }
    // A code page whose bits are not in the set would never leave it.
    if (!(bits & code_pages)) return 0;
    code_pages &= ~bits;
  }
  return 1;
}

template <class Draw>
int CMLangFontLink::DrawWithCodePages(HDC dc, DWORD string_pages, DWORD font_pages, HFONT font,
                                      Draw draw) {
  if (!m_font_link) return 0;
  if (string_pages & font_pages) {
    draw();
    return 1;
  }
  HFONT mapped = nullptr;
  if (FAILED(m_font_link->MapFont(dc, string_pages, font, &mapped))) return 0;
  HGDIOBJ previous = SelectObject(dc, mapped);
  draw();
  SelectObject(dc, previous);
  return SUCCEEDED(m_font_link->ReleaseFont(mapped)) ? 1 : 0;
}

int CMLangFontLink::TextOut(HDC dc, DWORD string_pages, DWORD font_pages, HFONT font, int x, int y,
                            LPCWSTR text) {
  return DrawWithCodePages(dc, string_pages, font_pages, font,
                           [&] { TextOutW(dc, x, y, text, StrLenW(text)); });
}

int CMLangFontLink::ExtTextOut(HDC dc, DWORD string_pages, DWORD font_pages, HFONT font,
                               const RECT* rect, int x, int y, LPCWSTR text, UINT options) {
  return DrawWithCodePages(dc, string_pages, font_pages, font, [&] {
    ExtTextOutW(dc, x, y, options, rect, text, static_cast<UINT>(StrLenW(text)), nullptr);
  });
}

int CMLangFontLink::DrawText(HDC dc, DWORD string_pages, DWORD font_pages, HFONT font, RECT* rect,
                             LPCWSTR text, UINT format) {
  return DrawWithCodePages(dc, string_pages, font_pages, font,
                           [&] { DrawTextW(dc, text, StrLenW(text), rect, format); });
}

template <class Draw>
int CMLangFontLink::DrawLinked(HDC dc, LPCWSTR text, long count, Draw draw) {
  if (!m_font_link || !text || count <= 0) return 0;
  HFONT current = GetCurrentObject(dc, OBJ_FONT);
  DWORD font_pages = 0;
  if (FAILED(m_font_link->GetFontCodePages(dc, current, &font_pages))) return 0;
  DWORD run_pages = 0;
  long run = 0;
  if (FAILED(m_font_link->GetStrCodePages(text, count, font_pages, &run_pages, &run))) return 0;
  // A run that covers the text is drawn in the current font only when the font has its
  // code pages; a text wholly in another script would otherwise show no glyphs.
  if (run >= count && (run_pages & font_pages)) return draw() ? 1 : 0;
  HFONT mapped = nullptr;
  if (FAILED(m_font_link->MapFont(dc, run_pages, current, &mapped))) return 0;
  SelectObject(dc, mapped);
  bool drawn = draw();
  SelectObject(dc, current);
  m_font_link->ReleaseFont(mapped);
  return drawn ? 1 : 0;
}

int CMLangFontLink::TextOutLinked(HDC dc, int x, int y, LPCWSTR text, int count) {
  return DrawLinked(dc, text, count, [&] { return TextOutW(dc, x, y, text, count) != FALSE; });
}

int CMLangFontLink::ExtTextOutLinked(HDC dc, int x, int y, LPCWSTR text, int count,
                                     const RECT* rect, UINT options) {
  return DrawLinked(dc, text, count, [&] {
    return ExtTextOutW(dc, x, y, options, rect, text, static_cast<UINT>(StrLenW(text)), nullptr) !=
           FALSE;
  });
}

int CMLangFontLink::DrawTextLinked(HDC dc, RECT* rect, LPCWSTR text, int count, UINT format) {
  return DrawLinked(dc, text, count, [&] { return DrawTextW(dc, text, count, rect, format) != 0; });
}

int CMLangFontLink::GetMessageCodePage(const plat::web::ClientSite* site, LONG* out) const {
  return ::GetMessageCodePage(site, out);
}

int CMLangFontLink::FindErrLangMeta(const plat::web::ClientSite* site, LONG* out) const {
  return ::FindErrLangMeta(site, out);
}

int RecreateFontAsTahoma(BYTE charset, LONG height, HFONT* font) {
  if (!font) return 0;
  LOGFONTW current;
  if (*font && GetObjectW(*font, sizeof current, &current) == sizeof current &&
      StrICmpW(current.lfFaceName, u"Tahoma") == 0) {
    return 0;
  }
  if (*font) DeleteObject(*font);
  LOGFONTW tahoma;
  tahoma.lfHeight = height;
  tahoma.lfWeight = 400;
  tahoma.lfCharSet = charset;
  StrNCopyW(tahoma.lfFaceName, u"Tahoma", LF_FACESIZE - 1);
  *font = CreateFontIndirectW(&tahoma);
  return 1;
}

int EnumRegistrySubKeys(HKEY root, LPCWSTR path, DWORD name_length, CStrArray* names) {
  if (!names || name_length == 0) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  std::vector<WCHAR> name(name_length);
  int result = 0;
  for (DWORD index = 0;; ++index) {
    DWORD size = name_length;
    LONG status = RegEnumKeyExW(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) {
      result = 1;
      break;
    }
    if (status != ERROR_SUCCESS) break;
    names->Add(name.data());
  }
  RegCloseKey(key);
  return result;
}
