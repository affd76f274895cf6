// The control as host of its load road: each member hands the road one piece of the
// control's table, properties, load state or notices. A logical dataset still mirrors its
// source through that dataset's IDataSetU members.
#include "dataset/control/dataset_load.h"

#include "common/wide_string.h"
#include "dataset/control/dataset_control.h"
#include "dataset/io/load_host.h"
#include "dataset/io/load_road.h"
#include "formats/packet_cipher.h"
#include "platform/sys/prompt.h"
#include "platform/web/page.h"

using plat::CComBSTR;

class CControlLoadHost : public IDataSetLoadHost {
 public:
  explicit CControlLoadHost(CLuDataSetU& c) : c_(c) {}

  CDataTableSwitch& LoadTable() override { return c_.table_; }
  plat::web::ClientSite* LoadSite() override { return c_.site_; }
  CLoadSettings LoadSettings() override {
    CLoadSettings s;
    s.logical = c_.logical_ != 0;
    s.sync_load = c_.sync_load_ != 0;
    s.cache_load = c_.cache_load_ != 0;
    s.protocol = c_.protocol_;
    s.timeout_ms = c_.timeout_;
    s.use_encrypt = c_.use_encrypt_ != 0;
    s.encrypt_method = std::u16string(c_.encrypt_method_.view());
    s.send_uuid_key = c_.send_uuid_key_ != 0;
    s.run_time_check = c_.run_time_check_ != 0;
    s.use_filter = c_.use_filter_ != 0;
    s.keep_encoding = c_.sync_utf_flag_;
    s.ignore_huge_file = c_.ignore_huge_file_;
    s.size_over_check = c_.size_over_check_ != 0;
    CComBSTR version;
    c_.get_Version(&version);
    s.version = std::u16string(version.view());
    s.raw_save = c_.write_binary_;
    s.raw_path = c_.write_binary_target_;
    s.save_data = c_.save_data_;
    return s;
  }
  bool UserMode() override {
    if (!c_.site_) return true;
    plat::CComVariant mode;
    if (FAILED(c_.site_->GetAmbientProperty(DISPID_AMBIENT_USERMODE, &mode)) || mode.vt != VT_BOOL) {
      return true;
    }
    return mode.boolVal != VARIANT_FALSE;
  }

  std::u16string DataIdAsPut() override { return std::u16string(c_.data_id_copy_.view()); }
  std::u16string DataId() override { return std::u16string(c_.data_id_.view()); }
  void SetDataId(std::u16string_view url) override { c_.data_id_ = CComBSTR(url); }

  bool SettlePageCodePage(bool) override {
    if (c_.page_code_page_ != 0 || !c_.site_) return true;
    HostCodePage fields;
    fields.data_code_page = c_.data_code_page_;
    const bool known = ReadHostCodePage(c_.site_, &c_.code_pages_, &fields);
    c_.page_code_page_ = fields.page_code_page;
    if (!known) {
      c_.ReportError(kErrorAutoSelectCodePage);
      c_.events_.OnLoadError();
    }
    return known;
  }
  UINT PageCodePage() override { return c_.page_code_page_; }
  void SetPageCodePage(UINT code_page) override { c_.page_code_page_ = code_page; }
  LONG ReplyEncoding() override { return c_.data_code_page_; }
  void SetReplyEncoding(LONG encoding) override { c_.data_code_page_ = encoding; }

  std::u16string NewRequestKey() override { return c_.NewRequestKey(); }
  std::string NewWrappedSessionKey() override {
    session_key_ = CLuDataSetU::NewSessionKey();
    return c_.EncryptSessionKey(session_key_);
  }
  bool DecryptPayload(std::vector<uint8_t>& bytes) override {
    if (session_key_.empty()) return false;
    return formats::SeedFrameDecryptor(session_key_)(bytes);
  }
  void ShowMessage(std::u16string_view text, std::u16string_view caption, UINT type) override {
    const std::u16string t(text), cap(caption);
    MessageBoxW(nullptr, t.c_str(), cap.c_str(), type);
  }

  void SetStatus(LONG status) override { c_.status_ = status; }
  void ClearError() override {
    c_.error_code_ = 0;
    c_.error_msg_ = CComBSTR(u"");
  }
  void SetErrorProperties(LONG code, std::u16string_view message) override {
    c_.error_code_ = code;
    c_.error_msg_ = CComBSTR(message);
  }
  void ReportError(int code, std::u16string_view detail, bool has_detail) override {
    c_.ReportError(code, detail, has_detail);
  }
  LONG RowPos() override { return c_.row_pos_; }
  void SetRowPos(LONG row) override { c_.row_pos_ = row; }
  CDataSetLoadState& LoadState() override { return c_.load_state_; }
  CDataSetServerErrors& ServerErrors() override { return c_.server_errors_; }

