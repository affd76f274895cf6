// The dataset's buffer image's values read into the columns' value buffers: a row's as ReadRow
// reads it, and the constant area's at the parse (the layout: the table at the top of
// buffer_image.cpp). No value is read outside the bytes its row or area holds.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "formats/buffer_image.h"
#include "formats/buffer_image_bytes.h"
#include "formats/crt_numbers.h"
#include "interfaces/security.h"
#include "platform/com/bstr.h"
#include "platform/text/code_page.h"

namespace {

constexpr int kMaxNumberText = 127;

using buffer_image::CopySmall;
using buffer_image::GetBE32;
using buffer_image::GetI32;
using buffer_image::kMinValueBytes;
using buffer_image::StoreValue;

uint64_t GetBE64(const BYTE* at) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return __builtin_bswap64(v);
  } else {
    return (uint64_t(GetBE32(at)) << 32) | GetBE32(at + 4);
  }
}

// Reads the first `count` bytes (fewer present: zeros after them) most significant first.
uint64_t GetBEPartial(const BYTE* at, size_t present, size_t count) {
  uint64_t v = 0;
  for (size_t i = 0; i < count; ++i) v = (v << 8) | (i < present ? at[i] : 0);
  return v;
}

// Plain decimal text ("-12.25", "7", "3.") of at most 15 digits, read exactly as the C run
// time reads it: its digits make an integer below 2^53 and its power of ten is at most 10^15,
// both exact as doubles, so their one correctly rounded quotient is the nearest double to the
// text, which is what the run time answers. False for any other text (signs other than a
// leading minus, blanks, exponents, more digits), which the run time then reads.
// `ends_in_nul`: the text's last byte is a NUL, as a stored decimal's is; the NUL, neither a
// digit nor the point, then ends each loop before the length does, so the loops do not also
// watch the length.
template <bool ends_in_nul>
inline bool ReadPlainDecimal(const BYTE* text, size_t length, double* value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr size_t kMaxDigits = 15;
  const BYTE* at = text;
  const BYTE* const end = text + length;
  auto more = [&] { return ends_in_nul || at != end; };
  const bool negative = more() && *at == '-';
  at += negative;
  // The digits before the point, then those after it, each in a loop of its own; more than
  // 15 digits in all leave the text to the run time (the sum is checked after: up to the 127
  // bytes read, the unsigned sum only wraps, it is never used then).
  auto digit = [](BYTE c) { return static_cast<unsigned>(c - '0') < 10; };
  uint64_t digits = 0;
  const BYTE* const whole = at;
  while (more() && digit(*at)) digits = digits * 10 + (*at++ - '0');
  size_t count = static_cast<size_t>(at - whole), decimals = 0;
  if (count > 0 && more() && *at == '.') {
    const BYTE* const fraction = ++at;
    while (more() && digit(*at)) digits = digits * 10 + (*at++ - '0');
    decimals = static_cast<size_t>(at - fraction);
    count += decimals;
  }
  // The text ends at its length or at a NUL; anything else is not plain.
  if (count == 0 || count > kMaxDigits || (more() && *at != 0)) return false;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[decimals];
  *value = negative ? -magnitude : magnitude;
  return true;
}

// The C run time's reading of number text that is not plain, from at most `length` bytes.
double ReadNumberText(const BYTE* text, size_t length) {
  char buffer[kMaxNumberText + 1];
  size_t n = 0;
  while (n < length && n < kMaxNumberText && text[n]) {
    buffer[n] = static_cast<char>(text[n]);
    ++n;
  }
  buffer[n] = 0;
  return crt::ToDouble(buffer);
}

// The C run time's reading of number text from at most `length` bytes: plain text, nearly
// every stored decimal, without a call.
inline double ReadNumber(const BYTE* text, size_t length) {
  double plain;
  const bool plain_read =
      length >= 1 && length <= kMaxNumberText && text[length - 1] == 0
          ? ReadPlainDecimal<true>(text, length, &plain)
          : ReadPlainDecimal<false>(text, std::min<size_t>(length, kMaxNumberText), &plain);
  if (plain_read) return plain;
  return ReadNumberText(text, length);
}

