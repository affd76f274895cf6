// Routing of the table's operations by mode: the data table in normal mode, the row set (or
// nothing) in Huge mode.
#include "dataset/table/data_table_switch.h"

int CDataTableSwitch::LoadFromImage(CDataBuffer* buffer, UINT code_page, int32_t part,
                                    int32_t continuation, CImageRowStage* stage) {
  return huge_ ? row_set_.LoadFromImage(buffer, code_page, part, continuation)
               : CDataTableImage::LoadFromImage(buffer, code_page, part, continuation, stage);
}
int CDataTableSwitch::WriteColumnRecords(LPCWSTR name, UINT code_page, CDataBuffer* buffer) {
  return huge_ ? 0 : CDataTableImage::WriteColumnRecords(name, code_page, buffer);
}
int CDataTableSwitch::WriteChangeImage(LPCWSTR display_name, IPageControlSource* site,
                                       UINT code_page, CDataBuffer* buffer, int use_update) {
  return huge_
             ? 0
             : CDataTableImage::WriteChangeImage(display_name, site, code_page, buffer, use_update);
}
int CDataTableSwitch::WriteAllRowsImage(LPCWSTR display_name, IPageControlSource* site,
                                        UINT code_page, CDataBuffer* buffer) {
  return huge_ ? 0 : CDataTableImage::WriteAllRowsImage(display_name, site, code_page, buffer);
}

void CDataTableSwitch::OnRowSizeChanged(int32_t row_size) {
  if (huge_) row_set_.AddColumnSize(row_size);
}
int CDataTableSwitch::ClearRows() {
  if (huge_) row_set_.ClearRows();
  return CDataTableImage::ClearRows();
}
int CDataTableSwitch::CountFiltered() const {
  return huge_ ? row_set_.CountFiltered() : CDataTableImage::CountFiltered();
}
int CDataTableSwitch::AppendRow(LPCWSTR line, int status, int level) {
  return huge_ ? row_set_.InsertRow(row_set_.CountRow(), line, status, level)
               : CDataTableImage::AppendRow(line, status, level);
}
int CDataTableSwitch::AppendRowA(UINT code_page, LPCSTR line, int status, int level) {
  return huge_ ? row_set_.InsertRowA(row_set_.CountRow(), code_page, line, status, level)
               : CDataTableImage::AppendRowA(code_page, line, status, level);
}
// In Huge mode these two set the view flag: the first keeps a row, the second drops it.
int CDataTableSwitch::FilterOutRow(int row) {
  if (!huge_) return CDataTableImage::FilterOutRow(row);
  row_set_.ShowRow(row);
  return 1;
}
int CDataTableSwitch::RestoreFilteredRow(int row) {
  if (!huge_) return CDataTableImage::RestoreFilteredRow(row);
  row_set_.HideRow(row);
  return 1;
}

int CDataTableSwitch::ValueRow(int column, LPCWSTR text) {
  return huge_ ? row_set_.ValueRow(column, text) : CDataTableImage::ValueRow(column, text);
}

int CDataTableSwitch::Sort() { return huge_ ? row_set_.Sort() : CDataTableImage::Sort(); }

int CDataTableSwitch::RemoveGroupRows() {
  return huge_ ? row_set_.RemoveGroupRows() : CDataTableImage::RemoveGroupRows();
}

int CDataTableSwitch::RowLevel(int row) const {
  return huge_ ? row_set_.RowLevel(row) : CDataTableImage::RowLevel(row);
}

int CDataTableSwitch::RowStatus(int row) const {
  return huge_ ? row_set_.RowStatus(row) : CDataTableImage::RowStatus(row);
}

int CDataTableSwitch::SysStatus(int row) const {
  return huge_ ? row_set_.SysStatus(row) : CDataTableImage::SysStatus(row);
}

int CDataTableSwitch::UserStatus(int row) const {
  return huge_ ? row_set_.UserStatus(row) : CDataTableImage::UserStatus(row);
}

