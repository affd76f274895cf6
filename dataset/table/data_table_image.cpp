// The data table's buffer image writers and loader: column records from the table's columns,
// image rows from its changed or live rows, and the table rebuilt from a parsed image.
//
// Column record written per table column (reference columns get none):
//   table type          image type (encoded)  size             decimals
//   2 INT               2   (242)             size             0
//   9 BIGINT            13  (253)             size             0
//   3 DECIMAL           4   (244)             size             decimals
//   4 DATE              8   (248)             size + 1         0
//   8 CHAR              12  (252)             size + 1         0
//   1 STRING, others    1   (241)             size + 1         0
//   5 URL               three records: id "_type" (1, size 64), id "_size" (2, size 14),
//                       id itself (9, size + 1, never encoded)
//   constant            1, kind 15            its value's length, no value in the image
// "+ 1" is left out for one write after a send-header request. Image kind from table kind:
// constant 15, key value 3, sequence 7, not null 1, others 0.
#include "dataset/table/data_table_image.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/wide_string.h"
#include "dataset/table/cell_bytes.h"
#include "dataset/table/code_page_text.h"
#include "dataset/table/image_row_stage.h"
#include "formats/crt_numbers.h"
#include "interfaces/security.h"
#include "platform/com/bstr.h"
#include "platform/text/code_page.h"

namespace {

// The image's status word of a pass's rows.
int32_t StatusWord(char letter) {
  switch (letter) {
    case 'D':
      return CDataBuffer::kStatusDelete;
    case 'U':
      return CDataBuffer::kStatusUpdate;
    default:
      return CDataBuffer::kStatusInsert;
  }
}

constexpr int kMaxNameBytes = 39;  // an id fills at most 39 bytes of its 40-byte field
constexpr int kMaxIdUnits = 63;
constexpr int kMaxTextBytes = 8191;
constexpr int kMaxConstUnits = 6143;
constexpr int kMaxTypeBytes = 31;
constexpr int32_t kMaxCellUnits = 6143;  // units of a narrow text the cell writers keep
constexpr int32_t kUrlTypeSize = 64;
constexpr int32_t kUrlSizeSize = 14;
constexpr char16_t kUrlTypeSuffix[] = u"_type";
constexpr char16_t kUrlSizeSuffix[] = u"_size";
constexpr BYTE kZeroNumber[8] = {};

int32_t ImageKind(int32_t kind) {
  switch (kind) {
    case CDataTable::kKindConstant:
      return CDataBuffer::kKindConstant;
    case CDataTable::kKindKeyValue:
      return CDataBuffer::kKindKey;
    case CDataTable::kKindSequence:
      return CDataBuffer::kKindSequence;
    case CDataTable::kKindNotNull:
      return CDataBuffer::kKindNotNull;
    default:
      return CDataBuffer::kKindNormal;
  }
}

int32_t TableKind(int32_t image_kind) {
  switch (image_kind) {
    case CDataBuffer::kKindKey:
      return CDataTable::kKindKeyValue;
    case CDataBuffer::kKindSequence:
      return CDataTable::kKindSequence;
    case CDataBuffer::kKindNotNull:
      return CDataTable::kKindNotNull;
    default:
      return CDataTable::kKindNormal;
  }
}

int32_t TableType(int32_t image_type) {
  switch (image_type & 0x0F) {
    case CDataBuffer::kInt32:
      return CDataTable::kTypeInt;
    case CDataBuffer::kInt64:
      return CDataTable::kTypeBigInt;
    case CDataBuffer::kDecimal:
      return CDataTable::kTypeDecimal;
    case CDataBuffer::kDate:
      return CDataTable::kTypeDate;
    case CDataBuffer::kText10:
      return CDataTable::kTypeUrl;
    case CDataBuffer::kChar:
      return CDataTable::kTypeChar;
    default:
      return CDataTable::kTypeString;
  }
}

void FillId(char (&field)[40], const std::string& name) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), kMaxNameBytes));
}

// A text's length in units and the OR of its units (any above 0x7F: not all ASCII), in one
// pass. The first `room` units may all be read (a cell's room in its record): they are read
// four at a time, the units of a word with a NUL among them up to it; past them, or where the
// text does not end within them, one at a time.
struct TextMeasure {
  size_t length;
  char16_t high;
};
TextMeasure MeasureText(const char16_t* text, size_t room) {
  size_t i = 0;
  uint64_t high = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0001000100010001, kTops = 0x8000800080008000;
    for (; i + 4 <= room; i += 4) {
      uint64_t w;
      std::memcpy(&w, text + i, sizeof w);
      // The lowest flagged unit is the first NUL (a borrow flags only units above one).
      const uint64_t nul = (w - kOnes) & ~w & kTops;
      if (nul != 0) {
        const unsigned before = static_cast<unsigned>(std::countr_zero(nul)) / 16;
        if (before > 0) high |= w & (~uint64_t{0} >> (64 - 16 * before));
        high |= high >> 32;
        high |= high >> 16;
        return {i + before, static_cast<char16_t>(high)};
      }
      high |= w;
    }
    high |= high >> 32;
    high |= high >> 16;
  }
  char16_t rest = static_cast<char16_t>(high);
  for (; text[i] != 0; ++i) rest |= text[i];
  return {i, rest};
}

