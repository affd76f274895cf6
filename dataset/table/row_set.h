// The row set of Huge mode: the table's row operations carried out on the row store. Columns,
// constants, keys and the index list stay in the data table; rows live in the spill file, with
// their statuses, marks and levels in the store's directory. The filter, the sort by cached
// columns and the group rows work once the spill file is completed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/table/filter_expression.h"
#include "dataset/table/row_store.h"
#include "formats/buffer_image.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"

class CDataTableImage;
struct CColumnInfo;

// One item of the subtotal definitions read from SubsumExpr.
struct CSubsumItem {
  std::u16string id;
  int column = -1;  // index in the data table, -1 when no column has the id
  int type = 1;
  int kind = 0;
  int offset = 0;
  int level = 0;  // 1..9998 group levels, 9999 the grand total
};

// What the row set asks of the dataset control that owns it.
class IRowSetOwner {
 public:
  virtual ~IRowSetOwner() = default;
  // The page's OnFilter answer for the 1-based row: true keeps the row.
  virtual bool FilterRow(int row) = 0;
  // Shows a filter error in a message box captioned "Filter Error".
  virtual void ShowFilterError(std::u16string_view message) = 0;
};

class CRowSet : public IFilterSource {
 public:
  static constexpr int kGrandTotalLevel = 9999;
  // A cell write to a row that has no record.
  static constexpr int kWriteNoRecord = -9;

  explicit CRowSet(CDataTableImage& table) : table_(table) {}
  ~CRowSet() override;
  CRowSet(const CRowSet&) = delete;
  CRowSet& operator=(const CRowSet&) = delete;

  void SetOwner(IRowSetOwner* owner) { owner_ = owner; }
  CRowStore& Store() { return store_; }
  const CRowStore& Store() const { return store_; }
  bool Completed() const { return completed_; }

  // ---- Loading ----
  void AddColumnSize(int32_t record_size);
  // Creates the row store for the table's columns; 1, or 0 when it cannot be created.
  int PrepareStore();
  int LoadFromImage(CDataBuffer* buffer, UINT code_page, int32_t part, int32_t continuation);
  int LoadRows(CDataBuffer* buffer, UINT code_page);
  int InsertRow(int position, LPCWSTR line, int status, int level);
  int InsertRowA(int position, UINT code_page, LPCSTR line, int status, int level);
  // Completes the spill file once; 0 when a write of the load failed.
  int FinishWrite();
  // Reopens the completed spill file (reuse) and rebuilds the table's columns from its column
  // table; false when the file cannot be reopened or its layout is not the table's.
  bool ReloadColumns();

  // ---- Rows ----
  int CountRow() const { return store_.CountRow(); }
  int CountFiltered() const { return store_.HiddenCount(); }
  int RealCount(int first, int end) const;
  int SysStatus(int row) const;
  int UserStatus(int row) const;
  int RowLevel(int row) const;
  int RowMark(int row) const;
  int RowStatus(int row) const;
  int SetRowMark(int row, int value);
  int MarkRows(int first, int last);
  int ClearAllMark();
  int RWStatus(int row, int column) const;
  int RemoveGroupRows();
  int ClearRows();
  void ShowRow(int row) { store_.SetViewFlag(row, 1); }
  void HideRow(int row) { store_.SetViewFlag(row, 0); }

  // ---- Cells ----
  int GetValue(int row, int column, VARIANT* value);
  int GetString(int row, int column, BSTR* text);
  int GetOrgValue(int row, int column, VARIANT* value);
  int GetOrgString(int row, int column, BSTR* text);
  int ValueRow(int column, LPCWSTR text);
  int SetValue(int row, int column, const VARIANT* value, int track);
  int SetString(int row, int column, LPCWSTR text, int track);
  int SetStringA(int row, int column, UINT code_page, LPCSTR text, int track);
  int Sum(int column, int first, int end, VARIANT* value);
  int Max(int column, int first, int end, VARIANT* value);
  int Min(int column, int first, int end, VARIANT* value);

  // ---- Filter, sort, group rows ----
  void SetFilterExpression(std::u16string_view expression) {
    expression_ = expression;
    has_expression_ = true;
  }
  void SetFilterMessages(bool on) { filter_messages_ = on; }
  void ClearFilter();
  bool HasView() const { return store_.HasView(); }
  int ApplyFilter();
  int Sort();
  // Group rows (and, in the view form with a grand-total item first, the total row whose
  // text columns carry total_text).
  int BuildSubsum(const std::vector<CSubsumItem>& items);
  int BuildSubsumInView(const std::vector<CSubsumItem>& items, std::u16string_view total_text);
  // Record number behind a position (0 outside) and the first position of a record (0).
  int RowRecordNumber(int row);
  int RowOfRecord(int record);
  // The row range: opened in full and restored for the group rows.
  void OpenFullRange();
  void RestoreRange();

  int FetchFilterValue(int row, FilterToken* column, FilterValue* value) override;

 private:
  bool Ready() const { return completed_ && store_.IsOpen(); }
  bool EnsureStore();
  int StoreRow(int position, int status, int level);
  // The row's record: its in-memory record, or a copy read from the file. Null when none.
  BYTE* GetRecord(int row);
  // A cell's bytes: from the value cache for a cached column, else from the record.
  const BYTE* GetCell(int row, int column);
  void PutRecord(int row, const BYTE* record);
  const CColumnInfo* DataColumn(int column) const;
  int CheckWrite(int row, int column, int track);
  template <typename Write>
  int TrackedWrite(int row, int column, int track, Write store);
  BYTE* CopyOf(const CRowDirEntry& e);
  const BYTE* OrgRecord(int row);
  void BeginRowEdit(CRowDirEntry& e, const BYTE* record);
  void EndRowEdit(CRowDirEntry& e);
  int BuildGroups(const std::vector<CSubsumItem>& items, bool in_view,
                  std::u16string_view total_text);

  CDataTableImage& table_;
  IRowSetOwner* owner_ = nullptr;
  bool loading_ = false;
  CFilterExpression filter_;
  std::u16string expression_;
  bool has_expression_ = false;
  bool filter_messages_ = false;
  std::vector<BYTE> current_;  // the record being built
  std::vector<BYTE> read_;     // the last record read from the file
  bool completed_ = false;
  int last_marked_ = -1;
  CRowStore store_;
  int saved_first_ = 0;
  int saved_count_ = -1;
  std::vector<std::unique_ptr<BYTE[]>> copies_;  // pre-edit copies; link = index + 1
};
