// The form converter. Start tags are looked up in the mapping table from the current
// description node; a mapped element becomes a frame whose start records, start text, end
// text and placement maps its descs fill, and the frames of a top-level element are written
// depth first when it closes.
#include "runtime/convert/plexo_converter.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/convert/decode.h"
#include "runtime/convert/markup_scan.h"
#include "support/ascii.h"

namespace {

constexpr std::u16string_view kVbLoaderOpen = u"<script language=VBScript src=\"";
constexpr std::u16string_view kDecodePrefix = u"@/Decode[";
// A closed frame below a child of the root is written out early only when it collected
// this much.
constexpr size_t kRenderDeepBytes = 256 * 1024;
// The work buffer keeps its block between top-level elements up to this size.
constexpr size_t kKeptWorkChars = 64 * 1024;
// A top-level frame written as its children close goes to the writer in pieces of about
// this many characters.
constexpr size_t kStreamChars = 32 * 1024;
// A conversion's share of the process-wide count is brought up to date in steps of this
// many bytes (its own limit is checked exactly).
constexpr size_t kPublishBytes = 4096;
// Attribute names up to this length keep their hash for the next start tag.
constexpr size_t kKeptNameChars = 64;
// Attributes of an element handled without a heap allocation.
constexpr size_t kInlineAttrs = 32;
// Names compared often, as views (a view compares its length first).
constexpr std::u16string_view kIdName = u"id";
constexpr std::u16string_view kRefName = u"ref";
constexpr std::u16string_view kStarName = u"$*name";
constexpr std::u16string_view kRootName = u"plexo";
constexpr std::u16string_view kScriptName = u"script";
constexpr std::u16string_view kModuleScriptsName = u"module-scripts";
constexpr std::u16string_view kEventsName = u"events";

// "@/..." and "@./..." values are paths (or DECODE sentences and the special words).
bool IsPathLike(std::u16string_view text) {
  return text.size() >= 2 && text[0] == u'@' && (text[1] == u'/' || text[1] == u'.');
}

bool IsDecode(std::u16string_view text) { return plat::StartsWithNoCaseAscii(text, kDecodePrefix); }

std::u16string Ascii(const char* text) {
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

// Attribute values of passed-through tags come from the parser with entities expanded;
// they are escaped again so that a quote inside cannot end the attribute.
void AppendEscapedAttribute(std::u16string* out, std::u16string_view value) {
  for (char16_t c : value) {
    switch (c) {
      case u'&':
        *out += u"&amp;";
        break;
      case u'"':
        *out += u"&quot;";
        break;
      case u'<':
        *out += u"&lt;";
        break;
      default:
        out->push_back(c);
    }
  }
}

// Character data arrives with entities expanded; in HTML text it is escaped again, so that
// "A &amp; B" or "&lt;b&gt;" in a document stays text on the page. Appended to `out`.
void AppendEscapedText(std::u16string_view text, std::u16string& out) {
  size_t from = 0;
  for (size_t i = FindAnyUnit(text, u'&', u'<', u'>'); i != std::u16string_view::npos;
       i = FindAnyUnit(text, u'&', u'<', u'>', from)) {
    out.append(text.substr(from, i - from));
    out += text[i] == u'&' ? u"&amp;" : text[i] == u'<' ? u"&lt;" : u"&gt;";
    from = i + 1;
  }
  out.append(text.substr(from));
}

bool IsRawTextElement(std::u16string_view name) {
  return plat::EqualNoCaseAscii(name, u"script") || plat::EqualNoCaseAscii(name, u"style");
}

enum class TagEffect { kNone, kOpens, kCloses, kUndecided };

// What the text after a "<" does to a script or style element: opens or closes one, or
// neither. `whole`: the text runs to the end of the markup; otherwise more may follow, and a
// tag name that reaches the end of the text leaves the answer undecided.
TagEffect RawTextTagEffect(std::u16string_view rest, bool whole) {
  const bool closing = !rest.empty() && rest[0] == u'/';
  if (closing) rest.remove_prefix(1);
  for (std::u16string_view tag : {std::u16string_view(u"script"), std::u16string_view(u"style")}) {
    const size_t seen = std::min(rest.size(), tag.size());
    if (!plat::EqualNoCaseAscii(rest.substr(0, seen), tag.substr(0, seen))) continue;
    if (rest.size() <= tag.size() && !whole) return TagEffect::kUndecided;
    if (seen < tag.size()) continue;
    if (rest.size() > tag.size() && rest[tag.size()] != u'>' && rest[tag.size()] != u' ' &&
        rest[tag.size()] != u'\t' && rest[tag.size()] != u'\r' && rest[tag.size()] != u'\n')
      continue;
    return closing ? TagEffect::kCloses : TagEffect::kOpens;
  }
  if (rest.empty() && !closing && !whole) return TagEffect::kUndecided;
  return TagEffect::kNone;
}

// True when the markup leaves a script or style element open: text that follows is script
// or style sheet, which escaping would change.
bool LeavesRawTextOpen(std::u16string_view markup) {
  bool open = false;
  for (size_t at = markup.find(u'<'); at != std::u16string_view::npos;
       at = markup.find(u'<', at + 1)) {
    const TagEffect effect = RawTextTagEffect(markup.substr(at + 1), true);
    if (effect != TagEffect::kNone) open = effect == TagEffect::kOpens;
  }
  return open;
}

std::unique_ptr<IPlexoDocumentConverter> MakeConverter() {
  return std::make_unique<CPlexoConverter>();
}

}  // namespace

void InstallPlexoConverter() { SetPlexoConverterFactory(&MakeConverter); }

// ---- Frames ------------------------------------------------------------------------------

namespace {

// Frames a converter keeps for reuse, and the storage a kept frame's strings and lists keep.
constexpr size_t kPooledFrames = 128;
constexpr size_t kPooledChars = 256;
constexpr size_t kPooledItems = 32;

void Empty(std::u16string& text) {
  if (text.capacity() > kPooledChars) {
    std::u16string().swap(text);
  } else {
    text.clear();
  }
}

template <typename T>
void Empty(std::vector<T>& list) {
  list.clear();
  if (list.capacity() > kPooledItems) std::vector<T>().swap(list);
}

}  // namespace

void CElementFrame::Reset() {
  // Every member, in order.
  parent = nullptr;
  node = nullptr;
  Empty(children);
  name = {};
  end_name = {};
  Empty(download_url);
  download_kind = kDownloadNone;
  Empty(records);
  Empty(start_text);
  Empty(end_text);
  Empty(text);
  text_run = false;
  rendered = false;
  in_tree_order = false;
  ahead = false;
  held_child = false;
  held_at_open = 0;
  islast = false;
  notext = false;
  grid = false;
  added_by_style = false;
  raw_text = false;
  raw_known = false;
  parent_raw_counts = false;
  starting = false;
  Empty(before);
  Empty(after);
  overlap = false;
  Empty(overlap_prefix);
  Empty(overlap_suffix);
}

void CElementFrameRecycler::operator()(CElementFrame* frame) const {
  if (pool) {
    pool->Give(frame);
  } else {
    delete frame;
  }
}

CElementFramePool::~CElementFramePool() {
  for (CElementFrame* frame : spare_) delete frame;
}

CElementFramePtr CElementFramePool::Take() {
  if (spare_.empty()) return CElementFramePtr(new CElementFrame, CElementFrameRecycler{this});
  CElementFrame* frame = spare_.back();
  spare_.pop_back();
  return CElementFramePtr(frame, CElementFrameRecycler{this});
}

void CElementFramePool::Give(CElementFrame* frame) {
  if (!frame) return;
  if (spare_.size() >= kPooledFrames) {
    delete frame;
    return;
  }
  frame->Reset();
  spare_.push_back(frame);
}

// ---- Quoting -------------------------------------------------------------------------------

namespace {

// Whether markup may end inside a double-quoted attribute value: then its last double quote
// opens that value, right after an equals sign and any blanks. Most starts end otherwise, and
// are told by this look at their end alone.
bool LastQuoteMayOpenValue(std::u16string_view markup) {
  const size_t quote = FindLastUnit(markup, u'"');
  if (quote == std::u16string_view::npos) return false;
  size_t at = quote;
  while (at > 0 && (support::IsSpace(markup[at - 1]) || markup[at - 1] == u'\f')) --at;
  return at > 0 && markup[at - 1] == u'=';
}

// Whether a single-auto-quoted value is written bare: when, blanks and escaped characters left
// aside, it is a {...} record holding a single quote.
bool SingleAutoBare(std::u16string_view value) {
  bool any = false;
  char16_t first = 0;
  char16_t last = 0;
  bool quote = false;
  // Most values are told by their first character already: the rest is read only after "{".
  size_t start = 0;
  while (start < value.size() && (support::IsBlank(value[start]) || value[start] == u'\\'))
    start += value[start] == u'\\' ? 2 : 1;
  const bool may_be_bare = start < value.size() && value[start] == u'{';
  for (size_t i = 0; may_be_bare && i < value.size(); ++i) {
    if (support::IsBlank(value[i])) continue;
    if (value[i] == u'\\') {
      ++i;
      continue;
    }
    if (!any) first = value[i];
    any = true;
    last = value[i];
    quote = quote || value[i] == u'\'';
  }
  return any && first == u'{' && last == u'}' && quote;
}

// Copies the text to `to`; where it ends.
char16_t* CopyUnits(char16_t* to, std::u16string_view text) {
  if (!text.empty()) std::memcpy(to, text.data(), text.size() * sizeof(char16_t));
  return to + text.size();
}

}  // namespace

void AppendQuoted(std::u16string& out, std::u16string_view value, WCHAR open, WCHAR close) {
  if (open == kSingleAutoQuote && close == kSingleAutoQuote) {
    if (SingleAutoBare(value)) {
      out += value;
      return;
    }
    out.push_back(u'\'');
    out += value;
    out.push_back(u'\'');
    return;
  }
  if (open == u'"' && close == u'"') {
    // Between double quotes a double quote of the value is written as a reference, so that
    // the value cannot end the attribute it stands in.
    out.push_back(u'"');
    AppendQuoteEscaped(out, value);
    out.push_back(u'"');
    return;
  }
  if (open) out.push_back(open);
  out += value;
  if (close) out.push_back(close);
}

std::u16string QuoteValue(std::u16string_view value, WCHAR open, WCHAR close) {
  std::u16string out;
  AppendQuoted(out, value, open, close);
  return out;
}

// ---- The converter ------------------------------------------------------------------------

namespace {

std::atomic<size_t> g_held_bytes{0};

size_t SizeSetting(std::string_view name, size_t fallback) {
  const std::string text = plat::settings::Get(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  return end && *end == 0 && value > 0 ? static_cast<size_t>(value) : fallback;
}

}  // namespace

size_t PlexoConversionsHeldBytes() { return g_held_bytes.load(); }

size_t ProcessResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  const bool read = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
  std::fclose(f);
  return read ? static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

CPlexoConverter::CPlexoConverter() = default;
CPlexoConverter::~CPlexoConverter() { ReleaseHeld(); }

bool CPlexoConverter::Charge(size_t bytes) {
  // Most charges fall between the steps of the process-wide count and of the resident
  // check, under every bound.
  const size_t held = held_ + bytes;
  if (!over_limit_ && held - published_ < kPublishBytes && held < resident_check_at_ &&
      held <= max_bytes_ &&
      g_held_bytes.load(std::memory_order_relaxed) + (held - published_) <= total_bytes_) {
    held_ = held;
    return true;
  }
  return ChargeStep(bytes);
}

bool CPlexoConverter::ChargeStep(size_t bytes) {
  if (over_limit_) return false;
  held_ += bytes;
  // The process-wide count learns of this conversion's share in steps, not per element.
  if (held_ - published_ >= kPublishBytes) {
    g_held_bytes.fetch_add(held_ - published_);
    published_ = held_;
  }
  const size_t total = g_held_bytes.load(std::memory_order_relaxed) + (held_ - published_);
  bool resident_over = false;
  if (held_ >= resident_check_at_) {
    resident_check_at_ = held_ + kPlexoResidentCheckBytes;
    resident_over = ProcessResidentBytes() > total_bytes_;
  }
  if (held_ <= max_bytes_ && total <= total_bytes_ && !resident_over) return true;
  over_limit_ = true;
  if (document_) {
    document_->AppendError(held_ > max_bytes_
                               ? u"Document too large to convert: it needs more than " +
                                     plat::utf8::ToUtf16(plat::settings::FormLimitText()) + u"\r\n"
                               : u"Too many large conversions at once: " +
                                     (resident_over ? std::u16string(u"the process holds")
                                                    : std::u16string(u"together they hold")) +
                                     u" more than the limit of " +
                                     plat::utf8::ToUtf16(std::to_string(total_bytes_)) +
                                     u" bytes of all conversions (setting convert_total_bytes)"
                                     u"\r\n");
    document_->StopParser();
  }
  // The parser stops after this handler; the document then abandons the conversion, which
  // frees what it collected (not here: the handler still holds its frames).
  return false;
}

void CPlexoConverter::Abandon() {
  root_frame_.reset();
  current_frame_ = nullptr;
  node_stack_.clear();
  std::u16string().swap(work_);
  std::u16string().swap(last_);
  std::u16string().swap(deferred_);
  ReleaseHeld();
}

void CPlexoConverter::Uncharge(size_t bytes) {
  held_ -= std::min(bytes, held_);
  if (published_ > held_) {
    g_held_bytes.fetch_sub(published_ - held_);
    published_ = held_;
  }
}

void CPlexoConverter::ReleaseHeld() {
  g_held_bytes.fetch_sub(published_);
  held_ = 0;
  published_ = 0;
}

int CPlexoConverter::Bind(CPathTree* table, CPlexoDocument* document) {
  if (!table) return 1;
  PathTreeNode* description = table->FindPath(u"/PLEXOS/DESCRIPTION");
  if (!description) return 1;
  table_ = table;
  element_lookups_ = {};
  path_names_ = PlexMapPathNamesOf(*table);
  max_bytes_ = static_cast<size_t>(plat::settings::FormMaxBytes());
  total_bytes_ = SizeSetting("convert_total_bytes", kPlexoDefaultTotalBytes);
  max_depth_ = SizeSetting("convert_max_depth", kPlexoDefaultMaxDepth);
  document_ = document;
  description_ = description;
  current_node_ = description;
  style_ = plat::MakeComObject<CPlexoActiveStyle>();
  return 0;
}

std::u16string CPlexoConverter::DefineString(std::u16string_view name) const {
  if (!table_) return {};
  const WCHAR* text = FindPlexMapString(*table_, u"/PLEXOS/DEFINE", name);
  return text ? std::u16string(text) : std::u16string();
}

void CPlexoConverter::Write(std::u16string_view text) {
  if (!document_ || !document_->Writer()) return;
  Write(std::u16string(text));
}

void CPlexoConverter::Write(const std::u16string& text) {
  if (!document_ || !document_->Writer()) return;
  document_->Writer()(document_->GetHost(), text.c_str(), nullptr);
}

namespace {

struct DecodeLookup {
  const std::vector<std::pair<std::u16string, std::u16string>>* root;
  const CPathTree* table;
};

void LookupVariable(void* user, DecodeOperand* record, CDecodeEvaluator* evaluator) {
  auto* lookup = static_cast<DecodeLookup*>(user);
  std::u16string_view name = record->View();
  for (const auto& [key, value] : *lookup->root) {
    if (key == name) {
      evaluator->SetText(record, value);
      return;
    }
  }
  if (lookup->table) {
    if (const WCHAR* value = FindPlexMapString(*lookup->table, u"/PLEXOS/_VARIABLE", name)) {
      evaluator->SetText(record, value);
      return;
    }
  }
  evaluator->SetText(record, u"");
}

// Evaluates a sentence; false with the message on an error.
bool RunDecode(CDecodeEvaluator& evaluator, std::u16string_view text, DecodeLookup* lookup,
               VARIANT* result, std::u16string* message) {
  HRESULT hr = evaluator.Evaluate(text.substr(2), &LookupVariable, lookup, result);
  if (SUCCEEDED(hr)) return true;
  *message = std::u16string(evaluator.Message());
  if (message->empty()) *message = u"Decode Error";
  return false;
}

}  // namespace

CDecodeEvaluator& CPlexoConverter::Decoder() {
  if (!decoder_) decoder_ = std::make_unique<CDecodeEvaluator>();
  return *decoder_;
}

const std::u16string& CPlexoConverter::EvaluateDecode(std::u16string_view text) {
  // A sentence reads only the root's attributes and the table's variables, both fixed once
  // the root has opened, so each distinct sentence of the table is evaluated once.
  auto cached = decode_results_.find(text);
  if (cached != decode_results_.end()) return cached->second;
  DecodeLookup lookup{&root_attributes_, table_};
  VARIANT result;
  VariantInit(&result);
  std::u16string message;
  std::u16string out;
  if (!RunDecode(Decoder(), text, &lookup, &result, &message)) {
    out = std::move(message);
  } else if (result.vt == VT_BSTR) {
    out = std::u16string(plat::BstrView(result.bstrVal));
  } else if (result.vt == VT_R8) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", result.dblVal);
    out = Ascii(buffer);
  }
  VariantClear(&result);
  return decode_results_.emplace(std::u16string(text), std::move(out)).first->second;
}

void CPlexoConverter::BeginForm(std::span<const PlexoAttribute> attributes) {
  form_open_ = true;
  decode_results_.clear();
  overlap_prefix_ = DefineString(u"ZORF_LAP_PREFIX");
  overlap_suffix_ = DefineString(u"ZORF_LAP_SUFFIX");
  prefix_ = DefineString(u"PLEXO_PREFIX");
  if (std::u16string name = DefineString(u"STYLE_ATTRNAME"); !name.empty()) {
    style_attr_name_ = name;
  }
  if (std::u16string name = DefineString(u"STYLE_ELEMENT"); !name.empty()) style_element_ = name;
  for (const PlexoAttribute& a : attributes) {
    if (a.value.empty()) continue;
    if (a.name == u"zorfsrc") {
      overlap_on_ = true;
      prefix_ += kVbLoaderOpen;
      AppendQuoteEscaped(prefix_, a.value);
      prefix_ += kScriptLoaderClose;
    } else if (a.name == u"mgrfile" && converter_host_) {
      converter_host_->LoadProjectFile(a.value);
      converter_host_->EnableExpansion();
    }
    root_attributes_.emplace_back(a.name, a.value);
  }
  if (converter_host_ && converter_host_->ProjectResourceCount() > 0) {
    converter_host_->EnableExpansion();
  }
  std::u16string unicode = DefineString(u"_UNICODE_PAGE");
  if (IsDecode(unicode)) {
    DecodeLookup lookup{&root_attributes_, table_};
    VARIANT result;
    VariantInit(&result);
    std::u16string message;
    if (RunDecode(Decoder(), unicode, &lookup, &result, &message)) {
      unicode_page_ = result.vt == VT_R8 && result.dblVal == 1.0;
    }
    VariantClear(&result);
  }
  Write(prefix_);
  prefix_.clear();
}

void CPlexoConverter::EndForm() {
  last_ += DefineString(u"PLEXO_SUFFIX");
  Write(last_);
  last_.clear();
  form_open_ = false;
}

void CPlexoConverter::OnStartElement(std::u16string_view name, std::u16string_view prefix,
                                     std::span<const PlexoAttribute> attributes,
                                     std::u16string_view namespace_text) {
  StartTag(name, prefix, attributes, namespace_text, false);
}

void CPlexoConverter::StartTag(std::u16string_view name, std::u16string_view prefix,
                               std::span<const PlexoAttribute> attributes,
                               std::u16string_view namespace_text, bool added_by_style) {
  if (!table_ || over_limit_) return;
  if (tag_stack_.size() >= max_depth_) {
    over_limit_ = true;
    if (document_) {
      document_->AppendError(u"Document nested more than " +
                             plat::text::ToUtf16(std::to_string(max_depth_), CP_UTF8) +
                             u" levels deep\r\n");
      document_->StopParser();
    }
    return;
  }
  const bool root_tag = prefix.empty() && SameUnits(name, kRootName);
  // The source-line map learns where script-producing elements start.
  if (document_ && document_->Mode() == kPlexoModeSourceMap && !root_tag) {
    const bool script = name == u"script" || name == u"module-script";
    const bool event = name == u"event";
    if (script || (event && events_count_ > 0)) {
      PlexoSourcePosition position{document_->CurrentLine() - 1, document_->CurrentColumn()};
      if (document_->Writer()) document_->Writer()(document_->GetHost(), nullptr, &position);
    }
    if (name == u"events") {
      ++events_count_;
    } else if (!script && !event) {
      events_count_ = 0;
    }
  }

  // The style sheets select along the element nesting, mapped or not.
  std::u16string_view id, cls, ref;
  for (const PlexoAttribute& a : attributes) {
    if (SameUnits(a.name, kIdName)) id = a.value;
    if (!style_attr_name_.empty() && SameUnits(a.name, style_attr_name_)) cls = a.value;
    if (SameUnits(a.name, kRefName)) ref = a.value;
  }
  // Straight to the store: what SelectPlexStyle does, without its BSTR copies.
  if (style_ && style_->Store()) style_->Store()->Select(name, cls, id, ref);

  if (root_tag && nested_depth_ == 0 && !form_open_ && tag_stack_.empty()) {
    nested_count_[0] = 0;
    tag_stack_.push_back(kTagRoot);
    BeginForm(attributes);
    return;
  }
  if (root_tag && nested_depth_ > 0 && tag_stack_.size() == nested_base_) {
    // The root of a nested form document adds nothing of its own.
    tag_stack_.push_back(kTagNestedRoot);
    return;
  }

  PathTreeNode* node = nullptr;
  if (!name.empty() && name.size() <= kPlexoNameMax) {
    // Elements alike in a row are looked up from the same node: the last lookups are kept
    // (the table does not change while it is bound).
    ElementLookup& kept = element_lookups_[(reinterpret_cast<uintptr_t>(current_node_) / 16 +
                                            name.size() * 7 + name.front() + name.back() * 3) %
                                           element_lookups_.size()];
    if (kept.known && kept.from == current_node_ && SameUnits(kept.name, name)) {
      node = kept.node;
    } else {
      // Names from the document are cut to this length: looked up from the stack.
      WCHAR path[kPlexoNameMax + 1];
      std::char_traits<char16_t>::copy(path, name.data(), name.size());
      path[name.size()] = 0;
      node = table_->FindPath(path, current_node_);
      kept.from = current_node_;
      kept.name.assign(name);
      kept.node = node;
      kept.known = true;
    }
  } else if (name.size() <= kPlexoNameMax) {
    node = table_->FindPath(u"", current_node_);
  } else {
    node = table_->FindPath(std::u16string(name).c_str(), current_node_);
  }
  PlexMapElement* element = node ? PlexMapElementOf(*table_, node) : nullptr;
  const PlexMapElement* first = element;
  const PlexMapElement* jumped = nullptr;
  for (int hops = 0; element && hops < 64; ++hops) {
    PathTreeNode* next = nullptr;
    if (element->use_link) {
      next = element->use_link;
    } else if (element->jump) {
      if (!jumped) jumped = element;
      next = element->jump;
    } else {
      break;
    }
    node = next;
    element = PlexMapElementOf(*table_, node);
  }
  if (element && (element->use_link || element->jump)) element = nullptr;  // a cycle
  if (!element) {
    PassStartTag(name, prefix, attributes, namespace_text);
    return;
  }
  if (node_stack_.size() >= kPlexoMaxMappedDepth) {
    if (document_) {
      document_->AppendError(u"Mapped elements nested too deeply\r\n");
      document_->StopParser();
    }
    tag_stack_.push_back(kTagDropped);
    return;
  }

  // The frame and the records its descs make from the attributes.
  size_t attribute_bytes = 0;
  for (const PlexoAttribute& a : attributes) attribute_bytes += a.name.size() + a.value.size();
  // What the element's tree is charged counts from before its own frame.
  const size_t held_before = held_;
  if (!Charge(sizeof(CElementFrame) + 2 * sizeof(char16_t) * attribute_bytes)) {
    tag_stack_.push_back(kTagDropped);
    return;
  }
  node_stack_.push_back(node);
  current_node_ = node;
  CElementFramePtr frame = frame_pool_.Take();
  frame->held_at_open = held_before;
  frame->node = node;
  frame->name = element->name;
  if (jumped) frame->end_name = jumped->name;
  frame->islast = element->islast || first->islast;
  frame->notext = element->notext || first->notext;
  frame->added_by_style = added_by_style;
  CElementFrame* raw = frame.get();
  frame->starting = true;
  if (current_frame_) {
    // An element a style sheet adds while its parent starts does not see the parent's
    // start as raw text.
    frame->parent_raw_counts = !current_frame_->starting;
    frame->parent = current_frame_;
    current_frame_->children.push_back(std::move(frame));
  } else {
    root_frame_ = std::move(frame);
  }
  current_frame_ = raw;
  tag_stack_.push_back(kTagMapped);

  if (overlap_on_ && element->overlap && element->end && !overlap_prefix_.empty() &&
      !overlap_suffix_.empty()) {
    raw->overlap = true;
    raw->overlap_prefix = overlap_prefix_;
    raw->overlap_suffix = overlap_suffix_;
  }
  uint64_t inline_hashes[kInlineAttrs];
  std::vector<uint64_t> many;
  uint64_t* hashes = inline_hashes;
  if (attributes.size() > kInlineAttrs) {
    many.resize(attributes.size());
    hashes = many.data();
  }
  // Elements alike in a row (a grid's columns, a form's controls) name their attributes in
  // the same order: the hash of the name seen last at a place is taken again, and the names
  // keep their number while they stay the same.
  if (attribute_hashes_.size() < attributes.size()) attribute_hashes_.resize(attributes.size());
  bool same_names = attributes.size() == last_attribute_count_;
  for (size_t i = 0; i < attributes.size(); ++i) {
    auto& [seen, hash] = attribute_hashes_[i];
    if (attributes[i].name.size() > kKeptNameChars) {
      hashes[i] = PathHash(attributes[i].name);
      same_names = false;
      continue;
    }
    const std::u16string_view name = attributes[i].name;
    if (seen.size() != name.size() ||
        std::memcmp(seen.data(), name.data(), name.size() * sizeof(char16_t)) != 0) {
      seen.assign(name);
      hash = PathHash(seen);
      same_names = false;
    }
    hashes[i] = hash;
  }
  last_attribute_count_ = attributes.size();
  if (!same_names) ++attribute_names_;
  const AttrsOf attrs{attributes, std::span<const uint64_t>(hashes, attributes.size()),
                      attribute_names_};
  PathTreeNode* start = jumped && jumped->start ? jumped->start : element->start;
  if (start) ApplyDesc(raw, start, kStartMode, attrs);
  if (element->end) ApplyDesc(raw, element->end, kEndMode, attrs);
  for (PathTreeNode* desc : element->descs) ApplyDesc(raw, desc, kDescMode, attrs);
  raw->starting = false;
  OpenAhead(raw);
}

bool CPlexoConverter::RawText(CElementFrame* frame) {
  // Worked out when first asked: the start is final once its element has started.
  if (!frame->raw_known) {
    frame->raw_text = (frame->parent_raw_counts && RawText(frame->parent)) ||
                      plat::EqualNoCaseAscii(frame->name, style_element_) ||
                      StartOpensRawText(*frame);
    frame->raw_known = true;
  }
  return frame->raw_text;
}

bool CPlexoConverter::StartOpensRawText(const CElementFrame& frame) {
  // The start's markup is its records' texts and its start text in a row. Each piece is
  // scanned where it stands; only when a tag name runs over the end of a piece are the
  // pieces joined first.
  bool open = false;
  auto scan = [&](std::u16string_view piece, bool last) {
    for (size_t at = piece.find(u'<'); at != std::u16string_view::npos;
         at = piece.find(u'<', at + 1)) {
      const TagEffect effect = RawTextTagEffect(piece.substr(at + 1), last);
      if (effect == TagEffect::kUndecided) return false;
      if (effect != TagEffect::kNone) open = effect == TagEffect::kOpens;
    }
    return true;
  };
  bool decided = true;
  for (const CStartRecord& record : frame.records) {
    decided = scan(record.text, false);
    if (!decided) break;
  }
  if (decided && scan(frame.start_text, true)) return open;
  markup_.clear();
  for (const CStartRecord& record : frame.records) markup_ += record.text;
  markup_ += frame.start_text;
  const bool result = LeavesRawTextOpen(markup_);
  if (markup_.capacity() > kKeptWorkChars) std::u16string().swap(markup_);
  return result;
}

void CPlexoConverter::PassStartTag(std::u16string_view name, std::u16string_view prefix,
                                   std::span<const PlexoAttribute> attributes,
                                   std::u16string_view namespace_text) {
  if (current_frame_ && current_frame_->download_kind == kDownloadDone) {
    tag_stack_.push_back(kTagDropped);
    return;
  }
  std::u16string text = u"<";
  if (!prefix.empty()) {
    text += prefix;
    text += u":";
  }
  text += name;
  for (const PlexoAttribute& a : attributes) {
    text += u" ";
    // A prefixed attribute arrives, and is written, as "namespace-URI local".
    text += a.name;
    text += u"=\"";
    AppendEscapedAttribute(&text, a.value);
    text += u"\"";
  }
  text += namespace_text;
  text += u">";
  const bool raw = prefix.empty() && IsRawTextElement(name);
  if (raw) ++raw_passed_;
  tag_stack_.push_back(raw ? kTagPassedRaw : kTagPassed);
  if (current_frame_) {
    AddText(text);
  } else {
    Write(text);
  }
}

void CPlexoConverter::AddText(std::u16string_view text) {
  CElementFrame* frame = current_frame_;
  if (!frame || frame->notext) return;
  if (frame->ahead && !frame->held_child) {
    // Everything before it in the frame has been written: the text follows at once.
    work_ += text;
    WriteStream(false);
    return;
  }
  const bool new_run = frame->children.empty() || !frame->children.back()->text_run;
  if (!Charge(text.size() * sizeof(char16_t) + (new_run ? sizeof(CElementFrame) : 0))) return;
  if (!new_run) {
    frame->children.back()->text += text;
    return;
  }
  CElementFramePtr run = frame_pool_.Take();
  run->text_run = true;
  run->parent = frame;
  run->text = text;
  frame->children.push_back(std::move(run));
}

void CPlexoConverter::OnCharacterData(std::u16string_view text) {
  if (!table_ || over_limit_) return;
  // Text in an element that keeps none goes nowhere.
  if (current_frame_ && current_frame_->notext) return;
  const bool raw = raw_passed_ > 0 || (current_frame_ && RawText(current_frame_));
  if (!raw && current_frame_ && current_frame_->ahead && !current_frame_->held_child) {
    // Everything before it in the frame has been written: escaped straight into the stream.
    AppendEscapedText(text, work_);
    WriteStream(false);
    return;
  }
  if (!raw) {
    escaped_.clear();
    AppendEscapedText(text, escaped_);
    if (escaped_.capacity() > kKeptWorkChars && escaped_.size() < kKeptWorkChars) {
      escaped_.shrink_to_fit();
    }
    text = escaped_;
  }
  if (current_frame_) {
    AddText(text);
  } else {
    Write(text);
  }
}

int CPlexoConverter::OnEndElement(std::u16string_view name, std::u16string_view prefix) {
  if (!table_ || over_limit_ || tag_stack_.empty()) return 0;
  const TagKind kind = tag_stack_.back();
  tag_stack_.pop_back();
  if (style_) style_->UnselectPlexStyle();
  switch (kind) {
    case kTagRoot:
      EndForm();
      return 0;
    case kTagNestedRoot:
    case kTagDropped:
      return 0;
    case kTagPassed:
    case kTagPassedRaw: {
      if (kind == kTagPassedRaw) --raw_passed_;
      if (current_frame_ && current_frame_->download_kind == kDownloadDone) return 0;
      std::u16string text = u"</";
      if (!prefix.empty()) {
        text += prefix;
        text += u":";
      }
      text += name;
      text += u">";
      if (current_frame_) {
        AddText(text);
      } else {
        Write(text);
      }
      return 0;
    }
    case kTagMapped:
      return EndTag(name, prefix);
  }
  return 0;
}

int CPlexoConverter::EndTag(std::u16string_view, std::u16string_view) {
  CElementFrame* frame = current_frame_;
  if (!frame) return 0;
  bool failed = false;
  if (frame->download_kind == kDownloadForm) {
    failed = LoadNestedDocument(frame) != 0;
  } else if (frame->download_kind == kDownloadNone &&
             plat::EqualNoCaseAscii(frame->name, style_element_)) {
    for (const auto& child : frame->children) {
      if (child->text_run && !child->text.empty()) {
        if (style_) {
          style_->ImportPlexStyleString(
              plat::CComBSTR(document_ ? document_->BaseUrl() : std::u16string()),
              plat::CComBSTR(child->text));
        }
        break;
      }
    }
  }
  if (frame->download_kind == kDownloadStyle) {
    frame->download_kind = kDownloadNone;
    frame->download_url.clear();
  }
  if (!node_stack_.empty()) node_stack_.pop_back();
  current_node_ = node_stack_.empty() ? description_ : node_stack_.back();
  if (frame->parent) {
    current_frame_ = frame->parent;
    CloseFrame(frame);
  } else {
    current_frame_ = nullptr;
    FlushRoot();
  }
  return failed ? 1 : 0;
}

int CPlexoConverter::LoadNestedDocument(CElementFrame* frame) {
  const std::u16string url = frame->download_url;
  frame->download_kind = kDownloadDone;
  int failed = 0;
  auto report = [&](std::u16string_view detail) {
    if (!document_) return;
    document_->AppendError(u"Page : " + url + u"\r\n");
    document_->AppendError(detail);
    document_->AppendError(u"\r\n");
    failed = 1;
  };
  if (nested_depth_ >= kPlexoMaxNestedDocuments) {
    // A document that includes itself, directly or not, ends here instead of recursing.
    report(u"Nested documents go too deep\r\n");
  } else if (++nested_count_[nested_depth_] > kPlexoMaxNestedPerDocument) {
    report(u"Too many nested documents\r\n");
  } else if (document_ && document_->Downloader()) {
    CGrowBuffer* buffer = GrowBufferCreate(4096 * 2, 0);
    uint32_t length = 0;
    BYTE* data = nullptr;
    if (buffer && document_->Downloader()(document_->GetHost(), url.c_str(), buffer) > 0) {
      data = GrowBufferGetData(buffer, &length);
    }
    if (data && length > 0) {
      // The nested elements land in this frame; whatever the nested document leaves open
      // when it fails is closed here.
      PathTreeNode* saved_node = current_node_;
      const size_t saved_nodes = node_stack_.size();
      const size_t saved_tags = tag_stack_.size();
      const size_t saved_base = nested_base_;
      ++nested_depth_;
      nested_count_[nested_depth_] = 0;
      nested_base_ = tag_stack_.size();
      CPlexoDocument nested(this);
      int r = nested.Create(table_, document_->GetHost(), nullptr, url, document_->Writer(),
                            document_->Downloader());
      if (r == kPlexoDocOk) {
        nested.SetMode(document_->Mode());
        r = nested.Parse(data, static_cast<int>(length), 0);
      }
      --nested_depth_;
      nested_base_ = saved_base;
      node_stack_.resize(saved_nodes);
      while (tag_stack_.size() > saved_tags) {
        if (style_) style_->UnselectPlexStyle();
        if (tag_stack_.back() == kTagPassedRaw) --raw_passed_;
        tag_stack_.pop_back();
      }
      current_node_ = saved_node;
      current_frame_ = frame;
      if (r != kPlexoDocOk) report(nested.ErrorText());
    }
    GrowBufferFree(buffer);
  }
  frame->download_url.clear();
  frame->download_kind = kDownloadNone;
  return failed;
}

// ---- Descs ---------------------------------------------------------------------------------

const CPlexoConverter::ListNames& CPlexoConverter::ListOf(PathTreeNode* node) {
  // The last lists asked for, by node address, before the map.
  auto& recent = recent_lists_[(reinterpret_cast<uintptr_t>(node) >> 4) % recent_lists_.size()];
  if (recent.first == node) return *recent.second;
  auto found = lists_.find(node);
  if (found == lists_.end()) {
    ListNames list;
    table_->EnumChildren(
        node,
        [](const WCHAR* name, void*, uint32_t, uint32_t type, uint32_t, uint32_t, void* user) {
          if (type == kPlexMapListType && name) {
            static_cast<std::vector<ListName>*>(user)->push_back({PathHash(name), name});
          }
          return 0;
        },
        &list.names);
    // An open-addressed table of the names by hash, at most half full.
    size_t size = 1;
    while (size < 2 * list.names.size()) size *= 2;
    list.slots.assign(list.names.empty() ? 0 : size, 0);
    for (size_t i = 0; i < list.names.size(); ++i) {
      size_t at = list.names[i].hash & (size - 1);
      while (list.slots[at]) at = (at + 1) & (size - 1);
      list.slots[at] = static_cast<uint32_t>(i + 1);
    }
    found = lists_.emplace(node, std::move(list)).first;
  }
  recent = {node, &found->second};
  return found->second;
}

bool CPlexoConverter::Kept(const ListNames* list, const PlexMapDesc& desc, std::u16string_view name,
                           uint64_t hash) {
  if (!desc.list) return true;
  bool listed = false;
  if (!list->slots.empty()) {
    const size_t mask = list->slots.size() - 1;
    for (size_t at = hash & mask; list->slots[at] && !listed; at = (at + 1) & mask) {
      const ListName& entry = list->names[list->slots[at] - 1];
      if (entry.hash != hash) continue;
      // Names are looked up as the tree stores them, up to a NUL; a listed name holds none,
      // so it matches the name when it matches its start and a NUL or the end follows.
      const size_t size = entry.name.size();
      listed = size <= name.size() && (size == name.size() || name[size] == u'\0') &&
               plat::EqualNoCaseAscii(entry.name, name.substr(0, size));
    }
  }
  return desc.invert ? !listed : listed;
}

void CPlexoConverter::ApplyDesc(CElementFrame* frame, PathTreeNode* node, Mode mode,
                                AttrsOf attrs) {
  const PlexMapDesc* desc = PlexMapDescOf(*table_, node);
  if (!desc) return;
  switch (desc->type) {
    case kDescNone:
    case kDescArray:
    case kDescRepeat:
      break;
    case kDescStyle:
      ApplyStyleDesc(frame, node, *desc, attrs);
      for (PathTreeNode* nested : desc->nested) ApplyDesc(frame, nested, kDescMode, attrs);
      return;
    default:
      plat::diag::Write("--------------------\nFailed Apply Type.....\n--------------------\n");
      return;
  }
  // The kept attributes, on the stack for an element of ordinary size (left unset until
  // written).
  alignas(Attr) unsigned char inline_kept[kInlineAttrs * sizeof(Attr)];
  std::vector<Attr> many;
  Attr* kept_at = reinterpret_cast<Attr*>(inline_kept);
  if (attrs.attributes.size() > kInlineAttrs) {
    many.resize(attrs.attributes.size());
    kept_at = many.data();
  }
  size_t kept_count = 0;
  const ListNames* list = desc->list ? &ListOf(node) : nullptr;
  // A desc of literal items alone (a start or end tag's fixed text) reads no attribute.
  bool reads_attributes = list || desc->type == kDescRepeat;
  for (size_t i = 0; i < desc->texts.size() && !reads_attributes; ++i) {
    const PlexMapTextItem& item = desc->texts[i];
    reads_attributes = (!item.text.empty() && item.text[0] == u'$') ||
                       (item.value && !item.value->empty() &&
                        ((*item.value)[0] == u'$' || IsPathLike(*item.value)));
  }
  const size_t count = reads_attributes ? attrs.attributes.size() : 0;
  if (list && count <= 32 && list->kept_names == attrs.names) {
    // The attributes are named as those of the element this desc applied to last.
    for (uint32_t mask = list->kept_mask; mask != 0; mask &= mask - 1) {
      const PlexoAttribute& a = attrs.attributes[static_cast<size_t>(std::countr_zero(mask))];
      new (&kept_at[kept_count++]) Attr{a.name, a.value};
    }
  } else {
    uint32_t mask = 0;
    for (size_t i = 0; i < count; ++i) {
      const PlexoAttribute& a = attrs.attributes[i];
      if (!desc->list || Kept(list, *desc, a.name, attrs.hashes[i])) {
        new (&kept_at[kept_count++]) Attr{a.name, a.value};
        if (i < 32) mask |= uint32_t{1} << i;
      }
    }
    if (list && count <= 32) {
      list->kept_names = attrs.names;
      list->kept_mask = mask;
    }
  }
  const std::span<const Attr> kept(kept_at, kept_count);
  const bool typed = desc->type != kDescNone;
  if (!(typed && desc->list && kept.empty())) {
    const size_t owned_mark = owned_used_;
    ItemTarget to;
    // Text that only joins the frame's start or end text is written there at once (no item
    // reads either while the desc expands).
    size_t in_place_from = std::u16string::npos;
    if (mode == kStartMode) {
      // Records go straight to the frame; paths read during the expansion see only those
      // of earlier descs.
      to.frame = frame;
      hidden_frame_ = frame;
      hidden_from_ = frame->records.size();
    } else if (mode == kEndMode || (!desc->target && !desc->placement)) {
      to.text = mode == kEndMode ? &frame->end_text : &frame->start_text;
      in_place_from = to.text->size();
    } else {
      to.text = &TakeRenderBuffer();
    }
    if (desc->type == kDescRepeat) {
      // One pass over the item list per kept attribute.
      for (const Attr& a : kept) ExpandItems(frame, *desc, kept, &a, to);
    } else {
      ExpandItems(frame, *desc, kept, nullptr, to);
    }
    if (in_place_from != std::u16string::npos) {
      // As Place does: the text stays only when the conversion may hold it.
      if (!Charge((to.text->size() - in_place_from) * sizeof(char16_t))) {
        to.text->resize(in_place_from);
      }
    } else if (to.text) {
      Place(frame, *desc, mode, *to.text);
      GiveRenderBuffer();
    } else {
      hidden_frame_ = nullptr;
    }
    owned_used_ = owned_mark;
  }
  for (PathTreeNode* nested : desc->nested) ApplyDesc(frame, nested, kDescMode, attrs);
}

std::u16string_view CPlexoConverter::Own(std::u16string&& text) {
  if (owned_used_ == owned_.size()) owned_.emplace_back();
  std::u16string& slot = owned_[owned_used_++];
  slot = std::move(text);
  return slot;
}

std::u16string& CPlexoConverter::TakeRenderBuffer() {
  if (render_used_ == render_pool_.size()) render_pool_.emplace_back();
  std::u16string& buffer = render_pool_[render_used_++];
  buffer.clear();
  return buffer;
}

void CPlexoConverter::GiveRenderBuffer() {
  std::u16string& buffer = render_pool_[--render_used_];
  if (buffer.capacity() > kKeptWorkChars) std::u16string().swap(buffer);
}

void CPlexoConverter::Put(const ItemTarget& to, const PlexMapDesc& desc, const OutItem& item) {
  if (to.frame) {
    // A new record: its strings are empty, and appending to them is the short way.
    CStartRecord& record = to.frame->records.emplace_back();
    record.text.append(item.name);
    record.assign = item.assign;
    record.open_quote = desc.open_quote;
    record.close_quote = desc.close_quote;
    record.has_value = item.has_value;
    if (item.has_value) record.value.append(item.value);
    if (desc.space) record.trailer = *desc.space;
    return;
  }
  std::u16string& out = *to.text;
  if (!item.has_value && !item.assign) {
    out += item.name;  // a bare name stands alone
    return;
  }
  const std::u16string_view value = item.has_value ? item.value : std::u16string_view();
  if (desc.open_quote == u'"' && desc.close_quote == u'"') {
    out += item.name;
    if (item.assign) out.push_back(item.assign);
    AppendQuoted(out, value, desc.open_quote, desc.close_quote);
    if (desc.space) out += *desc.space;
    return;
  }
  // Any other quotes add at most a unit on each side: the item is written into room made
  // once, rather than piece by piece.
  WCHAR open = desc.open_quote;
  WCHAR close = desc.close_quote;
  if (open == kSingleAutoQuote && close == kSingleAutoQuote) {
    open = close = SingleAutoBare(value) ? 0 : u'\'';
  }
  const std::u16string_view space = desc.space ? std::u16string_view(*desc.space) : u"";
  const size_t at = out.size();
  out.resize(at + item.name.size() + 3 + value.size() + space.size());
  char16_t* to_unit = CopyUnits(out.data() + at, item.name);
  if (item.assign) *to_unit++ = item.assign;
  if (open) *to_unit++ = open;
  to_unit = CopyUnits(to_unit, value);
  if (close) *to_unit++ = close;
  to_unit = CopyUnits(to_unit, space);
  out.resize(static_cast<size_t>(to_unit - out.data()));
}

void CPlexoConverter::ExpandItems(CElementFrame* frame, const PlexMapDesc& desc,
                                  std::span<const Attr> kept, const Attr* current,
                                  const ItemTarget& to) {
  for (const PlexMapTextItem& item : desc.texts) {
    const std::u16string& text = item.text;
    const bool dollar = !text.empty() && text[0] == u'$';
    if (!dollar) {
      OutItem o;
      if (LiteralItem(frame, item, kept, current, &o)) Put(to, desc, o);
      continue;
    }
    if (current) {
      OutItem o;
      o.name = SameUnits(text, kStarName) ? current->name : current->value;
      if (ValuePart(frame, item, *current, kept, &o)) Put(to, desc, o);
      continue;
    }
    if (SameUnits(text, kStarName)) {
      for (const Attr& a : kept) {
        OutItem o;
        o.name = a.name;
        if (ValuePart(frame, item, a, kept, &o)) Put(to, desc, o);
      }
      continue;
    }
    std::u16string_view wanted = std::u16string_view(text).substr(1);
    for (const Attr& a : kept) {
      if (!plat::EqualNoCaseAscii(a.name, wanted)) continue;
      OutItem o;
      o.name = a.value;
      if (ValuePart(frame, item, a, kept, &o)) Put(to, desc, o);
      break;
    }
  }
}

// The value part of a "$" item, for the attribute the item stands for. False: the item
// writes nothing.
bool CPlexoConverter::ValuePart(CElementFrame* frame, const PlexMapTextItem& item, const Attr& attr,
                                std::span<const Attr>, OutItem* out) {
  out->assign = item.assign;
  if (!item.value) return true;
  const std::u16string& v = *item.value;
  out->has_value = true;
  if (SameUnits(v, kStarName)) {
    out->value = attr.name;
  } else if (!v.empty() && v[0] == u'$') {
    out->value = attr.value;
  } else if (IsPathLike(v)) {
    if (IsDecode(v)) {
      out->value = EvaluateDecode(v);
    } else if (plat::EqualNoCaseAscii(v, u"@/PLEXSTYLEDATA") ||
               plat::EqualNoCaseAscii(v, u"@/HSTYLEDATA")) {
      // The compiled table stays read-only: the item loses its assignment here, not there.
      if (StyleDataCount() <= 0) return false;
      out->name = Own(StyleDataString(plat::EqualNoCaseAscii(v, u"@/HSTYLEDATA")));
      out->assign = 0;
      out->has_value = false;
      out->value = {};
    } else if (plat::EqualNoCaseAscii(v, u"@/DOWNLOADXML")) {
      frame->download_kind = kDownloadForm;
      frame->download_url = std::u16string(attr.value);
      out->name = u"xmlsrc";
      out->value = attr.value;
    } else if (plat::EqualNoCaseAscii(v, u"@/DOWNLOADPLEXSTYLE")) {
      frame->download_kind = kDownloadStyle;
      frame->download_url = std::u16string(attr.value);
      out->value = attr.value;
    } else {
      std::optional<std::u16string> read = ReadPath(frame, std::u16string_view(v).substr(1));
      if (!read) return false;
      out->value = Own(std::move(*read));
    }
  } else {
    out->value = v;
  }
  return true;
}

bool CPlexoConverter::LiteralItem(CElementFrame* frame, const PlexMapTextItem& item,
                                  std::span<const Attr> kept, const Attr* current, OutItem* out) {
  const std::u16string& text = item.text;
  if (IsPathLike(text)) {
    if (IsDecode(text)) {
      out->name = EvaluateDecode(text);
    } else {
      std::optional<std::u16string> read = ReadPath(frame, std::u16string_view(text).substr(1));
      out->name = read ? Own(std::move(*read)) : std::u16string_view();
    }
  } else {
    out->name = text;
  }
  out->assign = item.assign;
  if (!item.value) return true;
  const std::u16string& v = *item.value;
  out->has_value = true;
  auto attribute = [&](std::u16string_view wanted) -> const Attr* {
    for (const Attr& a : kept) {
      if (plat::EqualNoCaseAscii(a.name, wanted)) return &a;
    }
    return nullptr;
  };
  if (v.size() > 1 && v[0] == u'$') {
    // Inside a repeat pass (or for a style datum) a "$" value is the current one's.
    if (current) {
      out->value = SameUnits(v, kStarName) ? current->name : current->value;
      return true;
    }
    const Attr* a = attribute(std::u16string_view(v).substr(1));
    if (!a) return false;
    out->value = a->value;
    return true;
  }
  if (IsPathLike(v)) {
    if (IsDecode(v)) {
      out->value = EvaluateDecode(v);
      return true;
    }
    if (plat::EqualNoCaseAscii(v, u"@/PLEXSTYLEDATA") || plat::EqualNoCaseAscii(v, u"@/HSTYLEDATA"))
      return false;
    const bool xml = plat::EqualNoCaseAscii(v, u"@/DOWNLOADXML");
    if (xml || plat::EqualNoCaseAscii(v, u"@/DOWNLOADPLEXSTYLE")) {
      const Attr* a = attribute(text);
      if (!a) return false;
      frame->download_kind = xml ? kDownloadForm : kDownloadStyle;
      frame->download_url = std::u16string(a->value);
      if (xml) out->name = u"xmlsrc";
      out->value = a->value;
      return true;
    }
    std::optional<std::u16string> read = ReadPath(frame, std::u16string_view(v).substr(1));
    if (!read) return false;
    out->value = Own(std::move(*read));
    return true;
  }
  out->value = v;
  return true;
}

void CPlexoConverter::Place(CElementFrame* frame, const PlexMapDesc& desc, Mode mode,
                            std::u16string_view text) {
  if (!Charge(text.size() * sizeof(char16_t))) return;
  if (mode == kEndMode) {
    frame->end_text += text;
    return;
  }
  if (desc.target) {
    AppendPath(frame, *desc.target, text);
    return;
  }
  if (desc.placement) {
    std::u16string key;
    if (desc.placement_name) {
      key = *desc.placement_name;
    } else {
      for (char c : std::to_string(placement_number_++)) key.push_back(static_cast<char16_t>(c));
    }
    auto& map = desc.before ? frame->before : frame->after;
    for (auto& [k, entry] : map) {
      if (SameUnits(k, key)) {
        entry.text += text;
        return;
      }
    }
    map.push_back({std::move(key), CPlacementEntry{std::u16string(text), desc.optional}});
    return;
  }
  frame->start_text += text;
}

void CPlexoConverter::ApplyStyleDesc(CElementFrame* frame, PathTreeNode* node,
                                     const PlexMapDesc& desc, AttrsOf attrs) {
  if (!style_ || StyleDataCount() <= 0) return;
  bool any_kept = false;
  const ListNames* list = desc.list ? &ListOf(node) : nullptr;
  const size_t attribute_count = attrs.attributes.size();
  if (list && attribute_count <= 32) {
    // As ApplyDesc keeps them: taken again for elements named alike.
    if (list->kept_names != attrs.names) {
      uint32_t mask = 0;
      for (size_t i = 0; i < attribute_count; ++i) {
        if (Kept(list, desc, attrs.attributes[i].name, attrs.hashes[i])) mask |= uint32_t{1} << i;
      }
      list->kept_names = attrs.names;
      list->kept_mask = mask;
    }
    any_kept = list->kept_mask != 0;
  } else {
    for (size_t i = 0; i < attribute_count && !any_kept; ++i) {
      any_kept = Kept(list, desc, attrs.attributes[i].name, attrs.hashes[i]);
    }
  }
  if (desc.list && !any_kept && !attrs.attributes.empty()) return;
  INT count = 0;
  style_->CollectStyleData(&count);
  CPlexStyleStore* store = style_->Store();
  StyleDescText& made =
      style_texts_[(reinterpret_cast<uintptr_t>(node) >> 4) % style_texts_.size()];
  if (store && made.node == node && made.store == store &&
      made.version == store->CollectedVersion()) {
    Place(frame, desc, kDescMode, made.text);
    return;
  }
  // Items that read paths or evaluate DECODE depend on more than the style data.
  bool from_data_alone = store != nullptr && store->CollectedVersion() != 0;
  for (const PlexMapTextItem& item : desc.texts) {
    if (IsPathLike(item.text) || (item.value && IsPathLike(*item.value))) from_data_alone = false;
  }
  const size_t owned_mark = owned_used_;
  std::u16string& out = TakeRenderBuffer();
  const ItemTarget to{nullptr, &out};
  for (INT i = 0; i < count; ++i) {
    // Views into the store's list: it stays as it is while the selection does (an element
    // added below changes the selection, so its name is copied first). Each datum's items
    // are written out before the next is read.
    std::u16string_view n;
    std::u16string_view v;
    uint64_t hash = 0;
    if (!store || !store->DataView(i, &n, &v, &hash)) continue;
    if (list && !Kept(list, desc, n, hash)) continue;
    if (n.size() >= 2 && n[0] == u'$' && n[1] == u'C') {
      from_data_alone = false;
      const std::u16string added(v);
      // A style sheet adds an element: at the top only to grids, inside added ones always.
      if (style_depth_ == 0) {
        if (!plat::EqualNoCaseAscii(frame->name, u"lugrid") &&
            !plat::EqualNoCaseAscii(frame->name, u"lumgrid")) {
          continue;
        }
        frame->grid = true;
      } else {
        frame->grid = false;
      }
      ++style_depth_;
      style_->SelectPlexStyle(plat::CComBSTR(added), nullptr, nullptr, nullptr);
      StartTag(added, u"", {}, u"", true);
      style_->UnselectPlexStyle();
      OnEndElement(added, u"");
      --style_depth_;
      style_->CollectStyleData(&count);
      continue;
    }
    Attr datum{n, v};
    ExpandItems(frame, desc, std::span<const Attr>(&datum, 1), &datum, to);
    owned_used_ = owned_mark;
  }
  if (from_data_alone) {
    made.node = node;
    made.store = store;
    made.version = store->CollectedVersion();
    made.text = out;
  } else if (made.node == node) {
    made.node = nullptr;
  }
  Place(frame, desc, kDescMode, out);
  GiveRenderBuffer();
}

int CPlexoConverter::StyleDataCount() const {
  if (!style_) return 0;
  INT count = 0;
  if (style_->GetStyleRealDataCount(&count) != S_OK) return 0;
  return count;
}

std::u16string CPlexoConverter::StyleDataString(bool html) const {
  plat::CComBSTR out;
  style_->GetStyleDataString(plat::CComBSTR(html ? u":" : u"="), plat::CComBSTR(html ? u";" : u" "),
                             &out);
  return std::u16string(out.view());
}

// ---- Paths -----------------------------------------------------------------------------

CElementFrame* CPlexoConverter::WalkPath(CElementFrame* from, std::u16string_view path,
                                         std::u16string_view* last) const {
  CElementFrame* cur = from;
  *last = {};
  if (!path.empty() && path[0] == u'/') {
    cur = root_frame_.get();
    path.remove_prefix(1);
  }
  while (cur && !path.empty()) {
    size_t slash = path.find(u'/');
    std::u16string_view part = path.substr(0, slash);
    path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      cur = cur->parent ? cur->parent : root_frame_.get();
      continue;
    }
    if (path.empty() && (part[0] == u'!' || part == u"*")) {
      *last = part;
      return cur;
    }
    CElementFrame* next = nullptr;
    for (const auto& child : cur->children) {
      if (!child->text_run && plat::EqualNoCaseAscii(child->name, part)) {
        next = child.get();
        break;
      }
    }
    cur = next;
  }
  return cur;
}

