// The local database control ("ZuvazIvovuRER.LocalDBU.1"): a non-visual control that lets a
// page read and write a local database with the dataset and transaction controls
// (ILocalDBUDataBuf: GetData for "localdb://" loads, TRData for transaction bodies), and lets
// page script drive statements, local tables and variables (ILocalDBU). It reports through
// ErrorCode and ErrorMsg and the reply's result frame, and fires _ILocalDBUEvents.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datactl/localdb/ado_access.h"
#include "datactl/localdb/local_table.h"
#include "interfaces/local_db.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/web/page_site_object.h"

constexpr CLSID CLSID_LocalDBU = plat::GuidFromLiteral("46DE705F-D294-4688-A12D-5E06FEFDEE2C");
constexpr std::u16string_view kLocalDBUProgID = u"ZuvazIvovuRER.LocalDBU.1";

// Registers the class under its CLSID and ProgIDs.
HRESULT RegisterLocalDBU();

// Error codes of the control: bands added to the layers' codes, and its own.
enum LocalDbError : LONG {
  kLdbConnectionBand = 10000,
  kLdbStatementBand = 11000,
  kLdbListBand = 20000,
  kLdbTableBand = 21000,
  kLdbBadArgument = 30010,  // a wrong SQL type name, or a table that holds rows
  kLdbVarNoMemory = 30011,
  kLdbVarExists = 30201,
  kLdbVarMissing = 30202,
  kLdbNoPacket = 30203,
  kLdbBadPacket = 30204,
  kLdbBindFailed = 30205,
  kLdbNoControlEntries = 30211,
  kLdbBadControl = 30212,
  // A request whose commit (or whose transaction's begin) failed: the rows were not saved.
  kLdbCommitFailed = kLdbConnectionBand + kConnTransFailed,
};

// A name as the control reads it: TrimOrUnquoteW on a copy.
std::u16string Cleaned(std::u16string_view text);

// The parsed control text: statement(kind:left=right, ...).
struct CRequestControl {
  struct Entry {
    std::u16string left, right;
  };
  std::u16string statement;
  std::vector<Entry> inputs, outputs;

  void Parse(std::u16string_view text);
  void Clear() { *this = CRequestControl(); }
};

