// The dataset control's small helpers around its data work: the code page it learns from
// its host page, the keys of its requests (session key, request key), and the string
// routines of its build of the helper library that the common helpers do not already give.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/str_array.h"
#include "platform/com/bstr.h"
#include "platform/com/types.h"

namespace plat::web {
class ClientSite;
}

// Error id reported when the page asks for automatic code-page selection.
constexpr int kErrorAutoSelectCodePage = 50080;

// The dataset's code-page helper: the family code page of a code page, and the message code
// page rules of the common helpers.
class CCodePageHelper {
 public:
  // S_OK with the family of the code page (51949 -> 949, 20932 -> 932, 28591 -> 1252, ...;
  // a family code page is its own family); E_FAIL for a code page the system does not know.
  HRESULT GetFamilyCodePage(UINT code_page, UINT* family) const;
  // As the common helpers' FindErrLangMeta and GetMessageCodePage.
  int FindErrLangMeta(const plat::web::ClientSite* site, LONG* out) const;
  int GetMessageCodePage(const plat::web::ClientSite* site, LONG* out) const;
};

// The code-page fields of the dataset control that its host page decides.
struct HostCodePage {
  UINT page_code_page = 0;
  bool unicode_page = false;
  LONG data_code_page = -1;  // left as it was unless the page is in a Unicode code page
};

// Reads the site's ambient code page into the fields: a Unicode page (1200, 1201, 65000,
// 65001) sets unicode_page and the data code page; 50001 sets the page code page to 0 and
// answers false (the control then reports kErrorAutoSelectCodePage and fires OnLoadError);
// any other page becomes its family code page when the helper knows it. True otherwise.
bool ReadHostCodePage(const plat::web::ClientSite* site, const CCodePageHelper* helper,
                      HostCodePage* fields);

// String routines.
// Appends the contents of the outermost bracket pairs ("[a][b]"); outside brackets only "+"
// and "-" are kept, and begin the next item; inside, everything (nested brackets too).
// Empty items are not added. Returns the list's count.
int ParseBracketList(LPCWSTR text, CStrArray& list);
// SplitStringA. Quoted tokens are kept whole at any length (no cut at 65,535 characters).
int SplitQuotedA(LPCSTR text, CStrArray& list, LPCSTR delims, char escape, bool honour_quotes,
                 bool drop_delims, bool strip_quotes);
// The dataset's list of strings; Free empties it and frees every entry.
class CStringList : public CStrArray {
 public:
  void Free() { SetCapacity(0); }
};
// A list kept in StrCmpW order.
class CSortedStringList : public CStringList {
 public:
  // The index of an equal entry; else a copy is inserted before the first greater entry (or
  // appended) and its index returned; -1 when the list cannot grow.
  int InsertUnique(LPCWSTR text);
};
void FreeTaskMem(void* p);
// Copies at most n bytes of src (stopping at its end) and a NUL into dst, which holds n + 1;
// returns the bytes copied, 0 when dst is null.
int StrNCopyA(LPSTR dst, LPCSTR src, int n);
// StrCmpW for narrow text: null and empty are equal and first; else the difference of the
// first differing bytes (signed).
int CompareA(LPCSTR a, LPCSTR b);
// TrimOrUnquoteW for narrow text, in place; returns text.
LPSTR UnquoteTrimA(LPSTR text, bool unquote);
// The low byte of each UTF-16 unit as a narrow number text, read as the C run time's atof
// does; 0.0 for null, empty, or a byte length that is odd.
double LowBytesToDouble(BSTR text);
// 1 with *position the 1-based start of the first occurrence of pattern (A to Z folded);
// else 0 with *position = -1.
int FindNoCaseW(LPCWSTR text, LPCWSTR pattern, int* position);
// The digits 0 to 9 of the text, in order.
std::u16string DigitsOnlyW(LPCWSTR text);
