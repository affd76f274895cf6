// The local database control's own data: typed value holders (CLocalField) for columns and
// variables, small tables (CLocalDataTable) whose rows are packed as the row records of the
// dataset's buffer image, and the list of tables of one request (CLocalTableList), which
// reads the request's images and writes the reply's frames.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

// Local type codes of columns and variables.
enum LocalType : int16_t {
  kLocalString = 1,
  kLocalInt = 2,
  kLocalDecimal = 4,
  kLocalDate = 8,
  kLocalBlob = 9,
  kLocalUrl = 10,
  kLocalLong = 11,
  kLocalChar = 12,
};

// Row status codes of local tables.
enum LocalRowStatus : int32_t {
  kRowNormal = 1,
  kRowInsert = 2,
  kRowUpdate = 3,
  kRowDelete = 4,
};

// Error codes of tables (the control adds 21000) and of the list (the control adds 20000).
constexpr int kTableNoColumn = 11;  // also: a row block that cannot be allocated
constexpr int kTableNoRow = 12;
constexpr int kListNoMemory = 11;
constexpr int kListNoTable = 100;

// Type names and codes: "INT", "DECIMAL", "DATE", "BLOB", "URL", "LONG", "CHAR" (any case);
// anything else is STRING. A code without a name gives an empty text.
int16_t TypeNameToCode(std::u16string_view name);
std::u16string TypeCodeToName(int code);
int32_t RowStatusToCode(std::u16string_view name);
std::u16string RowStatusName(int32_t status);
// Types whose value travels as text in a row (DECIMAL as its "%lf" text).
bool IsTextValueType(int type);

class CLocalField {
 public:
  void Define(std::u16string_view name, int16_t type, int32_t size, int32_t decimals);
  // INT in decimal, DECIMAL with "%lf", every other type the text value.
  std::u16string GetText() const;
  // STRING and CHAR texts longer than the size keep their first size - 1 characters.
  void SetText(std::u16string_view text);
  void SetInt(int32_t value) { int_ = value; }
  void SetReal(double value) { real_ = value; }
  // INT takes the text's decimal value, DECIMAL its real value; other types nothing.
  void SetFromText(std::string_view text);
  void Reset();
  // The value as a row block carries it (see CLocalDataTable): text types in the code page,
  // up to a NUL inside (no NUL after it); INT as 4 bytes big-endian; false for a type without
  // a value in rows.
  bool RowValue(UINT code_page, std::string* bytes) const;

  const std::u16string& name() const { return name_; }
  void set_name(std::u16string name) { name_ = std::move(name); }
  int32_t size() const { return size_; }
  void set_size(int32_t size) { size_ = size; }
  int32_t decimals() const { return decimals_; }
  int16_t kind() const { return kind_; }
  int16_t type() const { return type_; }
  int32_t int_value() const { return int_; }
  double real_value() const { return real_; }
  const std::u16string& text_value() const { return text_; }

 private:
  std::u16string name_;
  int32_t size_ = 0;
  int32_t decimals_ = 0;
  int16_t kind_ = 0;
  int16_t type_ = kLocalString;
  int32_t int_ = 0;
  double real_ = 0;
  std::u16string text_;
};

// Row block (host order in memory, big-endian in frames and images):
//   word 0           status
//   words 1..n       per column: offset of its value from byte 4 * (n + 1); 0 for a column
//                    of a type without a value in rows
//   values           text types: bytes in the row code page and a NUL; INT: 4 bytes BE
class CLocalDataTable {
 public:
  explicit CLocalDataTable(std::u16string name) : name_(std::move(name)) {}

  void AddColumn(std::u16string_view name, int16_t type, int32_t size, int32_t decimals);
  CLocalField* GetColumn(int i);
  int FindColumn(std::u16string_view name);  // first match without regard to case, or -1
  void DeleteColumn(std::u16string_view name);
  void ClearColumns() { columns_.clear(); }
  void ClearRows() { rows_.clear(); }
  void ClearValues();
  // Appends a row block of the current values; false (error 11) when it cannot be made.
  bool SaveRow(int32_t status, UINT code_page);
  // Copies row block i into the current values; false (error 12) when there is none, or
  // when the block does not hold together.
  bool LoadRow(int i, UINT code_page);
  int32_t RowStatus(int i) const;
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<uint8_t>& RowBlock(int i) const { return rows_[static_cast<size_t>(i)]; }

  // Fills the table from the body of one buffer image (after its 13-byte prefix). The body
  // is checked whole first; false and nothing taken when it does not hold together.
  bool ReadImage(std::span<const uint8_t> body);
  // Appends one type-01 frame holding the table as an image body.
  void WriteFrame(std::vector<uint8_t>* out) const;
  // The parts of that frame for a writer that lays out the rows itself: the frame's header
  // for a payload of the given length, and the image body's header and column records
  // (ImageHeadSize() bytes) for R rows and a value area of V bytes.
  std::vector<uint8_t> FrameHeader(size_t payload_length) const;
  size_t ImageHeadSize() const;
  void WriteImageHead(uint8_t* p, uint32_t rows, uint32_t values) const;

  const std::u16string& name() const { return name_; }
  void set_name(std::u16string name) { name_ = std::move(name); }
  int error_code() const { return error_code_; }
  const std::u16string& error_msg() const { return error_msg_; }

 private:
  bool SetError(int code, std::u16string_view message);

  std::vector<std::unique_ptr<CLocalField>> columns_;
  std::vector<std::vector<uint8_t>> rows_;
  std::u16string name_;
  int error_code_ = 0;
  std::u16string error_msg_;
};

class CLocalTableList {
 public:
  CLocalDataTable* AddTable(std::u16string_view name);
  CLocalDataTable* FindTable(std::u16string_view name);  // exact name; error 100 when none
  void Clear() { tables_.clear(); }
  int Count() const { return static_cast<int>(tables_.size()); }
  CLocalDataTable* At(int i) { return tables_[static_cast<size_t>(i)].get(); }

  // Reads `count` prefixed images from the bytes; images of kind 'G' land in the table of
  // their name. False when an image does not hold together (what was read before stays).
  bool ReadImages(std::span<const uint8_t> bytes, int64_t count);

  // The reply: for each output pair (local name, travelling name) the table's frame and a
  // 0x00 byte, then the result frame. The message may be rewritten ("Success", "Fail").
  // False (error 100) when a listed table is missing; the reply is then left empty.
  bool BuildReply(const std::vector<std::u16string>& outputs, std::u16string_view type_text,
                  int32_t code, std::u16string* message, std::vector<uint8_t>* reply);
  // Appends the type-99 result frame.
  void WriteResultFrame(std::vector<uint8_t>* out, std::u16string_view type_text, int32_t code,
                        std::u16string* message);

  int error_code() const { return error_code_; }
  const std::u16string& error_msg() const { return error_msg_; }
  void ClearError() {
    error_code_ = 0;
    error_msg_.clear();
  }

 private:
  std::vector<std::unique_ptr<CLocalDataTable>> tables_;
  int error_code_ = 0;
  std::u16string error_msg_;
};
