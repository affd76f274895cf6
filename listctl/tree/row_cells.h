// Inside the tree control: one dataset row's cells read by column index, the indexes found
// once for a whole load, so that a load of many rows reads no cell by its column's name and
// copies no text it does not keep.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "interfaces/dataset.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace treecells {

// One row's cells by column index, the indexes resolved once for a whole load: read in place
// through IDataSetUCells where the dataset offers it, else one get_ColumnValue per cell. A
// column the dataset lacks (index 0) reads as empty, as a read by its name does.
class RowCells {
 public:
  RowCells(IDataSetU* data, std::vector<LONG> columns)
      : data_(data),
        direct_(plat::ComQuery<IDataSetUCells>(data)),
        columns_(std::move(columns)),
        cells_(columns_.size()),
        values_(columns_.size()),
        read_(columns_.size()) {
    // Only the columns the dataset has are read; the others stay empty cells.
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] < 1) continue;
      present_.push_back(columns_[i]);
      places_.push_back(i);
    }
    present_cells_.resize(present_.size());
  }

  void Read(LONG row) {
    if (direct_ && SUCCEEDED(direct_->ReadRowCells(row, static_cast<LONG>(present_.size()),
                                                   present_.data(), present_cells_.data()))) {
      for (size_t i = 0; i < places_.size(); ++i) cells_[places_[i]] = present_cells_[i];
      return;
    }
    direct_.Release();  // rows not held in memory: read cell by cell from here on
    for (size_t i = 0; i < columns_.size(); ++i) {
      values_[i].Clear();
      read_[i] =
          columns_[i] < 1 || SUCCEEDED(data_->get_ColumnValue(row, columns_[i], &values_[i]));
    }
  }
  // Whether the dataset has the column of cell i (a cell of a column it lacks reads as empty).
  bool Present(size_t i) const { return columns_[i] >= 1; }
  // The text of a text cell (a null text as empty); false for another cell.
  bool Text(size_t i, std::u16string_view* out) const {
    if (direct_) {
      if (cells_[i].vt != VT_BSTR) return false;
      *out = cells_[i].text ? std::u16string_view(cells_[i].text) : std::u16string_view();
      return true;
    }
    if (!read_[i] || values_[i].vt != VT_BSTR) return false;
    *out = plat::BstrView(values_[i].bstrVal);
    return true;
  }
  // The zero-ended text of a text cell read in place, null otherwise (a cell read as a copy
  // may hold zeros of its own, so only its measured text is its whole text).
  const char16_t* InPlaceText(size_t i) const {
    return direct_ && cells_[i].vt == VT_BSTR ? cells_[i].text : nullptr;
  }
  // Whether the cell is a text cell with a text (not null), without measuring the text.
  bool NonNull(size_t i) const {
    if (direct_) return cells_[i].vt == VT_BSTR && cells_[i].text;
    return read_[i] && values_[i].vt == VT_BSTR && values_[i].bstrVal;
  }
  // A text cell with a text (not null), as a picture name is read.
  bool NonNullText(size_t i, std::u16string_view* out) const {
    if (direct_) return cells_[i].vt == VT_BSTR && cells_[i].text && Text(i, out);
    return read_[i] && values_[i].vt == VT_BSTR && values_[i].bstrVal && Text(i, out);
  }
  // The cell as a number: -1 when it cannot be read, 0 when it does not convert.
  LONG Int(size_t i) const {
    if (direct_ && cells_[i].vt == VT_I4) return static_cast<LONG>(cells_[i].integer);
    plat::CComVariant value;
    if (direct_) {
      const DataSetCellRef& cell = cells_[i];
      if (cell.vt == VT_I8) {
        value.vt = VT_I8;
        value.llVal = cell.integer;
      } else if (cell.vt == VT_R8) {
        value.vt = VT_R8;
        value.dblVal = cell.number;
      } else if (cell.vt == VT_BSTR) {
        value = plat::CComVariant(cell.text ? cell.text : u"");
      }
    } else {
      if (!read_[i]) return -1;
      value = values_[i];
    }
    if (FAILED(VariantChangeType(&value, &value, 0, VT_I4))) return 0;
    return value.lVal;
  }

 private:
  IDataSetU* data_;
  plat::CComPtr<IDataSetUCells> direct_;
  std::vector<LONG> columns_;
  std::vector<DataSetCellRef> cells_;  // by place in columns_
  std::vector<LONG> present_;          // the columns the dataset has, as ReadRowCells reads them
  std::vector<size_t> places_;         // their places in columns_
  std::vector<DataSetCellRef> present_cells_;
  std::vector<plat::CComVariant> values_;
  std::vector<bool> read_;
};

// The 1-based index of a column by its name, 0 when the dataset has none of that name.
inline LONG ColumnIndexOf(IDataSetU* data, const std::u16string& column) {
  LONG index = 0;
  plat::CComBSTR name(column);
  if (FAILED(data->get_ColumnIndex(name, &index)) || index < 1) return 0;
  return index;
}

}  // namespace treecells
