// The headless WebBrowser: navigation, the content filter road, the page build and the
// browser's events.
#include "platform/web/web_browser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/dispatch_adapter.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/registry.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "platform/web/content_filter.h"
#include "platform/web/html_page.h"
#include "platform/web/page_scroll.h"
#include "platform/web/tab_order.h"
#include "platform/web/url.h"
#include "platform/web/url_loader.h"
#include "platform/win/input.h"
#include "platform/win/window.h"
#include "platform/xml/html_parser.h"
#include "support/ascii.h"

namespace plat::web {
namespace {

constexpr std::u16string_view kAboutBlank = u"about:blank";
constexpr const char16_t* kBrowserWindowClass = u"Internet Explorer_Server";
// The window property that leads from the browser's window to the browser.
constexpr const char16_t* kBrowserWindowProp = u"plexo.web.browser";
// Reads of a content filter that hand on nothing, in a row, before the browser gives up on
// it (a filter that neither ends nor gives data would hold the page thread for ever).
constexpr int kFilterIdleReads = 1000;
constexpr ULONG kFilterReadSize = 16384;

void Diagnose(const std::string& text) {
  if (plat::diag::Enabled()) plat::diag::Write("[browser] " + text + "\n");
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// "text/html; charset=UTF-8" -> type "text/html", charset "utf-8".
void SplitContentType(std::string_view value, std::string* type, std::string* charset) {
  std::string lower = Lower(value);
  size_t semi = lower.find(';');
  std::string head = lower.substr(0, semi);
  while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.pop_back();
  size_t start = head.find_first_not_of(" \t");
  *type = start == std::string::npos ? std::string() : head.substr(start);
  charset->clear();
  size_t at = lower.find("charset=", semi == std::string::npos ? lower.size() : semi);
  if (at != std::string::npos) {
    std::string rest = lower.substr(at + 8);
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) rest.erase(0, 1);
    *charset = rest.substr(0, rest.find_first_of("\"'; \t"));
  }
}

// The text of a VARIANT (a text or a reference to one); none for anything else.
bool VariantText(const VARIANT* v, std::u16string* out) {
  if (!v) return false;
  CComVariant value;
  if (FAILED(VariantCopyInd(&value, v)) || value.vt != VT_BSTR) return false;
  *out = std::u16string(plat::BstrView(value.bstrVal));
  return true;
}

// The bytes of post data (VT_ARRAY | VT_UI1, directly or by reference).
bool PostBytes(const VARIANT* v, std::string* out) {
  if (!v) return false;
  CComVariant value;
  if (FAILED(VariantCopyInd(&value, v)) || value.vt != (VT_ARRAY | VT_UI1) || !value.parray)
    return false;
  LONG low = 0, high = -1;
  SafeArrayGetLBound(value.parray, 1, &low);
  SafeArrayGetUBound(value.parray, 1, &high);
  void* data = nullptr;
  if (high < low || FAILED(SafeArrayAccessData(value.parray, &data))) return high < low;
  out->assign(static_cast<const char*>(data), static_cast<size_t>(high - low + 1));
  SafeArrayUnaccessData(value.parray);
  return true;
}

// The incoming side of a content filter: the downloaded bytes, handed out as asked.
class MemoryProtocol : public plat::ComObject<IInternetProtocol> {
 public:
  explicit MemoryProtocol(std::string_view bytes) : bytes_(bytes) {}
  HRESULT Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD, void*) override {
    return S_OK;
  }
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT, DWORD) override { return S_OK; }
  HRESULT Terminate(DWORD) override { return S_OK; }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Read(void* buffer, ULONG size, ULONG* count) override {
    if (!count) return E_POINTER;
    size_t n = std::min<size_t>(size, bytes_.size() - position_);
    if (n && buffer) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *count = static_cast<ULONG>(n);
    return n ? S_OK : S_FALSE;
  }
  HRESULT Seek(int64_t, DWORD, uint64_t*) override { return E_NOTIMPL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

// The browser's side of a content filter: hears the content type it hands on.
class FilterSink : public plat::ComObject<IInternetProtocolSink> {
 public:
  std::u16string type;
  HRESULT Switch(PROTOCOLDATA*) override { return S_OK; }
  HRESULT ReportProgress(ULONG status, LPCWSTR text) override {
    if (status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE && text) type = text;
    return S_OK;
  }
  HRESULT ReportData(DWORD, ULONG, ULONG) override { return S_OK; }
  HRESULT ReportResult(HRESULT, DWORD, LPCWSTR) override { return S_OK; }
};

class FilterBindInfo : public plat::ComObject<IInternetBindInfo> {
 public:
  explicit FilterBindInfo(std::u16string url) : url_(std::move(url)) {}
  HRESULT GetBindString(ULONG kind, LPWSTR* strings, ULONG count, ULONG* fetched) override {
    if (!strings || !fetched) return E_POINTER;
    *fetched = 0;
    if (kind != BINDSTRING_URL || count < 1) return E_INVALIDARG;
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((url_.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, url_.c_str(), (url_.size() + 1) * sizeof(WCHAR));
    strings[0] = copy;
    *fetched = 1;
    return S_OK;
  }

 private:
  std::u16string url_;
};

// Runs the bytes through the content filter registered for the type. The type it hands on
// replaces *type (a filter that reports none hands the bytes on as they were typed). False
// when the filter cannot be created or started: the bytes then stay as they are.
bool RunContentFilter(const CLSID& clsid, const std::u16string& url, std::string* bytes,
                      std::string* type, bool* too_large) {
  CComPtr<IInternetProtocol> filter;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                              plat::iid_of<IInternetProtocol>(),
                              reinterpret_cast<void**>(&filter))) ||
      !filter) {
    Diagnose("the content filter of \"" + *type + "\" cannot be created");
    return false;
  }
  auto incoming = plat::MakeComObject<MemoryProtocol>(*bytes);
  auto sink = plat::MakeComObject<FilterSink>();
  auto bind = plat::MakeComObject<FilterBindInfo>(url);
  PROTOCOLFILTERDATA data{sizeof(PROTOCOLFILTERDATA), nullptr, incoming.get(), nullptr, 0};
  std::u16string wide_type = plat::utf8::ToUtf16(*type);
  if (FAILED(filter->Start(wide_type.c_str(), sink.get(), bind.get(), PI_FILTER_MODE, &data))) {
    Diagnose("the content filter of \"" + *type + "\" refused to start");
    return false;
  }
  std::string out;
  const uint64_t limit = plat::settings::FormMaxBytes();  // read once, not at every read
  // Output that becomes an HTML page stops as soon as it passes what the page model reads:
  // such a page is refused whole (OnDownloadDone), so nothing past the bound is converted
  // or held. The type is the one the filter hands on so far.
  const std::string from_type = *type;
  auto page_bound = [&] {
    const std::string handed =
        sink->type.empty() ? from_type : Lower(plat::utf8::FromUtf16(sink->type));
    return handed == "text/html" ? std::min<uint64_t>(limit, plat::xml::kHtmlMaxBytes) : limit;
  };
  // A page is somewhat larger than the document it is made of: room for twice the document
  // is taken at once, so that the page is neither copied as it grows nor first written into
  // memory that is then left. Room never written is never touched.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(
      2 * static_cast<uint64_t>(bytes->size()) + kFilterReadSize, limit + kFilterReadSize)));
  bool finished = false;  // the filter told the end of its output, or failed
  for (int idle = 0; idle < kFilterIdleReads;) {
    ULONG count = 0;
    // Each read lands in the page itself, not in a buffer of its own first.
    const size_t at = out.size();
    // Room grows twofold, never past the bound the page is held to and one read.
    if (out.capacity() - at < kFilterReadSize) {
      const uint64_t room = std::min<uint64_t>(2 * out.capacity(), page_bound());
      out.reserve(static_cast<size_t>(std::max<uint64_t>(room, at) + kFilterReadSize));
    }
    out.resize(at + kFilterReadSize);
    HRESULT hr = filter->Read(out.data() + at, kFilterReadSize, &count);
    count = std::min<ULONG>(count, kFilterReadSize);
    out.resize(at + count);
    if (out.size() > limit) {
      // A page cut short would show as a broken one: the navigation fails as over the limit.
      *too_large = true;
      break;
    }
    // Past the page model's bound the page is refused as over it, whatever follows.
    if (out.size() > page_bound()) break;
    if (hr == S_FALSE || (FAILED(hr) && hr != E_PENDING)) {
      finished = true;
      break;
    }
    idle = count ? 0 : idle + 1;
  }
  // A filter left before its end is told so: what it had not yet made is not its own end.
  if (!finished) filter->Abort(E_ABORT, 0);
  filter->Terminate(0);
  *bytes = std::move(out);
  if (!sink->type.empty()) *type = Lower(plat::utf8::FromUtf16(sink->type));
  return true;
}

