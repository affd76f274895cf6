// The reply road of a Post: the control starts the transfer of the body (or hands it to a
// local database control), runs the request watchdog, and takes the reply through the reply
// processing, which reaches the control's entries, datasets and result properties through
// ReplyLink.
#include <algorithm>
#include <ctime>

#include "common/dump_file.h"
#include "common/max_length.h"
#include "common/reply_encoding.h"
#include "formats/packet_cipher.h"
#include "platform/com/variant.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/module_version.h"
#include "platform/text/code_page.h"
#include "platform/xml/xml_document.h"
#include "support/ascii.h"
#include "transaction/tr_control.h"

namespace {

constexpr UINT kWatchdogId = 50001;
constexpr long kTrTimeOut = 50073;
constexpr long kTrRedirected = 50075;
constexpr size_t kErrTypeLimit = 256;
constexpr std::u16string_view kModuleName = u"LuLogicalTRU.dll";

// The DataList names of a result document; false when it is not well-formed XML. The
// platform's parse reads nothing outside the text.
bool ReadResultDocument(std::u16string_view xml, std::vector<std::u16string>* names) {
  plat::xml::Document doc;
  plat::xml::ParseError error;
  if (!doc.Parse(plat::text::FromUtf16(xml, CP_UTF8), u"", &error)) return false;
  std::vector<plat::xml::Node> stack;
  if (plat::xml::Node root = doc.Root()) stack.push_back(root);
  while (!stack.empty()) {
    const plat::xml::Node node = stack.back();
    stack.pop_back();
    std::vector<plat::xml::Node> children;
    for (plat::xml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
      if (child.IsElement()) children.push_back(child);
    }
    stack.insert(stack.end(), children.rbegin(), children.rend());  // document order
    if (node.Name() != u"DataList") continue;
    const std::u16string text = node.Text();
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = text.find(u';', at);
      if (end == std::u16string::npos) end = text.size();
      names->push_back(text.substr(at, end - at));
      at = end + 1;
    }
  }
  return true;
}

bool IsNumericCode(std::u16string_view text) {
  for (char16_t c : text) {
    if (!support::IsDigit(c) && !support::IsBlank(c) && c != u'+' && c != u'-' && c != u'.')
      return false;
  }
  return true;
}

// wtoi: blanks, a sign, digits up to the first other character.
LONG CodeNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && support::IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && support::IsDigit(text[i]) && value < 0x100000000LL; ++i)
    value = value * 10 + (text[i] - u'0');
  return static_cast<LONG>(static_cast<uint32_t>(negative ? -value : value));
}

}  // namespace

class CTrControl::ReplyLink : public ITrReplyHost, public ITrTransferOwner {
 public:
  explicit ReplyLink(CTrControl* control) : c_(control), processing_(this) {}

  CTrReplyProcessing& Processing() { return processing_; }

  // ---- ITrReplyHost ----
  void ReportError(long id, std::u16string_view detail) override { c_->ReportError(id, detail); }
  void ReportInformation(long code, std::optional<std::u16string> message) override {
    c_->ReportResult(code, message ? *message : std::u16string(), true);
  }
  void SetErrorCodeAndMessage(long code, std::u16string_view message) override {
    c_->error_code_ = code;
    c_->error_msg_ = plat::CComBSTR(message);
  }
  bool StoreDataSet(std::string_view name, std::span<const uint8_t> bytes, char position,
                    char kind, int value) override {
    // Frames and enveloped blocks are handed over as they came; anything else as blocks.
    const TrReplyKind reply = processing_.Kind();
    c_->SetReceiveKind(
        reply == kTrReplyFrames || reply == kTrReplyEnvelopedBlocks ? reply : kTrReplyBlocks);
    for (CTrDataSetEntry& entry : c_->entries_) {
      if (entry.io_flag == CTrDataSetEntry::kInput ||
          !support::EqualNoCaseAscii(std::string_view(entry.client_data_id), name)) {
        continue;
      }
      const int size = static_cast<int>(std::min<size_t>(bytes.size(), 0x7FFFFFFF));
      if (value == 0) {
        entry.StoreFrame(bytes.data(), size, std::string(1, position), std::string(1, kind));
      } else {
        entry.Store(bytes.data(), size, value);
      }
      return true;
    }
    return false;
  }
  HRESULT DeliverDataSets(bool) override { return c_->DeliverOutputs(true); }
  void MoveServiceToErrorRow(std::u16string_view service, long row) override {
    c_->MoveServiceToErrorRow(service, static_cast<LONG>(row));
  }
  void DropTransfer() override {
    c_->request_in_progress_ = false;
    plat::CComPtr<CTrTransfer> transfer = c_->TakeTransfer();
    if (transfer) transfer->Abort(false);
  }
  void RecordChunk(std::span<const uint8_t> bytes, bool local) override {
    if (!c_->dump_name_.empty()) plat::diag::AppendCaptureFile(c_->dump_name_, bytes);
    if (!local) c_->CaptureReceived(bytes);
  }
  UINT ControlCodePage() const override { return c_->code_page_; }
  bool DecryptPayload(std::vector<uint8_t>& bytes) override {
    if (c_->session_key_.empty()) return false;
    return formats::SeedFrameDecryptor(c_->session_key_)(bytes);
  }
  bool LoadResultDocument(std::u16string_view xml, std::vector<std::u16string>* names) override {
    return ReadResultDocument(xml, names);
  }

