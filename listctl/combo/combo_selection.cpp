// The combo's selection and value: the rebuilds after CBData, ComboDataID and the item
// dataset's notices, the filling of the main list, the field's text, the commitment of a
// selection with its events, the link between the selection and the dataset's current row,
// the value of BindColumn, the lookups and the list editing methods.
#include <algorithm>
#include <string_view>

#include "common/max_length.h"
#include "listctl/combo/combo_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/win/controls.h"
#include "platform/win/imm.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

constexpr int kCBDataLimit = 65535;
// The field shows at most this many characters of an entry.
constexpr size_t kFieldTextLimit = 1023;
// The item dataset's cookie.
constexpr LONG kItemCookie = kComboItemBinding.cookie;
// S_FALSE: a list edit that changed nothing.
constexpr HRESULT kNothingDone = S_FALSE;

std::u16string NameString(IDataSetU* dataset, LONG row, const std::u16string& column) {
  BSTR text = nullptr;
  std::u16string out;
  if (SUCCEEDED(dataset->get_NameString(row, plat::CComBSTR(column), &text)))
    out = plat::BstrView(text);
  SysFreeString(text);
  return out;
}

LONG CountRows(IDataSetU* dataset) {
  LONG n = 0;
  if (!dataset || FAILED(dataset->get_CountRow(&n))) return 0;
  return n;
}

// Position of the first (or last) display column of the name; -1 when none has it.
int ColumnOfName(const std::vector<CComboColumn>& columns, std::u16string_view name, bool last) {
  int found = -1;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (!SameComboName(columns[c].name, name)) continue;
    found = static_cast<int>(c);
    if (!last) break;
  }
  return found;
}

int NameIndex(const std::vector<std::u16string>& names, std::u16string_view name, bool last) {
  int found = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!SameComboName(names[i], name)) continue;
    found = static_cast<int>(i);
    if (!last) break;
  }
  return found;
}

const ComboText* ValueAt(const CComboItem& item, int c) {
  if (c < 0 || static_cast<size_t>(c) >= item.values.size()) return nullptr;
  return &item.values[static_cast<size_t>(c)];
}

HRESULT OutText(BSTR* out, std::u16string_view text) {
  if (!out) return E_POINTER;
  *out = plat::AllocBstr(text);
  return S_OK;
}

}  // namespace

// ---- Property writes --------------------------------------------------------------------

HRESULT CLuComboU::put_CBData(BSTR value) {
  if (CheckMaxLength(value, kCBDataLimit, u"CBData")) return S_OK;
  MarkSet(DISPID_COMBO_CBData);
  cb_data_ = plat::BstrView(value);
  if (field_) {
    items_.ClearItems();
    items_.ParseItemText(Settings(), std::u16string(cb_data_));
    ResetListWindows();
    FillList();
  }
  if (!cb_data_.empty()) items_ready_ = true;
  return S_OK;
}

HRESULT CLuComboU::put_ComboDataID(BSTR value) {
  MarkSet(DISPID_COMBO_ComboDataID);
  combo_data_id_ = plat::BstrView(value);
  HRESULT hr = binding_.Bind(this, combo_data_id_.c_str());
  if (FAILED(hr)) return S_OK;
  dataset_ = binding_.Target();
  if (!dataset_) {
    ReportError(kComboErrorNoDataSet, u"ComboDataID=" + combo_data_id_);
  } else if (field_) {
    RebuildFromDataSet();
  }
  return S_OK;
}

HRESULT CLuComboU::get_Index(LONG* value) {
  if (!value) return E_POINTER;
  *value = HasLists() ? ListSelection() : index_;
  return S_OK;
}

HRESULT CLuComboU::put_Index(LONG value) {
  MarkSet(DISPID_COMBO_Index);
  if (HasLists()) {
    SelectItem(value);
  } else {
    index_ = value;
  }
  return S_OK;
}

// ---- Lists and selection ----------------------------------------------------------------

