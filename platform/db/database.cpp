// The database stand-in over SQLite: path resolution inside the database folder, the
// connection with its transactions, commands with positional parameters, and results read
// whole into a recordset whose field types come from the columns' declared types.
#include "platform/db/database.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/com/bstr.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"

namespace plat::db {

static_assert(kKindInteger == SQLITE_INTEGER && kKindFloat == SQLITE_FLOAT &&
              kKindText == SQLITE_TEXT && kKindBlob == SQLITE_BLOB && kKindNull == SQLITE_NULL);

namespace {

// Text cells are kept in one arena addressed by 32-bit offsets.
constexpr size_t kMaxArena = UINT32_MAX;

std::u16string U16(const char* text) { return plat::utf8::ToUtf16(text ? text : ""); }

std::u16string SqliteError(sqlite3* db) {
  return db ? U16(sqlite3_errmsg(db)) : u"the database is not open";
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() &&
           std::toupper(static_cast<unsigned char>(text[i + k])) == word[k]) {
      ++k;
    }
    if (k == word.size()) return true;
  }
  return false;
}

// The length in a declared type "VARCHAR(20)"; 0 when it gives none.
LONG DeclaredLength(std::string_view decl) {
  const size_t open = decl.find('(');
  if (open == std::string_view::npos) return 0;
  LONG n = 0;
  for (size_t i = open + 1; i < decl.size() && decl[i] >= '0' && decl[i] <= '9'; ++i) {
    if (n > 100000000) return 0;
    n = n * 10 + (decl[i] - '0');
  }
  return n;
}

// The field type of a declared column type (SQLite's affinity rules, refined by the names
// the platform's types use). Without a declared type, the storage class of the first value.
DataType TypeOfDeclared(const char* declared, int first_class) {
  if (!declared || !*declared) {
    switch (first_class) {
      case SQLITE_INTEGER: return adInteger;
      case SQLITE_FLOAT: return adDouble;
      case SQLITE_BLOB: return adVarBinary;
      default: return adVarWChar;
    }
  }
  const std::string_view d(declared);
  if (ContainsNoCase(d, "BIGINT")) return adBigInt;
  if (ContainsNoCase(d, "SMALLINT")) return adSmallInt;
  if (ContainsNoCase(d, "BOOL")) return adBoolean;
  if (ContainsNoCase(d, "INT")) return adInteger;
  if (ContainsNoCase(d, "CHAR") || ContainsNoCase(d, "CLOB") || ContainsNoCase(d, "TEXT")) {
    return adVarWChar;
  }
  if (ContainsNoCase(d, "BLOB")) return adVarBinary;
  if (ContainsNoCase(d, "DOUBLE") || ContainsNoCase(d, "FLOA")) return adDouble;
  if (ContainsNoCase(d, "REAL")) return adSingle;
  if (ContainsNoCase(d, "TIMESTAMP") || ContainsNoCase(d, "DATETIME")) return adDBTimeStamp;
  if (ContainsNoCase(d, "DATE")) return adDBDate;
  if (ContainsNoCase(d, "TIME")) return adDBTime;
  // NUMERIC and DECIMAL columns hold reals or integers: carried as reals, scale kept.
  return adDecimal;
}

bool IsDateType(DataType t) {
  return t == adDate || t == adDBDate || t == adDBTime || t == adDBTimeStamp;
}

bool IsUnder(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

}  // namespace

class Database {
 public:
  explicit Database(sqlite3* db) : db_(db) {}
  ~Database() {
    for (auto& entry : cache_) sqlite3_finalize(entry.second);
    sqlite3_close_v2(db_);
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  sqlite3* get() const { return db_; }

  // Compiled statements are kept by their text and handed out again, reset and without
  // bindings: a command run once per row compiles its text once.
  sqlite3_stmt* Take(const std::string& sql) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->first == sql) {
        sqlite3_stmt* s = it->second;
        cache_.erase(it);
        return s;
      }
    }
    return nullptr;
  }
  void Give(std::string sql, sqlite3_stmt* s) {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (cache_.size() == kCachedStatements) {
      sqlite3_finalize(cache_.front().second);
      cache_.erase(cache_.begin());
    }
    cache_.emplace_back(std::move(sql), s);
  }

 private:
  static constexpr size_t kCachedStatements = 16;
  sqlite3* db_;
  std::vector<std::pair<std::string, sqlite3_stmt*>> cache_;
};

std::string DatabaseFolder() {
  std::string folder = plat::settings::Get(kFolderSetting);
  if (folder.empty()) {
    const std::string config = plat::settings::ConfigFolder();
    if (!config.empty()) folder = config + "/localdb";
  }
  return folder;
}

