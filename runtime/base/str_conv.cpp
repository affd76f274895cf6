// Code-page conversion for the form runtime over the platform's MultiByteToWideChar and
// WideCharToMultiByte, plus the byte-order-mark and UTF-8 tests that decide how a
// downloaded document is read.
#include "runtime/base/str_conv.h"

#include <cstring>
#include <string>

#include "platform/com/bstr.h"
#include "platform/text/code_page.h"

struct CStrConv::OwnedBlock {
  OwnedBlock* next;
  // The text follows the header in the same block.
};

namespace {

size_t WideLen(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

int NarrowCount(const char* text, int count) {
  return count < 0 ? static_cast<int>(std::strlen(text)) : count;
}

int WideCount(const WCHAR* text, int count) {
  return count < 0 ? static_cast<int>(WideLen(text)) : count;
}

// Units a conversion needs, found by a sizing call, so that no text is ever cut or lost
// for want of room (UTF-8 needs up to 3 bytes per UTF-16 unit).
int NarrowSize(UINT cp, DWORD flags, const WCHAR* text, int count) {
  if (count == 0) return 0;
  return WideCharToMultiByte(cp, flags, text, count, nullptr, 0, nullptr, nullptr);
}

// Converts into dst, which has room for `room` units plus the terminator; 0 on failure.
int WideInto(UINT cp, DWORD flags, const char* text, int count, WCHAR* dst, int room) {
  int n = (count > 0 && room > 0) ? MultiByteToWideChar(cp, flags, text, count, dst, room) : 0;
  if (n < 0 || n > room) n = 0;
  dst[n] = 0;
  return n;
}

int NarrowInto(UINT cp, DWORD flags, const WCHAR* text, int count, char* dst, int room) {
  int n = (count > 0 && room > 0)
              ? WideCharToMultiByte(cp, flags, text, count, dst, room, nullptr, nullptr)
              : 0;
  if (n < 0 || n > room) n = 0;
  dst[n] = 0;
  return n;
}

}  // namespace

CStrConv::~CStrConv() {
  while (owned_head_) {
    OwnedBlock* next = owned_head_->next;
    CoTaskMemFree(owned_head_);
    owned_head_ = next;
  }
}

void CStrConv::SetCodePage(UINT code_page, DWORD flags) {
  code_page_ = code_page;
  flags_ = flags;
}

void* CStrConv::AllocOwned(size_t bytes) {
  auto* block = static_cast<OwnedBlock*>(CoTaskMemAlloc(sizeof(OwnedBlock) + bytes));
  if (!block) return nullptr;
  block->next = nullptr;
  if (owned_tail_) {
    owned_tail_->next = block;
  } else {
    owned_head_ = block;
  }
  owned_tail_ = block;
  return block + 1;
}

WCHAR* CStrConv::ToWide(const char* text, int byte_count) {
  if (!text) return nullptr;
  int count = NarrowCount(text, byte_count);
  // One narrow byte never yields more than one UTF-16 unit, so the byte count is room enough.
  auto* out = static_cast<WCHAR*>(CoTaskMemAlloc((static_cast<size_t>(count) + 1) * 2));
  if (!out) return nullptr;
  WideInto(code_page_, flags_, text, count, out, count);
  return out;
}

char* CStrConv::ToNarrow(const WCHAR* text, int char_count) {
  if (!text) return nullptr;
  int count = WideCount(text, char_count);
  int room = NarrowSize(code_page_, flags_, text, count);
  auto* out = static_cast<char*>(CoTaskMemAlloc(static_cast<size_t>(room) + 1));
  if (!out) return nullptr;
  NarrowInto(code_page_, flags_, text, count, out, room);
  return out;
}

const WCHAR* CStrConv::ToWideOwned(const char* text, int byte_count) {
  if (!text) return nullptr;
  int count = NarrowCount(text, byte_count);
  auto* out = static_cast<WCHAR*>(AllocOwned((static_cast<size_t>(count) + 1) * 2));
  if (!out) return nullptr;
  WideInto(code_page_, flags_, text, count, out, count);
  return out;
}

const char* CStrConv::ToNarrowOwned(const WCHAR* text, int char_count) {
  if (!text) return nullptr;
  int count = WideCount(text, char_count);
  int room = NarrowSize(code_page_, flags_, text, count);
  auto* out = static_cast<char*>(AllocOwned(static_cast<size_t>(room) + 1));
  if (!out) return nullptr;
  NarrowInto(code_page_, flags_, text, count, out, room);
  return out;
}

int CStrConv::ToWideBuf(const char* text, WCHAR* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  int count = text ? static_cast<int>(std::strlen(text)) : 0;
  return WideInto(code_page_, flags_, text, count, buffer, capacity - 1);
}

int CStrConv::ToNarrowBuf(const WCHAR* text, char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  int count = text ? static_cast<int>(WideLen(text)) : 0;
  // Text that does not fit whole gives an empty string rather than a cut one.
  if (count > 0 && NarrowSize(code_page_, flags_, text, count) > capacity - 1) count = 0;
  return NarrowInto(code_page_, flags_, text, count, buffer, capacity - 1);
}

WCHAR* CStrConv::DupWide(const WCHAR* text) {
  if (!text) return nullptr;
  size_t bytes = (WideLen(text) + 1) * sizeof(WCHAR);
  auto* out = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
  if (out) std::memcpy(out, text, bytes);
  return out;
}

char* CStrConv::DupNarrow(const char* text) {
  if (!text) return nullptr;
  size_t bytes = std::strlen(text) + 1;
  auto* out = static_cast<char*>(CoTaskMemAlloc(bytes));
  if (out) std::memcpy(out, text, bytes);
  return out;
}

int CStrConv::Utf8ToAnsi(const char* bytes, int count, char** out) {
  if (!out) return 0;
  *out = nullptr;
  if (!bytes) return 0;
  int n = NarrowCount(bytes, count);
  std::u16string wide;
  if (n > 0) {
    int units = MultiByteToWideChar(CP_UTF8, 0, bytes, n, nullptr, 0);
    if (units <= 0) return 0;
    wide.resize(static_cast<size_t>(units));
    units = MultiByteToWideChar(CP_UTF8, 0, bytes, n, wide.data(), units);
    if (units <= 0) return 0;
    wide.resize(static_cast<size_t>(units));
  }
  int wide_count = static_cast<int>(wide.size());
  int room = NarrowSize(CP_ACP, 0, wide.data(), wide_count);
  auto* text = static_cast<char*>(CoTaskMemAlloc(static_cast<size_t>(room) + 1));
  if (!text) return 0;
  int written = NarrowInto(CP_ACP, 0, wide.data(), wide_count, text, room);
  *out = text;
  return written;
}

int CStrConv::DetectBom(const void* bytes, int count) {
  if (!bytes || count < 3) return kBomNone;
  const auto* b = static_cast<const BYTE*>(bytes);
  if (b[0] == 0xEF && b[1] == 0xBB) return b[2] == 0xBF ? kBomUtf8 : kBomNone;
  if (b[0] == 0xFE && b[1] == 0xFF) return kBomUtf16Be;
  if (b[0] == 0xFF && b[1] == 0xFE) return kBomUtf16Le;
  return kBomOther;
}

int CStrConv::IsUtf8(const void* bytes, int count) {
  if (!bytes || count <= 0) return 0;
  const auto* b = static_cast<const BYTE*>(bytes);
  bool multi = false;
  int i = 0;
  while (i < count) {
    BYTE c = b[i];
    int follow;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC0 && c < 0xE0) {
      follow = 1;
    } else if (c >= 0xE0 && c < 0xF0) {
      follow = 2;
    } else if (c >= 0xF0 && c < 0xF8) {
      // Four-byte sequences (characters beyond the first plane) are UTF-8 too.
      follow = 3;
    } else {
      return 0;
    }
    if (count - i - 1 < follow) return 0;  // cut off by the end of the data
    for (int k = 1; k <= follow; ++k) {
      if (b[i + k] < 0x80 || b[i + k] > 0xBF) return 0;
    }
    multi = true;
    i += follow + 1;
  }
  return multi ? 1 : 0;
}
