// Local tables: value holders, row blocks, reading the request's buffer images and writing
// the reply's frames.
//
// Image body and table frame payload (all words 32-bit big-endian):
//   offset        width  content
//   0             40     table name, ANSI, NUL-filled (the writer keeps at least one NUL)
//   40            4      0
//   44            4      0xFFFFFFFF (written; not read)
//   48            8      0
//   56            4      V, value area size          60  4  V again
//   64            4      R, row index entries        68  4  R again
//   72            4      C, column records           76  4  0
//   80            64*C   column records: name (40, ANSI, NUL-filled), 0, 0, type @48,
//                        kind @52, size @56, decimals @60
//   80+64C        8*R    row index: offset in the value area, length
//   80+64C+8R     V      row blocks, status and offset words big-endian
// Result frame payload: "Type:STRING(10),Code:STRING(5),Msg:STRING(256)" CR LF, the result
// line ("Result,\"0\",SUCC" or "Result,\"-1\",FAIL") CR LF, then "\"T\",\"K\",\"M\"" CR LF.
#include "datactl/localdb/local_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/crt_numbers.h"
#include "formats/data_frame.h"
#include "platform/text/code_page.h"
#include "support/ascii.h"
#include "support/byte_cursor.h"
#include "support/endian.h"
#include "support/fixed_text.h"

namespace {

constexpr size_t kNameField = 40;
constexpr size_t kHeaderSize = 80;
constexpr size_t kColumnSize = 64;
constexpr size_t kIndexEntry = 8;
constexpr size_t kImagePrefix = 13;
constexpr uint8_t kImageMark = 0xFF;

constexpr std::string_view kResultTitle = "Type:STRING(10),Code:STRING(5),Msg:STRING(256)";
constexpr std::string_view kResultSucc = "Result,\"0\",SUCC";
constexpr std::string_view kResultFail = "Result,\"-1\",FAIL";
constexpr std::u16string_view kResultFrameName = u"QN_DATA";

// A name in the ANSI code page, cut at a character boundary to fit a 40-byte field with its
// NUL.
std::string FieldName(std::u16string_view name) {
  std::string bytes = plat::text::FromUtf16(name, CP_ACP);
  while (bytes.size() > kNameField - 1 && !name.empty()) {
    name.remove_suffix(1);
    bytes = plat::text::FromUtf16(name, CP_ACP);
  }
  return bytes;
}

void PutName(uint8_t* at, std::u16string_view name) {
  const std::string bytes = FieldName(name);
  std::memcpy(at, bytes.data(), bytes.size());
}

std::u16string ReadName(const uint8_t* at) {
  const size_t n = strnlen(reinterpret_cast<const char*>(at), kNameField);
  return plat::text::ToUtf16(std::string_view(reinterpret_cast<const char*>(at), n), CP_ACP);
}

// Rows carry text in the row code page. ASCII text is the same bytes in every code page rows
// may use (all but the UTF-16 and UTF-7 pages), so it skips the converter.
bool AsciiCompatible(UINT code_page) {
  return code_page != 1200 && code_page != 1201 && code_page != 65000;
}

std::string ToRowBytes(std::u16string_view text, UINT code_page) {
  if (AsciiCompatible(code_page)) {
    std::string bytes(text.size(), '\0');
    size_t i = 0;
    while (i < text.size() && text[i] < 0x80) {
      bytes[i] = static_cast<char>(text[i]);
      ++i;
    }
    if (i == text.size()) return bytes;
  }
  return plat::text::FromUtf16(text, code_page);
}

std::u16string FromRowBytes(std::string_view bytes, UINT code_page) {
  if (AsciiCompatible(code_page)) {
    std::u16string text(bytes.size(), u'\0');
    size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) {
      text[i] = static_cast<char16_t>(bytes[i]);
      ++i;
    }
    if (i == bytes.size()) return text;
  }
  return plat::text::ToUtf16(bytes, code_page);
}

std::u16string Ascii(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// The error row's fields are read with backslash escapes inside double quotes, one row per
// line: quotes and backslashes are escaped, line breaks become blanks.
std::string EscapeField(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += (c == '\r' || c == '\n') ? ' ' : c;
  }
  return out;
}

}  // namespace

// ---- Names and codes ----