// The text of a cell narrowed into `out` (room for `room` + 4 bytes) when it is all ASCII and
// ends within the first `room` units, which may all be read: its length then (a NUL written
// after it), else -1 for the converter's way. Eight units at a time where the machine packs
// them in one step, then four: those before a NUL are checked for bits above 0x7F and packed
// into bytes in one store (the bytes past the text are scratch).
ptrdiff_t NarrowAsciiCell(const char16_t* text, size_t room, BYTE* out) {
  size_t i = 0;
#ifdef __SSE2__
  {
    const __m128i zero = _mm_setzero_si128();
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    // Per unit of `a` then `b`, one mask bit: NUL, and ASCII (no bit above 0x7F).
    auto nuls = [&](__m128i a, __m128i b) {
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero))));
    };
    auto ascii = [&](__m128i a, __m128i b) {
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(a, high), zero),
                                            _mm_cmpeq_epi16(_mm_and_si128(b, high), zero))));
    };
    // The answer once the units `nul` flags hold a NUL (the length) or a unit before it is not
    // ASCII (-1); kGoOn while neither.
    constexpr ptrdiff_t kGoOn = -2;
    auto settle = [&](unsigned nul, unsigned plain, unsigned all) -> ptrdiff_t {
      const unsigned before = nul ? (nul & (0u - nul)) - 1 : all;  // the units before a NUL
      if (~plain & before) return -1;
      if (!nul) return kGoOn;
      const size_t length = i + static_cast<unsigned>(std::countr_zero(nul));
      out[length] = 0;
      return static_cast<ptrdiff_t>(length);
    };
    // Units above 0xFF pack as 0xFF; only those after a NUL can be such, in the scratch.
    for (; i + 16 <= room; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
      if (const ptrdiff_t end = settle(nuls(a, b), ascii(a, b), 0xFFFFu); end != kGoOn) return end;
    }
    // Eight units at a time to the room's end, the last eight overlapping those before them
    // (which hold no NUL and are ASCII, so that they count as before).
    while (i < room && room >= 8) {
      i = std::min(i, room - 8);
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, a));
      const ptrdiff_t end = settle(nuls(a, a) & 0xFFu, ascii(a, a) & 0xFFu, 0xFFu);
      if (end != kGoOn) return end;
      i += 8;
    }
    if (room >= 8) return -1;  // no NUL in the room
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0001000100010001, kTops = 0x8000800080008000;
    constexpr uint64_t kHigh = 0xFF80FF80FF80FF80;
    for (; i + 4 <= room; i += 4) {
      uint64_t w;
      std::memcpy(&w, text + i, sizeof w);
      const uint64_t nul = (w - kOnes) & ~w & kTops;
      // The units before the first NUL (all four without one).
      const uint64_t before = nul ? (nul ^ (nul - 1)) >> 16 : ~uint64_t{0};
      if (w & before & kHigh) return -1;
      uint64_t packed = w & before;
      packed = (packed | packed >> 8) & 0x0000FFFF0000FFFF;
      packed = (packed | packed >> 16) & 0x00000000FFFFFFFF;
      const uint32_t four = static_cast<uint32_t>(packed);
      std::memcpy(out + i, &four, sizeof four);
      if (nul) {
        const size_t length = i + static_cast<unsigned>(std::countr_zero(nul)) / 16;
        out[length] = 0;
        return static_cast<ptrdiff_t>(length);
      }
    }
  }
  for (; i < room; ++i) {
    if (text[i] == 0) {
      out[i] = 0;
      return static_cast<ptrdiff_t>(i);
    }
    if (text[i] >= 0x80) return -1;
    out[i] = static_cast<BYTE>(text[i]);
  }
  return -1;
}

void AppendBE(std::vector<BYTE>* out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<BYTE>(v >> (8 * i)));
}

}  // namespace

// The plan of a write, made once: for each table column with a value in the image, how the
// value is made and which image column takes it (found once, as a value set by id would find
// it), and the row's entries, one per image column, which each row fills where the values lie
// (numbers in their cells, texts in the column's scratch) before the buffer writes the row
// whole. Ids that collide give one image column two values: the later one stays, as SetValue
// keeps it. What the owner says of the columns and the code pages is asked once per write.
struct CDataTableImage::RowValues {
  enum class How : uint8_t {
    kNumber,     // the cell's bytes as they lie (none without a cell: the number 0)
    kCellText,   // the text of a text cell, read where it lies
    kFormatted,  // the cell's text as FormatCell gives it
    kUrl,        // three values: "_type", "_size" and the content
    kEncoded,    // the provider's output, left out without a ready provider
  };
  struct Step {
    How how;
    int column;      // in the table
    int at;          // its image column (-1: none)
    int32_t offset;  // of the cell in the record, -1 without a cell
    int32_t bytes;   // kNumber: the number's width; kCellText: units that may be read
    size_t slot;     // kCellText: where its narrowed text goes in `cells`
  };
  std::vector<Step> steps;
  // Texts of text cells that are all ASCII in a code page where ASCII is itself (UTF-8 too):
  // narrowed straight into a slot of their own, room for the cell and four bytes more.
  bool narrow_ascii = false;
  std::vector<BYTE> cells;
  std::vector<CDataBuffer::RowValue> row;  // per image column; columns no step sets stay out
  std::vector<std::vector<BYTE>> bytes;    // per table column: its text or encoded value
  std::vector<int> type_at;                // URL columns: the image column of id "_type"
  std::vector<int> size_at;                // URL columns: the image column of id "_size"
  std::vector<std::vector<BYTE>> url_types;
  std::vector<int32_t> url_sizes;
  UINT data_cp = 0;