std::optional<std::u16string> CPlexoConverter::ReadPath(CElementFrame* from,
                                                        std::u16string_view path) const {
  std::u16string_view last;
  CElementFrame* frame = WalkPath(from, path, &last);
  if (!frame || last.empty()) return std::nullopt;
  if (last == u"*") return frame->text;
  const size_t visible = frame == hidden_frame_ ? hidden_from_ : frame->records.size();
  for (size_t i = 0; i < visible; ++i) {
    const CStartRecord& record = frame->records[i];
    if (plat::EqualNoCaseAscii(record.text, last.substr(1))) return record.value;
  }
  return std::nullopt;
}

void CPlexoConverter::AppendPath(CElementFrame* from, std::u16string_view path,
                                 std::u16string_view text) {
  std::u16string_view last;
  CElementFrame* frame = WalkPath(from, path, &last);
  if (!frame || last.empty() || !Charge(text.size() * sizeof(char16_t))) return;
  if (last == u"*") {
    frame->text += text;
    return;
  }
  for (CStartRecord& record : frame->records) {
    if (plat::EqualNoCaseAscii(record.text, last.substr(1))) {
      record.value += text;
      record.has_value = true;
      return;
    }
  }
}

// ---- Writing frames ----------------------------------------------------------------------

// Writes a frame and everything inside it into its parent's text, depth first. `consume`
// frees each child's text once it is written (the root's tree is dropped afterwards).
void CPlexoConverter::Emit(CElementFrame* frame, std::u16string* parent_text, bool consume) {
  if (frame->text_run || frame->rendered) {
    if (consume && frame->text.size() > parent_text->size()) {
      // The larger text takes the smaller in front of it and becomes the parent's, so that
      // the root's written-out children are not copied into a second buffer of their size.
      frame->text.insert(0, *parent_text);
      parent_text->swap(frame->text);
      std::u16string().swap(frame->text);
      return;
    }
    *parent_text += frame->text;
    if (consume) std::u16string().swap(frame->text);
    return;
  }
  // Frames that go to the page in place write straight into their parent's text.
  std::u16string local;
  std::u16string& out = frame->islast || frame->added_by_style ? local : *parent_text;
  const size_t open_at = out.size();
  const size_t star_at = EmitOpen(*frame, out);
  const size_t value_from = ValueLeftOpen(frame, out, open_at, star_at);
  for (const auto& child : frame->children) EmitChild(frame, child.get(), out, consume);
  EmitClose(frame, out, value_from);
  if (frame->islast) {
    last_ += local;
  } else if (frame->added_by_style) {
    deferred_ += local;
  }
}