// The page of a full-page handler: its control alone, filling the window, told the
// document's URL.
std::string FullPageHtml(const CLSID& clsid, std::u16string_view url) {
  std::string escaped;
  for (char c : plat::utf8::FromUtf16(url)) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  std::string guid = plat::utf8::FromUtf16(plat::GuidToText(clsid));
  return "<html><body><object id=\"FullPage\" classid=\"clsid:" + guid.substr(1, guid.size() - 2) +
         "\" width=\"100%\" height=\"100%\"><param name=\"src\" value=\"" + escaped +
         "\"></object></body></html>";
}

}  // namespace

bool FindFullPageHandler(std::string_view content_type, std::string_view path, CLSID* clsid) {
  if (content_type.empty()) return false;
  const std::u16string type_key =
      u"MIME\\Database\\Content Type\\" + plat::utf8::ToUtf16(Lower(content_type));
  auto text = plat::registry::ReadString(HKEY_CLASSES_ROOT, type_key, u"CLSID");
  CLSID found{};
  if (!text || !plat::GuidFromText(*text, &found)) return false;
  std::u16string ext;
  size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    ext = plat::utf8::ToUtf16(Lower(name.substr(dot)));
  } else if (auto named = plat::registry::ReadString(HKEY_CLASSES_ROOT, type_key, u"Extension")) {
    ext = *named;
  }
  if (ext.empty()) return false;
  const std::u16string key = u"CLSID\\" + plat::GuidToText(found) + u"\\EnableFullPage\\" + ext;
  if (!plat::registry::ReadString(HKEY_CLASSES_ROOT, key, u"")) return false;
  *clsid = found;
  return true;
}