int16_t TypeNameToCode(std::u16string_view name) {
  struct Entry {
    std::u16string_view name;
    int16_t code;
  };
  static constexpr Entry kNames[] = {{u"INT", kLocalInt},   {u"DECIMAL", kLocalDecimal},
                                     {u"DATE", kLocalDate}, {u"BLOB", kLocalBlob},
                                     {u"URL", kLocalUrl},   {u"LONG", kLocalLong},
                                     {u"CHAR", kLocalChar}};
  for (const Entry& e : kNames) {
    if (support::EqualNoCaseAscii(name, e.name)) return e.code;
  }
  return kLocalString;
}

std::u16string TypeCodeToName(int code) {
  switch (code) {
    case kLocalString: return u"STRING";
    case kLocalInt: return u"INT";
    case kLocalDecimal: return u"DECIMAL";
    case kLocalDate: return u"DATE";
    case kLocalBlob: return u"BLOB";
    case kLocalUrl: return u"URL";
    case kLocalLong: return u"LONG";
    case kLocalChar: return u"CHAR";
    default: return {};
  }
}

int32_t RowStatusToCode(std::u16string_view name) {
  if (support::EqualNoCaseAscii(name, u"INSERT")) return kRowInsert;
  if (support::EqualNoCaseAscii(name, u"UPDATE")) return kRowUpdate;
  if (support::EqualNoCaseAscii(name, u"DELETE")) return kRowDelete;
  return kRowNormal;
}

std::u16string RowStatusName(int32_t status) {
  switch (status) {
    case kRowNormal: return u"NORMAL";
    case kRowInsert: return u"INSERT";
    case kRowUpdate: return u"UPDATE";
    case kRowDelete: return u"DELETE";
    default: return {};
  }
}

bool IsTextValueType(int type) {
  return type == kLocalString || type == kLocalDecimal || type == kLocalDate ||
         type == kLocalBlob || type == kLocalUrl || type == kLocalLong || type == kLocalChar;
}

// ---- CLocalField ----

void CLocalField::Define(std::u16string_view name, int16_t type, int32_t size, int32_t decimals) {
  name_ = name;
  type_ = type;
  size_ = size;
  decimals_ = decimals;
  kind_ = 0;
  Reset();
}

std::u16string CLocalField::GetText() const {
  char text[400];
  if (type_ == kLocalInt) {
    std::snprintf(text, sizeof text, "%d", int_);
    return Ascii(text);
  }
  if (type_ == kLocalDecimal) {
    char* end = support::WriteFixed(text, text + sizeof text - 1, real_, 6);
    if (end) {
      *end = 0;
    } else {
      std::snprintf(text, sizeof text, "%lf", real_);
    }
    return Ascii(text);
  }
  return text_;
}

void CLocalField::SetText(std::u16string_view text) {
  if ((type_ == kLocalString || type_ == kLocalChar) && size_ >= 0 &&
      text.size() > static_cast<size_t>(size_)) {
    text = text.substr(0, size_ > 0 ? static_cast<size_t>(size_) - 1 : 0);
  }
  text_ = text;
}

void CLocalField::SetFromText(std::string_view text) {
  const std::string terminated(text);
  if (type_ == kLocalInt) int_ = crt::ToInt32(terminated.c_str());
  if (type_ == kLocalDecimal) real_ = crt::ToDouble(terminated.c_str());
}

bool CLocalField::RowValue(UINT code_page, std::string* bytes) const {
  if (IsTextValueType(type_)) {
    *bytes = ToRowBytes(GetText(), code_page);
    // A NUL inside the text would end the value early for every reader: the value ends there.
    bytes->resize(strnlen(bytes->c_str(), bytes->size()));
    return true;
  }
  if (type_ == kLocalInt) {
    bytes->resize(4);
    support::StoreBE32(reinterpret_cast<uint8_t*>(bytes->data()), static_cast<uint32_t>(int_));
    return true;
  }
  bytes->clear();
  return false;
}

void CLocalField::Reset() {
  int_ = 0;
  real_ = 0;
  text_.clear();
}

// ---- CLocalDataTable ----

bool CLocalDataTable::SetError(int code, std::u16string_view message) {
  error_code_ = code;
  error_msg_ = message;
  return false;
}

