// The binder's binding runtime: finding the bound objects on the page, showing the
// dataset's current row in them, and writing their changes back into that row. Two guards
// break the loops of re-entrant notices: while the binder sets an object (pushing entry),
// that object's change notices are not committed; while it writes an entry's value into the
// dataset (committing entry), the dataset's column notice does not show it back.
#include <cstdlib>
#include <string>

#include "datactl/binder/binder_control.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/web/container.h"
#include "support/ascii.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

// Column types of the dataset that the binder tells apart.
constexpr LONG kColumnString = 1;
constexpr LONG kColumnDecimal = 3;
constexpr LONG kColumnChar = 8;

// The leading decimal number of a text, as the C library's wide-text reading gives it
// (leading blanks, an optional sign, digits; 0 when none).
long long LeadingNumber(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  return std::strtoll(narrow.c_str(), nullptr, 10);
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool StartsWith(std::u16string_view text, std::u16string_view chars) {
  return !text.empty() && chars.find(text.front()) != std::u16string_view::npos;
}

HRESULT Lookup(IDispatch* object, const std::u16string& name, DISPID* id) {
  std::u16string copy(name);
  LPOLESTR names[] = {copy.data()};
  return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
}

HRESULT ReadObjectProperty(IDispatch* object, DISPID id, CComVariant* value) {
  return plat::DispatchCall(object, id, DISPATCH_PROPERTYGET, {}, value);
}

// Connects or disconnects the binder's notice sink on an object.
HRESULT AdviseObject(IDispatch* object, IPropertyNotifySink* sink, DWORD* cookie) {
  auto container = plat::ComQuery<IConnectionPointContainer>(object);
  if (!container) return E_NOINTERFACE;
  CComPtr<IConnectionPoint> point;
  HRESULT hr = container->FindConnectionPoint(IID_IPropertyNotifySink, &point);
  if (FAILED(hr)) return hr;
  return point->Advise(sink, cookie);
}

void UnadviseObject(IDispatch* object, DWORD cookie) {
  auto container = plat::ComQuery<IConnectionPointContainer>(object);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(IID_IPropertyNotifySink, &point)))
    point->Unadvise(cookie);
}

}  // namespace

std::u16string CLuBinderU::BoolText(const CBindInfoEntry& entry, bool value) const {
  if (entry.column_type == kColumnString && !entry.numeric_check_box) return value ? u"T" : u"F";
  return value ? u"1" : u"0";
}

void CLuBinderU::ReleaseEntries() {
  for (auto& entry : entries_) {
    if (!entry->object) continue;
    if (entry->cookie) UnadviseObject(entry->object, entry->cookie);
    entry->cookie = 0;
    entry->object.Release();
  }
  entries_.clear();
}

void CLuBinderU::OnDestroy() {
  if (link_) {
    dataset_.Release();
    std::exchange(link_, nullptr)->Unbind();  // drops the binder's reference
  }
  ReleaseEntries();
}

int CLuBinderU::ResolveColumns() {
  if (!dataset_) return 1;
  for (auto& entry : entries_) {
    CComBSTR col(entry->Col.c_str());
    LONG index = 0;
    dataset_->get_ColumnIndex(col, &index);
    entry->column_index = index <= 0 ? -1 : index;
    LONG type = 1;
    dataset_->get_ColumnType(entry->column_index, &type);
    entry->column_type = type == kColumnChar ? kColumnString : type;
    LONG size = 256;
    dataset_->get_ColumnSize(entry->column_index, &size);
    entry->column_size = size;
    LONG dec = 0;
    if (entry->column_type == kColumnDecimal) dataset_->get_ColumnDec(entry->column_index, &dec);
    entry->column_dec = entry->column_type == kColumnDecimal ? dec : 0;
  }
  return 0;
}