// As StoreValue for a value read from a row: short values, most cells, copied without a call.
inline void StoreBytes(CBufferColumn& column, const BYTE* data, int32_t length) {
  const size_t n = static_cast<size_t>(length);
  if (column.value.size() < std::max(n + 3, kMinValueBytes)) {
    column.value.resize(std::max(n + 3, kMinValueBytes));
  }
  BYTE* to = column.value.data();
  CopySmall(to, data, n);
  to[n] = 0;
  to[n + 1] = 0;
  to[n + 2] = 0;
  column.value_length = length;
}

// As StoreValue of the number's bytes, inline: a row of numbers stores one per value.
template <typename T>
inline void StoreNumber(CBufferColumn& column, T v) {
  constexpr size_t kBytes = sizeof v + 3;
  if (column.value.size() < std::max(kBytes, kMinValueBytes)) {
    column.value.resize(std::max(kBytes, kMinValueBytes));
  }
  BYTE* to = column.value.data();
  std::memcpy(to, &v, sizeof v);
  std::memset(to + sizeof v, 0, 3);
  column.value_length = sizeof v;
}

// As StoreNumber into a value buffer known to have room for the number and four zeros after
// it (kNumberRoom): the reads of a row's numbers, whose buffers are made that large when the
// reads are settled. A 4-byte number and its zeros go as one word, an 8-byte one as two.
constexpr size_t kNumberRoom = 8 + 4;

// A row's read copies a short value of bytes as one block of this many into a value buffer
// made at least this large when the reads are settled (a buffer only grows while they stand),
// where the value area goes on that far after the value.
constexpr size_t kReadCopyRoom = 32;
template <typename T>
inline void PutNumber(CBufferColumn& column, T v) {
  BYTE* to = column.value.data();
  if constexpr (sizeof v == 4) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const uint64_t word = bits;  // the number in its low four bytes, little-endian in memory
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(to, &word, 8);
    } else {
      std::memcpy(to, &v, 4);
      std::memset(to + 4, 0, 4);
    }
  } else {
    static_assert(sizeof v == 8);
    const uint32_t zero = 0;
    std::memcpy(to, &v, 8);
    std::memcpy(to + 8, &zero, 4);
  }
  column.value_length = sizeof v;
}

// UTF-8 bytes to UTF-16 with a terminating NUL; answers the bytes written, NUL included.
int32_t StoreUtf8AsUtf16(CBufferColumn& column, const BYTE* bytes, int32_t length) {
  std::u16string wide =
      plat::text::ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), length), CP_UTF8);
  if (!wide.empty() && wide.back() == u'\0') wide.pop_back();
  int32_t count = static_cast<int32_t>((wide.size() + 1) * sizeof(char16_t));
  StoreValue(column, wide.c_str(), count, count);
  return count;
}

}  // namespace

double LowBytesToDouble(std::u16string_view text) {
  if (text.empty()) return 0.0;
  std::string narrow;
  for (char16_t c : text) {
    if (c == 0 || narrow.size() >= kMaxNumberText) break;
    narrow.push_back(static_cast<char>(c & 0xFF));
  }
  return crt::ToDouble(narrow.c_str());
}

void CDataBuffer::ZeroValue(CBufferColumn& column) const {
  std::fill(column.value.begin(), column.value.end(), BYTE{0});
  if (column.value.size() < kMinValueBytes) column.value.resize(kMinValueBytes);
}

// A constant whose value does not lie inside the constant area (also when K is 0) makes the
// image one that does not hold together.
bool CDataBuffer::ReadConstArea(const BYTE* area) {
  int64_t position = 0;
  for (CBufferColumn& c : columns_) {
    if (c.kind != kKindConstant || c.value_length <= 0) continue;
    const int32_t length = c.value_length;
    int64_t width = length;
    if (!IsEncoded(c.type)) {
      if (c.type == kDecimal) width = kDecimalField;
      if (c.type == kInt32) width = 4;
      if (c.type == kInt64) width = 8;
    }
    if (position + width > const_size_) return false;
    const BYTE* at = area + position;
    position += width;
    if (IsEncoded(c.type)) {
      if (!ProviderReady()) return false;
      if (ReadEncoded(c, at, length) != 0) return false;
    } else if (c.type == kDecimal) {
      StoreNumber(c, ReadNumber(at, kDecimalField));
    } else if (c.type == kInt32) {
      StoreNumber(c, GetI32(at));
    } else if (c.type == kInt64) {
      StoreNumber(c, static_cast<int64_t>(GetBE64(at)));
    } else if (settings_ && settings_->code_page == CP_UTF16LE) {
      const int32_t n = std::max(length - 2, 0);
      StoreValue(c, at + std::min(length, 2), n, n);
    } else if (settings_ && settings_->code_page == CP_UTF8) {
      StoreUtf8AsUtf16(c, at, length);
    } else if (NoTextValues()) {
      StoreValue(c, nullptr, 0, 0);
    } else {
      StoreValue(c, at, length, length);
    }
  }
  return true;
}