int CDataTableSwitch::RowMark(int row) const {
  return huge_ ? row_set_.RowMark(row) : CDataTableImage::RowMark(row);
}

int CDataTableSwitch::SetRowMark(int row, int value) {
  return huge_ ? row_set_.SetRowMark(row, value) : CDataTableImage::SetRowMark(row, value);
}

int CDataTableSwitch::MarkRows(int first, int last) {
  return huge_ ? row_set_.MarkRows(first, last) : CDataTableImage::MarkRows(first, last);
}

int CDataTableSwitch::ClearAllMark() {
  return huge_ ? row_set_.ClearAllMark() : CDataTableImage::ClearAllMark();
}

// The row set keeps no list of its marked rows: its callers read the marks.
bool CDataTableSwitch::MarkedRows(std::vector<int>* rows) const {
  return huge_ ? false : CDataTableImage::MarkedRows(rows);
}

int CDataTableSwitch::RWStatus(int row, int column) const {
  return huge_ ? row_set_.RWStatus(row, column) : CDataTableImage::RWStatus(row, column);
}

int CDataTableSwitch::CountRow() const {
  return huge_ ? row_set_.CountRow() : CDataTableImage::CountRow();
}

int CDataTableSwitch::RealCount(int first, int end) const {
  return huge_ ? row_set_.RealCount(first, end) : CDataTableImage::RealCount(first, end);
}

int CDataTableSwitch::GetValue(int row, int column, VARIANT* value) {
  return huge_ ? row_set_.GetValue(row, column, value)
               : CDataTableImage::GetValue(row, column, value);
}

int CDataTableSwitch::GetString(int row, int column, BSTR* text) {
  return huge_ ? row_set_.GetString(row, column, text)
               : CDataTableImage::GetString(row, column, text);
}

int CDataTableSwitch::GetOrgValue(int row, int column, VARIANT* value) {
  return huge_ ? row_set_.GetOrgValue(row, column, value)
               : CDataTableImage::GetOrgValue(row, column, value);
}

int CDataTableSwitch::GetOrgString(int row, int column, BSTR* text) {
  return huge_ ? row_set_.GetOrgString(row, column, text)
               : CDataTableImage::GetOrgString(row, column, text);
}

int CDataTableSwitch::Sum(int column, int first, int end, VARIANT* value) {
  return huge_ ? row_set_.Sum(column, first, end, value)
               : CDataTableImage::Sum(column, first, end, value);
}

int CDataTableSwitch::Max(int column, int first, int end, VARIANT* value) {
  return huge_ ? row_set_.Max(column, first, end, value)
               : CDataTableImage::Max(column, first, end, value);
}

int CDataTableSwitch::Min(int column, int first, int end, VARIANT* value) {
  return huge_ ? row_set_.Min(column, first, end, value)
               : CDataTableImage::Min(column, first, end, value);
}

int CDataTableSwitch::SetValue(int row, int column, const VARIANT* value, int check) {
  return huge_ ? row_set_.SetValue(row, column, value, check)
               : CDataTableImage::SetValue(row, column, value, check);
}

int CDataTableSwitch::SetString(int row, int column, LPCWSTR text, int check) {
  return huge_ ? row_set_.SetString(row, column, text, check)
               : CDataTableImage::SetString(row, column, text, check);
}

int CDataTableSwitch::SetStringA(int row, int column, UINT code_page, LPCSTR text, int check) {
  return huge_ ? row_set_.SetStringA(row, column, code_page, text, check)
               : CDataTableImage::SetStringA(row, column, code_page, text, check);
}

int CDataTableSwitch::InsertRow(int row, LPCWSTR line, int status, int level) {
  return huge_ ? row_set_.InsertRow(row, line, status, level)
               : CDataTableImage::InsertRow(row, line, status, level);
}

int CDataTableSwitch::InsertRowA(int row, UINT code_page, LPCSTR line, int status, int level) {
  return huge_ ? row_set_.InsertRowA(row, code_page, line, status, level)
               : CDataTableImage::InsertRowA(row, code_page, line, status, level);
}