void CLuBinderU::BindEntry(CBindInfoEntry& entry, IDispatch* object, int* advised) {
  DISPID param = 0;
  if (FAILED(Lookup(object, entry.Param, &param))) return;
  // A later match replaces an earlier one: its connection and reference go first.
  if (entry.object) {
    if (entry.cookie) UnadviseObject(entry.object, entry.cookie);
    entry.cookie = 0;
    entry.object.Release();
  }
  DWORD cookie = 0;
  // An object that takes no notice sink stays unbound: the binder could not hear its edits.
  if (FAILED(AdviseObject(object, static_cast<IPropertyNotifySink*>(this), &cookie))) return;
  entry.object = object;
  entry.cookie = cookie;
  entry.param_id = param;
  ++*advised;
  CComVariant value;
  ReadObjectProperty(object, param, &value);
  switch (value.vt) {
    case VT_BOOL:
    case VT_I2:
    case VT_I4:
    case VT_I8:
      entry.value_type = value.vt;
      break;
    default:
      entry.value_type = VT_BSTR;
  }
  struct Name {
    const std::u16string& name;
    DISPID* id;
  };
  for (const Name& n :
       {Name{entry.Enable, &entry.enable_id}, Name{entry.Disable, &entry.disable_id},
        Name{entry.Limit, &entry.limit_id}, Name{entry.Action, &entry.action_id}}) {
    *n.id = 0;
    DISPID id = 0;
    if (!n.name.empty() && SUCCEEDED(Lookup(object, n.name, &id))) *n.id = id;
  }
  DISPID id = 0;
  if (SUCCEEDED(Lookup(object, u"disabled", &id))) {
    entry.disabled_id = id;
    CComVariant disabled;
    entry.last_disabled =
        SUCCEEDED(ReadObjectProperty(object, id, &disabled)) && disabled.vt == VT_BOOL
            ? disabled.boolVal
            : VARIANT_FALSE;
  }
  if (SUCCEEDED(Lookup(object, u"focus", &id))) entry.focus_id = id;
}

int CLuBinderU::BindElements() {
  int advised = 0;
  if (!site_) return 0;
  if (plat::web::Document* document = site_->GetDocument()) {
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      const std::u16string id = element->Id();
      // No element is named by an empty id: an entry without Ctrl binds nothing.
      if (id.empty()) continue;
      CComPtr<IDispatch> object;
      for (auto& entry : entries_) {
        if (!support::EqualNoCaseAscii(entry->Ctrl, id)) continue;
        if (!object) object = element->Dispatch();
        if (object) BindEntry(*entry, object, &advised);
      }
    }
  } else if (plat::web::ObjectContainer* container = site_->GetObjectContainer();
             container && container->IsItemContainer()) {
    for (auto& entry : entries_) {
      if (entry->Ctrl.empty()) continue;
      CComPtr<IUnknown> found;
      if (FAILED(container->GetObject(entry->Ctrl, &found)) || !found) continue;
      if (auto object = plat::ComQuery<IDispatch>(found)) BindEntry(*entry, object, &advised);
    }
  }
  return advised;
}

VARIANT_BOOL CLuBinderU::GetElementDisabled(size_t index) {
  CBindInfoEntry& entry = *entries_[index];
  if (!entry.object) return VARIANT_FALSE;
  CComVariant value;
  if (FAILED(ReadObjectProperty(entry.object, entry.disabled_id, &value)) || value.vt != VT_BOOL)
    return VARIANT_FALSE;
  return value.boolVal;
}

HRESULT CLuBinderU::Push(size_t index, DISPID id, WORD kind,
                         std::initializer_list<CComVariant> args) {
  CComPtr<IDispatch> object = entries_[index]->object;  // the call may end the binding
  pushing_ = static_cast<int>(index);
  HRESULT hr = plat::DispatchCall(object, id, kind, args, nullptr);
  pushing_ = -1;
  return hr;
}