  void NotifyLoadStarted() override { c_.NotifyLoadStarted(); }
  void NotifyLayoutChanged(LONG columns) override { c_.NotifyLayoutChanged(columns); }
  void NotifyLoadProcess(LONG rows) override { c_.NotifyLoadProcess(rows); }
  void SinksLoadCompleted(LONG rows) override {
    c_.sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnLoadCompleted(rows); });
  }
  void SinksRowPosChanged(LONG row) override {
    c_.sinks_.Broadcast([&](IDataSetUNotify* s) { return s->OnRowPosChanged(row); });
  }
  void ScriptLoadCompleted(LONG rows) override { c_.events_.OnLoadCompleted(rows); }
  void ScriptLoadError() override { c_.events_.OnLoadError(); }
  void ScriptRowPosChanged(LONG row) override { c_.events_.OnRowPosChanged(row); }
  void SinksRowsetChanged() override {
    c_.sinks_.Broadcast([](IDataSetUNotify* s) { return s->OnRowsetChanged(); });
  }
  void ScriptRowsetChanged() override { c_.events_.OnRowsetChanged(); }

  int LoadImageParts(CDataBuffer& parsed, bool append, int part, CImageRowStage* stage) override {
    const int32_t index = append ? std::max(part, 1) : part;
    c_.load_state_.ClearTableFailed();
    if (c_.table_.LoadFromImage(&parsed, c_.page_code_page_, index, index, stage)) return 0;
    if (c_.load_state_.TableFailed()) return kImageLoadFailed;
    const int32_t last = c_.table_.LastReadCode();
    if (last == CDataBuffer::kReadDecryptFailed) return kErrDecryptFailed;
    if (last == CDataBuffer::kReadNotReady) return kErrProviderNotReady;
    return kImageRefused;
  }
  const CDataSettings* ImageSettings() override { return c_.DataSettings(); }
  void ClearAllWithNotices() override { c_.ClearAll(); }

  bool FinishStoreWrite() override { return c_.StoreFinishWrite() != 0; }
  void FilterAfterLoad(bool row_by_row) override {
    if (c_.table_.Huge() && !row_by_row) {
      c_.ApplyHugeFilter();
    } else {
      c_.FilterPass();
    }
  }
  void SortAfterLoad() override {
    if (c_.table_.CountIndex() > 0) c_.table_.Sort();
  }
  void RebuildSubtotalRows(bool reparse, int* removed, int* built) override {
    *removed = *built = 0;
    if (reparse) c_.ParseSubsumExpr();
    if (c_.subsum_.empty()) return;
    const int before = c_.table_.CountRow();
    c_.RebuildSubtotals(false);
    const int after = c_.table_.CountRow();
    // The old subtotal rows go first; what the count gained afterwards is the new ones.
    int level_rows = 0;
    for (int r = 0; r < after; ++r) level_rows += c_.table_.RowLevel(r) > 0 ? 1 : 0;
    *built = level_rows;
    *removed = before - (after - level_rows);
  }
  const void* RowKey(LONG row) override { return c_.table_.GetRowPtr(row); }
  LONG RowOfKey(const void* key) override {
    return c_.table_.FindRowPtr(static_cast<const BYTE*>(key));
  }

  bool Huge() override { return c_.table_.Huge(); }
  bool StoreCacheValid() override { return c_.StoreCacheValid() != 0; }
  bool StoreReloadColumns() override { return c_.StoreReloadColumns() == 0; }
  void StoreSetFileName(std::u16string_view url) override { c_.StoreSetFileName(url); }

  plat::CComPtr<ILocalDBUDataBuf> FindLocalDb(std::u16string_view id) override {
    plat::web::Document* document = c_.site_ ? c_.site_->GetDocument() : nullptr;
    if (!document) return nullptr;
    const std::u16string wanted(id);
    for (size_t i = 0; i < document->ElementCount(); ++i) {
      plat::web::Element* element = document->Item(i);
      if (!element || StrICmpW(element->Id().c_str(), wanted.c_str()) != 0) continue;
      plat::CComPtr<IUnknown> object = element->Object();
      if (!plat::ComQuery<ILocalDBU>(object)) continue;
      if (auto buffer = plat::ComQuery<ILocalDBUDataBuf>(object)) return buffer;
    }
    return nullptr;
  }

  HRESULT ResetLogical() override { return c_.ResetLogical(); }

 private:
  CLuDataSetU& c_;
  std::string session_key_;
};

namespace {

// The host first, so that the road's reference to it is valid from the start.
class CControlLoadPath : private CControlLoadHost, public CDataSetLoadRoad {
 public:
  explicit CControlLoadPath(CLuDataSetU& control)
      : CControlLoadHost(control), CDataSetLoadRoad(static_cast<CControlLoadHost&>(*this)) {}
};

}  // namespace

std::unique_ptr<IDataSetLoadPath> MakeDataSetLoadPath(CLuDataSetU& control) {
  return std::make_unique<CControlLoadPath>(control);
}
