// The data-access layer over the database stand-in: the calls, their order and their
// failure codes as the local database control relies on them.
#include "datactl/localdb/ado_access.h"

#include "datactl/localdb/local_table.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

using plat::CComVariant;
using namespace plat::db;

namespace {

constexpr LONG kConnectionTimeout = 10;

}  // namespace

int MapAdoType(int ado_type) {
  switch (ado_type) {
    case adSmallInt:
    case adInteger:
    case adCurrency:
    case adBoolean:
    case adTinyInt:
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
    case adUnsignedInt:
    case adBigInt:
    case adUnsignedBigInt:
    case adNumeric: return kLocalInt;
    case adSingle:
    case adDouble:
    case adDecimal: return kLocalDecimal;
    case adDate:
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp: return kLocalDate;
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: return kLocalBlob;
    case adLongVarChar:
    case adLongVarWChar: return kLocalLong;
    default: return kLocalString;
  }
}

// ---- CAdoStatement ----

bool CAdoStatement::Fail(int code, std::u16string message) {
  error_code_ = code;
  error_msg_ = std::move(message);
  return false;
}

bool CAdoStatement::Prepare(const Connection* connection) {
  if (!connection || connection->State() != adStateOpen) {
    command_.reset();
    return Fail(kStmtCommandFailed, u"the connection is not open");
  }
  // A statement prepared again on the same connection keeps its command, without parameters.
  if (command_ && command_->database() == connection->database()) {
    command_->ClearParameters();
    return true;
  }
  command_ = std::make_unique<Command>();
  command_->putref_ActiveConnection(*connection);
  command_->put_CommandType(adCmdText);
  return true;
}

bool CAdoStatement::SetText(std::u16string_view sql) {
  cursor_.reset();
  if (recordset_) {
    if (recordset_->State() == adStateOpen) recordset_->Close();
    recordset_.reset();
  }
  if (!command_) {
    error_msg_ = u"ADO Object Create FAILED";
    return false;
  }
  command_->put_CommandText(std::u16string(sql));
  return true;
}

bool CAdoStatement::Execute(std::u16string_view sql) {
  if (!SetText(sql)) return false;
  if (FAILED(command_->Execute(&recordset_))) {
    return Fail(kStmtExecuteFailed, command_->Description());
  }
  return true;
}

CAdoStatement::OpenResult CAdoStatement::Open(std::u16string_view sql) {
  if (!SetText(sql)) return kOpenFailed;
  const HRESULT hr = command_->Open(&cursor_);
  if (FAILED(hr)) {
    Fail(kStmtExecuteFailed, command_->Description());
    return kOpenFailed;
  }
  return hr == S_FALSE ? kWholeRead : kOpened;
}

bool CAdoStatement::Step() {
  if (!cursor_) return Fail(kStmtNoRecordset, u"RecordSet이 NULL입니다.");
  if (FAILED(cursor_->MoveNext())) return Fail(kStmtExecuteFailed, cursor_->Description());
  return true;
}

bool CAdoStatement::CountColumns() {
  if (cursor_) {
    column_count_ = cursor_->FieldCount();
    return true;
  }
  if (!recordset_) return Fail(kStmtNoRecordset, u"RecordSet이 NULL입니다.");
  column_count_ = recordset_->FieldCount();
  return true;
}

bool CAdoStatement::CountRows() {
  if (!recordset_) return Fail(kStmtNoRecordset, u"RecordSet이 NULL입니다.");
  // Walk the result once (the moves' own failures end the walk and are not reported), then
  // stand on the first row again.
  const int code = error_code_;
  const std::u16string message = error_msg_;
  MoveFirst();
  int n = 0;
  do {
    ++n;
  } while (MoveNext());
  MoveFirst();
  error_code_ = code;
  error_msg_ = message;
  row_count_ = n - 1;
  return true;
}

bool CAdoStatement::MoveFirst() {
  if (!recordset_) return Fail(kStmtNoRecordset, u"RecordSet이 NULL입니다.");
  if (recordset_->AtStart() && recordset_->AtEnd()) {
    return Fail(kStmtNoRecordset, u"Recordset is BOF & EOF.");
  }
  if (FAILED(recordset_->MoveFirst())) {
    return Fail(kStmtMoveFirstFailed, recordset_->Description());
  }
  return true;
}

bool CAdoStatement::MoveLast() {
  if (!recordset_) return Fail(kStmtNoRecordset, u"RecordSet이 NULL입니다.");
  if (recordset_->AtStart() && recordset_->AtEnd()) {
    return Fail(kStmtNoRecordset, u"Recordset is BOF & EOF.");
  }
  if (FAILED(recordset_->MoveLast())) {
    return Fail(kStmtMoveLastFailed, recordset_->Description());
  }
  return true;
}

