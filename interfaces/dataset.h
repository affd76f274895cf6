// The dataset's interfaces as page script and bound controls see them: the dual IDataSetU
// (data surface, properties, sinks, extension members), the buffer interface IDataSetUBuf
// through which other controls exchange whole datasets, the row reader IDataSetUCells, the
// notify interface IDataSetUNotify that every bound control implements, and the dispids of
// the script events _IDataSetUEvents.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// Called by the dataset through the virtual table (not through IDispatch). Rows and columns
// are 1-based; row 0 means no row (OnRowPosChanged) or a constant value (OnColumnChanged),
// col 0 the whole row.
struct IDataSetUNotify : IDispatch {
  virtual HRESULT OnLoadStarted() = 0;
  virtual HRESULT OnLayoutChanged(LONG columncount) = 0;
  virtual HRESULT OnLoadProcess(LONG rowcount) = 0;
  virtual HRESULT OnLoadCompleted(LONG rowcount) = 0;
  virtual HRESULT CanRowPosChange(LONG row, BOOL* change) = 0;
  virtual HRESULT OnRowPosChanged(LONG row) = 0;
  virtual HRESULT OnRowsetChanged() = 0;
  virtual HRESULT OnRowStatChanged(LONG row) = 0;
  virtual HRESULT OnRowInserted(LONG row) = 0;
  virtual HRESULT OnRowDeleted(LONG row) = 0;
  virtual HRESULT OnColumnChanged(LONG row, LONG col) = 0;
};
PLAT_INTERFACE_IID(IDataSetUNotify, IDispatch, "D88C0DC9-32CE-42EB-8101-C3881BD62B8C");
constexpr IID IID_IDataSetUNotify = plat::iid_of<IDataSetUNotify>();

constexpr DISPID DISPID_IDataSetUNotify_OnLoadStarted = 1;
constexpr DISPID DISPID_IDataSetUNotify_OnLayoutChanged = 2;
constexpr DISPID DISPID_IDataSetUNotify_OnLoadProcess = 3;
constexpr DISPID DISPID_IDataSetUNotify_OnLoadCompleted = 4;
constexpr DISPID DISPID_IDataSetUNotify_CanRowPosChange = 0xb;
constexpr DISPID DISPID_IDataSetUNotify_OnRowPosChanged = 0xc;
constexpr DISPID DISPID_IDataSetUNotify_OnRowStatChanged = 0x14;
constexpr DISPID DISPID_IDataSetUNotify_OnRowsetChanged = 0x15;
constexpr DISPID DISPID_IDataSetUNotify_OnRowInserted = 0x16;
constexpr DISPID DISPID_IDataSetUNotify_OnRowDeleted = 0x17;
constexpr DISPID DISPID_IDataSetUNotify_OnColumnChanged = 0x18;

// The script event interface (dispatch only); events go to IDispatch sinks advised on this
// IID. CanRowPosChange and OnFilter answer a BOOL through the result of Invoke.
struct _IDataSetUEvents;
constexpr IID DIID__IDataSetUEvents = plat::GuidFromLiteral("0AF5D76B-8F90-4D61-97FE-27FFC79F9528");

constexpr DISPID DISPID_DataSetEvent_OnReadyStateChange = -609;
constexpr DISPID DISPID_DataSetEvent_OnLoadStarted = 1;
constexpr DISPID DISPID_DataSetEvent_OnLayoutChanged = 2;
constexpr DISPID DISPID_DataSetEvent_OnLoadProcess = 3;
constexpr DISPID DISPID_DataSetEvent_OnLoadCompleted = 4;
constexpr DISPID DISPID_DataSetEvent_OnLoadError = 5;
constexpr DISPID DISPID_DataSetEvent_OnDataError = 6;  // (row, colid)
constexpr DISPID DISPID_DataSetEvent_CanRowPosChange = 0xb;
constexpr DISPID DISPID_DataSetEvent_OnRowPosChanged = 0xc;
constexpr DISPID DISPID_DataSetEvent_OnRowsetChanged = 0x15;
constexpr DISPID DISPID_DataSetEvent_OnRowInserted = 0x16;
constexpr DISPID DISPID_DataSetEvent_OnRowDeleted = 0x17;
constexpr DISPID DISPID_DataSetEvent_OnColumnChanged = 0x18;  // (row, colid)
constexpr DISPID DISPID_DataSetEvent_OnFilter = 0x1f;
constexpr DISPID DISPID_DataSetEvent_OnLoadExcelSuccess = 0x20;