std::string ContentTypeOfPath(std::string_view path) {
  size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext = Lower(name.substr(dot));
  if (auto value =
          plat::registry::ReadString(HKEY_CLASSES_ROOT, plat::utf8::ToUtf16(ext), u"Content Type");
      value && !value->empty())
    return Lower(plat::utf8::FromUtf16(*value));
  if (ext == ".htm" || ext == ".html") return "text/html";
  if (ext == ".xml") return "text/xml";
  if (ext == ".txt") return "text/plain";
  return {};
}

std::string SniffContentType(std::string_view bytes) {
  // Only the start of a document is looked at, as browsers do.
  constexpr size_t kSniffBytes = 1445;
  std::string_view head = bytes.substr(0, kSniffBytes);
  // Signatures of documents that are no text, exact at the first byte.
  static constexpr std::pair<std::string_view, const char*> kSignatures[] = {
      {"\x89PNG\r\n\x1a\n", "image/png"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"\xff\xd8\xff", "image/jpeg"},
      {"BM", "image/bmp"},
      {"%PDF-", "application/pdf"},
      {"PK\x03\x04", "application/zip"},
      {"\x1f\x8b\x08", "application/x-gzip"},
  };
  for (const auto& [signature, type] : kSignatures) {
    if (head.substr(0, signature.size()) == signature) return type;
  }
  // Text: UTF-16 is read by its low bytes, which hold the ASCII a tag is made of.
  std::string text;
  if (head.size() >= 2 &&
      ((head[0] == '\xff' && head[1] == '\xfe') || (head[0] == '\xfe' && head[1] == '\xff'))) {
    for (size_t i = head[0] == '\xff' ? 2 : 3; i < head.size(); i += 2) text += head[i];
  } else {
    text = head.substr(head.substr(0, 3) == "\xef\xbb\xbf" ? 3 : 0);
    for (unsigned char c : text) {
      const bool blank = c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x1b;
      if (c < 0x20 && !blank) return "application/octet-stream";
    }
  }
  size_t at = text.find_first_not_of(" \t\n\f\r");
  if (at == std::string::npos) return "text/plain";
  const std::string start = Lower(std::string_view(text).substr(at));
  if (start.rfind("<?xml", 0) == 0) return "text/xml";
  if (start.rfind("<!--", 0) == 0) return "text/html";
  static constexpr std::string_view kPageTags[] = {
      "<!doctype html", "<html", "<head",  "<script", "<iframe", "<h1",   "<div", "<font",
      "<table",         "<a",    "<style", "<title",  "<b",      "<body", "<br",  "<p",
      "<object",        "<meta"};
  for (std::string_view tag : kPageTags) {
    if (start.rfind(tag, 0) != 0) continue;
    // The tag's name ends there.
    const char after = start.size() > tag.size() ? start[tag.size()] : ' ';
    if (after == ' ' || after == '>' || after == '\t' || after == '\n' || after == '\r' ||
        after == '\f' || after == '/')
      return "text/html";
  }
  return "text/plain";
}

