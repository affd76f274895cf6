// The message loader over the catalogue files and the control code-page rules.
#include "common/msg_resource.h"

#include <algorithm>
#include <climits>
#include <string>

#include "common/wide_string.h"
#include "platform/sys/settings.h"
#include "platform/text/code_page.h"
#include "platform/web/page.h"

namespace {

struct CharsetRow {
  UINT code_page;
  BYTE charset;
};

// Searched in order; the last row is the terminator whose charset answers every other page.
// 936 takes GB2312, the charset of the simplified Chinese page; Big5 belongs to 950.
constexpr CharsetRow kCharsets[] = {
    {1252, DEFAULT_CHARSET}, {949, HANGUL_CHARSET}, {932, SHIFTJIS_CHARSET},
    {936, GB2312_CHARSET},   {0, DEFAULT_CHARSET},
};

// The C run time's wide-to-integer reading: blanks, a sign, digits; 0 without digits,
// clamped to the int range.
LONG WideToInt(const WCHAR* text) {
  if (!text) return 0;
  while (*text == u' ' || (*text >= u'\t' && *text <= u'\r')) ++text;
  bool negative = *text == u'-';
  if (*text == u'-' || *text == u'+') ++text;
  long long value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<LONG>(value);
}

}  // namespace

CMsgResource::CMsgResource() { FindMessageCatalogs(catalogs_); }

int CMsgResource::LoadMessage(UINT code_page, UINT id, LPWSTR buffer, int size) const {
  if (!buffer) return 0;
  const MessageCatalog* catalog = nullptr;
  if (code_page == 949) {
    // Korean pages get Korean texts or none: no fallback to the default texts.
    catalog = Catalog(MessageLanguage::kKorean);
  } else {
    if (code_page == 932) catalog = Catalog(MessageLanguage::kJapanese);
    if (code_page == 936) catalog = Catalog(MessageLanguage::kChinese);
    if (!catalog) catalog = Catalog(MessageLanguage::kDefault);
  }
  if (!catalog || size < 1) return 0;
  const std::u16string* text = catalog->Find(id);
  size_t n = text ? std::min(text->size(), static_cast<size_t>(size - 1)) : 0;
  // A cut never leaves half of a surrogate pair behind.
  if (n > 0 && n < text->size() && (*text)[n - 1] >= 0xD800 && (*text)[n - 1] <= 0xDBFF) --n;
  if (n > 0) text->copy(buffer, n);
  buffer[n] = 0;
  if (n == 0 || buffer[0] == 0) {
    buffer[0] = 0;
    return 0;
  }
  return 1;
}

std::u16string ControlErrorText(const CMsgResource& messages, std::string_view tag, LONG id,
                                UINT code_page) {
  std::u16string text = u"[";
  text.append(tag.begin(), tag.end());
  std::string number = "-";
  number += std::to_string(id);
  number += "] ";
  text.append(number.begin(), number.end());
  WCHAR message[kErrorTextLimit] = {};
  const int room = kErrorTextLimit - static_cast<int>(text.size());
  if (room > 0 && messages.LoadMessage(code_page, static_cast<UINT>(id), message, room)) {
    text += message;
  }
  return text;
}

BYTE CMsgResource::CodePageToCharset(UINT code_page) { return ::CodePageToCharset(code_page); }

BYTE CodePageToCharset(UINT code_page) {
  const CharsetRow* row = kCharsets;
  while (row->code_page != 0 && row->code_page != code_page) ++row;
  return row->charset;
}

void CodePageToCharsetName(UINT code_page, LPWSTR buffer, int size) {
  const WCHAR* name = nullptr;
  switch (code_page) {
    case 932:
      name = u"Shift-JIS";
      break;
    case 949:
      name = u"KS_C_5601-1987";
      break;
    case 50220:
    case 50221:
      name = u"ISO-2022-JP";
      break;
    case 51932:
      name = u"EUC-JP";
      break;
    case 51949:
      name = u"EUC-KR";
      break;
    default:
      return;
  }
  if (buffer && size > 0) StrNCopyW(buffer, name, size - 1);
}

bool IsUnicodeCodePage(UINT code_page) {
  return code_page == CP_UTF16LE || code_page == CP_UTF16BE || code_page == CP_UTF7 ||
         code_page == CP_UTF8;
}

UINT ContainerCodePage(UINT code_page) {
  constexpr UINT kKoreanAuto = 50949, kEucKr = 51949, kKorean = 949;
  return code_page == kKoreanAuto || code_page == kEucKr ? kKorean : code_page;
}

int FindErrLangMeta(const plat::web::ClientSite* site, LONG* out) {
  if (!out) return 0;
  *out = -1;
  plat::web::Document* document = site ? site->GetDocument() : nullptr;
  if (!document) return 0;
  for (size_t i = 0; i < document->ElementCount(); ++i) {
    const plat::web::Element* element = document->Item(i);
    if (StrICmpW(element->TagName().c_str(), u"meta") != 0) continue;
    if (StrICmpW(element->GetAttribute(u"name").c_str(), u"err_lang") != 0) continue;
    std::u16string charset = element->GetAttribute(u"charset");
    if (charset.empty()) continue;  // an empty charset does not end the walk
    *out = WideToInt(charset.c_str());
    return 1;
  }
  return 0;
}

int GetMessageCodePage(const plat::web::ClientSite* site, LONG* out) {
  if (!out) return 1;
  FindErrLangMeta(site, out);
  if (*out == -1) {
    switch (plat::settings::SystemLocale()) {
      case 1042:
        *out = 949;
        break;
      case 2052:
        *out = 936;
        break;
      case 1028:
        *out = 950;
        break;
      case 1041:
        *out = 932;
        break;
      default:
        *out = 1252;
        break;
    }
  }
  return 1;
}

SiteCodePages ReadSiteCodePages(const plat::web::ClientSite* site, bool ansi_when_none) {
  SiteCodePages pages;
  plat::CComVariant value;
  if (site && SUCCEEDED(site->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &value)) &&
      (value.vt == VT_UI4 || value.vt == VT_I4)) {
    pages.ambient = ContainerCodePage(value.ulVal);
  }
  const UINT shown = pages.ambient || !ansi_when_none ? pages.ambient : GetACP();
  if (IsUnicodeCodePage(shown)) {
    LONG message = 0;
    GetMessageCodePage(site, &message);
    pages.message = static_cast<UINT>(message);
  } else {
    pages.message = shown;
  }
  return pages;
}

UINT GetControlCodePage(const plat::web::ClientSite* site) {
  UINT code_page = 0;
  if (site) {
    plat::CComVariant value;
    if (SUCCEEDED(site->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &value)) && value.vt == VT_UI4)
      code_page = value.ulVal;
  }
  if (code_page == 50949 || code_page == 51949) code_page = 949;
  if (IsUnicodeCodePage(code_page)) {
    LONG message_code_page = 0;
    GetMessageCodePage(site, &message_code_page);
    code_page = static_cast<UINT>(message_code_page);
  }
  return code_page;
}
