// The dataset's data table: typed columns, constant values, and rows kept as flat records of
// fixed size with a status header, pre-edit copies of updated rows, deleted and filtered rows
// set aside. The dataset control, the row set of Huge mode and the loaders all work on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dataset/table/data_table_owner.h"
#include "dataset/table/excel_app.h"
#include "dataset/table/record_pool.h"
#include "platform/com/bstr.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"
#include "platform/office/xls_book.h"

// The first 12 bytes of every row record. The row store writes records to its spill file
// byte for byte, so the header keeps this size and these offsets:
//   offset width meaning
//   0      2     system status (RowStatusCode)
//   2      2     user status, set by the page
//   4      4     link: 0 none, else the 1-based number of the table's link entry that pairs
//                a row with its pre-edit copy (both records carry the same number)
//   8      2     mark, 0 or 1
//   10     2     level: 0 for data rows, the group level for group rows
struct RowHeader {
  int16_t sys_status;
  int16_t user_status;
  uint32_t link;
  int16_t mark;
  int16_t level;
};
static_assert(sizeof(RowHeader) == 12);
static_assert(offsetof(RowHeader, link) == 4 && offsetof(RowHeader, mark) == 8 &&
              offsetof(RowHeader, level) == 10);

// One column. The two further words are carried along (also into the row store's column
// table) and have no use in the table itself.
struct CColumnInfo {
  plat::CComBSTR id;
  int32_t type = 0;
  int32_t kind = 0;
  int32_t size = 0;
  int32_t decimals = 0;
  int32_t width = 0;   // bytes of the cell in the row record; for a constant, of its value text
  int32_t offset = 0;  // cell offset in the row record; for a constant, its constant-list index
  int32_t word1 = -1;
  int32_t word2 = 0;
};

// One entry of the index list (sort order) or of the key list.
struct CTableKey {
  plat::CComBSTR id;
  int32_t column = -1;  // -1 while no column has the id
  int32_t type = 0;
  int32_t offset = -1;
  int32_t direction = 1;  // 1 ascending, -1 descending
};

// A growing narrow-text block in task-allocator memory, owned by the caller. `used` never
// counts the NUL that every append leaves behind.
struct CTextBlockA {
  char* data = nullptr;
  int32_t used = 0;
  int32_t capacity = 0;
};

class CRowSet;
struct DataSetCellRef;

class CDataTable {
 public:
  // Column types.
  static constexpr int32_t kTypeString = 1;
  static constexpr int32_t kTypeInt = 2;
  static constexpr int32_t kTypeDecimal = 3;
  static constexpr int32_t kTypeDate = 4;
  static constexpr int32_t kTypeUrl = 5;
  static constexpr int32_t kTypeChar = 8;
  static constexpr int32_t kTypeBigInt = 9;
  // The number types (sums, subtotals, right-aligned text).
  static constexpr bool IsNumberType(int32_t type) {
    return type == kTypeInt || type == kTypeDecimal || type == kTypeBigInt;
  }
  // Column kinds.
  static constexpr int32_t kKindNormal = 0;
  static constexpr int32_t kKindConstant = 1;
  static constexpr int32_t kKindKeyValue = 2;
  static constexpr int32_t kKindSequence = 3;
  static constexpr int32_t kKindNotNull = 4;
  static constexpr int32_t kKindReference = 5;
  // System status of a row.
  static constexpr int16_t kRowNormal = 0;
  static constexpr int16_t kRowInserted = 1;
  static constexpr int16_t kRowDeleted = 2;
  static constexpr int16_t kRowUpdated = 3;
  static constexpr int16_t kRowGroup = 4;
  // Results of the cell and constant writers.
  static constexpr int kWriteChanged = 1;
  static constexpr int kWriteUnchanged = 0;
  static constexpr int kWriteBadColumn = -2;
  static constexpr int kWriteBadRow = -3;
  static constexpr int kWriteKeyRefused = -4;  // also: constant refused, table holds loaded rows
  static constexpr int kWriteConstant = -5;    // also: SetConstStringA on a non-constant column
  static constexpr int kWriteNotConstant = -6;
  static constexpr int kWriteGroupRow = -7;
  static constexpr int kWriteNoCell = -8;
  // Results of the narrow text writers.
  static constexpr int kTextOutOfMemory = -100;  // narrow text writers
  static constexpr int kTextAttachFailed = -1;   // narrow text writers: URL file or control

