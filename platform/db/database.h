// The database stand-in: the connection, command and recordset of the data-access objects as
// the local database adaptor calls them, backed by SQLite. A connection string names a
// database file inside the folder of the setting "localdb_folder"; every failure leaves a
// description on the object that failed, as the platform's error object would carry it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/com/variant.h"

struct sqlite3;

namespace plat::db {

// Data type codes of fields and parameters (the values of the platform's type enumeration).
enum DataType : int {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBoolean = 11,
  adDecimal = 14,
  adTinyInt = 16,
  adUnsignedTinyInt = 17,
  adUnsignedSmallInt = 18,
  adUnsignedInt = 19,
  adBigInt = 20,
  adUnsignedBigInt = 21,
  adBinary = 128,
  adNumeric = 131,
  adDBDate = 133,
  adDBTime = 134,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adVarBinary = 204,
  adLongVarBinary = 205,
};

// The storage class of a stored value, as Cursor::Kind gives it.
enum ValueKind : int { kKindInteger = 1, kKindFloat = 2, kKindText = 3, kKindBlob = 4, kKindNull = 5 };

constexpr LONG adStateClosed = 0;
constexpr LONG adStateOpen = 1;
constexpr LONG adUseClient = 3;
constexpr LONG adCmdText = 1;
constexpr LONG adParamInput = 1;

// The folder that holds the database files (default: "localdb" in the configuration folder).
inline constexpr std::string_view kFolderSetting = "localdb_folder";
std::string DatabaseFolder();

// The database file a connection string names: the whole text, or the value of its
// "Data Source" (or "Database") item when it is a list of key=value items separated by ";".
// The name must stay inside the database folder: no absolute path, no "..", no NUL. Returns
// an empty path and a description when refused.
std::string ResolveDatabasePath(std::u16string_view connection_string, std::u16string* error);

class Database;         // the open SQLite handle, shared by a connection and its commands
class CachedStatement;  // a compiled statement taken from the database's cache for one run

// The number of UTF-16 units of UTF-8 text (the width a text field measures in).
LONG Utf16Units(std::string_view utf8);

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void put_ConnectionTimeout(LONG seconds) { timeout_seconds_ = seconds; }
  void put_CursorLocation(LONG location) { cursor_location_ = location; }
  LONG State() const;
  // Opens the database file that the connection string names. The user id and password are
  // accepted for the callers' sake; the embedded database has no accounts.
  HRESULT Open(std::u16string_view connection_string, std::u16string_view user,
               std::u16string_view password);
  HRESULT Close();
  HRESULT BeginTrans();
  HRESULT CommitTrans();
  HRESULT RollbackTrans();

  const std::u16string& Description() const { return description_; }
  std::shared_ptr<Database> database() const { return database_; }

 private:
  HRESULT Run(const char* sql);

  std::shared_ptr<Database> database_;
  LONG timeout_seconds_ = 15;
  LONG cursor_location_ = adUseClient;
  std::u16string description_;
};

// A result read whole (the client cursor): fields with their types and sizes, and rows that
// the cursor walks.
class Recordset {
 public:
  struct Field {
    std::u16string name;
    DataType type = adVarWChar;
    LONG defined_size = 0;
  };

  LONG State() const { return open_ ? adStateOpen : adStateClosed; }
  HRESULT Close();
  LONG FieldCount() const { return static_cast<LONG>(fields_.size()); }
  // Field i; an index outside the fields fails.
  HRESULT GetField(LONG i, const Field** field);
  // The value of field i in the current row: VT_NULL, VT_I4 (VT_I2 for SMALLINT, VT_BOOL for
  // BOOLEAN, VT_I8 beyond 32 bits), VT_R8 (VT_R4 for REAL), VT_DATE for date fields whose
  // text reads as a date, VT_BSTR otherwise. Binary values are not carried and fail.
  HRESULT GetValue(LONG i, VARIANT* value);
  bool AtStart() const { return rows_ == 0 || position_ < 0; }
  bool AtEnd() const { return rows_ == 0 || position_ >= rows_; }
  HRESULT MoveFirst();
  HRESULT MoveLast();
  HRESULT MoveNext();
  HRESULT MovePrevious();
  int64_t RowCount() const { return rows_; }

