// The language service over the code-page conversions and fontconfig.
#include "platform/gdi/language_service.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/com/class_registry.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/surface.h"
#include "platform/text/code_page.h"

namespace {

// The code pages of the sets, with what describes them: the GDI charset, the language
// fontconfig knows them by, characters a font must have to cover them, the face a mapped
// font takes on the recording backend, and the web charset.
struct CodePage {
  UINT code_page;
  DWORD bit;
  BYTE charset;
  const char* language;
  const char16_t* samples;
  const char16_t* fixed_face;
  const char16_t* description;
  const char16_t* web_charset;
};
constexpr CodePage kCodePages[] = {
    {1252, FS_LATIN1, 0, "en", u"A\u00e9\u00df", u"DejaVu Sans", u"Western European (Windows)",
     u"Windows-1252"},
    {1250, FS_LATIN2, 238, "pl", u"\u0141\u0105", u"DejaVu Sans", u"Central European (Windows)",
     u"windows-1250"},
    {1251, FS_CYRILLIC, 204, "ru", u"\u0416\u044f", u"DejaVu Sans", u"Cyrillic (Windows)",
     u"windows-1251"},
    {1253, FS_GREEK, 161, "el", u"\u03a9\u03bb", u"DejaVu Sans", u"Greek (Windows)",
     u"windows-1253"},
    {1254, FS_TURKISH, 162, "tr", u"\u011f\u0130", u"DejaVu Sans", u"Turkish (Windows)",
     u"windows-1254"},
    {1255, FS_HEBREW, 177, "he", u"\u05d0\u05e9", u"DejaVu Sans", u"Hebrew (Windows)",
     u"windows-1255"},
    {1256, FS_ARABIC, 178, "ar", u"\u0627\u0644", u"DejaVu Sans", u"Arabic (Windows)",
     u"windows-1256"},
    {1257, FS_BALTIC, 186, "lt", u"\u0117\u012f", u"DejaVu Sans", u"Baltic (Windows)",
     u"windows-1257"},
    {1258, FS_VIETNAMESE, 163, "vi", u"\u01a1\u01b0", u"DejaVu Sans", u"Vietnamese (Windows)",
     u"windows-1258"},
    {874, FS_THAI, 222, "th", u"\u0e01\u0e32", u"Noto Sans Thai", u"Thai (Windows)",
     u"windows-874"},
    {932, FS_JISJAPAN, 128, "ja", u"\u3042\u30ab\u65e5", u"Noto Sans CJK JP",
     u"Japanese (Shift-JIS)", u"shift_jis"},
    {936, FS_CHINESESIMP, 134, "zh-cn", u"\u4e2d\u4eec", u"Noto Sans CJK SC",
     u"Chinese Simplified (GB2312)", u"gb2312"},
    {949, FS_WANSUNG, 129, "ko", u"\uac00\ud55c", u"Noto Sans CJK KR", u"Korean",
     u"ks_c_5601-1987"},
    {950, FS_CHINESETRAD, 136, "zh-tw", u"\u4e2d\u5011", u"Noto Sans CJK TC",
     u"Chinese Traditional (Big5)", u"big5"},
};

const CodePage* ByCodePage(UINT code_page) {
  for (const CodePage& c : kCodePages)
    if (c.code_page == code_page) return &c;
  return nullptr;
}

// Members of a family: the code pages that share a family code page.
UINT FamilyOf(UINT code_page) {
  switch (code_page) {
    case 51949:
    case 50225:
      return 949;
    case 50220:
    case 50221:
    case 50222:
    case 51932:
      return 932;
    case 52936:
    case 54936:
    case 20936:
      return 936;
    case 28591:
      return 1252;
    case 65000:
    case 65001:
    case 1201:
      return 1200;
  }
  return code_page;
}

// The code pages of the fixed-metrics world: a font covers Latin and its charset's pages.
DWORD CharsetCodePages(BYTE charset) {
  DWORD pages = FS_LATIN1;
  for (const CodePage& c : kCodePages)
    if (c.charset == charset && charset != 0) pages |= c.bit;
  return pages;
}

void Copy(WCHAR* to, size_t size, std::u16string_view from) {
  size_t n = std::min(from.size(), size - 1);
  std::copy(from.begin(), from.begin() + n, to);
  to[n] = 0;
}

class LanguageService : public plat::ComObject<IMultiLanguage, IMLangFontLink> {
 public:
  // IMultiLanguage.
  HRESULT GetCodePageInfo(UINT code_page, MIMECPINFO* info) override {
    if (!info) return E_INVALIDARG;
    if (code_page == 0) code_page = GetACP();
    UINT family = FamilyOf(code_page);
    const CodePage* c = ByCodePage(family);
    if (!c && family != 1200) return E_FAIL;
    *info = MIMECPINFO();
    info->uiCodePage = code_page;
    info->uiFamilyCodePage = family;
    const char16_t* charset = c ? c->web_charset : code_page == 65001 ? u"utf-8" : u"unicode";
    Copy(info->wszDescription, MAX_MIMECP_NAME, c ? c->description : u"Unicode");
    Copy(info->wszWebCharset, MAX_MIMECSET_NAME, charset);
    Copy(info->wszHeaderCharset, MAX_MIMECSET_NAME, charset);
    Copy(info->wszBodyCharset, MAX_MIMECSET_NAME, charset);
    Copy(info->wszFixedWidthFont, MAX_MIMEFACE_NAME, c ? c->fixed_face : u"DejaVu Sans Mono");
    Copy(info->wszProportionalFont, MAX_MIMEFACE_NAME, c ? c->fixed_face : u"DejaVu Sans");
    info->bGDICharset = c ? c->charset : DEFAULT_CHARSET;
    return S_OK;
  }

