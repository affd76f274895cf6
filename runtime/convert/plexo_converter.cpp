// The form converter's element handlers. Start tags are looked up in the mapping table from
// the current description node; a mapped element becomes a frame whose start records, start
// text, end text and placement maps its descs fill (plexo_converter_descs.cpp), and the frames
// of a top-level element are written depth first when it closes (plexo_converter_output.cpp),
// or earlier where nothing later can change them (plexo_converter_ahead.cpp).
#include "runtime/convert/plexo_converter.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "runtime/base/grow_buffer.h"
#include "runtime/convert/decode.h"
#include "runtime/convert/markup_scan.h"
#include "runtime/convert/plexo_converter_shared.h"
#include "support/ascii.h"

using plexo_convert::IsDecode;
using plexo_convert::kInlineAttrs;
using plexo_convert::kKeptWorkChars;

namespace {

constexpr std::u16string_view kVbLoaderOpen = u"<script language=VBScript src=\"";
// A conversion's share of the process-wide count is brought up to date in steps of this
// many bytes (its own limit is checked exactly).
constexpr size_t kPublishBytes = 4096;
// Attribute names up to this length keep their hash for the next start tag.
constexpr size_t kKeptNameChars = 64;
// Names compared often, as views (a view compares its length first).
constexpr std::u16string_view kIdName = u"id";
constexpr std::u16string_view kRefName = u"ref";
constexpr std::u16string_view kRootName = u"plexo";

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

}  // namespace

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
  const bool document_root = root_name_.empty() && tag_stack_.empty() && nested_depth_ == 0;
  if (document_root) {
    root_name_.assign(prefix);
    if (!prefix.empty()) root_name_ += u':';
    root_name_ += name;
    root_mapped_ = root_tag;
  }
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
  if (document_root) root_mapped_ = element != nullptr;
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
