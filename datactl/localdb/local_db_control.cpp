// The local database control's surface: properties, the script methods over statements,
// local tables and variables, events, persistence and the page's site. Every method answers
// S_OK (E_POINTER for a null out pointer) and reports failures through ErrorCode and
// ErrorMsg; a method that succeeds leaves both as they were.
#include "datactl/localdb/local_db_control.h"

#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"
#include "platform/com/class_registry.h"
#include "platform/com/ole_control.h"

using plat::CComBSTR;
using plat::CComVariant;

namespace {

HRESULT CopyOut(std::u16string_view text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = plat::AllocBstr(text);
  return S_OK;
}

std::u16string_view View(BSTR text) { return plat::BstrView(text); }

void TextOut(std::u16string_view text, VARIANT* value) {
  VariantClear(value);
  value->vt = VT_BSTR;
  value->bstrVal = plat::AllocBstr(text);
}

}  // namespace

HRESULT RegisterLocalDBU() {
  return plat::RegisterComClassOf<CLocalDBU>(CLSID_LocalDBU, kLocalDBUProgID,
                                             u"ZuvazIvovuRER.LocalDBU", u"LocalDBU Class");
}

CLocalDBU::CLocalDBU() : event_point_(points_.Add<IDispatch>(DIID__ILocalDBUEvents, this)) {}

CLocalDBU::~CLocalDBU() {
  connection_.Close();
  event_point_->sinks().UnadviseAll();
}

// ---- Errors and events ----

void CLocalDBU::SetError(LONG code, std::u16string_view message) {
  error_code_ = code;
  error_msg_ = message;
}

void CLocalDBU::ConnectionError() {
  SetError(kLdbConnectionBand + connection_.error_code(), connection_.error_msg());
}

void CLocalDBU::StatementError(const CAdoStatement& statement) {
  SetError(kLdbStatementBand + statement.error_code(), statement.error_msg());
}

void CLocalDBU::ListError() { SetError(kLdbListBand + tables_.error_code(), tables_.error_msg()); }

void CLocalDBU::TableError(const CLocalDataTable& table) {
  SetError(kLdbTableBand + table.error_code(), table.error_msg());
}

void CLocalDBU::Fire(DISPID id) {
  plat::FireDispatchEvent(event_point_->sinks(), id, std::span<const VARIANT>());
}

void CLocalDBU::Fire(DISPID id, std::u16string_view statement) {
  if (event_point_->sinks().empty()) return;  // a load fires per row: no argument for nobody
  plat::FireDispatchEvent(event_point_->sinks(), id, {CComVariant(statement)});
}

// ---- Lookups ----

CLocalField* CLocalDBU::FindVar(std::u16string_view name) {
  for (auto& variable : variables_) {
    if (support::EqualNoCaseAscii(variable->name(), name)) return variable.get();
  }
  return nullptr;
}

CLocalField* CLocalDBU::FindVarExact(std::u16string_view name) {
  for (auto& variable : variables_) {
    if (variable->name() == name) return variable.get();
  }
  return nullptr;
}

CLocalDataTable* CLocalDBU::FindTable(BSTR name) {
  CLocalDataTable* table = tables_.FindTable(View(name));
  if (!table) ListError();
  return table;
}

CAdoStatement* CLocalDBU::FindStatement(BSTR name) {
  CAdoStatement* statement = connection_.FindStatement(View(name));
  if (!statement) ConnectionError();
  return statement;
}

void CLocalDBU::WriteValue(CLocalField* field, const VARIANT& value) {
  // The value's own type picks the holder; the field's type picks what is read later.
  switch (value.vt) {
    case VT_I2: field->SetInt(value.iVal); break;
    case VT_I4: field->SetInt(value.lVal); break;
    case VT_R4: field->SetReal(value.fltVal); break;
    case VT_R8: field->SetReal(value.dblVal); break;
    case VT_BSTR: field->SetText(View(value.bstrVal)); break;
    default: break;
  }
}