int CDataTableSwitch::IsIndexColumnModified() {
  return huge_ ? 0 : CDataTableImage::IsIndexColumnModified();
}

int CDataTableSwitch::FindRowPtr(const BYTE* record) const {
  return huge_ ? 0 : CDataTableImage::FindRowPtr(record);
}

int CDataTableSwitch::ValueRowFiltered(int column, LPCWSTR text) {
  return huge_ ? 0 : CDataTableImage::ValueRowFiltered(column, text);
}

int CDataTableSwitch::RowStatusFiltered(int row) const {
  return huge_ ? 0 : CDataTableImage::RowStatusFiltered(row);
}

int CDataTableSwitch::SysStatusFiltered(int row) const {
  return huge_ ? 0 : CDataTableImage::SysStatusFiltered(row);
}

int CDataTableSwitch::UserStatusFiltered(int row) const {
  return huge_ ? 0 : CDataTableImage::UserStatusFiltered(row);
}

int CDataTableSwitch::ResetStatus() { return huge_ ? 0 : CDataTableImage::ResetStatus(); }

int CDataTableSwitch::ResetUserStatus() { return huge_ ? 0 : CDataTableImage::ResetUserStatus(); }

int CDataTableSwitch::MarkAll() { return huge_ ? 0 : CDataTableImage::MarkAll(); }

int CDataTableSwitch::RWStatusFiltered(int row, int column) const {
  return huge_ ? 0 : CDataTableImage::RWStatusFiltered(row, column);
}

int CDataTableSwitch::SetUserStatus(int row, int value) {
  return huge_ ? 0 : CDataTableImage::SetUserStatus(row, value);
}

int CDataTableSwitch::SetUserStatusFiltered(int row, int value) {
  return huge_ ? 0 : CDataTableImage::SetUserStatusFiltered(row, value);
}

int CDataTableSwitch::GetValueFiltered(int row, int column, VARIANT* value) {
  return huge_ ? 0 : CDataTableImage::GetValueFiltered(row, column, value);
}

int CDataTableSwitch::GetStringFiltered(int row, int column, BSTR* text) {
  return huge_ ? 0 : CDataTableImage::GetStringFiltered(row, column, text);
}

int CDataTableSwitch::GetOrgValueFiltered(int row, int column, VARIANT* value) {
  return huge_ ? 0 : CDataTableImage::GetOrgValueFiltered(row, column, value);
}

int CDataTableSwitch::GetOrgStringFiltered(int row, int column, BSTR* text) {
  return huge_ ? 0 : CDataTableImage::GetOrgStringFiltered(row, column, text);
}

int CDataTableSwitch::SetConstValue(int column, const VARIANT* value, int check) {
  return huge_ ? 0 : CDataTableImage::SetConstValue(column, value, check);
}

int CDataTableSwitch::SetConstString(int column, LPCWSTR text, int check) {
  return huge_ ? 0 : CDataTableImage::SetConstString(column, text, check);
}

int CDataTableSwitch::SetStringCP(int row, int column, UINT code_page, LPCWSTR text, int check) {
  return huge_ ? 0 : CDataTableImage::SetStringCP(row, column, code_page, text, check);
}

int CDataTableSwitch::SetValueFiltered(int row, int column, const VARIANT* value, int check) {
  return huge_ ? 0 : CDataTableImage::SetValueFiltered(row, column, value, check);
}

int CDataTableSwitch::SetStringFiltered(int row, int column, LPCWSTR text, int check) {
  return huge_ ? 0 : CDataTableImage::SetStringFiltered(row, column, text, check);
}

int CDataTableSwitch::SetStringCPFiltered(int row, int column, UINT code_page, LPCWSTR text,
                                          int check) {
  return huge_ ? 0 : CDataTableImage::SetStringCPFiltered(row, column, code_page, text, check);
}