bool CLuBinderU::TakeIfChanged(CBindInfoEntry& entry, const VARIANT& value) {
  const std::u16string& last = entry.last_text;
  std::u16string text;
  bool changed = false;
  if (entry.value_type == VT_BOOL && value.vt == VT_BOOL) {
    const bool on = value.boolVal != VARIANT_FALSE;
    // The letters count in either case: a box shown checked for a cell "true" writes the
    // user's uncheck as it does for "T".
    changed = last.empty() || (StartsWith(last, u"Ff0") && value.boolVal == VARIANT_TRUE) ||
              (StartsWith(last, u"Tt1") && value.boolVal == VARIANT_FALSE);
    text = BoolText(entry, on);
  } else if ((entry.value_type == VT_I2 && value.vt == VT_I2) ||
             (entry.value_type == VT_I4 && value.vt == VT_I4)) {
    const long long v = value.vt == VT_I2 ? value.iVal : value.lVal;
    changed = v != static_cast<long>(LeadingNumber(last));
    text = Widen(std::to_string(v));
  } else if (entry.value_type == VT_I8 && value.vt == VT_I8) {
    changed = value.llVal != LeadingNumber(last);
    text = Widen(std::to_string(value.llVal));
  } else if (value.vt == VT_BSTR) {
    text = std::u16string(plat::BstrView(value.bstrVal));
    changed = text != last;
  }
  if (changed) entry.last_text = text;
  return changed;
}

int CLuBinderU::ShowRow(LONG column) {
  if (!active_bind_) return 0;
  LONG row = 0;
  if (dataset_) dataset_->get_RowPosition(&row);
  const LONG previous = current_row_;
  current_row_ = row;
  for (size_t i = 0; i < entries_.size(); ++i) {
    CBindInfoEntry& entry = *entries_[i];
    if (static_cast<int>(i) == committing_) continue;
    if (column > 0 && column != entry.column_index) continue;
    if (!entry.object) continue;
    if (dataset_ && row > 0 && entry.column_index > 0) {
      ShowEntry(i, row, previous);
    } else {
      ShowEmpty(i);
    }
  }
  return 0;
}

void CLuBinderU::ShowEntry(size_t index, LONG row, LONG previous) {
  CBindInfoEntry& entry = *entries_[index];
  const LONG col = entry.column_index;
  std::u16string text;
  if (view_num_format_ == VARIANT_TRUE && entry.column_type == kColumnDecimal) {
    CComVariant value;
    dataset_->get_ColumnValue(row, col, &value);
    CComVariant number;
    double x = SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8)) ? number.dblVal : 0;
    text = FormatDecimal(x, entry.column_dec);
  } else {
    CComBSTR cell;
    dataset_->get_ColumnString(row, col, &cell);
    text = std::u16string(cell.view());
  }
  if (previous < 1 || text != entry.last_text) {
    CComVariant value;
    switch (entry.value_type) {
      case VT_BOOL: {
        const bool on = entry.column_type == kColumnString && !entry.numeric_check_box
                            ? StartsWith(text, u"Tt")
                            : StartsWith(text, u"1");
        value = CComVariant(LONG{on ? 1 : 0});
        break;
      }
      case VT_I2:
        value.vt = VT_I2;
        value.iVal = static_cast<SHORT>(LeadingNumber(text));
        break;
      case VT_I4:
        value = CComVariant(static_cast<LONG>(LeadingNumber(text)));
        break;
      case VT_I8:
        value.vt = VT_I8;
        value.llVal = LeadingNumber(text);
        break;
      default:
        value = CComVariant(std::u16string_view{text});
    }
    // The shown text is what was last exchanged; a value the object changes or refuses is
    // caught by the read-back below.
    entry.last_text = text;
    Push(index, entry.param_id, DISPATCH_PROPERTYPUT, {value});
  }
  if (!entry.object) return;
  CComVariant back;
  if (SUCCEEDED(ReadObjectProperty(entry.object, entry.param_id, &back)))
    TakeIfChanged(entry, back);

  if (entry.enable_id || entry.disable_id) {
    LONG writable = 0;
    if (!entry.read_only) {
      writable = 1;
      dataset_->get_RWStatus(row, col, &writable);
    }
    const bool act =
        (writable == 1 && entry.enable_state != 1) || (writable == 0 && entry.enable_state != 2);
    if (entry.enable_id && entry.disable_id) {
      // Both names are methods, called at every show.
      if (writable == 1) Push(index, entry.enable_id, DISPATCH_METHOD, {});
      if (writable == 0) Push(index, entry.disable_id, DISPATCH_METHOD, {});
    } else if (act && entry.enable_id) {
      CComVariant flag;
      flag.vt = VT_I2;
      flag.iVal = writable == 1 ? -1 : 0;
      Push(index, entry.enable_id, DISPATCH_PROPERTYPUT, {flag});
      entry.enable_state = writable == 1 ? 1 : 2;
    } else if (act) {
      CComVariant flag;
      flag.vt = VT_I2;
      flag.iVal = writable == 1 ? 0 : -1;
      Push(index, entry.disable_id, DISPATCH_PROPERTYPUT, {flag});
      entry.enable_state = writable == 1 ? 1 : 2;
    }
  }
  if (entry.object && entry.limit_id && entry.column_size > 0)
    Push(index, entry.limit_id, DISPATCH_PROPERTYPUT, {CComVariant(LONG{entry.column_size})});
  if (entry.object && entry.action_id) Push(index, entry.action_id, DISPATCH_METHOD, {});
}

