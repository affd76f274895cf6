// The dataset control object: construction defaults, properties and their persistence, the
// client site and host code page, error reporting, the logical dataset's link, and the load
// helpers that the load path shares (FailLoad, the subtotal items, the after-load passes).
#include "dataset/control/dataset_control.h"

#include <algorithm>
#include <cstdio>

#include "common/split.h"
#include "common/wide_string.h"
#include "dataset/control/dataset_load.h"
#include "dataset/io/subtotal_rows.h"
#include "platform/com/class_registry.h"
#include "platform/office/excel_automation.h"
#include "platform/sys/prompt.h"
#include "platform/text/code_page.h"
#include "platform/web/url_loader.h"

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

namespace {

constexpr int kMaxDataIdLength = 2083;
constexpr LONG kDesignPixels = 28;
constexpr DISPID kProtocolDispid = DISPID_IDataSetU_Protocol;
// Message ids of the subtotal and grand-total labels, and the longest label taken.
constexpr UINT kMsgSubtotal = 901;
constexpr UINT kMsgGrandTotal = 902;
constexpr int kLabelTextLimit = 2048;

bool Same(BSTR a, BSTR b) { return plat::BstrView(a) == plat::BstrView(b); }

}  // namespace

HRESULT RegisterLuDataSetU() {
  // The dataset's workbook import reaches the spreadsheet application by its ProgID; the
  // stand-in that reads workbook files comes with the control.
  const HRESULT excel = plat::office::RegisterExcelAutomation();
  if (FAILED(excel)) return excel;
  return plat::RegisterComClassOf<CLuDataSetU>(CLSID_LuDataSetU, std::u16string(kLuDataSetUProgID),
                                               u"Data.LuDataSetU", u"LuDataSetU Class");
}

CLuDataSetU::CLuDataSetU()
    : table_(this, this),
      event_point_(points_.Add<IDispatch>(DIID__IDataSetUEvents, this)),
      events_(event_point_),
      load_path_(MakeDataSetLoadPath(*this)) {
  security_connector_ =
      plat::MakeComObject<CSecurityConnector>([this] { return OnSecurityError(); });
  SetExtentPixels(kDesignPixels, kDesignPixels);
  table_.RowSet().SetOwner(this);
}

CLuDataSetU::~CLuDataSetU() {
  xml_import_.reset();
  if (load_path_) load_path_->AbortDownload(false);
  load_path_.reset();
  sinks_.ReleaseAll();
  table_.CDataTable::ClearAll();
  server_errors_.Clear();
  subsum_.clear();
  if (link_) {
    CDataSetLink* link = link_;
    link_ = nullptr;
    link->Unbind();
  }
  linked_.Release();
  security_connector_->Unbind();
  event_point_->sinks().UnadviseAll();
  PropertyNotifySinks().UnadviseAll();
}

void CLuDataSetU::SetLoadPath(std::unique_ptr<IDataSetLoadPath> path) {
  if (load_path_) load_path_->AbortDownload(false);
  load_path_ = std::move(path);
}

void CLuDataSetU::StoreText(CComBSTR& field, BSTR value) {
  field = CComBSTR(plat::BstrView(value));
}

// ---- Error reporting ----

UINT CLuDataSetU::ReplyMessageCodePage() const {
  switch (data_code_page_) {
    case CP_UTF16LE:
    case CP_UTF8: {
      LONG host = 0;
      code_pages_.GetMessageCodePage(site_, &host);
      return static_cast<UINT>(host);
    }
    case CP_UTF16BE:
    case CP_UTF7:
      return 0;
    default:
      return page_code_page_;
  }
}

void CLuDataSetU::ReportError(int id, std::u16string_view detail, bool has_detail) {
  error_code_ = id;
  std::u16string text = ControlErrorText(messages_, "DSET", id, ReplyMessageCodePage());
  if (has_detail || !detail.empty()) {
    text += u'\n';
    text += detail;
  }
  error_msg_ = CComBSTR(text);
}

void CLuDataSetU::FireDataError(LONG row, std::u16string_view colid) {
  events_.OnDataError(row, colid);
}

// ---- Notification helpers ----

void CLuDataSetU::NotifyRowPos(LONG row) {
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(row); });
  events_.OnRowPosChanged(row);
}