  // ---- ITrTransferOwner ----
  void OnReplyData(CTrTransfer* transfer, const BYTE* bytes, DWORD count) override {
    if (!transfer || transfer != c_->current_transfer_.get()) {
      // A transfer the control has dropped: only the completion of an asynchronous Post.
      if (!c_->sync_load_ && processing_.FinalFrameSeen() && !completed_) Complete();
      return;
    }
    processing_.OnReplyData(bytes, count);
    if ((!bytes || count == 0) && c_->current_transfer_.get() == transfer) DropTransfer();
  }
  void OnTransferError(CTrTransfer* transfer, HRESULT code, std::u16string_view text) override {
    if (!transfer || transfer != c_->current_transfer_.get()) return;
    c_->start_failed_ = true;
    if (code == static_cast<HRESULT>(BINDSTATUS_REDIRECTING)) {
      c_->ReportError(kTrRedirected, text);
    } else if (text.size() >= 7 && support::EqualNoCaseAscii(text.substr(0, 7), u"TimeOut")) {
      c_->ReportError(kTrTimeOut);
    }
    c_->request_in_progress_ = false;
    c_->TakeTransfer();
  }
  void SetReplyCodePage(std::string_view encoding, std::string_view bom) override {
    c_->transfer_code_page_ = ReplyCodePage(encoding, bom);
    processing_.SetTransferCodePage(c_->transfer_code_page_);
  }

  // The end of an asynchronous request: delivery, the check of every bound dataset, success.
  void Complete() {
    completed_ = true;
    if (!c_->CompleteDelivery()) return;
    c_->status_ = kTrStatusDone;
    if (c_->error_msg_.view().empty()) c_->ReportResult(kTrSuccess);
    c_->FireSuccess();
  }
  void BeginPost() { completed_ = false; }

 private:
  CTrControl* c_;
  CTrReplyProcessing processing_;
  bool completed_ = false;
};

// The control's lifetime is here, where its reply link is a complete type.
CTrControl::CTrControl() : security_link_(plat::MakeComObject<CTrSecurityLink>()) {
  events_ = points_.Add<IDispatch>(DIID__ILogicalTrUEvents, this);
  SetMappingStage(nullptr);
  SetBodyWriter(nullptr);
  SetTransfer(nullptr);
}

CTrControl::~CTrControl() {
  EndReplyRoad();
  if (security_link_) security_link_->Detach();
}

const CTrReplyProcessing& CTrControl::ReplyProcessing() const {
  return reply_link_->Processing();
}

void CTrControl::OnTransferTimeout(void* control, UINT) {
  // On the watchdog's thread: the abort is safe from any thread; the transfer it reaches is
  // taken under the lock the page thread also holds when it replaces the transfer.
  auto* self = static_cast<CTrControl*>(control);
  self->watchdog_.Stop();
  plat::CComPtr<CTrTransfer> transfer;
  {
    std::lock_guard lock(self->transfer_lock_);
    transfer = self->current_transfer_;
  }
  if (transfer) transfer->Abort(true);
}

