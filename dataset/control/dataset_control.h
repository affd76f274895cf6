// The dataset control ("Data.LuDataSetU.1"): one client-side data table behind the IDataSetU
// surface that page script and bound controls use, the IDataSetUBuf exchange of whole
// datasets, and the notifications to bound sinks and script. The load path (downloads,
// replies, subtotal rows) is reached through IDataSetLoadPath (dataset_load.h).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/dataset_link.h"
#include "common/msg_resource.h"
#include "common/str_array.h"
#include "dataset/control/dataset_notify.h"
#include "dataset/control/host_helpers.h"
#include "dataset/control/security_connector.h"
#include "dataset/io/dataset_xml_import.h"
#include "dataset/io/load_path.h"
#include "dataset/io/load_state.h"
#include "dataset/io/pivot_load.h"
#include "dataset/io/reply_frames.h"
#include "dataset/io/server_errors.h"
#include "dataset/table/data_table_image.h"
#include "dataset/table/data_table_switch.h"
#include "dataset/table/excel_app.h"
#include "interfaces/dataset.h"
#include "interfaces/security.h"
#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/com/property_bag.h"
#include "platform/web/container.h"

// CLSID of the control class.
constexpr CLSID CLSID_LuDataSetU = plat::GuidFromLiteral("AF989B7C-8AC3-40bc-B749-EB335BDFD190");
constexpr CLSID CLSID_LuDataSetUPropPage =
    plat::GuidFromLiteral("5C7B0E4A-2D91-4F36-8A1E-7B3C9D2F6E18");
constexpr std::u16string_view kLuDataSetUProgID = u"Data.LuDataSetU.1";

// Registers the class factory under its CLSID and ProgID.
HRESULT RegisterLuDataSetU();

// Error ids the control reports.
enum DataSetError : int {
  kErrBadData = 50014,
  kErrDownloadFailed = 50017,
  kErrRequiredEmpty = 50018,
  kErrDuplicateKey = 50019,
  kErrDuplicateKeyFiltered = 50020,
  kErrConstReadOnly = 50021,
  kErrConstBadColumn = 50022,
  kErrConstRefused = 50023,
  kErrCellReadOnly = 50024,
  kErrCellBadRow = 50025,
  kErrCellBadColumn = 50026,
  kErrCellConstant = 50027,
  kErrCellKeyRefused = 50028,
  kErrCellRefused = 50029,
  kErrUnknownColumn = 50030,
  kErrDataIdTooLong = 50082,
  kErrEncryptFailed = 51020,
  kErrDecryptFailed = 51021,
  kErrProviderNotReady = 59007,
};

// The phases of a multi-part load (SetBufferMP's nCFlag) and its part types (nPType).
enum MultiPartPhase : INT { kPhaseFirst = 0, kPhaseNext = 1, kPhaseEnd = 2 };
enum MultiPartType : INT { kPartSingle = 0, kPartSeries = 1 };

// A decimal number at the start of text (after blanks), or -1 when there is none.
long ParseNumber(LPCWSTR text);