void CLuDataSetU::NotifyRowsetAndPos(bool guard) {
  LONG before = row_pos_;
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  if (!guard || row_pos_ == before) {
    LONG pos = row_pos_ + 1;
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(pos); });
  }
  before = row_pos_;
  events_.OnRowsetChanged();
  if (!guard || row_pos_ == before) events_.OnRowPosChanged(row_pos_ + 1);
}

void CLuDataSetU::NotifyRowsetAndColumn() {
  LONG before = row_pos_;
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  if (row_pos_ == before) {
    LONG pos = row_pos_ + 1;
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnColumnChanged(pos, 0); });
  }
  before = row_pos_;
  events_.OnRowsetChanged();
  if (row_pos_ == before) events_.OnColumnChanged(row_pos_ + 1, u"All");
}

void CLuDataSetU::NotifyRowsetAndZero() {
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowPosChanged(0); });
  events_.OnRowsetChanged();
  events_.OnRowPosChanged(0);
}

// ---- Simple properties ----

HRESULT CLuDataSetU::get_Name(BSTR* value) {
  if (!value) return E_POINTER;
  *value = name_.Copy();
  return S_OK;
}
HRESULT CLuDataSetU::put_Name(BSTR value) {
  StoreText(name_, value);
  return S_OK;
}

#define PLEXO_BOOL_GET(Prop, field)              \
  HRESULT CLuDataSetU::get_##Prop(BOOL* value) { \
    if (!value) return E_POINTER;                \
    *value = field;                              \
    return S_OK;                                 \
  }
#define PLEXO_TEXT_GET(Prop, field)              \
  HRESULT CLuDataSetU::get_##Prop(BSTR* value) { \
    if (!value) return E_POINTER;                \
    *value = field.Copy();                       \
    return S_OK;                                 \
  }

PLEXO_BOOL_GET(Logical, logical_)
PLEXO_BOOL_GET(ReadOnly, read_only_)
PLEXO_BOOL_GET(ViewDeletedRow, view_deleted_)
PLEXO_BOOL_GET(SyncLoad, sync_load_)
PLEXO_BOOL_GET(CacheLoad, cache_load_)
PLEXO_BOOL_GET(UseFilter, use_filter_)
PLEXO_BOOL_GET(UseUpdate, use_update_)
PLEXO_BOOL_GET(UseChangeInfo, use_change_info_)
PLEXO_BOOL_GET(UseEncrypt, use_encrypt_)
PLEXO_BOOL_GET(EditableSubSumColumn, editable_subsum_)
PLEXO_BOOL_GET(RunTimeCheck, run_time_check_)
PLEXO_BOOL_GET(SizeOverCheck, size_over_check_)
PLEXO_BOOL_GET(SendUUIDKey, send_uuid_key_)
PLEXO_TEXT_GET(DataID, data_id_)
PLEXO_TEXT_GET(SecurityID, security_id_)
PLEXO_TEXT_GET(SubsumExpr, subsum_expr_)
PLEXO_TEXT_GET(GroupExpr, group_expr_)
PLEXO_TEXT_GET(SortExpr, sort_expr_)
PLEXO_TEXT_GET(SortExpr2, sort_expr2_)
PLEXO_TEXT_GET(EncodeColumns, encode_columns_)
PLEXO_TEXT_GET(EncryptMethod, encrypt_method_)
PLEXO_TEXT_GET(RSAPK, rsapk_)

#undef PLEXO_BOOL_GET
#undef PLEXO_TEXT_GET

