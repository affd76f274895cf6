// Code-page conversion. UTF-8, UTF-16 and 1252 are converted by our own code; the
// two-byte East Asian code pages and UTF-7 go through iconv, with descriptors cached per
// thread (an iconv descriptor carries state and must not be shared between threads).
#include "platform/text/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>

#include "platform/sys/last_error.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "support/ascii.h"

static_assert(std::endian::native == std::endian::little, "UTF-16LE is the native form here");

namespace {

constexpr char16_t kReplacement = 0xFFFD;

enum class Kind { kUtf8, kUtf16Le, kUtf16Be, kCp1252, kIconv };

struct CodePage {
  UINT id;
  Kind kind;
  const char* iconv_name;  // for kIconv
  bool double_byte;        // lead bytes pair with a trail byte
  bool ascii_is_itself = true;  // bytes 0x00-0x7F are the characters of the same value
};

constexpr CodePage kCodePages[] = {
    {932, Kind::kIconv, "CP932", true},
    {936, Kind::kIconv, "CP936", true},
    {949, Kind::kIconv, "CP949", true},
    {950, Kind::kIconv, "CP950", true},
    {1252, Kind::kCp1252, nullptr, false},
    {CP_UTF16LE, Kind::kUtf16Le, nullptr, false},
    {CP_UTF16BE, Kind::kUtf16Be, nullptr, false},
    {CP_UTF7, Kind::kIconv, "UTF-7", false, false},
    {CP_UTF8, Kind::kUtf8, nullptr, false},
    // Charsets that feeds declare.
    {1250, Kind::kIconv, "CP1250", false},
    {28591, Kind::kIconv, "ISO-8859-1", false},
    {28592, Kind::kIconv, "ISO-8859-2", false},
    {50222, Kind::kIconv, "ISO-2022-JP", false, false},
    {51932, Kind::kIconv, "EUC-JP", false},
    {51949, Kind::kIconv, "EUC-KR", false},
};

// Lead-byte ranges of the two-byte code pages.
struct LeadRange {
  UINT code_page;
  BYTE first;
  BYTE last;
};
constexpr LeadRange kLeadRanges[] = {
    {932, 0x81, 0x9F}, {932, 0xE0, 0xFC}, {936, 0x81, 0xFE}, {949, 0x81, 0xFE}, {950, 0x81, 0xFE},
};

// Code page 1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to
// the C1 control of the same value, as the platform does, so every byte round-trips.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

UINT Resolve(UINT code_page) {
  // The OEM code page equals the ANSI one for the East Asian locales this system targets.
  return code_page == CP_ACP || code_page == CP_OEMCP ? plat::settings::AnsiCodePage() : code_page;
}

const CodePage* FindCodePage(UINT code_page) {
  UINT id = Resolve(code_page);
  for (const CodePage& page : kCodePages) {
    if (page.id == id) return &page;
  }
  return nullptr;
}

bool IsLead(UINT id, uint8_t byte) {
  for (const LeadRange& r : kLeadRanges) {
    if (r.code_page == id && byte >= r.first && byte <= r.last) return true;
  }
  return false;
}

// The calling thread's iconv descriptors, by code page and direction.
class Descriptors {
 public:
  ~Descriptors() {
    for (auto& [key, cd] : map_) iconv_close(cd);
  }
  // An initial-state descriptor, or (iconv_t)-1.
  iconv_t Get(const CodePage& page, bool to_utf16) {
    auto key = std::make_pair(page.id, to_utf16);
    auto it = map_.find(key);
    if (it == map_.end()) {
      iconv_t cd = to_utf16 ? iconv_open("UTF-16LE", page.iconv_name)
                            : iconv_open(page.iconv_name, "UTF-16LE");
      if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
      it = map_.emplace(key, cd).first;
    }
    iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

 private:
  std::map<std::pair<UINT, bool>, iconv_t> map_;
};

iconv_t Descriptor(const CodePage& page, bool to_utf16) {
  thread_local Descriptors descriptors;
  return descriptors.Get(page, to_utf16);
}

// Where a conversion writes: a string that grows as needed, or the caller's buffer, whose
// size is a limit (ran_out tells that the result did not fit).
class StringOut {
 public:
  explicit StringOut(std::string& text) : text_(text) {}
  char* data() { return text_.data(); }
  size_t size() const { return text_.size(); }
  size_t limit() const { return SIZE_MAX; }
  void resize(size_t n) { text_.resize(n); }
  bool ran_out = false;

