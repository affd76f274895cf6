// The form document reader over expat (UTF-8 build): text is converted to UTF-16 where it
// leaves a handler, encodings that expat does not know are read through the ANSI code page,
// and external entities are parsed by nested documents that write nothing.
#include "runtime/convert/plexo_document.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/com/dispatch.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "platform/web/url.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/http/http_client.h"

namespace {

std::atomic<PlexoEntityFetcher> g_entity_fetcher{nullptr};
std::atomic<bool> g_stop_all{false};

size_t TokenLimit() {
  const std::string text = plat::settings::Get("convert_max_token_bytes");
  char* end = nullptr;
  const unsigned long long value = text.empty() ? 0 : std::strtoull(text.c_str(), &end, 10);
  return value > 0 && end && *end == 0 ? static_cast<size_t>(value) : kPlexoDefaultMaxTokenBytes;
}

// Namespaces whose elements reach the converter without a prefix.
constexpr std::string_view kPlexosNamespacePath = "/2005/plexos1.5";
constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";

// Widens expat's UTF-8 into `out`, reusing its storage.
void WidenInto(std::string_view bytes, std::u16string* out) {
  out->resize(bytes.size());
  const auto units = static_cast<size_t>(plat::utf8::DecodeTo(bytes, out->data()) - out->data());
  if (units != bytes.size()) out->resize(units);  // shorter only where not ASCII
}

std::u16string Wide(const XML_Char* text, int length = -1) {
  if (!text) return {};
  std::string_view bytes =
      length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
  std::u16string out;
  WidenInto(bytes, &out);
  return out;
}

std::string Narrow(std::u16string_view text) { return plat::text::FromUtf16(text, CP_UTF8); }

// The namespace as expat gives it (UTF-8); the names compared are ASCII.
bool IsKnownNamespace(std::string_view uri) {
  if (uri == kXhtmlNamespace) return true;
  if (!uri.ends_with(kPlexosNamespacePath)) return false;
  return uri.starts_with("http://") || uri.starts_with("https://");
}

// The encoding named by an XML declaration at the start of the bytes (ASCII only), or empty.
std::string DeclaredEncoding(const unsigned char* bytes, int length) {
  std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  if (!text.starts_with("<?xml")) return {};
  size_t end = text.find("?>");
  if (end == std::string_view::npos) return {};
  std::string_view decl = text.substr(0, end);
  size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t pos = at + 8;
  while (pos < decl.size() && (decl[pos] == ' ' || decl[pos] == '\t' || decl[pos] == '=')) ++pos;
  if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\'')) return {};
  char quote = decl[pos++];
  size_t close = decl.find(quote, pos);
  if (close == std::string_view::npos) return {};
  std::string name(decl.substr(pos, close - pos));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The most bytes a character of the code page takes.
int MaxCharSize(UINT code_page) {
  if (code_page == CP_UTF8 || code_page == CP_UTF7) return 4;
  if (code_page == CP_UTF16LE || code_page == CP_UTF16BE) return 4;
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (IsDBCSLeadByteEx(code_page, static_cast<BYTE>(b))) return 2;
  }
  return 1;
}

struct AnsiDecoder {
  UINT code_page;
};

int XMLCALL ConvertAnsiPair(void* data, const char* s) {
  auto* decoder = static_cast<AnsiDecoder*>(data);
  WCHAR out[2] = {0, 0};
  int n = MultiByteToWideChar(decoder->code_page, MB_ERR_INVALID_CHARS, s, 2, out, 2);
  if (n != 1 || (out[0] >= 0xD800 && out[0] <= 0xDFFF)) return 0xFFFD;
  return out[0];
}

void XMLCALL ReleaseAnsiDecoder(void* data) { delete static_cast<AnsiDecoder*>(data); }

// What the HTTP client hands over for an entity: the status and the body, bounded.
struct EntityBody {
  std::string bytes;
  bool too_large = false;
};