// The start of a frame: its records, start text and "*" text. Where the "*" text begins.
size_t CPlexoConverter::EmitOpen(const CElementFrame& frame, std::u16string& out) const {
  if (frame.overlap) out += frame.overlap_prefix;
  for (const CStartRecord& record : frame.records) {
    out += record.text;
    if (!record.has_value && !record.assign) continue;
    if (record.assign) out.push_back(record.assign);
    AppendQuoted(out, record.value, record.open_quote, record.close_quote);
    out += record.trailer;
  }
  out += frame.start_text;
  const size_t star_at = out.size();
  out += frame.text;
  return star_at;
}

// Where a frame's start, written into `out` from `open_at` (its "*" text from `star_at`),
// leaves a double-quoted attribute value open: what the frame writes from there up to its end
// text lands inside that value (a grid's Format PARAM holds its column records), and its
// double quotes are written as "&quot;" so that the value is read back whole. The position
// from which that holds (after the start text, or after the "*" text), or npos when the start
// leaves no such value open.
size_t CPlexoConverter::ValueLeftOpen(CElementFrame* frame, std::u16string_view out, size_t open_at,
                                      size_t star_at) {
  constexpr size_t npos = std::u16string_view::npos;
  if (!LastQuoteMayOpenValue(out.substr(open_at, star_at - open_at)) &&
      (star_at == out.size() || !LastQuoteMayOpenValue(out.substr(open_at)))) {
    return npos;
  }
  // Inside a script or style element the start is text, not a tag.
  if (frame->parent && frame->parent_raw_counts && RawText(frame->parent)) return npos;
  CMarkupScan scan;
  scan.Feed(out.substr(open_at, star_at - open_at));
  if (scan.InDoubleQuotedValue()) return star_at;
  scan.Feed(out.substr(star_at));
  return scan.InDoubleQuotedValue() ? out.size() : npos;
}

