// One form document being read: an expat parser with namespace processing, the input
// encoding chosen by byte-order mark, element names split into prefix and local name,
// namespace declarations collected for the next start tag, external entities fetched through
// the runtime's HTTP client, and the error text that the document's hosts show.
#pragma once

#include <expat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/types.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/base/path_tree.h"

// Results of Create and Parse.
constexpr int kPlexoDocOk = 0;
constexpr int kPlexoDocFailed = 1;  // a parse error, or the converter refused the table
constexpr int kPlexoDocNoMemory = 3;
constexpr int kPlexoDocHasParser = 34;

// Document modes.
constexpr int kPlexoModeNormal = 1;
constexpr int kPlexoModeSourceMap = 2;
constexpr int kPlexoModeExport = 3;

// Input encoding kinds, decided on the first chunk.
constexpr int kEncodingUndecided = 0;
constexpr int kEncodingAnsi = 1;
constexpr int kEncodingUtf8 = 2;
constexpr int kEncodingUtf16Le = 3;
constexpr int kEncodingUtf16Be = 4;

// Bounds on what a document may pull in through external entities.
constexpr int kPlexoMaxEntityDepth = 4;
constexpr int kPlexoMaxEntityFetches = 32;  // per top-level document
constexpr size_t kPlexoMaxEntityBytes = 1u << 20;
// The error text is cut here (the hosts show it in a message box).
constexpr size_t kPlexoErrorTextMax = 4096;
// Input is handed to expat in blocks of at least this size (larger while a long token is
// unfinished). Stop requests and the token limit are checked between blocks.
constexpr size_t kPlexoFeedBlock = 64 * 1024;
// Longest single token (attribute value, comment, name) a document may hold, unless the
// setting "convert_max_token_bytes" says otherwise.
constexpr size_t kPlexoDefaultMaxTokenBytes = size_t{8} << 20;
// Local names and prefixes handed to the converter are cut to this many characters.
constexpr size_t kPlexoNameMax = 29;

// Where the writer is called in source-line map mode: parser line - 1 and column.
struct PlexoSourcePosition {
  int line;
  int column;
};

// Writer: (host, NUL-terminated text or null, position or null). Its result does not stop
// the conversion.
using PlexoWriter = int (*)(void* host, const WCHAR* text, const PlexoSourcePosition* position);
// Downloader: (host, URL, buffer) fills the buffer with the body; above 0 on success.
using PlexoDownloader = int (*)(void* host, const WCHAR* url, CGrowBuffer* buffer);

// Views into the document's buffers, valid while the converter handles the start tag.
struct PlexoAttribute {
  std::u16string_view name;  // "namespace-URI local" for a prefixed attribute
  std::u16string_view value;
};

class CPlexoDocument;

// A process-wide stop request (the broker's shutdown): every running conversion fails with
// "Conversion stopped" at its next block, and new ones fail at their first, until cleared.
void RequestPlexoConversionsStop(bool stop);
bool PlexoConversionsStopRequested();

// What the document asks of the converter that it feeds.
class IPlexoDocumentConverter {
 public:
  virtual ~IPlexoDocumentConverter() = default;
  // Binds the converter to the mapping table and to the document: 0, or 1 when the table
  // cannot be used.
  virtual int Bind(CPathTree* table, CPlexoDocument* document) = 0;
  // `namespace_text` holds the declarations made on this tag (" xmlns:p=\"uri\"" ...).
  virtual void OnStartElement(std::u16string_view name, std::u16string_view prefix,
                              std::span<const PlexoAttribute> attributes,
                              std::u16string_view namespace_text) = 0;
  // 1 when a nested document failed: the parser is then stopped.
  virtual int OnEndElement(std::u16string_view name, std::u16string_view prefix) = 0;
  virtual void OnCharacterData(std::u16string_view text) = 0;
  // The document failed (a parse error, a limit, a stop): what the conversion collected will
  // never be written and may go now.
  virtual void Abandon() {}
};

// Fetches an external entity: the HTTP status, the body (at most kPlexoMaxEntityBytes, else
// `too_large`) and the URL actually fetched. Null (the default) fetches with the runtime's
// HTTP client; fuzzing and tests that must not reach a network put their own here.
using PlexoEntityFetcher = int (*)(std::u16string_view url, std::string* body, bool* too_large,
                                   std::u16string* final_url);
void SetPlexoEntityFetcher(PlexoEntityFetcher fetcher);

class CPlexoDocument {
 public:
  // Makes and owns a form converter (CPlexoConverter).
  CPlexoDocument();
  // Shares the caller's converter, which must outlive the document.
  explicit CPlexoDocument(IPlexoDocumentConverter* converter);
  ~CPlexoDocument();
  CPlexoDocument(const CPlexoDocument&) = delete;
  CPlexoDocument& operator=(const CPlexoDocument&) = delete;

  // Makes the parser (or takes the given entity parser), installs the handlers and binds an
  // owned converter. 0; 34 when a parser exists; 1 when the converter refuses the table.
  int Create(CPathTree* table, void* host, XML_Parser parser, std::u16string_view base_url,
             PlexoWriter writer, PlexoDownloader downloader);
  // Feeds one chunk (more = 0 for the last). The first call decides the encoding and
  // reports its kind. 0; 1 on a parse error (the error text tells; the parser is closed).
  int Parse(const void* bytes, int length, int more, int* encoding_kind = nullptr);
  void Close();

