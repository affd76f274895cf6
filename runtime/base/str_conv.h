// Code-page conversion of the form runtime: narrow text in a code page to UTF-16 and back,
// byte-order-mark and UTF-8 recognition. Results are task-allocator blocks that the caller
// frees, except the Owned ones, which live as long as the converter.
#pragma once

#include "platform/com/types.h"

class CStrConv {
 public:
  // BOM kinds answered by DetectBom.
  static constexpr int kBomNone = 0;     // too short, or EF BB without BF
  static constexpr int kBomOther = 1;    // no mark recognised
  static constexpr int kBomUtf8 = 2;     // EF BB BF
  static constexpr int kBomUtf16Le = 3;  // FF FE
  static constexpr int kBomUtf16Be = 4;  // FE FF

  CStrConv() = default;
  ~CStrConv();
  CStrConv(const CStrConv&) = delete;
  CStrConv& operator=(const CStrConv&) = delete;

  void SetCodePage(UINT code_page, DWORD flags);
  UINT CodePage() const { return code_page_; }
  DWORD Flags() const { return flags_; }

  // New NUL-terminated text (caller frees with CoTaskMemFree); null for null text or when
  // memory runs out. A negative count means NUL-terminated.
  WCHAR* ToWide(const char* text, int byte_count);
  WCHAR* ToWideSz(const char* text) { return ToWide(text, -1); }
  char* ToNarrow(const WCHAR* text, int char_count);
  char* ToNarrowSz(const WCHAR* text) { return ToNarrow(text, -1); }

  // As above, but the converter keeps and frees the result.
  const WCHAR* ToWideOwned(const char* text, int byte_count = -1);
  const char* ToNarrowOwned(const WCHAR* text, int char_count = -1);

  // Convert NUL-terminated text into the caller's buffer of `capacity` units (terminator
  // included). Returns the units written without the terminator. Null or empty text, and
  // text that does not fit, write an empty string and give 0.
  int ToWideBuf(const char* text, WCHAR* buffer, int capacity);
  int ToNarrowBuf(const WCHAR* text, char* buffer, int capacity);

  static WCHAR* DupWide(const WCHAR* text);
  static char* DupNarrow(const char* text);

  // UTF-8 to the system ANSI code page. Sets *out (caller frees; null on failure) and
  // returns its length in bytes. The converter's code page and flags are left as they are.
  int Utf8ToAnsi(const char* bytes, int count, char** out);
  int Utf8ToAnsiSz(const char* bytes, char** out) { return Utf8ToAnsi(bytes, -1, out); }

  static int DetectBom(const void* bytes, int count);
  // 1 when the bytes hold at least one well-formed multi-byte sequence and no malformed
  // one, else 0.
  static int IsUtf8(const void* bytes, int count);

 private:
  struct OwnedBlock;
  void* AllocOwned(size_t bytes);

  UINT code_page_ = 0;  // CP_ACP
  DWORD flags_ = 0;
  OwnedBlock* owned_head_ = nullptr;
  OwnedBlock* owned_tail_ = nullptr;
};