// What a frame places before or after an element of the name, taken (once).
void CPlexoConverter::TakePlacement(std::vector<std::pair<std::u16string, CPlacementEntry>>& map,
                                    std::u16string_view name, std::u16string& out) {
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (SameUnits(it->first, name)) {
      out += it->second.text;
      map.erase(it);
      return;
    }
  }
}

// One child, with what its parent places before and after an element of its name.
void CPlexoConverter::EmitChild(CElementFrame* frame, CElementFrame* child, std::u16string& out,
                                bool consume) {
  if (!child->text_run) TakePlacement(frame->before, child->name, out);
  Emit(child, &out, consume);
  if (!child->text_run) TakePlacement(frame->after, child->name, out);
}

// The end of a frame: placements no child took, a grid's deferred text, the end text. From
// `value_from` on, what lands inside an attribute value its start left open gets its double
// quotes escaped (the end text, which closes the value, is written as it is).
void CPlexoConverter::EmitClose(CElementFrame* frame, std::u16string& out, size_t value_from) {
  for (auto* map : {&frame->before, &frame->after}) {
    for (const auto& [key, entry] : *map) {
      if (!entry.optional) out += entry.text;
    }
    map->clear();
  }
  if (frame->grid && !frame->added_by_style) {
    out += deferred_;
    deferred_.clear();
  }
  if (value_from != std::u16string::npos) {
    EscapeQuotesInPlace(out, value_from, quote_places_);
    if (quote_places_.capacity() > kKeptWorkChars) std::vector<size_t>().swap(quote_places_);
  }
  out += frame->end_text;
  if (frame->overlap) out += frame->overlap_suffix;
}