  void Put(int column, const BYTE* data, int32_t length) {
    if (column >= 0) row[column] = {data, length};
  }
  void Put(int column, const std::vector<BYTE>& value) {
    Put(column, value.data(), static_cast<int32_t>(value.size()));
  }
};

CDataTableImage::CDataTableImage(IDataTableOwner* owner, IDataImageOwner* image_owner)
    : CDataTable(owner), image_owner_(image_owner) {}

UINT CDataTableImage::DataCodePage() const {
  return image_owner_ ? static_cast<UINT>(image_owner_->DataSettings()->code_page)
                      : static_cast<UINT>(-1);
}

bool CDataTableImage::WideData() const {
  return DataCodePage() == CP_UTF16LE || DataCodePage() == CP_UTF8;
}

UINT CDataTableImage::NameCodePage(UINT code_page) const { return WideData() ? CP_ACP : code_page; }

bool CDataTableImage::ProviderReady() const {
  if (!image_owner_) return false;
  const CDataSettings* s = image_owner_->DataSettings();
  return s->security && s->security_ready == VARIANT_TRUE;
}

bool CDataTableImage::Encoded(const CColumnInfo& c) const {
  return image_owner_ && image_owner_->IsEncodeColumn(plat::BstrView(c.id.m_str));
}

// ---- Writing ----

int CDataTableImage::WriteColumnRecords(LPCWSTR name, UINT code_page, CDataBuffer* buffer) {
  if (!buffer) return -1;
  const bool header_request = image_owner_ && image_owner_->TakeSendDataHeader();
  const int32_t room = header_request ? 0 : 1;
  const UINT names_cp = NameCodePage(code_page);
  buffer->SetName(cptext::ToNarrow(names_cp, name, CDataBuffer::kNameSize));
  std::vector<BufferColumn> records;
  for (int i = 0; i < CountColumn(); ++i) {
    const CColumnInfo& c = columns_[i];
    if (c.kind == kKindReference) continue;
    const std::string id = cptext::ToNarrow(names_cp, c.id.m_str, kMaxNameBytes);
    BufferColumn r;
    FillId(r.id, id);
    r.kind = ImageKind(c.kind);
    if (c.kind == kKindConstant) {
      r.type = CDataBuffer::kText;
      // An empty constant still needs a size of 1 to be accepted.
      r.size = std::max(StrLenW(ConstText(i)), 1);
      records.push_back(r);
      continue;
    }
    const int32_t encoded = Encoded(c) ? CDataBuffer::kEncoded : 0;
    switch (c.type) {
      case kTypeInt:
        r.type = CDataBuffer::kInt32 + encoded;
        r.size = c.size;
        break;
      case kTypeBigInt:
        r.type = CDataBuffer::kInt64 + encoded;
        r.size = c.size;
        break;
      case kTypeDecimal:
        r.type = CDataBuffer::kDecimal + encoded;
        r.size = c.size;
        r.decimals = c.decimals;
        break;
      case kTypeDate:
        r.type = CDataBuffer::kDate + encoded;
        r.size = c.size + room;
        break;
      case kTypeChar:
        r.type = CDataBuffer::kChar + encoded;
        r.size = c.size + room;
        break;
      case kTypeUrl: {
        BufferColumn t;
        FillId(t.id,
               cptext::ToNarrow(names_cp, (std::u16string(c.id.view()) + kUrlTypeSuffix).c_str(),
                                kMaxNameBytes));
        t.type = CDataBuffer::kText;
        t.size = kUrlTypeSize;
        records.push_back(t);
        BufferColumn s;
        FillId(s.id,
               cptext::ToNarrow(names_cp, (std::u16string(c.id.view()) + kUrlSizeSuffix).c_str(),
                                kMaxNameBytes));
        s.type = CDataBuffer::kInt32;
        s.size = kUrlSizeSize;
        records.push_back(s);
        r.type = CDataBuffer::kBinary;
        r.size = c.size + room;
        break;
      }
      default:
        r.type = CDataBuffer::kText + encoded;
        r.size = c.size + room;
        break;
    }
    records.push_back(r);
  }
  if (!buffer->SetColumns(records.data(), static_cast<int>(records.size()))) return -1;
  return static_cast<int>(records.size());
}