LONG CLuComboU::ListSelection() const {
  // Lists still due have no selection either.
  if (!list_) return -1;
  LRESULT sel = SendMessageW(list_, LB_GETCURSEL, 0, 0);
  return sel == LB_ERR ? -1 : static_cast<LONG>(sel);
}

void CLuComboU::RebuildItems() {
  if (dataset_) {
    items_.LoadItemsFromDataSet(Settings(), dataset_);
  } else {
    items_.ParseItemText(Settings(), std::u16string(cb_data_));
  }
}

void CLuComboU::RebuildFromDataSet(bool in_place) {
  items_.ClearItems(true);  // the load that follows takes the items' memory again
  items_.LoadItemsFromDataSet(Settings(), dataset_);
  const bool kept = in_place && field_ && !items_.LoadList().empty() && UpdateListInPlace();
  ResetListWindows(kept);
  FillList(kept);
}

// The texts are compared in full, so that the list ends as a refill would leave it.
bool CLuComboU::UpdateListInPlace() {
  if (!Drops().list_known || !list_ || lists_due_) return false;
  DropLists& drops = MutableDrops();  // made: it knows the list
  const std::vector<CComboItem*>& shown = items_.DisplayList();
  const std::vector<const char16_t*>& sorted = items_.SortedEntryTexts();
  const bool in_order = sorted.size() == shown.size();
  // The texts lie in memory in no order: each is fetched a few turns ahead, as FillList does.
  constexpr size_t kAhead = 16;
  auto now = [&](size_t i) {
    if (in_order && i + kAhead < sorted.size()) __builtin_prefetch(sorted[i + kAhead]);
    return std::u16string_view(in_order ? sorted[i] : items_.EntryText(*shown[i]).c_str());
  };
  auto before = [&](size_t i) {
    const size_t from = i ? drops.list_ends[i - 1] : 0;
    return std::u16string_view(drops.list_chars).substr(from, drops.list_ends[i] - from);
  };
  const size_t count = shown.size(), held = drops.list_ends.size();
  if (count > held + 1 || held > count + 1) return false;
  // A list that was given or lost entries past the control is refilled.
  if (SendToMainList(LB_GETCOUNT, 0, 0) != static_cast<LRESULT>(held)) return false;
  size_t same = 0;
  while (same < std::min(count, held) && now(same) == before(same)) ++same;
  if (count == held) {
    if (same != count) return false;
    SendToMainList(LB_SETTOPINDEX, 0, 0);  // as a refilled list shows its top
    return true;
  }
  // One entry more (or fewer) at `same`: everything after it must follow unchanged.
  const size_t more = count > held ? 1 : 0, fewer = 1 - more;
  for (size_t i = same; i + more < count && i + fewer < held; ++i) {
    if (now(i + more) != before(i + fewer)) return false;
  }
  if (more) {
    SendToMainList(LB_INSERTSTRING, same, reinterpret_cast<LPARAM>(now(same).data()));
  } else {
    SendToMainList(LB_DELETESTRING, same, 0);
  }
  SendToMainList(LB_SETTOPINDEX, 0, 0);  // as a refilled list shows its top
  // The remembered texts follow the list.
  const size_t at = same ? drops.list_ends[same - 1] : 0;
  if (more) {
    const std::u16string_view text = now(same);
    drops.list_chars.insert(at, text);
    drops.list_ends.insert(drops.list_ends.begin() + static_cast<ptrdiff_t>(same),
                           static_cast<uint32_t>(at));
    for (size_t i = same; i < drops.list_ends.size(); ++i)
      drops.list_ends[i] += static_cast<uint32_t>(text.size());
  } else {
    const size_t length = drops.list_ends[same] - at;
    drops.list_chars.erase(at, length);
    drops.list_ends.erase(drops.list_ends.begin() + static_cast<ptrdiff_t>(same));
    for (size_t i = same; i < drops.list_ends.size(); ++i)
      drops.list_ends[i] -= static_cast<uint32_t>(length);
  }
  drops.list_known = true;
  return true;
}

