// The local database control's requests: GetData answers a dataset's "localdb://" load with
// the rows of SelectSQL, TRData applies the inserted, updated and deleted rows of a
// transaction body in one transaction. Values reach SQL only as bound parameters: a
// placeholder ":name" becomes "?" and its variable's or column's value a parameter.
#include <cstring>

#include "common/split.h"
#include "common/str_array.h"
#include "common/wide_string.h"
#include "datactl/localdb/local_db_control.h"
#include "datactl/localdb/reply_stream.h"
#include "formats/request_body_reader.h"
#include "platform/com/bstr.h"
#include "platform/text/code_page.h"

using plat::CComVariant;

namespace {

constexpr std::u16string_view kSelectStatement = u"Select";
constexpr std::u16string_view kOutputTable = u"output";
constexpr std::u16string_view kOutputName = u"out";
constexpr std::u16string_view kReplyType = u"UserMsg";

// Removes trailing blanks, tabs and CRs.
void TrimTrailingBlanksW(std::u16string* text) {
  while (!text->empty() &&
         (text->back() == u' ' || text->back() == u'\t' || text->back() == u'\r')) {
    text->pop_back();
  }
}

// Quote-aware split, separators dropped and quotes stripped.
std::vector<std::u16string> Split(std::u16string_view text, std::u16string_view separators) {
  std::u16string source(text);
  std::u16string delims(separators);
  CStrArray parts;
  SplitStringExW(source.c_str(), parts, delims.c_str(), 0, true, true, true);
  std::vector<std::u16string> out;
  for (int i = 0; i < parts.GetCount(); ++i) {
    out.emplace_back(parts.GetAt(i) ? parts.GetAt(i) : u"");
  }
  return out;
}

bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

bool IsDigits(std::u16string_view text) {
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// Statement events of one row by its status.
struct RowEvents {
  DISPID before, after;
};

}  // namespace

// ---- The control text ----

std::u16string Cleaned(std::u16string_view text) {
  std::u16string buffer(text);
  buffer.push_back(u'\0');
  TrimOrUnquoteW(buffer.data(), true);
  return std::u16string(buffer.c_str());
}

void CRequestControl::Parse(std::u16string_view text) {
  Clear();
  const size_t open = text.find(u'(');
  if (open == std::u16string_view::npos) return;
  statement = text.substr(0, open);
  const size_t close = text.find(u')', open + 1);
  if (close == std::u16string_view::npos) return;
  for (const std::u16string& entry : Split(text.substr(open + 1, close - open - 1), u",")) {
    const std::vector<std::u16string> kind_rest = Split(entry, u":");
    if (kind_rest.size() != 2) continue;
    const std::vector<std::u16string> names = Split(kind_rest[1], u"=");
    if (names.size() != 2) continue;
    const std::u16string kind = Cleaned(kind_rest[0]);
    Entry e{Cleaned(names[0]), Cleaned(names[1])};
    if (kind.empty()) continue;
    if (kind[0] == u'I' || kind[0] == u'i') inputs.push_back(std::move(e));
    if (kind[0] == u'O' || kind[0] == u'o') outputs.push_back(std::move(e));
  }
}

// ---- Request state ----

void CLocalDBU::ResetRequest() {
  tables_.Clear();
  control_.Clear();
  parameter_text_.clear();
  variables_.clear();
}

bool CLocalDBU::ReadMode() {
  type_ = Cleaned(type_);
  user_mode_ = type_.size() == 4 && StrICmpW(type_.c_str(), u"User") == 0;
  return user_mode_;
}

void CLocalDBU::CopyStatementTexts(CAdoStatement* statement) {
  statement->select_sql = select_sql_;
  statement->insert_sql = insert_sql_;
  statement->update_sql = update_sql_;
  statement->delete_sql = delete_sql_;
}

void CLocalDBU::ParseParameterText(std::u16string_view text, std::u16string_view item_separator,
                                   std::u16string_view name_separator) {
  for (const std::u16string& item : Split(text, item_separator)) {
    const std::vector<std::u16string> parts = Split(item, name_separator);
    if (parts.size() != 2) continue;
    auto variable = std::make_unique<CLocalField>();
    variable->Define(Cleaned(parts[0]), kLocalString, static_cast<int32_t>(parts[1].size()), 0);
    variable->SetText(parts[1]);
    variables_.push_back(std::move(variable));
  }
}

bool CLocalDBU::ParseRequestBody(std::span<const uint8_t> body) {
  formats::LocalRequestBody request;
  if (!formats::ReadLocalRequestBody(body, &request)) return false;
  control_text_ = plat::text::ToUtf16(request.control, CP_ACP);
  parameter_text_ = plat::text::ToUtf16(request.parameters, CP_ACP);
  return !request.has_images || tables_.ReadImages(request.images, request.image_count);
}

// ---- Binding ----

bool CLocalDBU::ReadDay(std::u16string_view value, DATE* date) {
  std::u16string text(value);
  // YYYYMMDD reads as YYYY-MM-DD; later characters are dropped.
  if (text.size() > 7 && IsDigits(std::u16string_view(text).substr(0, 8))) {
    text = text.substr(0, 4) + u"-" + text.substr(4, 2) + u"-" + text.substr(6, 2);
  }
  if (FAILED(plat::TextToDate(text, date))) return false;
  BSTR day = nullptr;
  if (SUCCEEDED(VarBstrFromDate(*date, 0, VAR_DATEVALUEONLY, &day))) {
    plat::TextToDate(plat::BstrView(day), date);
    SysFreeString(day);
  }
  return true;
}

bool CLocalDBU::BindParameter(CAdoStatement* statement, CLocalDataTable* table,
                              std::u16string_view name) {
  CLocalField* field = FindVarExact(name);
  if (!field && table) {
    for (int i = 0; i < table->ColumnCount() && !field; ++i) {
      if (table->GetColumn(i)->name() == name) field = table->GetColumn(i);
    }
  }
  if (!field) return false;
  switch (field->type()) {
    case kLocalString:
    case kLocalBlob:
    case kLocalUrl:
    case kLocalLong:
    case kLocalChar: return statement->AddTextParameter(name, field->GetText());
    case kLocalInt: return statement->AddIntParameter(name, field->int_value());
    case kLocalDecimal: return statement->AddDoubleParameter(name, field->real_value());
    case kLocalDate: {
      // Rows of one request mostly repeat their dates: the last text's reading is kept.
      const std::u16string& value = field->text_value();
      if (!date_memo_.valid || date_memo_.text != value) {
        date_memo_.text = value;
        date_memo_.is_date = ReadDay(value, &date_memo_.date);
        date_memo_.valid = true;
      }
      if (date_memo_.is_date) return statement->AddDateParameter(name, date_memo_.date);
      // A text that reads as no date goes to the database as it is, never lost.
      return statement->AddTextParameter(name, value);
    }
    default: return true;  // a column without local values binds nothing
  }
}

bool CLocalDBU::BindStatement(CAdoStatement* statement, CLocalDataTable* table,
                              std::u16string_view sql, std::u16string* bound) {
  // A text run once per row is read once: its bound form and its placeholders are kept.
  if (bound_memo_.valid && bound_memo_.sql == sql) {
    for (const std::u16string& name : bound_memo_.names) {
      if (!BindParameter(statement, table, name)) {
        SetError(kLdbBindFailed, u"Bind할 변수나 컬럼이 없습니다.");
        return false;
      }
    }
    *bound = bound_memo_.bound;
    return true;
  }
  bound_memo_.valid = false;
  bound_memo_.names.clear();
  bound->clear();
  bool in_quote = false;
  size_t i = 0;
  while (i < sql.size()) {
    const char16_t c = sql[i];
    const char16_t next = i + 1 < sql.size() ? sql[i + 1] : u'\0';
    if (in_quote) {
      // Inside a literal every character is the data's own, line breaks included.
      if (c == u'\'') in_quote = false;
      *bound += c;
      ++i;
    } else if (c == u'\'') {
      in_quote = true;
      *bound += c;
      ++i;
    } else if (c == u'\r' || c == u'\n') {
      // A line break separates words: SQL written on several lines keeps them apart.
      *bound += u' ';
      ++i;
    } else if (c == u'-' && next == u'-') {
      const size_t end = sql.find(u'\n', i);
      i = end == std::u16string_view::npos ? sql.size() : end;
    } else if (c == u'/' && next == u'*') {
      const size_t end = sql.find(u"*/", i + 2);
      i = end == std::u16string_view::npos ? sql.size() : end + 2;
      *bound += u' ';
    } else if (c == u':') {
      size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      if (end == i + 1 || !BindParameter(statement, table, sql.substr(i + 1, end - i - 1))) {
        SetError(kLdbBindFailed, u"Bind할 변수나 컬럼이 없습니다.");
        return false;
      }
      bound_memo_.names.emplace_back(sql.substr(i + 1, end - i - 1));
      *bound += u'?';
      i = end;
    } else {
      *bound += c;
      ++i;
    }
  }
  bound_memo_.sql = sql;
  bound_memo_.bound = *bound;
  bound_memo_.valid = true;
  return true;
}

// ---- Replies ----

bool CLocalDBU::BuildReply(const std::vector<std::u16string>& outputs,
                           std::vector<uint8_t>* reply) {
  if (tables_.BuildReply(outputs, kReplyType, error_code_, &error_msg_, reply)) return true;
  ListError();
  tables_.BuildReply({}, kReplyType, error_code_, &error_msg_, reply);
  return false;
}

std::vector<uint8_t> CLocalDBU::ErrorReply() {
  std::vector<uint8_t> reply;
  BuildReply({}, &reply);
  return reply;
}

HRESULT CLocalDBU::HandOut(const std::vector<uint8_t>& reply, BYTE** out, LONG* size) {
  // One 0x00 byte after the reply, not counted.
  auto* buffer = static_cast<BYTE*>(CoTaskMemAlloc(reply.size() + 1));
  if (!buffer) return E_OUTOFMEMORY;
  std::memcpy(buffer, reply.data(), reply.size());
  buffer[reply.size()] = 0;
  *out = buffer;
  *size = static_cast<LONG>(reply.size());
  return S_OK;
}

// ---- GetData ----

HRESULT CLocalDBU::GetData(LPSTR* value, LONG* size, BSTR argument) {
  if (!value || !size) return E_POINTER;
  *value = nullptr;
  *size = 0;
  BYTE** out = reinterpret_cast<BYTE**>(value);
  if (in_request_) return E_UNEXPECTED;  // a request started from a handler of this one
  in_request_ = true;
  connection_.Close();
  ResetRequest();
  parameter_text_ = plat::BstrView(argument);
  ParseParameterText(parameter_text_, u"&", u"=");
  ReadMode();
  error_msg_.clear();
  error_code_ = 0;

  std::vector<uint8_t> reply;
  BYTE* streamed = nullptr;
  LONG streamed_size = 0;
  if (user_mode_) {
    connection_.AddStatement(kSelectStatement);
    if (!connection_.FindStatement(kSelectStatement)) {
      ConnectionError();
      reply = ErrorReply();
    } else {
      tables_.AddTable(kOutputTable);
      Fire(DISPID__ILocalDBUEvents_OnUserMain);
      if (BuildReply({std::u16string(kOutputTable), std::u16string(kOutputName)}, &reply)) {
        connection_.Close();
        ResetRequest();
      }
    }
  } else {
    FetchRows(&reply, &streamed, &streamed_size);
  }
  in_request_ = false;
  if (streamed) {
    *out = streamed;
    *size = streamed_size;
    return S_OK;
  }
  return HandOut(reply, out, size);
}

CAdoStatement* CLocalDBU::StartStatement(std::u16string_view name, std::vector<uint8_t>* reply) {
  if (!connection_.connected() && !connection_.Open()) {
    ConnectionError();
    *reply = ErrorReply();
    return nullptr;
  }
  Fire(DISPID__ILocalDBUEvents_OnConnect);
  connection_.AddStatement(name);
  CAdoStatement* statement = connection_.FindStatement(name);
  if (!statement) {
    ConnectionError();
    *reply = ErrorReply();
    return nullptr;
  }
  CopyStatementTexts(statement);
  return statement;
}

CLocalDataTable* CLocalDBU::DefineOutput(CAdoStatement* statement) {
  tables_.ClearError();
  tables_.AddTable(kOutputTable);
  CLocalDataTable* output = tables_.FindTable(kOutputTable);
  for (int i = 0; i < statement->column_count(); ++i) {
    std::u16string name;
    statement->GetColumnName(i, &name);
    const int type = statement->GetColumnType(i);
    const int defined = statement->GetDefinedSize(i);
    int32_t column_size = 0, decimals = 0;
    switch (type) {
      case kLocalString:
      case kLocalUrl:
      case kLocalChar: column_size = defined + 1; break;
      case kLocalInt: column_size = 20; break;
      case kLocalDecimal:
        column_size = 17;
        decimals = 2;
        break;
      case kLocalDate: column_size = 11; break;
      default: break;
    }
    output->AddColumn(name, static_cast<int16_t>(type), column_size, decimals);
  }
  return output;
}

bool CLocalDBU::FetchValue(CAdoStatement* statement, int i, CLocalField* column) {
  CComVariant v;
  if (!statement->GetValue(i, &v, column->type())) {
    StatementError(*statement);
    return false;
  }
  CComVariant converted;
  const int type = column->type();
  const VARTYPE target = type == kLocalInt ? VT_I4 : type == kLocalDecimal ? VT_R8 : VT_BSTR;
  if (v.vt != VT_EMPTY && FAILED(VariantChangeType(&converted, &v, 0, target))) {
    SetError(kLdbStatementBand + kStmtValueFailed, u"the value does not convert");
    return false;
  }
  if (target == VT_I4) column->SetInt(converted.vt == VT_I4 ? converted.lVal : 0);
  if (target == VT_R8) column->SetReal(converted.vt == VT_R8 ? converted.dblVal : 0);
  if (target == VT_BSTR) column->SetText(converted.vt == VT_BSTR ? plat::BstrView(converted.bstrVal) : u"");
  return true;
}

void CLocalDBU::FetchRows(std::vector<uint8_t>* reply, BYTE** out, LONG* size) {
  CAdoStatement* statement = StartStatement(kSelectStatement, reply);
  if (!statement) return;
  std::u16string sql;
  if (!statement->Prepare(connection_.connection())) {
    StatementError(*statement);
    *reply = ErrorReply();
    return;
  }
  if (!BindStatement(statement, nullptr, statement->select_sql, &sql)) {
    *reply = ErrorReply();
    return;
  }
  // Without listeners nothing can look at a row between the fetch events: the rows go from
  // the database straight into the reply.
  if (event_point_->sinks().empty()) {
    switch (statement->Open(sql)) {
      case CAdoStatement::kOpenFailed:
        StatementError(*statement);
        *reply = ErrorReply();
        return;
      case CAdoStatement::kOpened:
        if (StreamRows(statement, reply, out, size)) return;
        statement->CloseCursor();
        tables_.Clear();
        break;
      case CAdoStatement::kWholeRead: break;
    }
  }
  // A select text that answers no rows is an error here: a load must not report success
  // with a table it never read.
  if (!statement->Execute(sql) || !statement->CountColumns() || !statement->CountRows()) {
    StatementError(*statement);
    *reply = ErrorReply();
    return;
  }
  CLocalDataTable* output = DefineOutput(statement);
  const std::u16string statement_name(kSelectStatement);
  Fire(DISPID__ILocalDBUEvents_OnBegin, statement_name);
  // Handlers may close the connection (and with it the statement): look it up after each.
  auto current = [&]() {
    CAdoStatement* s = connection_.FindStatement(kSelectStatement);
    if (!s) ConnectionError();
    return s;
  };
  if (!(statement = current())) return void(*reply = ErrorReply());
  statement->MoveFirst();
  const int rows = statement->row_count();
  for (int row = 0; row < rows; ++row) {
    output->ClearValues();
    Fire(DISPID__ILocalDBUEvents_OnBeforeFetch, statement_name);
    if (!(statement = current())) return void(*reply = ErrorReply());
    for (int i = 0; i < output->ColumnCount(); ++i) {
      if (!FetchValue(statement, i, output->GetColumn(i))) return void(*reply = ErrorReply());
    }
    Fire(DISPID__ILocalDBUEvents_OnAfterFetch, statement_name);
    if (!output->SaveRow(kRowNormal, row_code_page_)) {
      TableError(*output);
      *reply = ErrorReply();
      return;
    }
    if (!(statement = current())) return void(*reply = ErrorReply());
    statement->MoveNext();
  }
  Fire(DISPID__ILocalDBUEvents_OnEnd, statement_name);
  if (!BuildReply({std::u16string(kOutputTable), std::u16string(kOutputName)}, reply)) return;
  if (!connection_.Close()) {
    ConnectionError();  // the reply has gone out already
    return;
  }
  Fire(DISPID__ILocalDBUEvents_OnDisConnect);
  ResetRequest();
}

bool CLocalDBU::StreamRows(CAdoStatement* statement, std::vector<uint8_t>* reply, BYTE** out,
                           LONG* size) {
  if (!statement->CountColumns()) {
    StatementError(*statement);
    *reply = ErrorReply();
    return true;
  }
  CLocalDataTable* output = DefineOutput(statement);
  std::vector<bool> sized;
  for (int i = 0; i < statement->column_count(); ++i) sized.push_back(statement->GetDefinedSize(i) > 0);
  const std::u16string statement_name(kSelectStatement);
  Fire(DISPID__ILocalDBUEvents_OnBegin, statement_name);
  CReplyStream stream(output, std::move(sized), row_code_page_);
  auto too_large = [&]() {
    SetError(kLdbStatementBand + kStmtExecuteFailed, u"the result is too large");
    *reply = ErrorReply();
    return true;
  };
  const auto read_slow = [&](int i) { return FetchValue(statement, i, output->GetColumn(i)); };
  plat::db::Cursor* cursor = statement->cursor();
  while (!cursor->AtEnd()) {
    if (!stream.AddRow(*cursor, read_slow)) {
      if (stream.too_large()) return too_large();
      *reply = ErrorReply();
      return true;
    }
    if (!statement->Step()) {
      StatementError(*statement);
      *reply = ErrorReply();
      return true;
    }
  }
  if (stream.NeedsWholeRead()) return false;
  Fire(DISPID__ILocalDBUEvents_OnEnd, statement_name);
  std::vector<uint8_t> result;
  tables_.WriteResultFrame(&result, kReplyType, error_code_, &error_msg_);
  output->set_name(std::u16string(kOutputName));
  if (!stream.Finish(result, out, size)) return too_large();
  if (!connection_.Close()) {
    ConnectionError();  // the reply has gone out already
    return true;
  }
  Fire(DISPID__ILocalDBUEvents_OnDisConnect);
  ResetRequest();
  return true;
}

// ---- TRData ----

HRESULT CLocalDBU::TRData(const BYTE* request, LONG request_size, BYTE** reply_out,
                          LONG* reply_size) {
  if (!reply_out || !reply_size) return E_POINTER;
  *reply_out = nullptr;
  *reply_size = 0;
  if (in_request_) return E_UNEXPECTED;
  in_request_ = true;
  ResetRequest();
  error_msg_.clear();
  error_code_ = 0;
  std::vector<uint8_t> reply;
  if (request_size <= 0 || !request) {
    SetError(kLdbNoPacket, u"Packet데이터가 없습니다.");
    reply = ErrorReply();
  } else if (!ParseRequestBody({request, static_cast<size_t>(request_size)})) {
    SetError(kLdbBadPacket, u"Packet데이터 파싱중 오류가 발생하였습니다.");
    reply = ErrorReply();
  } else {
    RunTransaction(&reply);
  }
  in_request_ = false;
  return HandOut(reply, reply_out, reply_size);
}

void CLocalDBU::RunTransaction(std::vector<uint8_t>* reply) {
  TrimTrailingBlanksW(&control_text_);
  control_.Parse(control_text_);
  for (const CRequestControl::Entry& input : control_.inputs) {
    for (int i = 0; i < tables_.Count(); ++i) {
      if (tables_.At(i)->name() == input.right) {
        tables_.At(i)->set_name(input.left);
        break;
      }
    }
  }
  variables_.clear();
  if (!parameter_text_.empty()) {
    TrimTrailingBlanksW(&parameter_text_);
    ParseParameterText(parameter_text_, u",", u"=");
  }
  ReadMode();
  std::vector<std::u16string> outputs;
  for (const CRequestControl::Entry& output : control_.outputs) {
    outputs.push_back(output.left);
    outputs.push_back(output.right);
  }
  const std::u16string name = control_.statement;

  if (user_mode_) {
    connection_.AddStatement(name);
    if (!connection_.FindStatement(name)) {
      ConnectionError();
      *reply = ErrorReply();
      return;
    }
    Fire(DISPID__ILocalDBUEvents_OnUserMain);
    if (BuildReply(outputs, reply)) {
      connection_.Close();
      ResetRequest();
    }
    return;
  }
  if (control_.inputs.empty() && control_.outputs.empty()) {
    SetError(kLdbNoControlEntries, u"Control정보에 처리할 정보가 없습니다.");
    *reply = ErrorReply();
    return;
  }
  CAdoStatement* statement = StartStatement(name, reply);
  if (!statement) return;
  // Every failure from here on undoes the whole request: nothing is half saved, and no later
  // request joins a transaction left open.
  auto abandon = [&]() {
    if (connection_.in_transaction()) connection_.RollbackTrans();
    connection_.Close();
    *reply = ErrorReply();
  };
  if (!connection_.BeginTrans()) {
    ConnectionError();
    return abandon();
  }
  CLocalDataTable* work = nullptr;
  for (const CRequestControl::Entry& input : control_.inputs) {
    for (int i = 0; i < tables_.Count() && !work; ++i) {
      if (tables_.At(i)->name() == input.left) work = tables_.At(i);
    }
    if (work) break;
  }
  if (!work) {
    SetError(kLdbBadControl, u"Control 정보가 잘못됬습니다.");
    return abandon();
  }
  Fire(DISPID__ILocalDBUEvents_OnBegin, name);
  const int rows = work->RowCount();
  for (int row = 0; row < rows; ++row) {
    const int32_t status = work->RowStatus(row);
    work->ClearValues();
    work->LoadRow(row, row_code_page_);
    Fire(DISPID__ILocalDBUEvents_OnBeforeExec, name);
    // Handlers may have replaced or closed the statement.
    if (!(statement = connection_.FindStatement(name))) {
      ConnectionError();
      return abandon();
    }
    if (!statement->Prepare(connection_.connection())) {
      StatementError(*statement);
      return abandon();
    }
    const std::u16string* sql = nullptr;
    RowEvents events{};
    switch (status) {
      case kRowInsert:
        sql = &statement->insert_sql;
        events = {DISPID__ILocalDBUEvents_OnBeforeInsert, DISPID__ILocalDBUEvents_OnAfterInsert};
        break;
      case kRowUpdate:
        sql = &statement->update_sql;
        events = {DISPID__ILocalDBUEvents_OnBeforeUpdate, DISPID__ILocalDBUEvents_OnAfterUpdate};
        break;
      case kRowDelete:
        sql = &statement->delete_sql;
        events = {DISPID__ILocalDBUEvents_OnBeforeDelete, DISPID__ILocalDBUEvents_OnAfterDelete};
        break;
      default: continue;  // nothing runs for unchanged rows
    }
    std::u16string bound;
    if (!BindStatement(statement, work, *sql, &bound)) return abandon();
    Fire(events.before, name);
    if (!(statement = connection_.FindStatement(name))) {
      ConnectionError();
      return abandon();
    }
    if (!statement->Execute(bound)) {
      StatementError(*statement);
      return abandon();
    }
    Fire(events.after, name);
    Fire(DISPID__ILocalDBUEvents_OnAfterExec, name);
  }
  if (!connection_.CommitTrans()) {
    ConnectionError();
    return abandon();
  }
  Fire(DISPID__ILocalDBUEvents_OnEnd, name);
  if (!BuildReply(outputs, reply)) return;
  connection_.Close();
  Fire(DISPID__ILocalDBUEvents_OnDisConnect);
  ResetRequest();
}