std::string ResolveDatabasePath(std::u16string_view connection_string, std::u16string* error) {
  std::u16string name(connection_string);
  if (name.find(u'=') != std::u16string::npos) {
    // key=value items: the file is the "Data Source" (or "Database") item.
    std::u16string found;
    size_t start = 0;
    while (start <= name.size()) {
      size_t end = name.find(u';', start);
      if (end == std::u16string::npos) end = name.size();
      std::u16string item = name.substr(start, end - start);
      const size_t eq = item.find(u'=');
      if (eq != std::u16string::npos) {
        std::string key = plat::utf8::FromUtf16(item.substr(0, eq));
        std::string folded;
        for (char c : key) {
          if (c != ' ' && c != '\t') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (folded == "datasource" || folded == "database") found = item.substr(eq + 1);
      }
      start = end + 1;
    }
    name = found;
  }
  while (!name.empty() && (name.front() == u' ' || name.front() == u'\t')) name.erase(0, 1);
  while (!name.empty() && (name.back() == u' ' || name.back() == u'\t')) name.pop_back();
  for (char16_t& c : name) {
    if (c == u'\\') c = u'/';
  }
  auto refuse = [&](std::u16string_view why) {
    *error = std::u16string(why);
    return std::string();
  };
  if (name.empty()) return refuse(u"the connection string names no database file");
  if (name.find(u'\0') != std::u16string::npos) return refuse(u"the database name holds a NUL");
  if (name.front() == u'/' || (name.size() > 1 && name[1] == u':')) {
    return refuse(u"the database file must be named inside the database folder");
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find(u'/', start);
    if (end == std::u16string::npos) end = name.size();
    if (name.compare(start, end - start, u"..") == 0) {
      return refuse(u"the database file must be named inside the database folder");
    }
    start = end + 1;
  }
  const std::string folder = DatabaseFolder();
  if (folder.empty()) return refuse(u"no database folder is set (localdb_folder)");
  char resolved_folder[PATH_MAX];
  if (!realpath(folder.c_str(), resolved_folder)) {
    return refuse(u"the database folder does not exist: " + plat::utf8::ToUtf16(folder));
  }
  const std::string path = std::string(resolved_folder) + "/" + plat::utf8::FromUtf16(name);
  // A link inside the folder must not lead out of it: check the file's own folder.
  const std::string parent = path.substr(0, path.rfind('/'));
  char resolved_parent[PATH_MAX];
  if (!realpath(parent.c_str(), resolved_parent) ||
      !IsUnder(resolved_parent, resolved_folder)) {
    return refuse(u"the database file must be named inside the database folder");
  }
  char resolved_file[PATH_MAX];
  if (realpath(path.c_str(), resolved_file) && !IsUnder(resolved_file, resolved_folder)) {
    return refuse(u"the database file must be named inside the database folder");
  }
  return path;
}

// ---- Connection ----

Connection::~Connection() { Close(); }

LONG Connection::State() const { return database_ ? adStateOpen : adStateClosed; }

HRESULT Connection::Open(std::u16string_view connection_string, std::u16string_view,
                         std::u16string_view) {
  description_.clear();
  if (database_) return description_ = u"the connection is already open", E_FAIL;
  const std::string path = ResolveDatabasePath(connection_string, &description_);
  if (path.empty()) return E_FAIL;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    description_ = SqliteError(db);
    sqlite3_close_v2(db);
    return E_FAIL;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, timeout_seconds_ > 0 ? timeout_seconds_ * 1000 : 0);
  database_ = std::make_shared<Database>(db);
  return S_OK;
}

HRESULT Connection::Close() {
  // Commands that still hold the database keep it until they go.
  database_.reset();
  return S_OK;
}