int CDataTableImage::WritePasses(const std::vector<TextPass>& passes, LPCWSTR display_name,
                                 IPageControlSource* site, UINT code_page, CDataBuffer* buffer) {
  if (!buffer) return kImageFailed;
  using How = RowValues::How;
  RowValues values;
  const UINT names_cp = NameCodePage(code_page);
  const size_t count = columns_.size();
  values.row.assign(static_cast<size_t>(std::max(buffer->ColumnCount(), 0)), {});
  values.bytes.resize(count);
  values.type_at.assign(count, -1);
  values.size_at.assign(count, -1);
  values.url_types.resize(count);
  values.url_sizes.assign(count, 0);
  size_t cells = 0;
  for (size_t i = 0; i < count; ++i) {
    const CColumnInfo& c = columns_[i];
    if (c.kind == kKindReference || c.kind == kKindConstant) continue;
    const std::u16string id(c.id.view());
    auto find = [&](const std::u16string& name) {
      return buffer->FindColumn(cptext::ToNarrow(names_cp, name.c_str(), kMaxNameBytes));
    };
    RowValues::Step step{How::kFormatted, static_cast<int>(i), find(id), c.offset, 0, 0};
    if (c.type == kTypeUrl) {
      step.how = How::kUrl;
      values.type_at[i] = find(id + kUrlTypeSuffix);
      values.size_at[i] = find(id + kUrlSizeSuffix);
    } else if (Encoded(c)) {
      step.how = How::kEncoded;
    } else if (step.at < 0) {
      continue;  // nothing to make: the value has no column to go to
    } else if (c.type == kTypeInt || c.type == kTypeBigInt || c.type == kTypeDecimal) {
      step.how = How::kNumber;
      step.bytes = c.type == kTypeInt ? 4 : 8;
    } else if (c.offset >= 0 &&
               (c.type == kTypeString || c.type == kTypeDate || c.type == kTypeChar)) {
      step.how = How::kCellText;
      step.bytes = std::max(c.width, 0) / static_cast<int32_t>(sizeof(char16_t));
      step.slot = cells;
      cells += static_cast<size_t>(step.bytes) + 4;
    }
    values.steps.push_back(step);
  }
  values.data_cp = DataCodePage();
  // Narrow text at most kMaxTextBytes long is the converter's for the cells' room.
  values.narrow_ascii = values.data_cp != CP_UTF16LE &&
                        (values.data_cp == CP_UTF8 || cptext::AsciiIsItself(code_page));
  values.cells.resize(cells);
  int rows = 0;
  int failure = 0;
  for (const TextPass& pass : passes) {
    if (failure) break;
    ForEachRow(pass, [&](const BYTE* record, int) {
      failure = WriteImageRow(record, StatusWord(pass.letter), pass.embed, display_name, site,
                              code_page, &values, buffer);
      if (failure) return false;
      ++rows;
      return true;
    });
  }
  return failure ? failure : rows;
}

int CDataTableImage::WriteChangeImage(LPCWSTR display_name, IPageControlSource* site,
                                      UINT code_page, CDataBuffer* buffer, int use_update) {
  return WritePasses(ChangePasses(use_update), display_name, site, code_page, buffer);
}

int CDataTableImage::WriteAllRowsImage(LPCWSTR display_name, IPageControlSource* site,
                                       UINT code_page, CDataBuffer* buffer) {
  // The rows of both lists go out: told their count, the buffer writes them where the image
  // it gives holds them.
  if (buffer) {
    buffer->ExpectRows(
        static_cast<int32_t>(List(ListId::kRows).size() + List(ListId::kFiltered).size()));
  }
  return WritePasses(AllRowsPasses(true), display_name, site, code_page, buffer);
}

int CDataTableImage::WriteImageRow(const BYTE* record, int32_t status_word, bool embed,
                                   LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                                   RowValues* values, CDataBuffer* buffer) {
  using How = RowValues::How;
  for (const RowValues::Step& step : values->steps) {
    switch (step.how) {
      case How::kNumber:
        // A cell of the record is read where it lies; a column without room reads as 0.
        values->Put(step.at, step.offset >= 0 ? record + step.offset : kZeroNumber, step.bytes);
        break;
      case How::kCellText: {
        const auto* text = reinterpret_cast<LPCWSTR>(record + step.offset);
        if (values->narrow_ascii) {
          BYTE* const out = values->cells.data() + step.slot;
          const ptrdiff_t n = NarrowAsciiCell(text, static_cast<size_t>(step.bytes), out);
          if (n >= 0 && (values->data_cp == CP_UTF8 || n <= kMaxTextBytes)) {
            values->Put(step.at, out, static_cast<int32_t>(n + 1));
            break;
          }
        }
        std::vector<BYTE>& bytes = values->bytes[step.column];
        TextValue(text, values->data_cp, code_page, &bytes, static_cast<size_t>(step.bytes));
        values->Put(step.at, bytes);
        break;
      }
      case How::kFormatted: {
        std::vector<BYTE>& bytes = values->bytes[step.column];
        TextValue(FormatCell(record, step.column), values->data_cp, code_page, &bytes);
        values->Put(step.at, bytes);
        break;
      }
      case How::kUrl:
        if (int failed = UrlValues(FormatCell(record, step.column), embed, display_name, site,
                                   code_page, step.column, step.at, values)) {
          return failed;
        }
        break;
      case How::kEncoded: {
        // Without a ready provider the value is left out: the cell stays empty in the image.
        if (!ProviderReady()) {
          values->Put(step.at, nullptr, CDataBuffer::kLeftOut);
          break;
        }
        std::vector<BYTE>& bytes = values->bytes[step.column];
        if (int failed = EncodedValue(record, step.column, code_page, &bytes)) return failed;
        values->Put(step.at, bytes);
        break;
      }
    }
  }
  return buffer->AppendRow(status_word, values->row.data()) ? 0 : kImageFailed;
}