// ---- Properties ----

HRESULT CLocalDBU::get_DSN(BSTR* value) { return CopyOut(connection_.dsn, value); }
HRESULT CLocalDBU::put_DSN(BSTR value) {
  connection_.dsn = View(value);
  return S_OK;
}
HRESULT CLocalDBU::get_Type(BSTR* value) { return CopyOut(type_, value); }
HRESULT CLocalDBU::put_Type(BSTR value) {
  type_ = View(value);
  return S_OK;
}
// The credentials are written only: reading them gives nothing.
HRESULT CLocalDBU::get_UserID(BSTR* value) { return CopyOut(u"", value); }
HRESULT CLocalDBU::put_UserID(BSTR value) {
  connection_.user_id = View(value);
  return S_OK;
}
HRESULT CLocalDBU::get_Password(BSTR* value) { return CopyOut(u"", value); }
HRESULT CLocalDBU::put_Password(BSTR value) {
  connection_.password = View(value);
  return S_OK;
}
HRESULT CLocalDBU::get_SelectSQL(BSTR* value) { return CopyOut(select_sql_, value); }
HRESULT CLocalDBU::put_SelectSQL(BSTR value) {
  select_sql_ = View(value);
  return S_OK;
}
HRESULT CLocalDBU::get_InsertSQL(BSTR* value) { return CopyOut(insert_sql_, value); }
HRESULT CLocalDBU::put_InsertSQL(BSTR value) {
  insert_sql_ = View(value);
  return S_OK;
}
HRESULT CLocalDBU::get_UpdateSQL(BSTR* value) { return CopyOut(update_sql_, value); }
HRESULT CLocalDBU::put_UpdateSQL(BSTR value) {
  update_sql_ = View(value);
  return S_OK;
}
HRESULT CLocalDBU::get_DeleteSQL(BSTR* value) { return CopyOut(delete_sql_, value); }
HRESULT CLocalDBU::put_DeleteSQL(BSTR value) {
  delete_sql_ = View(value);
  return S_OK;
}
HRESULT CLocalDBU::get_ErrorCode(LONG* value) {
  if (!value) return E_POINTER;
  *value = error_code_;
  return S_OK;
}
HRESULT CLocalDBU::put_ErrorCode(LONG value) {
  error_code_ = value;
  return S_OK;
}
HRESULT CLocalDBU::get_ErrorMsg(BSTR* value) { return CopyOut(error_msg_, value); }
HRESULT CLocalDBU::put_ErrorMsg(BSTR value) {
  error_msg_ = View(value);
  return S_OK;
}

// ---- Connection and statements ----

HRESULT CLocalDBU::Connect() {
  if (!connection_.Open()) ConnectionError();
  return S_OK;
}

HRESULT CLocalDBU::DisConnect() {
  if (!connection_.Close()) ConnectionError();
  return S_OK;
}

HRESULT CLocalDBU::BeginTransaction() {
  if (!connection_.BeginTrans()) ConnectionError();
  return S_OK;
}

HRESULT CLocalDBU::Commit() {
  if (!connection_.CommitTrans()) ConnectionError();
  return S_OK;
}

HRESULT CLocalDBU::Rollback() {
  if (!connection_.RollbackTrans()) ConnectionError();
  return S_OK;
}

HRESULT CLocalDBU::RunStatement(CAdoStatement* statement, std::u16string_view sql) {
  if (!statement->Prepare(connection_.connection())) {
    StatementError(*statement);
    return S_OK;
  }
  std::u16string bound;
  if (!BindStatement(statement, nullptr, sql, &bound)) return S_OK;
  if (!statement->Execute(bound)) StatementError(*statement);
  return S_OK;
}

HRESULT CLocalDBU::SQLRun(BSTR name) {
  CAdoStatement* statement = FindStatement(name);
  if (!statement) return S_OK;
  statement->select_sql = select_sql_;
  RunStatement(statement, statement->select_sql);
  // The counts of a statement that answers no rows stay 0.
  if (statement->has_recordset()) {
    statement->CountColumns();
    statement->CountRows();
  }
  return S_OK;
}