// One download of a navigation: collects the bytes, the final URL and the content type, and
// hands them to the browser when it stops. The browser lets go of it (Detach) when it stops
// or is destroyed first; a late report then finds nobody. The binding holds this object
// until its stop report; this object holds the binding only while the browser wants the
// download, so that the two never keep each other alive once the browser has let go (a
// stop report that is never delivered, because the page thread's loop closed, would
// otherwise leave both behind).
class CWebBrowser::Download : public plat::ComObject<IBindStatusCallback, IHttpNegotiate> {
 public:
  Download(CWebBrowser* browser, std::u16string url) : browser_(browser), url_(std::move(url)) {}

  // The binding as soon as it is started, so that it can be stopped before its first report.
  void SetBinding(IBinding* binding) { binding_ = binding; }
  // The browser lets go: no report reaches it any more and the transfer stops.
  void Detach() {
    browser_ = nullptr;
    CComPtr<IBinding> binding = std::move(binding_);
    if (binding) binding->Abort();
  }

  HRESULT OnStartBinding(DWORD, IBinding* binding) override {
    if (!browser_) return E_ABORT;
    binding_ = binding;
    return S_OK;
  }
  HRESULT OnProgress(ULONG, ULONG progress_max, ULONG status, LPCWSTR text) override {
    if (status == BINDSTATUS_REDIRECTING && text) url_ = text;
    // The announced size, within the bound of a document, is room taken once instead of the
    // bytes being copied each time they outgrow it.
    if (status == BINDSTATUS_DOWNLOADINGDATA && bytes_.empty() && progress_max > 0)
      bytes_.reserve(std::min<uint64_t>(progress_max, plat::settings::FormMaxBytes()));
    return S_OK;
  }
  HRESULT OnDataAvailable(DWORD, DWORD, const BYTE* data, DWORD size) override {
    if (data && size) bytes_.append(reinterpret_cast<const char*>(data), size);
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT result, LPCWSTR error) override {
    binding_.Release();
    CWebBrowser* browser = std::exchange(browser_, nullptr);
    if (browser)
      browser->OnDownloadDone(result, std::move(bytes_), url_, content_type_,
                              error ? plat::utf8::FromUtf16(error) : std::string());
    return S_OK;
  }
  HRESULT OnResponse(DWORD, LPCWSTR headers) override {
    // The last Content-Type line of the answer's head.
    std::string head = headers ? plat::utf8::FromUtf16(headers) : std::string();
    size_t at = 0;
    while (at < head.size()) {
      size_t end = head.find('\n', at);
      std::string_view line(head.data() + at, (end == std::string::npos ? head.size() : end) - at);
      if (support::StartsWithNoCaseAscii(line, "content-type:")) {
        line.remove_prefix(13);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        content_type_ = std::string(line);
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return S_OK;
  }

 private:
  CWebBrowser* browser_;
  std::u16string url_;
  std::string bytes_;
  std::string content_type_;
  CComPtr<IBinding> binding_;
};

CWebBrowser::CWebBrowser() : events_(points_.Add<IDispatch>(DIID_DWebBrowserEvents2, this)) {}

CWebBrowser::~CWebBrowser() {
  AbortDownload();
  if (page_) ClosePage(page_.get());
  page_.reset();
  SetHostWindow(nullptr);
}

HRESULT CWebBrowser::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return points_.Find(iid, point);
}

bool CWebBrowser::Fire(DISPID id, std::initializer_list<VARIANT> args, VARIANT_BOOL* cancel) {
  // A sink may release the browser while it is told; it lives until the event is over.
  CComPtr<IUnknown> keep(GetUnknown());
  plat::FireDispatchEvent(events_->sinks(), id,
                          std::span<const VARIANT>(args.begin(), args.size()));
  return cancel && *cancel != VARIANT_FALSE;
}

namespace {
VARIANT ByRef(VARIANT* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_VARIANT;
  v.pvarVal = target;
  return v;
}
VARIANT BoolRef(VARIANT_BOOL* target) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BYREF | VT_BOOL;
  v.pboolVal = target;
  return v;
}
VARIANT Object(IDispatch* dispatch) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = dispatch;  // borrowed for the call
  return v;
}
}  // namespace