void CLuComboU::ResetListWindows(bool keep_list) {
  if (list_ && !keep_list) {
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    ForgetListTexts();
  }
  if (field_) {
    SendMessageW(field_, CB_RESETCONTENT, 0, 0);
    SendMessageW(field_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
    SendMessageW(field_, CB_SETCURSEL, 0, 0);
  }
}

void CLuComboU::FillList(bool list_filled) {
  if (!field_ || items_.LoadList().empty()) return;
  if (HasLists() && !list_filled) {
    const bool remember = SendToMainList(LB_GETCOUNT, 0, 0) == 0;
    DropLists& drops = MutableDrops();
    drops.list_chars.clear();
    drops.list_ends.clear();
    // The list redraws and places its scroll bar once, after the last item.
    SendToMainList(WM_SETREDRAW, FALSE, 0);
    const std::vector<CComboItem*>& shown = items_.DisplayList();
    const std::vector<const char16_t*>& sorted = items_.SortedEntryTexts();
    auto add = [&](const char16_t* text) {
      SendToMainList(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (!remember) return;
      drops.list_chars += text;
      drops.list_ends.push_back(static_cast<uint32_t>(drops.list_chars.size()));
    };
    if (remember) drops.list_ends.reserve(shown.size());
    if (sorted.size() == shown.size()) {
      // Sorted: the shown items lie in memory in load order, not in list order; the sort left
      // their texts in list order, and each text is fetched ahead of its turn so that a long
      // list does not wait on memory for every entry.
      constexpr size_t kAhead = 16;
      for (size_t i = 0; i < sorted.size(); ++i) {
        if (i + kAhead < sorted.size()) __builtin_prefetch(sorted[i + kAhead]);
        add(sorted[i]);
      }
    } else {
      for (const CComboItem* item : shown) add(items_.EntryText(*item).c_str());
    }
    SendToMainList(WM_SETREDRAW, TRUE, 0);
    // Known once the list has taken every text (the sends above forget it).
    drops.list_known = remember && list_ != nullptr;
  }
  if (HasLists()) SendToMainList(LB_SETCURSEL, static_cast<WPARAM>(index_), 0);
  SetFieldText(index_, false);
  CommitSelection();
  // The list's width: the display columns' in multi-column styles, else the widest text.
  if (IsMultiColumnStyle(combo_style_)) {
    LONG width = 0;
    for (const CComboColumn& column : items_.Columns()) width += column.width;
    list_width_ = width;
  } else if (hwnd_) {
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = field_font_ ? SelectObject(dc, field_font_) : nullptr;
    LONG widest = 0;
    for (const CComboItem* item : items_.DisplayList()) {
      SIZE size{};
      GetTextExtentPoint32W(dc, item->list_text.c_str(), static_cast<int>(item->list_text.size()),
                            &size);
      widest = std::max<LONG>(widest, size.cx);
    }
    if (old) SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    list_width_ = widest;
  }
}

void CLuComboU::SetFieldText(LONG position, bool from_search_list) {
  if (!HasLists() || !field_ || SendToMainList(LB_GETCOUNT, 0, 0) <= 0) return;
  // A composition under way in the field gives way to the text set here.
  if (edit_ && plat::win::ImeComposing(edit_)) {
    HIMC context = ImmGetContext(edit_);
    ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    ImmReleaseContext(edit_, context);
  }
  HWND from = from_search_list && Drops().search_list.hwnd ? Drops().search_list.hwnd : list_;
  std::u16string text;
  LRESULT length = SendMessageW(from, LB_GETTEXTLEN, static_cast<WPARAM>(position), 0);
  if (position >= 0 && length != LB_ERR) {
    text.resize(static_cast<size_t>(length) + 1);
    LRESULT n = SendMessageW(from, LB_GETTEXT, static_cast<WPARAM>(position),
                             reinterpret_cast<LPARAM>(text.data()));
    text.resize(n == LB_ERR ? 0 : static_cast<size_t>(n));
    if (text.size() > kFieldTextLimit) text.resize(kFieldTextLimit);
  } else if (position == -1 && !Texts().default_string.empty()) {
    text = Texts().default_string;
  }
  // The control's own write is no typing: the edit's update notice is not heard.
  setting_field_text_ = true;
  SendMessageW(field_, CB_RESETCONTENT, 0, 0);
  SendMessageW(field_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  PostMessageW(field_, CB_SETCURSEL, 0, 0);
  if (edit_) SetWindowTextW(edit_, text.c_str());
  setting_field_text_ = false;
}

void CLuComboU::SelectItem(LONG position) {
  if (!HasLists()) return;
  if (SendToMainList(LB_SETCURSEL, static_cast<WPARAM>(position), 0) == LB_ERR) index_ = -1;
  SetFieldText(position, false);
  CommitSelection();
}

void CLuComboU::CommitSelection() {
  if (!field_) return;
  const LONG now = ListSelection();
  const LONG old = index_;
  index_ = now;
  if (now < 0 || !(items_ready_ || want_sel_chg_)) return;
  SyncDataSetRow(now);
  if (!bind_column_.empty()) {
    BSTR value = nullptr;
    get_BindColVal(&value);  // recomputes the stored value
    SysFreeString(value);
    if (FireOnRequestEdit(DISPID_COMBO_BindColVal)) FireOnChanged(DISPID_COMBO_BindColVal);
  }
  if (now != old) {
    FireEvent(DISPID_COMBOEVT_OnSelChange);
    if (pick_) FireEvent(DISPID_COMBOEVT_OnSelChange2);
  }
}

void CLuComboU::SyncDataSetRow(LONG position) {
  if (sync_combo_data_ != VARIANT_TRUE || !dataset_ || CountRows(dataset_) <= position) return;
  const LONG load = items_.LoadPosition(items_.DisplayItem(position));
  LONG row = 0;
  dataset_->get_RowPosition(&row);
  if (load < 0 || load + 1 == row) return;
  plat::CComPtr<IDataSetU> hold(dataset_);
  row_move_echo_ = true;
  hold->put_RowPosition(load + 1);
}

void CLuComboU::SyncFromDataSet() {
  LONG row = 0;
  if (sync_combo_data_ != VARIANT_TRUE || !dataset_ || FAILED(dataset_->get_RowPosition(&row)) ||
      row <= 0) {
    return;
  }
  SelectItem(PositionOfItem(row - 1));
}

// ---- The item dataset's notices ---------------------------------------------------------

HRESULT CLuComboU::OnLoadStarted(LONG) {
  items_ready_ = false;
  return E_NOTIMPL;
}

HRESULT CLuComboU::OnLoadCompleted(LONG cookie, LONG) {
  items_ready_ = true;
  if (cookie == kItemCookie) {
    index_ = -1;
    RebuildFromDataSet();
    PlaceOpenList();
  }
  return S_OK;
}

HRESULT CLuComboU::CanRowPosChange(LONG, LONG, BOOL* change) {
  if (change) *change = -1;
  return E_NOTIMPL;
}

HRESULT CLuComboU::OnRowPosChanged(LONG cookie, LONG) {
  if (cookie == kItemCookie && items_ready_) SyncFromDataSet();
  return S_OK;
}

HRESULT CLuComboU::OnRowsetChanged(LONG cookie) {
  if (cookie != kItemCookie) return S_OK;
  if (row_move_echo_) {
    row_move_echo_ = false;
    return S_OK;
  }
  index_ = -1;
  RebuildFromDataSet();
  return S_OK;
}

HRESULT CLuComboU::OnRowInserted(LONG cookie, LONG) {
  if (cookie != kItemCookie) return S_OK;
  index_ = -1;
  RebuildFromDataSet(true);
  return S_OK;
}

HRESULT CLuComboU::OnRowDeleted(LONG cookie, LONG row) { return OnRowInserted(cookie, row); }

HRESULT CLuComboU::OnColumnChanged(LONG cookie, LONG, LONG) {
  if (cookie != kItemCookie) return S_OK;
  RebuildFromDataSet();
  if (HasLists()) SendToMainList(LB_SETCURSEL, static_cast<WPARAM>(index_), 0);
  return S_OK;
}

// ---- The value and the lookups ----------------------------------------------------------

HRESULT CLuComboU::get_BindColVal(BSTR* value) {
  if (!value) return E_POINTER;
  std::u16string result;
  LONG position = -1;
  if (field_) {
    position = bind_column_.empty() ? -1 : ListSelection();
  } else {
    items_.ClearItems();
    RebuildItems();
    position = index_;
  }
  if (position != -1) {
    BSTR found = nullptr;
    get_ValueOfIndex(plat::CComBSTR(bind_column_), position, &found);
    result = plat::BstrView(found);
    SysFreeString(found);
  }
  if (texts_.Made() || !result.empty()) MutableTexts().bind_col_val = result;
  return OutText(value, result);
}

HRESULT CLuComboU::put_BindColVal(BSTR value) {
  MutableTexts().bind_col_val = plat::BstrView(value);
  LONG position = -1;
  get_IndexOfColumn(plat::CComBSTR(bind_column_), plat::CComBSTR(Texts().bind_col_val), &position);
  if (HasLists()) {
    SelectItem(position);
  } else {
    index_ = position;
  }
  return S_OK;
}

HRESULT CLuComboU::get_IndexOfColumn(BSTR col_name, BSTR col_value, LONG* value) {
  if (!value) return E_POINTER;
  *value = -1;
  const std::u16string_view name = plat::BstrView(col_name);
  const std::u16string_view wanted = plat::BstrView(col_value);
  const auto& display = items_.DisplayList();
  if (dataset_) {
    int c = ColumnOfName(items_.Columns(), name, false);
    if (c >= 0) {
      for (size_t p = 0; p < display.size(); ++p) {
        const ComboText* v = ValueAt(*display[p], c);
        if (v && *v == wanted) {
          *value = static_cast<LONG>(p);
          break;
        }
      }
      return S_OK;
    }
    plat::CComPtr<IDataSetU> hold(dataset_);
    const std::u16string column(name);
    const LONG rows = CountRows(hold);
    for (LONG row = 1; row <= rows; ++row) {
      if (NameString(hold, row, column) == wanted) {
        *value = PositionOfItem(row - 1);
        break;
      }
    }
    return S_OK;
  }
  if (items_.Names().empty()) {
    items_.ClearItems();
    items_.ParseItemText(Settings(), std::u16string(cb_data_));
    ResetListWindows();
    FillList();
  }
  int c = NameIndex(items_.Names(), name, false);
  if (c < 0) return S_OK;
  for (size_t p = 0; p < display.size(); ++p) {
    const ComboText* v = ValueAt(*display[p], c);
    if (v && *v == wanted) {
      *value = static_cast<LONG>(p);
      break;
    }
  }
  return S_OK;
}

HRESULT CLuComboU::get_ValueOfIndex(BSTR col_name, LONG index, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const CComboItem* item = items_.DisplayItem(index);
  if (!item) return S_OK;
  const std::u16string_view name = plat::BstrView(col_name);
  if (dataset_) {
    int c = ColumnOfName(items_.Columns(), name, false);
    if (c >= 0) {
      const ComboText* v = ValueAt(*item, c);
      return OutText(value, v ? v->view() : std::u16string_view());
    }
    const LONG load = items_.LoadPosition(item);
    return OutText(value, NameString(dataset_, load + 1, std::u16string(name)));
  }
  const ComboText* v = ValueAt(*item, NameIndex(items_.Names(), name, false));
  return v ? OutText(value, *v) : S_OK;
}

HRESULT CLuComboU::get_ValueByColumn(BSTR src_col_name, BSTR src_col_val, BSTR tar_col_name,
                                     BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const std::u16string_view source = plat::BstrView(src_col_name);
  const std::u16string_view wanted = plat::BstrView(src_col_val);
  const std::u16string_view target = plat::BstrView(tar_col_name);
  // For each name the last column of that name counts.
  int s = -1, t = -1;
  if (dataset_) {
    s = ColumnOfName(items_.Columns(), source, true);
    t = ColumnOfName(items_.Columns(), target, true);
    if (s < 0 || t < 0) {
      plat::CComPtr<IDataSetU> hold(dataset_);
      const std::u16string src(source), tar(target);
      const LONG rows = CountRows(hold);
      for (LONG row = 1; row <= rows; ++row) {
        if (NameString(hold, row, src) == wanted) return OutText(value, NameString(hold, row, tar));
      }
      return S_OK;
    }
  } else {
    s = NameIndex(items_.Names(), source, true);
    t = NameIndex(items_.Names(), target, true);
    if (s < 0 || t < 0) return S_OK;
  }
  for (const CComboItem* item : items_.DisplayList()) {
    const ComboText* v = ValueAt(*item, s);
    if (!v || *v != wanted) continue;
    const ComboText* found = ValueAt(*item, t);
    return OutText(value, found ? found->view() : std::u16string_view());
  }
  return S_OK;
}

// ---- List editing -----------------------------------------------------------------------

HRESULT CLuComboU::AddData(BSTR text) { return PutItem(-1, text, false); }
HRESULT CLuComboU::InsertData(LONG index, BSTR text) { return PutItem(index, text, true); }

// AddData (at the end, then sorted) and InsertData (at index, unsorted). A call that fails
// changes nothing: the field must exist, the position must be in the list and the text must
// make an item before anything enters the model.
HRESULT CLuComboU::PutItem(LONG index, BSTR text, bool insert) {
  if (dataset_ || cb_data_.empty() || plat::BstrView(text).empty()) return S_OK;
  if (!field_) return E_FAIL;
  const LONG count = static_cast<LONG>(items_.DisplayList().size());
  if (insert && (index < 0 || index > count)) return kNothingDone;
  if (!insert) index = -1;
  const ComboItemSettings settings = Settings();
  CComboItem* item = items_.MakeAddedItem(settings, plat::BstrView(text));
  if (!item) return E_FAIL;
  items_.ShowItem(item, static_cast<int>(index));
  if (!insert && sort_ != 0) items_.SortDisplay();
  const auto& display = items_.DisplayList();
  const LONG position =
      static_cast<LONG>(std::find(display.begin(), display.end(), item) - display.begin());
  if (HasLists()) {
    SendToMainList(LB_INSERTSTRING, static_cast<WPARAM>(position),
                   reinterpret_cast<LPARAM>(item->search_text.c_str()));
  }
  return S_OK;
}

HRESULT CLuComboU::DeleteData(LONG index) {
  if (cb_data_.empty()) return S_OK;
  CComboItem* item = items_.DisplayItem(index);
  if (!item) return S_OK;
  items_.DeleteItem(item);
  if (field_ && HasLists()) SendToMainList(LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  return S_OK;
}

HRESULT CLuComboU::ClearData() {
  if (cb_data_.empty()) return S_OK;
  items_.ClearItems();
  ResetListWindows();
  return S_OK;
}

HRESULT CLuComboU::ResetData() {
  ResetListWindows();
  items_.ClearItems();
  RebuildItems();
  FillList();
  if (!bind_column_.empty() && !Texts().bind_col_val.empty()) {
    LONG position = -1;
    get_IndexOfColumn(plat::CComBSTR(bind_column_), plat::CComBSTR(Texts().bind_col_val),
                      &position);
    if (position != -1) SelectItem(position);
  }
  PlaceOpenList();
  return S_OK;
}