  static constexpr int kScratchUnits = 8192;

  explicit CDataTable(IDataTableOwner* owner = nullptr);
  virtual ~CDataTable();
  CDataTable(const CDataTable&) = delete;
  CDataTable& operator=(const CDataTable&) = delete;

  // ---- Virtual operations, in slot order. ----
  // Rows and columns count from 0; the ...Filtered forms address the filtered list. An out
  // BSTR is freed before the new one is stored; an out VARIANT must be initialised and is
  // cleared before the value is stored. Results are the integer codes above, never throws.
  virtual void OnRowSizeChanged(int32_t row_size);
  virtual int IsIndexColumnModified();
  virtual const BYTE* GetRowPtr(int row) const { return At(ListId::kRows, row); }
  virtual int FindRowPtr(const BYTE* record) const;
  virtual int ColumnIndex(LPCWSTR id) const;
  virtual int ValueRow(int column, LPCWSTR text);
  virtual int ValueRowFiltered(int column, LPCWSTR text);
  virtual int Sort();
  virtual int RemoveGroupRows();
  virtual int ClearRows();
  virtual int ClearAll();
  virtual int RowLevel(int row) const;
  virtual int RowStatus(int row) const;
  virtual int RowStatusFiltered(int row) const;
  virtual int SysStatus(int row) const;
  virtual int SysStatusFiltered(int row) const;
  virtual int UserStatus(int row) const;
  virtual int UserStatusFiltered(int row) const;
  virtual int RowMark(int row) const;
  virtual int SetRowMark(int row, int value);
  virtual int ResetStatus();
  virtual int ResetUserStatus();
  virtual int MarkAll();
  virtual int MarkRows(int first, int last);
  virtual int ClearAllMark();
  // The rows (0-based, ascending) whose mark is 1. The table keeps them as marks and rows
  // change, so a caller learns a few marks among many rows without reading every row; false
  // when the table cannot tell (the caller reads RowMark of each row).
  virtual bool MarkedRows(std::vector<int>* rows) const;
  virtual int RWStatus(int row, int column) const;
  virtual int RWStatusFiltered(int row, int column) const;
  virtual int SetUserStatus(int row, int value);
  virtual int SetUserStatusFiltered(int row, int value);
  virtual int AddConstColumn(BSTR id, LPCWSTR value);
  virtual int AddColumn(BSTR id, int32_t type, int32_t kind, int32_t size, int32_t decimals);
  virtual int CountColumn() const { return static_cast<int>(columns_.size()); }
  virtual int GetColumnInfo(int column, BSTR* id, int32_t* type, int32_t* kind, int32_t* size,
                            int32_t* decimals);
  virtual int ClearKeys();
  virtual int ClearIndex();
  virtual int AddKey(BSTR id, int32_t direction);
  // Keys on many columns at once, as AddKey one by one gives them: each resolves to the first
  // column of its name (A-Z folded), looked up in one map of the names.
  void AddKeys(std::span<const std::u16string> ids, int32_t direction);
  virtual int AddIndex(BSTR id, int32_t direction);
  virtual int CountKey() const;
  virtual int CountIndex() const;
  virtual int GetKey(int position, BSTR* id, int32_t* direction) const;
  virtual int GetIndex(int position, BSTR* id, int32_t* direction) const;
  virtual int CountRow() const;
  virtual int CountFiltered() const;
  virtual int RealCount(int first, int end) const;
  virtual int GetConstValue(int column, VARIANT* value);
  virtual int GetConstString(int column, BSTR* text);
  virtual int GetValue(int row, int column, VARIANT* value);
  virtual int GetString(int row, int column, BSTR* text);
  virtual int GetValueFiltered(int row, int column, VARIANT* value);
  virtual int GetStringFiltered(int row, int column, BSTR* text);
  virtual int GetOrgValue(int row, int column, VARIANT* value);
  virtual int GetOrgString(int row, int column, BSTR* text);
  virtual int GetOrgValueFiltered(int row, int column, VARIANT* value);
  virtual int GetOrgStringFiltered(int row, int column, BSTR* text);
  virtual int Sum(int column, int first, int end, VARIANT* value);
  virtual int Max(int column, int first, int end, VARIANT* value);
  virtual int Min(int column, int first, int end, VARIANT* value);
  virtual int SetConstValue(int column, const VARIANT* value, int check);
  virtual int SetConstString(int column, LPCWSTR text, int check);
  virtual int SetValue(int row, int column, const VARIANT* value, int check);
  virtual int SetString(int row, int column, LPCWSTR text, int check);
  virtual int SetStringCP(int row, int column, UINT code_page, LPCWSTR text, int check);
  virtual int SetValueFiltered(int row, int column, const VARIANT* value, int check);
  virtual int SetStringFiltered(int row, int column, LPCWSTR text, int check);
  virtual int SetStringCPFiltered(int row, int column, UINT code_page, LPCWSTR text, int check);
  virtual int SetConstStringA(int column, UINT code_page, LPCSTR text, int check);
  virtual int SetStringA(int row, int column, UINT code_page, LPCSTR text, int check);
  virtual int InsertRowA(int row, UINT code_page, LPCSTR line, int status, int level);
  virtual int InsertRow(int row, LPCWSTR line, int status, int level);
  virtual int AppendRowA(UINT code_page, LPCSTR line, int status, int level);
  virtual int AppendRow(LPCWSTR line, int status, int level);
  virtual int DeleteRow(int row, int move_out);
  virtual int DeleteRowFiltered(int row, int move_out);
  virtual int DeleteAll(int move_out);
  virtual int DeleteAllFiltered(int move_out);
  virtual int DeleteAllRows(int move_out);
  virtual int DeleteMarked(int move_out);
  virtual int HideDeletedRows();
  virtual int ShowDeletedRows();
  virtual int FilterOutRow(int row);
  virtual int RestoreFilteredRow(int row);
  virtual int Undo(int row);
  virtual int UndoFiltered(int row);
  virtual int UndoAll();
  virtual int UndoMarked();
  virtual int FindEmptyRequired(int row);
  virtual int FindDuplicateKey(int row) const;
  virtual int FindDuplicateKeyFiltered(int row) const;
  virtual int WriteChangeHeader(BSTR* out);
  virtual int WriteChangeText(BSTR* out, int use_update);
  virtual int WriteAllRowsText(BSTR* out);
  virtual int WriteChangeHeaderA(UINT code_page, CTextBlockA* block);
  // display_name and site are the dataset control's ambient display name and its page, used
  // for URL cells that name page controls (site may be none).
  virtual int WriteChangeTextA(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                               CTextBlockA* block, int use_update);
  virtual int WriteAllRowsTextA(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                                CTextBlockA* block);
  virtual int ErrorRow(int line, int use_update);
  virtual int ExportData(int first, int count, int include_constants, BSTR* out);
  virtual int WriteDataHeader(BSTR* out);