HRESULT CWebBrowser::Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* post_data,
                              VARIANT* headers) {
  CComVariant text(plat::BstrView(url));
  return Navigate2(&text, flags, target, post_data, headers);
}

HRESULT CWebBrowser::Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT* post_data,
                               VARIANT* headers) {
  std::u16string text;
  if (!VariantText(url, &text)) return E_INVALIDARG;
  std::u16string absolute = text == kAboutBlank || location_.empty() || location_ == kAboutBlank
                                ? text
                                : CombineUrl(location_, text);
  return StartNavigation(absolute.empty() ? text : absolute, post_data, headers);
}

HRESULT CWebBrowser::StartNavigation(std::u16string url, VARIANT* post_data, VARIANT* headers) {
  CComPtr<IUnknown> keep(GetUnknown());
  {
    CComVariant url_arg(std::u16string_view{url});
    CComVariant flags_arg(LONG{0});
    CComVariant frame_arg(std::u16string_view{});
    CComVariant post_arg;
    if (post_data) VariantCopyInd(&post_arg, post_data);
    CComVariant headers_arg(std::u16string_view{});
    if (headers) VariantCopyInd(&headers_arg, headers);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    CComPtr<IDispatch> self(static_cast<IDispatch*>(this));
    if (Fire(DISPID_BEFORENAVIGATE2,
             {Object(self), ByRef(&url_arg), ByRef(&flags_arg), ByRef(&frame_arg), ByRef(&post_arg),
              ByRef(&headers_arg), BoolRef(&cancel)},
             &cancel)) {
      return S_OK;
    }
  }
  AbortDownload();
  if (url == kAboutBlank) {
    last_result_ = S_OK;
    last_text_.clear();
    last_type_.clear();
    ShowPage(url, {}, {});
    return S_OK;
  }
  BindRequest request;
  request.url = url;
  request.max_bytes = plat::settings::FormMaxBytes();
  request.cookies = page_ ? page_->Cookies() : nullptr;
  std::string body;
  if (PostBytes(post_data, &body)) {
    request.verb = "POST";
    request.body = std::move(body);
  }
  std::u16string header_text;
  if (VariantText(headers, &header_text)) {
    std::string all = plat::utf8::FromUtf16(header_text);
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find_first_of("\r\n", at);
      std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (!line.empty()) request.headers.push_back(line);
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  auto download = plat::MakeComObject<Download>(this, url);
  download_ = download;
  CComPtr<IBinding> binding;
  HRESULT hr = BindToUrl(request, download.get(), &binding);
  if (FAILED(hr)) {
    // Refused before it began: no report will come.
    download->Detach();
    if (download_ == download) download_.Release();
    Fail(url, hr);
  } else {
    download->SetBinding(binding);
  }
  return S_OK;
}

void CWebBrowser::OnDownloadDone(HRESULT result, std::string bytes, std::u16string url,
                                 std::string content_type, std::string error) {
  CComPtr<IUnknown> keep(GetUnknown());
  download_.Release();
  if (FAILED(result)) {
    // The loader stops a download over the bound with E_OUTOFMEMORY.
    Fail(url, result,
         result == E_OUTOFMEMORY ? "the document is larger than " + plat::settings::FormLimitText()
                                 : std::move(error));
    return;
  }
  last_result_ = S_OK;
  last_text_.clear();
  std::string type;
  std::string charset;
  SplitContentType(content_type, &type, &charset);
  if (type.empty()) {
    if (auto path = FileUrlPath(url)) type = ContentTypeOfPath(*path);
  }
  // What an untyped document looks like: text is read as HTML, as it always was; anything
  // else (an image, an archive) would only show as the parser's noise, so it shows empty.
  const std::string sniffed = type.empty() ? SniffContentType(bytes) : std::string();
  if (type.empty() && sniffed.rfind("text/", 0) != 0) bytes.clear();
  if (auto filter = FindContentFilter(plat::utf8::ToUtf16(type))) {
    bool too_large = false;
    if (RunContentFilter(*filter, url, &bytes, &type, &too_large)) charset.clear();
    if (too_large) {
      Fail(url, E_OUTOFMEMORY,
           "the page made of the document is larger than " + plat::settings::FormLimitText());
      return;
    }
  }
  last_type_ = type.empty() ? sniffed : type;
  // Only HTML (or an untyped document, read as HTML) becomes a page model; a document with a
  // full-page handler shows as that control; any other document shows as an empty page.
  if (!type.empty() && type != "text/html") {
    CLSID handler{};
    std::string path = plat::utf8::FromUtf16(url.substr(0, url.find_first_of(u"?#")));
    if (full_page_handlers_ && FindFullPageHandler(type, path, &handler)) {
      ShowPage(url, FullPageHtml(handler, url), "utf-8", true);
      return;
    }
    bytes.clear();
  }
  // The page model reads no more than this: a larger page would show empty as if it were read.
  if (bytes.size() > plat::xml::kHtmlMaxBytes) {
    Fail(url, E_OUTOFMEMORY,
         "the page is larger than the " + std::to_string(plat::xml::kHtmlMaxBytes) +
             " bytes a page may hold");
    return;
  }
  ShowPage(url, std::move(bytes), charset);
}

void CWebBrowser::Fail(const std::u16string& url, HRESULT result, std::string text) {
  last_result_ = result;
  last_text_ = std::move(text);
  last_type_.clear();
  Diagnose("navigation to \"" + plat::utf8::FromUtf16(url) + "\" failed (" +
           std::to_string(static_cast<long>(result)) + ")");
  CComVariant url_arg(std::u16string_view{url});
  CComVariant frame_arg(std::u16string_view{});
  CComVariant status_arg(LONG{result});
  VARIANT_BOOL cancel = VARIANT_FALSE;
  CComPtr<IDispatch> self(static_cast<IDispatch*>(this));
  if (Fire(DISPID_NAVIGATEERROR,
           {Object(self), ByRef(&url_arg), ByRef(&frame_arg), ByRef(&status_arg), BoolRef(&cancel)},
           &cancel)) {
    return;  // the host keeps the page it has
  }
  ShowPage(url, {}, {});
}

void CWebBrowser::ShowPage(const std::u16string& url, std::string html, std::string_view charset,
                           bool full_page) {
  CComPtr<IUnknown> keep(GetUnknown());
  auto page = std::make_unique<Document>();
  // The charset is settled before the parse, so that a META met later (the "err_lang" one
  // names a code page number) cannot switch a page that a byte order mark has declared.
  const std::string read_as = charset.empty() ? PageCharset(html) : std::string(charset);
  const int parsed = ParsePageInto(html, read_as, page.get());
  // The page model keeps no more elements than this: the rest of a longer page would be
  // missing from a page shown as if it were whole.
  if (parsed == plat::xml::kHtmlTruncated) {
    Fail(url, E_OUTOFMEMORY,
         "the page has more than the " + std::to_string(plat::xml::kHtmlMaxElements) +
             " elements a page may hold");
    return;
  }
  if (page_) ClosePage(page_.get());
  page->SetUrl(url);
  page->SetHostWindow(window_);
  page->SetBrowser(static_cast<IDispatch*>(this));
  page->SetExternal(external_);
  page->SetFullPage(full_page);
  if (page_) {
    // The page's cookie jar lives on across its pages, as the browser's session does.
    page->SetCookies(page_->Cookies());
  }
  if (parsed != plat::xml::kHtmlParsed && !html.empty())
    Diagnose("the page \"" + plat::utf8::FromUtf16(url) + "\" was read only in part (" +
             std::to_string(parsed) + ")");
  std::string page_charset(charset);
  if (page_charset.empty()) page_charset = plat::utf8::FromUtf16(DeclaredCharset(*page));
  UINT code_page = CodePageFromCharset(page_charset);
  if (!code_page && html.size() >= 3 && html.compare(0, 3, "\xEF\xBB\xBF") == 0)
    code_page = CP_UTF8;
  // The page's elements hold what the page says: its bytes are not needed while its
  // controls are made.
  std::string().swap(html);
  page->SetWriteHandler([code_page](Document& document, std::u16string_view text) {
    ParsePageInto(plat::utf8::FromUtf16(text), "utf-8", &document);
    CreatePageObjects(&document, code_page ? code_page : CP_UTF8, nullptr);
    return S_OK;
  });
  page_ = std::move(page);
  location_ = url;
  // A new page starts at its top left corner.
  if (window_) ShowScrollBar(window_, SB_BOTH, FALSE);
  Document* shown = page_.get();
  CComPtr<IDispatch> self(static_cast<IDispatch*>(this));
  CComVariant url_arg(std::u16string_view{url});
  Fire(DISPID_NAVIGATECOMPLETE2, {Object(self), ByRef(&url_arg)}, nullptr);
  // A sink may have navigated elsewhere meanwhile; this page is then no longer shown.
  if (page_.get() != shown) return;
  PageBuildReport report;
  CreatePageObjects(shown, code_page, &report);
  if (page_.get() != shown) return;
  UpdatePageScroll(shown, window_);
  Fire(DISPID_DOCUMENTCOMPLETE, {Object(self), ByRef(&url_arg)}, nullptr);
}

void CWebBrowser::AbortDownload() {
  if (!download_) return;
  CComPtr<Download> download = std::move(download_);
  download->Detach();
}

HRESULT CWebBrowser::Stop() {
  if (download_) last_result_ = E_ABORT;
  AbortDownload();
  return S_OK;
}

HRESULT CWebBrowser::Quit() {
  AbortDownload();
  if (page_) ClosePage(page_.get());
  return S_OK;
}

HRESULT CWebBrowser::TranslateAccelerator(MSG* msg) {
  if (!msg) return E_POINTER;
  Element* active = page_ ? page_->UIActiveElement() : nullptr;
  CComPtr<IUnknown> object = active ? active->Object() : nullptr;
  auto control = object ? plat::ComQuery<IOleInPlaceActiveObject>(object.get()) : nullptr;
  // The control may close the page while it handles the key: the browser lives on.
  CComPtr<IUnknown> keep(GetUnknown());
  if (control && control->TranslateAccelerator(msg) == S_OK) return S_OK;
  // Tab and Shift+Tab that no control took walk the page's tab order.
  if (msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_TAB) &&
      GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0 && page_ &&
      MoveFocusInPage(page_.get(), GetKeyState(VK_SHIFT) >= 0)) {
    return S_OK;
  }
  return S_FALSE;
}