// Whole-dataset exchange. Buffers are task-allocator blocks: the caller frees what the Get
// members return; the Set members only read.
struct IDataSetUBuf : IUnknown {
  // The dataset as narrow change text.
  virtual HRESULT GetBuffer(LONG* size, LPSTR* value) = 0;
  // The buffer image and the number of rows written.
  virtual HRESULT GetBuffer2(LONG* size, LPSTR* value, LONG* row_size) = 0;
  virtual HRESULT SetBuffer2(LONG size, LPSTR value) = 0;
  // One part of a multi-part load.
  virtual HRESULT SetBufferMP(LONG size, LPSTR value, INT c_flag, INT p_type, LONG utf_flag) = 0;
};
PLAT_INTERFACE_IID(IDataSetUBuf, IUnknown, "515CBDDF-AB64-4436-A7AC-6C804B37FC70");
constexpr IID IID_IDataSetUBuf = plat::iid_of<IDataSetUBuf>();

// The marked rows at once, for a bound control that follows the marks: a few marked rows
// among many are learnt without a RowMark call per row.
struct IDataSetUMarks : IUnknown {
  // The 1-based rows of the row list whose RowMark is 1, ascending, in a task-allocator block
  // the caller frees (null when there are none). E_NOTIMPL when the dataset can only tell by
  // reading every row's mark (the caller reads them).
  virtual HRESULT GetMarkedRows(LONG* count, LONG** rows) = 0;
};
PLAT_INTERFACE_IID(IDataSetUMarks, IUnknown, "358E9B24-0551-4078-A73F-805E53D7CC1F");
constexpr IID IID_IDataSetUMarks = plat::iid_of<IDataSetUMarks>();

// One cell read in place through IDataSetUCells: the value get_ColumnValue gives, with a text
// pointing into the dataset instead of a copy.
struct DataSetCellRef {
  VARTYPE vt = VT_EMPTY;          // VT_EMPTY, VT_BSTR, VT_I4, VT_I8 or VT_R8
  const OLECHAR* text = nullptr;  // VT_BSTR: the text, ended by a zero
  LONGLONG integer = 0;           // VT_I4, VT_I8
  DOUBLE number = 0;              // VT_R8
};

// Whole-row reads for controls that walk every cell (the text exports): one call per row, no
// variant or text copy per cell.
struct IDataSetUCells : IUnknown {
  // The cells of columns cols[0..count) (1-based) of row `row` (1-based, among all rows), as
  // get_ColumnValue reads them: a text stays valid until the dataset's rows change. S_FALSE
  // when the row is not there (cells of data columns then VT_EMPTY, as get_ColumnValue gives);
  // E_INVALIDARG for a row below 1; E_NOTIMPL when the rows are not held in memory (Huge
  // mode): read them one by one.
  virtual HRESULT ReadRowCells(LONG row, LONG count, const LONG* cols, DataSetCellRef* cells) = 0;
};
PLAT_INTERFACE_IID(IDataSetUCells, IUnknown, "80620608-BF98-4822-A922-CBA2077275D0");

