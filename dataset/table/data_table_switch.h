// The dataset's table object: the data table with its image side, which in Huge mode hands
// every row operation to its row set (rows in the spill file) and answers 0 where Huge mode
// has no form of the operation. Whoever talks to the table never needs to know the mode.
#pragma once

#include <cstdint>

#include "dataset/table/data_table_image.h"
#include "dataset/table/row_set.h"

class CDataTableSwitch : public CDataTableImage {
 public:
  explicit CDataTableSwitch(IDataTableOwner* owner = nullptr,
                            IDataImageOwner* image_owner = nullptr)
      : CDataTableImage(owner, image_owner), row_set_(*this) {}

  bool Huge() const { return huge_ != 0; }
  void SetHuge(bool on) { huge_ = on ? 1 : 0; }
  CRowSet& RowSet() { return row_set_; }
  const CRowSet& RowSet() const { return row_set_; }

  // The image side: loads go to the row set in Huge mode; Huge mode writes no images.
  // In Huge mode the row set loads the image and a stage's rows are not taken.
  int LoadFromImage(CDataBuffer* buffer, UINT code_page, int32_t part, int32_t continuation,
                    CImageRowStage* stage = nullptr);
  int WriteColumnRecords(LPCWSTR name, UINT code_page, CDataBuffer* buffer);
  int WriteChangeImage(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                       CDataBuffer* buffer, int use_update);
  int WriteAllRowsImage(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                        CDataBuffer* buffer);

  // ---- Routed operations ----
  void OnRowSizeChanged(int32_t row_size) override;
  int ValueRow(int column, LPCWSTR text) override;
  int Sort() override;
  int RemoveGroupRows() override;
  int ClearRows() override;
  int RowLevel(int row) const override;
  int RowStatus(int row) const override;
  int SysStatus(int row) const override;
  int UserStatus(int row) const override;
  int RowMark(int row) const override;
  int SetRowMark(int row, int value) override;
  int MarkRows(int first, int last) override;
  int ClearAllMark() override;
  bool MarkedRows(std::vector<int>* rows) const override;
  int RWStatus(int row, int column) const override;
  int CountRow() const override;
  int CountFiltered() const override;
  int RealCount(int first, int end) const override;
  int GetValue(int row, int column, VARIANT* value) override;
  int GetString(int row, int column, BSTR* text) override;
  int GetOrgValue(int row, int column, VARIANT* value) override;
  int GetOrgString(int row, int column, BSTR* text) override;
  int Sum(int column, int first, int end, VARIANT* value) override;
  int Max(int column, int first, int end, VARIANT* value) override;
  int Min(int column, int first, int end, VARIANT* value) override;
  int SetValue(int row, int column, const VARIANT* value, int check) override;
  int SetString(int row, int column, LPCWSTR text, int check) override;
  int SetStringA(int row, int column, UINT code_page, LPCSTR text, int check) override;
  int InsertRow(int row, LPCWSTR line, int status, int level) override;
  int InsertRowA(int row, UINT code_page, LPCSTR line, int status, int level) override;
  int AppendRow(LPCWSTR line, int status, int level) override;
  int AppendRowA(UINT code_page, LPCSTR line, int status, int level) override;
  int FilterOutRow(int row) override;
  int RestoreFilteredRow(int row) override;

  // ---- Operations that answer 0 in Huge mode ----
  int IsIndexColumnModified() override;
  const BYTE* GetRowPtr(int row) const override {
    return huge_ ? nullptr : CDataTableImage::GetRowPtr(row);
  }
  int FindRowPtr(const BYTE* record) const override;
  int ValueRowFiltered(int column, LPCWSTR text) override;
  int RowStatusFiltered(int row) const override;
  int SysStatusFiltered(int row) const override;
  int UserStatusFiltered(int row) const override;
  int ResetStatus() override;
  int ResetUserStatus() override;
  int MarkAll() override;
  int RWStatusFiltered(int row, int column) const override;
  int SetUserStatus(int row, int value) override;
  int SetUserStatusFiltered(int row, int value) override;
  int GetValueFiltered(int row, int column, VARIANT* value) override;
  int GetStringFiltered(int row, int column, BSTR* text) override;
  int GetOrgValueFiltered(int row, int column, VARIANT* value) override;
  int GetOrgStringFiltered(int row, int column, BSTR* text) override;
  int SetConstValue(int column, const VARIANT* value, int check) override;
  int SetConstString(int column, LPCWSTR text, int check) override;
  int SetStringCP(int row, int column, UINT code_page, LPCWSTR text, int check) override;
  int SetValueFiltered(int row, int column, const VARIANT* value, int check) override;
  int SetStringFiltered(int row, int column, LPCWSTR text, int check) override;
  int SetStringCPFiltered(int row, int column, UINT code_page, LPCWSTR text, int check) override;
  int DeleteRow(int row, int move_out) override;
  int DeleteRowFiltered(int row, int move_out) override;
  int DeleteAll(int move_out) override;
  int DeleteAllFiltered(int move_out) override;
  int DeleteAllRows(int move_out) override;
  int DeleteMarked(int move_out) override;
  int HideDeletedRows() override;
  int ShowDeletedRows() override;
  int Undo(int row) override;
  int UndoFiltered(int row) override;
  int UndoAll() override;
  int UndoMarked() override;
  int FindEmptyRequired(int row) override;
  int FindDuplicateKey(int row) const override;
  int FindDuplicateKeyFiltered(int row) const override;
  int WriteChangeHeader(BSTR* out) override;
  int WriteChangeText(BSTR* out, int use_update) override;
  int WriteAllRowsText(BSTR* out) override;
  int WriteChangeHeaderA(UINT code_page, CTextBlockA* block) override;
  int WriteChangeTextA(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                       CTextBlockA* block, int use_update) override;
  int WriteAllRowsTextA(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                        CTextBlockA* block) override;
  int ErrorRow(int line, int use_update) override;
  int ExportData(int first, int count, int include_constants, BSTR* out) override;
  int WriteDataHeader(BSTR* out) override;

 private:
  CRowSet row_set_;
  int32_t huge_ = 0;
};