HRESULT CLocalDBU::SQLClose(BSTR name) {
  connection_.RemoveStatement(View(name));
  return S_OK;
}

HRESULT CLocalDBU::ExecSQL(BSTR sql) {
  CAdoStatement temporary(u"");
  RunStatement(&temporary, View(sql));
  temporary.Close();
  return S_OK;
}

HRESULT CLocalDBU::MoveFirst(BSTR name) {
  if (CAdoStatement* s = FindStatement(name); s && !s->MoveFirst()) StatementError(*s);
  return S_OK;
}
HRESULT CLocalDBU::MoveLast(BSTR name) {
  if (CAdoStatement* s = FindStatement(name); s && !s->MoveLast()) StatementError(*s);
  return S_OK;
}
HRESULT CLocalDBU::MoveNext(BSTR name) {
  if (CAdoStatement* s = FindStatement(name); s && !s->MoveNext()) StatementError(*s);
  return S_OK;
}
HRESULT CLocalDBU::MovePre(BSTR name) {
  if (CAdoStatement* s = FindStatement(name); s && !s->MovePrevious()) StatementError(*s);
  return S_OK;
}

HRESULT CLocalDBU::AddSQL(BSTR name, BSTR type, BSTR sql) {
  CAdoStatement* statement = FindStatement(name);
  if (!statement) return S_OK;
  const std::pair<std::u16string_view, std::u16string*> kTexts[] = {
      {u"select", &statement->select_sql},
      {u"insert", &statement->insert_sql},
      {u"update", &statement->update_sql},
      {u"delete", &statement->delete_sql}};
  for (const auto& [kind, text] : kTexts) {
    if (support::EqualNoCaseAscii(View(type), kind)) {
      *text = View(sql);
      return S_OK;
    }
  }
  SetError(kLdbBadArgument, u"SQL Type을 지정하는 문자열이 잘못됬습니다.");
  return S_OK;
}

HRESULT CLocalDBU::GetDBColumnName(BSTR name, LONG column, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CAdoStatement* statement = FindStatement(name);
  if (!statement) return S_OK;
  std::u16string text;
  if (!statement->GetColumnName(column, &text)) StatementError(*statement);
  *out = plat::AllocBstr(text);
  return S_OK;
}

HRESULT CLocalDBU::GetDBColumnType(BSTR name, BSTR column, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CAdoStatement* statement = FindStatement(name);
  if (!statement) return S_OK;
  const int i = statement->FindColumn(View(column));
  if (i < 0) {
    StatementError(*statement);
    return S_OK;
  }
  *out = plat::AllocBstr(TypeCodeToName(statement->GetColumnType(i)));
  return S_OK;
}

HRESULT CLocalDBU::GetDBColumnValue(BSTR name, BSTR column, VARIANT* value) {
  if (!value) return E_POINTER;
  VariantClear(value);
  CAdoStatement* statement = FindStatement(name);
  if (!statement) return S_OK;
  const int i = statement->FindColumn(View(column));
  if (i < 0 || !statement->GetValue(i, value, 0)) StatementError(*statement);
  return S_OK;
}

HRESULT CLocalDBU::GetDBColumnCount(BSTR name, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (CAdoStatement* statement = FindStatement(name)) *count = statement->column_count();
  return S_OK;
}

HRESULT CLocalDBU::GetDBRowCount(BSTR name, LONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (CAdoStatement* statement = FindStatement(name)) *count = statement->row_count();
  return S_OK;
}

HRESULT CLocalDBU::UserDB(BSTR name) {
  const std::u16string statement = Cleaned(View(name));
  connection_.RemoveStatement(statement);
  connection_.AddStatement(statement);
  return S_OK;
}

// ---- Local tables ----

