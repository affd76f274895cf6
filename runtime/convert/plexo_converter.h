// The form converter: turns the start tags, end tags and text of a form document into an
// HTML page through the compiled mapping table. A mapped element is collected as a tree of
// frames; where nothing later can change or read it, its start is written as soon as it has
// started and its children as they close, at any depth, so that a large element (a components
// element of thousands of controls, a dataset's inline rows) is not held. Everything else is
// written as it comes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/sys/settings.h"
#include "runtime/base/path_tree.h"
#include "runtime/convert/active_style.h"
#include "runtime/convert/decode.h"
#include "runtime/convert/map_table.h"
#include "runtime/convert/plexo_document.h"
#include "runtime/convert/script_scan.h"

// Mapped elements nested deeper than this stop the conversion (frames are written
// recursively, so the depth is bounded).
constexpr size_t kPlexoMaxMappedDepth = 200;
// A nested form document may itself hold nested documents up to this depth.
constexpr int kPlexoMaxNestedDocuments = 8;
// One document may name at most this many nested documents (with the depth bound, the fetches
// of one conversion stay bounded).
constexpr int kPlexoMaxNestedPerDocument = 64;

// What one conversion may hold of collected frames and text before it stops with a parse
// error is the form document limit (plat::settings::FormMaxBytes, "form_max_bytes"), which
// also bounds the document's own bytes; what all conversions of the process may hold together
// is "convert_total_bytes", so that several large documents at once cannot exhaust the
// machine.
constexpr size_t kPlexoDefaultTotalBytes = size_t{1} << 30;
// Bytes all running conversions hold now (for tests and the broker's status).
size_t PlexoConversionsHeldBytes();
// The process's resident memory in bytes (0 when it cannot be read). A conversion that grows
// while the process holds more than "convert_total_bytes" resident stops as one over the
// process-wide bound does.
size_t ProcessResidentBytes();
// The process's resident memory is looked at each time a conversion's holding has grown by
// this much: the counted bytes leave out the parser's and the allocator's share, so the
// process-wide bound is held against what the process really holds as well.
constexpr size_t kPlexoResidentCheckBytes = size_t{4} << 20;

// Elements (mapped or not) nested deeper than this stop the conversion with a parse error
// ("convert_max_depth"): each open level costs the parser and the converter a few hundred
// bytes, and no real form nests more than a few dozen levels.
constexpr size_t kPlexoDefaultMaxDepth = 10000;

// Download kinds of a frame.
constexpr int kDownloadNone = 0;
constexpr int kDownloadForm = 1;
constexpr int kDownloadStyle = 3;
constexpr int kDownloadDone = 4;

// What a filter converter or an export object offers the converter beside the callbacks.
class IPlexoConverterHost {
 public:
  virtual ~IPlexoConverterHost() = default;
  // The root attribute "mgrfile": load that project file; switches expansion on.
  virtual void LoadProjectFile(std::u16string_view url) = 0;
  // Resources the project manager holds (expansion is switched on when there are any).
  virtual int ProjectResourceCount() = 0;
  virtual void EnableExpansion() = 0;
};

// One attribute written into a start tag.
struct CStartRecord {
  std::u16string text;
  WCHAR assign = 0;
  WCHAR open_quote = 0;
  WCHAR close_quote = 0;
  std::u16string value;
  bool has_value = false;
  std::u16string_view trailer;  // the desc's SPACE (the table outlives the conversion)
};

struct CPlacementEntry {
  std::u16string text;
  bool optional = false;
};

struct CElementFrame;
class CElementFramePool;

// Gives a frame back to the pool it came from (or deletes it when it came from none).
struct CElementFrameRecycler {
  CElementFramePool* pool = nullptr;
  void operator()(CElementFrame* frame) const;
};
using CElementFramePtr = std::unique_ptr<CElementFrame, CElementFrameRecycler>;

// An open or collected mapped element, or a run of character data inside one.
struct CElementFrame {
  // Back to a new frame's state (its children go back to their pool); strings and lists
  // keep their storage unless it is large.
  void Reset();