HRESULT CLuDataSetU::put_ReadOnly(BOOL value) {
  read_only_ = value;
  if (value == -1) SetSaveFlag(kSaveReadOnly);
  return S_OK;
}
HRESULT CLuDataSetU::put_SyncLoad(BOOL value) {
  sync_load_ = value;
  if (value == -1) SetSaveFlag(kSaveSyncLoad);
  return S_OK;
}
HRESULT CLuDataSetU::put_CacheLoad(BOOL value) {
  cache_load_ = value;
  if (value == -1) SetSaveFlag(kSaveCacheLoad);
  return S_OK;
}
HRESULT CLuDataSetU::put_UseFilter(BOOL value) {
  use_filter_ = value;
  if (value == -1) SetSaveFlag(kSaveUseFilter);
  return S_OK;
}
// UseUpdate and UseChangeInfo default to TRUE, so only FALSE is worth saving.
HRESULT CLuDataSetU::put_UseUpdate(BOOL value) {
  use_update_ = value;
  if (value == 0) SetSaveFlag(kSaveUseUpdate);
  return S_OK;
}
HRESULT CLuDataSetU::put_UseChangeInfo(BOOL value) {
  use_change_info_ = value;
  if (value == 0) SetSaveFlag(kSaveUseChangeInfo);
  return S_OK;
}
HRESULT CLuDataSetU::put_UseEncrypt(BOOL value) {
  use_encrypt_ = value;
  return S_OK;
}
HRESULT CLuDataSetU::put_EditableSubSumColumn(BOOL value) {
  editable_subsum_ = value;
  return S_OK;
}
HRESULT CLuDataSetU::put_RunTimeCheck(BOOL value) {
  run_time_check_ = value == -1 || value == 1 ? 1 : 0;
  return S_OK;
}
HRESULT CLuDataSetU::put_SizeOverCheck(BOOL value) {
  size_over_check_ = value == -1 || value == 1 ? 1 : 0;
  return S_OK;
}
HRESULT CLuDataSetU::put_SendUUIDKey(BOOL value) {
  send_uuid_key_ = value == -1 || value == 1 ? 1 : 0;
  return S_OK;
}
HRESULT CLuDataSetU::get_UUIDKeyType(LONG* value) {
  if (!value) return E_POINTER;
  *value = uuid_key_type_;
  return S_OK;
}
HRESULT CLuDataSetU::put_UUIDKeyType(LONG value) {
  uuid_key_type_ = value;
  return S_OK;
}
HRESULT CLuDataSetU::put_EncryptMethod(BSTR value) {
  StoreText(encrypt_method_, value);
  return S_OK;
}
HRESULT CLuDataSetU::put_RSAPK(BSTR value) {
  StoreText(rsapk_, value);
  return S_OK;
}
HRESULT CLuDataSetU::get_Protocol(SHORT* value) {
  if (!value) return E_POINTER;
  *value = protocol_;
  return S_OK;
}
HRESULT CLuDataSetU::get_ReadyState(LONG* value) {
  if (!value) return E_POINTER;
  *value = ready_state_;
  return S_OK;
}
HRESULT CLuDataSetU::put_ReadyState(LONG value) {
  ready_state_ = value;
  return S_OK;
}
HRESULT CLuDataSetU::get_TimeOut(LONG* value) {
  if (!value) return E_POINTER;
  *value = timeout_;
  return S_OK;
}
HRESULT CLuDataSetU::put_TimeOut(LONG value) {
  if (value > 0) timeout_ = value;
  return S_OK;
}
HRESULT CLuDataSetU::get_Status(LONG* value) {
  if (!value) return E_POINTER;
  *value = status_;
  return S_OK;
}
HRESULT CLuDataSetU::get_StatusDetail(LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  return S_OK;
}
HRESULT CLuDataSetU::SetSendDataHeader(BOOL value) {
  send_data_header_ = value == -1 || value == 1 ? 1 : 0;
  return S_OK;
}

// ---- Properties with effects ----

HRESULT CLuDataSetU::put_DataID(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (!value || text.size() > kMaxDataIdLength) {
    ReportError(kErrDataIdTooLong);
    events_.OnLoadError();
    text = {};
  }
  if (text == data_id_.view()) return S_OK;
  data_id_ = CComBSTR(text);
  data_id_copy_ = CComBSTR(text);
  status_ = kDataSetStatusCleared;
  if (logical_) {
    if (!link_) {
      link_ = plat::MakeComObject<CDataSetLink>().Detach();
    }
    link_->BindByID(this, data_id_, 0, 1);
    linked_ = link_->Target();
  }
  if (!text.empty()) SetSaveFlag(kSaveDataID);
  PrepareLoads();
  return S_OK;
}

