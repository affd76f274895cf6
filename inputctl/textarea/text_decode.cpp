// Reading the text area's downloads through the platform's code-page conversion.
#include "inputctl/textarea/text_decode.h"

#include <cstdint>
#include <cstring>

#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"

namespace {

std::string_view DropPrefix(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark ? bytes.substr(mark.size()) : bytes;
}

std::optional<std::u16string> Strict(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  const int length = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::u16string text(static_cast<size_t>(n), u'\0');
  n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), n);
  if (n <= 0) return std::nullopt;
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

namespace {

enum class Utf8Stop { kEnd, kCut, kBad };

struct Utf8Run {
  size_t read = 0;     // bytes of whole, well-formed sequences
  size_t written = 0;  // UTF-16 units they gave
  Utf8Stop stop = Utf8Stop::kEnd;
};

// The length of the sequence a lead byte opens; 0 for a byte that opens none.
size_t SequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c < 0xE0) return 2;
  if (c >= 0xE0 && c < 0xF0) return 3;
  if (c >= 0xF0 && c < 0xF5) return 4;
  return 0;  // a trail byte first, an overlong lead, or past U+10FFFF
}

// Reads whole sequences from the front of `bytes` into `o` (room for one unit per byte) until
// the end, an ill-formed sequence, or a sequence the end cuts.
Utf8Run DecodeUtf8Run(std::string_view bytes, char16_t* const o_start) {
  char16_t* o = o_start;
  const auto* const start = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* p = start;
  const unsigned char* const end = p + bytes.size();
  auto trail = [](unsigned char c) { return (c & 0xC0) == 0x80; };
  auto stop = [&](Utf8Stop why) {
    return Utf8Run{static_cast<size_t>(p - start), static_cast<size_t>(o - o_start), why};
  };
  while (p < end) {
    // Runs of ASCII, eight bytes at a time: most of a page's text.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if (word & 0x8080808080808080ull) break;
      for (int i = 0; i < 8; ++i) o[i] = p[i];
      o += 8;
      p += 8;
    }
    if (p == end) break;
    const unsigned c = *p;
    const size_t length = SequenceLength(static_cast<unsigned char>(c));
    if (length == 0) return stop(Utf8Stop::kBad);
    if (static_cast<size_t>(end - p) < length) return stop(Utf8Stop::kCut);
    if (length == 1) {
      *o++ = static_cast<char16_t>(c);
      ++p;
    } else if (length == 2) {
      if (!trail(p[1])) return stop(Utf8Stop::kBad);
      *o++ = static_cast<char16_t>((c & 0x1F) << 6 | (p[1] & 0x3F));
      p += 2;
    } else if (length == 3) {
      if (!trail(p[1]) || !trail(p[2])) return stop(Utf8Stop::kBad);
      if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return stop(Utf8Stop::kBad);
      *o++ = static_cast<char16_t>((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
      p += 3;
    } else {
      if (!trail(p[1]) || !trail(p[2]) || !trail(p[3])) return stop(Utf8Stop::kBad);
      if ((c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) return stop(Utf8Stop::kBad);
      const uint32_t code =
          ((c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F)) - 0x10000;
      *o++ = static_cast<char16_t>(0xD800 + (code >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
      p += 4;
    }
  }
  return stop(Utf8Stop::kEnd);
}

}  // namespace

std::optional<std::u16string> DecodeUtf8Strict(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');  // never more units than bytes
  const Utf8Run run = DecodeUtf8Run(bytes, out.data());
  if (run.stop != Utf8Stop::kEnd) return std::nullopt;
  out.resize(run.written);
  return out;
}

template <typename Text>
void BasicUtf8StreamDecoder<Text>::Start(Text* out) {
  out_ = out;
  out_->clear();
  carry_size_ = 0;
  mark_checked_ = false;
  mark_dropped_ = false;
}

// Appends what whole sequences of `bytes` give; `cut` tells a sequence the end cuts.
template <typename Text>
bool BasicUtf8StreamDecoder<Text>::Read(std::string_view bytes, size_t* read, bool* cut) {
  const size_t at = out_->size();
  out_->resize(at + bytes.size());  // the storage is reused, so this touches warm memory
  const Utf8Run run = DecodeUtf8Run(bytes, out_->data() + at);
  out_->resize(at + run.written);
  *read = run.read;
  *cut = run.stop == Utf8Stop::kCut;
  if (!mark_checked_ && !out_->empty()) {
    // Only the bytes EF BB BF read as U+FEFF, so a first character U+FEFF was the mark.
    mark_checked_ = true;
    if ((*out_)[0] == u'\uFEFF') {
      out_->erase(0, 1);
      mark_dropped_ = true;
    }
  }
  return run.stop != Utf8Stop::kBad;
}

template <typename Text>
bool BasicUtf8StreamDecoder<Text>::Append(std::string_view bytes, size_t* taken) {
  *taken = 0;
  size_t read = 0;
  bool cut = false;
  if (carry_size_) {
    // Complete the sequence the last piece cut.
    const size_t need = SequenceLength(static_cast<unsigned char>(carry_[0]));
    while (carry_size_ < need && *taken < bytes.size()) carry_[carry_size_++] = bytes[(*taken)++];
    if (carry_size_ < need) return true;
    if (!Read(std::string_view(carry_, carry_size_), &read, &cut) || read != carry_size_)
      return false;  // the carried bytes stay in TakenBytes
    carry_size_ = 0;
  }
  const std::string_view rest = bytes.substr(*taken);
  const bool ok = Read(rest, &read, &cut);
  *taken += read;
  if (!ok) return false;
  if (cut) {
    carry_size_ = rest.size() - read;  // at most three bytes
    std::memcpy(carry_, rest.data() + read, carry_size_);
    *taken = bytes.size();
  }
  return true;
}

template <typename Text>
std::string BasicUtf8StreamDecoder<Text>::TakenBytes() const {
  std::string bytes = mark_dropped_ ? "\xEF\xBB\xBF" : "";
  if (out_) plat::utf8::Encode(*out_, bytes);
  bytes.append(carry_, carry_size_);
  return bytes;
}

template class BasicUtf8StreamDecoder<std::u16string>;
template class BasicUtf8StreamDecoder<support::LargeU16String>;

std::optional<std::u16string> DecodeDownloadText(std::string_view bytes, LONG encoding) {
  switch (encoding) {
    case CP_UTF16LE:
      bytes = DropPrefix(bytes, "\xFF\xFE");
      if (bytes.size() % 2) return std::nullopt;  // half a character
      return Strict(CP_UTF16LE, bytes);
    case CP_UTF16BE:
      bytes = DropPrefix(bytes, "\xFE\xFF");
      if (bytes.size() % 2) return std::nullopt;
      return Strict(CP_UTF16BE, bytes);
    case CP_UTF8:
      return DecodeUtf8Strict(DropPrefix(bytes, "\xEF\xBB\xBF"));
    case CP_UTF7:
      return Strict(CP_UTF7, bytes);
    default:
      return plat::text::ToUtf16(bytes, CP_ACP);
  }
}