  const std::u16string& Description() const { return description_; }

 private:
  friend class Command;
  struct Cell {
    uint8_t kind = 0;  // SQLite's storage class
    union {
      int64_t i;
      double d;
    };
    uint32_t offset = 0;  // text: its UTF-8 bytes in the arena
    uint32_t length = 0;
    Cell() : i(0) {}
  };
  HRESULT Fail(std::u16string text);

  std::vector<Field> fields_;
  std::vector<Cell> cells_;  // row by row
  std::string arena_;
  int64_t rows_ = 0;
  int64_t position_ = 0;
  bool open_ = false;
  std::u16string description_;
};

// A result read row by row, forward only (the server cursor): the fields are described at the
// first row as the recordset describes them, and the current row's values are read in place
// until the next step. A field without a declared length has a defined size of 0 here: its
// width is that of the values the caller reads.
class Cursor {
 public:
  ~Cursor();
  LONG FieldCount() const { return static_cast<LONG>(fields_.size()); }
  const Recordset::Field& field(LONG i) const { return fields_[static_cast<size_t>(i)]; }
  bool AtEnd() const { return at_end_; }
  // Steps to the next row; a failure of the database ends the walk with its description.
  HRESULT MoveNext();
  // The current row's value of field i: SQLite's storage class and its value (text as UTF-8).
  int Kind(LONG i) const;
  int64_t Int(LONG i) const;
  double Real(LONG i) const;
  std::string_view Text(LONG i) const;
  // The value as Recordset::GetValue gives it.
  HRESULT GetValue(LONG i, VARIANT* value);

  const std::u16string& Description() const { return description_; }

 private:
  friend class Command;
  Cursor() = default;

  std::unique_ptr<CachedStatement> statement_;
  std::vector<Recordset::Field> fields_;
  bool at_end_ = true;
  std::u16string description_;
};

struct Parameter {
  std::u16string name;
  DataType type = adVarWChar;
  LONG direction = adParamInput;
  LONG size = 0;
  CComVariant value;
};

class Command {
 public:
  Command();
  ~Command();
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  void putref_ActiveConnection(const Connection& connection) {
    database_ = connection.database();
  }
  void put_CommandType(LONG type) { command_type_ = type; }
  void put_CommandText(std::u16string text) { text_ = std::move(text); }
  const std::u16string& CommandText() const { return text_; }
  HRESULT AppendParameter(Parameter parameter);
  size_t ParameterCount() const { return parameters_.size(); }
  void ClearParameters() { parameters_.clear(); }
  const std::shared_ptr<Database>& database() const { return database_; }
  // Runs the text (one statement) with the parameters bound in their order to its "?"
  // markers. A statement that answers rows gives a recordset; any other gives none.
  HRESULT Execute(std::unique_ptr<Recordset>* result);
  // Runs the text as Execute does, but hands its rows out one at a time. A statement that may
  // change the database is not run here: S_FALSE and no cursor, and Execute runs it.
  HRESULT Open(std::unique_ptr<Cursor>* result);

  const std::u16string& Description() const { return description_; }

 private:
  HRESULT Fail(std::u16string text);
  // Takes the compiled text from the cache or compiles it, and binds the parameters.
  HRESULT Start(CachedStatement* statement);
  HRESULT Bind(CachedStatement* statement);
  HRESULT Run(CachedStatement* statement, std::unique_ptr<Recordset>* result);

  std::shared_ptr<Database> database_;
  LONG command_type_ = adCmdText;
  std::u16string text_;
  std::vector<Parameter> parameters_;
  // A command run once per row converts its text and its repeated dates once.
  std::u16string converted_text_;
  std::string utf8_text_;
  DATE last_date_ = 0;
  std::string last_date_text_;
  bool has_last_date_ = false;
  // The compiled text of the last execution, kept for the next one of the same text.
  std::unique_ptr<CachedStatement> kept_;
  std::u16string description_;
};

}  // namespace plat::db