HRESULT Connection::Run(const char* sql) {
  description_.clear();
  if (!database_) return description_ = u"the connection is not open", E_FAIL;
  char* message = nullptr;
  if (sqlite3_exec(database_->get(), sql, nullptr, nullptr, &message) != SQLITE_OK) {
    description_ = message ? U16(message) : SqliteError(database_->get());
    sqlite3_free(message);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT Connection::BeginTrans() { return Run("BEGIN"); }
HRESULT Connection::CommitTrans() { return Run("COMMIT"); }
HRESULT Connection::RollbackTrans() { return Run("ROLLBACK"); }

// ---- Recordset ----

HRESULT Recordset::Fail(std::u16string text) {
  description_ = std::move(text);
  return E_FAIL;
}

HRESULT Recordset::Close() {
  if (!open_) return Fail(u"the recordset is closed");
  open_ = false;
  cells_.clear();
  arena_.clear();
  rows_ = 0;
  return S_OK;
}

HRESULT Recordset::GetField(LONG i, const Field** field) {
  if (!open_) return Fail(u"the recordset is closed");
  if (i < 0 || i >= FieldCount()) return Fail(u"no field at this index");
  *field = &fields_[static_cast<size_t>(i)];
  return S_OK;
}

namespace {

// A stored value as the field's variant: see Recordset::GetValue. False for a binary value.
bool CellToVariant(DataType type, int kind, int64_t i, double d, std::string_view text,
                   VARIANT* value) {
  CComVariant v;
  switch (kind) {
    case SQLITE_NULL: v.vt = VT_NULL; break;
    case SQLITE_INTEGER:
      if (type == adBoolean) {
        v = CComVariant(i != 0);
      } else if (type == adSmallInt && i >= INT16_MIN && i <= INT16_MAX) {
        v = CComVariant(static_cast<SHORT>(i));
      } else if (type == adSingle || type == adDouble || type == adDecimal) {
        v = CComVariant(static_cast<double>(i));
      } else if (i >= INT32_MIN && i <= INT32_MAX) {
        v = CComVariant(static_cast<LONG>(i));
      } else {
        v = CComVariant(static_cast<LONGLONG>(i));
      }
      break;
    case SQLITE_FLOAT:
      if (type == adSingle) {
        v = CComVariant(static_cast<float>(d));
      } else {
        v = CComVariant(d);
      }
      break;
    case SQLITE_TEXT: {
      const std::u16string wide = plat::utf8::ToUtf16(text);
      DATE date = 0;
      if (IsDateType(type) && SUCCEEDED(plat::TextToDate(wide, &date))) {
        v.vt = VT_DATE;
        v.date = date;
      } else {
        v = CComVariant(std::u16string_view(wide));
      }
      break;
    }
    default: return false;
  }
  VariantClear(value);
  v.Detach(value);
  return true;
}

}  // namespace

HRESULT Recordset::GetValue(LONG i, VARIANT* value) {
  const Field* field = nullptr;
  if (HRESULT hr = GetField(i, &field); FAILED(hr)) return hr;
  if (AtStart() || AtEnd()) return Fail(u"no current row");
  const Cell& cell = cells_[static_cast<size_t>(position_) * fields_.size() + static_cast<size_t>(i)];
  const std::string_view text =
      cell.kind == SQLITE_TEXT ? std::string_view(arena_.data() + cell.offset, cell.length)
                               : std::string_view();
  if (!CellToVariant(field->type, cell.kind, cell.kind == SQLITE_INTEGER ? cell.i : 0,
                     cell.kind == SQLITE_FLOAT ? cell.d : 0, text, value)) {
    return Fail(u"binary values are not carried");
  }
  return S_OK;
}

HRESULT Recordset::MoveFirst() {
  if (!open_) return Fail(u"the recordset is closed");
  position_ = 0;
  return S_OK;
}

HRESULT Recordset::MoveLast() {
  if (!open_) return Fail(u"the recordset is closed");
  position_ = rows_ > 0 ? rows_ - 1 : 0;
  return S_OK;
}

HRESULT Recordset::MoveNext() {
  if (!open_) return Fail(u"the recordset is closed");
  if (AtEnd()) return Fail(u"the recordset is at its end");
  ++position_;
  return S_OK;
}

HRESULT Recordset::MovePrevious() {
  if (!open_) return Fail(u"the recordset is closed");
  if (AtStart()) return Fail(u"the recordset is at its start");
  --position_;
  return S_OK;
}

// ---- Command ----

HRESULT Command::Fail(std::u16string text) {
  description_ = std::move(text);
  return E_FAIL;
}

HRESULT Command::AppendParameter(Parameter parameter) {
  if (parameter.direction != adParamInput) return Fail(u"only input parameters are supported");
  parameters_.push_back(std::move(parameter));
  return S_OK;
}

// A compiled statement taken for one execution and given back to the database's cache.
class CachedStatement {
 public:
  ~CachedStatement() {
    if (s && database) database->Give(std::move(sql), s);
  }
  std::shared_ptr<Database> database;
  std::string sql;
  sqlite3_stmt* s = nullptr;
};

namespace {

// The last date bound and its text: rows of one request mostly repeat their dates.
struct DateMemo {
  DATE* date;
  std::string* text;
  bool* valid;
};

int BindOne(sqlite3_stmt* s, int index, const Parameter& p, const DateMemo& memo) {
  const VARIANT& v = p.value;
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return sqlite3_bind_null(s, index);
    case VT_I4: return sqlite3_bind_int(s, index, v.lVal);
    case VT_R8: return sqlite3_bind_double(s, index, v.dblVal);
    case VT_DATE: {
      if (!*memo.valid || std::memcmp(memo.date, &v.date, sizeof(DATE)) != 0) {
        *memo.text = plat::utf8::FromUtf16(plat::DateToText(v.date));
        *memo.date = v.date;
        *memo.valid = true;
      }
      const std::string& text = *memo.text;
      if (text.empty()) return sqlite3_bind_null(s, index);
      return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    }
    case VT_BSTR: {
      const std::string text = plat::utf8::FromUtf16(plat::BstrView(v.bstrVal));
      return sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    }
    default: {
      CComVariant text;
      if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return SQLITE_MISMATCH;
      const std::string bytes = plat::utf8::FromUtf16(plat::BstrView(text.bstrVal));
      return sqlite3_bind_text(s, index, bytes.data(), static_cast<int>(bytes.size()),
                               SQLITE_TRANSIENT);
    }
  }
}

// The fields of a stepped statement: names, and the types and sizes their declared types
// give (without a declared type, that of the first row's value; of none when rc is no row).
std::vector<Recordset::Field> DescribeFields(sqlite3_stmt* s, int rc) {
  std::vector<Recordset::Field> fields(static_cast<size_t>(sqlite3_column_count(s)));
  for (size_t c = 0; c < fields.size(); ++c) {
    const int column = static_cast<int>(c);
    const char* declared = sqlite3_column_decltype(s, column);
    fields[c].name = U16(sqlite3_column_name(s, column));
    fields[c].type =
        TypeOfDeclared(declared, rc == SQLITE_ROW ? sqlite3_column_type(s, column) : SQLITE_NULL);
    fields[c].defined_size = DeclaredLength(declared ? declared : "");
  }
  return fields;
}

}  // namespace

LONG Utf16Units(std::string_view utf8) {
  LONG units = 0;
  for (char byte : utf8) {
    const auto c = static_cast<unsigned char>(byte);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

HRESULT Command::Start(CachedStatement* st) {
  description_.clear();
  if (!database_) return Fail(u"the command has no open connection");
  sqlite3* db = database_->get();
  if (utf8_text_.empty() || converted_text_ != text_) {
    utf8_text_ = plat::utf8::FromUtf16(text_);
    converted_text_ = text_;
  }
  if (st->s && (st->database != database_ || st->sql != utf8_text_)) {
    st->database->Give(std::move(st->sql), st->s);  // a statement of another text goes back
    st->s = nullptr;
  }
  if (st->s) {
    // The kept statement of the same text: its parameters are all bound again below.
    return Bind(st);
  }
  std::string sql = utf8_text_;
  st->s = database_->Take(sql);
  if (!st->s) {
    sqlite3_stmt* compiled = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size() + 1), &compiled,
                           &tail) != SQLITE_OK) {
      return Fail(SqliteError(db));
    }
    if (!compiled) return Fail(u"the command text holds no statement");
    // One statement per command: text after it would silently not run.
    for (const char* p = tail; p && *p; ++p) {
      if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
        sqlite3_finalize(compiled);
        return Fail(u"the command text holds more than one statement");
      }
    }
    st->s = compiled;
  }
  st->database = database_;
  st->sql = std::move(sql);
  return Bind(st);
}