int CollectEntity(int, const void* data, int length, int phase, void* user) {
  auto* body = static_cast<EntityBody*>(user);
  if (phase == kHttpPhaseHead || phase == kHttpPhaseEnd || !data || length <= 0) return 1;
  if (body->bytes.size() + static_cast<size_t>(length) > kPlexoMaxEntityBytes) {
    body->too_large = true;
    return 0;
  }
  body->bytes.append(static_cast<const char*>(data), static_cast<size_t>(length));
  return 1;
}

}  // namespace

void SetPlexoEntityFetcher(PlexoEntityFetcher fetcher) { g_entity_fetcher = fetcher; }

CPlexoDocument::CPlexoDocument() : owned_converter_(std::make_unique<CPlexoConverter>()) {
  converter_ = owned_converter_.get();
}

CPlexoDocument::CPlexoDocument(IPlexoDocumentConverter* converter) : converter_(converter) {}

CPlexoDocument::~CPlexoDocument() { Close(); }

int CPlexoDocument::Create(CPathTree* table, void* host, XML_Parser parser,
                           std::u16string_view base_url, PlexoWriter writer,
                           PlexoDownloader downloader) {
  table_ = table;
  base_url_ = std::u16string(base_url);
  if (parser_) return kPlexoDocHasParser;
  encoding_decided_ = false;
  failed_ = false;
  if (parser) {
    parser_ = parser;
    external_parser_ = true;
  } else {
    parser_ = XML_ParserCreateNS(nullptr, ' ');
    if (!parser_) return kPlexoDocNoMemory;
  }
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser_, OnText);
  XML_SetNamespaceDeclHandler(parser_, OnNamespaceStart, OnNamespaceEnd);
  XML_SetXmlDeclHandler(parser_, OnXmlDecl);
  XML_SetExternalEntityRefHandler(parser_, OnExternalEntity);
  XML_SetUnknownEncodingHandler(parser_, OnUnknownEncoding, this);
  // Comments, processing instructions and the document type never reach the page; entity
  // references in content arrive expanded as character data.
  XML_SetDefaultHandlerExpand(parser_, [](void* user, const XML_Char*, int) {
    static_cast<CPlexoDocument*>(user)->MarkEvent();
  });
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 6)
  // Newer expat defers re-scanning an unfinished token until enough new input has come.
  XML_SetReparseDeferralEnabled(parser_, XML_TRUE);
#endif
  pending_.clear();
  text_bytes_.clear();
  fed_ = 0;
  last_event_ = 0;
  max_token_ = TokenLimit();
  max_document_ = plat::settings::FormMaxBytes();
  taken_ = 0;
  XML_SetCdataSectionHandler(
      parser_, [](void*) {}, [](void*) {});
  XML_UseForeignDTD(parser_, XML_TRUE);
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_ALWAYS);
  if (owned_converter_ && owned_converter_->Bind(table, this) != 0) return kPlexoDocFailed;
  writer_ = writer;
  downloader_ = downloader;
  host_ = host;
  error_text_.clear();
  mode_ = kPlexoModeNormal;
  return kPlexoDocOk;
}

void CPlexoDocument::Close() {
  if (parser_) XML_ParserFree(parser_);
  parser_ = nullptr;
  own_url_.clear();
  pending_namespaces_.clear();
  namespaces_pending_ = false;
  namespaces_.clear();
  external_parser_ = false;
}

void CPlexoDocument::AppendError(std::u16string_view text) {
  size_t room = kPlexoErrorTextMax - std::min(kPlexoErrorTextMax, error_text_.size());
  error_text_ += text.substr(0, room);
}

void CPlexoDocument::StopParser() {
  if (parser_) XML_StopParser(parser_, XML_FALSE);
}

int CPlexoDocument::CurrentLine() const {
  return parser_ ? static_cast<int>(XML_GetCurrentLineNumber(parser_)) : 0;
}

int CPlexoDocument::CurrentColumn() const {
  return parser_ ? static_cast<int>(XML_GetCurrentColumnNumber(parser_)) : 0;
}