// Decrypts one stored encoded value into the column's value buffer in the form of its plain
// type. 0, or kReadDecryptFailed. Values that carry the UTF-16 mark FF FE go to DecryptW, all
// others to Decrypt, so that both forms written in the wide data code pages read back.
int CDataBuffer::ReadEncoded(CBufferColumn& c, const BYTE* stored, int32_t length) {
  if (NoTextValues()) {
    ZeroValue(c);
    c.value_length = 0;
    return 0;
  }
  ILuSecurityU* provider = settings_->security;
  std::vector<BYTE> plain;
  bool wide = false;
  if (WideText() && length >= 2 && stored[0] == 0xFF && stored[1] == 0xFE) {
    // The provider gets a real BSTR and its length in characters, not the byte count.
    std::u16string units((length - 2) / 2, u'\0');
    std::memcpy(units.data(), stored + 2, units.size() * 2);
    plat::CComBSTR in(units);
    BSTR out = nullptr;
    LONG out_size = 0;
    if (FAILED(provider->DecryptW(in, static_cast<LONG>(units.size()), &out, &out_size,
                                  kSecurityCryptType))) {
      SysFreeString(out);
      return kReadDecryptFailed;
    }
    const size_t count = std::min<size_t>(std::max<LONG>(out_size, 0), SysStringLen(out));
    plain.assign(reinterpret_cast<const BYTE*>(out), reinterpret_cast<const BYTE*>(out + count));
    SysFreeString(out);
    wide = true;
  } else {
    std::vector<char> in(stored, stored + length);
    in.push_back(0);
    LPSTR out = nullptr;
    LONG out_size = 0;
    if (FAILED(provider->Decrypt(in.data(), length, &out, &out_size, kSecurityCryptType))) {
      CoTaskMemFree(out);
      return kReadDecryptFailed;
    }
    if (out && out_size > 0) plain.assign(out, out + out_size);
    CoTaskMemFree(out);
  }
  switch (c.type) {
    case 244:
      if (wide) {
        StoreNumber(c, LowBytesToDouble(std::u16string_view(
                           reinterpret_cast<const char16_t*>(plain.data()), plain.size() / 2)));
      } else {
        StoreNumber(c, ReadNumber(plain.data(), plain.size()));
      }
      return 0;
    case 242:
      StoreNumber(c, static_cast<int32_t>(GetBEPartial(plain.data(), plain.size(), 4)));
      return 0;
    case 253:
      StoreNumber(c, static_cast<int64_t>(GetBEPartial(plain.data(), plain.size(), 8)));
      return 0;
    default:
      break;
  }
  if (!wide && WideText() && c.type != 249 && c.type != 251) {
    // Narrow output in a wide data code page: text values are kept as UTF-16.
    std::string_view text(reinterpret_cast<const char*>(plain.data()), plain.size());
    std::u16string units = plat::text::ToUtf16(text, CP_ACP);
    plain.assign(reinterpret_cast<const BYTE*>(units.data()),
                 reinterpret_cast<const BYTE*>(units.data() + units.size()));
  }
  const int32_t count = static_cast<int32_t>(plain.size());
  if ((c.type == 249 || c.type == 251) && c.size < count) c.size = count;
  StoreValue(c, plain.data(), plain.size(), count);
  return 0;
}