bool CTrControl::StartTransfer(std::u16string_view url, std::span<const uint8_t> body) {
  plat::CComPtr<CTrTransfer> transfer;
  if (FAILED(CTrTransfer::Create(&transfer))) return false;
  {
    std::lock_guard lock(transfer_lock_);
    current_transfer_ = transfer;
  }
  request_in_progress_ = true;
  plat::CComBSTR version;
  get_Version(&version);
  CTrTransfer::StartArgs args;
  args.owner = reply_link_.get();
  args.code_page = static_cast<LONG>(code_page_);
  args.url = std::u16string(url);
  args.site = PageSite();
  args.body = body.data();
  args.body_size = body.size();
  args.bind_flags = sync_load_ ? kTrBindSync : kTrBindAsync;
  args.headers =
      TrRequestHeaderText(transfer_code_page_, param_encode_ == VARIANT_TRUE, version.view());
  args.watchdog = &watchdog_;
  watchdog_.Start(this, kWatchdogId, static_cast<DWORD>(timeout_), &CTrControl::OnTransferTimeout);
  const HRESULT hr = transfer->Start(args);
  if (FAILED(hr)) {
    watchdog_.Stop();
    TakeTransfer();
    return false;
  }
  // A binding that failed on its own (not one the control dropped) is a failed transfer.
  const HRESULT result = transfer->StopResult();
  return !(sync_load_ && FAILED(result) && result != E_ABORT);
}

plat::CComPtr<CTrTransfer> CTrControl::TakeTransfer() {
  std::lock_guard lock(transfer_lock_);
  return std::move(current_transfer_);
}

bool CTrControl::MakeDumpFileName() {
  dump_name_.clear();
  if (action_.view().empty()) return false;
  dump_name_ = MakeDumpFile(PageSite());
  return !dump_name_.empty();
}

void CTrControl::BeginReply() {
  if (!reply_link_) reply_link_ = std::make_unique<ReplyLink>(this);
  reply_link_->BeginPost();
  CTrReplyProcessing::Options options;
  options.transfer_code_page = transfer_code_page_;
  options.protocol = protocol_;
  options.send_data_header = send_data_header_;
  reply_link_->Processing().Begin(options);
}

void CTrControl::ProcessLocalReply(std::span<const uint8_t> reply) {
  reply_link_->Processing().OnLocalReply(reply.data(), reply.size());
}

bool CTrControl::LocalReplyAccepted() const { return reply_link_->Processing().ReplyAccepted(); }

void CTrControl::StartLocalWatchdog() {
  watchdog_.Start(this, kWatchdogId, static_cast<DWORD>(timeout_), &CTrControl::OnTransferTimeout);
}

void CTrControl::EndReplyRoad() {
  watchdog_.Stop();
  plat::CComPtr<CTrTransfer> transfer = TakeTransfer();
  if (transfer) {
    transfer->Detach();
    transfer->Abort(false);
  }
}

// ---- Version and server errors ----

HRESULT CTrControl::get_Version(BSTR* value) {
  if (!value) return E_POINTER;
  VS_FIXEDFILEINFO info;
  if (!plat::GetModuleFileVersion(kModuleName, &info)) return S_OK;
  char text[64];
  std::snprintf(text, sizeof text, "%u,%u,%u,%u", info.dwFileVersionMS >> 16,
                info.dwFileVersionMS & 0xFFFF, info.dwFileVersionLS >> 16,
                info.dwFileVersionLS & 0xFFFF);
  *value = plat::AllocBstr(plat::text::ToUtf16(text, CP_UTF8));
  return S_OK;
}

HRESULT CTrControl::get_SrvErrCode(BSTR type, LONG index, VARIANT* value) {
  if (!value) return E_POINTER;
  const std::u16string_view wanted = plat::BstrView(type);
  if (wanted.size() > kErrTypeLimit || !reply_link_) return S_OK;
  const TrServerErrorEntry* entry = reply_link_->Processing().ServerError(wanted, index);
  if (!entry) return S_OK;
  VariantInit(value);
  if (IsNumericCode(entry->code)) {
    value->vt = VT_I4;
    value->lVal = CodeNumber(entry->code);
  } else {
    value->vt = VT_BSTR;
    value->bstrVal = plat::AllocBstr(entry->code);
  }
  return S_OK;
}

HRESULT CTrControl::get_SrvErrMsg(BSTR type, LONG index, BSTR* value) {
  if (!value) return E_POINTER;
  const std::u16string_view wanted = plat::BstrView(type);
  if (wanted.size() > kErrTypeLimit || !reply_link_) return S_OK;
  const TrServerErrorEntry* entry = reply_link_->Processing().ServerError(wanted, index);
  if (entry) *value = plat::AllocBstr(entry->message);
  return S_OK;
}

HRESULT CTrControl::get_SrvErrCount(BSTR type, LONG* value) {
  if (!value) return E_POINTER;
  const std::u16string copy(plat::BstrView(type));
  if (copy.size() > kErrTypeLimit) {
    CheckMaxLength(copy.c_str(), static_cast<int>(kErrTypeLimit), u"SrvErrCount");
    return S_OK;
  }
  *value = reply_link_ ? reply_link_->Processing().ServerErrorCount(copy) : 0;
  return S_OK;
}