// Byte-order marks:
//   EF BB BF   UTF-8, 3 bytes skipped       FF FE   UTF-16LE, 2 bytes skipped
//   FE FF      UTF-16BE, 2 bytes skipped    EF BB x, or under 3 bytes: left to the parser
//   anything else: the ANSI code page ("euc-kr"), unless the declaration names UTF-8
int CPlexoDocument::DecideEncoding(const unsigned char* b, int length, int* skip) {
  *skip = 0;
  if (length < 3) return kEncodingUndecided;
  if (b[0] == 0xEF && b[1] == 0xBB) {
    if (b[2] != 0xBF) return kEncodingUndecided;
    encoding_name_ = u"utf-8";
    *skip = 3;
    return kEncodingUtf8;
  }
  if (b[0] == 0xFF && b[1] == 0xFE) {
    encoding_name_ = u"utf-16le";
    *skip = 2;
    return kEncodingUtf16Le;
  }
  if (b[0] == 0xFE && b[1] == 0xFF) {
    encoding_name_ = u"utf-16be";
    *skip = 2;
    return kEncodingUtf16Be;
  }
  // Documents without a mark are read in the ANSI code page, as stored forms expect; one
  // that declares UTF-8 outright is read as UTF-8 rather than turned into mojibake.
  std::string declared = DeclaredEncoding(b, length);
  if (declared == "utf-8" || declared == "utf8") {
    encoding_name_ = u"utf-8";
    return kEncodingUtf8;
  }
  encoding_name_ = u"euc-kr";
  return kEncodingAnsi;
}

