// The local database control's data-access layer: CAdoConnection opens and closes the
// database, runs transactions and owns the named statements; CAdoStatement holds a
// statement's four SQL texts, its command, its result and the result's counts. Both turn
// every failure into a code and message of their own (the control adds 10000 to connection
// codes and 11000 to statement codes).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/database.h"

// Connection codes.
constexpr int kConnNotConnected = 1;
constexpr int kConnBeginFailed = 11;  // also: a statement that cannot be made
constexpr int kConnOpenFailed = 12;
constexpr int kConnCloseFailed = 13;
constexpr int kConnTransFailed = 15;
constexpr int kConnCreateFailed = 21;
constexpr int kConnNoStatement = 100;

// Statement codes.
constexpr int kStmtBadColumnId = 31;
constexpr int kStmtParameterFailed = 100;
constexpr int kStmtColumnCountFailed = 201;
constexpr int kStmtRowCountFailed = 202;
constexpr int kStmtNoRecordset = 211;
constexpr int kStmtColumnNameFailed = 221;
constexpr int kStmtDefinedSizeFailed = 222;
constexpr int kStmtColumnTypeFailed = 223;
constexpr int kStmtValueFailed = 224;
constexpr int kStmtCommandFailed = 231;
constexpr int kStmtExecuteFailed = 232;
constexpr int kStmtMoveFirstFailed = 241;
constexpr int kStmtMoveLastFailed = 242;
constexpr int kStmtMovePreviousFailed = 243;
constexpr int kStmtMoveNextFailed = 244;

// The local type of a field type.
int MapAdoType(int ado_type);

class CAdoStatement {
 public:
  explicit CAdoStatement(std::u16string name) : name_(std::move(name)) {}

  // A command on the connection; fails (231) without an open one.
  bool Prepare(const plat::db::Connection* connection);
  bool Execute(std::u16string_view sql);
  // Runs a reading statement with its rows read one at a time from the database (cursor()).
  // kWholeRead when the statement may change the database: it is left unrun for Execute.
  enum OpenResult { kOpened, kWholeRead, kOpenFailed };
  OpenResult Open(std::u16string_view sql);
  plat::db::Cursor* cursor() { return cursor_.get(); }
  // The cursor's next row; a failure of the database is an execution failure (232).
  bool Step();
  bool CountColumns();
  bool CountRows();
  bool MoveFirst();
  bool MoveLast();
  bool MovePrevious();
  bool MoveNext();
  bool GetColumnName(int i, std::u16string* name);
  int GetColumnType(int i);    // local type code, -1 on failure
  int GetDefinedSize(int i);   // -1 on failure
  int FindColumn(std::u16string_view name);  // without regard to A-Z case; -1 on failure
  // The value of column i converted for the caller; a type hint of 8 (DATE) gives dates as
  // YYYYMMDD text, any other the date's text.
  bool GetValue(int i, VARIANT* value, int type_hint);
  bool AddIntParameter(std::u16string_view name, int32_t value);
  bool AddDoubleParameter(std::u16string_view name, double value);
  bool AddDateParameter(std::u16string_view name, DATE value);
  bool AddTextParameter(std::u16string_view name, std::u16string_view value);
  void Close();

  const std::u16string& name() const { return name_; }
  std::u16string select_sql, insert_sql, update_sql, delete_sql;
  int error_code() const { return error_code_; }
  const std::u16string& error_msg() const { return error_msg_; }
  int column_count() const { return column_count_; }
  int row_count() const { return row_count_; }
  bool has_recordset() const { return recordset_ != nullptr; }
  void CloseCursor() { cursor_.reset(); }

 private:
  bool Fail(int code, std::u16string message);
  bool AddParameter(std::u16string_view name, plat::db::DataType type, LONG size,
                    plat::CComVariant value);
  // Closes the last result and gives the command its text; false without a command.
  bool SetText(std::u16string_view sql);
  // The checks before a field is read: a result, and a column id not below 0.
  bool CheckField(int i);
  // Field i of the result, or null with the description of the failure.
  const plat::db::Recordset::Field* FieldAt(int i, std::u16string* why);

  std::u16string name_;
  int error_code_ = 0;
  std::u16string error_msg_;
  int column_count_ = 0;
  int row_count_ = 0;
  std::unique_ptr<plat::db::Recordset> recordset_;
  std::unique_ptr<plat::db::Cursor> cursor_;  // instead of the recordset, read row by row
  std::unique_ptr<plat::db::Command> command_;
};

class CAdoConnection {
 public:
  ~CAdoConnection() { Close(); }

  bool Open();
  bool Close();
  bool BeginTrans();
  bool CommitTrans();
  bool RollbackTrans();
  int AddStatement(std::u16string_view name);  // the new count, -1 on failure
  CAdoStatement* FindStatement(std::u16string_view name);
  void RemoveStatement(std::u16string_view name);
  void ClearError();

  bool connected() const { return connected_; }
  bool in_transaction() const { return in_transaction_; }
  const plat::db::Connection* connection() const { return connection_.get(); }
  int error_code() const { return error_code_; }
  const std::u16string& error_msg() const { return error_msg_; }

  std::u16string dsn, user_id, password;

 private:
  bool Fail(int code, std::u16string message);
  bool CheckConnected();

  std::unique_ptr<plat::db::Connection> connection_;
  int error_code_ = 0;
  std::u16string error_msg_;
  bool connected_ = false;
  bool in_transaction_ = false;
  std::vector<std::unique_ptr<CAdoStatement>> statements_;
};