HRESULT CLocalDBU::GetColumnName(BSTR table, LONG column, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CLocalDataTable* t = FindTable(table);
  if (!t) return S_OK;
  CLocalField* field = t->GetColumn(column);
  if (!field) {
    TableError(*t);
    return S_OK;
  }
  *out = plat::AllocBstr(field->name());
  return S_OK;
}

HRESULT CLocalDBU::GetColumnType(BSTR table, BSTR column, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CLocalDataTable* t = FindTable(table);
  if (!t) return S_OK;
  const int i = t->FindColumn(View(column));
  if (i < 0) {
    TableError(*t);
    return S_OK;
  }
  *out = plat::AllocBstr(TypeCodeToName(t->GetColumn(i)->type()));
  return S_OK;
}

HRESULT CLocalDBU::GetRowStatus(BSTR table, LONG row, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CLocalDataTable* t = FindTable(table);
  *out = plat::AllocBstr(t ? RowStatusName(t->RowStatus(row)) : u"");
  return S_OK;
}

HRESULT CLocalDBU::AddColumn(BSTR table, BSTR column, BSTR type, LONG size, LONG decimals) {
  CLocalDataTable* t = FindTable(table);
  if (!t) return S_OK;
  if (t->RowCount() > 0) {
    SetError(kLdbBadArgument, u"Row데이터가 존재합니다.");
    return S_OK;
  }
  const int16_t code = TypeNameToCode(View(type));
  t->AddColumn(View(column), code, code == kLocalString ? size + 1 : size, decimals);
  return S_OK;
}

HRESULT CLocalDBU::GetColumnValue(BSTR table, BSTR column, VARIANT* value) {
  if (!value) return E_POINTER;
  CLocalDataTable* t = FindTable(table);
  if (!t) return S_OK;
  const int i = t->FindColumn(View(column));
  if (i < 0) {
    TableError(*t);
    return S_OK;
  }
  TextOut(t->GetColumn(i)->GetText(), value);
  return S_OK;
}

HRESULT CLocalDBU::SetColumnValue(BSTR table, BSTR column, VARIANT value) {
  CLocalDataTable* t = FindTable(table);
  if (!t) return S_OK;
  const int i = t->FindColumn(View(column));
  if (i < 0) {
    TableError(*t);
    return S_OK;
  }
  WriteValue(t->GetColumn(i), value);
  return S_OK;
}

HRESULT CLocalDBU::DelColumn(BSTR table, BSTR column) {
  CLocalDataTable* t = FindTable(table);
  if (!t) return S_OK;
  if (t->RowCount() > 0) {
    SetError(kLdbBadArgument, u"Row데이터가 존재합니다.");
    return S_OK;
  }
  t->DeleteColumn(View(column));
  return S_OK;
}

HRESULT CLocalDBU::ColumnCount(BSTR table, LONG* count) {
  if (!count) return E_POINTER;
  CLocalDataTable* t = FindTable(table);
  *count = t ? t->ColumnCount() : 0;
  return S_OK;
}

HRESULT CLocalDBU::RowCount(BSTR table, LONG* count) {
  if (!count) return E_POINTER;
  CLocalDataTable* t = FindTable(table);
  *count = t ? t->RowCount() : 0;
  return S_OK;
}

HRESULT CLocalDBU::LoadRow(BSTR table, LONG row) {
  CLocalDataTable* t = FindTable(table);
  if (t && !t->LoadRow(row, row_code_page_)) TableError(*t);
  return S_OK;
}

HRESULT CLocalDBU::SaveRow(BSTR table, BSTR status) {
  CLocalDataTable* t = FindTable(table);
  if (t && !t->SaveRow(RowStatusToCode(View(status)), row_code_page_)) TableError(*t);
  return S_OK;
}

// ---- Variables ----

HRESULT CLocalDBU::AddVar(BSTR name, BSTR type, LONG size) {
  if (FindVar(View(name))) {
    SetError(kLdbVarExists, u"변수가 존재합니다.");
    return S_OK;
  }
  auto variable = std::make_unique<CLocalField>();
  variable->Define(View(name), TypeNameToCode(View(type)), size, 0);
  variables_.push_back(std::move(variable));
  return S_OK;
}