class CLuDataSetU : public plat::ComObject<plat::DispatchImpl<CLuDataSetU, IDataSetU>, IDataSetUBuf,
                                           IDataSetUMarks, IDataSetUCells,
                                           IConnectionPointContainer,
                                           plat::ControlBase>,
                    public IDataSetLinkHandler,
                    public IDataTableOwner,
                    public IDataImageOwner,
                    public IPageControlSource,
                    public IRowSetOwner {
 public:
  CLuDataSetU();
  static std::span<const plat::DispMember<CLuDataSetU>> DispMembers();

  // ---- IDataSetU ----
  HRESULT get_Name(BSTR* value) override;
  HRESULT put_Name(BSTR value) override;
  HRESULT get_Text(BSTR* value) override;
  HRESULT get_Logical(BOOL* value) override;
  HRESULT put_Logical(BOOL value) override;
  HRESULT get_DataID(BSTR* value) override;
  HRESULT put_DataID(BSTR value) override;
  HRESULT get_Protocol(SHORT* value) override;
  HRESULT put_Protocol(SHORT value) override;
  HRESULT get_ReadOnly(BOOL* value) override;
  HRESULT put_ReadOnly(BOOL value) override;
  HRESULT get_ViewDeletedRow(BOOL* value) override;
  HRESULT put_ViewDeletedRow(BOOL value) override;
  HRESULT get_SyncLoad(BOOL* value) override;
  HRESULT put_SyncLoad(BOOL value) override;
  HRESULT get_CacheLoad(BOOL* value) override;
  HRESULT put_CacheLoad(BOOL value) override;
  HRESULT get_SecurityID(BSTR* value) override;
  HRESULT put_SecurityID(BSTR value) override;
  HRESULT get_SubsumExpr(BSTR* value) override;
  HRESULT put_SubsumExpr(BSTR value) override;
  HRESULT get_GroupExpr(BSTR* value) override;
  HRESULT put_GroupExpr(BSTR value) override;
  HRESULT get_SortExpr(BSTR* value) override;
  HRESULT put_SortExpr(BSTR value) override;
  HRESULT get_UseFilter(BOOL* value) override;
  HRESULT put_UseFilter(BOOL value) override;
  HRESULT get_UseUpdate(BOOL* value) override;
  HRESULT put_UseUpdate(BOOL value) override;
  HRESULT get_UseChangeInfo(BOOL* value) override;
  HRESULT put_UseChangeInfo(BOOL value) override;
  HRESULT get_IsUpdated(BOOL* value) override;
  HRESULT get_ColumnIndex(BSTR colid, LONG* value) override;
  HRESULT get_CountColumn(LONG* value) override;
  HRESULT get_ColumnID(LONG idx, BSTR* value) override;
  HRESULT get_ColumnType(LONG idx, LONG* value) override;
  HRESULT get_ColumnProp(LONG idx, LONG* value) override;
  HRESULT get_ColumnSize(LONG idx, LONG* value) override;
  HRESULT get_ColumnDec(LONG idx, LONG* value) override;
  HRESULT get_CountIndex(LONG* value) override;
  HRESULT get_IndexID(LONG idx, BSTR* value) override;
  HRESULT get_IndexDirect(LONG idx, LONG* value) override;
  HRESULT get_CountKey(LONG* value) override;
  HRESULT get_KeyID(LONG idx, BSTR* value) override;
  HRESULT get_CountRow(LONG* value) override;
  HRESULT get_CountFiltered(LONG* value) override;
  HRESULT get_RowStatus(LONG row, LONG* value) override;
  HRESULT get_SysStatus(LONG row, LONG* value) override;
  HRESULT get_RowLevel(LONG row, LONG* value) override;
  HRESULT get_UserStatus(LONG row, LONG* value) override;
  HRESULT put_UserStatus(LONG row, LONG value) override;
  HRESULT get_RWStatus(LONG row, LONG col, LONG* value) override;
  HRESULT get_NameStatus(LONG row, BSTR colid, LONG* value) override;
  HRESULT get_RowMark(LONG row, LONG* value) override;
  HRESULT put_RowMark(LONG row, LONG value) override;
  HRESULT get_ConstValue(LONG col, VARIANT* value) override;
  HRESULT put_ConstValue(LONG col, VARIANT value) override;
  HRESULT get_ConstString(LONG col, BSTR* value) override;
  HRESULT put_ConstString(LONG col, BSTR value) override;
  HRESULT get_ColumnValue(LONG row, LONG col, VARIANT* value) override;
  HRESULT put_ColumnValue(LONG row, LONG col, VARIANT value) override;
  HRESULT get_NameValue(LONG row, BSTR colid, VARIANT* value) override;
  HRESULT put_NameValue(LONG row, BSTR colid, VARIANT value) override;
  HRESULT get_ColumnString(LONG row, LONG col, BSTR* value) override;
  HRESULT put_ColumnString(LONG row, LONG col, BSTR value) override;
  HRESULT get_NameString(LONG row, BSTR colid, BSTR* value) override;
  HRESULT put_NameString(LONG row, BSTR colid, BSTR value) override;
  HRESULT get_OrgValue(LONG row, LONG col, VARIANT* value) override;
  HRESULT get_OrgNameValue(LONG row, BSTR colid, VARIANT* value) override;
  HRESULT get_OrgString(LONG row, LONG col, BSTR* value) override;
  HRESULT get_OrgNameString(LONG row, BSTR colid, BSTR* value) override;
  HRESULT get_EncodeString(LONG row, LONG col, BSTR* value) override;
  HRESULT get_NameEncodeString(LONG row, BSTR colid, BSTR* value) override;
  HRESULT get_RowPosition(LONG* value) override;
  HRESULT put_RowPosition(LONG value) override;
  HRESULT get_NameSum(BSTR colid, LONG start, LONG end, VARIANT* value) override;
  HRESULT get_NameMax(BSTR colid, LONG start, LONG end, VARIANT* value) override;
  HRESULT get_NameMin(BSTR colid, LONG start, LONG end, VARIANT* value) override;
  HRESULT get_NameAvg(BSTR colid, LONG start, LONG end, DOUBLE* value) override;
  HRESULT get_Sum(LONG col, LONG start, LONG end, VARIANT* value) override;
  HRESULT get_Max(LONG col, LONG start, LONG end, VARIANT* value) override;
  HRESULT get_Min(LONG col, LONG start, LONG end, VARIANT* value) override;
  HRESULT get_Avg(LONG col, LONG start, LONG end, DOUBLE* value) override;
  HRESULT get_RealCount(LONG start, LONG end, LONG* value) override;
  HRESULT get_LevelStartRow(LONG row, LONG level, LONG* value) override;
  HRESULT get_LevelEndRow(LONG row, LONG level, LONG* value) override;
  HRESULT get_NextRow(LONG row, LONG offset, LONG* value) override;
  HRESULT get_ErrorRow(LONG n, LONG* value) override;
  HRESULT get_ValueRow(LONG col, BSTR val, LONG* value) override;
  HRESULT get_NameValueRow(BSTR colid, BSTR val, LONG* value) override;
  HRESULT get_SyncData(BOOL* value) override;
  HRESULT get_ErrorCode(LONG* value) override;
  HRESULT get_ErrorMsg(BSTR* value) override;
  HRESULT get_ExportData(LONG startrow, LONG rowcnt, BOOL includeconst, BSTR* value) override;
  HRESULT ImportData(BSTR data) override;
  HRESULT MarkAll() override;
  HRESULT MarkRows(LONG from, LONG to) override;
  HRESULT ClearAllMark() override;
  HRESULT Reset() override;
  HRESULT Append() override;
  HRESULT ResetSubsum() override;
  HRESULT SetDataHeader(BSTR header) override;
  HRESULT AddRow() override;
  HRESULT InsertRow(LONG idx) override;
  HRESULT DeleteRow(LONG idx) override;
  HRESULT DeleteAll() override;
  HRESULT DeleteMarked() override;
  HRESULT ResetStatus() override;
  HRESULT ResetUserStatus() override;
  HRESULT ClearData() override;
  HRESULT ClearAll() override;
  HRESULT Undo(LONG idx) override;
  HRESULT UndoAll() override;
  HRESULT UndoMarked() override;
  HRESULT Sort() override;
  HRESULT Filter() override;
  HRESULT get_ReadyState(LONG* value) override;
  HRESULT put_ReadyState(LONG value) override;
  HRESULT AddDataSink(IUnknown* sink, ULONG com_id) override;
  HRESULT RemoveDataSink(IUnknown* sink) override;
  HRESULT get_EncodeColumns(BSTR* value) override;
  HRESULT put_EncodeColumns(BSTR value) override;
  HRESULT get_Version(BSTR* value) override;
  HRESULT get_SrvErrCode(BSTR type, LONG idx, VARIANT* value) override;
  HRESULT get_SrvErrMsg(BSTR type, LONG idx, BSTR* value) override;
  HRESULT get_SrvErrCount(BSTR type, LONG* value) override;
  HRESULT get_Status(LONG* value) override;
  HRESULT get_StatusDetail(LONG* value) override;
  HRESULT get_TimeOut(LONG* value) override;
  HRESULT put_TimeOut(LONG value) override;
  HRESULT get_ExtProp(BSTR name, BSTR parameter, BSTR* value) override;
  HRESULT put_ExtProp(BSTR name, BSTR parameter, BSTR value) override;
  HRESULT Do(BSTR method, BSTR parameter) override;
  HRESULT ImportXML(BSTR xml_path, BSTR xsl_path, LONG first_row) override;
  HRESULT ExportXML(BSTR export_path, BSTR encoding) override;
  HRESULT SetSendDataHeader(BOOL value) override;
  HRESULT get_SortExpr2(BSTR* value) override;
  HRESULT put_SortExpr2(BSTR value) override;
  HRESULT get_DataHeader(BSTR* value) override;
  HRESULT get_UseEncrypt(BOOL* value) override;
  HRESULT put_UseEncrypt(BOOL value) override;
  HRESULT get_EncryptMethod(BSTR* value) override;
  HRESULT put_EncryptMethod(BSTR value) override;
  HRESULT get_RSAPK(BSTR* value) override;
  HRESULT put_RSAPK(BSTR value) override;
  HRESULT get_EditableSubSumColumn(BOOL* value) override;
  HRESULT put_EditableSubSumColumn(BOOL value) override;
  HRESULT get_RunTimeCheck(BOOL* value) override;
  HRESULT put_RunTimeCheck(BOOL value) override;
  HRESULT get_SizeOverCheck(BOOL* value) override;
  HRESULT put_SizeOverCheck(BOOL value) override;
  HRESULT get_SendUUIDKey(BOOL* value) override;
  HRESULT put_SendUUIDKey(BOOL value) override;
  HRESULT get_UUIDKeyType(LONG* value) override;
  HRESULT put_UUIDKeyType(LONG value) override;

  // ---- IDataSetUBuf ----
  HRESULT GetBuffer(LONG* size, LPSTR* value) override;
  HRESULT GetBuffer2(LONG* size, LPSTR* value, LONG* row_size) override;
  HRESULT SetBuffer2(LONG size, LPSTR value) override;
  HRESULT SetBufferMP(LONG size, LPSTR value, INT c_flag, INT p_type, LONG utf_flag) override;

  // ---- IDataSetUMarks ----
  HRESULT GetMarkedRows(LONG* count, LONG** rows) override;
  // ---- IDataSetUCells ----
  HRESULT ReadRowCells(LONG row, LONG count, const LONG* cols, DataSetCellRef* cells) override;

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // ---- The standard control implementations (plat::ControlBase) ----
  // The property map in persistence order; stream and storage saves write all of it.
  std::span<const plat::ControlProperty> PropertyMap() override;
  IDispatch* PropertyDispatch() override { return static_cast<IDataSetU*>(this); }
  const CLSID& ControlClsid() override { return CLSID_LuDataSetU; }
  std::vector<CLSID> PropertyPageClsids() override { return {CLSID_LuDataSetUPropPage}; }
  IID DefaultEventsIid() override { return DIID__IDataSetUEvents; }
  bool SupportsErrorInfo(REFIID iid) override { return iid == IID_IDataSetU; }
  // The design-time picture: bitmap 101 stretched over the rectangle.
  HRESULT OnDraw(HDC dc, const RECTL& bounds) override;
  // A stream or storage load that succeeded starts the data load, as a bag load does.
  HRESULT OnPropertiesLoaded() override { return Reset(); }

  // ---- IPersistPropertyBag (own load order and save rules) ----
  using plat::ControlBase::Load;
  using plat::ControlBase::Save;
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) override;

  // ---- IOleObject: the site, and the page's site behind it ----
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;

  // The bound security control reported an error (through the security connector).
  HRESULT OnSecurityError();

  // ---- IDataSetLinkHandler (the link of a logical dataset, cookie 1) ----
  HRESULT OnLoadStarted(LONG cookie) override;
  HRESULT OnLayoutChanged(LONG cookie, LONG columncount) override;
  HRESULT OnLoadProcess(LONG cookie, LONG rowcount) override;
  HRESULT OnLoadCompleted(LONG cookie, LONG rowcount) override;
  HRESULT CanRowPosChange(LONG cookie, LONG row, BOOL* change) override;
  HRESULT OnRowPosChanged(LONG cookie, LONG row) override;
  HRESULT OnRowsetChanged(LONG cookie) override;
  HRESULT OnRowStatChanged(LONG cookie, LONG row) override;
  HRESULT OnRowInserted(LONG cookie, LONG row) override;
  HRESULT OnRowDeleted(LONG cookie, LONG row) override;
  HRESULT OnColumnChanged(LONG cookie, LONG row, LONG col) override;
  plat::web::ClientSite* LinkClientSite() override { return site_; }

  // ---- IDataTableOwner, IDataImageOwner ----
  bool FileUploadShareWrite() const override { return file_upload_share_write_; }
  const CDataSettings* DataSettings() override;
  bool IsEncodeColumn(std::u16string_view id) override;
  bool SizeOverCheck() override { return size_over_check_ != 0; }
  bool TakeSendDataHeader() override;
  void FailLoad(int code, std::u16string_view detail) override;
  // A page control's buffer for a URL cell that names it: its buffer image, else its change
  // text.
  int ReadControlBuffer(std::u16string_view id, std::vector<BYTE>* content) override;

  // ---- IRowSetOwner ----
  bool FilterRow(int row) override;
  void ShowFilterError(std::u16string_view message) override;

  // ---- Huge mode (dataset_control_huge.cpp): configuration and the Huge-only steps ----
  int SetRecordType(std::u16string_view type, std::u16string_view option);
  void SetHugeRecordPath(std::u16string_view path);
  void SetHugeRecordFile(std::u16string_view name);
  void StoreSetFileName(std::u16string_view url);
  int AddCacheColumn(std::u16string_view id);
  int RemoveCacheColumn(std::u16string_view id);
  int SetHugeRowRange(std::u16string_view text);
  int SetHugeFilter(std::u16string_view expression);
  void SetHugeFilterMessages(bool on);
  void ClearHugeFilter();
  int ApplyHugeFilter();
  int HugeHasView() const;
  int BuildHugeSubsum();
  int BuildHugeSubsumInView();
  // Completes the spill file after the last part of a load; 0 when it could not be written.
  int StoreFinishWrite();
  int StoreCacheValid();
  int StoreReloadColumns();
  void StoreOpenFullRange();
  void StoreRestoreRange();
  int HugeRowRecordNumber(int row);
  int HugeRowOfRecord(int record);

  // ---- What the load path uses (dataset_load.h) ----
  CDataTableSwitch& Table() { return table_; }
  CDataSinkList& Sinks() { return sinks_; }
  CDataSetEvents& Events() { return events_; }
  // Replaces the load path (tests).
  void SetLoadPath(std::unique_ptr<IDataSetLoadPath> path);
  LONG RowPos() const { return row_pos_; }
  void SetRowPos(LONG pos) { row_pos_ = pos; }
  void SetStatus(LONG status) { status_ = status; }
  std::u16string_view DataIdText() const { return data_id_.view(); }
  UINT PageCodePage() const { return page_code_page_; }
  LONG DataCodePage() const { return data_code_page_; }
  IDataSetU* LinkedDataSet() const { return linked_.get(); }
  const std::vector<CSubsumItem>& SubsumItems() const { return subsum_; }
  bool GroupRowsFirst() const { return group_rows_first_; }
  bool UseFilterOn() const { return use_filter_ != 0; }
  CDataSetServerErrors& ServerErrors() { return server_errors_; }
  // The loads' shared state: notices told, result, the last buffer load's receive kind and
  // structure mark, the URL of the last successful load.
  const CDataSetLoadState& LoadState() const { return load_state_; }

  // Error report: ErrorCode := id, ErrorMsg := "[DSET-id] " + message text (+ LF + detail).
  void ReportError(int id, std::u16string_view detail = {}, bool has_detail = false);
  // Ends a load as failed (Status 2, error, marks, position, notices); 1.
  int FailLoad(int code, std::u16string_view detail, bool* pos_changed);
  // Empties the subtotal items and reads SubsumExpr again; 1 when the list stays empty.
  int ParseSubsumExpr();
  // Inserts the subtotal rows of the items (the old ones must be gone); how many.
  int BuildSubsumRows();
  // Reads GroupExpr into the pivot's column lists; true when they are unusable.
  bool ParseGroupExpr();
  // The rebuild of a logical dataset from its source (dataset_logical.cpp).
  HRESULT ResetLogical();
  // Readies the transfer library and the load path's download once the dataset is placed
  // and has a DataID to load from.
  void PrepareLoads();

  // Dataset XML (dataset_control_xml.cpp). A path resolved against the page's URL; false
  // (result untouched) without a page.
  bool ResolveUrl(std::u16string_view path, std::u16string* result) const;
  // The import's result on the page thread: the table replaced, or the error reported.
  void ApplyXmlImport(CXmlImportResult result);
  // The end of a successful import: filter, sort, subtotals, Status 4, the notices.
  void FinishXmlImport();
  // The export's save dialog; the path becomes the dialog's choice. True when confirmed.
  bool AskXmlSavePath(std::u16string* path);
  bool Importing() const { return xml_import_ != nullptr; }
  // The code page whose messages a load's texts take: the page's messages for a reply in
  // UTF-16 LE or UTF-8, none for UTF-16 BE or UTF-7, else the page code page.
  UINT ReplyMessageCodePage() const;
  // Runs the filter pass, the sort and the subtotal rebuild that follow a load.
  void AfterLoad();
  // Load notices to the sinks, then to script: load started with position 0; layout
  // changed; load progress.
  void NotifyLoadStarted();
  void NotifyLayoutChanged(LONG columns);
  void NotifyLoadProcess(LONG rows);
  // The OnFilter pass over the row list and the filtered list; true when a row moved.
  bool FilterPass();
  // Subtotal rows rebuilt when definitions exist (re-read, remove, build).
  void RebuildSubtotals(bool reread);
  // The group rows of Huge mode over all rows of the row set, in view order when it has one.
  void BuildHugeSubtotalRows();
  // Sort and Filter in Huge mode, and the ExtProp names of Huge mode (false: not one).
  HRESULT HugeSort();
  HRESULT HugeFilter();
  bool PutHugeExtProp(std::u16string_view name, BSTR parameter, BSTR value, HRESULT* result);

  // Request keys of encrypted and keyed requests.
  // A new session key text (formats::NewSessionKeyText).
  static std::string NewSessionKey();
  // The session key wrapped with the RSAPK public key (PKCS#1 v1.5) and base64-encoded;
  // empty when nothing could be encrypted.
  std::string EncryptSessionKey(const std::string& session_key);
  // The X-UUID text: 8-4-4-4-12 for UUIDKeyType 2, else the first 16 hex digits.
  std::u16string NewRequestKey() const;

  // The text of EncodeString.
  static std::u16string EncodeText(std::u16string_view text);

 protected:
  ~CLuDataSetU() override;

 private:
  friend class CControlLoadHost;

  // Save flags, one per property that the property-bag save may write.
  enum SaveFlag : int {
    kSaveDataID = 1 << 0,
    kSaveProtocol = 1 << 1,
    kSaveLogical = 1 << 2,
    kSaveGroupExpr = 1 << 3,
    kSaveSortExpr = 1 << 4,
    kSaveCacheLoad = 1 << 5,
    kSaveReadOnly = 1 << 6,
    kSaveSyncLoad = 1 << 7,
    kSaveUseChangeInfo = 1 << 8,
    kSaveUseFilter = 1 << 9,
    kSaveViewDeletedRow = 1 << 10,
    kSaveUseUpdate = 1 << 11,
    kSaveSubsumExpr = 1 << 12,
    kSaveSortExpr2 = 1 << 13,
  };

  // Notifications.
  void NotifyRowPos(LONG row);          // sinks then script OnRowPosChanged
  void NotifyRowsetAndPos(bool guard);  // S OnRowsetChanged, [guarded] S pos, E ..., E pos
  void NotifyRowsetAndColumn();         // the UndoAll form with OnColumnChanged(pos, 0/"All")
  void NotifyRowsetAndZero();           // S rowset, S pos(0), E rowset, E pos(0)
  void FireDataError(LONG row, std::u16string_view colid);

  // Row checks and helpers (dataset_control_data.cpp).
  enum class LeaveCaller { kOther, kText, kBuffer, kSyncData };
  bool LeaveRowCheck(LeaveCaller caller);
  std::u16string ColumnId(LONG col) const;  // 1-based; "Unknown" when out of range
  std::u16string FirstKeyId() const;
  std::u16string RowDetail(LONG row, LONG col) const;
  std::u16string ColumnDetail(LONG col) const;
  const BYTE* KeptRow() const;  // the current row's record, none for no row or a group row
  LONG PositionOf(const BYTE* kept) const;
  HRESULT CellWrite(LONG row, LONG col, const VARIANT* value, BSTR text);
  HRESULT ConstWrite(LONG col, const VARIANT* value, BSTR text);
  void SubtotalAfterEdit(int row, int column);
  void RemoveEmptyGroups();
  void GroupValuesForNewRow(int new_row, int source_row);
  HRESULT AddOrInsert(LONG idx, bool append);
  int ResolveColumn(BSTR colid) const;  // 0-based, -1 when unknown
  void SplitSortExpr(std::u16string_view text, bool brackets);
  HRESULT Aggregate(int col, LONG start, LONG end, int which, VARIANT* value);
  bool SubsumHasLevel(LONG level) const;
  LONG LevelOf(LONG row_1) const;

  // Workbook loads (dataset_excel.cpp): the "Excel.Application" command through the
  // spreadsheet connection, the "LoadExcelData" command through the workbook reader.
  void LoadExcelFile(std::u16string_view parameter);
  void LoadExcelData(int integer_flag, int narrow_flag);
  void FinishExcelLoad(int rows);
  void CloseExcel();
  void ExcelLoadNotices();

  // Buffer loads (dataset_control_buffer.cpp).
  HRESULT BufferLoadFail();
  // The end of a buffer load: layout (and progress) notices, the after-load passes, the
  // first row current, then the completion as BufferLoadComplete gives it.
  void FinishBufferLoad(bool progress, bool complete);
  // How a buffer load puts the image's rows into the table.
  enum class ImageLoadMode { kReplace, kAppend };
  // A part of a multi-part load (its body without the prefix).
  HRESULT LoadPartImage(const BYTE* data, LONG size, ImageLoadMode mode);
  // Parses an image handed in for the load in `mode`, in place (the caller's bytes stay
  // through the call), with its rows read into `stage` in the same pass where the stage takes
  // them (*staged then). False, the table unchanged, when the image does not hold together.
  bool ParseHandedImage(CDataBuffer& buffer, CImageRowStage& stage, const BYTE* bytes, LONG size,
                        bool prefixed, ImageLoadMode mode, bool* staged);
  HRESULT LoadParsedImage(CDataBuffer* buffer, ImageLoadMode mode, CImageRowStage* stage = nullptr);
  void BufferLoadComplete(bool completed);

  // Properties.
  void SetSaveFlag(int flag) { save_flags_ |= flag; }
  void StoreText(plat::CComBSTR& field, BSTR value);

  // Table, position and state.
  CDataTableSwitch table_;
  LONG row_pos_ = -1;
  LONG status_ = 0;
  LONG ready_state_ = 4;
  LONG timeout_ = 120000;
  LONG error_code_ = 0;
  plat::CComBSTR error_msg_{u""};
  CDataSetServerErrors server_errors_;

  // Properties.
  plat::CComBSTR name_{u""};
  BOOL logical_ = FALSE;
  plat::CComBSTR data_id_{u""};
  plat::CComBSTR data_id_copy_{u""};
  plat::CComBSTR security_id_{u""};
  BOOL read_only_ = FALSE;
  BOOL view_deleted_ = FALSE;
  BOOL sync_load_ = FALSE;
  BOOL cache_load_ = FALSE;
  plat::CComBSTR subsum_expr_{u""};
  plat::CComBSTR group_expr_{u""};
  plat::CComBSTR sort_expr_{u""};
  plat::CComBSTR sort_expr2_{u""};
  BOOL use_filter_ = FALSE;
  BOOL use_update_ = TRUE;
  BOOL use_change_info_ = TRUE;
  SHORT protocol_ = 0;
  plat::CComBSTR encode_columns_{u""};
  CStrArray encode_list_;
  BOOL use_encrypt_ = FALSE;
  plat::CComBSTR encrypt_method_{u""};
  plat::CComBSTR rsapk_{u""};
  BOOL run_time_check_ = 0;
  BOOL editable_subsum_ = FALSE;
  BOOL size_over_check_ = 0;
  BOOL send_uuid_key_ = 0;
  LONG uuid_key_type_ = 1;
  BOOL send_data_header_ = 0;
  int save_flags_ = 0;

  // Extension settings.
  bool save_data_ = false;
  bool ignore_i8_at_sum_ = false;
  bool sync_data_event_ = true;
  bool file_upload_share_write_ = false;
  bool group_rows_first_ = false;
  bool reject_find_filtered_ = false;
  bool sync_utf_flag_ = false;
  bool ignore_huge_file_ = false;
  bool write_binary_ = false;
  std::u16string write_binary_target_;
  int import_start_ = -1, import_count_ = -1, import_position_ = -1;
  LONG excel_read_count_ = 0;
  CExcelApp excel_;          // the control's own connection
  bool excel_open_ = false;  // it holds an open workbook
  std::u16string excel_path_;
  std::u16string excel_sheet_;
  int excel_first_row_ = 0;
  int excel_first_column_ = 0;
  int excel_options_ = 0;

  // Subtotal definitions, and the pivot's column lists.
  std::vector<CSubsumItem> subsum_;
  CGroupExpr group_;

  // Code pages and data settings.
  UINT page_code_page_ = 0;
  LONG data_code_page_ = -1;
  LONG wide_data_ = 0;
  CDataSettings data_settings_;

  // The state the buffer loads and the load road share.
  CDataSetLoadState load_state_;

  // Peers.
  plat::web::ClientSite* site_ = nullptr;
  CDataSetLink* link_ = nullptr;  // holds the link's owner reference while it exists
  plat::CComPtr<IDataSetU> linked_;
  // Binds the security control named by SecurityID; its provider is security_connector_'s.
  plat::CComPtr<CSecurityConnector> security_connector_;
  VARIANT_BOOL security_ready_ = VARIANT_FALSE;

  // Notifications.
  CDataSinkList sinks_;
  plat::ConnectionPointList points_;
  plat::ConnectionPoint<IDispatch>* event_point_ = nullptr;
  CDataSetEvents events_;

  CMsgResource messages_;
  CCodePageHelper code_pages_;
  std::unique_ptr<IDataSetLoadPath> load_path_;
  // The running XML import (stopped and joined first when the control goes).
  std::unique_ptr<CXmlImportJob> xml_import_;
  LONG xml_progress_step_ = 0;
};
