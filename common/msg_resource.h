// Message texts of the controls in the user's language, and the code-page rules behind
// them: the control code page (the container's ambient code page, or for a Unicode page the
// "err_lang" META of the page, else the system locale), the message catalogue it selects,
// and the GDI charset and MIME charset name of a code page.
#pragma once

#include <string>
#include <string_view>

#include "common/message_catalog.h"
#include "platform/com/types.h"
#include "platform/gdi/font.h"

namespace plat::web {
class ClientSite;
}

// The message loader. Its four catalogues (default, Korean, Japanese, Chinese) are those of
// the messages folder; each is none when its file is missing.
class CMsgResource {
 public:
  CMsgResource();
  ~CMsgResource() = default;
  CMsgResource(const CMsgResource&) = delete;
  CMsgResource& operator=(const CMsgResource&) = delete;

  // Copies the text of id into buffer (at most size - 1 characters and a NUL): 949 reads the
  // Korean catalogue only; 932 the Japanese and 936 the Chinese one, each falling back to
  // the default catalogue, which every other code page reads. 1 when a non-empty text was
  // copied; 0 with the buffer emptied when the catalogue has no text for id; 0 with the
  // buffer untouched when no catalogue serves the code page.
  int LoadMessage(UINT code_page, UINT id, LPWSTR buffer, int size) const;

  static BYTE CodePageToCharset(UINT code_page);

  const MessageCatalog* Catalog(MessageLanguage language) const {
    return catalogs_[static_cast<int>(language)];
  }

 private:
  const MessageCatalog* catalogs_[kMessageLanguageCount] = {};
};

// A control's error text: "[<tag>-<id>] " and the id's message for the code page; prefix and
// message together take at most kErrorTextLimit characters, and a missing message leaves the
// prefix alone ("[DSET-50014] The data could not be read.").
constexpr int kErrorTextLimit = 2048;
std::u16string ControlErrorText(const CMsgResource& messages, std::string_view tag, LONG id,
                                UINT code_page);

// 1252 -> DEFAULT_CHARSET, 949 -> HANGUL_CHARSET, 932 -> SHIFTJIS_CHARSET,
// 936 -> GB2312_CHARSET, anything else DEFAULT_CHARSET.
BYTE CodePageToCharset(UINT code_page);

// Writes the MIME charset name of 932, 949, 50220, 50221, 51932 and 51949 into buffer
// (size characters, 16 are always enough); other code pages leave it unchanged.
void CodePageToCharsetName(UINT code_page, LPWSTR buffer, int size = 16);

// True for 1200, 1201, 65000 and 65001.
bool IsUnicodeCodePage(UINT code_page);

// The container's code page of automatic selection, which no control can use.
inline constexpr UINT kAutoSelectCodePage = 50001;
// The container's code page as the controls use it: Korean auto-detect (50949) and EUC-KR
// (51949) read as 949; anything else as it is.
UINT ContainerCodePage(UINT code_page);

// out := the code page of the page's first "err_lang" META with a charset; 1 when found,
// else 0 with out = -1 (also without site or document).
int FindErrLangMeta(const plat::web::ClientSite* site, LONG* out);

// out := FindErrLangMeta, else the system locale's code page (1042 -> 949, 2052 -> 936,
// 1028 -> 950, 1041 -> 932, any other 1252). Returns 1.
int GetMessageCodePage(const plat::web::ClientSite* site, LONG* out);

// The control code page: the site's ambient code page (VT_UI4, else 0) with 50949 and 51949
// as 949; a Unicode ambient page is replaced by GetMessageCodePage.
UINT GetControlCodePage(const plat::web::ClientSite* site);

// The two code pages the list and input controls read when their site is set: `ambient` is
// the site's ambient code page (VT_UI4 or VT_I4) through ContainerCodePage, 0 when there is
// none; `message` is the code page of their messages: GetMessageCodePage for a Unicode page,
// else the ambient one, the system ANSI code page standing in for none when
// `ansi_when_none`, else 0.
struct SiteCodePages {
  UINT ambient = 0;
  UINT message = 0;
};
SiteCodePages ReadSiteCodePages(const plat::web::ClientSite* site, bool ansi_when_none);