// Text in the form of the data code page: 1200: FF FE, UTF-16LE, 2-byte NUL; 65001: UTF-8
// and NUL; others: the writer's code page (at most 8191 bytes) and NUL. All-ASCII text is
// its own bytes in UTF-8 and in the code pages whose ASCII bytes are themselves, and goes
// without the converter.
void CDataTableImage::TextValue(LPCWSTR text, UINT data_cp, UINT code_page,
                                std::vector<BYTE>* out, size_t room) const {
  if (text == nullptr) text = u"";
  const auto [length, high] = MeasureText(text, room);
  const std::u16string_view view(text, length);
  if (data_cp == CP_UTF16LE) {
    out->resize(2 + 2 * view.size() + 2);
    BYTE* at = out->data();
    *at++ = 0xFF;
    *at++ = 0xFE;
    for (char16_t u : view) {
      *at++ = static_cast<BYTE>(u);
      *at++ = static_cast<BYTE>(u >> 8);
    }
    at[0] = at[1] = 0;
    return;
  }
  const bool utf8 = data_cp == CP_UTF8;
  if (high < 0x80 && (utf8 || cptext::AsciiIsItself(code_page))) {
    const size_t n = utf8 ? length : std::min<size_t>(length, kMaxTextBytes);
    out->resize(n + 1);
    // Through a pointer of its own: a store through the vector would make every unit read
    // its data pointer again.
    BYTE* const to = out->data();
    for (size_t i = 0; i < n; ++i) to[i] = static_cast<BYTE>(text[i]);
    to[n] = 0;
    return;
  }
  const std::string narrow = utf8 ? plat::text::FromUtf16(view, CP_UTF8)
                                  : cptext::ToNarrow(code_page, text, kMaxTextBytes);
  out->assign(narrow.begin(), narrow.end());
  out->push_back(0);
}

// The provider's output for a cell of an encoded column. Integers go to Encrypt most
// significant byte first, the order in which the reader takes them back and in which plain
// integers travel.
int CDataTableImage::EncodedValue(const BYTE* record, int column, UINT code_page,
                                  std::vector<BYTE>* out) {
  ILuSecurityU* provider = image_owner_->DataSettings()->security;
  const CColumnInfo& c = columns_[column];
  out->clear();
  std::vector<BYTE> plain;
  if (c.type == kTypeInt) {
    AppendBE(&plain, static_cast<uint32_t>(ReadInt32(record, column)), 4);
  } else if (c.type == kTypeBigInt) {
    AppendBE(&plain, static_cast<uint64_t>(ReadInt64(record, column)), 8);
  } else if (c.type == kTypeDecimal) {
    char text[400];
    int n = std::snprintf(text, sizeof text, "%15.*f", std::clamp(c.decimals, 0, 99),
                          ReadDouble(record, column));
    if (n < 0 || n >= static_cast<int>(sizeof text)) return kImageEncryptFailed;
    plain.assign(text, text + n + 1);
  } else if (WideData()) {
    const WCHAR* text = FormatCell(record, column);
    plat::CComBSTR in(std::u16string_view(text ? text : u""));
    BSTR result = nullptr;
    LONG size = 0;
    // The text and its NUL.
    if (FAILED(provider->EncryptW(in, static_cast<LONG>(in.Length() + 1), &result, &size,
                                  kSecurityCryptType))) {
      SysFreeString(result);
      return kImageEncryptFailed;
    }
    const size_t units = std::min<size_t>(std::max<LONG>(size, 0), SysStringLen(result));
    out->push_back(0xFF);
    out->push_back(0xFE);
    for (size_t i = 0; i < units; ++i) {
      out->push_back(static_cast<BYTE>(result[i]));
      out->push_back(static_cast<BYTE>(result[i] >> 8));
    }
    out->push_back(0);
    out->push_back(0);
    SysFreeString(result);
    return 0;
  } else {
    const std::string narrow =
        cptext::ToNarrow(code_page, FormatCell(record, column), kMaxTextBytes);
    plain.assign(narrow.begin(), narrow.end());
    plain.push_back(0);
  }
  LPSTR result = nullptr;
  LONG size = 0;
  if (FAILED(provider->Encrypt(reinterpret_cast<LPSTR>(plain.data()),
                               static_cast<LONG>(plain.size()), &result, &size,
                               kSecurityCryptType))) {
    CoTaskMemFree(result);
    return kImageEncryptFailed;
  }
  if (result && size > 0) out->assign(result, result + size);
  out->push_back(0);
  CoTaskMemFree(result);
  return 0;
}