// The first load should not wait for the transfer library's set-up, nor any load for the
// thread and handles of its download: the load path readies them (its transfer slot) once a
// placed dataset has a DataID to load from. A dataset without one (filled by script, or
// linked) never loads and needs neither.
void CLuDataSetU::PrepareLoads() {
  if (site_ && !logical_ && !data_id_.view().empty() && load_path_) load_path_->Prepare();
}

HRESULT CLuDataSetU::put_Logical(BOOL value) {
  if (value == -1) SetSaveFlag(kSaveLogical);
  if (value == logical_) return S_OK;
  logical_ = value;
  table_.ClearAll();
  row_pos_ = -1;
  if (load_path_) load_path_->AbortDownload(false);
  if (!value) {
    if (link_) {
      CDataSetLink* link = link_;
      link_ = nullptr;
      link->Unbind();
    }
    linked_.Release();
  } else if (!link_) {
    link_ = plat::MakeComObject<CDataSetLink>().Detach();
  }
  return S_OK;
}

HRESULT CLuDataSetU::put_Protocol(SHORT value) {
  if (value == protocol_) return S_OK;
  if (!FireOnRequestEdit(kProtocolDispid)) return S_FALSE;
  protocol_ = value;
  SetDirty(true);
  FireOnChanged(kProtocolDispid);
  FireViewChange();
  if (value != 0) SetSaveFlag(kSaveProtocol);
  return S_OK;
}

HRESULT CLuDataSetU::put_SecurityID(BSTR value) {
  std::u16string_view text = plat::BstrView(value);
  if (text == security_id_.view()) return S_OK;
  security_id_ = CComBSTR(text);
  security_connector_->Bind(site_, text);
  security_ready_ = VARIANT_FALSE;
  if (ILuSecurityU* security = security_connector_->security()) security->Init(&security_ready_);
  if (!security_ready_) {
    MessageBoxW(nullptr, u"Failed to init QuarnSecurity !", u"QuarnDataset", MB_OK);
  }
  return S_OK;
}

// The security control's error notice, heard through the connector: the dataset leaves the
// error to the security control's own ErrorCode and events.
HRESULT CLuDataSetU::OnSecurityError() { return S_OK; }

HRESULT CLuDataSetU::put_SubsumExpr(BSTR value) {
  if (Same(value, subsum_expr_)) return S_OK;
  StoreText(subsum_expr_, value);
  ParseSubsumExpr();
  if (!subsum_expr_.view().empty()) SetSaveFlag(kSaveSubsumExpr);
  return S_OK;
}

HRESULT CLuDataSetU::put_GroupExpr(BSTR value) {
  if (Same(value, group_expr_)) return S_OK;
  StoreText(group_expr_, value);
  ParseGroupExpr();
  if (!group_expr_.view().empty()) SetSaveFlag(kSaveGroupExpr);
  return S_OK;
}

HRESULT CLuDataSetU::put_SortExpr(BSTR value) {
  if (Same(value, sort_expr_)) return S_OK;
  StoreText(sort_expr_, value);
  SplitSortExpr(sort_expr_.view(), false);
  if (!sort_expr_.view().empty()) SetSaveFlag(kSaveSortExpr);
  return S_OK;
}

HRESULT CLuDataSetU::put_SortExpr2(BSTR value) {
  if (Same(value, sort_expr2_)) return S_OK;
  StoreText(sort_expr2_, value);
  SplitSortExpr(sort_expr2_.view(), true);
  if (!sort_expr2_.view().empty()) SetSaveFlag(kSaveSortExpr2);
  return S_OK;
}

HRESULT CLuDataSetU::put_EncodeColumns(BSTR value) {
  if (Same(value, encode_columns_)) return S_OK;
  StoreText(encode_columns_, value);
  encode_list_.RemoveAll();
  SplitStringExW(encode_columns_, encode_list_, u",", u' ', true, true, true);
  return S_OK;
}

// ---- Persistence ----

HRESULT CLuDataSetU::InitNew() { return S_OK; }