int CPlexoDocument::Parse(const void* bytes, int length, int more, int* encoding_kind) {
  // Once a parse has failed the document stays failed: a caller that feeds on is told so.
  if (!parser_) return failed_ ? kPlexoDocFailed : kPlexoDocOk;
  const auto* data = static_cast<const unsigned char*>(bytes);
  if (!data || length < 0) length = 0;
  if (!encoding_decided_) {
    encoding_decided_ = true;
    int skip = 0;
    encoding_kind_ = DecideEncoding(data, length, &skip);
    if (encoding_kind_ != kEncodingUndecided) {
      XML_SetEncoding(parser_, Narrow(encoding_name_).c_str());
    }
    if (encoding_kind) *encoding_kind = encoding_kind_;
    data += skip;
    length -= skip;
  }
  // While a long token is unfinished, expat scans it again on every call; new input is
  // therefore gathered until there is at least as much of it as the token so far, which keeps
  // the scanning linear in the token's size. Ordinary documents are fed as they come.
  std::string_view input(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  taken_ += input.size();
  if (max_document_ && taken_ > max_document_) {
    return Fail(u"Document too large to convert: it is larger than " +
                plat::text::ToUtf16(plat::settings::FormLimitText(), CP_UTF8) + u"\r\n");
  }
  const size_t unfinished = Unfinished();
  if (more && unfinished > kPlexoFeedBlock && pending_.size() + input.size() < unfinished) {
    if (unfinished + pending_.size() + input.size() > max_token_) return TokenTooLarge();
    pending_.append(input);
    return kPlexoDocOk;
  }
  if (!pending_.empty()) {
    pending_.append(input);
    input = pending_;
  }
  const int result = Feed(input, !more);
  pending_.clear();
  if (pending_.capacity() > 2 * kPlexoFeedBlock) std::string().swap(pending_);
  return result;
}

size_t CPlexoDocument::Unfinished() const { return fed_ - std::min(fed_, last_event_); }

int CPlexoDocument::TokenTooLarge() {
  return Fail(u"XML token too large (over " +
              plat::text::ToUtf16(std::to_string(max_token_), CP_UTF8) + u" bytes)\r\n");
}

int CPlexoDocument::Feed(std::string_view input, bool last) {
  size_t at = 0;
  do {
    // Blocks grow with an unfinished token, for the same reason as above.
    const size_t n = std::min(std::max(kPlexoFeedBlock, Unfinished()), input.size() - at);
    // A stop request ends the conversion between blocks.
    if (g_stop_all.load() || (top_->stop_flag_ && top_->stop_flag_->load())) {
      return Fail(u"Conversion stopped\r\n");
    }
    const bool final_block = last && at + n == input.size();
    if (XML_Parse(parser_, input.data() + at, static_cast<int>(n),
                  final_block ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      std::u16string message = Wide(XML_ErrorString(XML_GetErrorCode(parser_)));
      message += u" (line : " +
                 plat::text::ToUtf16(std::to_string(XML_GetCurrentLineNumber(parser_)), CP_UTF8);
      message += u", column : " +
                 plat::text::ToUtf16(std::to_string(XML_GetCurrentColumnNumber(parser_)), CP_UTF8);
      message += u")\r\n";
      return Fail(message);
    }
    if (final_block) FlushText();
    at += n;
    fed_ += n;
    // Bytes taken in since the last event that expat reported belong to one unfinished
    // token (an attribute value, a comment, a name): it may not grow without bound.
    if (Unfinished() > max_token_) return TokenTooLarge();
  } while (at < input.size());
  return kPlexoDocOk;
}

int CPlexoDocument::Fail(std::u16string_view message) {
  AppendError(message);
  Close();
  failed_ = true;
  if (owned_converter_) owned_converter_->Abandon();
  return kPlexoDocFailed;
}

void CPlexoDocument::MarkEvent() {
  if (parser_) {
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    if (at >= 0) last_event_ = static_cast<size_t>(at);
  }
}

void RequestPlexoConversionsStop(bool stop) { g_stop_all = stop; }
bool PlexoConversionsStopRequested() { return g_stop_all.load(); }

std::u16string_view CPlexoDocument::PrefixOf(std::string_view expat_name, size_t blank) {
  // The namespace is read as it is unless its prefix is looked up.
  if (blank == std::string_view::npos) return {};
  const std::string_view uri = expat_name.substr(0, blank);
  if (IsKnownNamespace(uri)) return {};
  WidenInto(uri, &uri_);
  for (auto it = namespaces_.rbegin(); it != namespaces_.rend(); ++it) {
    if (it->first == uri_) return std::u16string_view(it->second).substr(0, kPlexoNameMax);
  }
  return {};
}

namespace {

// expat's "namespace-URI local" name split where expat put the blank (ASCII, so never inside
// a character); `blank` is npos for a name without a namespace.
struct ExpatName {
  explicit ExpatName(const XML_Char* name)
      : whole(name),
        blank(whole.rfind(' ')),
        local(blank == std::string_view::npos ? whole : whole.substr(blank + 1)) {}
  std::string_view whole;
  size_t blank;
  std::string_view local;
};

// Widens UTF-8 at `*to`, which has room for its bytes, and moves `*to` past it.
std::u16string_view WidenAt(std::string_view bytes, char16_t** to) {
  char16_t* from = *to;
  *to = plat::utf8::DecodeTo(bytes, from);
  return {from, static_cast<size_t>(*to - from)};
}

}  // namespace

void XMLCALL CPlexoDocument::OnStart(void* user, const XML_Char* name,
                                     const XML_Char** attributes) {
  auto* self = static_cast<CPlexoDocument*>(user);
  self->MarkEvent();
  self->FlushText();
  // The local name and the attributes are widened one after the other, into room made once
  // for them all.
  const ExpatName split(name);
  std::vector<std::string_view>& bytes = self->attribute_bytes_;
  bytes.clear();
  size_t units = split.local.size();
  for (const XML_Char** a = attributes; a && a[0]; a += 2) {
    bytes.emplace_back(a[0]);
    bytes.emplace_back(a[1]);
    units += bytes[bytes.size() - 2].size() + bytes.back().size();
  }
  char16_t* to = self->WideRoom(units);
  const std::u16string_view local_name = WidenAt(split.local, &to).substr(0, kPlexoNameMax);
  const std::u16string_view prefix = self->PrefixOf(split.whole, split.blank);
  // The attribute list keeps its room from tag to tag.
  std::vector<PlexoAttribute>& attrs = self->attributes_;
  const size_t count = bytes.size() / 2;
  if (attrs.size() < count) attrs.resize(count);
  for (size_t i = 0; i < count; ++i) {
    attrs[i].name = WidenAt(bytes[2 * i], &to);
    attrs[i].value = WidenAt(bytes[2 * i + 1], &to);
  }
  std::u16string ns_text;
  if (self->namespaces_pending_) {
    ns_text = std::move(self->pending_namespaces_);
    self->pending_namespaces_.clear();
    self->namespaces_pending_ = false;
  }
  if (self->converter_) {
    self->converter_->OnStartElement(local_name, prefix, std::span(attrs.data(), count), ns_text);
  }
  self->TrimWide();
}

void XMLCALL CPlexoDocument::OnEnd(void* user, const XML_Char* name) {
  auto* self = static_cast<CPlexoDocument*>(user);
  self->MarkEvent();
  self->FlushText();
  const ExpatName split(name);
  char16_t* to = self->WideRoom(split.local.size());
  const std::u16string_view local_name = WidenAt(split.local, &to).substr(0, kPlexoNameMax);
  const std::u16string_view prefix = self->PrefixOf(split.whole, split.blank);
  if (self->converter_ && self->converter_->OnEndElement(local_name, prefix) == 1) {
    self->StopParser();
  }
}

void XMLCALL CPlexoDocument::OnText(void* user, const XML_Char* text, int length) {
  auto* self = static_cast<CPlexoDocument*>(user);
  self->MarkEvent();
  if (!self->converter_) return;
  self->text_bytes_.append(text, static_cast<size_t>(length));
  if (self->text_bytes_.size() >= kPlexoFeedBlock) self->FlushText();
}

void CPlexoDocument::FlushText() {
  if (text_bytes_.empty()) return;
  char16_t* to = WideRoom(text_bytes_.size());
  const std::u16string_view text = WidenAt(text_bytes_, &to);
  text_bytes_.clear();
  if (text_bytes_.capacity() > 2 * kPlexoFeedBlock) std::string().swap(text_bytes_);
  if (converter_) converter_->OnCharacterData(text);
  TrimWide();
}

void CPlexoDocument::TrimWide() {
  // A long text or attribute value does not keep its room for the rest of the document.
  if (wide_.size() > 2 * kPlexoFeedBlock) std::u16string().swap(wide_);
}

void XMLCALL CPlexoDocument::OnNamespaceStart(void* user, const XML_Char* prefix,
                                              const XML_Char* uri) {
  auto* self = static_cast<CPlexoDocument*>(user);
  self->FlushText();
  std::u16string p = Wide(prefix);
  std::u16string u = Wide(uri);
  if (self->pending_namespaces_.empty()) self->pending_namespaces_.reserve(80);
  self->pending_namespaces_ += u" xmlns";
  if (!p.empty()) self->pending_namespaces_ += u":" + p;
  self->pending_namespaces_ += u"=\"" + u + u"\"";
  self->namespaces_pending_ = true;
  self->namespaces_.emplace_back(std::move(u), std::move(p));
}

void XMLCALL CPlexoDocument::OnNamespaceEnd(void* user, const XML_Char* prefix) {
  auto* self = static_cast<CPlexoDocument*>(user);
  self->FlushText();
  std::u16string p = Wide(prefix);
  // Scopes nest: the declaration that ends is the latest one of that prefix.
  for (auto it = self->namespaces_.rbegin(); it != self->namespaces_.rend(); ++it) {
    if (it->second == p) {
      self->namespaces_.erase(std::next(it).base());
      break;
    }
  }
}

void XMLCALL CPlexoDocument::OnXmlDecl(void* user, const XML_Char*, const XML_Char* encoding, int) {
  // Parsing has begun, so the parser refuses the change and the chosen encoding stays.
  auto* self = static_cast<CPlexoDocument*>(user);
  if (encoding && *encoding && self->parser_) XML_SetEncoding(self->parser_, encoding);
}

int XMLCALL CPlexoDocument::OnUnknownEncoding(void*, const XML_Char*, XML_Encoding* info) {
  // Whatever its name, an unknown encoding is read in the ANSI code page.
  UINT code_page = GetACP();
  if (MaxCharSize(code_page) > 2) return XML_STATUS_ERROR;
  for (int b = 0; b < 256; ++b) {
    BYTE byte = static_cast<BYTE>(b);
    info->map[b] = -1;
    if (IsDBCSLeadByteEx(code_page, byte)) {
      info->map[b] = -2;
      continue;
    }
    char in = static_cast<char>(byte);
    WCHAR out[2] = {0, 0};
    if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &in, 1, out, 2) == 1 &&
        !(out[0] >= 0xD800 && out[0] <= 0xDFFF) && out[0] != 0xFFFD) {
      info->map[b] = out[0];
    }
  }
  info->data = new AnsiDecoder{code_page};
  info->convert = ConvertAnsiPair;
  info->release = ReleaseAnsiDecoder;
  return XML_STATUS_OK;
}