// Whether a frame may be written while it is open: nothing that comes later can change its
// start (the table says no TARGET inside it reaches it), no path can read it (its name is on
// none), its text goes to the page in place and in order (not ISLAST, not added by a style
// sheet, not a grid that takes the style-added text), and its whole text is not needed at
// once (the include scan of scripts and events, the style element's sheet, a nested
// document). The page is the same in every mode, so the export mode writes ahead as the
// normal one does; the source-line map pairs its positions with the page's script tags in
// order, so there every position must be known before the text around it goes out.
bool CPlexoConverter::CanWriteAhead(const CElementFrame& frame) const {
  if (!path_names_ || !path_names_->Sealed(frame.node) || !document_ || !document_->Writer() ||
      document_->Mode() == kPlexoModeSourceMap) {
    return false;
  }
  if (frame.islast || frame.added_by_style || frame.grid || frame.text_run ||
      frame.download_kind != kDownloadNone) {
    return false;
  }
  if (frame.parent && path_names_->Contains(frame.name)) return false;
  const std::u16string_view name = frame.name;
  return !SameUnits(name, kScriptName) && !SameUnits(name, kModuleScriptsName) &&
         !SameUnits(name, kEventsName) && !plat::EqualNoCaseAscii(name, style_element_);
}

// A mapped element has started. When it may be written ahead and everything before it in its
// parent has been written (the top-level element, or the only child of a parent written
// ahead), its start goes to the page now, with what the parent places before it.
void CPlexoConverter::OpenAhead(CElementFrame* frame) {
  CElementFrame* parent = frame->parent;
  if (parent && (!parent->ahead || parent->held_child || parent->children.size() != 1)) return;
  if (!frame->children.empty() || !CanWriteAhead(*frame)) return;
  const size_t open_at = work_.size();
  const size_t star_at = EmitOpen(*frame, work_);
  if (ValueLeftOpen(frame, work_, open_at, star_at) != std::u16string::npos) {
    // What it holds goes inside an attribute value, escaped when the whole frame is written.
    work_.resize(open_at);
    return;
  }
  if (parent && !parent->before.empty()) {
    std::u16string placed;
    TakePlacement(parent->before, frame->name, placed);
    work_.insert(open_at, placed);
  }
  frame->ahead = true;
  WriteStream(false);
}