// Settled once per image and data code page: the date cut (the declared size counts
// characters; in UTF-16 the cut keeps the mark and whole units), and which reading each
// column's type takes, in the order ReadRow tried them value by value.
void CDataBuffer::MakeReadSteps() {
  read_steps_code_page_ = settings_ ? settings_->code_page : -1;
  const bool utf16 = settings_ && settings_->code_page == CP_UTF16LE;
  const bool utf8 = settings_ && settings_->code_page == CP_UTF8;
  const bool no_text = NoTextValues();
  read_steps_.clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    const CBufferColumn& c = columns_[i];
    if (c.kind == kKindConstant) continue;
    ReadStep step;
    step.column = static_cast<uint32_t>(i);
    // Every change of columns_ unsettles the steps (read_steps_made_), so the pointer holds.
    step.target = &columns_[i];
    if (c.type == kDate) step.limit = utf16 ? 2 + 2 * int64_t{c.size} : c.size;
    if (IsEncoded(c.type)) {
      step.form = ReadForm::kEncoded;
    } else if (c.type == kDecimal) {
      step.form = ReadForm::kDecimal;
    } else if (c.type == kInt64) {
      step.form = ReadForm::kInt64;
    } else if (c.type == kInt32) {
      step.form = ReadForm::kInt32;
    } else if (c.type == kBinary || c.type == kBinary11) {
      step.form = ReadForm::kBinary;
    } else if (utf16) {
      step.form = ReadForm::kUtf16;
    } else if (utf8) {
      step.form = ReadForm::kUtf8;
    } else if (no_text) {
      step.form = ReadForm::kNoText;
    } else {
      step.form = ReadForm::kBytes;
    }
    if (step.form == ReadForm::kInt32 || step.form == ReadForm::kInt64 ||
        step.form == ReadForm::kDecimal) {
      CBufferColumn& number = columns_[i];
      if (number.value.size() < kNumberRoom) number.value.resize(kNumberRoom);
    }
    if (step.form == ReadForm::kBytes && columns_[i].value.size() < kReadCopyRoom) {
      columns_[i].value.resize(kReadCopyRoom);
    }
    read_steps_.push_back(step);
  }
  read_steps_made_ = true;
}

// The values most rows hold read in line: whole numbers, decimals, and bytes that fit the
// column's value buffer. The others (empty or short values, values that need a larger buffer,
// text to convert, encoded values) go to ReadValue out of line, so that the loop over a row's
// values stays small. The same bytes in the buffer and the same answer as ReadValue.
inline int32_t CDataBuffer::ReadRowValue(CBufferColumn& c, const ReadStep& step, const BYTE* at,
                                         uint32_t length, const BYTE* end) {
  switch (step.form) {
    case ReadForm::kInt32:
      if (length < 4) break;
      PutNumber(c, static_cast<int32_t>(GetBE32(at)));
      return 0;
    case ReadForm::kInt64:
      if (length < 8) break;
      PutNumber(c, static_cast<int64_t>(GetBE64(at)));
      return 0;
    case ReadForm::kDecimal:
      if (length < 1) break;
      PutNumber(c, ReadNumber(at, length));
      c.value_length = static_cast<int32_t>(length);
      return 0;
    case ReadForm::kBytes: {
      // The limit of a date column may be below zero (a negative declared size).
      const int64_t cut = std::min<int64_t>(length, step.limit);
      if (cut < 1) break;
      const size_t n = static_cast<size_t>(cut);
      BYTE* to = c.value.data();
      if (n + 3 <= kReadCopyRoom && static_cast<size_t>(end - at) >= kReadCopyRoom) {
        // Room made for it when the reads were settled: one copy of a fixed size, whatever
        // the length, its three zeros written over what follows the value.
        CopySmall(to, at, kReadCopyRoom);
      } else if (c.value.size() >= std::max(n + 3, kMinValueBytes)) {
        CopySmall(to, at, n);
      } else {
        break;
      }
      to[n] = 0;
      to[n + 1] = 0;
      to[n + 2] = 0;
      c.value_length = static_cast<int32_t>(n);
      return 0;
    }
    default:
      break;
  }
  return ReadValue(c, step, at, length);
}

// One value of a row into its column's value buffer: 0, or the error ReadRow answers.
int32_t CDataBuffer::ReadValue(CBufferColumn& c, const ReadStep& step, const BYTE* at,
                               int64_t length) {
  if (step.limit < length) length = step.limit;
  if (length < 1) {
    ZeroValue(c);
    c.value_length = 0;
    return 0;
  }
  const int32_t len = static_cast<int32_t>(length);
  switch (step.form) {
    case ReadForm::kInt32:
      PutNumber(c, static_cast<int32_t>(len >= 4 ? GetBE32(at) : GetBEPartial(at, len, 4)));
      return 0;
    case ReadForm::kInt64:
      PutNumber(c, static_cast<int64_t>(len >= 8 ? GetBE64(at) : GetBEPartial(at, len, 8)));
      return 0;
    case ReadForm::kDecimal:
      PutNumber(c, ReadNumber(at, len));
      c.value_length = len;
      return 0;
    case ReadForm::kBinary:
      if (c.size < len) c.size = len;
      StoreBytes(c, at, len);
      return 0;
    case ReadForm::kEncoded:
      if (!settings_) return kReadNoSettings;
      if (!ProviderReady()) return kReadNotReady;
      return ReadEncoded(c, at, len);
    case ReadForm::kUtf16: {
      // Dropping the mark FF FE leaves the UTF-16 text and its 2-byte NUL.
      const int32_t count = std::max(len - 2, 0);
      ZeroValue(c);
      StoreValue(c, at + std::min(len, 2), count, count);
      return 0;
    }
    case ReadForm::kUtf8:
      StoreUtf8AsUtf16(c, at, len);
      return 0;
    case ReadForm::kNoText:
      ZeroValue(c);
      c.value_length = 0;
      return 0;
    case ReadForm::kBytes:
      StoreBytes(c, at, len);
      return 0;
  }
  return 0;
}

