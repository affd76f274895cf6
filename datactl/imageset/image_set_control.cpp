// The image set control: properties, sinks and events, persistence, the picture lookup and
// the load (request URL, download, reply parsing and its outcome).
#include "datactl/imageset/image_set_control.h"

#include <cstring>

#include "common/control_version.h"
#include "common/msg_resource.h"
#include "platform/com/class_registry.h"
#include "platform/gdi/picture.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/module_version.h"
#include "platform/text/code_page.h"
#include "platform/web/url_loader.h"
#include "support/ascii.h"

using plat::CComBSTR;
using plat::CComPtr;
using plat::CComVariant;

namespace {

// Bind flags of a load (those the platform's loader does not name).
constexpr DWORD BINDF_NEEDFILE = 0x00000040;
constexpr DWORD BINDF_GETFROMCACHE_IF_NET_FAIL = 0x00080000;
// The work buffer of a picture name, in characters with the terminator.
constexpr int kNameBuffer = 1024;
// The message buffer, in characters.
constexpr int kMessageBuffer = 2048;
// How long a synchronous load may block the page thread: the loader's own bound on a whole
// download (its default) and a margin.
constexpr std::chrono::milliseconds kSyncLoadLimit{310000};

bool IsWideReply(int code_page) {
  return code_page >= 0 && IsUnicodeCodePage(static_cast<UINT>(code_page));
}

}  // namespace

// The download of one load: hands the reply's code page, each chunk and the end of the data
// to the control, on the page thread. The control detaches it when it no longer wants its
// notices.
class CImageSetDownload : public plat::ComObject<IBindStatusCallback, IHttpNegotiate> {
 public:
  explicit CImageSetDownload(CLuImageSetU* owner) : owner_(owner) {}

  void Detach() { owner_ = nullptr; }
  void Abort() {
    CComPtr<IBinding> binding = std::move(binding_);
    if (binding) binding->Abort();
  }
  void SetBinding(IBinding* binding) {
    if (!ended_) binding_ = binding;
  }
  bool Ended() const { return ended_; }

  HRESULT OnStartBinding(DWORD, IBinding* binding) override {
    if (!ended_) binding_ = binding;
    return S_OK;
  }
  HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  // The reply's encoding headers: "x-Encoding" (and "x-BOM" for UTF-16).
  HRESULT OnResponse(DWORD, LPCWSTR headers) override {
    if (!owner_ || !headers) return S_OK;
    const std::u16string_view text(headers);
    const auto encoding = plat::web::ResponseHeader(text, u"x-Encoding");
    if (!encoding) return S_OK;
    int code_page = -1;
    if (*encoding == u"UTF-8") {
      code_page = 65001;
    } else if (*encoding == u"UTF-7") {
      code_page = 65000;
    } else if (*encoding == u"UTF-16") {
      const auto bom = plat::web::ResponseHeader(text, u"x-BOM");
      code_page = bom == u"FFFE" ? 1200 : bom == u"FEFF" ? 1201 : -1;
    }
    owner_->OnReplyCodePage(code_page);
    return S_OK;
  }
  HRESULT OnDataAvailable(DWORD flags, DWORD, const BYTE* data, DWORD size) override {
    if (ended_) return S_OK;
    CComPtr<CImageSetDownload> self(this);
    if (owner_ && size > 0) owner_->OnChunk(this, data, size);
    if (flags & BSCF_LASTDATANOTIFICATION) End();
    return S_OK;
  }
  // A binding that stops before its last data (failed or aborted) ends the data all the same.
  HRESULT OnStopBinding(HRESULT, LPCWSTR) override {
    CComPtr<CImageSetDownload> self(this);
    End();
    binding_.Release();
    return S_OK;
  }

 private:
  void End() {
    if (ended_) return;
    ended_ = true;
    binding_.Release();  // the binding holds this callback until it stops
    if (owner_) owner_->OnEnd(this);
  }

  CLuImageSetU* owner_;
  CComPtr<IBinding> binding_;
  bool ended_ = false;
};