HRESULT CWebBrowser::get_LocationURL(BSTR* url) {
  if (!url) return E_POINTER;
  *url = plat::AllocBstr(location_);
  return S_OK;
}

HRESULT CWebBrowser::get_Document(IDispatch** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  if (!page_) return S_FALSE;
  *document = page_->Dispatch().Detach();
  return S_OK;
}

HRESULT CWebBrowser::get_Busy(VARIANT_BOOL* busy) {
  if (!busy) return E_POINTER;
  *busy = download_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CWebBrowser::get_HWND(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_;
  return S_OK;
}

namespace {

// The browser's window: a page larger than it scrolls (platform/web/page_scroll.h).
LRESULT BrowserWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* browser = static_cast<CWebBrowser*>(GetPropW(hwnd, kBrowserWindowProp));
  HWND shown = nullptr;
  if (browser && SUCCEEDED(browser->get_HWND(&shown)) && shown == hwnd) {
    if (HandlePageScroll(hwnd, message, wParam)) return 0;
    if (message == WM_SIZE && browser->Page()) UpdatePageScroll(browser->Page(), hwnd);
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void CWebBrowser::SetHostWindow(HWND host) {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  window_ = nullptr;
  host_ = host;
  if (!host) return;
  static const bool registered = [] {
    WNDCLASSEXW wc;
    wc.lpfnWndProc = BrowserWindowProc;
    wc.lpszClassName = kBrowserWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  RECT area{};
  GetClientRect(host, &area);
  window_ = CreateWindowExW(0, kBrowserWindowClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0,
                            area.right - area.left, area.bottom - area.top, host, nullptr, nullptr,
                            nullptr);
  if (window_) SetPropW(window_, kBrowserWindowProp, this);
}

void CWebBrowser::SetExternal(IDispatch* external) {
  external_ = external;
  if (page_) page_->SetExternal(external);
}

bool CWebBrowser::CloseWindow() {
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_BOOL;
  child.boolVal = VARIANT_FALSE;
  return !Fire(DISPID_WINDOWCLOSING, {child, BoolRef(&cancel)}, &cancel);
}

HRESULT CWebBrowser::ScriptNavigate(VARIANT url) {
  return Navigate2(&url, nullptr, nullptr, nullptr, nullptr);
}

HRESULT CWebBrowser::ScriptDocument(VARIANT* out) {
  IDispatch* document = nullptr;
  get_Document(&document);
  if (document) {
    out->vt = VT_DISPATCH;
    out->pdispVal = document;
  } else {
    out->vt = VT_NULL;
  }
  return S_OK;
}

HRESULT CWebBrowser::ScriptBusy(SHORT* busy) {
  VARIANT_BOOL value = VARIANT_FALSE;
  get_Busy(&value);
  *busy = value;
  return S_OK;
}

std::span<const plat::DispMember<CWebBrowser>> CWebBrowser::DispMembers() {
  using Self = CWebBrowser;
  using plat::disp::Get;
  using plat::disp::Method;
  static const std::array<plat::DispMember<Self>, 7> kMembers = {{
      {u"Navigate", DISPID_WEBBROWSER_NAVIGATE, plat::disp::kMethod, Method<&Self::ScriptNavigate>},
      {u"Navigate2", DISPID_WEBBROWSER_NAVIGATE2, plat::disp::kMethod,
       Method<&Self::ScriptNavigate>},
      {u"Stop", DISPID_WEBBROWSER_STOP, plat::disp::kMethod, Method<&Self::ScriptStop>},
      {u"Quit", DISPID_WEBBROWSER_QUIT, plat::disp::kMethod, Method<&Self::ScriptQuit>},
      {u"LocationURL", DISPID_WEBBROWSER_LOCATIONURL, plat::disp::kGet, Get<&Self::ScriptLocation>},
      {u"Document", DISPID_WEBBROWSER_DOCUMENT, plat::disp::kGet, Get<&Self::ScriptDocument>},
      {u"Busy", DISPID_WEBBROWSER_BUSY, plat::disp::kGet, Get<&Self::ScriptBusy, true>},
  }};
  return kMembers;
}

HRESULT RegisterWebBrowser() {
  return plat::RegisterComClassOf<CWebBrowser>(CLSID_WebBrowser, u"Shell.Explorer.2",
                                               u"Shell.Explorer", u"Web Browser");
}

}  // namespace plat::web