int32_t CDataBuffer::ReadRow(int32_t n) {
  if (columns_.empty()) return kReadNoColumns;
  if (n < 1 || n > RowCount()) return kReadBadRow;
  if (!read_steps_made_ || read_steps_code_page_ != (settings_ ? settings_->code_page : -1)) {
    MakeReadSteps();
  }
  const IndexEntry e = Entry(static_cast<size_t>(n - 1));
  const size_t p = read_steps_.size();
  const uint64_t header = 4 + 4 * uint64_t{p};
  // Where the parse left the rows' check to the read: the row lies in the area and holds its
  // status and offset words.
  if (rows_unchecked_ && (uint64_t{e.offset} + e.length > AreaSize() || e.length < header)) {
    return kReadBadRow;
  }
  const BYTE* row = Area() + e.offset;
  const BYTE* words = row + 4;
  const BYTE* part = words + 4 * p;
  const uint32_t data = static_cast<uint32_t>(e.length - header);
  if (p == 0) return GetI32(row);
  // Locals rather than members in the loop: each value is stored through a byte pointer, which
  // for all the compiler knows may change any member, so a member would be loaded per value.
  const ReadStep* const steps = read_steps_.data();
  // A value may be read beyond its end up to here: the end of the value area, or of the row
  // while the image arrives (the bytes after it may not have arrived, nor their memory).
  const BYTE* const end = arriving_ ? row + e.length : Area() + AreaSize();
  // Each value lies between its offset and the next (the data part's end for the last): with
  // the offset within the data part, the next one is neither below it nor past the end exactly
  // when the value's length, taken unsigned, is at most what is left of the data part. A row
  // that breaks this is read again from its start the careful way (the parse's own check
  // passed every row it checked, so only rows left to the read can).
  uint32_t offset = GetBE32(words);
  if (offset > data) return ReadBrokenRow(row, p, data);
  for (size_t w = 1; w < p; ++w) {
    const uint32_t length = GetBE32(words + 4 * w) - offset;
    if (length > data - offset) return ReadBrokenRow(row, p, data);
    const ReadStep& step = steps[w - 1];
    if (int32_t failed = ReadRowValue(*step.target, step, part + offset, length, end)) {
      return failed;
    }
    offset += length;
  }
  const ReadStep& last = steps[p - 1];
  if (int32_t failed = ReadRowValue(*last.target, last, part + offset, data - offset, end)) {
    return failed;
  }
  return GetI32(row);
}

// Each offset is held to the data part as it is read, so no value is read outside the row;
// the values are all read (or the first that fails answers its error) before the row is told
// broken. Reading a value again gives the same value, so the values ReadRow read before it
// found the break are read again here as if for the first time.
int32_t CDataBuffer::ReadBrokenRow(const BYTE* row, size_t p, uint32_t data_size) {
  const BYTE* words = row + 4;
  const BYTE* part = words + 4 * p;
  const int64_t data = data_size;
  int64_t offset = p ? int64_t{GetBE32(words)} : 0;
  bool broken = offset > data;
  offset = std::min(offset, data);
  for (size_t w = 0; w < p; ++w) {
    int64_t next = w + 1 < p ? int64_t{GetBE32(words + 4 * (w + 1))} : data;
    broken |= (next < offset) | (next > data);
    next = std::min(next, data);
    const ReadStep& step = read_steps_[w];
    if (int32_t failed = ReadValue(columns_[step.column], step, part + offset, next - offset)) {
      return failed;
    }
    offset = next;
  }
  if (broken) return kReadBadRow;
  return GetI32(row);
}