int XMLCALL CPlexoDocument::OnExternalEntity(XML_Parser parser, const XML_Char* context,
                                             const XML_Char*, const XML_Char* system_id,
                                             const XML_Char*) {
  auto* self = static_cast<CPlexoDocument*>(XML_GetUserData(parser));
  self->FlushText();
  if (!system_id) return XML_STATUS_OK;
  return self->FetchEntity(parser, context, Wide(system_id));
}

int CPlexoDocument::FetchEntity(XML_Parser parser, const XML_Char* context,
                                std::u16string_view system_id) {
  const std::u16string& base = own_url_.empty() ? base_url_ : own_url_;
  std::u16string url = plat::web::CombineUrl(base, system_id);
  auto fail = [&](std::u16string_view first_line) {
    AppendError(first_line);
    AppendError(u"URL       : " + url);
    StopParser();
    return XML_STATUS_ERROR;
  };
  if (entity_depth_ >= kPlexoMaxEntityDepth) return fail(u"Entity nesting too deep\r\n");
  if (++top_->entity_fetches_ > kPlexoMaxEntityFetches) return fail(u"Too many entities\r\n");
  // A document from elsewhere may not read local files through its entities.
  if (plat::StartsWithNoCaseAscii(url, u"file:") && !plat::StartsWithNoCaseAscii(base, u"file:")) {
    return fail(u"Entity refused\r\n");
  }

  XML_Parser entity_parser =
      XML_ExternalEntityParserCreate(parser, context, Narrow(encoding_name_).c_str());
  if (!entity_parser) return fail(u"Out of memory\r\n");
  CPlexoDocument nested;
  nested.entity_depth_ = entity_depth_ + 1;
  nested.top_ = top_;
  if (nested.Create(table_, nullptr, entity_parser, base_url_, nullptr, nullptr) != kPlexoDocOk) {
    if (!nested.HasParser()) XML_ParserFree(entity_parser);
    return fail(u"");
  }

  EntityBody body;
  std::u16string fetched;
  int status = 0;
  if (PlexoEntityFetcher fetcher = g_entity_fetcher.load()) {
    status = fetcher(url, &body.bytes, &body.too_large, &fetched);
  } else {
    CHttpClient client;
    status = client.Request("GET", Narrow(url), CollectEntity, &body);
    if (!client.LastUrl().empty()) fetched = plat::text::ToUtf16(client.LastUrl(), CP_UTF8);
    // An entity cut short (or not answered at all) would be parsed as if whole.
    if (status < 300 && client.LastFailure() != HttpFailure::kNone) {
      return fail(plat::text::ToUtf16(client.LastError(), CP_UTF8) + u"\r\n");
    }
  }
  if (status > 299) {
    return fail(u"HTTP CODE : " + plat::text::ToUtf16(std::to_string(status), CP_UTF8) + u"\r\n");
  }
  if (body.too_large) return fail(u"Entity too large\r\n");
  nested.own_url_ = fetched.empty() ? url : fetched;
  if (nested.Parse(body.bytes.data(), static_cast<int>(body.bytes.size()), 0) != kPlexoDocOk) {
    return fail(u"");
  }
  return XML_STATUS_OK;
}