// A mapped element inside another has closed. When the parent is written ahead and nothing
// of it waits, the element is written now, exactly as the whole tree would write it, and its
// frames are freed: the rest of it when it was written ahead itself, else all of it (unless
// a path may read it, which makes it and the parent's later children wait). False when it
// stays a tree.
bool CPlexoConverter::CloseAhead(CElementFrame* frame) {
  CElementFrame* parent = frame->parent;
  if (!parent->ahead || parent->held_child || parent->children.size() != 1 ||
      parent->children.back().get() != frame) {
    return false;
  }
  if (frame->ahead) {
    for (const auto& child : frame->children) EmitChild(frame, child.get(), work_, true);
    EmitClose(frame, work_);
    TakePlacement(parent->after, frame->name, work_);
  } else if (!path_names_->Contains(frame->name)) {
    EmitChild(parent, frame, work_, true);
  } else {
    parent->held_child = true;
    return false;
  }
  parent->children.pop_back();
  // What the element's tree was charged is given back; its text has been written.
  Uncharge(held_ > frame->held_at_open ? held_ - frame->held_at_open : 0);
  WriteStream(false);
  return true;
}

// Hands the written-ahead text to the writer: all of it, or, while the frame is open, once
// a block has gathered, cut where no writer could see a difference (not inside a surrogate
// pair, not between "$" and what follows, which the ${name} expansion reads together).
void CPlexoConverter::WriteStream(bool all) {
  if (!all && work_.size() < kStreamChars) return;
  size_t cut = work_.size();
  if (!all) {
    while (cut > 0 &&
           (work_[cut - 1] == u'$' || (work_[cut - 1] >= 0xD800 && work_[cut - 1] <= 0xDBFF)))
      --cut;
    if (cut == 0) return;
  }
  if (document_ && document_->Writer()) {
    const char16_t kept = work_[cut];
    work_[cut] = 0;
    document_->Writer()(document_->GetHost(), work_.c_str(), nullptr);
    work_[cut] = kept;
  }
  work_.erase(0, cut);
}