int CDataTableSwitch::DeleteRow(int row, int move_out) {
  return huge_ ? 0 : CDataTableImage::DeleteRow(row, move_out);
}

int CDataTableSwitch::DeleteRowFiltered(int row, int move_out) {
  return huge_ ? 0 : CDataTableImage::DeleteRowFiltered(row, move_out);
}

int CDataTableSwitch::DeleteAll(int move_out) {
  return huge_ ? 0 : CDataTableImage::DeleteAll(move_out);
}

int CDataTableSwitch::DeleteAllFiltered(int move_out) {
  return huge_ ? 0 : CDataTableImage::DeleteAllFiltered(move_out);
}

int CDataTableSwitch::DeleteAllRows(int move_out) {
  return huge_ ? 0 : CDataTableImage::DeleteAllRows(move_out);
}

int CDataTableSwitch::DeleteMarked(int move_out) {
  return huge_ ? 0 : CDataTableImage::DeleteMarked(move_out);
}

int CDataTableSwitch::HideDeletedRows() { return huge_ ? 0 : CDataTableImage::HideDeletedRows(); }

int CDataTableSwitch::ShowDeletedRows() { return huge_ ? 0 : CDataTableImage::ShowDeletedRows(); }

int CDataTableSwitch::Undo(int row) { return huge_ ? 0 : CDataTableImage::Undo(row); }

int CDataTableSwitch::UndoFiltered(int row) {
  return huge_ ? 0 : CDataTableImage::UndoFiltered(row);
}

int CDataTableSwitch::UndoAll() { return huge_ ? 0 : CDataTableImage::UndoAll(); }

int CDataTableSwitch::UndoMarked() { return huge_ ? 0 : CDataTableImage::UndoMarked(); }

int CDataTableSwitch::FindEmptyRequired(int row) {
  return huge_ ? 0 : CDataTableImage::FindEmptyRequired(row);
}

int CDataTableSwitch::FindDuplicateKey(int row) const {
  return huge_ ? 0 : CDataTableImage::FindDuplicateKey(row);
}

int CDataTableSwitch::FindDuplicateKeyFiltered(int row) const {
  return huge_ ? 0 : CDataTableImage::FindDuplicateKeyFiltered(row);
}

int CDataTableSwitch::WriteChangeHeader(BSTR* out) {
  return huge_ ? 0 : CDataTableImage::WriteChangeHeader(out);
}

int CDataTableSwitch::WriteChangeText(BSTR* out, int use_update) {
  return huge_ ? 0 : CDataTableImage::WriteChangeText(out, use_update);
}

int CDataTableSwitch::WriteAllRowsText(BSTR* out) {
  return huge_ ? 0 : CDataTableImage::WriteAllRowsText(out);
}

int CDataTableSwitch::WriteChangeHeaderA(UINT code_page, CTextBlockA* block) {
  return huge_ ? 0 : CDataTableImage::WriteChangeHeaderA(code_page, block);
}

int CDataTableSwitch::WriteChangeTextA(LPCWSTR display_name, IPageControlSource* site,
                                       UINT code_page, CTextBlockA* block, int use_update) {
  return huge_
             ? 0
             : CDataTableImage::WriteChangeTextA(display_name, site, code_page, block, use_update);
}

int CDataTableSwitch::WriteAllRowsTextA(LPCWSTR display_name, IPageControlSource* site,
                                        UINT code_page, CTextBlockA* block) {
  return huge_ ? 0 : CDataTableImage::WriteAllRowsTextA(display_name, site, code_page, block);
}

int CDataTableSwitch::ErrorRow(int line, int use_update) {
  return huge_ ? 0 : CDataTableImage::ErrorRow(line, use_update);
}

int CDataTableSwitch::ExportData(int first, int count, int include_constants, BSTR* out) {
  return huge_ ? 0 : CDataTableImage::ExportData(first, count, include_constants, out);
}

int CDataTableSwitch::WriteDataHeader(BSTR* out) {
  return huge_ ? 0 : CDataTableImage::WriteDataHeader(out);
}
