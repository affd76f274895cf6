// BSTR strings and the task allocator.
// A BSTR is a UTF-16 text preceded by its length in bytes (32 bits) and followed by a NUL;
// the pointer designates the first character. A null BSTR is a valid empty string for
// SysStringLen, but stays distinct from an allocated empty one.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

// Task allocator: memory that crosses an interface; the receiver frees it.
void* CoTaskMemAlloc(SIZE_T size);
void* CoTaskMemRealloc(void* block, SIZE_T size);
void CoTaskMemFree(void* block);

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
BSTR SysAllocStringByteLen(const char* bytes, UINT length);
BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
void SysFreeString(BSTR text);

namespace plat {

// Live blocks of the task allocator and of BSTRs, for tests that check the "receiver
// frees" rule. Counting is always on; it is two relaxed atomic additions.
long LiveTaskMemBlocks();
long LiveBstrs();

// Convenience for code that builds BSTRs from views.
BSTR AllocBstr(std::u16string_view text);
std::u16string_view BstrView(BSTR text);

// Owns one BSTR; frees it on destruction.
class CComBSTR {
 public:
  CComBSTR() = default;
  explicit CComBSTR(std::u16string_view text) : m_str(AllocBstr(text)) {}
  explicit CComBSTR(const OLECHAR* text) : m_str(SysAllocString(text)) {}
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(other.Detach()) {}
  CComBSTR& operator=(CComBSTR other) noexcept {
    std::swap(m_str, other.m_str);
    return *this;
  }
  ~CComBSTR() { SysFreeString(m_str); }

  BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
  BSTR Detach() {
    BSTR s = m_str;
    m_str = nullptr;
    return s;
  }
  void Attach(BSTR s) {
    SysFreeString(m_str);
    m_str = s;
  }
  BSTR* operator&() {
    Attach(nullptr);
    return &m_str;
  }
  operator BSTR() const { return m_str; }
  UINT Length() const { return SysStringLen(m_str); }
  std::u16string_view view() const { return BstrView(m_str); }

  BSTR m_str = nullptr;
};

}  // namespace plat