// A mapped element inside a top-level one has closed. When no later path of the table can
// reach it (its name is on none) and nothing in it writes out of place, its page text is
// final: it is written now and its frames are freed, so that a large top-level element
// holds text rather than trees. Where nothing of the parent is placed around it, the text
// joins the parent's text runs.
void CPlexoConverter::CloseFrame(CElementFrame* frame) {
  CElementFrame* parent = frame->parent;
  if (CloseAhead(frame)) return;
  if (frame->islast || frame->added_by_style || frame->grid) frame->in_tree_order = true;
  // Small frames deeper down wait for their top child of the root, so that their text is
  // copied once rather than once per level; large ones go now, wherever they stand.
  const bool worth_it = !parent->parent || held_ - frame->held_at_open > kRenderDeepBytes;
  if (!worth_it || frame->in_tree_order || !path_names_ || path_names_->Contains(frame->name) ||
      parent->children.empty() || parent->children.back().get() != frame) {
    parent->in_tree_order = parent->in_tree_order || frame->in_tree_order;
    return;
  }
  auto keyed = [&](const std::vector<std::pair<std::u16string, CPlacementEntry>>& map) {
    for (const auto& entry : map) {
      if (SameUnits(entry.first, frame->name)) return true;
    }
    return false;
  };
  // The style element reads its first text run as a style sheet, so it keeps its frames.
  if (keyed(parent->before) || keyed(parent->after) ||
      plat::EqualNoCaseAscii(parent->name, style_element_)) {
    CElementFramePtr done = frame_pool_.Take();
    done->parent = parent;
    done->name = frame->name;
    done->rendered = true;
    Emit(frame, &done->text, false);
    Recharge(frame, done->text.size() + sizeof(CElementFrame) / sizeof(char16_t));
    parent->children.back() = std::move(done);
    return;
  }
  // Written straight into the text run before it (made when there is none).
  auto& children = parent->children;
  if (children.size() < 2 || !children[children.size() - 2]->text_run) {
    CElementFramePtr run = frame_pool_.Take();
    run->text_run = true;
    run->parent = parent;
    children.insert(children.end() - 1, std::move(run));
  }
  std::u16string& run = children[children.size() - 2]->text;
  const size_t before = run.size();
  Emit(frame, &run, false);
  Recharge(frame, run.size() - before);
  children.pop_back();
}