void CLocalDataTable::AddColumn(std::u16string_view name, int16_t type, int32_t size,
                                int32_t decimals) {
  auto field = std::make_unique<CLocalField>();
  field->Define(name, type, size, decimals);
  columns_.push_back(std::move(field));
}

CLocalField* CLocalDataTable::GetColumn(int i) {
  if (i < 0 || i >= ColumnCount()) {
    SetError(kTableNoColumn, u"해당하는 컬럼이 없습니다.");
    return nullptr;
  }
  return columns_[static_cast<size_t>(i)].get();
}

int CLocalDataTable::FindColumn(std::u16string_view name) {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (support::EqualNoCaseAscii(columns_[i]->name(), name)) return static_cast<int>(i);
  }
  SetError(kTableNoColumn, u"해당하는 컬럼이 없습니다.");
  return -1;
}

void CLocalDataTable::DeleteColumn(std::u16string_view name) {
  for (auto it = columns_.begin(); it != columns_.end(); ++it) {
    if (support::EqualNoCaseAscii((*it)->name(), name)) {
      columns_.erase(it);
      return;
    }
  }
}

void CLocalDataTable::ClearValues() {
  for (auto& column : columns_) column->Reset();
}

bool CLocalDataTable::SaveRow(int32_t status, UINT code_page) {
  const size_t n = columns_.size();
  std::vector<std::string> values(n);
  std::vector<bool> has_value(n);
  size_t value_bytes = 0;
  for (size_t k = 0; k < n; ++k) {
    has_value[k] = columns_[k]->RowValue(code_page, &values[k]);
    if (has_value[k]) value_bytes += values[k].size() + (IsTextValueType(columns_[k]->type()) ? 1 : 0);
  }
  const size_t words = 4 * (n + 1);
  if (words + value_bytes > INT32_MAX) {
    return SetError(kTableNoColumn, u"Row를 구성하는 메모리할당에 실패하였습니다.");
  }
  std::vector<uint8_t> block(words + value_bytes, 0);
  std::memcpy(block.data(), &status, 4);
  uint32_t offset = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!has_value[k]) continue;
    std::memcpy(block.data() + 4 * (k + 1), &offset, 4);
    std::memcpy(block.data() + words + offset, values[k].data(), values[k].size());
    offset += static_cast<uint32_t>(values[k].size() +
                                    (IsTextValueType(columns_[k]->type()) ? 1 : 0));
  }
  rows_.push_back(std::move(block));
  return true;
}

bool CLocalDataTable::LoadRow(int i, UINT code_page) {
  if (i < 0 || i >= RowCount()) return SetError(kTableNoRow, u"해당하는 Row가 존재하지 않습니다.");
  const std::vector<uint8_t>& block = rows_[static_cast<size_t>(i)];
  const size_t n = columns_.size();
  const size_t words = 4 * (n + 1);
  ClearValues();
  // Rows read from an image may have been built for fewer columns: those values stay empty.
  if (block.size() < words) return true;
  const size_t data = block.size() - words;
  for (size_t k = 0; k < n; ++k) {
    CLocalField& field = *columns_[k];
    const int type = field.type();
    if (!IsTextValueType(type) && type != kLocalInt) continue;
    uint32_t offset;
    std::memcpy(&offset, block.data() + 4 * (k + 1), 4);
    if (offset > data) continue;
    // A value runs to its NUL (text) or takes 4 bytes (INT), never past the block: the
    // offset words of columns without values are 0 and mark no ends.
    const uint8_t* at = block.data() + words + offset;
    const size_t room = data - offset;
    if (type == kLocalInt) {
      if (room >= 4) field.SetInt(static_cast<int32_t>(support::LoadBE32(at)));
      continue;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(at),
                                 strnlen(reinterpret_cast<const char*>(at), room));
    if (type == kLocalDecimal) {
      field.SetFromText(bytes);
    } else {
      // Texts of any length are read whole (the block bounds them).
      field.SetText(FromRowBytes(bytes, code_page));
    }
  }
  return true;
}

int32_t CLocalDataTable::RowStatus(int i) const {
  if (i < 0 || i >= RowCount()) return -1;
  int32_t status;
  std::memcpy(&status, rows_[static_cast<size_t>(i)].data(), 4);
  return status;
}

