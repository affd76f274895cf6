// The form converter's output: quoting of values, a frame written depth first with its
// placements, the written-ahead text handed to the writer in blocks, and a top-level element
// written when it closes.
#include <cstring>
#include <string>

#include "runtime/convert/markup_scan.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_converter_shared.h"
#include "runtime/convert/script_scan.h"
#include "support/ascii.h"

using plexo_convert::kKeptWorkChars;
using plexo_convert::SingleAutoBare;

namespace {

// A top-level frame written as its children close goes to the writer in pieces of about
// this many characters.
constexpr size_t kStreamChars = 32 * 1024;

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

}  // namespace

namespace plexo_convert {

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

}  // namespace plexo_convert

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