  // IMLangCodePages.
  HRESULT GetCharCodePages(WCHAR c, DWORD* code_pages) override {
    if (!code_pages) return E_INVALIDARG;
    *code_pages = CharPages(c);
    return S_OK;
  }

  HRESULT GetStrCodePages(const WCHAR* text, long count, DWORD priority, DWORD* code_pages,
                          long* run) override {
    if (!text || count <= 0 || !code_pages) return E_INVALIDARG;
    DWORD pages = CharPages(text[0]);
    if (pages & priority) pages &= priority;
    long n = 1;
    for (; n < count; ++n) {
      DWORD next = CharPages(text[n]);
      if (!(pages & next)) break;
      pages &= next;
    }
    *code_pages = pages;
    if (run) *run = n;
    return S_OK;
  }

  HRESULT CodePageToCodePages(UINT code_page, DWORD* code_pages) override {
    if (!code_pages) return E_INVALIDARG;
    if (code_page == 0) code_page = GetACP();
    const CodePage* c = ByCodePage(FamilyOf(code_page));
    if (!c) return E_FAIL;
    *code_pages = c->bit;
    return S_OK;
  }

  HRESULT CodePagesToCodePage(DWORD code_pages, UINT default_code_page, UINT* code_page) override {
    if (!code_page) return E_INVALIDARG;
    DWORD bits = 0;
    if (default_code_page && SUCCEEDED(CodePageToCodePages(default_code_page, &bits)) &&
        (bits & code_pages)) {
      *code_page = default_code_page;
      return S_OK;
    }
    for (int bit = 0; bit < 32; ++bit) {
      if (!(code_pages & (1u << bit))) continue;
      for (const CodePage& c : kCodePages)
        if (c.bit == (1u << bit)) {
          *code_page = c.code_page;
          return S_OK;
        }
    }
    return E_FAIL;
  }

  // IMLangFontLink.
  HRESULT GetFontCodePages(HDC dc, HFONT font, DWORD* code_pages) override {
    if (!code_pages) return E_INVALIDARG;
    LOGFONTW lf;
    if (GetObjectW(font, sizeof lf, &lf) != sizeof lf) return E_FAIL;
    if (plat::gdi::BackendOf(dc) == plat::gdi::Backend::kRecording) {
      *code_pages = CharsetCodePages(lf.lfCharSet);
      return S_OK;
    }
    *code_pages = CoveredPages(plat::gdi::detail::FontFamilies(lf));
    return *code_pages ? S_OK : E_FAIL;
  }

  HRESULT MapFont(HDC dc, DWORD code_pages, HFONT source, HFONT* mapped) override {
    if (!mapped) return E_INVALIDARG;
    *mapped = nullptr;
    LOGFONTW lf;
    if (GetObjectW(source, sizeof lf, &lf) != sizeof lf) return E_FAIL;
    const CodePage* target = nullptr;
    // East Asian pages first: a set that holds one wants its glyphs; then the lowest bit.
    for (UINT preferred : {949u, 932u, 936u, 950u})
      if (const CodePage* c = ByCodePage(preferred); c->bit & code_pages) {
        target = c;
        break;
      }
    for (const CodePage& c : kCodePages)
      if (!target && (c.bit & code_pages)) target = &c;
    if (!target) return E_FAIL;
    bool recording = plat::gdi::BackendOf(dc) == plat::gdi::Backend::kRecording;
    std::u16string face = recording ? std::u16string(target->fixed_face) : FamilyFor(*target);
    lf.lfCharSet = target->charset;
    Copy(lf.lfFaceName, LF_FACESIZE, face);
    std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
    std::lock_guard lock(m_mutex);
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
      HFONT font = CreateFontIndirectW(&lf);
      if (!font) return E_FAIL;
      it = m_cache.emplace(key, Cached{font, 0}).first;
    }
    ++it->second.references;
    *mapped = it->second.font;
    return S_OK;
  }