HRESULT CLocalDBU::GetVar(BSTR name, VARIANT* value) {
  if (!value) return E_POINTER;
  CLocalField* variable = FindVar(View(name));
  if (!variable) {
    SetError(kLdbVarMissing, u"변수가 없습니다.");
    return S_OK;
  }
  TextOut(variable->GetText(), value);
  return S_OK;
}

HRESULT CLocalDBU::SetVar(BSTR name, VARIANT value) {
  CLocalField* variable = FindVar(View(name));
  if (!variable) {
    SetError(kLdbVarMissing, u"변수가 없습니다.");
    return S_OK;
  }
  WriteValue(variable, value);
  return S_OK;
}

HRESULT CLocalDBU::DelVar(BSTR name) {
  for (auto it = variables_.begin(); it != variables_.end(); ++it) {
    if (support::EqualNoCaseAscii((*it)->name(), View(name))) {
      variables_.erase(it);
      break;
    }
  }
  return S_OK;
}

// ---- Connection points, persistence, site ----

HRESULT CLocalDBU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

HRESULT CLocalDBU::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_LocalDBU;
  return S_OK;
}

HRESULT CLocalDBU::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

HRESULT CLocalDBU::InitNew() { return S_OK; }

namespace {

struct PersistedText {
  const char16_t* name;
  HRESULT (CLocalDBU::*put)(BSTR);
  HRESULT (CLocalDBU::*get)(BSTR*);
};

// The password is read from the page but never written back: a saved page keeps no secret.
constexpr PersistedText kPersisted[] = {
    {u"DSN", &CLocalDBU::put_DSN, &CLocalDBU::get_DSN},
    {u"Type", &CLocalDBU::put_Type, &CLocalDBU::get_Type},
    {u"UserID", &CLocalDBU::put_UserID, nullptr},
    {u"Password", &CLocalDBU::put_Password, nullptr},
    {u"SelectSQL", &CLocalDBU::put_SelectSQL, &CLocalDBU::get_SelectSQL},
    {u"InsertSQL", &CLocalDBU::put_InsertSQL, &CLocalDBU::get_InsertSQL},
    {u"UpdateSQL", &CLocalDBU::put_UpdateSQL, &CLocalDBU::get_UpdateSQL},
    {u"DeleteSQL", &CLocalDBU::put_DeleteSQL, &CLocalDBU::get_DeleteSQL},
};

}  // namespace

HRESULT CLocalDBU::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  for (const PersistedText& p : kPersisted) {
    CComVariant v;
    v.vt = VT_BSTR;
    v.bstrVal = nullptr;
    if (SUCCEEDED(bag->Read(p.name, &v, log)) && v.vt == VT_BSTR) (this->*p.put)(v.bstrVal);
  }
  return S_OK;
}

HRESULT CLocalDBU::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  for (const PersistedText& p : kPersisted) {
    if (!p.get) continue;
    BSTR text = nullptr;
    (this->*p.get)(&text);
    CComVariant v(View(text));
    SysFreeString(text);
    bag->Write(p.name, &v);
  }
  if (!connection_.user_id.empty()) {
    CComVariant v(std::u16string_view(connection_.user_id));
    bag->Write(u"UserID", &v);
  }
  return S_OK;
}

void CLocalDBU::OnPageSite(plat::web::ClientSite* site) {
  if (!site) return;
  // The container's code page becomes the row code page: a 4-byte unsigned value, else 0;
  // the Korean extended pages read as 949.
  CComVariant ambient;
  UINT code_page = 0;
  if (SUCCEEDED(site->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &ambient)) &&
      ambient.vt == VT_UI4) {
    code_page = ambient.ulVal;
  }
  if (code_page == 50949 || code_page == 51949) code_page = 949;
  row_code_page_ = code_page;
}
