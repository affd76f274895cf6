// The column nodes, the column tree, and the Format round trip through them.
#include "grid/proppage/column_tree.h"

#include <algorithm>

#include "common/tag_markup.h"
#include "common/wide_string.h"
#include "platform/com/bstr.h"
#include "support/ascii.h"

namespace {

using support::EqualNoCaseAscii;

constexpr std::u16string_view kTags[] = {u"C", u"FC", u"F", u"G", u"FG", u"X", u"FX", u"R"};

// The node table: the keys a record may spell (A to Z folded) and the field they fill.
struct Key {
  std::u16string_view key;
  std::u16string CColumnNode::*field;
};
constexpr Key kKeys[] = {
    {u"ALIGN", &CColumnNode::align},
    {u"BGCOLOR", &CColumnNode::bg_color},
    {u"CHECKBOXTEXT", &CColumnNode::check_box_text},
    {u"COLOR", &CColumnNode::color},
    {u"TEXTCOLOR", &CColumnNode::color},
    {u"CURSOR", &CColumnNode::cursor},
    {u"CURSORTYPE", &CColumnNode::cursor},
    {u"POINTER", &CColumnNode::cursor},
    {u"DATA", &CColumnNode::data},
    {u"DEC", &CColumnNode::dec},
    {u"EDIT", &CColumnNode::edit},
    {u"EDITSTYLE", &CColumnNode::edit_style},
    {u"FONTSTYLE", &CColumnNode::font_style},
    {u"HEADALIGN", &CColumnNode::head_align},
    {u"HEADBGCOLOR", &CColumnNode::head_bg_color},
    {u"HEADCOLOR", &CColumnNode::head_color},
    {u"ID", &CColumnNode::id},
    {u"LISTCOUNT", &CColumnNode::list_count},
    {u"MASK", &CColumnNode::mask},
    {u"DISPMASK", &CColumnNode::mask},
    {u"NAME", &CColumnNode::name},
    {u"TITLE", &CColumnNode::name},
    {u"NAMEMASK", &CColumnNode::name_mask},
    {u"SUBBGCOLOR", &CColumnNode::sub_bg_color},
    {u"SUBCOLOR", &CColumnNode::sub_color},
    {u"SUBSUMTEXT", &CColumnNode::sub_sum_text},
    {u"SUMBGCOLOR", &CColumnNode::sum_bg_color},
    {u"SUMCOLOR", &CColumnNode::sum_color},
    {u"SUMTEXT", &CColumnNode::sum_text},
    {u"SUPPRESS", &CColumnNode::suppress},
    {u"VALUE", &CColumnNode::value},
    {u"WIDTH", &CColumnNode::width},
    {u"SIZE", &CColumnNode::width},
    {u"LANGUAGE", &CColumnNode::language},
    {u"SORT", &CColumnNode::sort},
};
// The keys a group record uses; its other attributes are kept as read.
constexpr std::u16string_view kGroupKeys[] = {u"NAME", u"TITLE", u"HEADALIGN", u"HEADBGCOLOR",
                                              u"HEADCOLOR"};

bool IsSeparatorChar(char16_t c) {
  return c == u',' || c == u'/' || c == u':' || c == u';' || c == u'<' || c == u'=' || c == u'>';
}

std::u16string Quoted(std::u16string_view value) {
  // Single quotes hold a text without quotes or backslashes of its own as it is; anything
  // else goes in double quotes with its double quotes and backslashes escaped.
  if (value.find_first_of(u"'\"\\") == std::u16string_view::npos) {
    return u"'" + std::u16string(value) + u"'";
  }
  std::u16string out = u"\"";
  for (char16_t c : value) {
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  return out + u"\"";
}

void Append(std::u16string* text, std::u16string_view key, std::u16string_view value) {
  *text += u" ";
  *text += key;
  *text += u"=";
  *text += QuoteFormatValue(value);
}

// An attribute unless it holds its default (A to Z folded).
void AppendUnless(std::u16string* text, std::u16string_view key, std::u16string_view value,
                  std::u16string_view omitted) {
  if (!value.empty() && !EqualNoCaseAscii(value, omitted)) Append(text, key, value);
}

void AppendKept(std::u16string* text, const CColumnNode& node) {
  for (const auto& [key, value] : node.kept) {
    *text += u" ";
    *text += QuoteFormatValue(key);
    if (value) {
      *text += u"=";
      *text += QuoteFormatValue(*value);
    }
  }
}

std::u16string Cut(std::u16string text) {
  if (text.size() > CColumnTree::kMaxLabelCharsForTree)
    text.resize(CColumnTree::kMaxLabelCharsForTree);
  return text;
}

}  // namespace

std::u16string QuoteFormatValue(std::u16string_view value) {
  if (value.empty()) return u"''";
  // A brace block is one token of the tokenizer, braces and all.
  if (value.front() == u'{') {
    std::u16string copy(value);
    if (FindMatchingBracketW(copy.c_str(), 0) == static_cast<int>(value.size()) - 1) return copy;
    return Quoted(value);  // a brace that opens no whole block would end the tokenizer's scan
  }
  bool plain = true;
  for (char16_t c : value) {
    if (support::IsCSpace(c) || IsSeparatorChar(c) || c == u'"' || c == u'\'' || c == u'\\')
      plain = false;
  }
  return plain ? std::u16string(value) : Quoted(value);
}

std::u16string_view CColumnNode::Tag(int kind) {
  return kind >= kColumn && kind <= kRepeatingGroup ? kTags[kind] : std::u16string_view();
}

int CColumnNode::KindOfTag(std::u16string_view tag) {
  for (int i = 0; i <= kRepeatingGroup; ++i) {
    if (EqualNoCaseAscii(tag, kTags[i])) return i;
  }
  return kNone;
}

bool CColumnNode::SetAttribute(std::u16string_view key, std::u16string_view text) {
  if (EqualNoCaseAscii(key, u"SHOW")) {
    if (EqualNoCaseAscii(text, u"false") || text == u"0") show = false;
    return true;
  }
  for (const Key& k : kKeys) {
    if (EqualNoCaseAscii(key, k.key)) {
      this->*k.field = std::u16string(text);
      return true;
    }
  }
  return false;
}

void CColumnNode::TakeColumnAttributes(const CColumnNode& from) {
  for (const Key& k : kKeys) this->*k.field = from.*k.field;
  show = from.show;
}

std::u16string CColumnNode::AttributesText() const {
  std::u16string text;
  if (IsColumnKind(kind)) {
    if (!name.empty()) Append(&text, u"Name", name);
    if (!id.empty()) Append(&text, u"ID", id);
    if (!align.empty()) Append(&text, u"Align", align);
    AppendUnless(&text, u"BgColor", bg_color, kDefaultBgColor);
    if (!show) text += u" Show=FALSE";
    if (!check_box_text.empty()) Append(&text, u"CheckBoxText", check_box_text);
    AppendUnless(&text, u"Color", color, kDefaultColor);
    if (!cursor.empty()) Append(&text, u"Cursor", cursor);
    // Data is always written between quotes, as the page has always written it.
    if (!data.empty())
      text += u" Data=" +
              (QuoteFormatValue(data).front() == u'"' ? QuoteFormatValue(data) : Quoted(data));
    const std::pair<std::u16string_view, const std::u16string*> middle[] = {
        {u"Dec", &dec},
        {u"Edit", &edit},
        {u"EditStyle", &edit_style},
        {u"FontStyle", &font_style},
        {u"HeadAlign", &head_align}};
    for (auto [key, value] : middle) {
      if (!value->empty()) Append(&text, key, *value);
    }
    AppendUnless(&text, u"HeadBgColor", head_bg_color, kDefaultFaceColor);
    AppendUnless(&text, u"HeadColor", head_color, kDefaultColor);
    const std::pair<std::u16string_view, const std::u16string*> next[] = {
        {u"language", &language},
        {u"ListCount", &list_count},
        {u"Mask", &mask},
        {u"NameMask", &name_mask}};
    for (auto [key, value] : next) {
      if (!value->empty()) Append(&text, key, *value);
    }
    AppendUnless(&text, u"SubBgColor", sub_bg_color, kDefaultColor);
    AppendUnless(&text, u"SubColor", sub_color, kDefaultColor);
    if (!sub_sum_text.empty()) Append(&text, u"SubSumText", sub_sum_text);
    AppendUnless(&text, u"SumBgColor", sum_bg_color, kDefaultFaceColor);
    AppendUnless(&text, u"SumColor", sum_color, kDefaultColor);
    const std::pair<std::u16string_view, const std::u16string*> last[] = {
        {u"SumText", &sum_text}, {u"Suppress", &suppress}, {u"Value", &value}, {u"Width", &width}};
    for (auto [key, v] : last) {
      if (!v->empty()) Append(&text, key, *v);
    }
    if (EqualNoCaseAscii(sort, u"true")) Append(&text, u"Sort", sort);
  } else if (IsGroupKind(kind)) {
    if (!name.empty()) Append(&text, u"Name", name);
    AppendUnless(&text, u"HeadAlign", head_align, u"center");
    AppendUnless(&text, u"HeadBgColor", head_bg_color, kDefaultFaceColor);
    AppendUnless(&text, u"HeadColor", head_color, kDefaultColor);
  }
  AppendKept(&text, *this);
  return text;
}

std::u16string NodeLabel(const CColumnNode& node, LabelForm form) {
  if (node.kind == CColumnNode::kOther) return Cut(u"<" + node.other_tag + u">");
  std::u16string tag = u"<" + std::u16string(CColumnNode::Tag(node.kind)) + u">";
  if (node.kind == CColumnNode::kRepeatingGroup) return tag;
  const bool read = form == LabelForm::kRead;
  std::u16string label = tag + (read ? u" name=" : u" Name=") + node.name;
  if (CColumnNode::IsColumnKind(node.kind)) {
    if (!read) {
      label += (form == LabelForm::kMade ? u" Id=" : u" ID=") + node.id;
    } else if (!node.id.empty()) {
      label += u" id=" + node.id;
    }
  }
  return Cut(std::move(label));
}

// ---- The tree ----

CColumnTree::CColumnTree() { DeleteAll(); }

void CColumnTree::DeleteAll() {
  items_.clear();
  root_ = kNoItem;
  selection_ = kNoItem;
}

CColumnTree::Item CColumnTree::Insert(Item parent, Item after, std::u16string text, int data) {
  if (parent != kNoItem && !Exists(parent)) return kNoItem;
  Item item = next_++;
  Entry entry;
  entry.parent = parent;
  entry.text = Cut(std::move(text));
  entry.data = data;
  items_[item] = std::move(entry);
  if (parent == kNoItem) {
    root_ = item;
    return item;
  }
  auto& siblings = items_[parent].children;
  if (after == kFirst) {
    siblings.insert(siblings.begin(), item);
  } else {
    auto at = std::find(siblings.begin(), siblings.end(), after);
    siblings.insert(at == siblings.end() ? siblings.end() : at + 1, item);
  }
  return item;
}

void CColumnTree::Delete(Item item) {
  auto found = items_.find(item);
  if (found == items_.end()) return;
  for (Item child : std::vector<Item>(found->second.children)) Delete(child);
  Item parent = found->second.parent;
  if (parent != kNoItem) {
    auto& siblings = items_[parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
  }
  items_.erase(item);
  if (item == root_) root_ = kNoItem;
  if (selection_ == item) {
    selection_ = kNoItem;
    if (on_select_) on_select_(kNoItem);
  }
}

CColumnTree::Item CColumnTree::Parent(Item item) const {
  auto found = items_.find(item);
  return found == items_.end() ? kNoItem : found->second.parent;
}

std::vector<CColumnTree::Item> CColumnTree::Children(Item item) const {
  auto found = items_.find(item);
  return found == items_.end() ? std::vector<Item>{} : found->second.children;
}

CColumnTree::Item CColumnTree::PreviousSibling(Item item) const {
  std::vector<Item> siblings = Children(Parent(item));
  auto at = std::find(siblings.begin(), siblings.end(), item);
  return at == siblings.end() || at == siblings.begin() ? kNoItem : *(at - 1);
}

CColumnTree::Item CColumnTree::NextSibling(Item item) const {
  std::vector<Item> siblings = Children(Parent(item));
  auto at = std::find(siblings.begin(), siblings.end(), item);
  return at == siblings.end() || at + 1 == siblings.end() ? kNoItem : *(at + 1);
}

const std::u16string& CColumnTree::Text(Item item) const {
  static const std::u16string none;
  auto found = items_.find(item);
  return found == items_.end() ? none : found->second.text;
}

void CColumnTree::SetText(Item item, std::u16string text) {
  if (Exists(item)) items_[item].text = Cut(std::move(text));
}

int CColumnTree::Data(Item item) const {
  auto found = items_.find(item);
  return found == items_.end() ? -1 : found->second.data;
}

void CColumnTree::SetExpanded(Item item, bool expanded) {
  if (Exists(item)) items_[item].expanded = expanded;
}

bool CColumnTree::Expanded(Item item) const {
  auto found = items_.find(item);
  return found != items_.end() && found->second.expanded;
}

void CColumnTree::Select(Item item) {
  if (!Exists(item)) return;
  selection_ = item;
  if (on_select_) on_select_(item);
}

// ---- The round trip ----

CColumnTree::Item BuildColumnTree(std::u16string_view format, CColumnTree* tree,
                                  std::vector<CColumnNode>* nodes) {
  CTagItemArray items;
  std::u16string text(format);
  ParseTagMarkup(items, text.c_str());
  tree->DeleteAll();
  const CColumnTree::Item root =
      tree->Insert(CColumnTree::kNoItem, CColumnTree::kLast, u"Column Format", -1);
  std::vector<CColumnTree::Item> open{root};
  int closes = 0;
  const int count = items.GetCount();
  for (int i = 0; i < count; ++i) {
    const CTagItem& item = *items[i];
    if (item.kind == CTagItem::kCloseTag) {
      ++closes;
      continue;
    }
    if (item.kind != CTagItem::kOpenTag) continue;
    // Each close tag since the last record ends the innermost open one, whatever its name.
    for (; closes > 0 && open.size() > 1; --closes) open.pop_back();
    closes = 0;
    CColumnNode node;
    const std::u16string tag(plat::BstrView(item.name));
    if (tag.empty()) continue;  // no record without a tag name
    node.kind = CColumnNode::KindOfTag(tag);
    if (node.kind == CColumnNode::kNone) {
      node.kind = CColumnNode::kOther;
      node.other_tag = tag;
    }
    // The attributes that follow the tag.
    int j = i + 1;
    for (; j < count && items[j]->kind == CTagItem::kAttribute; ++j) {
      const CTagItem& attribute = *items[j];
      std::u16string key(plat::BstrView(attribute.name));
      if (!attribute.value) {
        node.kept.emplace_back(std::move(key), std::nullopt);
        continue;
      }
      std::u16string_view value = plat::BstrView(attribute.value);
      bool used = false;
      if (CColumnNode::IsColumnKind(node.kind)) {
        used = node.SetAttribute(key, value);
      } else if (CColumnNode::IsGroupKind(node.kind)) {
        for (std::u16string_view group_key : kGroupKeys) {
          if (support::EqualNoCaseAscii(key, group_key)) used = node.SetAttribute(key, value);
        }
      }
      if (!used) node.kept.emplace_back(std::move(key), std::u16string(value));
    }
    // The label names the first "name" and "id" up to the next record (close tags included).
    CColumnNode label_source;
    label_source.kind = node.kind;
    label_source.other_tag = node.other_tag;
    bool have_name = false, have_id = false;
    for (int k = i + 1; k < count && items[k]->kind != CTagItem::kOpenTag; ++k) {
      if (items[k]->kind != CTagItem::kAttribute || !items[k]->value) continue;
      std::u16string_view key = plat::BstrView(items[k]->name);
      if (!have_name && EqualNoCaseAscii(key, u"name")) {
        label_source.name = std::u16string(plat::BstrView(items[k]->value));
        have_name = true;
      } else if (!have_id && EqualNoCaseAscii(key, u"id")) {
        label_source.id = std::u16string(plat::BstrView(items[k]->value));
        have_id = true;
      }
    }
    nodes->push_back(std::move(node));
    const int index = static_cast<int>(nodes->size()) - 1;
    CColumnTree::Item added = tree->Insert(open.back(), CColumnTree::kLast,
                                           NodeLabel(label_source, LabelForm::kRead), index);
    tree->SetExpanded(added, (*nodes)[static_cast<size_t>(index)].kind != CColumnNode::kColumn);
    open.push_back(added);
    i = j - 1;
  }
  tree->Select(root);
  return root;
}

namespace {

void WriteItem(const CColumnTree& tree, const std::vector<CColumnNode>& nodes,
               CColumnTree::Item item, std::u16string* text) {
  const int index = tree.Data(item);
  const CColumnNode* node = index >= 0 && static_cast<size_t>(index) < nodes.size()
                                ? &nodes[static_cast<size_t>(index)]
                                : nullptr;
  std::u16string tag;
  if (node && node->kind == CColumnNode::kOther) {
    // A tag of another record is written so that the tokenizer reads it back whole.
    tag = QuoteFormatValue(node->other_tag);
  } else if (node) {
    tag = std::u16string(CColumnNode::Tag(node->kind));
  }
  if (!tag.empty()) *text += u" <" + tag + u">" + node->AttributesText();
  for (CColumnTree::Item child : tree.Children(item)) WriteItem(tree, nodes, child, text);
  if (!tag.empty()) *text += u" </" + tag + u">";
}

}  // namespace

std::u16string WriteFormatFromTree(const CColumnTree& tree, const std::vector<CColumnNode>& nodes) {
  std::u16string text;
  for (CColumnTree::Item child : tree.Children(tree.Root())) WriteItem(tree, nodes, child, &text);
  return text;
}