  CElementFrame* parent = nullptr;
  const PathTreeNode* node = nullptr;  // the table node the element was looked up as
  std::vector<CElementFramePtr> children;
  // The element's names in the table (the table outlives the conversion).
  std::u16string_view name;
  std::u16string_view end_name;
  std::u16string download_url;
  int download_kind = kDownloadNone;
  std::vector<CStartRecord> records;
  std::u16string start_text;
  std::u16string end_text;
  std::u16string text;  // a text run's characters, or the element's "*" text
  bool text_run = false;
  bool rendered = false;  // closed and written out already: `text` holds its page text
  // The frame or one inside it writes out of place (ISLAST, added by a style sheet, a grid
  // that takes the style-added text), so it is written in order with the whole tree.
  bool in_tree_order = false;
  // Written ahead: its start has gone to the page, and so has every child that closed, in
  // order; its text runs go as they come.
  bool ahead = false;
  // A child of a frame written ahead had to stay a tree: the later children wait with it
  // until the frame closes.
  bool held_child = false;
  size_t held_at_open = 0;  // what the conversion held when the element opened
  bool islast = false;
  bool notext = false;
  bool grid = false;
  bool added_by_style = false;
  bool raw_text = false;           // its character data lands inside a script or style element
  bool raw_known = false;          // raw_text has been worked out (CPlexoConverter::RawText)
  bool parent_raw_counts = false;  // raw text of the parent counts (it had started)
  bool starting = false;           // its start tag is being applied
  std::vector<std::pair<std::u16string, CPlacementEntry>> before;
  std::vector<std::pair<std::u16string, CPlacementEntry>> after;
  bool overlap = false;
  std::u16string overlap_prefix;
  std::u16string overlap_suffix;
};

// Frames kept for reuse by one converter: a large document opens and closes hundreds of
// thousands of elements, and a reused frame has its strings and lists at hand.
class CElementFramePool {
 public:
  CElementFramePool() = default;
  ~CElementFramePool();
  CElementFramePool(const CElementFramePool&) = delete;
  CElementFramePool& operator=(const CElementFramePool&) = delete;

  CElementFramePtr Take();
  void Give(CElementFrame* frame);

 private:
  std::vector<CElementFrame*> spare_;
};

// The quoted form of a value under the quote characters of a desc (kSingleAutoQuote for
// single_auto; 0 for none).
std::u16string QuoteValue(std::u16string_view value, WCHAR open, WCHAR close);
// The same, appended to `out`.
void AppendQuoted(std::u16string& out, std::u16string_view value, WCHAR open, WCHAR close);

class CPlexoConverter : public IPlexoDocumentConverter {
 public:
  CPlexoConverter();
  ~CPlexoConverter() override;

  int Bind(CPathTree* table, CPlexoDocument* document) override;
  void OnStartElement(std::u16string_view name, std::u16string_view prefix,
                      std::span<const PlexoAttribute> attributes,
                      std::u16string_view namespace_text) override;
  int OnEndElement(std::u16string_view name, std::u16string_view prefix) override;
  void OnCharacterData(std::u16string_view text) override;
  void Abandon() override;

  void SetConverterHost(IPlexoConverterHost* host) { converter_host_ = host; }
  // Bytes this conversion holds in frames and text now.
  size_t HeldBytes() const { return held_; }
  // Set once the root's _UNICODE_PAGE evaluated to 1.
  bool UnicodePage() const { return unicode_page_; }
  // The document's root element as it arrived ("prefix:name"; empty before it), and whether
  // the table maps it: the form's root, or an element the table's description names.
  const std::u16string& RootName() const { return root_name_; }
  bool RootMapped() const { return root_mapped_; }
  IPlexoActiveStyle* Style() const { return style_.get(); }

  // Evaluates "@/Decode[...]" text as a desc value: the result text, or the evaluator's
  // message on an error.
  const std::u16string& EvaluateDecode(std::u16string_view text);

 private:
  // One expanded item: views into the attributes, the table, the decode results or owned_.
  struct OutItem {
    std::u16string_view name;
    std::u16string_view value;
    bool has_value = false;
    WCHAR assign = 0;
  };
  // Where expanded items go: start records of a frame, or text rendered for placing.
  struct ItemTarget {
    CElementFrame* frame = nullptr;
    std::u16string* text = nullptr;
  };
  struct Attr {
    std::u16string_view name;
    std::u16string_view value;
  };
  enum Mode { kStartMode, kDescMode, kEndMode };
  // What each open start tag was, so that its end tag takes the same road.
  enum TagKind : uint8_t {
    kTagRoot,
    kTagMapped,
    kTagPassed,
    kTagPassedRaw,  // a passed-through script or style element
    kTagDropped,
    kTagNestedRoot
  };

  void BeginForm(std::span<const PlexoAttribute> attributes);
  void EndForm();
  void StartTag(std::u16string_view name, std::u16string_view prefix,
                std::span<const PlexoAttribute> attributes, std::u16string_view namespace_text,
                bool added_by_style);
  int EndTag(std::u16string_view name, std::u16string_view prefix);
  void PassStartTag(std::u16string_view name, std::u16string_view prefix,
                    std::span<const PlexoAttribute> attributes, std::u16string_view namespace_text);
  void Write(std::u16string_view text);
  void Write(const std::u16string& text);
  void AddText(std::u16string_view text);