HRESULT RegisterLuImageSetU() {
  plat::RegisterModule(kLuImageSetModule);
  return plat::RegisterComClassOf<CLuImageSetU>(CLSID_LuImageSetU, kLuImageSetUProgID,
                                                u"ImageData.LuImageSetU", u"LuImageSetU Class");
}

CLuImageSetU::CLuImageSetU()
    : table_(&table_settings_),
      event_point_(points_.Add<IDispatch>(DIID__IImageSetUEvents, this)) {}

CLuImageSetU::~CLuImageSetU() {
  // A running download calls back into the control: stop it and cut it loose first.
  DropDownload(true);
  sinks_.clear();
  event_point_->sinks().UnadviseAll();
}

// ---- Properties ----

HRESULT CLuImageSetU::get_SyncLoad(BOOL* value) {
  if (!value) return E_POINTER;
  *value = sync_load_;
  return S_OK;
}

HRESULT CLuImageSetU::put_SyncLoad(BOOL value) {
  sync_load_ = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuImageSetU::get_CacheLoad(BOOL* value) {
  if (!value) return E_POINTER;
  *value = cache_load_;
  return S_OK;
}

HRESULT CLuImageSetU::put_CacheLoad(BOOL value) {
  cache_load_ = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CLuImageSetU::get_ErrorMsg(BSTR* value) {
  if (!value) return E_POINTER;
  *value = error_msg_.Copy();
  return S_OK;
}

HRESULT CLuImageSetU::get_ErrorCode(LONG* value) {
  if (!value) return E_POINTER;
  *value = error_code_;
  return S_OK;
}

HRESULT CLuImageSetU::get_DataID(BSTR* value) {
  if (!value) return E_POINTER;
  *value = data_id_.Copy();
  return S_OK;
}

HRESULT CLuImageSetU::put_DataID(BSTR value) {
  const std::u16string_view text = plat::BstrView(value);
  if (text != data_id_.view()) data_id_ = CComBSTR(text);
  return S_OK;
}

// No name is kept.
HRESULT CLuImageSetU::get_Name(BSTR* value) {
  if (!value) return E_POINTER;
  *value = plat::AllocBstr(u"");
  return S_OK;
}

HRESULT CLuImageSetU::put_Name(BSTR) { return S_OK; }

HRESULT CLuImageSetU::get_Version(BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  if (FAILED(GetControlVersion(kLuImageSetModule, value)) || !*value) *value = plat::AllocBstr(u"");
  return S_OK;
}

// ---- Sinks and notices ----

HRESULT CLuImageSetU::AddSink(IUnknown* sink) {
  CComPtr<IImageSetUNotify> notify = sink ? plat::ComQuery<IImageSetUNotify>(sink) : nullptr;
  if (!notify) return E_FAIL;
  for (const auto& s : sinks_)
    if (s.get() == notify.get()) return S_OK;
  sinks_.push_back(std::move(notify));
  return S_OK;
}

HRESULT CLuImageSetU::RemoveSink(IUnknown* sink) {
  CComPtr<IImageSetUNotify> notify = sink ? plat::ComQuery<IImageSetUNotify>(sink) : nullptr;
  if (!notify) return E_FAIL;
  for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
    if (it->get() == notify.get()) {
      sinks_.erase(it);
      break;
    }
  }
  return S_OK;
}

void CLuImageSetU::Raise(Notice notice, LONG rows) {
  CComPtr<CLuImageSetU> keep(this);  // a handler may drop the page's reference
  switch (notice) {
    case Notice::kStarted:
      plat::FireDispatchEvent(event_point_->sinks(), DISPID__IImageSetUEvents_OnLoadStarted,
                              std::span<const VARIANT>());
      break;
    case Notice::kCompleted:
      plat::FireDispatchEvent(event_point_->sinks(), DISPID__IImageSetUEvents_OnLoadCompleted,
                              {CComVariant(rows)});
      break;
    case Notice::kLoadError:
      plat::FireDispatchEvent(event_point_->sinks(), DISPID__IImageSetUEvents_OnLoadError,
                              std::span<const VARIANT>());
      break;
  }
  // A sink may register or remove sinks while it is told: tell those of the moment.
  const std::vector<CComPtr<IImageSetUNotify>> sinks = sinks_;
  for (const auto& s : sinks) {
    switch (notice) {
      case Notice::kStarted:
        s->OnLoadStarted();
        break;
      case Notice::kCompleted:
        s->OnLoadCompleted(rows);
        break;
      case Notice::kLoadError:
        s->OnLoadError();
        break;
    }
  }
}

void CLuImageSetU::RaiseDataError() {
  CComPtr<CLuImageSetU> keep(this);
  plat::FireDispatchEvent(event_point_->sinks(), DISPID__IImageSetUEvents_OnDataError,
                          std::span<const VARIANT>());
}

void CLuImageSetU::SetErrorMessage(LONG id) {
  const CMsgResource messages;
  WCHAR buffer[kMessageBuffer] = {};
  messages.LoadMessage(ambient_code_page_, static_cast<UINT>(id), buffer, kMessageBuffer);
  error_msg_ = CComBSTR(std::u16string_view(buffer));
}

// ---- The picture lookup ----

HRESULT CLuImageSetU::GetPicture(LPCWSTR key, IPicture** pic) {
  if (!pic) return S_OK;
  const std::u16string_view wanted = key ? std::u16string_view(key) : std::u16string_view();
  const bool wide = IsWideReply(reply_code_page_);
  for (int32_t r = 1; r <= table_.RowCount(); ++r) {
    const int32_t read = table_.ReadRow(r);
    if (read == CDataBuffer::kReadNoColumns || read == CDataBuffer::kReadBadRow ||
        read == CDataBuffer::kReadNoSettings || read == CDataBuffer::kReadNotReady ||
        read == CDataBuffer::kReadDecryptFailed) {
      continue;
    }
    std::u16string text;
    bool name_matched = false, size_found = false;
    int64_t size = 0;
    const int columns = table_.ColumnCount();
    for (int c = 0; c < columns; ++c) {
      const CBufferColumn& column = table_.Column(c);
      if (column.type == CDataBuffer::kText) {
        if (name_matched && size_found) break;
        text.clear();
        if (wide) {
          const size_t units = column.value.size() / 2;
          for (size_t i = 0; i < units && text.size() + 1 < kNameBuffer; ++i) {
            const char16_t unit =
                static_cast<char16_t>(column.value[2 * i] | column.value[2 * i + 1] << 8);
            if (unit == 0) break;
            text.push_back(unit);
          }
        } else {
          const char* bytes = reinterpret_cast<const char*>(column.value.data());
          const size_t length = strnlen(bytes, column.value.size());
          text = plat::text::ToUtf16(std::string_view(bytes, length), ambient_code_page_);
          if (text.size() > kNameBuffer - 1) text.resize(kNameBuffer - 1);
        }
        if (support::EqualFolded(std::u16string_view(text), wanted)) name_matched = true;
      } else if (column.type == CDataBuffer::kInt32) {
        if (name_matched && size_found) break;
        int32_t value = 0;
        if (column.value.size() >= sizeof value) std::memcpy(&value, column.value.data(), 4);
        size = value;
        if (size > 0) size_found = true;
      }
    }
    if (!support::EqualFolded(std::u16string_view(text), wanted) || size <= 0) continue;
    for (int c = 0; c < columns; ++c) {
      const CBufferColumn& column = table_.Column(c);
      if (column.type != CDataBuffer::kBinary) continue;
      // The stated size never reaches past the bytes the row holds.
      const size_t count =
          static_cast<size_t>(std::min<int64_t>(size, std::max<int32_t>(column.value_length, 0)));
      CComPtr<IPicture> picture;
      plat::gdi::LoadPicture(std::span<const uint8_t>(column.value.data(), count), &picture);
      *pic = picture.Detach();
      return S_OK;
    }
  }
  return S_OK;
}

// ---- Loading ----

bool CLuImageSetU::UserMode() const {
  if (!site_) return true;
  CComVariant mode;
  if (FAILED(site_->GetAmbientProperty(DISPID_AMBIENT_USERMODE, &mode))) return true;
  if (mode.vt == VT_BOOL) return mode.boolVal != VARIANT_FALSE;
  if (mode.vt == VT_I4) return mode.lVal != 0;
  return true;
}

void CLuImageSetU::DropDownload(bool abort) {
  if (download_) {
    CComPtr<CImageSetDownload> download = std::move(download_);
    download->Detach();
    if (abort) download->Abort();
  }
  reply_.clear();
  reply_.shrink_to_fit();
  active_ = false;
}

HRESULT CLuImageSetU::Reset() {
  if (!UserMode() || data_id_.view().empty()) return S_OK;
  DropDownload(true);
  CComPtr<CImageSetDownload> download = plat::MakeComObject<CImageSetDownload>(this);
  if (!download) {
    SetErrorMessage(kImgNoDownload);
    Raise(Notice::kLoadError);
    return S_OK;
  }
  status_ = S_OK;
  kind_ = ReplyKind::kUndecided;
  active_ = true;
  reply_.clear();
  bind_flags_ = BINDF_DIRECT_READ;
  if (sync_load_ == VARIANT_FALSE) bind_flags_ |= BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
  bind_flags_ |= cache_load_ != VARIANT_FALSE
                     ? BINDF_NEEDFILE | BINDF_GETFROMCACHE_IF_NET_FAIL
                     : BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE | BINDF_PRAGMA_NO_CACHE;
  SetErrorMessage(kImgLoading);

  CComBSTR version;
  get_Version(&version);
  data_id_ = CComBSTR(RewriteDataUrl(data_id_.view(), version.view()));

  download_ = download;
  plat::web::BindRequest request;
  request.url = std::u16string(data_id_.view());
  request.bind_flags = bind_flags_;
  if (site_ && site_->GetDocument()) request.cookies = site_->GetDocument()->Cookies();
  CComPtr<IBinding> binding;
  HRESULT hr = plat::web::BindToUrl(request, download.get(), &binding);
  if (SUCCEEDED(hr)) {
    download->SetBinding(binding);
    // A synchronous load ends inside Reset: the page thread waits for it here.
    if (sync_load_ != VARIANT_FALSE) {
      plat::MessageLoop* loop = plat::MessageLoop::Current();
      if (!loop || !loop->PumpUntil([&] { return download->Ended(); }, kSyncLoadLimit)) {
        hr = E_FAIL;
        if (download_ == download) status_ = E_FAIL;
      }
    }
  }
  if (SUCCEEDED(hr) && status_ >= 0) {
    Raise(Notice::kStarted);
    return S_OK;
  }
  SetErrorMessage(kImgStartFailed);
  error_msg_ = CComBSTR(std::u16string(error_msg_.view()) + std::u16string(data_id_.view()) + u"]");
  if (download_ == download) DropDownload(true);
  download->Detach();
  download->Abort();
  Raise(Notice::kLoadError);
  status_ = E_FAIL;
  return S_OK;
}

void CLuImageSetU::OnChunk(CImageSetDownload* from, const BYTE* data, size_t size) {
  if (from != download_.get() || !active_) return;
  if (reply_.size() + size > kMaxReplyBytes) {
    // Kept in memory whole: a reply beyond the bound is refused like one that cannot grow.
    status_ = E_FAIL;
    DropDownload(true);
    SetErrorMessage(kImgNoMemory);
    Raise(Notice::kLoadError);
    return;
  }
  reply_.insert(reply_.end(), data, data + size);
  if (kind_ != ReplyKind::kUndecided) return;
  bool bad_status = false;
  kind_ = DecideReplyKind(reply_, &bad_status);
  if (bad_status) {
    SetErrorMessage(kImgBadStatus);
    Raise(Notice::kLoadError);
  }
}

void CLuImageSetU::OnEnd(CImageSetDownload* from) {
  if (from != download_.get() || !active_) return;
  CComPtr<CLuImageSetU> keep(this);
  if (kind_ == ReplyKind::kUndecided) {
    SetErrorMessage(kImgNoReplyKind);
    Raise(Notice::kLoadError);
    status_ = E_FAIL;
  }
  if (status_ >= 0) ApplyReply();
  DropDownload(false);
}

void CLuImageSetU::ApplyReply() {
  table_.Clear();
  // Texts of a Unicode reply are read as UTF-16; others stay bytes of the ambient code page.
  table_settings_.code_page = reply_code_page_ == 1200 || reply_code_page_ == 65001
                                  ? reply_code_page_
                              : IsWideReply(reply_code_page_) ? 65000
                                                              : -1;
  const ReplyOutcome out = ParseImageSetReply(kind_, reply_, reply_code_page_, &table_);
  if (out.status_code) error_code_ = *out.status_code;
  if (out.status_message) {
    error_msg_ = CComBSTR(plat::text::ToUtf16(*out.status_message, document_code_page_));
  }
  if (out.error) {
    SetErrorMessage(out.error);
    Raise(Notice::kLoadError);
  } else if (out.load_error_without_message) {
    Raise(Notice::kLoadError);
  }
  if (out.loaded) {
    Raise(Notice::kCompleted, table_.RowCount());
  } else {
    table_.Clear();
    RaiseDataError();
  }
}

// ---- Connection point, persistence, site ----

HRESULT CLuImageSetU::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

HRESULT CLuImageSetU::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_LuImageSetU;
  return S_OK;
}

