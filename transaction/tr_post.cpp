// The Post road: resetting the previous result, the UUID and timing additions, the target
// (a server URL resolved against the page, or a local database control), the dataset part
// compressed or encrypted, the nothing-to-send rule, the hand-off to the transfer and the
// completion when the reply is already there.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "common/text/text_utils.h"
#include "formats/base64.h"
#include "formats/packet_cipher.h"
#include "formats/request_body.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/prompt.h"
#include "platform/web/page.h"
#include "transaction/tr_control.h"

using plat::CComBSTR;

namespace {

// The only built-in algorithm name; compared exactly.
constexpr std::u16string_view kSeedMethod = u"SEED";

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// Pieces of a text split at "/": an empty piece between two "/" counts, a last empty piece
// after a trailing "/" does not. Blanks are removed from the pieces unless kept.
std::vector<std::u16string> SplitPath(std::u16string_view text, bool keep_blanks) {
  std::vector<std::u16string> pieces;
  std::u16string piece;
  for (char16_t c : text) {
    if (c == u'/') {
      pieces.push_back(piece);
      piece.clear();
    } else if (keep_blanks || c != u' ') {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

// The host piece: piece 2 after an "http" or "file" piece, else piece 0.
size_t HostIndex(const std::vector<std::u16string>& pieces) {
  if (pieces.empty()) return 0;
  return plat::StartsWithNoCaseAscii(pieces[0], u"http") ||
                 plat::StartsWithNoCaseAscii(pieces[0], u"file")
             ? 2
             : 0;
}

std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

std::u16string CTrControl::LocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%d:%d:%d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms.count()));
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// ServerIP and Action from the page's own URL: the host of the page, and the Action taken
// relative to the page's directory (or to the host when it begins with "/").
bool CTrControl::ResolveAgainstPage() {
  plat::web::Document* document = PageSite() ? PageSite()->GetDocument() : nullptr;
  if (!document || document->Url().empty()) return false;
  const std::u16string page = document->Url();
  server_ip_ = CComBSTR(page);
  const bool keep_blanks = use_action_blank_;
  const std::vector<std::u16string> page_pieces = SplitPath(page, keep_blanks);
  if (!page_pieces.empty() && plat::StartsWithNoCaseAscii(page_pieces[0], u"https")) ssl_ = true;
  const std::vector<std::u16string> action = SplitPath(action_.view(), keep_blanks);
  if (action.empty()) return false;
  const size_t host = HostIndex(page_pieces);
  std::u16string resolved;
  if (!action_.view().empty() && action_.view().front() == u'/') {
    resolved = host < page_pieces.size() ? page_pieces[host] : std::u16string();
    for (size_t i = 1; i < action.size(); ++i) resolved += u"/" + action[i];
  } else {
    for (size_t i = host; i + 1 < page_pieces.size(); ++i) resolved += page_pieces[i] + u"/";
    for (size_t i = 0; i < action.size(); ++i) resolved += (i ? u"/" : u"") + action[i];
  }
  const std::vector<std::u16string> pieces = SplitPath(resolved, keep_blanks);
  const size_t h = HostIndex(pieces);
  server_ip_ = CComBSTR(h < pieces.size() ? std::u16string_view(pieces[h]) : u"");
  std::u16string path;
  for (size_t i = h + 1; i < pieces.size(); ++i) path += u"/" + pieces[i];
  action_ = CComBSTR(path.empty() ? std::u16string(u"/") : path);
  return true;
}

// The first element of the page whose id equals the text (any case) and that is a local
// database control.
bool CTrControl::FindLocalDb(std::u16string_view id) {
  local_db_buf_.Release();
  plat::web::Document* document = PageSite() ? PageSite()->GetDocument() : nullptr;
  if (!document) return false;
  for (size_t i = 0; i < document->ElementCount(); ++i) {
    plat::web::Element* element = document->Item(i);
    if (!element || !element->Object() || !plat::EqualNoCaseAscii(element->Id(), id)) continue;
    plat::CComPtr<ILocalDBU> db;
    if (FAILED(element->Object()->QueryInterface(IID_ILocalDBU, reinterpret_cast<void**>(&db))) ||
        !db) {
      continue;
    }
    if (SUCCEEDED(element->Object()->QueryInterface(IID_ILocalDBUDataBuf,
                                                    reinterpret_cast<void**>(&local_db_buf_))) &&
        local_db_buf_) {
      return true;
    }
  }
  return false;
}

bool CTrControl::DeflateBlock(std::span<const uint8_t> bytes, std::vector<uint8_t>* out) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  out->resize(size);
  if (compress2(out->data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK) {
    return false;
  }
  out->resize(size);
  return true;
}

bool CTrControl::ProviderEncryptDataSet(std::span<const uint8_t> block, std::vector<uint8_t>* out) {
  if (!security_ || !security_ready_ || block.size() > INT32_MAX / 2) return false;
  CBase64 base64;
  std::unique_ptr<char[]> text = base64.Encode(block.data(), static_cast<int>(block.size()));
  if (!text) return false;
  LPSTR sealed = nullptr;
  LONG size = 0;
  const HRESULT hr = security_->Encrypt(text.get(), static_cast<LONG>(std::strlen(text.get())),
                                        &sealed, &size, kSecurityCryptType);
  const bool ok =
      SUCCEEDED(hr) && sealed && size >= 0 &&
      DeflateBlock({reinterpret_cast<const uint8_t*>(sealed), static_cast<size_t>(size)}, out);
  CoTaskMemFree(sealed);
  return ok;
}

bool CTrControl::TransformBlock(std::vector<uint8_t> block, TrRequestPart* part) {
  if (packet_security_) {
    part->name = "encryptdataset";
    return ProviderEncryptDataSet(block, &part->value);
  }
  if (use_encrypt_) {
    part->name = "encryptdataset";
    auto sealed = formats::EncryptDataSetBlock(session_key_, block);
    if (!sealed) return false;
    part->value = std::move(*sealed);
    return true;
  }
  if (compress_) {
    part->name = "compressdataset";
    return DeflateBlock(block, &part->value);
  }
  part->name = "dataset";
  part->value = std::move(block);
  return true;
}

std::optional<std::vector<uint8_t>> CTrControl::WriteMultipartBody(
    const std::vector<TrRequestPart>& parts) const {
  formats::CMultipartRequest body(fixed_layout_ ? formats::BodyLayout::kFixed
                                                : formats::BodyLayout::kCounted);
  static constexpr uint8_t kNoBytes = 0;
  for (const TrRequestPart& part : parts) {
    const uint8_t* value = part.is_null         ? nullptr
                           : part.value.empty() ? &kNoBytes
                                                : part.value.data();
    if (!body.AddPart(part.name, value, part.value.size(), standard_cd_ == VARIANT_TRUE)) {
      return std::nullopt;
    }
  }
  body.Close();
  return body.Take();
}

void CTrControl::Send(bool* reply_accepted) {
  *reply_accepted = false;
  if (send_capture_.on) plat::diag::AppendCaptureFile(send_capture_.path, body_);
  BeginReply();
  dump_name_.clear();
  if (save_data_) MakeDumpFileName();
  if (local_db_) {
    BYTE* reply = nullptr;
    LONG size = 0;
    // The body goes with a NUL after its last byte, not counted.
    body_.push_back(0);
    StartLocalWatchdog();
    const HRESULT hr =
        local_db_buf_->TRData(body_.data(), static_cast<LONG>(body_.size() - 1), &reply, &size);
    watchdog_.Stop();
    body_.pop_back();
    if (FAILED(hr)) start_failed_ = true;
    if (reply && size > 0) {
      reply_.assign(reply, reply + size);
      ProcessLocalReply(reply_);
      *reply_accepted = LocalReplyAccepted();
    }
    CoTaskMemFree(reply);
    return;
  }
  std::u16string url;
  if (!server_ip_.view().empty()) {
    if (!plat::StartsWithNoCaseAscii(server_ip_.view(), u"http")) {
      url = ssl_ ? u"https://" : u"http://";
    }
    url += server_ip_.view();
  }
  url += action_.view();
  url_ = url;
  if (FAILED(transfer_(url, body_, reply_accepted))) start_failed_ = true;
}

HRESULT CTrControl::TransferToServer(std::u16string_view url, std::span<const uint8_t> body,
                                     bool* reply_accepted) {
  // A synchronous reply read before the transfer failed may already be accepted (a complete
  // frame came before the connection broke): the flag is answered either way, and the Post
  // completes on it before it looks at the failed start.
  const bool started = StartTransfer(url, body);
  *reply_accepted = sync_load_ && LocalReplyAccepted();
  return started ? S_OK : E_FAIL;
}

HRESULT CTrControl::Post() {
  // Steps 1 to 8: a fresh result.
  fail_fired_ = false;
  action_ = action_org_;
  parameters_ = parameters_org_;
  if (send_uuid_key_) {
    std::u16string p(parameters_.view());
    p += p.empty() ? u"X-UUID=" : u",X-UUID=";
    p += formats::MakeUuidKeyText(uuid_key_type_);
    parameters_ = CComBSTR(p);
  }
  if (run_time_check_) {
    const size_t q = action_.view().find(u'?');
    run_time_this_ += (q != std::u16string_view::npos && q > 0) ? u"&SP-ST=" : u"?SP-ST=";
    run_time_this_ += LocalTime();
  }
  if (run_time_pending_) action_ = CComBSTR(std::u16string(action_.view()) + run_time_last_);
  changed_ = false;
  reply_.clear();
  parts_.clear();
  body_.clear();
  url_.clear();
  error_code_ = 0;
  error_msg_ = CComBSTR(u"");
  start_failed_ = false;
  status_ = kTrStatusRunning;

  // Steps 9 and 10: the mapping, and a new session key for the built-in cipher.
  TrMapping mapping = mapping_stage_(*this);
  fixed_layout_ = mapping.new_syntax;
  from_datasets_ = mapping.from_datasets;
  if (use_encrypt_ == VARIANT_TRUE) {
    session_key_ = formats::NewSessionKeyText();
    wrapped_session_key_ = formats::WrapSessionKey(Narrow(rsapk_.view()), session_key_);
  }
  if (!mapping.valid) return E_FAIL;

  // Steps 11 to 14: the target.
  local_db_ = plat::EqualNoCaseAscii(TrimBlanks(server_ip_.view()), u"localdb");
  if (!local_db_ && !server_ip_given_) ResolveAgainstPage();
  if (server_ip_.view().empty()) return Fail(kTrNoServer), S_OK;
  if (action_.view().empty()) return Fail(kTrNoAction), S_OK;
  if (Narrow(key_name_.view()).empty()) return Fail(kTrNoKeyName), S_OK;
  if (local_db_ && !FindLocalDb(TrimBlanks(action_.view()))) return Fail(kTrNoAction), S_OK;

  // Step 15: the built-in cipher needs its method and a usable server key. The Post ends here
  // with the box alone, as pages expect (Status stays 3, no error).
  if (use_encrypt_ == VARIANT_TRUE && encrypt_method_.view() != kSeedMethod) {
    MessageBoxW(nullptr, u"Cannot EncryptMethod Type.", u"Encrypt Error.", MB_OK);
    return S_OK;
  }
  if (use_encrypt_ == VARIANT_TRUE && wrapped_session_key_.empty()) {
    MessageBoxW(nullptr, u"Wrong RSAPK.", u"Encrypt Error", MB_OK);
    return S_OK;
  }

  // Steps 16 and 17: the parts.
  if (mapping.entries == 0) return Fail(kTrNoMapping), S_OK;
  if (mapping.from_datasets &&
      !(mapping.new_syntax ? BuildServiceParts(&mapping) : BuildLegacyParts(&mapping))) {
    if (status_ == kTrStatusRunning) status_ = kTrStatusFailed;
    return S_OK;
  }
  if (!mapping.new_syntax) {
    // The legacy layout: a part named KeyName holding the service names, then the datasets.
    parts_.push_back({Narrow(key_name_.view()), std::move(mapping.control_text)});
    for (auto& part : mapping.legacy_parts) parts_.push_back(std::move(part));
  } else {
    if (!mapping.has_input) transfer_code_page_ = static_cast<LONG>(code_page_);
    parts_.push_back({"control", std::move(mapping.control_text)});
    TrRequestPart part;
    if (!TransformBlock(std::move(mapping.dataset_block), &part)) {
      return Fail(kTrEncryptFailed), S_OK;
    }
    parts_.push_back(std::move(part));
  }

  std::optional<std::vector<uint8_t>> body = body_writer_(parts_);
  if (!body) {
    status_ = kTrStatusFailed;
    return S_OK;
  }
  body_ = std::move(*body);

  // Step 18: anything to send?
  changed_ = mapping.changed || !mapping.has_input || !parameters_.view().empty();
  if (!changed_ && send_null_data_ == 0) {
    if (treat_no_change_as_error_) {
      ReportError(kTrNothingToSend);
    } else {
      status_ = kTrStatusDone;
      ReportResult(kTrNothingToSend);
      FireSuccess();
    }
    return S_OK;
  }

  // Steps 19 to 22: send, and complete when the reply is already there.
  if (run_time_check_) run_time_this_ += u"&SP-BT=" + LocalTime();
  bool accepted = false;
  Send(&accepted);
  if (run_time_check_) {
    run_time_this_ += u"&SP-ET=" + LocalTime();
    run_time_last_ = std::move(run_time_this_);
    run_time_this_.clear();
    run_time_pending_ = true;
  }
  if (accepted) {
    status_ = kTrStatusDone;
    if (!CompleteDelivery()) return S_OK;
    if (error_msg_.view().empty()) ReportResult(kTrSuccess);
    FireSuccess();
  } else if (fail_fired_) {
    // The reply road has reported its error already; it stays the Post's error.
  } else if (start_failed_) {
    ReportError(kTrTransferFailed);
  } else if (sync_load_) {
    ReportError(kTrIncompleteReply);
  }
  return S_OK;
}