HRESULT CLuDataSetU::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  auto read = [&](const char16_t* name, VARTYPE vt, CComVariant* out) {
    out->vt = vt;
    if (vt == VT_BSTR) out->bstrVal = nullptr;
    HRESULT hr = bag->Read(name, out, log);
    return SUCCEEDED(hr);
  };
  CComVariant v;
  SIZEL extent = Extent();
  if (read(u"_cx", VT_UI4, &v)) extent.cx = static_cast<LONG>(v.ulVal);
  v = CComVariant();
  if (read(u"_cy", VT_UI4, &v)) extent.cy = static_cast<LONG>(v.ulVal);
  SetExtent(DVASPECT_CONTENT, &extent);
  struct BoolEntry {
    const char16_t* name;
    HRESULT (CLuDataSetU::*put)(BOOL);
  };
  struct TextEntry {
    const char16_t* name;
    HRESULT (CLuDataSetU::*put)(BSTR);
  };
  // The property map order.
  auto put_bool = [&](const BoolEntry& e) {
    CComVariant b;
    if (read(e.name, VT_BOOL, &b)) (this->*e.put)(b.boolVal ? -1 : 0);
  };
  auto put_text = [&](const TextEntry& e) {
    CComVariant t;
    if (read(e.name, VT_BSTR, &t)) (this->*e.put)(t.bstrVal);
  };
  put_bool({u"Logical", &CLuDataSetU::put_Logical});
  put_text({u"DataID", &CLuDataSetU::put_DataID});
  {
    CComVariant p;
    if (read(u"Protocol", VT_I2, &p)) put_Protocol(p.iVal);
  }
  put_bool({u"ReadOnly", &CLuDataSetU::put_ReadOnly});
  put_bool({u"ViewDeletedRow", &CLuDataSetU::put_ViewDeletedRow});
  put_bool({u"SyncLoad", &CLuDataSetU::put_SyncLoad});
  put_bool({u"CacheLoad", &CLuDataSetU::put_CacheLoad});
  put_text({u"SubsumExpr", &CLuDataSetU::put_SubsumExpr});
  put_text({u"GroupExpr", &CLuDataSetU::put_GroupExpr});
  put_text({u"SortExpr", &CLuDataSetU::put_SortExpr});
  put_bool({u"UseFilter", &CLuDataSetU::put_UseFilter});
  put_bool({u"UseUpdate", &CLuDataSetU::put_UseUpdate});
  put_bool({u"UseChangeInfo", &CLuDataSetU::put_UseChangeInfo});
  put_text({u"SecurityID", &CLuDataSetU::put_SecurityID});
  put_text({u"EncodeColumns", &CLuDataSetU::put_EncodeColumns});
  {
    CComVariant t;
    if (read(u"TimeOut", VT_I4, &t)) put_TimeOut(t.lVal);
  }
  put_text({u"SortExpr2", &CLuDataSetU::put_SortExpr2});
  put_bool({u"UseEncrypt", &CLuDataSetU::put_UseEncrypt});
  put_text({u"EncryptMethod", &CLuDataSetU::put_EncryptMethod});
  put_text({u"RSAPK", &CLuDataSetU::put_RSAPK});
  put_bool({u"RUNTIMECHECK", &CLuDataSetU::put_RunTimeCheck});
  put_bool({u"EditableSubSumColumn", &CLuDataSetU::put_EditableSubSumColumn});
  put_bool({u"SizeOverCheck", &CLuDataSetU::put_SizeOverCheck});
  put_bool({u"SendUUIDKey", &CLuDataSetU::put_SendUUIDKey});
  {
    CComVariant t;
    if (read(u"UUIDKeyType", VT_I4, &t)) put_UUIDKeyType(t.lVal);
  }
  Reset();
  return S_OK;
}