  // Worksheet import (data_table_import.cpp). Table column i takes sheet column
  // (first column + i).
  // Option bits of the automation import.
  static constexpr int kImportNumbersOnly = 1;   // INT, DECIMAL, BIGINT keep digits, ".", "-"
  static constexpr int kImportTrimLeading = 2;   // leading blanks removed
  static constexpr int kImportDateDigits = 4;    // date formats keep their digits
  static constexpr int kImportCutDecimal = 8;    // DECIMAL texts cut to size and decimals
  static constexpr int kImportCellValues = 16;   // values instead of displayed texts
  // Appends one row from a sheet row of the workbook reader; its row index.
  int ImportWorkbookRow(int sheet_row, int first_column, CXlsSheet* sheet, int status, int level,
                        int integer_flag, int multibyte_flag, int options);
  // Appends the sheet's rows from first_row through its last one, the rows reserved up
  // front; the number of rows added. Each row is stored as ImportWorkbookRow stores it (a
  // row before the sheet's first, too: without cells).
  int ImportWorkbookRows(int first_row, int first_column, CXlsSheet* sheet, int status, int level,
                         int integer_flag, int multibyte_flag, int options);
  // Appends rows read cell by cell through an open connection; the count kept, 0 when the
  // connection failed.
  int ImportFromExcelSheet(CExcelApp* app, int first, int last, int max_empty_run, int line_feed,
                           int options, int first_column);