HRESULT Command::Bind(CachedStatement* st) {
  sqlite3* db = database_->get();
  if (static_cast<size_t>(sqlite3_bind_parameter_count(st->s)) != parameters_.size()) {
    return Fail(u"the command's parameters do not match its markers");
  }
  for (size_t i = 0; i < parameters_.size(); ++i) {
    if (BindOne(st->s, static_cast<int>(i + 1), parameters_[i],
                {&last_date_, &last_date_text_, &has_last_date_}) != SQLITE_OK) {
      return Fail(u"parameter " + parameters_[i].name + u" cannot be bound: " + SqliteError(db));
    }
  }
  return S_OK;
}

Command::Command() = default;
Command::~Command() = default;

HRESULT Command::Execute(std::unique_ptr<Recordset>* result) {
  std::unique_ptr<CachedStatement> kept = std::move(kept_);
  if (!kept) kept = std::make_unique<CachedStatement>();
  const HRESULT hr = Run(kept.get(), result);
  // The statement stays with the command, reset, for its next execution.
  if (kept->s) {
    sqlite3_reset(kept->s);
    kept_ = std::move(kept);
  }
  return hr;
}

HRESULT Command::Run(CachedStatement* statement, std::unique_ptr<Recordset>* result) {
  result->reset();
  CachedStatement& st = *statement;
  if (HRESULT hr = Start(&st); FAILED(hr)) return hr;
  sqlite3* db = database_->get();
  // The first step comes before the columns are read: a statement compiled before a change of
  // the schema is compiled again there, and "*" then names the columns of now.
  int rc = sqlite3_step(st.s);
  auto rs = std::make_unique<Recordset>();
  rs->fields_ = DescribeFields(st.s, rc);
  const int columns = static_cast<int>(rs->fields_.size());
  std::vector<bool> sized(rs->fields_.size());
  for (size_t c = 0; c < sized.size(); ++c) sized[c] = rs->fields_[c].defined_size > 0;
  for (; rc == SQLITE_ROW; rc = sqlite3_step(st.s)) {
    for (int c = 0; c < columns; ++c) {
      Recordset::Field& field = rs->fields_[static_cast<size_t>(c)];
      const int kind = sqlite3_column_type(st.s, c);
      Recordset::Cell cell;
      cell.kind = static_cast<uint8_t>(kind);
      if (kind == SQLITE_INTEGER) {
        cell.i = sqlite3_column_int64(st.s, c);
      } else if (kind == SQLITE_FLOAT) {
        cell.d = sqlite3_column_double(st.s, c);
      } else if (kind == SQLITE_TEXT) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.s, c));
        const size_t length = static_cast<size_t>(sqlite3_column_bytes(st.s, c));
        if (rs->arena_.size() + length > kMaxArena) return Fail(u"the result is too large");
        cell.offset = static_cast<uint32_t>(rs->arena_.size());
        cell.length = static_cast<uint32_t>(length);
        rs->arena_.append(text ? text : "", length);
        if (!sized[static_cast<size_t>(c)]) {
          // Without a declared length the field is as wide as its widest value.
          const LONG units = Utf16Units(std::string_view(text ? text : "", length));
          if (units > field.defined_size) field.defined_size = units;
        }
      }
      rs->cells_.push_back(cell);
    }
    ++rs->rows_;
  }
  if (rc != SQLITE_DONE) return Fail(SqliteError(db));
  if (columns == 0) return S_OK;
  rs->open_ = true;
  rs->position_ = 0;
  *result = std::move(rs);
  return S_OK;
}