bool CLocalDataTable::ReadImage(std::span<const uint8_t> body) {
  support::ByteCursor cursor(body);
  if (!cursor.Has(kHeaderSize)) return false;
  const uint32_t rows = support::LoadBE32(body.data() + 64);
  const uint32_t columns = support::LoadBE32(body.data() + 72);
  const uint64_t fixed =
      kHeaderSize + uint64_t{columns} * kColumnSize + uint64_t{rows} * kIndexEntry;
  if (fixed > body.size()) return false;
  const size_t values_at = static_cast<size_t>(fixed);
  const size_t value_area = body.size() - values_at;
  // Check every row before taking anything: inside the value area, with room for its words,
  // and together no larger than the area (so no image makes more bytes than it holds).
  const size_t index_at = kHeaderSize + size_t{columns} * kColumnSize;
  const size_t words = 4 * (size_t{columns} + 1);
  uint64_t total = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* entry = body.data() + index_at + size_t{r} * kIndexEntry;
    const uint64_t offset = support::LoadBE32(entry);
    const uint64_t length = support::LoadBE32(entry + 4);
    total += length;
    if (offset + length > value_area || length < words || total > value_area) return false;
  }
  for (uint32_t c = 0; c < columns; ++c) {
    const uint8_t* record = body.data() + kHeaderSize + size_t{c} * kColumnSize;
    AddColumn(ReadName(record), static_cast<int16_t>(support::LoadBE32(record + 48)),
              static_cast<int32_t>(support::LoadBE32(record + 56)),
              static_cast<int32_t>(support::LoadBE32(record + 60)));
  }
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* entry = body.data() + index_at + size_t{r} * kIndexEntry;
    const uint8_t* row = body.data() + values_at + support::LoadBE32(entry);
    std::vector<uint8_t> block(row, row + support::LoadBE32(entry + 4));
    for (size_t w = 0; w < words; w += 4) {
      const uint32_t v = support::LoadBE32(block.data() + w);
      std::memcpy(block.data() + w, &v, 4);
    }
    rows_.push_back(std::move(block));
  }
  return true;
}

size_t CLocalDataTable::ImageHeadSize() const { return kHeaderSize + kColumnSize * columns_.size(); }

void CLocalDataTable::WriteImageHead(uint8_t* p, uint32_t rows, uint32_t values) const {
  std::memset(p, 0, ImageHeadSize());
  PutName(p, name_);
  support::StoreBE32(p + 44, 0xFFFFFFFFu);
  support::StoreBE32(p + 56, values);
  support::StoreBE32(p + 60, values);
  support::StoreBE32(p + 64, rows);
  support::StoreBE32(p + 68, rows);
  support::StoreBE32(p + 72, static_cast<uint32_t>(columns_.size()));
  for (size_t k = 0; k < columns_.size(); ++k) {
    uint8_t* record = p + kHeaderSize + k * kColumnSize;
    const CLocalField& field = *columns_[k];
    PutName(record, field.name());
    support::StoreBE32(record + 48, static_cast<uint32_t>(static_cast<int32_t>(field.type())));
    support::StoreBE32(record + 52, static_cast<uint32_t>(static_cast<int32_t>(field.kind())));
    support::StoreBE32(record + 56, static_cast<uint32_t>(field.size()));
    support::StoreBE32(record + 60, static_cast<uint32_t>(field.decimals()));
  }
}

std::vector<uint8_t> CLocalDataTable::FrameHeader(size_t payload_length) const {
  formats::FrameHeader header;
  header.type = formats::kFrameDataSet;
  header.name = FieldName(name_);
  header.position = 'F';
  header.kind = 'F';
  header.payload_length = static_cast<int64_t>(payload_length);
  return formats::WriteFrameHeader(header);
}