  // ---- Non-virtual helpers for the rest of the dataset model. ----
  // The number text of a double: the platform's text, rewritten without exponent
  // ("1.5E-05" gives "0.000015", "1.5E+17" gives "150000000000000000").
  static std::u16string NumberText(double value);
  int32_t RowSize() const { return row_size_; }
  // Puts the rows in a new order: order[k] is the current index of the row that goes to
  // position k, each row named once. 1, or 0 with nothing changed when order is not such a
  // permutation. Rows only: the filtered list stays as it is.
  int ReorderRows(std::span<const int> order);
  const CColumnInfo* Column(int column) const;
  // True when the shadow list holds an entry or a row of either list is inserted, deleted or
  // updated.
  bool HasChanges() const;
  // The cell text of a record (FormatCell): text cells in place, numbers in the scratch
  // text. Valid until the next operation on this table. Null out of range.
  const WCHAR* FormatCell(const BYTE* record, int column);
  // The same for a cell's bytes of a non-constant column.
  const WCHAR* FormatCellBytes(const CColumnInfo& c, const BYTE* cell);
  // Cells of a record (GetRowPtr; null for a row that is not there) as GetValue reads them,
  // texts in place (valid until the table changes), VT_EMPTY where GetValue gives nothing:
  // cells[i] is the cell of column columns[i] - 1 (the 1-based numbers of the dataset's
  // surface).
  void PeekValues(const BYTE* record, std::span<const LONG> columns, DataSetCellRef* cells) const;

 protected:
  friend class CRowSet;  // the Huge-mode row set works on the table's records and columns
  using RowList = std::vector<BYTE*>;
  enum class ListId { kRows, kFiltered };

  static RowHeader* Header(BYTE* record) { return reinterpret_cast<RowHeader*>(record); }
  static const RowHeader* Header(const BYTE* record) {
    return reinterpret_cast<const RowHeader*>(record);
  }

  RowList& List(ListId id) { return id == ListId::kRows ? rows_ : filtered_; }
  const RowList& List(ListId id) const { return id == ListId::kRows ? rows_ : filtered_; }
  // The record at a row of a list, null for a row that is not there: read for every cell, so
  // inline.
  BYTE* At(ListId id, int row) {
    RowList& list = List(id);
    return row >= 0 && row < static_cast<int>(list.size()) ? list[row] : nullptr;
  }
  const BYTE* At(ListId id, int row) const {
    const RowList& list = List(id);
    return row >= 0 && row < static_cast<int>(list.size()) ? list[row] : nullptr;
  }
  // The pre-edit copy of a row, or none.
  BYTE* CopyOf(const BYTE* row) const;

  // Rows (data_table_rows.cpp).
  int NewRow(int row, int status, int level);
  BYTE* AllocRecord();
  void FreeRecord(BYTE* record);
  void BeginRowEdit(BYTE* row);
  void EndRowEdit(BYTE* row);
  void ReleaseCopy(BYTE* row);
  BYTE* DetachCopy(BYTE* row);
  void DropAllLinks();
  int CompareRows(const BYTE* a, const BYTE* b) const;
  void RestoreFromCopy(BYTE* row);
  // Every change of a row list goes through these, which keep marked_.
  void EraseRow(RowList& list, int row);
  void PushRow(RowList& list, BYTE* record);
  void ForgetMarked() { marked_known_ = false; }
  int RowStatusIn(ListId id, int row) const;
  int RWStatusIn(ListId id, int row, int column) const;
  int DeleteRowIn(ListId id, int row, int move_out);
  int UndoIn(ListId id, int row);