HRESULT Command::Open(std::unique_ptr<Cursor>* result) {
  result->reset();
  auto st = std::make_unique<CachedStatement>();
  if (HRESULT hr = Start(st.get()); FAILED(hr)) return hr;
  if (!sqlite3_stmt_readonly(st->s)) return S_FALSE;
  const int rc = sqlite3_step(st->s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(SqliteError(database_->get()));
  std::unique_ptr<Cursor> cursor(new Cursor());
  cursor->fields_ = DescribeFields(st->s, rc);
  cursor->at_end_ = rc != SQLITE_ROW;
  cursor->statement_ = std::move(st);
  if (cursor->fields_.empty()) return S_OK;
  *result = std::move(cursor);
  return S_OK;
}

// ---- Cursor ----

Cursor::~Cursor() = default;

HRESULT Cursor::MoveNext() {
  if (at_end_) return description_ = u"the recordset is at its end", E_FAIL;
  const int rc = sqlite3_step(statement_->s);
  if (rc == SQLITE_ROW) return S_OK;
  at_end_ = true;
  if (rc == SQLITE_DONE) return S_OK;
  description_ = SqliteError(statement_->database->get());
  return E_FAIL;
}

int Cursor::Kind(LONG i) const { return sqlite3_column_type(statement_->s, i); }
int64_t Cursor::Int(LONG i) const { return sqlite3_column_int64(statement_->s, i); }
double Cursor::Real(LONG i) const { return sqlite3_column_double(statement_->s, i); }

std::string_view Cursor::Text(LONG i) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_->s, i));
  const size_t length = static_cast<size_t>(sqlite3_column_bytes(statement_->s, i));
  return text ? std::string_view(text, length) : std::string_view();
}

HRESULT Cursor::GetValue(LONG i, VARIANT* value) {
  if (i < 0 || i >= FieldCount()) return description_ = u"no field at this index", E_FAIL;
  if (at_end_) return description_ = u"no current row", E_FAIL;
  const int kind = Kind(i);
  if (!CellToVariant(fields_[static_cast<size_t>(i)].type, kind,
                     kind == SQLITE_INTEGER ? Int(i) : 0, kind == SQLITE_FLOAT ? Real(i) : 0,
                     kind == SQLITE_TEXT ? Text(i) : std::string_view(), value)) {
    return description_ = u"binary values are not carried", E_FAIL;
  }
  return S_OK;
}

}  // namespace plat::db