  // An element's attributes with the PathHash of each name, computed once per element, and
  // the number of their names (elements named alike in a row share it).
  struct AttrsOf {
    std::span<const PlexoAttribute> attributes;
    std::span<const uint64_t> hashes;
    uint64_t names = 0;
  };
  struct ListName {
    uint64_t hash;
    std::u16string_view name;
  };
  void ApplyDesc(CElementFrame* frame, PathTreeNode* node, Mode mode, AttrsOf attrs);
  void ApplyStyleDesc(CElementFrame* frame, PathTreeNode* node, const PlexMapDesc& desc,
                      AttrsOf attrs);
  // A desc's LIST names, and an open-addressed table of them by hash (index + 1; 0 empty).
  struct ListNames {
    std::vector<ListName> names;
    std::vector<uint32_t> slots;
    // Which attributes the desc kept last (a bit for each of the first 32), for attributes
    // of that number of names (0: none yet).
    mutable uint64_t kept_names = 0;
    mutable uint32_t kept_mask = 0;
  };
  // Whether a desc keeps an attribute (its LIST, or INVERTLIST, names it). `list`: the
  // desc's LIST names (read only when the desc has a LIST).
  bool Kept(const ListNames* list, const PlexMapDesc& desc, std::u16string_view name,
            uint64_t hash);
  const ListNames& ListOf(PathTreeNode* node);
  void ExpandItems(CElementFrame* frame, const PlexMapDesc& desc, std::span<const Attr> kept,
                   const Attr* current, const ItemTarget& to);
  void Put(const ItemTarget& to, const PlexMapDesc& desc, const OutItem& item);
  // Keeps a made text until the running desc is done; a view of it.
  std::u16string_view Own(std::u16string&& text);
  // Render buffers, a stack (a style desc renders while elements it adds apply theirs).
  std::u16string& TakeRenderBuffer();
  void GiveRenderBuffer();
  bool ValuePart(CElementFrame* frame, const PlexMapTextItem& item, const Attr& attr,
                 std::span<const Attr> kept, OutItem* out);
  bool LiteralItem(CElementFrame* frame, const PlexMapTextItem& item, std::span<const Attr> kept,
                   const Attr* current, OutItem* out);
  void Place(CElementFrame* frame, const PlexMapDesc& desc, Mode mode, std::u16string_view text);

  CElementFrame* WalkPath(CElementFrame* from, std::u16string_view path,
                          std::u16string_view* last) const;
  std::optional<std::u16string> ReadPath(CElementFrame* from, std::u16string_view path) const;
  void AppendPath(CElementFrame* from, std::u16string_view path, std::u16string_view text);
  std::u16string StyleDataString(bool html) const;
  int StyleDataCount() const;
  bool StartOpensRawText(const CElementFrame& frame);
  // Whether character data in the frame is script or style sheet, kept unescaped.
  bool RawText(CElementFrame* frame);

  void Emit(CElementFrame* frame, std::u16string* parent_text, bool consume);
  size_t EmitOpen(const CElementFrame& frame, std::u16string& out) const;
  size_t ValueLeftOpen(CElementFrame* frame, std::u16string_view out, size_t open_at,
                       size_t star_at);
  void EmitChild(CElementFrame* frame, CElementFrame* child, std::u16string& out, bool consume);
  void EmitClose(CElementFrame* frame, std::u16string& out,
                 size_t value_from = std::u16string::npos);
  void CloseFrame(CElementFrame* frame);
  bool CanWriteAhead(const CElementFrame& frame) const;
  void OpenAhead(CElementFrame* frame);
  bool CloseAhead(CElementFrame* frame);
  void TakePlacement(std::vector<std::pair<std::u16string, CPlacementEntry>>& map,
                     std::u16string_view name, std::u16string& out);
  void WriteStream(bool all);
  void FlushRoot();
  int LoadNestedDocument(CElementFrame* frame);

  std::u16string DefineString(std::u16string_view name) const;
  CDecodeEvaluator& Decoder();
  // Counts bytes the conversion now holds; past a limit it stops with a parse error and
  // frees its frames. False once stopped.
  bool Charge(size_t bytes);
  // Charge where a step of the process-wide count or of the resident check is due, or a bound
  // is reached.
  bool ChargeStep(size_t bytes);
  void Recharge(const CElementFrame* frame, size_t text_chars);
  void ReleaseHeld();
  // Gives back bytes the conversion no longer holds.
  void Uncharge(size_t bytes);