bool CAdoStatement::MovePrevious() {
  if (!recordset_) return Fail(kStmtNoRecordset, u"RecordSet이 NULL입니다.");
  if (recordset_->AtStart()) return Fail(kStmtNoRecordset, u"Recordset is BOF.");
  if (FAILED(recordset_->MovePrevious())) {
    return Fail(kStmtMovePreviousFailed, recordset_->Description());
  }
  return true;
}

bool CAdoStatement::MoveNext() {
  if (!recordset_) return Fail(kStmtNoRecordset, u"RecordSet이 NULL입니다.");
  if (recordset_->AtEnd()) return Fail(kStmtNoRecordset, u"Recordset is EOF.");
  if (FAILED(recordset_->MoveNext())) {
    return Fail(kStmtMoveNextFailed, recordset_->Description());
  }
  return true;
}

bool CAdoStatement::CheckField(int i) {
  if (!recordset_ && !cursor_) return Fail(kStmtNoRecordset, u"RecordSet이 NULL입니다.");
  if (i < 0) return Fail(kStmtBadColumnId, u"컬럼의 ID가 잘못됬습니다.");
  return true;
}

const Recordset::Field* CAdoStatement::FieldAt(int i, std::u16string* why) {
  if (cursor_) {
    if (i < cursor_->FieldCount()) return &cursor_->field(i);
    *why = u"no field at this index";
    return nullptr;
  }
  const Recordset::Field* field = nullptr;
  if (FAILED(recordset_->GetField(i, &field))) {
    *why = recordset_->Description();
    return nullptr;
  }
  return field;
}

bool CAdoStatement::GetColumnName(int i, std::u16string* name) {
  if (!CheckField(i)) return false;
  std::u16string why;
  const Recordset::Field* field = FieldAt(i, &why);
  if (!field) return Fail(kStmtColumnNameFailed, why);
  *name = field->name;
  return true;
}

int CAdoStatement::GetColumnType(int i) {
  if (!CheckField(i)) return -1;
  std::u16string why;
  const Recordset::Field* field = FieldAt(i, &why);
  if (!field) {
    Fail(kStmtColumnTypeFailed, why);
    return -1;
  }
  return MapAdoType(field->type);
}

int CAdoStatement::GetDefinedSize(int i) {
  if (!CheckField(i)) return -1;
  std::u16string why;
  const Recordset::Field* field = FieldAt(i, &why);
  if (!field) {
    Fail(kStmtDefinedSizeFailed, why);
    return -1;
  }
  return field->defined_size;
}

int CAdoStatement::FindColumn(std::u16string_view name) {
  for (int i = 0; i < column_count_; ++i) {
    std::u16string column;
    if (GetColumnName(i, &column) && support::EqualNoCaseAscii(column, name)) return i;
  }
  Fail(kStmtColumnNameFailed, u"해당하는 컬럼명이 잘못됬습니다.");
  return -1;
}

bool CAdoStatement::GetValue(int i, VARIANT* value, int type_hint) {
  if (!CheckField(i)) return false;
  CComVariant v;
  if (cursor_) {
    if (FAILED(cursor_->GetValue(i, &v))) return Fail(kStmtValueFailed, cursor_->Description());
  } else if (FAILED(recordset_->GetValue(i, &v))) {
    return Fail(kStmtValueFailed, recordset_->Description());
  }
  CComVariant out;
  HRESULT hr = S_OK;
  switch (v.vt) {
    case VT_NULL: out = CComVariant(std::u16string_view(u"")); break;
    case VT_I2:
    case VT_BOOL:
    case VT_CY:
    case VT_I8: hr = VariantChangeType(&out, &v, 0, VT_I4); break;
    case VT_R4: out = CComVariant(static_cast<double>(v.fltVal)); break;
    case VT_DATE: {
      hr = VariantChangeType(&out, &v, 0, VT_BSTR);
      if (SUCCEEDED(hr) && type_hint == kLocalDate) {
        BSTR date = nullptr;
        if (SUCCEEDED(VarBstrFromDate(v.date, 0, VAR_DATEVALUEONLY, &date))) {
          std::u16string text(plat::BstrView(date));
          SysFreeString(date);
          if (text.size() >= 10) text = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
          out = CComVariant(std::u16string_view(text));
        }
      }
      break;
    }
    case VT_I1: hr = VariantChangeType(&out, &v, 0, VT_BSTR); break;
    default: out = v; break;
  }
  if (FAILED(hr)) return Fail(kStmtValueFailed, u"the value does not convert");
  VariantClear(value);
  out.Detach(value);
  return true;
}