HRESULT CLuImageSetU::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  auto read = [&](const char16_t* name, VARTYPE vt, CComVariant* value) {
    value->vt = vt;
    return SUCCEEDED(bag->Read(name, value, log)) && value->vt == vt;
  };
  CComVariant v;
  if (read(u"_cx", VT_I4, &v)) cx_ = v.lVal;
  v.Clear();
  if (read(u"_cy", VT_I4, &v)) cy_ = v.lVal;
  v.Clear();
  if (read(u"SyncLoad", VT_BOOL, &v)) sync_load_ = v.boolVal ? VARIANT_TRUE : VARIANT_FALSE;
  v.Clear();
  if (read(u"CacheLoad", VT_BOOL, &v)) cache_load_ = v.boolVal ? VARIANT_TRUE : VARIANT_FALSE;
  v.Clear();
  v.vt = VT_BSTR;
  v.bstrVal = nullptr;
  if (SUCCEEDED(bag->Read(u"DataID", &v, log)) && v.vt == VT_BSTR) put_DataID(v.bstrVal);
  if (UserMode()) Reset();
  return S_OK;
}

HRESULT CLuImageSetU::Save(IPropertyBag* bag, BOOL, BOOL) {
  if (!bag) return E_POINTER;
  if (!data_id_.view().empty()) {
    CComVariant v(data_id_.view());
    bag->Write(u"DataID", &v);
  }
  const std::pair<const char16_t*, VARIANT_BOOL> flags[] = {{u"SyncLoad", sync_load_},
                                                            {u"CacheLoad", cache_load_}};
  for (const auto& [name, value] : flags) {
    if (value != VARIANT_TRUE) continue;
    CComVariant v;
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    bag->Write(name, &v);
  }
  return S_OK;
}

void CLuImageSetU::OnPageSite(plat::web::ClientSite* site) {
  site_ = site;
  ambient_code_page_ = 0;
  if (!site) return;
  CComVariant ambient;
  if (SUCCEEDED(site->GetAmbientProperty(DISPID_AMBIENT_CODEPAGE, &ambient)) &&
      ambient.vt == VT_UI4) {
    ambient_code_page_ = ambient.ulVal;
  }
  ambient_code_page_ = ContainerCodePage(ambient_code_page_);
  document_code_page_ = ambient_code_page_;
  if (IsUnicodeCodePage(ambient_code_page_)) {
    LONG page = 0;
    GetMessageCodePage(site, &page);
    document_code_page_ = static_cast<UINT>(page);
  }
}