// A frame's tree gives way to its text: what the tree was charged is given back and the
// text charged instead.
void CPlexoConverter::Recharge(const CElementFrame* frame, size_t text_chars) {
  Uncharge(held_ > frame->held_at_open ? held_ - frame->held_at_open : 0);
  Charge(text_chars * sizeof(char16_t));
}

void CPlexoConverter::FlushRoot() {
  if (!root_frame_) return;
  if (root_frame_->ahead) {
    // The start and the children written so far are out; the rest follows in one piece.
    CElementFrame* root = root_frame_.get();
    for (const auto& child : root->children) EmitChild(root, child.get(), work_, true);
    EmitClose(root, work_);
    WriteStream(true);
    if (work_.capacity() > kKeptWorkChars) std::u16string().swap(work_);
    root_frame_.reset();
    ReleaseHeld();
    Charge((last_.size() + deferred_.size()) * sizeof(char16_t));
    return;
  }
  work_.clear();
  Emit(root_frame_.get(), &work_, true);
  const std::u16string_view name = root_frame_->name;
  if (name == u"script" || name == u"module-scripts" || name == u"events") {
    std::u16string loaders;
    std::u16string text = ScanIncludes(work_, &loaders);
    work_ = loaders + text;
  }
  Write(work_);
  work_.clear();
  if (work_.capacity() > kKeptWorkChars) std::u16string().swap(work_);
  root_frame_.reset();
  // The tree is gone; what stays is the text kept for the end of the page.
  ReleaseHeld();
  Charge((last_.size() + deferred_.size()) * sizeof(char16_t));
}