void CLocalDataTable::WriteFrame(std::vector<uint8_t>* out) const {
  const size_t c = columns_.size();
  const size_t r = rows_.size();
  size_t v = 0;
  for (const auto& block : rows_) v += block.size();
  const size_t head = ImageHeadSize();
  const std::vector<uint8_t> frame_header = FrameHeader(head + kIndexEntry * r + v);
  const size_t start = out->size();
  out->resize(start + frame_header.size() + head + kIndexEntry * r + v);
  std::memcpy(out->data() + start, frame_header.data(), frame_header.size());
  uint8_t* p = out->data() + start + frame_header.size();
  WriteImageHead(p, static_cast<uint32_t>(r), static_cast<uint32_t>(v));
  uint8_t* index = p + head;
  uint8_t* values = index + kIndexEntry * r;
  uint32_t offset = 0;
  for (size_t i = 0; i < r; ++i) {
    const std::vector<uint8_t>& block = rows_[i];
    support::StoreBE32(index + kIndexEntry * i, offset);
    support::StoreBE32(index + kIndexEntry * i + 4, static_cast<uint32_t>(block.size()));
    std::memcpy(values + offset, block.data(), block.size());
    // The words go big-endian: as many as the block holds, up to its own column count.
    for (size_t w = 0; w + 4 <= block.size() && w < 4 * (c + 1); w += 4) {
      uint32_t word;
      std::memcpy(&word, block.data() + w, 4);
      support::StoreBE32(values + offset + w, word);
    }
    offset += static_cast<uint32_t>(block.size());
  }
}

// ---- CLocalTableList ----

CLocalDataTable* CLocalTableList::AddTable(std::u16string_view name) {
  tables_.push_back(std::make_unique<CLocalDataTable>(std::u16string(name)));
  return tables_.back().get();
}

CLocalDataTable* CLocalTableList::FindTable(std::u16string_view name) {
  for (auto& table : tables_) {
    if (table->name() == name) return table.get();
  }
  error_code_ = kListNoTable;
  error_msg_ = u"Not Found DataTable";
  return nullptr;
}

bool CLocalTableList::ReadImages(std::span<const uint8_t> bytes, int64_t count) {
  size_t at = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (bytes.size() - at < kImagePrefix) return false;
    const uint8_t* prefix = bytes.data() + at;
    if (prefix[0] != kImageMark || prefix[12] != kImageMark) return false;
    uint64_t length = 0;
    for (size_t d = 2; d < 12; ++d) {
      if (prefix[d] == ' ') continue;  // "%10d" pads with blanks
      if (prefix[d] < '0' || prefix[d] > '9') return false;
      length = length * 10 + (prefix[d] - '0');
    }
    if (length > bytes.size() - at - kImagePrefix) return false;
    const std::span<const uint8_t> body = bytes.subspan(at + kImagePrefix, length);
    if (prefix[1] == 'G') {
      if (body.size() < kNameField) return false;
      const std::u16string name = ReadName(body.data());
      AddTable(name);
      if (!FindTable(name)->ReadImage(body)) return false;
    }
    at += kImagePrefix + length;
  }
  return true;
}

void CLocalTableList::WriteResultFrame(std::vector<uint8_t>* out, std::u16string_view type_text,
                                       int32_t code, std::u16string* message) {
  if (code == 0) {
    *message = u"Success";
  } else if (message->size() < 2) {
    *message = u"Fail";
  }
  std::string payload(kResultTitle);
  payload += "\r\n";
  payload += code == 0 ? kResultSucc : kResultFail;
  payload += "\r\n";
  payload += '"' + EscapeField(plat::text::FromUtf16(type_text, CP_ACP)) + "\",\"" +
             std::to_string(code) + "\",\"" +
             EscapeField(plat::text::FromUtf16(*message, CP_ACP)) + "\"\r\n";
  formats::FrameHeader header;
  header.type = formats::kFrameErrorTable;
  header.name = FieldName(kResultFrameName);
  header.position = 'F';
  header.kind = 'F';
  formats::AppendFrame(out, header,
                       std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
}

bool CLocalTableList::BuildReply(const std::vector<std::u16string>& outputs,
                                 std::u16string_view type_text, int32_t code,
                                 std::u16string* message, std::vector<uint8_t>* reply) {
  reply->clear();
  const size_t pairs = outputs.size() / 2;
  std::vector<uint8_t> frames;
  for (size_t k = 0; k < pairs; ++k) {
    CLocalDataTable* table = FindTable(outputs[2 * k]);
    if (!table) {
      error_code_ = kListNoTable;
      error_msg_ = u"해당하는 데이터를 찿을수없습니다. [" + outputs[2 * k] + u"]";
      return false;
    }
    table->set_name(outputs[2 * k + 1]);
    table->WriteFrame(&frames);
    frames.push_back(0);
  }
  WriteResultFrame(&frames, type_text, code, message);
  *reply = std::move(frames);
  return true;
}