bool CAdoStatement::AddParameter(std::u16string_view name, DataType type, LONG size,
                                 CComVariant value) {
  if (!command_) return Fail(kStmtParameterFailed, u"the statement has no command");
  if (FAILED(command_->AppendParameter(
          {std::u16string(name), type, adParamInput, size, std::move(value)}))) {
    return Fail(kStmtParameterFailed, command_->Description());
  }
  return true;
}

bool CAdoStatement::AddIntParameter(std::u16string_view name, int32_t value) {
  return AddParameter(name, adInteger, 4, CComVariant(static_cast<LONG>(value)));
}

bool CAdoStatement::AddDoubleParameter(std::u16string_view name, double value) {
  return AddParameter(name, adDouble, 8, CComVariant(value));
}

bool CAdoStatement::AddDateParameter(std::u16string_view name, DATE value) {
  CComVariant v;
  v.vt = VT_DATE;
  v.date = value;
  return AddParameter(name, adDBDate, 8, std::move(v));
}

bool CAdoStatement::AddTextParameter(std::u16string_view name, std::u16string_view value) {
  return AddParameter(name, adVarWChar, static_cast<LONG>(value.size() + 1), CComVariant(value));
}

void CAdoStatement::Close() {
  cursor_.reset();
  if (recordset_ && recordset_->State() != adStateClosed) recordset_->Close();
  recordset_.reset();
  command_.reset();
}

// ---- CAdoConnection ----

bool CAdoConnection::Fail(int code, std::u16string message) {
  error_code_ = code;
  error_msg_ = std::move(message);
  return false;
}

bool CAdoConnection::Open() {
  // A new connection replaces the old one, and with it whatever the old one had open.
  connection_.reset();
  connected_ = false;
  in_transaction_ = false;
  connection_ = std::make_unique<Connection>();
  connection_->put_ConnectionTimeout(kConnectionTimeout);
  if (connection_->State() != adStateClosed) connection_->Close();
  connection_->put_CursorLocation(adUseClient);
  if (FAILED(connection_->Open(dsn, user_id, password))) {
    return Fail(kConnOpenFailed, connection_->Description());
  }
  connected_ = true;
  return true;
}

bool CAdoConnection::Close() {
  for (auto& statement : statements_) statement->Close();
  statements_.clear();
  if (!connected_) return true;
  if (in_transaction_) RollbackTrans();
  connected_ = false;
  const HRESULT hr = connection_ ? connection_->Close() : S_OK;
  const std::u16string description = connection_ ? connection_->Description() : u"";
  connection_.reset();
  if (FAILED(hr)) return Fail(kConnCloseFailed, description);
  return true;
}

bool CAdoConnection::CheckConnected() {
  if (!connection_ || !connected_) return Fail(kConnNotConnected, u"Not Connection DB");
  return true;
}

bool CAdoConnection::BeginTrans() {
  if (!CheckConnected()) return false;
  error_msg_.clear();
  if (FAILED(connection_->BeginTrans())) return Fail(kConnBeginFailed, connection_->Description());
  in_transaction_ = true;
  return true;
}

bool CAdoConnection::CommitTrans() {
  if (!CheckConnected()) return false;
  const HRESULT hr = connection_->CommitTrans();
  in_transaction_ = false;
  if (FAILED(hr)) return Fail(kConnTransFailed, connection_->Description());
  return true;
}

bool CAdoConnection::RollbackTrans() {
  if (!CheckConnected()) return false;
  const HRESULT hr = connection_->RollbackTrans();
  in_transaction_ = false;
  if (FAILED(hr)) return Fail(kConnTransFailed, connection_->Description());
  return true;
}

int CAdoConnection::AddStatement(std::u16string_view name) {
  statements_.push_back(std::make_unique<CAdoStatement>(std::u16string(name)));
  return static_cast<int>(statements_.size());
}

CAdoStatement* CAdoConnection::FindStatement(std::u16string_view name) {
  for (auto& statement : statements_) {
    if (statement->name() == name) return statement.get();
  }
  Fail(kConnNoStatement, u"Statement가 존재하지 않습니다.");
  return nullptr;
}

void CAdoConnection::RemoveStatement(std::u16string_view name) {
  for (auto it = statements_.begin(); it != statements_.end(); ++it) {
    if ((*it)->name() == name) {
      (*it)->Close();
      statements_.erase(it);
      return;
    }
  }
}

void CAdoConnection::ClearError() {
  error_code_ = 0;
  error_msg_.clear();
}