// The three values of a URL cell: "_type" the content's type text, "_size" its length, the
// id itself the content. A cell without content gives the empty type, 0 and no bytes.
int CDataTableImage::UrlValues(LPCWSTR cell, bool embed, LPCWSTR display_name,
                               IPageControlSource* site, UINT code_page, int column, int at,
                               RowValues* values) {
  std::vector<BYTE> content;
  std::u16string type;
  if (embed) {
    switch (FindAttachment(cell, display_name, site, &content, &type)) {
      case Attachment::kNone:
      case Attachment::kFound:
        break;
      case Attachment::kOutOfMemory:
        return kImageOutOfMemory;
      case Attachment::kFileNotOpened:
        return kImageFileNotOpened;
      default:
        return kImageFailed;
    }
  }
  if (content.size() > static_cast<size_t>(INT32_MAX / 2)) return kImageFailed;
  const int32_t length = static_cast<int32_t>(content.size());
  if (length == 0) type.clear();
  // The type travels as text of the data code page, so that a reader takes it back whole.
  const UINT type_cp = NameCodePage(code_page);
  const std::string narrow = cptext::ToNarrow(type_cp, type.c_str(), kMaxTypeBytes);
  std::vector<BYTE>& type_bytes = values->url_types[column];
  if (WideData()) {
    TextValue(plat::text::ToUtf16(narrow, type_cp).c_str(), values->data_cp, code_page,
              &type_bytes);
  } else {
    type_bytes.assign(narrow.begin(), narrow.end());
    type_bytes.push_back(0);
  }
  values->url_sizes[column] = length;
  values->bytes[column] = std::move(content);
  values->Put(values->type_at[column], type_bytes);
  values->Put(values->size_at[column], reinterpret_cast<const BYTE*>(&values->url_sizes[column]),
              sizeof(int32_t));
  values->Put(at, values->bytes[column]);
  return 0;
}

// ---- Loading ----

// The size check of SizeOverCheck: 0 when the image passes, else the error reported.
int CDataTableImage::CheckImageSizes(const CDataBuffer& buffer) {
  int64_t total = 0;
  for (int j = 0; j < buffer.ColumnCount(); ++j) {
    const CBufferColumn& c = buffer.Column(j);
    const int64_t counted = (c.type == CDataBuffer::kText || c.type == CDataBuffer::kText10)
                                ? int64_t{c.size} - 1
                                : c.size;
    if (c.size > kMaxColumnSize) {
      std::u16string id = cptext::ToWide(CP_ACP, c.id, kMaxIdUnits);
      std::string text = "Column : [" + plat::text::FromUtf16(id, CP_UTF8) + "] Size : [" +
                         std::to_string(counted) + "]";
      image_owner_->FailLoad(kErrorColumnSizeOver, plat::text::ToUtf16(text, CP_UTF8));
      return kErrorColumnSizeOver;
    }
    total += counted;
  }
  if (total > kMaxTotalSize) {
    std::string text = "Total Size : [" + std::to_string(total) + "]";
    image_owner_->FailLoad(kErrorTotalSizeOver, plat::text::ToUtf16(text, CP_UTF8));
    return kErrorTotalSizeOver;
  }
  return 0;
}

bool CDataTableImage::BuildColumnsFromImage(const CDataBuffer& buffer, UINT code_page) {
  const UINT names_cp = NameCodePage(code_page);
  for (int j = 0; j < buffer.ColumnCount(); ++j) {
    const CBufferColumn& c = buffer.Column(j);
    plat::CComBSTR id(cptext::ToWide(names_cp, c.id, kMaxIdUnits));
    if (c.kind == CDataBuffer::kKindConstant) {
      std::u16string text;
      const BYTE* v = c.value.data();
      if (c.value_length > 0) {
        switch (c.type & 0x0F) {
          case CDataBuffer::kInt32: {
            int32_t n;
            std::memcpy(&n, v, 4);
            text = crt::IntText(n);
            break;
          }
          case CDataBuffer::kInt64: {
            int64_t n;
            std::memcpy(&n, v, 8);
            text = crt::IntText(n);
            break;
          }
          case CDataBuffer::kDecimal: {
            double d;
            std::memcpy(&d, v, 8);
            text = NumberText(d);
            break;
          }
          default:
            if (WideData()) {
              const size_t bytes = std::min<size_t>(c.value_length, c.value.size());
              text.assign(reinterpret_cast<const char16_t*>(v), bytes / 2);
              text.resize(std::min<size_t>(text.find(u'\0'), kMaxConstUnits));
            } else {
              text = cptext::ToWide(code_page, reinterpret_cast<const char*>(v), kMaxConstUnits);
            }
            break;
        }
      }
      if (AddConstColumn(id, text.c_str()) < 0) return false;
      continue;
    }
    const int32_t type = TableType(c.type);
    const bool number = CDataTable::IsNumberType(type);
    // The table cuts text sizes above 6144 itself; bounding them first keeps its width
    // arithmetic in range for any size an image may claim.
    const int32_t size = number ? c.size
                                : static_cast<int32_t>(std::clamp<int64_t>(int64_t{c.size} - 1, -1,
                                                                           kMaxColumnSize + 1));
    if (AddColumn(id, type, TableKind(c.kind), size, number ? c.decimals : 0) < 0) {
      return false;
    }
    if (c.kind == CDataBuffer::kKindKey) AddKey(id, 1);
  }
  return true;
}

