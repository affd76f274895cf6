// The dataset's host code page, request keys and small string routines.
#include "dataset/control/host_helpers.h"


#include <cstdio>
#include <cstring>

#include "common/msg_resource.h"
#include "common/split.h"
#include "common/wide_string.h"
#include "formats/crt_numbers.h"
#include "platform/com/class_registry.h"
#include "platform/web/page.h"

namespace {

// Code pages the system knows, with their families (the code page used for the text of
// the family's pages).
struct Family {
  UINT code_page;
  UINT family;
};
constexpr Family kFamilies[] = {
    {874, 874},    {932, 932},    {936, 936},    {949, 949},    {950, 950},    {1200, 1200},
    {1201, 1200},  {1250, 1250},  {1251, 1251},  {1252, 1252},  {1253, 1253},  {1254, 1254},
    {1255, 1255},  {1256, 1256},  {1257, 1257},  {1258, 1258},  {1361, 949},   {10003, 949},
    {20000, 950},  {20127, 1252}, {20866, 1251}, {20932, 932},  {20936, 936},  {20949, 949},
    {21866, 1251}, {28591, 1252}, {28592, 1250}, {28593, 1254}, {28594, 1257}, {28595, 1251},
    {28596, 1256}, {28597, 1253}, {28598, 1255}, {28599, 1254}, {28603, 1257}, {28605, 1252},
    {38598, 1255}, {50220, 932},  {50221, 932},  {50222, 932},  {50225, 949},  {50227, 936},
    {51932, 932},  {51936, 936},  {51949, 949},  {51950, 950},  {52936, 936},  {54936, 936},
    {65000, 1200}, {65001, 1200},
};

}  // namespace

HRESULT CCodePageHelper::GetFamilyCodePage(UINT code_page, UINT* family) const {
  for (const Family& f : kFamilies) {
    if (f.code_page == code_page) {
      *family = f.family;
      return S_OK;
    }
  }
  return E_FAIL;
}

int CCodePageHelper::FindErrLangMeta(const plat::web::ClientSite* site, LONG* out) const {
  return ::FindErrLangMeta(site, out);
}

int CCodePageHelper::GetMessageCodePage(const plat::web::ClientSite* site, LONG* out) const {
  return ::GetMessageCodePage(site, out);
}

bool ReadHostCodePage(const plat::web::ClientSite* site, const CCodePageHelper* helper,
                      HostCodePage* fields) {
  UINT code_page = 0;
  VARIANT value;
  VariantInit(&value);
  if (site && SUCCEEDED(site->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &value)) &&
      value.vt == VT_UI4)
    code_page = value.ulVal;
  VariantClear(&value);

  fields->page_code_page = code_page;
  if (IsUnicodeCodePage(code_page)) {
    fields->unicode_page = true;
    fields->data_code_page = static_cast<LONG>(code_page);
    return true;
  }
  if (code_page == kAutoSelectCodePage) {
    fields->page_code_page = 0;
    return false;
  }
  UINT family = 0;
  if (helper && SUCCEEDED(helper->GetFamilyCodePage(code_page, &family)))
    fields->page_code_page = family;
  return true;
}

int ParseBracketList(LPCWSTR text, CStrArray& list) {
  if (!text) return list.GetCount();
  std::u16string item;
  int depth = 0;
  for (const WCHAR* p = text; *p; ++p) {
    WCHAR c = *p;
    if (depth == 0) {
      if (c == u'[') {
        depth = 1;
      } else if (c == u'+' || c == u'-') {
        item += c;
      }
      continue;
    }
    if (c == u'[') {
      ++depth;
    } else if (c == u']' && --depth == 0) {
      if (!item.empty()) list.Add(item.c_str());
      item.clear();
      continue;
    }
    item += c;
  }
  return list.GetCount();
}

int SplitQuotedA(LPCSTR text, CStrArray& list, LPCSTR delims, char escape, bool honour_quotes,
                 bool drop_delims, bool strip_quotes) {
  return SplitStringA(text, list, delims, escape, honour_quotes, drop_delims, strip_quotes);
}

int CSortedStringList::InsertUnique(LPCWSTR text) {
  int count = GetCount();
  int at = count;
  for (int i = 0; i < count; ++i) {
    int order = StrCmpW(GetAt(i), text);
    if (order == 0) return i;
    if (order > 0) {
      at = i;
      break;
    }
  }
  if (Add(text) < 0) return -1;
  // Move the new entry down to its place.
  for (int i = count; i > at; --i) {
    SetAt(i, GetAt(i - 1));
  }
  SetAt(at, text);
  return at;
}

void FreeTaskMem(void* p) { CoTaskMemFree(p); }

int StrNCopyA(LPSTR dst, LPCSTR src, int n) {
  if (!dst) return 0;
  int copied = 0;
  if (src)
    for (; copied < n && src[copied]; ++copied) dst[copied] = src[copied];
  dst[copied] = '\0';
  return copied;
}

int CompareA(LPCSTR a, LPCSTR b) {
  if (!a) a = "";
  if (!b) b = "";
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<signed char>(*a) - static_cast<signed char>(*b);
}

LPSTR UnquoteTrimA(LPSTR text, bool unquote) {
  if (!text) return text;
  char* quote = unquote ? std::strchr(text, '"') : nullptr;
  if (quote) {
    char* out = text;
    for (char* p = quote + 1; *p && *p != '"'; ++p) {
      if (*p == '\\' && p[1]) ++p;
      *out++ = *p;
    }
    *out = '\0';
    return text;
  }
  char* start = text;
  while (*start == ' ' || *start == '\t') ++start;
  size_t length = std::strlen(start);
  while (length > 0 && (start[length - 1] == ' ' || start[length - 1] == '\t')) --length;
  std::memmove(text, start, length);
  text[length] = '\0';
  return text;
}

double LowBytesToDouble(BSTR text) {
  UINT bytes = text ? SysStringByteLen(text) : 0;
  if (bytes == 0 || bytes % 2 != 0) return 0.0;
  std::string narrow;
  for (UINT i = 0; i < bytes / 2; ++i) narrow += static_cast<char>(text[i] & 0xFF);
  return crt::ToDouble(narrow.c_str());
}

int FindNoCaseW(LPCWSTR text, LPCWSTR pattern, int* position) {
  int text_length = StrLenW(text);
  int pattern_length = StrLenW(pattern);
  for (int start = 0; text && pattern && start <= text_length - pattern_length; ++start) {
    if (StrNICmpW(text + start, pattern, pattern_length) == 0) {
      *position = start + 1;
      return 1;
    }
  }
  *position = -1;
  return 0;
}

std::u16string DigitsOnlyW(LPCWSTR text) {
  std::u16string digits;
  for (const WCHAR* p = text; p && *p; ++p)
    if (*p >= u'0' && *p <= u'9') digits += *p;
  return digits;
}