  HRESULT ReleaseFont(HFONT font) override {
    std::lock_guard lock(m_mutex);
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
      if (it->second.font != font) continue;
      if (--it->second.references == 0) {
        DeleteObject(font);
        m_cache.erase(it);
      }
      return S_OK;
    }
    return E_FAIL;
  }

  HRESULT ResetFontMapping() override {
    std::lock_guard lock(m_mutex);
    for (auto it = m_cache.begin(); it != m_cache.end();) {
      if (it->second.references == 0) {
        DeleteObject(it->second.font);
        it = m_cache.erase(it);
      } else {
        ++it;
      }
    }
    return S_OK;
  }

 protected:
  ~LanguageService() override {
    for (auto& [key, cached] : m_cache) DeleteObject(cached.font);
  }

 private:
  struct Cached {
    HFONT font;
    int references;
  };

  DWORD CharPages(WCHAR c) {
    {
      std::lock_guard lock(m_mutex);
      auto it = m_chars.find(c);
      if (it != m_chars.end()) return it->second;
    }
    DWORD pages = 0;
    if (c < 0x80) {
      for (const CodePage& cp : kCodePages) pages |= cp.bit;
    } else if (c < 0xD800 || c >= 0xE000) {
      for (const CodePage& cp : kCodePages) {
        if (!IsValidCodePage(cp.code_page)) continue;
        char out[8];
        BOOL used = FALSE;
        int n = WideCharToMultiByte(cp.code_page, WC_NO_BEST_FIT_CHARS, &c, 1, out, sizeof out,
                                    nullptr, &used);
        if (n > 0 && !used) pages |= cp.bit;
      }
    }
    std::lock_guard lock(m_mutex);
    m_chars.emplace(c, pages);
    return pages;
  }

  // The code pages whose sample characters the font fontconfig picks for families has.
  DWORD CoveredPages(const std::string& families) {
    {
      std::lock_guard lock(m_mutex);
      auto it = m_families.find(families);
      if (it != m_families.end()) return it->second;
    }
    DWORD pages = 0;
    FcPattern* pattern = FcPatternCreate();
    size_t start = 0;
    while (start <= families.size()) {
      size_t comma = families.find(',', start);
      std::string family =
          families.substr(start, comma == std::string::npos ? comma : comma - start);
      FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcCharSet* chars = nullptr;
    if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &chars) == FcResultMatch) {
      for (const CodePage& cp : kCodePages) {
        bool all = true;
        for (const char16_t* s = cp.samples; *s; ++s) all &= FcCharSetHasChar(chars, *s) != 0;
        if (all) pages |= cp.bit;
      }
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    std::lock_guard lock(m_mutex);
    m_families.emplace(families, pages);
    return pages;
  }

  // The family fontconfig picks for the code page's language and characters.
  std::u16string FamilyFor(const CodePage& cp) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(cp.language));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcCharSet* chars = FcCharSetCreate();
    for (const char16_t* s = cp.samples; *s; ++s) FcCharSetAddChar(chars, *s);
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcCharSetDestroy(chars);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::u16string face = cp.fixed_face;
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
      face = plat::text::ToUtf16(reinterpret_cast<const char*>(family), CP_UTF8);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return face;
  }

  std::mutex m_mutex;
  std::map<std::string, Cached> m_cache;
  std::unordered_map<char16_t, DWORD> m_chars;
  std::unordered_map<std::string, DWORD> m_families;
};

}  // namespace

namespace plat::gdi {

HRESULT CreateLanguageService(REFIID iid, void** object) {
  auto service = plat::MakeComObject<LanguageService>();
  return service->QueryInterface(iid, object);
}

void RegisterLanguageService() {
  plat::ClassInfo info;
  if (plat::FindComClass(CLSID_CMultiLanguage, &info)) return;
  plat::RegisterComClass(
      {CLSID_CMultiLanguage, u"Platform.LanguageService.1", u"", u"", CreateLanguageService});
}

}  // namespace plat::gdi