 private:
  std::string& text_;
};

class FixedOut {
 public:
  FixedOut(char* base, size_t capacity) : base_(base), capacity_(capacity) {}
  char* data() { return base_; }
  size_t size() const { return size_; }
  size_t limit() const { return capacity_; }
  void resize(size_t n) { size_ = std::min(n, capacity_); }
  bool ran_out = false;

 private:
  char* base_;
  size_t capacity_;
  size_t size_ = 0;
};

// Runs iconv over all of `in`, appending to `out`. On a bad or unmappable sequence it calls
// on_bad(position, put), which appends the replacement to `put` and returns how many bytes to
// skip. iconv writes straight into `out`, sized once for `expect` more bytes (the caller's
// estimate of the whole result) and doubled only when that was too little.
template <typename Out, typename OnBad>
bool RunIconv(iconv_t cd, std::string_view in, Out& out, size_t expect, OnBad on_bad) {
  constexpr size_t kMinRoom = 16;  // enough for any one character and a shift sequence
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  size_t written = out.size();
  out.resize(std::min(out.limit(), written + std::max(expect, kMinRoom)));
  // False when the output cannot grow by `need`.
  auto make_room = [&](size_t need) {
    if (out.size() - written >= need) return true;
    if (need > out.limit() - written) {
      out.ran_out = true;
      return false;
    }
    out.resize(std::min(out.limit(), std::max(out.size() * 2, written + need)));
    return true;
  };
  auto finish = [&](bool ok) {
    out.resize(written);
    return ok;
  };
  std::string put;
  for (;;) {
    char* dst = out.data() + written;
    size_t dst_left = out.size() - written;
    const bool flushing = src_left == 0;  // a stateful encoding (UTF-7) ends its run here
    size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &dst_left)
                        : iconv(cd, &src, &src_left, &dst, &dst_left);
    int error = errno;
    written = static_cast<size_t>(dst - out.data());
    if (r != static_cast<size_t>(-1)) {
      if (flushing) return finish(true);
      continue;
    }
    if (error == E2BIG) {
      if (!make_room(out.size() - written + kMinRoom)) return finish(false);
      continue;
    }
    if (flushing || (error != EILSEQ && error != EINVAL)) return finish(false);
    // End the current run before the replacement (UTF-7 may hold bits of a character).
    for (;;) {
      dst = out.data() + written;
      dst_left = out.size() - written;
      if (iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<size_t>(-1)) break;
      if (errno != E2BIG || !make_room(out.size() - written + kMinRoom)) return finish(false);
    }
    written = static_cast<size_t>(dst - out.data());
    put.clear();
    size_t skip = on_bad(static_cast<size_t>(src - in.data()), put);
    if (!make_room(put.size())) return finish(false);
    std::memcpy(out.data() + written, put.data(), put.size());
    written += put.size();
    skip = std::min(std::max<size_t>(skip, 1), src_left);
    src += skip;
    src_left -= skip;
  }
}

// Multi-byte to UTF-16. `invalid` tells whether anything was replaced.
bool Decode(const CodePage& page, std::string_view in, std::u16string& out, bool& invalid) {
  switch (page.kind) {
    case Kind::kUtf8:
      invalid = !plat::utf8::Decode(in, out);
      return true;
    case Kind::kUtf16Le:
    case Kind::kUtf16Be: {
      const bool big = page.kind == Kind::kUtf16Be;
      for (size_t i = 0; i + 1 < in.size(); i += 2) {
        auto a = static_cast<uint8_t>(in[i]), b = static_cast<uint8_t>(in[i + 1]);
        out.push_back(static_cast<char16_t>(big ? (a << 8) | b : (b << 8) | a));
      }
      if (in.size() % 2) {
        out.push_back(kReplacement);
        invalid = true;
      }
      return true;
    }
    case Kind::kCp1252:
      for (char c : in) {
        auto b = static_cast<uint8_t>(c);
        out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
      }
      return true;
    case Kind::kIconv:
      // A text all of ASCII is itself in every page here but UTF-7 and ISO-2022, whose ASCII
      // bytes may be parts of longer sequences: it is widened without opening a converter.
      if (page.ascii_is_itself && support::IsAscii(in)) {
        out.append(in.begin(), in.end());
        return true;
      }
      break;
  }
  iconv_t cd = Descriptor(page, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string bytes;
  auto on_bad = [&](size_t at, std::string& put) -> size_t {
    invalid = true;
    put.append("\xFD\xFF", 2);
    // A lead byte and a non-ASCII byte after it are one bad character. Otherwise one byte
    // goes, so that an ASCII byte after a stray lead byte (a quote, a delimiter) survives.
    // iconv may report a bad run after taking in the last byte; there is nothing to skip.
    if (at >= in.size()) return 1;
    if (page.double_byte && IsLead(page.id, static_cast<uint8_t>(in[at])) && at + 1 < in.size() &&
        static_cast<uint8_t>(in[at + 1]) >= 0x80) {
      return 2;
    }
    return 1;
  };
  // A byte never gives more than one UTF-16 unit.
  StringOut out_bytes(bytes);
  if (!RunIconv(cd, in, out_bytes, in.size() * 2, on_bad)) return false;
  size_t start = out.size();
  out.resize(start + bytes.size() / 2);
  std::memcpy(out.data() + start, bytes.data(), bytes.size() / 2 * 2);
  return true;
}

// Length in units of the UTF-16 character at `at` (2 for a surrogate pair).
size_t CharLength(std::u16string_view in, size_t at) {
  if (in[at] >= 0xD800 && in[at] <= 0xDBFF && at + 1 < in.size() && in[at + 1] >= 0xDC00 &&
      in[at + 1] <= 0xDFFF) {
    return 2;
  }
  return 1;
}

struct EncodeResult {
  bool ok = true;
  bool used_default = false;
  bool invalid = false;  // a lone surrogate
};

bool EncodeIconvChar(iconv_t cd, std::u16string_view ch, std::string& out) {
  std::string bytes;
  StringOut out_bytes(bytes);
  bool bad = false;
  std::string_view raw(reinterpret_cast<const char*>(ch.data()), ch.size() * 2);
  if (!RunIconv(cd, raw, out_bytes, raw.size() * 2,
                [&](size_t, std::string&) {
                  bad = true;
                  return raw.size();
                }) ||
      bad) {
    return false;
  }
  out += bytes;
  return true;
}

// UTF-16 to multi-byte through iconv, in one run (UTF-7, or a page taking the best fit).
template <typename Out>
EncodeResult EncodeIconv(const CodePage& page, iconv_t cd, std::u16string_view in,
                         std::string_view default_char, Out& out) {
  EncodeResult result;
  std::string_view raw(reinterpret_cast<const char*>(in.data()), in.size() * 2);
  if (page.id == CP_UTF7) {
    // UTF-7 takes no default character: a lone surrogate is written as '?'. Most text is
    // ASCII; longer runs of shifted text grow the output as they come.
    result.ok = RunIconv(cd, raw, out, raw.size(), [&](size_t, std::string& put) {
      result.invalid = true;
      put.push_back('?');
      return size_t{2};
    });
    return result;
  }
  // A UTF-16 unit takes at most two bytes in the double-byte pages.
  result.ok = RunIconv(cd, raw, out, raw.size(), [&](size_t at, std::string& put) {
    result.used_default = true;
    put += default_char;
    return CharLength(in, at / 2) * 2;
  });
  return result;
}

// UTF-16 to multi-byte.
EncodeResult Encode(const CodePage& page, DWORD flags, std::u16string_view in,
                    std::string_view default_char, std::string& out) {
  EncodeResult result;
  switch (page.kind) {
    case Kind::kUtf8:
      result.invalid = !plat::utf8::Encode(in, out);
      return result;
    case Kind::kUtf16Le:
    case Kind::kUtf16Be:
      for (char16_t c : in) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out.push_back(page.kind == Kind::kUtf16Le ? lo : hi);
        out.push_back(page.kind == Kind::kUtf16Le ? hi : lo);
      }
      return result;
    case Kind::kCp1252:
      for (char16_t c : in) {
        int byte = c < 0x80 || (c >= 0xA0 && c <= 0xFF) ? c : -1;
        for (int i = 0; byte < 0 && i < 32; ++i) {
          if (kCp1252High[i] == c) byte = 0x80 + i;
        }
        if (byte < 0) {
          out += default_char;
          result.used_default = true;
        } else {
          out.push_back(static_cast<char>(byte));
        }
      }
      return result;
    case Kind::kIconv:
      break;
  }
  iconv_t cd = Descriptor(page, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    result.ok = false;
    return result;
  }
  if (page.id == CP_UTF7 || !(flags & WC_NO_BEST_FIT_CHARS)) {
    StringOut string_out(out);
    return EncodeIconv(page, cd, in, default_char, string_out);
  }
  // Without best fit, a character counts as mapped only when it converts back to itself.
  iconv_t back = Descriptor(page, true);
  for (size_t i = 0; i < in.size();) {
    std::u16string_view ch = in.substr(i, CharLength(in, i));
    i += ch.size();
    std::string bytes;
    std::string again;
    StringOut out_again(again);
    bool exact = EncodeIconvChar(cd, ch, bytes) &&
                 RunIconv(back, bytes, out_again, bytes.size() * 2,
                          [](size_t, std::string&) { return size_t{0}; }) &&
                 again.size() == ch.size() * 2 &&
                 std::memcmp(again.data(), ch.data(), again.size()) == 0;
    if (exact) {
      out += bytes;
    } else {
      out += default_char;
      result.used_default = true;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(back, nullptr, nullptr, nullptr, nullptr);
  }
  return result;
}

template <typename Unit, typename Text>
int Deliver(const Text& text, Unit* dst, int dst_len) {
  if (text.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const int size = static_cast<int>(text.size());
  if (dst_len == 0) return size;
  if (size > dst_len) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, text.data(), text.size() * sizeof(Unit));
  return size;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, const char* src, int src_len, WCHAR* dst,
                        int dst_len) {
  if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len > 0 && !dst)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const CodePage* page = FindCodePage(code_page);
  if (!page) return Fail(ERROR_INVALID_PARAMETER);
  // The composition flags are accepted and ignored on every code page (the platform is
  // stricter for UTF-8), so a caller's flags keep working whatever the ANSI code page is.
  if (flags & ~(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)) {
    return Fail(ERROR_INVALID_FLAGS);
  }
  size_t len = src_len == -1 ? std::strlen(src) + 1 : static_cast<size_t>(src_len);
  std::u16string text;
  bool invalid = false;
  if (!Decode(*page, std::string_view(src, len), text, invalid)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (invalid && (flags & MB_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return Deliver(text, dst, dst_len);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* src, int src_len, char* dst,
                        int dst_len, const char* default_char, BOOL* used_default_char) {
  if (!src || src_len == 0 || src_len < -1 || dst_len < 0 || (dst_len > 0 && !dst)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const CodePage* page = FindCodePage(code_page);
  if (!page) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR |
                WC_ERR_INVALID_CHARS | WC_NO_BEST_FIT_CHARS)) {
    return Fail(ERROR_INVALID_FLAGS);
  }
  const bool unicode = page->kind == Kind::kUtf8 || page->id == CP_UTF7;
  if (unicode && (default_char || used_default_char)) return Fail(ERROR_INVALID_PARAMETER);

  size_t len = 0;
  if (src_len == -1) {
    while (src[len] != u'\0') ++len;
    ++len;
  } else {
    len = static_cast<size_t>(src_len);
  }
  std::string_view fallback = default_char ? std::string_view(default_char, 1) : "?";
  const std::u16string_view text(src, len);
  if (page->kind == Kind::kIconv && page->ascii_is_itself && support::IsAscii(text) &&
      len <= static_cast<size_t>(INT_MAX)) {
    // ASCII is narrowed to itself without a converter, the inverse of the widening above
    // (a report's texts are mostly ASCII, written one short text at a time).
    if (used_default_char) *used_default_char = FALSE;
    const int size = static_cast<int>(len);
    if (dst_len == 0) return size;
    if (size > dst_len) return Fail(ERROR_INSUFFICIENT_BUFFER);
    for (size_t i = 0; i < len; ++i) dst[i] = static_cast<char>(text[i]);
    return size;
  }
  if (dst_len > 0 && page->kind == Kind::kIconv &&
      (page->id == CP_UTF7 || !(flags & WC_NO_BEST_FIT_CHARS))) {
    // Straight into the caller's buffer: a large text is not built apart and copied.
    iconv_t cd = Descriptor(*page, false);
    if (cd == reinterpret_cast<iconv_t>(-1)) return Fail(ERROR_INVALID_PARAMETER);
    FixedOut out(dst, static_cast<size_t>(dst_len));
    EncodeResult r = EncodeIconv(*page, cd, text, fallback, out);
    // iconv asks for room for its worst case before each character (UTF-7 for a shift
    // sequence), so a buffer of exactly the sized length can run out while the text fits:
    // then the text is converted apart and copied, and only a text that is too long fails.
    if (r.ok || !out.ran_out) {
      if (!r.ok) return Fail(ERROR_INVALID_PARAMETER);
      if (r.invalid && (flags & WC_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
      if (used_default_char) *used_default_char = r.used_default ? TRUE : FALSE;
      return static_cast<int>(out.size());
    }
  }
  std::string bytes;
  EncodeResult r = Encode(*page, flags, text, fallback, bytes);
  if (!r.ok) return Fail(ERROR_INVALID_PARAMETER);
  if (r.invalid && (flags & WC_ERR_INVALID_CHARS)) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  if (used_default_char) *used_default_char = r.used_default ? TRUE : FALSE;
  return Deliver(bytes, dst, dst_len);
}

UINT GetACP() { return plat::settings::AnsiCodePage(); }

BOOL IsDBCSLeadByteEx(UINT code_page, BYTE byte) {
  return IsLead(Resolve(code_page), byte) ? TRUE : FALSE;
}

BOOL IsValidCodePage(UINT code_page) { return FindCodePage(code_page) ? TRUE : FALSE; }

LCID GetSystemDefaultLCID() { return plat::settings::SystemLocale(); }

LCID GetUserDefaultLCID() { return plat::settings::SystemLocale(); }

namespace plat::text {

std::u16string ToUtf16(std::string_view bytes, UINT code_page) {
  const CodePage* page = FindCodePage(code_page);
  std::u16string text;
  bool invalid = false;
  if (page && !bytes.empty()) Decode(*page, bytes, text, invalid);
  return text;
}

std::string FromUtf16(std::u16string_view text, UINT code_page) {
  const CodePage* page = FindCodePage(code_page);
  std::string bytes;
  if (page && !text.empty()) Encode(*page, 0, text, "?", bytes);
  return bytes;
}

}  // namespace plat::text
