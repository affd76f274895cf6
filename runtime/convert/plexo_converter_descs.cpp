// The form converter's descs and paths: a mapped element's descs expand their items over the
// element's kept attributes into start records, start text, end text and placements, and
// "@/..." paths read and extend the frames collected so far.
#include <bit>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/dispatch.h"
#include "platform/sys/diagnostics.h"
#include "runtime/convert/markup_scan.h"
#include "runtime/convert/plexo_converter.h"
#include "runtime/convert/plexo_converter_shared.h"
#include "support/ascii.h"

using plexo_convert::IsDecode;
using plexo_convert::IsPathLike;
using plexo_convert::kInlineAttrs;
using plexo_convert::kKeptWorkChars;
using plexo_convert::SingleAutoBare;

namespace {

constexpr std::u16string_view kStarName = u"$*name";

// Copies the text to `to`; where it ends.
char16_t* CopyUnits(char16_t* to, std::u16string_view text) {
  if (!text.empty()) std::memcpy(to, text.data(), text.size() * sizeof(char16_t));
  return to + text.size();
}

}  // namespace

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