// The data surface. Rows and columns are 1-based; a negative row -n addresses entry n-1 of
// the filtered list. Members in virtual-table order.
struct IDataSetU : IDispatch {
  virtual HRESULT get_Name(BSTR* value) = 0;
  virtual HRESULT put_Name(BSTR value) = 0;
  virtual HRESULT get_Text(BSTR* value) = 0;
  virtual HRESULT get_Logical(BOOL* value) = 0;
  virtual HRESULT put_Logical(BOOL value) = 0;
  virtual HRESULT get_DataID(BSTR* value) = 0;
  virtual HRESULT put_DataID(BSTR value) = 0;
  virtual HRESULT get_Protocol(SHORT* value) = 0;
  virtual HRESULT put_Protocol(SHORT value) = 0;
  virtual HRESULT get_ReadOnly(BOOL* value) = 0;
  virtual HRESULT put_ReadOnly(BOOL value) = 0;
  virtual HRESULT get_ViewDeletedRow(BOOL* value) = 0;
  virtual HRESULT put_ViewDeletedRow(BOOL value) = 0;
  virtual HRESULT get_SyncLoad(BOOL* value) = 0;
  virtual HRESULT put_SyncLoad(BOOL value) = 0;
  virtual HRESULT get_CacheLoad(BOOL* value) = 0;
  virtual HRESULT put_CacheLoad(BOOL value) = 0;
  virtual HRESULT get_SecurityID(BSTR* value) = 0;
  virtual HRESULT put_SecurityID(BSTR value) = 0;
  virtual HRESULT get_SubsumExpr(BSTR* value) = 0;
  virtual HRESULT put_SubsumExpr(BSTR value) = 0;
  virtual HRESULT get_GroupExpr(BSTR* value) = 0;
  virtual HRESULT put_GroupExpr(BSTR value) = 0;
  virtual HRESULT get_SortExpr(BSTR* value) = 0;
  virtual HRESULT put_SortExpr(BSTR value) = 0;
  virtual HRESULT get_UseFilter(BOOL* value) = 0;
  virtual HRESULT put_UseFilter(BOOL value) = 0;
  virtual HRESULT get_UseUpdate(BOOL* value) = 0;
  virtual HRESULT put_UseUpdate(BOOL value) = 0;
  virtual HRESULT get_UseChangeInfo(BOOL* value) = 0;
  virtual HRESULT put_UseChangeInfo(BOOL value) = 0;
  virtual HRESULT get_IsUpdated(BOOL* value) = 0;
  virtual HRESULT get_ColumnIndex(BSTR colid, LONG* value) = 0;
  virtual HRESULT get_CountColumn(LONG* value) = 0;
  virtual HRESULT get_ColumnID(LONG idx, BSTR* value) = 0;
  virtual HRESULT get_ColumnType(LONG idx, LONG* value) = 0;
  virtual HRESULT get_ColumnProp(LONG idx, LONG* value) = 0;
  virtual HRESULT get_ColumnSize(LONG idx, LONG* value) = 0;
  virtual HRESULT get_ColumnDec(LONG idx, LONG* value) = 0;
  virtual HRESULT get_CountIndex(LONG* value) = 0;
  virtual HRESULT get_IndexID(LONG idx, BSTR* value) = 0;
  virtual HRESULT get_IndexDirect(LONG idx, LONG* value) = 0;
  virtual HRESULT get_CountKey(LONG* value) = 0;
  virtual HRESULT get_KeyID(LONG idx, BSTR* value) = 0;
  virtual HRESULT get_CountRow(LONG* value) = 0;
  virtual HRESULT get_CountFiltered(LONG* value) = 0;
  virtual HRESULT get_RowStatus(LONG row, LONG* value) = 0;
  virtual HRESULT get_SysStatus(LONG row, LONG* value) = 0;
  virtual HRESULT get_RowLevel(LONG row, LONG* value) = 0;
  virtual HRESULT get_UserStatus(LONG row, LONG* value) = 0;
  virtual HRESULT put_UserStatus(LONG row, LONG value) = 0;
  virtual HRESULT get_RWStatus(LONG row, LONG col, LONG* value) = 0;
  virtual HRESULT get_NameStatus(LONG row, BSTR colid, LONG* value) = 0;
  virtual HRESULT get_RowMark(LONG row, LONG* value) = 0;
  virtual HRESULT put_RowMark(LONG row, LONG value) = 0;
  virtual HRESULT get_ConstValue(LONG col, VARIANT* value) = 0;
  virtual HRESULT put_ConstValue(LONG col, VARIANT value) = 0;
  virtual HRESULT get_ConstString(LONG col, BSTR* value) = 0;
  virtual HRESULT put_ConstString(LONG col, BSTR value) = 0;
  virtual HRESULT get_ColumnValue(LONG row, LONG col, VARIANT* value) = 0;
  virtual HRESULT put_ColumnValue(LONG row, LONG col, VARIANT value) = 0;
  virtual HRESULT get_NameValue(LONG row, BSTR colid, VARIANT* value) = 0;
  virtual HRESULT put_NameValue(LONG row, BSTR colid, VARIANT value) = 0;
  virtual HRESULT get_ColumnString(LONG row, LONG col, BSTR* value) = 0;
  virtual HRESULT put_ColumnString(LONG row, LONG col, BSTR value) = 0;
  virtual HRESULT get_NameString(LONG row, BSTR colid, BSTR* value) = 0;
  virtual HRESULT put_NameString(LONG row, BSTR colid, BSTR value) = 0;
  virtual HRESULT get_OrgValue(LONG row, LONG col, VARIANT* value) = 0;
  virtual HRESULT get_OrgNameValue(LONG row, BSTR colid, VARIANT* value) = 0;
  virtual HRESULT get_OrgString(LONG row, LONG col, BSTR* value) = 0;
  virtual HRESULT get_OrgNameString(LONG row, BSTR colid, BSTR* value) = 0;
  virtual HRESULT get_EncodeString(LONG row, LONG col, BSTR* value) = 0;
  virtual HRESULT get_NameEncodeString(LONG row, BSTR colid, BSTR* value) = 0;
  virtual HRESULT get_RowPosition(LONG* value) = 0;
  virtual HRESULT put_RowPosition(LONG value) = 0;
  virtual HRESULT get_NameSum(BSTR colid, LONG start, LONG end, VARIANT* value) = 0;
  virtual HRESULT get_NameMax(BSTR colid, LONG start, LONG end, VARIANT* value) = 0;
  virtual HRESULT get_NameMin(BSTR colid, LONG start, LONG end, VARIANT* value) = 0;
  virtual HRESULT get_NameAvg(BSTR colid, LONG start, LONG end, DOUBLE* value) = 0;
  virtual HRESULT get_Sum(LONG col, LONG start, LONG end, VARIANT* value) = 0;
  virtual HRESULT get_Max(LONG col, LONG start, LONG end, VARIANT* value) = 0;
  virtual HRESULT get_Min(LONG col, LONG start, LONG end, VARIANT* value) = 0;
  virtual HRESULT get_Avg(LONG col, LONG start, LONG end, DOUBLE* value) = 0;
  virtual HRESULT get_RealCount(LONG start, LONG end, LONG* value) = 0;
  virtual HRESULT get_LevelStartRow(LONG row, LONG level, LONG* value) = 0;
  virtual HRESULT get_LevelEndRow(LONG row, LONG level, LONG* value) = 0;
  virtual HRESULT get_NextRow(LONG row, LONG offset, LONG* value) = 0;
  virtual HRESULT get_ErrorRow(LONG n, LONG* value) = 0;
  virtual HRESULT get_ValueRow(LONG col, BSTR val, LONG* value) = 0;
  virtual HRESULT get_NameValueRow(BSTR colid, BSTR val, LONG* value) = 0;
  virtual HRESULT get_SyncData(BOOL* value) = 0;
  virtual HRESULT get_ErrorCode(LONG* value) = 0;
  virtual HRESULT get_ErrorMsg(BSTR* value) = 0;
  virtual HRESULT get_ExportData(LONG startrow, LONG rowcnt, BOOL includeconst, BSTR* value) = 0;
  virtual HRESULT ImportData(BSTR data) = 0;
  virtual HRESULT MarkAll() = 0;
  virtual HRESULT MarkRows(LONG from, LONG to) = 0;
  virtual HRESULT ClearAllMark() = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Append() = 0;
  virtual HRESULT ResetSubsum() = 0;
  virtual HRESULT SetDataHeader(BSTR header) = 0;
  virtual HRESULT AddRow() = 0;
  virtual HRESULT InsertRow(LONG idx) = 0;
  virtual HRESULT DeleteRow(LONG idx) = 0;
  virtual HRESULT DeleteAll() = 0;
  virtual HRESULT DeleteMarked() = 0;
  virtual HRESULT ResetStatus() = 0;
  virtual HRESULT ResetUserStatus() = 0;
  virtual HRESULT ClearData() = 0;
  virtual HRESULT ClearAll() = 0;
  virtual HRESULT Undo(LONG idx) = 0;
  virtual HRESULT UndoAll() = 0;
  virtual HRESULT UndoMarked() = 0;
  virtual HRESULT Sort() = 0;
  virtual HRESULT Filter() = 0;
  virtual HRESULT get_ReadyState(LONG* value) = 0;
  virtual HRESULT put_ReadyState(LONG value) = 0;
  virtual HRESULT AddDataSink(IUnknown* sink, ULONG com_id) = 0;
  virtual HRESULT RemoveDataSink(IUnknown* sink) = 0;
  virtual HRESULT get_EncodeColumns(BSTR* value) = 0;
  virtual HRESULT put_EncodeColumns(BSTR value) = 0;
  virtual HRESULT get_Version(BSTR* value) = 0;
  virtual HRESULT get_SrvErrCode(BSTR type, LONG idx, VARIANT* value) = 0;
  virtual HRESULT get_SrvErrMsg(BSTR type, LONG idx, BSTR* value) = 0;
  virtual HRESULT get_SrvErrCount(BSTR type, LONG* value) = 0;
  virtual HRESULT get_Status(LONG* value) = 0;
  virtual HRESULT get_StatusDetail(LONG* value) = 0;
  virtual HRESULT get_TimeOut(LONG* value) = 0;
  virtual HRESULT put_TimeOut(LONG value) = 0;
  virtual HRESULT get_ExtProp(BSTR name, BSTR parameter, BSTR* value) = 0;
  virtual HRESULT put_ExtProp(BSTR name, BSTR parameter, BSTR value) = 0;
  virtual HRESULT Do(BSTR method, BSTR parameter) = 0;
  virtual HRESULT ImportXML(BSTR xml_path, BSTR xsl_path, LONG first_row) = 0;
  virtual HRESULT ExportXML(BSTR export_path, BSTR encoding) = 0;
  virtual HRESULT SetSendDataHeader(BOOL value) = 0;
  virtual HRESULT get_SortExpr2(BSTR* value) = 0;
  virtual HRESULT put_SortExpr2(BSTR value) = 0;
  virtual HRESULT get_DataHeader(BSTR* value) = 0;
  virtual HRESULT get_UseEncrypt(BOOL* value) = 0;
  virtual HRESULT put_UseEncrypt(BOOL value) = 0;
  virtual HRESULT get_EncryptMethod(BSTR* value) = 0;
  virtual HRESULT put_EncryptMethod(BSTR value) = 0;
  virtual HRESULT get_RSAPK(BSTR* value) = 0;
  virtual HRESULT put_RSAPK(BSTR value) = 0;
  virtual HRESULT get_EditableSubSumColumn(BOOL* value) = 0;
  virtual HRESULT put_EditableSubSumColumn(BOOL value) = 0;
  virtual HRESULT get_RunTimeCheck(BOOL* value) = 0;
  virtual HRESULT put_RunTimeCheck(BOOL value) = 0;
  virtual HRESULT get_SizeOverCheck(BOOL* value) = 0;
  virtual HRESULT put_SizeOverCheck(BOOL value) = 0;
  virtual HRESULT get_SendUUIDKey(BOOL* value) = 0;
  virtual HRESULT put_SendUUIDKey(BOOL value) = 0;
  virtual HRESULT get_UUIDKeyType(LONG* value) = 0;
  virtual HRESULT put_UUIDKeyType(LONG value) = 0;
};
PLAT_INTERFACE_IID(IDataSetU, IDispatch, "82554850-2B8C-40EC-A44F-B48E210EE6CB");
constexpr IID IID_IDataSetU = plat::iid_of<IDataSetU>();