HRESULT CLuDataSetU::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  auto write = [&](const char16_t* name, CComVariant value) { bag->Write(name, &value); };
  auto boolean = [](BOOL b) { return CComVariant(b != 0); };
  if (save_flags_ & kSaveDataID) write(u"DataID", CComVariant(data_id_.view()));
  if (save_flags_ & kSaveProtocol) write(u"Protocol", CComVariant(protocol_));
  if (save_flags_ & kSaveLogical) write(u"Logical", boolean(logical_));
  if (save_flags_ & kSaveGroupExpr) write(u"GroupExpr", CComVariant(group_expr_.view()));
  if (save_flags_ & kSaveSortExpr) write(u"SortExpr", CComVariant(sort_expr_.view()));
  if (save_flags_ & kSaveCacheLoad) write(u"CacheLoad", boolean(cache_load_));
  if (save_flags_ & kSaveReadOnly) write(u"ReadOnly", boolean(read_only_));
  if (save_flags_ & kSaveSyncLoad) write(u"SyncLoad", boolean(sync_load_));
  if (save_flags_ & kSaveUseChangeInfo) write(u"UseChangeInfo", boolean(use_change_info_));
  if (save_flags_ & kSaveUseFilter) write(u"UseFilter", boolean(use_filter_));
  if (save_flags_ & kSaveViewDeletedRow) write(u"ViewDeletedRow", boolean(view_deleted_));
  if (save_flags_ & kSaveUseUpdate) write(u"UseUpdate", boolean(use_update_));
  if (save_flags_ & kSaveSubsumExpr) write(u"SubsumExpr", CComVariant(subsum_expr_.view()));
  if (save_flags_ & kSaveSortExpr2) write(u"SortExpr2", CComVariant(sort_expr2_.view()));
  return S_OK;
}

// ---- Connection points and site ----

HRESULT CLuDataSetU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (SUCCEEDED(FindControlConnectionPoint(iid, point))) return S_OK;
  return points_.Find(iid, point);
}

HRESULT CLuDataSetU::SetClientSite(IOleClientSite* client_site) {
  // The page's site carries the document and the ambient properties; another site gives
  // the control no page. The page's site is not counted (its page keeps it), so the control
  // keeps it as a plain pointer and only other sites in the counted slot of the base.
  plat::web::ClientSite* site = plat::web::ClientSite::FromSite(client_site);
  plat::ControlBase::SetClientSite(site ? nullptr : client_site);
  site_ = site;
  if (!site) return S_OK;
  PrepareLoads();
  HostCodePage fields;
  fields.data_code_page = data_code_page_;
  const bool known = ReadHostCodePage(site, &code_pages_, &fields);
  page_code_page_ = fields.page_code_page;
  data_code_page_ = fields.data_code_page;
  if (!known) {
    ReportError(kErrorAutoSelectCodePage);
    events_.OnLoadError();
  }
  return S_OK;
}

HRESULT CLuDataSetU::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  if (!site_) return plat::ControlBase::GetClientSite(site);
  *site = site_;
  return S_OK;
}

// ---- The logical dataset's link ----

HRESULT CLuDataSetU::OnLoadStarted(LONG) { return E_NOTIMPL; }
HRESULT CLuDataSetU::OnLayoutChanged(LONG, LONG) { return E_NOTIMPL; }
HRESULT CLuDataSetU::OnLoadProcess(LONG, LONG) { return E_NOTIMPL; }
HRESULT CLuDataSetU::OnLoadCompleted(LONG, LONG) {
  Reset();
  return S_OK;
}
HRESULT CLuDataSetU::CanRowPosChange(LONG, LONG, BOOL* change) {
  if (change) *change = TRUE;
  return E_NOTIMPL;
}
HRESULT CLuDataSetU::OnRowPosChanged(LONG, LONG) { return E_NOTIMPL; }
HRESULT CLuDataSetU::OnRowsetChanged(LONG) {
  Reset();
  return S_OK;
}
HRESULT CLuDataSetU::OnRowStatChanged(LONG, LONG) { return E_NOTIMPL; }
HRESULT CLuDataSetU::OnRowInserted(LONG, LONG) { return E_NOTIMPL; }
HRESULT CLuDataSetU::OnRowDeleted(LONG, LONG) { return E_NOTIMPL; }
HRESULT CLuDataSetU::OnColumnChanged(LONG, LONG, LONG) { return E_NOTIMPL; }

// ---- Table owner ----

const CDataSettings* CLuDataSetU::DataSettings() {
  data_settings_.code_page = data_code_page_;
  data_settings_.security = security_connector_->security();
  data_settings_.security_ready = security_ready_;
  return &data_settings_;
}

bool CLuDataSetU::IsEncodeColumn(std::u16string_view id) {
  for (int i = 0; i < encode_list_.GetCount(); ++i) {
    LPCWSTR entry = encode_list_.GetAt(i);
    if (std::u16string_view(entry ? entry : u"") == id) return true;
  }
  return false;
}

bool CLuDataSetU::TakeSendDataHeader() {
  bool pending = send_data_header_ != 0;
  send_data_header_ = 0;
  return pending;
}