// A following part must carry the columns of the first, in the same order: its values are
// matched to the table's columns by position.
bool CDataTableImage::ColumnsMatchImage(const CDataBuffer& buffer, UINT code_page) {
  if (buffer.ColumnCount() != CountColumn()) return false;
  const UINT names_cp = NameCodePage(code_page);
  for (int j = 0; j < buffer.ColumnCount(); ++j) {
    std::u16string id = cptext::ToWide(names_cp, buffer.Column(j).id, kMaxIdUnits);
    if (StrICmpW(id.c_str(), columns_[j].id.m_str ? columns_[j].id.m_str : u"") != 0) {
      return false;
    }
  }
  return true;
}

void CDataTableImage::LoadImageCell(const CBufferColumn& c, int column, BYTE* record,
                                    UINT code_page, UINT data_cp) {
  const BYTE* v = c.value.data();
  switch (c.type & 0x0F) {
    case CDataBuffer::kInt32: {
      int32_t n;
      std::memcpy(&n, v, 4);
      WriteCellInt(record, column, n);
      break;
    }
    case CDataBuffer::kInt64: {
      int64_t n;
      std::memcpy(&n, v, 8);
      WriteCellInt64(record, column, n);
      break;
    }
    case CDataBuffer::kDecimal: {
      double d;
      std::memcpy(&d, v, 8);
      WriteCellDouble(record, column, d);
      break;
    }
    case CDataBuffer::kBinary:
      break;
    default:
      // The value buffers end in two zero bytes, so both text forms are terminated.
      if (data_cp == CP_UTF16LE || data_cp == CP_UTF8) {
        WriteCellText(record, column, reinterpret_cast<LPCWSTR>(v));
      } else if (data_cp != CP_UTF16BE && data_cp != CP_UTF7) {
        WriteCellA(record, column, code_page, reinterpret_cast<LPCSTR>(v));
      }
      break;
  }
}

enum class CDataTableImage::ImageRowLoader::How : uint8_t {
  kCellWriter,   // through LoadImageCell
  kInt32,        // an integer into an INT cell
  kInt64,        // into a BIGINT cell
  kDouble,       // a decimal into a DECIMAL cell
  kWide,         // UTF-16 text into a text cell
  kNarrowAscii,  // narrow text into a text cell, widened here when it is all ASCII
};

// Steps that store what the cell writers would store into a zeroed record: a number through
// the same compare-and-store (so -0.0 leaves the cell +0.0), a text cut at the cell's size as
// StrNCopyW cuts it; narrow text, after the converter's own bound, only in code pages whose
// ASCII bytes are themselves. A column whose cell the writers would refuse (a constant, no
// room, binary values, wide text in a code page without text values) gets no step.
CDataTableImage::ImageRowLoader::ImageRowLoader(CDataTableImage& table, const CDataBuffer& buffer,
                                                UINT code_page)
    : table_(table), buffer_(buffer), code_page_(code_page), data_cp_(table.DataCodePage()) {
  const bool wide = data_cp_ == CP_UTF16LE || data_cp_ == CP_UTF8;
  const bool no_text = data_cp_ == CP_UTF16BE || data_cp_ == CP_UTF7;
  const bool ascii = cptext::AsciiIsItself(code_page);
  for (int j = 0; j < buffer.ColumnCount() && j < table.CountColumn(); ++j) {
    const CBufferColumn& c = buffer.Column(j);
    const CColumnInfo& t = table.columns_[j];
    if (c.kind == CDataBuffer::kKindConstant || t.kind == kKindConstant || t.offset < 0 ||
        t.width <= 0) {
      continue;
    }
    Step step{How::kCellWriter, j, t.offset, 0};
    switch (c.type & 0x0F) {
      case CDataBuffer::kInt32:
        if (t.type == kTypeInt) step.how = How::kInt32;
        break;
      case CDataBuffer::kInt64:
        if (t.type == kTypeBigInt) step.how = How::kInt64;
        break;
      case CDataBuffer::kDecimal:
        if (t.type == kTypeDecimal) step.how = How::kDouble;
        break;
      case CDataBuffer::kBinary:
        continue;
      default:
        if (no_text) continue;
        if (!IsNumberType(t.type) && t.size >= 0) {
          if (wide) {
            step.how = How::kWide;
            step.units = t.size;
          } else if (ascii) {
            step.how = How::kNarrowAscii;
            step.units = std::min(t.size, kMaxCellUnits);
          }
        }
        break;
    }
    steps_.push_back(step);
  }
}

