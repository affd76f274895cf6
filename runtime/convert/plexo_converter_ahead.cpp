// The form converter's early-writing rules: which mapped elements may go to the page while
// they are open or as soon as they close, so that a large element (a components element of
// thousands of controls, a dataset's inline rows) is held as text rather than as frames.
#include <string>

#include "runtime/convert/markup_scan.h"
#include "runtime/convert/plexo_converter.h"
#include "support/ascii.h"

namespace {

// A closed frame below a child of the root is written out early only when it collected
// this much.
constexpr size_t kRenderDeepBytes = 256 * 1024;
// Names compared often, as views (a view compares its length first).
constexpr std::u16string_view kScriptName = u"script";
constexpr std::u16string_view kModuleScriptsName = u"module-scripts";
constexpr std::u16string_view kEventsName = u"events";

}  // namespace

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