  // Cells (data_table_cells.cpp).
  int WriteCellText(BYTE* record, int column, LPCWSTR text);
  int WriteCellA(BYTE* record, int column, UINT code_page, LPCSTR text);
  int WriteCellInt(BYTE* record, int column, int32_t value);
  int WriteCellInt64(BYTE* record, int column, int64_t value);
  int WriteCellDouble(BYTE* record, int column, double value);
  int32_t ReadInt32(const BYTE* record, int column) const;
  int64_t ReadInt64(const BYTE* record, int column) const;
  double ReadDouble(const BYTE* record, int column) const;
  int GetValueIn(ListId id, int row, int column, bool original, VARIANT* value);
  // The value of a cell (the bytes at the column's offset) as its variant type.
  void CellValue(const CColumnInfo& c, const BYTE* cell, VARIANT* value) const;
  // Splits a line at commas and writes the pieces into the record's non-constant columns.
  void FillRecord(BYTE* record, LPCWSTR line);
  int GetStringIn(ListId id, int row, int column, bool original, BSTR* text);
  int CheckWrite(ListId id, int row, int column, int check, bool test_row_range);
  template <typename Store>
  int TrackedWrite(ListId id, int row, int column, int check, Store store);
  static int CompareCellBytes(const BYTE* a, const BYTE* b, int32_t type);
  int SetValueIn(ListId id, int row, int column, const VARIANT* value, int check);
  int SetStringIn(ListId id, int row, int column, LPCWSTR text, int check);
  int SetStringCPIn(ListId id, int row, int column, UINT code_page, LPCWSTR text, int check);
  int StoreConstText(int column, LPCWSTR text);
  // Writes a sheet row's cells into a fresh record (data_table_import.cpp); `text` is the
  // buffer of the cells that go through their texts.
  void ImportSheetCells(BYTE* record, std::span<const CXlsCell> cells, int first_column,
                        int integer_flag, int options, std::u16string& text);
  LPCWSTR ConstText(int column) const;

  // Sorting and lookups (data_table_sort.cpp).
  int CompareCells(const BYTE* a, const BYTE* b, int32_t type, int32_t offset) const;
  int CompareKey(const BYTE* a, const BYTE* b) const;
  int ValueRowIn(ListId id, int column, LPCWSTR text);
  int Extreme(int column, int first, int end, VARIANT* value, int sign);
  // A row's cell for the aggregates, or null when the row does not count (a deleted row or a
  // group row).
  using CellAt = std::function<const BYTE*(int row)>;
  // Sum, Max (sign 1) and Min (sign -1) over the cells that cell_at gives for the rows from
  // first up to end - 1. Max and Min start from row `first`'s cell as first_cell gives it,
  // whatever that row's level or status.
  int SumCells(int column, int first, int end, VARIANT* value, const CellAt& cell_at) const;
  int ExtremeCells(int column, int first, int end, VARIANT* value, int sign,
                   const CellAt& cell_at, const CellAt& first_cell) const;