  // A flag the host sets to end this conversion at its next block (with its entities); it
  // must outlive the document.
  void SetStopFlag(const std::atomic<bool>* flag) { stop_flag_ = flag; }
  // Notes that expat reported an event: the unfinished token starts after it.
  void MarkEvent();
  // External entities this document and its nested entity documents fetched so far: the
  // converted text then depends on more than the document's own bytes.
  int EntityFetches() const { return top_->entity_fetches_; }

  void SetMode(int mode) { mode_ = mode; }
  int Mode() const { return mode_; }
  void* GetHost() const { return host_; }
  CPathTree* Table() const { return table_; }
  const std::u16string& BaseUrl() const { return base_url_; }
  PlexoWriter Writer() const { return writer_; }
  PlexoDownloader Downloader() const { return downloader_; }
  IPlexoDocumentConverter* Converter() const { return converter_; }
  bool HasParser() const { return parser_ != nullptr; }
  int EncodingKind() const { return encoding_kind_; }
  const std::u16string& EncodingName() const { return encoding_name_; }
  // The parser's position in the input (1-based line, 0-based column); 0 without a parser.
  int CurrentLine() const;
  int CurrentColumn() const;

  const std::u16string& ErrorText() const { return error_text_; }
  void AppendError(std::u16string_view text);
  // Stops the parser from inside a handler; the running Parse then fails.
  void StopParser();

  // The (namespace URI, prefix) pairs in scope, oldest first.
  const std::vector<std::pair<std::u16string, std::u16string>>& NamespaceMap() const {
    return namespaces_;
  }

 private:
  static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL OnEnd(void* user, const XML_Char* name);
  static void XMLCALL OnText(void* user, const XML_Char* text, int length);
  static void XMLCALL OnNamespaceStart(void* user, const XML_Char* prefix, const XML_Char* uri);
  static void XMLCALL OnNamespaceEnd(void* user, const XML_Char* prefix);
  static void XMLCALL OnXmlDecl(void* user, const XML_Char* version, const XML_Char* encoding,
                                int standalone);
  static int XMLCALL OnExternalEntity(XML_Parser parser, const XML_Char* context,
                                      const XML_Char* base, const XML_Char* system_id,
                                      const XML_Char* public_id);
  static int XMLCALL OnUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info);

  int DecideEncoding(const unsigned char* bytes, int length, int* skip);
  int Feed(std::string_view input, bool last);
  int Fail(std::u16string_view message);
  int TokenTooLarge();
  // Bytes handed to expat since its last event: the unfinished token.
  size_t Unfinished() const;
  int FetchEntity(XML_Parser parser, const XML_Char* context, std::u16string_view system_id);
  // Room for `units` UTF-16 units at the start of wide_.
  char16_t* WideRoom(size_t units) {
    if (wide_.size() < units) wide_.resize(std::max(units, 2 * wide_.size()));
    return wide_.data();
  }
  void TrimWide();
  // The prefix of expat's "namespace-URI local" name whose blank is at `blank` (npos: no
  // namespace), as a view into the namespace map.
  std::u16string_view PrefixOf(std::string_view expat_name, size_t blank);
  // Hands the character data gathered since the last other event to the converter.
  void FlushText();

  void* host_ = nullptr;
  int mode_ = kPlexoModeNormal;
  XML_Parser parser_ = nullptr;
  std::u16string error_text_;
  IPlexoDocumentConverter* converter_ = nullptr;
  std::unique_ptr<IPlexoDocumentConverter> owned_converter_;
  bool external_parser_ = false;
  std::u16string own_url_;
  bool encoding_decided_ = false;
  bool failed_ = false;  // a Parse failed; later calls report it
  std::string pending_;  // input gathered while a long token is unfinished
  size_t fed_ = 0;       // bytes handed to expat
  uint64_t taken_ = 0;   // bytes of the document taken so far (the form document limit)
  uint64_t max_document_ = 0;
  size_t last_event_ = 0;  // input offset of the last event expat reported
  size_t max_token_ = kPlexoDefaultMaxTokenBytes;
  const std::atomic<bool>* stop_flag_ = nullptr;
  int encoding_kind_ = kEncodingAnsi;
  std::u16string encoding_name_ = u"euc-kr";
  std::u16string pending_namespaces_;
  bool namespaces_pending_ = false;
  PlexoWriter writer_ = nullptr;
  PlexoDownloader downloader_ = nullptr;
  std::vector<std::pair<std::u16string, std::u16string>> namespaces_;
  // The widened name, attributes or text of the current event, one after the other. It
  // only grows (up to a bound), so that its units are written once rather than zero-filled
  // first.
  std::u16string wide_;
  std::u16string uri_;
  // The UTF-8 names and values of the current start tag's attributes, in turn.
  std::vector<std::string_view> attribute_bytes_;
  // Character data expat reported since the last other event (UTF-8): expat reports a run of
  // text in pieces (at every entity reference and line end), the converter takes it whole.
  std::string text_bytes_;
  std::vector<PlexoAttribute> attributes_;
  CPathTree* table_ = nullptr;
  std::u16string base_url_;
  // External entities: how deep this document sits, and the top document's fetch count.
  int entity_depth_ = 0;
  CPlexoDocument* top_ = this;
  int entity_fetches_ = 0;
};
