// The column page's view of the grid's Format: one column node per record, in a tree whose
// single top item is the root "Column Format", read from the Format text and written back
// into it. The page handles the attributes of its node table; whatever else a record holds
// (other keys, the keys a group or repeating record does not use) and records of other tags
// travel through the tree unchanged, so editing some columns never loses the rest of the
// Format. Values are quoted where the Format's tokenizer would otherwise cut them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The default colours of a node, also the values the writer leaves out.
inline constexpr std::u16string_view kDefaultBgColor = u"#ffffff";
inline constexpr std::u16string_view kDefaultColor = u"#000000";
inline constexpr std::u16string_view kDefaultFaceColor = u"#ece9d8";  // header and sum backs

class CColumnNode {
 public:
  enum Kind : int {
    kNone = -1,
    kColumn = 0,
    kFixedColumn = 1,
    kFirstColumn = 2,
    kGroup = 3,
    kFixedGroup = 4,
    kExtendedGroup = 5,
    kFixedExtendedGroup = 6,
    kRepeatingGroup = 7,
    kOther = 8,  // a record of a tag the page does not edit, kept as it is
  };
  static bool IsColumnKind(int kind) { return kind >= kColumn && kind <= kFirstColumn; }
  static bool IsGroupKind(int kind) { return kind >= kGroup && kind <= kFixedExtendedGroup; }
  // The tag of a kind ("C", "FC", ...); empty for kNone and kOther.
  static std::u16string_view Tag(int kind);
  // The kind of a tag (A to Z folded); kNone for another tag.
  static int KindOfTag(std::u16string_view tag);

  std::u16string align, bg_color{kDefaultBgColor}, check_box_text, color{kDefaultColor}, cursor,
      data, dec, edit, edit_style, font_style, head_align, head_bg_color{kDefaultFaceColor},
      head_color{kDefaultColor}, id, list_count, mask, name, name_mask;
  bool show = true;
  std::u16string sub_bg_color{kDefaultColor}, sub_color{kDefaultColor}, sub_sum_text,
      sum_bg_color{kDefaultFaceColor}, sum_color{kDefaultColor}, sum_text, suppress, value, width,
      language, sort;
  int kind = kNone;
  // A kOther record's tag as written.
  std::u16string other_tag;
  // Attributes kept as read, in their order (a value of none: an attribute without "=").
  std::vector<std::pair<std::u16string, std::optional<std::u16string>>> kept;

  // Stores a Format attribute by the node table; false for a key outside it.
  bool SetAttribute(std::u16string_view key, std::u16string_view value);
  // The page's own attribute setter for column nodes (29 strings and the flag) from another.
  void TakeColumnAttributes(const CColumnNode& from);
  // " Name=... ID=..." as the writer puts it after the tag.
  std::u16string AttributesText() const;
};

// Quotes a value when the Format's tokenizer would not read it back whole.
std::u16string QuoteFormatValue(std::u16string_view value);

// The column tree: items with a parent, ordered children, a label and item data (the node's
// index in the node vector, -1 for the root). The same calls a tree-view control answers
// (insert, delete, select, get and set an item, next item); selecting tells the owner.
class CColumnTree {
 public:
  using Item = int;
  static constexpr Item kNoItem = 0;
  static constexpr Item kLast = -1;                     // insert as the last child
  static constexpr Item kFirst = -2;                    // insert as the first child
  static constexpr size_t kMaxLabelCharsForTree = 255;  // the tree item's text buffer

  CColumnTree();
  void DeleteAll();
  Item Root() const { return root_; }
  // Inserts under parent after `after` (kFirst, kLast or a child of parent).
  Item Insert(Item parent, Item after, std::u16string text, int data);
  void Delete(Item item);  // with everything under it
  Item Parent(Item item) const;
  std::vector<Item> Children(Item item) const;
  Item PreviousSibling(Item item) const;
  Item NextSibling(Item item) const;
  const std::u16string& Text(Item item) const;
  void SetText(Item item, std::u16string text);
  int Data(Item item) const;
  void SetExpanded(Item item, bool expanded);
  bool Expanded(Item item) const;
  bool Exists(Item item) const { return items_.count(item) != 0; }
  Item Selection() const { return selection_; }
  void Select(Item item);
  // Told after every change of the selection (as TVN_SELCHANGED).
  void OnSelectionChanged(std::function<void(Item)> handler) { on_select_ = std::move(handler); }

 private:
  struct Entry {
    Item parent = kNoItem;
    std::vector<Item> children;
    std::u16string text;
    int data = -1;
    bool expanded = false;
  };
  std::map<Item, Entry> items_;
  Item root_ = kNoItem;
  Item next_ = 1;
  Item selection_ = kNoItem;
  std::function<void(Item)> on_select_;
};

// Labels of tree items. From the Format: "<C> name=" + name [+ " id=" + id]; made by the page
// "<C> Name=" + name + " Id=" + id; relabelled by Modify "<C> Name=" + name + " ID=" + id.
enum class LabelForm { kRead, kMade, kModified };
std::u16string NodeLabel(const CColumnNode& node, LabelForm form);

// Reads the Format into the tree (emptied first, then the root item) and the node vector
// (nodes appended). Answers the root item.
CColumnTree::Item BuildColumnTree(std::u16string_view format, CColumnTree* tree,
                                  std::vector<CColumnNode>* nodes);
// Writes the tree's records in tree order; a tree with only the root gives an empty text.
std::u16string WriteFormatFromTree(const CColumnTree& tree, const std::vector<CColumnNode>& nodes);