void CLuBinderU::ShowEmpty(size_t index) {
  CBindInfoEntry& entry = *entries_[index];
  CComVariant value;
  switch (entry.value_type) {
    case VT_BOOL:
    case VT_I4:
      value = CComVariant(LONG{0});
      break;
    case VT_I2:
      value.vt = VT_I2;
      value.iVal = 0;
      break;
    case VT_I8:
      value.vt = VT_I8;
      value.llVal = 0;
      break;
    default:
      value = CComVariant(std::u16string_view{});
  }
  Push(index, entry.param_id, DISPATCH_PROPERTYPUT, {value});
  if (entry.value_type == VT_BSTR) {
    entry.last_text.clear();
  } else if (entry.value_type != VT_BOOL || current_row_ > 0) {
    entry.last_text.assign(1, u'0');
  }
  if (!entry.object || entry.enable_state == 2) return;
  CComVariant flag;
  flag.vt = VT_I2;
  if (entry.enable_id && entry.disable_id) {
    Push(index, entry.disable_id, DISPATCH_METHOD, {});
  } else if (entry.enable_id) {
    flag.iVal = 0;
    Push(index, entry.enable_id, DISPATCH_PROPERTYPUT, {flag});
    entry.enable_state = 2;
  } else if (entry.disable_id) {
    flag.iVal = -1;
    Push(index, entry.disable_id, DISPATCH_PROPERTYPUT, {flag});
    entry.enable_state = 2;
  }
}

int CLuBinderU::CommitElements(DISPID id) {
  if (!active_bind_ || !dataset_) return 0;
  LONG rows = 0;
  LONG row = 0;
  dataset_->get_CountRow(&rows);
  dataset_->get_RowPosition(&row);
  if (rows <= 0) return 0;
  current_row_ = row;
  for (size_t i = 0; i < entries_.size(); ++i) {
    CBindInfoEntry& entry = *entries_[i];
    // Row 0 is no row: with rows present but none current, nothing is written.
    if (static_cast<int>(i) == pushing_ || current_row_ < 1) continue;
    if (entry.kind != CBindInfoEntry::kTwoWay || !entry.object) continue;
    if (id >= 0 && id != entry.param_id) continue;
    if (entry.column_index <= 0 || entry.read_only) continue;
    LONG writable = 0;
    dataset_->get_RWStatus(row, entry.column_index, &writable);
    if (writable == 0) continue;
    CComVariant value;
    if (FAILED(ReadObjectProperty(entry.object, entry.param_id, &value))) continue;
    if (!TakeIfChanged(entry, value)) continue;
    CComBSTR text(entry.last_text.c_str());
    committing_ = static_cast<int>(i);
    dataset_->put_ColumnString(row, entry.column_index, text);
    committing_ = -1;
  }
  return 0;
}

HRESULT CLuBinderU::OnPropertyChanged(DISPID id) {
  if (pushing_ < 0) {
    CommitElements(id);
    return S_OK;
  }
  // A notice while the binder sets an object: only a change of its disabled state counts,
  // which moves the focus to it.
  for (size_t i = 0; i < entries_.size(); ++i) {
    CBindInfoEntry& entry = *entries_[i];
    if (entry.param_id != id || !entry.object) continue;
    const VARIANT_BOOL disabled = GetElementDisabled(i);
    if (disabled != entry.last_disabled && entry.focus_id)
      plat::DispatchCall(entry.object, entry.focus_id, DISPATCH_METHOD, {}, nullptr);
    entry.last_disabled = disabled;
  }
  return S_OK;
}