// Dispids of IDataSetU.
constexpr DISPID DISPID_IDataSetU_Name = static_cast<DISPID>(0x80010000);
constexpr DISPID DISPID_IDataSetU_Text = -517;
constexpr DISPID DISPID_IDataSetU_Logical = 1;
constexpr DISPID DISPID_IDataSetU_DataID = 2;
constexpr DISPID DISPID_IDataSetU_SecurityID = 3;
constexpr DISPID DISPID_IDataSetU_ReadOnly = 4;
constexpr DISPID DISPID_IDataSetU_ViewDeletedRow = 5;
constexpr DISPID DISPID_IDataSetU_SyncLoad = 6;
constexpr DISPID DISPID_IDataSetU_CacheLoad = 7;
constexpr DISPID DISPID_IDataSetU_Status = 8;
constexpr DISPID DISPID_IDataSetU_StatusDetail = 9;
constexpr DISPID DISPID_IDataSetU_SubsumExpr = 0xa;
constexpr DISPID DISPID_IDataSetU_GroupExpr = 0xb;
constexpr DISPID DISPID_IDataSetU_SortExpr = 0xc;
constexpr DISPID DISPID_IDataSetU_UseFilter = 0xd;
constexpr DISPID DISPID_IDataSetU_UseUpdate = 0xe;
constexpr DISPID DISPID_IDataSetU_UseChangeInfo = 0xf;
constexpr DISPID DISPID_IDataSetU_IsUpdated = 0x14;
constexpr DISPID DISPID_IDataSetU_CountIndex = 0x15;
constexpr DISPID DISPID_IDataSetU_IndexID = 0x17;
constexpr DISPID DISPID_IDataSetU_IndexDirect = 0x19;
constexpr DISPID DISPID_IDataSetU_CountKey = 0x1a;
constexpr DISPID DISPID_IDataSetU_KeyID = 0x1b;
constexpr DISPID DISPID_IDataSetU_ColumnIndex = 0x28;
constexpr DISPID DISPID_IDataSetU_CountColumn = 0x29;
constexpr DISPID DISPID_IDataSetU_ColumnID = 0x2b;
constexpr DISPID DISPID_IDataSetU_ColumnType = 0x2d;
constexpr DISPID DISPID_IDataSetU_ColumnProp = 0x2e;
constexpr DISPID DISPID_IDataSetU_ColumnSize = 0x2f;
constexpr DISPID DISPID_IDataSetU_ColumnDec = 0x30;
constexpr DISPID DISPID_IDataSetU_CountRow = 0x33;
constexpr DISPID DISPID_IDataSetU_CountFiltered = 0x34;
constexpr DISPID DISPID_IDataSetU_RowLevel = 0x3c;
constexpr DISPID DISPID_IDataSetU_RowStatus = 0x3d;
constexpr DISPID DISPID_IDataSetU_RWStatus = 0x3e;
constexpr DISPID DISPID_IDataSetU_NameStatus = 0x3f;
constexpr DISPID DISPID_IDataSetU_RowMark = 0x40;
constexpr DISPID DISPID_IDataSetU_SysStatus = 0x41;
constexpr DISPID DISPID_IDataSetU_UserStatus = 0x42;
constexpr DISPID DISPID_IDataSetU_ConstValue = 0x47;
constexpr DISPID DISPID_IDataSetU_ConstString = 0x48;
constexpr DISPID DISPID_IDataSetU_ColumnValue = 0x49;
constexpr DISPID DISPID_IDataSetU_NameValue = 0x4a;
constexpr DISPID DISPID_IDataSetU_ColumnString = 0x4b;
constexpr DISPID DISPID_IDataSetU_NameString = 0x4c;
constexpr DISPID DISPID_IDataSetU_OrgValue = 0x4d;
constexpr DISPID DISPID_IDataSetU_OrgNameValue = 0x4e;
constexpr DISPID DISPID_IDataSetU_OrgString = 0x4f;
constexpr DISPID DISPID_IDataSetU_OrgNameString = 0x50;
constexpr DISPID DISPID_IDataSetU_EncodeString = 0x51;
constexpr DISPID DISPID_IDataSetU_NameEncodeString = 0x52;
constexpr DISPID DISPID_IDataSetU_RowPosition = 0x55;
constexpr DISPID DISPID_IDataSetU_LevelStartRow = 0x56;
constexpr DISPID DISPID_IDataSetU_LevelEndRow = 0x57;
constexpr DISPID DISPID_IDataSetU_NextRow = 0x58;
constexpr DISPID DISPID_IDataSetU_NameSum = 0x5b;
constexpr DISPID DISPID_IDataSetU_NameMax = 0x5c;
constexpr DISPID DISPID_IDataSetU_NameMin = 0x5d;
constexpr DISPID DISPID_IDataSetU_NameAvg = 0x5e;
constexpr DISPID DISPID_IDataSetU_Sum = 0x60;
constexpr DISPID DISPID_IDataSetU_Max = 0x61;
constexpr DISPID DISPID_IDataSetU_Min = 0x62;
constexpr DISPID DISPID_IDataSetU_Avg = 0x63;
constexpr DISPID DISPID_IDataSetU_RealCount = 0x64;
constexpr DISPID DISPID_IDataSetU_ErrorRow = 0x65;
constexpr DISPID DISPID_IDataSetU_ValueRow = 0x66;
constexpr DISPID DISPID_IDataSetU_NameValueRow = 0x67;
constexpr DISPID DISPID_IDataSetU_EncryptMethod = 0x6b;
constexpr DISPID DISPID_IDataSetU_UseEncrypt = 0x6c;
constexpr DISPID DISPID_IDataSetU_RSAPK = 0x6d;
constexpr DISPID DISPID_IDataSetU_SyncData = 0x6e;
constexpr DISPID DISPID_IDataSetU_ErrorCode = 0x6f;
constexpr DISPID DISPID_IDataSetU_ErrorMsg = 0x70;
constexpr DISPID DISPID_IDataSetU_RunTimeCheck = 0x71;
constexpr DISPID DISPID_IDataSetU_SizeOverCheck = 0x72;
constexpr DISPID DISPID_IDataSetU_SendUUIDKey = 0x73;
constexpr DISPID DISPID_IDataSetU_UUIDKeyType = 0x74;
constexpr DISPID DISPID_IDataSetU_MarkAll = 0xbf;
constexpr DISPID DISPID_IDataSetU_MarkRows = 0xc0;
constexpr DISPID DISPID_IDataSetU_ClearAllMark = 0xc7;
constexpr DISPID DISPID_IDataSetU_Reset = 0xc8;
constexpr DISPID DISPID_IDataSetU_Append = 0xc9;
constexpr DISPID DISPID_IDataSetU_SetDataHeader = 0xca;
constexpr DISPID DISPID_IDataSetU_ResetSubsum = 0xcb;
constexpr DISPID DISPID_IDataSetU_Protocol = 0xcc;
constexpr DISPID DISPID_IDataSetU_SrvErrCode = 0xcd;
constexpr DISPID DISPID_IDataSetU_SrvErrMsg = 0xce;
constexpr DISPID DISPID_IDataSetU_SrvErrCount = 0xcf;
constexpr DISPID DISPID_IDataSetU_AddRow = 0xd3;
constexpr DISPID DISPID_IDataSetU_InsertRow = 0xd4;
constexpr DISPID DISPID_IDataSetU_DeleteRow = 0xd5;
constexpr DISPID DISPID_IDataSetU_DeleteAll = 0xd6;
constexpr DISPID DISPID_IDataSetU_DeleteMarked = 0xd7;
constexpr DISPID DISPID_IDataSetU_ResetStatus = 0xdd;
constexpr DISPID DISPID_IDataSetU_ClearData = 0xde;
constexpr DISPID DISPID_IDataSetU_ClearAll = 0xdf;
constexpr DISPID DISPID_IDataSetU_ResetUserStatus = 0xe0;
constexpr DISPID DISPID_IDataSetU_Undo = 0xe7;
constexpr DISPID DISPID_IDataSetU_UndoAll = 0xe8;
constexpr DISPID DISPID_IDataSetU_UndoMarked = 0xe9;
constexpr DISPID DISPID_IDataSetU_Sort = 0xfb;
constexpr DISPID DISPID_IDataSetU_Filter = 0xfc;
constexpr DISPID DISPID_IDataSetU_ExtProp = 0x105;
constexpr DISPID DISPID_IDataSetU_Do = 0x106;
constexpr DISPID DISPID_IDataSetU_ImportXML = 0x108;
constexpr DISPID DISPID_IDataSetU_ExportXML = 0x109;
constexpr DISPID DISPID_IDataSetU_DataHeader = 0x10a;
constexpr DISPID DISPID_IDataSetU_EditableSubSumColumn = 0x10b;
constexpr DISPID DISPID_IDataSetU_SetSendDataHeader = 0x10c;
constexpr DISPID DISPID_IDataSetU_TimeOut = 0x10f;
constexpr DISPID DISPID_IDataSetU_AddDataSink = 0x12c;
constexpr DISPID DISPID_IDataSetU_RemoveDataSink = 0x12d;
constexpr DISPID DISPID_IDataSetU_ExportData = 0x191;
constexpr DISPID DISPID_IDataSetU_ImportData = 0x192;
constexpr DISPID DISPID_IDataSetU_SortExpr2 = 0x1f8;
constexpr DISPID DISPID_IDataSetU_EncodeColumns = 0x258;
constexpr DISPID DISPID_IDataSetU_Version = 0x2bc;
constexpr DISPID DISPID_IDataSetU_ReadyState = -525;