  // Hashes and compares text views, so that a lookup by view makes no copy.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const {
      return std::hash<std::u16string_view>()(text);
    }
  };

  CPathTree* table_ = nullptr;
  const PlexMapPathNames* path_names_ = nullptr;  // null: every frame waits for its root
  plat::CComPtr<CPlexoActiveStyle> style_;
  PathTreeNode* description_ = nullptr;
  PathTreeNode* current_node_ = nullptr;
  // Declared before the frames: they go back to it when the converter is destroyed.
  CElementFramePool frame_pool_;
  CElementFramePtr root_frame_;
  CElementFrame* current_frame_ = nullptr;
  CPlexoDocument* document_ = nullptr;
  IPlexoConverterHost* converter_host_ = nullptr;
  std::vector<PathTreeNode*> node_stack_;
  std::vector<TagKind> tag_stack_;
  std::u16string work_;
  // Text of frames written ahead gathers in work_ and goes to the writer in blocks.
  std::u16string prefix_;
  std::u16string last_;
  std::u16string deferred_;
  std::u16string overlap_prefix_;
  std::u16string overlap_suffix_;
  bool overlap_on_ = false;
  std::u16string style_attr_name_;
  std::u16string style_element_ = u"style";
  int style_depth_ = 0;
  std::vector<std::pair<std::u16string, std::u16string>> root_attributes_;
  bool unicode_page_ = false;
  std::u16string root_name_;
  bool root_mapped_ = false;
  std::unique_ptr<CDecodeEvaluator> decoder_;
  size_t held_ = 0;
  size_t published_ = 0;  // the part of held_ counted process-wide
  size_t max_bytes_ = plat::settings::kFormMaxBytesDefault;
  size_t total_bytes_ = kPlexoDefaultTotalBytes;
  size_t max_depth_ = kPlexoDefaultMaxDepth;
  bool over_limit_ = false;
  size_t resident_check_at_ = kPlexoResidentCheckBytes;  // held_ at which it is read next
  std::unordered_map<std::u16string, std::u16string, TextHash, std::equal_to<>> decode_results_;
  // The LIST names of each desc node met so far (the table does not change while it is bound).
  std::unordered_map<const PathTreeNode*, ListNames> lists_;
  std::array<std::pair<const PathTreeNode*, const ListNames*>, 64> recent_lists_{};
  // Element names looked up lately in the table, by the node they were looked up from.
  struct ElementLookup {
    const PathTreeNode* from = nullptr;
    std::u16string name;
    PathTreeNode* node = nullptr;
    bool known = false;
  };
  std::array<ElementLookup, 32> element_lookups_{};
  // The attribute name last seen at each place of a start tag, and its PathHash.
  std::vector<std::pair<std::u16string, uint64_t>> attribute_hashes_;
  size_t last_attribute_count_ = 0;
  uint64_t attribute_names_ = 1;  // changes whenever a start tag names its attributes anew
  // The text a style desc made from the collected style data, when it made it from that data
  // alone (no paths, no DECODE, no added elements): elements alike in a row (a grid's
  // columns) get it again without expanding the items once more.
  struct StyleDescText {
    const PathTreeNode* node = nullptr;
    const void* store = nullptr;
    uint64_t version = 0;
    std::u16string text;
  };
  std::array<StyleDescText, 8> style_texts_{};
  bool form_open_ = false;
  int events_count_ = 0;
  int raw_passed_ = 0;  // open passed-through script and style elements
  int nested_depth_ = 0;
  // Nested documents loaded so far by the document at each depth.
  std::array<int, kPlexoMaxNestedDocuments + 1> nested_count_{};
  size_t nested_base_ = 0;  // tag depth at which the running nested document began
  size_t placement_number_ = 0;
  // Texts made while expanding descs (deque: views stay valid as it grows), slots in use.
  std::deque<std::u16string> owned_;
  size_t owned_used_ = 0;
  std::deque<std::u16string> render_pool_;
  size_t render_used_ = 0;
  // A start desc writing its records: ReadPath sees this frame's records before that index.
  const CElementFrame* hidden_frame_ = nullptr;
  size_t hidden_from_ = 0;
  std::u16string markup_;   // a start's markup, joined where a tag name spans two pieces
  std::u16string escaped_;  // character data escaped for the page
  // Where the text written inside an attribute value a start left open has its quotes.
  std::vector<size_t> quote_places_;
};