void CDataTableImage::ImageRowLoader::Load(BYTE* record) {
  for (const Step& step : steps_) {
    const CBufferColumn& c = buffer_.Column(step.column);
    const BYTE* v = c.value.data();
    BYTE* cell = record + step.offset;
    switch (step.how) {
      case How::kInt32:
        cellbytes::StoreNumber(cell, cellbytes::Load<int32_t>(v));
        break;
      case How::kInt64:
        cellbytes::StoreNumber(cell, cellbytes::Load<int64_t>(v));
        break;
      case How::kDouble:
        cellbytes::StoreNumber(cell, cellbytes::Load<double>(v));
        break;
      case How::kWide:
        StrNCopyW(reinterpret_cast<WCHAR*>(cell), reinterpret_cast<const WCHAR*>(v), step.units);
        break;
      case How::kNarrowAscii: {
        // The whole text decides: a byte above 0x7F anywhere sends it through the converter.
        const auto* text = reinterpret_cast<const unsigned char*>(v);
        size_t length = 0;
        unsigned char high = 0;
        for (; text[length]; ++length) high |= text[length];
        if (high >= 0x80) {
          table_.LoadImageCell(c, step.column, record, code_page_, data_cp_);
          break;
        }
        auto* out = reinterpret_cast<WCHAR*>(cell);
        const size_t n = std::min(length, static_cast<size_t>(step.units));
        for (size_t i = 0; i < n; ++i) out[i] = text[i];
        out[n] = 0;
        break;
      }
      case How::kCellWriter:
        table_.LoadImageCell(c, step.column, record, code_page_, data_cp_);
        break;
    }
  }
}

bool CDataTableImage::PrepareImageLoad(const CDataBuffer& buffer, UINT code_page, int32_t part,
                                       int32_t continuation) {
  if (buffer.RowCount() > 0 && image_owner_ && image_owner_->SizeOverCheck() &&
      CheckImageSizes(buffer) != 0) {
    return false;
  }
  if ((part & 0xFFFF) == 0 && continuation == 0) return BuildColumnsFromImage(buffer, code_page);
  return ColumnsMatchImage(buffer, code_page);
}

int CDataTableImage::LoadFromImage(CDataBuffer* buffer, UINT code_page, int32_t part,
                                   int32_t continuation, CImageRowStage* stage) {
  if (!buffer || !PrepareImageLoad(*buffer, code_page, part, continuation)) return 0;
  int32_t first = 1;
  if (stage && stage->Count() > 0 && stage->Count() <= buffer->RowCount() &&
      TakeStagedRows(*stage)) {
    first += stage->taken_;
    last_read_code_ = stage->last_code_;
  }
  // The image tells its row count: the row list grows once, not by doubling, and the
  // records come from one block (a pool of records of another size has none live here: the
  // first part made the columns, a later one matched them).
  const size_t count = static_cast<size_t>(buffer->RowCount() - (first - 1));
  rows_.reserve(rows_.size() + count);
  const size_t record_size = static_cast<size_t>(std::max(row_size_, 0));
  if (records_.RecordSize() != record_size && records_.Live() == 0) {
    records_ = CRecordPool(record_size);
  }
  if (records_.RecordSize() == record_size) records_.Reserve(count);
  ImageRowLoader loader(*this, *buffer, code_page);
  for (int32_t n = first; n <= buffer->RowCount(); ++n) {
    last_read_code_ = buffer->ReadRow(n);
    // Any failed read ends the load: its value buffers would give a wrong row.
    if (last_read_code_ < 0) return 0;
    const int r = InsertRow(CountRow(), nullptr, kRowNormal, 0);
    if (r < 0) return 0;
    loader.Load(rows_[r]);
  }
  return 1;
}

bool CDataTableImage::TakeStagedRows(CImageRowStage& stage) {
  CDataTableImage& from = stage.rows_;
  if (from.row_size_ != row_size_ || from.columns_.size() != columns_.size()) return false;
  for (size_t j = 0; j < columns_.size(); ++j) {
    const CColumnInfo& a = columns_[j];
    const CColumnInfo& b = from.columns_[j];
    if (a.type != b.type || a.kind != b.kind || a.size != b.size || a.width != b.width ||
        a.offset != b.offset) {
      return false;
    }
  }
  const size_t record_size = static_cast<size_t>(std::max(row_size_, 0));
  if (from.records_.RecordSize() != record_size) return false;
  if (records_.RecordSize() != record_size && records_.Live() == 0) {
    records_ = CRecordPool(record_size);
  }
  if (!records_.Absorb(std::move(from.records_))) return false;
  // Appended at the end the rows are unmarked and move no marked row.
  stage.taken_ = static_cast<int32_t>(from.rows_.size());
  if (rows_.empty()) {
    rows_.swap(from.rows_);
  } else {
    rows_.insert(rows_.end(), from.rows_.begin(), from.rows_.end());
  }
  from.rows_.clear();
  return true;
}