class CLocalDBU
    : public plat::ComObject<plat::DispatchImpl<CLocalDBU, ILocalDBU>, ILocalDBUDataBuf,
                             IConnectionPointContainer, IPersistPropertyBag,
                             plat::web::PageSiteObject> {
 public:
  CLocalDBU();
  ~CLocalDBU() override;
  static std::span<const plat::DispMember<CLocalDBU>> DispMembers();

  // ---- ILocalDBU properties ----
  HRESULT get_DSN(BSTR* value);
  HRESULT put_DSN(BSTR value);
  HRESULT get_Type(BSTR* value);
  HRESULT put_Type(BSTR value);
  HRESULT get_UserID(BSTR* value);
  HRESULT put_UserID(BSTR value);
  HRESULT get_Password(BSTR* value);
  HRESULT put_Password(BSTR value);
  HRESULT get_SelectSQL(BSTR* value);
  HRESULT put_SelectSQL(BSTR value);
  HRESULT get_InsertSQL(BSTR* value);
  HRESULT put_InsertSQL(BSTR value);
  HRESULT get_UpdateSQL(BSTR* value);
  HRESULT put_UpdateSQL(BSTR value);
  HRESULT get_DeleteSQL(BSTR* value);
  HRESULT put_DeleteSQL(BSTR value);
  HRESULT get_ErrorCode(LONG* value);
  HRESULT put_ErrorCode(LONG value);
  HRESULT get_ErrorMsg(BSTR* value);
  HRESULT put_ErrorMsg(BSTR value);

  // ---- ILocalDBU methods ----
  HRESULT Connect();
  HRESULT DisConnect();
  HRESULT BeginTransaction();
  HRESULT Commit();
  HRESULT Rollback();
  HRESULT SQLRun(BSTR statement);
  HRESULT SQLClose(BSTR statement);
  HRESULT ExecSQL(BSTR sql);
  HRESULT MoveFirst(BSTR statement);
  HRESULT MoveLast(BSTR statement);
  HRESULT MoveNext(BSTR statement);
  HRESULT MovePre(BSTR statement);
  HRESULT AddSQL(BSTR statement, BSTR type, BSTR sql);
  HRESULT GetDBColumnName(BSTR statement, LONG column, BSTR* name);
  HRESULT GetDBColumnType(BSTR statement, BSTR column, BSTR* type);
  HRESULT GetDBColumnValue(BSTR statement, BSTR column, VARIANT* value);
  HRESULT GetDBColumnCount(BSTR statement, LONG* count);
  HRESULT GetDBRowCount(BSTR statement, LONG* count);
  HRESULT GetColumnName(BSTR table, LONG column, BSTR* name);
  HRESULT GetColumnType(BSTR table, BSTR column, BSTR* type);
  HRESULT UserDB(BSTR statement);
  HRESULT GetRowStatus(BSTR table, LONG row, BSTR* status);
  HRESULT AddColumn(BSTR table, BSTR column, BSTR type, LONG size, LONG decimals);
  HRESULT GetColumnValue(BSTR table, BSTR column, VARIANT* value);
  HRESULT SetColumnValue(BSTR table, BSTR column, VARIANT value);
  HRESULT DelColumn(BSTR table, BSTR column);
  HRESULT ColumnCount(BSTR table, LONG* count);
  HRESULT RowCount(BSTR table, LONG* count);
  HRESULT LoadRow(BSTR table, LONG row);
  HRESULT SaveRow(BSTR table, BSTR status);
  HRESULT AddVar(BSTR name, BSTR type, LONG size);
  HRESULT GetVar(BSTR name, VARIANT* value);
  HRESULT SetVar(BSTR name, VARIANT value);
  HRESULT DelVar(BSTR name);

  // ---- ILocalDBUDataBuf ----
  HRESULT GetData(LPSTR* value, LONG* size, BSTR argument) override;
  HRESULT TRData(const BYTE* request, LONG request_size, BYTE** reply,
                 LONG* reply_size) override;

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- IPersistPropertyBag ----
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;

  // ---- IOleObject (the page's site) ----
  HRESULT GetUserClassID(CLSID* clsid) override;

  UINT row_code_page() const { return row_code_page_; }

 protected:
  void OnPageSite(plat::web::ClientSite* site) override;

 private:
  // Reply and request steps (local_db_request.cpp).
  void ResetRequest();
  bool ReadMode();
  void CopyStatementTexts(CAdoStatement* statement);
  void ParseParameterText(std::u16string_view text, std::u16string_view item_separator,
                          std::u16string_view name_separator);
  bool ParseRequestBody(std::span<const uint8_t> body);
  // Builds the statement's text with every placeholder bound; false (30205) when one cannot.
  bool BindStatement(CAdoStatement* statement, CLocalDataTable* table, std::u16string_view sql,
                     std::u16string* bound);
  bool BindParameter(CAdoStatement* statement, CLocalDataTable* table, std::u16string_view name);
  // The day a DATE value's text names (YYYYMMDD or a date text); false when it names none.
  static bool ReadDay(std::u16string_view value, DATE* date);
  // Builds the reply of the outputs; when one is missing, the result frame alone and false.
  bool BuildReply(const std::vector<std::u16string>& outputs, std::vector<uint8_t>* reply);
  std::vector<uint8_t> ErrorReply();
  HRESULT HandOut(const std::vector<uint8_t>& reply, BYTE** out, LONG* size);
  // Opens the connection when needed, fires OnConnect and makes the request's statement with
  // the control's SQL texts; null (and the error reply) when that fails.
  CAdoStatement* StartStatement(std::u16string_view name, std::vector<uint8_t>* reply);
  void RunTransaction(std::vector<uint8_t>* reply);
  // The load's reply: in *reply, or, when the rows went straight into task memory, in *out.
  void FetchRows(std::vector<uint8_t>* reply, BYTE** out, LONG* size);
  // The reply written while the cursor's rows are read; false when they must be read whole.
  bool StreamRows(CAdoStatement* statement, std::vector<uint8_t>* reply, BYTE** out,
                  LONG* size);
  // The output table with a column for each of the result's.
  CLocalDataTable* DefineOutput(CAdoStatement* statement);
  // Reads the current row's value of result column i into the output column as the reply
  // carries it; false (with the error set) when it cannot be read or converted.
  bool FetchValue(CAdoStatement* statement, int i, CLocalField* column);

  // Error reports of the layers, with their bands.
  void SetError(LONG code, std::u16string_view message);
  void ConnectionError();
  void StatementError(const CAdoStatement& statement);
  void ListError();
  void TableError(const CLocalDataTable& table);

  void Fire(DISPID id);
  void Fire(DISPID id, std::u16string_view statement);

  CLocalField* FindVar(std::u16string_view name);            // any case
  CLocalField* FindVarExact(std::u16string_view name);       // exact name
  CLocalDataTable* FindTable(BSTR name);                     // 20100 when none
  CAdoStatement* FindStatement(BSTR name);                   // 10100 when none
  // Writes a script value into a field by the value's own type.
  static void WriteValue(CLocalField* field, const VARIANT& value);
  HRESULT RunStatement(CAdoStatement* statement, std::u16string_view sql);

  CAdoConnection connection_;
  CLocalTableList tables_;
  CRequestControl control_;
  std::vector<std::unique_ptr<CLocalField>> variables_;
  std::u16string type_, select_sql_, insert_sql_, update_sql_, delete_sql_;
  std::u16string control_text_, parameter_text_;
  LONG error_code_ = 0;
  std::u16string error_msg_;
  bool user_mode_ = false;
  bool in_request_ = false;
  UINT row_code_page_ = 0;
  // The last SQL text bound (its bound form and placeholder names) and the last DATE text
  // read: a request binds the same text with the same kind of values for every row.
  struct {
    bool valid = false;
    std::u16string sql, bound;
    std::vector<std::u16string> names;
  } bound_memo_;
  struct {
    bool valid = false;
    std::u16string text;
    bool is_date = false;
    DATE date = 0;
  } date_memo_;
  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* event_point_;
};