void CLuDataSetU::FailLoad(int code, std::u16string_view detail) {
  bool changed = false;
  load_state_.SetTableFailed();
  FailLoad(code, detail, &changed);
}

int CLuDataSetU::FailLoad(int code, std::u16string_view detail, bool* pos_changed) {
  status_ = kDataSetStatusFailed;
  ReportError(code, detail, !detail.empty());
  table_.ClearAllMark();
  if (table_.CountRow() > 0 && row_pos_ < 0) {
    row_pos_ = 0;
    if (pos_changed) *pos_changed = true;
  }
  if (row_pos_ >= 0) table_.SetRowMark(row_pos_, 1);
  // The load's completion notices are given here; the end of the load gives no more.
  load_state_.MarkTold();
  load_state_.Fail();
  LONG rows = table_.CountRow();
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnLoadCompleted(rows); });
  if (pos_changed && *pos_changed) {
    LONG pos = row_pos_ + 1;
    sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(pos); });
  }
  events_.OnLoadError();
  if (pos_changed && *pos_changed) events_.OnRowPosChanged(row_pos_ + 1);
  return 1;
}

// ---- Subtotal items and the passes after a load ----

int CLuDataSetU::ParseSubsumExpr() {
  subsum_ = ::ParseSubsumExpr(subsum_expr_.view(), table_);
  return subsum_.empty() ? 1 : 0;
}

int CLuDataSetU::BuildSubsumRows() {
  if (subsum_.empty() || table_.CountRow() == 0) return 0;
  if (table_.Huge()) {
    const int before = table_.CountRow();
    BuildHugeSubtotalRows();
    return std::max(0, table_.CountRow() - before);
  }
  // Bottom rows of a reply in a Unicode encoding take their labels in the language of the
  // page's messages, as the load's errors do; everything else in the page code page's.
  const UINT code_page = group_rows_first_ ? page_code_page_ : ReplyMessageCodePage();
  CSubtotalLabels labels;
  WCHAR text[kLabelTextLimit] = {};
  messages_.LoadMessage(code_page, kMsgSubtotal, text, kLabelTextLimit);
  labels.subtotal = text;
  text[0] = 0;
  messages_.LoadMessage(code_page, kMsgGrandTotal, text, kLabelTextLimit);
  labels.total = text;
  return ::BuildSubtotalRows(table_, subsum_, group_rows_first_, labels);
}

bool CLuDataSetU::FilterPass() {
  bool moved = false;
  const int filtered_before = table_.CountFiltered();
  for (int r = table_.CountRow() - 1; r >= 0; --r) {
    if (!events_.OnFilter(r + 1)) {
      table_.FilterOutRow(r);
      moved = true;
    }
  }
  for (int k = filtered_before - 1; k >= 0; --k) {
    if (events_.OnFilter(-(k + 1))) {
      table_.RestoreFilteredRow(k);
      moved = true;
    }
  }
  return moved;
}

void CLuDataSetU::RebuildSubtotals(bool reread) {
  if (reread) ParseSubsumExpr();
  if (subsum_.empty()) return;
  table_.RemoveGroupRows();
  BuildSubsumRows();
}

void CLuDataSetU::NotifyLoadStarted() {
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnLoadStarted(); });
  sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowPosChanged(0); });
  events_.OnLoadStarted();
  events_.OnRowPosChanged(0);
}

void CLuDataSetU::NotifyLayoutChanged(LONG columns) {
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnLayoutChanged(columns); });
  events_.OnLayoutChanged(columns);
}

void CLuDataSetU::NotifyLoadProcess(LONG rows) {
  sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnLoadProcess(rows); });
  events_.OnLoadProcess(rows);
}

void CLuDataSetU::AfterLoad() {
  if (!StoreFinishWrite()) {
    // The spill file could not be written completely: the rows of the load are not whole.
    FailLoad(kErrBadData, u"The spill file could not be written.", nullptr);
    return;
  }
  if (use_filter_) {
    if (table_.Huge()) {
      ApplyHugeFilter();
    } else {
      FilterPass();
    }
  }
  if (table_.CountIndex() > 0) table_.Sort();
  RebuildSubtotals(true);
}