  // Text forms (data_table_text.cpp).
  // One pass over the rows of a change or all-rows write (text or image): which rows it
  // takes and which values of them.
  struct TextPass {
    char letter;  // 'D', 'U' or 'I'
    ListId list;
    bool shadow;    // the deleted records of the shadow list instead of a list
    int status;     // -1: every live row
    bool original;  // pre-edit values
    int url_test;   // 0 none, 1 rows whose URL cells changed, 2 rows whose URL cells did not
    bool embed;     // URL contents attached
  };
  std::vector<TextPass> ChangePasses(int use_update) const;
  std::vector<TextPass> AllRowsPasses(bool embed) const;
  // Calls visit(values, index) for every row the pass writes, in list order, with the record
  // that holds the values the pass asks for; stops when visit answers false.
  template <typename Visit>
  bool ForEachRow(const TextPass& pass, Visit visit) {
    if (pass.shadow) {
      for (size_t i = 0; i < shadow_.size(); ++i) {
        if (Header(shadow_[i])->sys_status != kRowDeleted) continue;
        if (!visit(shadow_[i], static_cast<int>(i))) return false;
      }
      return true;
    }
    RowList& list = List(pass.list);
    for (size_t i = 0; i < list.size(); ++i) {
      BYTE* r = list[i];
      int s = pass.list == ListId::kRows ? RowStatusIn(ListId::kRows, static_cast<int>(i))
                                         : Header(r)->sys_status;
      if (Header(r)->sys_status == kRowGroup || s == kRowGroup) continue;
      if (pass.status >= 0 ? s != pass.status : s == kRowDeleted) continue;
      if (pass.url_test && UrlChanged(r) != (pass.url_test == 1)) continue;
      const BYTE* values = pass.original && CopyOf(r) ? CopyOf(r) : r;
      if (!visit(values, static_cast<int>(i))) return false;
    }
    return true;
  }
  bool HasUrlColumn() const;
  bool UrlChanged(const BYTE* row) const;
  int WriteHeaderWide(BSTR* out, bool with_sizes);
  void AppendWideLine(const TextPass& pass, const BYTE* record, std::u16string* out);
  int AppendNarrowLine(const TextPass& pass, const BYTE* record, LPCWSTR display_name,
                       IPageControlSource* site, UINT code_page, std::string* out);
  // What a URL cell attaches, for the text and the image writers: a page control's buffer
  // (type "RTF") when the cell holds a bare element id of a control that gives one, else the
  // content of the regular file the cell names (type: the text after the last "." of the
  // name, empty without one). kNone for an empty cell or content.
  enum class Attachment {
    kNone,
    kFound,
    kFileNotOpened,
    kFileTooLarge,
    kReadFailed,
    kControlFailed,
    kOutOfMemory
  };
  Attachment FindAttachment(LPCWSTR cell, LPCWSTR display_name, IPageControlSource* site,
                            std::vector<BYTE>* content, std::u16string* type);
  int AppendAttachment(LPCWSTR cell, LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                       std::string* out);
  int WriteWideLines(const std::vector<TextPass>& passes, BSTR* out);
  int WriteNarrowLines(const std::vector<TextPass>& passes, LPCWSTR display_name,
                       IPageControlSource* site, UINT code_page, CTextBlockA* block);

  void Layout();
  static void LayoutColumn(CColumnInfo& c, int64_t& offset, int32_t& constant);
  void ResolveKeys(std::vector<CTableKey>& keys, bool keep_direction) const;
  void ResolveKeysToLast(std::vector<CTableKey>& keys) const;
  void GrowRecords(int32_t old_size);

  std::vector<CColumnInfo> columns_;
  std::vector<std::u16string> constants_;
  RowList rows_;
  RowList shadow_;
  RowList filtered_;
  // The rows of rows_ whose mark is 1, ascending, while marked_known_: the mark writers and
  // the row list's inserts, erases and appends keep them; a change that reorders the list or
  // restores a mark from a pre-edit copy forgets them, and MarkedRows walks the list once.
  mutable std::vector<int> marked_;
  mutable bool marked_known_ = true;
  std::vector<CTableKey> index_;
  std::vector<CTableKey> keys_;
  IDataTableOwner* owner_ = nullptr;
  int32_t row_size_ = 0;
  std::array<WCHAR, kScratchUnits> scratch_{};

  // Pairs of a row and its pre-edit copy; RowHeader::link is an entry's number + 1.
  struct LinkEntry {
    BYTE* row = nullptr;
    BYTE* copy = nullptr;
  };
  std::vector<LinkEntry> links_;
  std::vector<uint32_t> free_links_;
  // Where every record of the lists above lives (all of row_size_ bytes).
  CRecordPool records_;
  std::vector<BYTE> saved_cell_;  // a cell's bytes before a tracked write
};

// Conversion that handles 64-bit integers itself: from VT_I8 to VT_I4 (low 32 bits), VT_R8 or
// VT_BSTR; to VT_I8 from VT_I4, VT_R8 (truncated toward zero) or VT_BSTR (decimal text).
// Other pairs go to VariantChangeType. 0 on success, 1 on failure.
int VariantChangeTypeI8(VARIANT* dest, VARTYPE type, const VARIANT* src);
