// The combo's item model: the builds from a list text in both style families, the text
// languages (quotes, blanks, search columns, formats), pattern formatting, the builds from a
// dataset and the sort by text and by number, and the bounds on formats and search columns.
#include "listctl/combo/combo_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"

// A model text as gtest shows it on a failure: its characters (those beyond ASCII as "?").
void PrintTo(const ComboText& text, std::ostream* out) {
  *out << '"';
  for (char16_t c : text.view()) *out << (c < 0x80 ? static_cast<char>(c) : '?');
  *out << '"';
}

namespace {

using Texts = std::vector<std::u16string>;

Texts SearchTexts(const CComboItems& items) {
  Texts out;
  for (const CComboItem* item : items.DisplayList()) out.emplace_back(item->search_text);
  return out;
}

Texts ValuesOf(const CComboItem& item) { return Texts(item.values.begin(), item.values.end()); }

ComboItemSettings Multi(std::u16string names, std::u16string list_format) {
  ComboItemSettings s;
  s.style = kComboMultiList;
  s.cb_data_columns = std::move(names);
  s.list_expr_format = std::move(list_format);
  return s;
}

TEST(FormatPatternTest, ValuesFillPercentSignsInOrder) {
  struct Case {
    std::u16string_view pattern;
    Texts values;
    std::u16string_view expected;
  };
  const Case kCases[] = {
      {u"[%] %", {u"01", u"North"}, u"[01] North"},
      {u"% - %", {u"01"}, u"01 - %"},            // a "%" after the last value is copied
      {u"\\% %", {u"01"}, u"% 01"},              // the backslash keeps "%" and uses no value
      {u"a\\\\b %", {u"x"}, u"a\\b x"},          // a backslash before a backslash
      {u"% \\", {u"x"}, u"x "},                  // a trailing backslash is dropped
      {u"", {u"x"}, u""},                        // an empty pattern gives nothing
      {u"no\\ values %", {}, u"no\\ values %"},  // no values: copied unchanged
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    EXPECT_EQ(FormatPattern(c.pattern, c.values), c.expected);
  }
}

TEST(FormatPatternTest, TextIsCutAt1023Characters) {
  std::u16string long_value(1500, u'x');
  std::u16string text = FormatPattern(u"[%]", {long_value});
  EXPECT_EQ(text.size(), kComboMaxFormattedText);
  EXPECT_EQ(text.front(), u'[');
  EXPECT_EQ(FormatPattern(std::u16string(2000, u'a'), {u"v"}).size(), kComboMaxFormattedText);
}

TEST(ComboItemsTest, MultiColumnItemsFromTheListText) {
  struct Case {
    const char* what;
    ComboItemSettings settings;
    std::u16string_view text;
    Texts shown;  // search texts of the shown items
    size_t loaded;
  };
  ComboItemSettings several = Multi(u"CODE,NAME", u"CODE,NAME");
  const Case kCases[] = {
      {"a field-count mismatch is dropped",
       Multi(u"CODE,NAME", u"CODE,NAME"),
       u"01^North,02^South,03",
       {u"01", u"02"},
       2},
      {"one name shows nothing", Multi(u"CODE", u"CODE"), u"01,02", {}, 2},
      {"no display column matched builds nothing", Multi(u"CODE,NAME", u"X,Y"), u"01^a", {}, 0},
      {"a quoted comma stays in its item",
       Multi(u"CODE,NAME", u"CODE,NAME"),
       u"01^\"North, upper\",02^South",
       {u"01", u"02"},
       2},
      {"items end at semicolons too",
       Multi(u"CODE; NAME", u"CODE, NAME"),
       u"01^a;02^b",
       {u"01", u"02"},
       2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CComboItems items;
    items.ParseItemText(c.settings, c.text);
    EXPECT_EQ(SearchTexts(items), c.shown);
    EXPECT_EQ(items.LoadList().size(), c.loaded);
  }
  CComboItems items;
  items.ParseItemText(Multi(u"CODE,NAME", u"CODE,NAME"), u"01^\"North, upper\"");
  ASSERT_EQ(items.DisplayList().size(), 1u);
  EXPECT_EQ(ValuesOf(*items.DisplayList()[0]), (Texts{u"01", u"North, upper"}));
  (void)several;
}

TEST(ComboItemsTest, DisplayColumnsTakeWidthsFormatsAndDataIndices) {
  CComboItems items;
  ComboItemSettings s = Multi(u"CODE,NAME,AREA", u"NAME^1, CODE^2^40, AREA^0^5^9");
  s.control_width = 300;
  items.ParseItemText(s, u"01^North^n");
  const auto& columns = items.Columns();
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].name, u"NAME");
  EXPECT_EQ(columns[0].data_index, 1);
  EXPECT_EQ(columns[0].format, 1);
  EXPECT_EQ(columns[0].width, 100);  // the control's width shared by the definitions
  EXPECT_EQ(columns[1].data_index, 0);
  EXPECT_EQ(columns[1].format, 2);
  EXPECT_EQ(columns[1].width, 40);
  EXPECT_EQ(columns[2].width, 0);  // more than three fields
  EXPECT_EQ(columns[2].format, 0);
  // Without SearchColumn the first display column is searched.
  EXPECT_EQ(items.SearchColumnIndex(), 1);
  EXPECT_EQ(items.DisplayList()[0]->search_text, u"North");
}

TEST(ComboItemsTest, SeveralSearchColumnsJoinTheirFields) {
  CComboItems items;
  items.SetSearchColumn(u"CODE NAME");
  EXPECT_TRUE(items.SeveralSearchColumns());
  ComboItemSettings s = Multi(u"CODE,NAME", u"CODE,NAME");
  items.ParseItemText(s, u"01^North,02^South");
  EXPECT_EQ(SearchTexts(items), (Texts{u"01,North", u"02,South"}));
  EXPECT_EQ(items.SearchColumnList(), (std::vector<int>{0, 1}));
}

TEST(ComboItemsTest, SearchColumnsStopAtTheirBound) {
  CComboItems items;
  std::u16string names, search, row;
  for (int i = 0; i < 40; ++i) {
    std::u16string n = u"C" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                       std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
    names += (i ? u"," : u"") + n;
    search += (i ? u" " : u"") + n;
    row += (i ? u"^" : u"") + std::u16string(1, u'x');
  }
  items.SetSearchColumn(search);
  items.ParseItemText(Multi(names, names), row);
  EXPECT_EQ(items.SearchColumnList().size(), static_cast<size_t>(kComboMaxSearchColumns));
  ASSERT_EQ(items.DisplayList().size(), 1u);
  EXPECT_EQ(items.DisplayList()[0]->search_text.size(), 31u * 2 - 1);
}

TEST(ComboItemsTest, SingleColumnItemsFormatTheirListText) {
  ComboItemSettings s;
  s.style = kComboSingleList;
  s.cb_data_columns = u"CODE,NAME";
  s.list_expr_format = u"[%] %, CODE, NAME";
  CComboItems items;
  items.ParseItemText(s, u"01^North,02^South,x");
  ASSERT_EQ(items.DisplayList().size(), 2u);
  EXPECT_EQ(items.DisplayList()[0]->list_text, u"[01]North");  // blanks are removed
  EXPECT_EQ(items.DisplayList()[1]->search_text, u"02");       // the first formatted column
  EXPECT_EQ(items.LoadList().size(), 2u);

  s.list_expr_format = u"% - %, NAME";  // one column for two signs
  items.ClearItems();
  items.ParseItemText(s, u"01^North");
  EXPECT_EQ(items.DisplayList()[0]->list_text, u"North-%");

  s.list_expr_format.clear();  // no list format, no items
  items.ClearItems();
  items.ParseItemText(s, u"01^North");
  EXPECT_TRUE(items.LoadList().empty());
}

TEST(ComboItemsTest, EditFormatMakesTheEntryText) {
  ComboItemSettings s = Multi(u"CODE,NAME", u"CODE,NAME");
  s.edit_expr_format = u"% (%);NAME;CODE";
  CComboItems items;
  items.ParseItemText(s, u"01^North");
  ASSERT_EQ(items.DisplayList().size(), 1u);
  EXPECT_EQ(items.DisplayList()[0]->edit_text, u"North (01)");
  EXPECT_EQ(items.EntryText(*items.DisplayList()[0]), u"North (01)");
}

TEST(ComboItemsTest, FormatsNameAtMostSixteenColumns) {
  ComboItemSettings s;
  s.style = kComboSingleList;
  std::u16string names, format = u"%%%%%%%%%%%%%%%%%%%%", row;
  for (int i = 0; i < 20; ++i) {
    std::u16string n = u"N" + std::u16string(1, static_cast<char16_t>(u'a' + i));
    names += (i ? u"," : u"") + n;
    format += u"," + n;
    row += (i ? u"^" : u"") + std::u16string(1, static_cast<char16_t>(u'a' + i));
  }
  s.cb_data_columns = names;
  s.list_expr_format = format;
  CComboItems items;
  items.ParseItemText(s, row);
  EXPECT_EQ(items.ListFormat().references, kComboMaxFormatColumns);
  ASSERT_EQ(items.DisplayList().size(), 1u);
  EXPECT_EQ(items.DisplayList()[0]->list_text, u"abcdefghijklmnop%%%%");
}

TEST(ComboItemsTest, SortByTextFoldsLetters) {
  ComboItemSettings s = Multi(u"CODE,NAME", u"CODE,NAME");
  s.sort = true;
  s.sort_column = u"name";
  CComboItems items;
  items.ParseItemText(s, u"1^beta,2^Alpha,3^10,4^2,5^alpha");
  Texts sorted;
  for (const CComboItem* item : items.DisplayList()) sorted.emplace_back(item->sort_text);
  EXPECT_EQ(sorted, (Texts{u"10", u"2", u"Alpha", u"alpha", u"beta"}));
}

// Parses the "code^name" list `text` sorted by NAME into `items`, and sorts `expected`
// (name, code) as the list should show: the stable order of the names folded A-Z only.
void SortByName(const std::u16string& text, CComboItems* items,
                std::vector<std::pair<std::u16string, std::u16string>>* expected) {
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  std::stable_sort(expected->begin(), expected->end(), [&](const auto& a, const auto& b) {
    return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(),
                                        b.first.end(),
                                        [&](char16_t x, char16_t y) { return fold(x) < fold(y); });
  });
  ComboItemSettings s = Multi(u"CODE,NAME", u"CODE,NAME");
  s.sort = true;
  s.sort_column = u"NAME";
  items->ParseItemText(s, text);
}

// Many items with names from a small alphabet (so that many share their first characters,
// or are equal, or are prefixes of one another), letters of both cases and characters beyond
// ASCII, after no stem or after stems as long as a key's characters and longer (so that long
// runs share them), or after stems of four and six characters with tails of at most one: the
// shown order is the A-Z folded order of the names, equal names in their list order.
TEST(ComboItemsTest, SortOfManyItemsIsTheFoldedOrderAndStable) {
  const std::u16string alphabet = u"aAbBzZ09\u00e9\u00c9\uac00\u4e00";
  struct Shape {
    std::vector<std::u16string> stems;
    uint32_t longest_tail;
  };
  const Shape shapes[] = {
      {{u""}, 6},
      {{u"", u"Cl", u"Clie", u"Client ", u"CLIENT 0", u"client 00000000 "}, 6},
      {{u"Clie", u"Client"}, 1},
  };
  for (const auto& [stems, longest_tail] : shapes) {
    SCOPED_TRACE(&stems - &shapes[0].stems);
    std::u16string text;
    std::vector<std::pair<std::u16string, std::u16string>> expected;  // name, code
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 3000; ++i) {
      std::u16string name = stems.size() > 1 ? stems[next() % stems.size()] : stems[0];
      for (uint32_t k = 0, length = next() % (longest_tail + 1); k < length; ++k)
        name.push_back(alphabet[next() % alphabet.size()]);
      if (name.empty()) name = u"x";  // an empty field would not stay a field
      const std::string digits = std::to_string(i);
      const std::u16string code(digits.begin(), digits.end());
      if (i) text += u',';
      text += code + u'^' + name;
      expected.emplace_back(name, code);
    }
    CComboItems items;
    SortByName(text, &items, &expected);
    ASSERT_EQ(items.DisplayList().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const CComboItem& item = *items.DisplayList()[i];
      ASSERT_EQ(item.values[1], expected[i].first) << i;
      ASSERT_EQ(item.values[0], expected[i].second) << i;
      ASSERT_EQ(std::u16string_view(items.SortedEntryTexts()[i]), items.EntryText(item)) << i;
    }
  }
}

// Lists of every count around the sort's short runs (16 keys) and a byte's values, whose
// names share no stem, a stem of four characters (the first key word), of six (the key's
// whole) or of twelve (a second round from the texts), with tails of a few letters of both
// cases: the shown order is the stable sort's of the folded names, by the sort here, and the
// entry texts follow their items. The same list sorted again by SortDisplay keeps it.
TEST(ComboItemsTest, SortOfEveryListSizeIsTheStableSortsOrder) {
  const std::u16string stems[] = {u"", u"Abcd", u"aBcDeF", u"abcdefGHIJKL"};
  const std::u16string alphabet = u"aAbB\u00e9";
  uint32_t seed = 99;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (const std::u16string& stem : stems) {
    for (size_t n : {1u, 2u, 15u, 16u, 17u, 18u, 33u, 34u, 255u, 257u, 700u}) {
      SCOPED_TRACE(testing::Message() << n << " items after a stem of " << stem.size());
      std::u16string text;
      std::vector<std::pair<std::u16string, std::u16string>> expected;  // name, code
      for (size_t i = 0; i < n; ++i) {
        std::u16string name = stem;
        for (uint32_t k = 0, length = next() % 4; k < length; ++k)
          name.push_back(alphabet[next() % alphabet.size()]);
        if (name.empty()) name = u"x";  // an empty field would not stay a field
        const std::string digits = std::to_string(i);
        if (i) text += u',';
        expected.emplace_back(name, std::u16string(digits.begin(), digits.end()));
        text += expected.back().second + u'^' + name;
      }
      CComboItems items;
      SortByName(text, &items, &expected);
      for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(items.DisplayList().size(), n);
        ASSERT_EQ(items.SortedEntryTexts().size(), n);
        for (size_t i = 0; i < n; ++i) {
          const CComboItem& item = *items.DisplayList()[i];
          ASSERT_EQ(item.values[0], expected[i].second) << i;
          ASSERT_EQ(std::u16string_view(items.SortedEntryTexts()[i]), items.EntryText(item)) << i;
        }
        items.SortDisplay();
      }
    }
  }
}

// A dataset control whose table the test fills.
class DataSetItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dataset_ = plat::MakeComObject<CLuDataSetU>();
    auto& t = dataset_->Table();
    for (auto [name, type] : {std::pair{u"CODE", CDataTable::kTypeString},
                              {u"NAME", CDataTable::kTypeString},
                              {u"RANK", CDataTable::kTypeInt}}) {
      plat::CComBSTR id(name);
      t.AddColumn(id, type, CDataTable::kKindNormal, 20, 0);
    }
    for (const char16_t* line : {u"10,North,10", u"2,south,2", u"33,East,33"})
      t.AppendRow(line, CDataTable::kRowNormal, 0);
  }
  plat::CComPtr<CLuDataSetU> dataset_;
};

TEST_F(DataSetItemsTest, SortByANumberColumnIsNumeric) {
  ComboItemSettings s = Multi(u"", u"CODE,NAME");
  s.sort = true;
  s.sort_column = u"RANK";
  CComboItems items;
  items.LoadItemsFromDataSet(s, dataset_.get());
  EXPECT_EQ(SearchTexts(items), (Texts{u"2", u"10", u"33"}));
  // The same values as text: "10" before "2".
  s.sort_column = u"CODE";
  items.ClearItems();
  items.LoadItemsFromDataSet(s, dataset_.get());
  EXPECT_EQ(SearchTexts(items), (Texts{u"10", u"2", u"33"}));
}

TEST_F(DataSetItemsTest, ColumnsAndFormatsResolveByColumnIds) {
  ComboItemSettings s = Multi(u"", u"NAME^0^80;CODE");
  s.header_column_name = u"Name";
  s.edit_expr_format = u"%-%;CODE;NAME";
  CComboItems items;
  items.SetSearchColumn(u"NAME");
  items.LoadItemsFromDataSet(s, dataset_.get());
  ASSERT_EQ(items.DisplayList().size(), 3u);
  EXPECT_EQ(items.Columns()[0].data_index, 2);
  EXPECT_EQ(ValuesOf(*items.DisplayList()[1]), (Texts{u"south", u"2"}));
  EXPECT_EQ(items.DisplayList()[1]->edit_text, u"2-south");
  EXPECT_EQ(items.HeaderCaptions(), (Texts{u"Name", u""}));

  // A display column the dataset does not have: no items.
  items.ClearItems();
  items.LoadItemsFromDataSet(Multi(u"", u"NAME,NOPE"), dataset_.get());
  EXPECT_TRUE(items.LoadList().empty());

  // Single column: the list format's ids fill the pattern; an unknown edit id makes no
  // edit texts.
  ComboItemSettings single;
  single.style = kComboSingleEdit;
  single.list_expr_format = u"% (%);NAME;CODE";
  single.edit_expr_format = u"%;NOPE";
  items.ClearItems();
  items.LoadItemsFromDataSet(single, dataset_.get());
  ASSERT_EQ(items.DisplayList().size(), 3u);
  EXPECT_EQ(items.DisplayList()[0]->list_text, u"North (10)");
  EXPECT_EQ(items.DisplayList()[0]->edit_text, u"");
  EXPECT_TRUE(items.EditFormat().pattern.empty());
}

// Every text of every shown item, in display order.
std::vector<Texts> ItemTexts(const CComboItems& items) {
  std::vector<Texts> out;
  for (const CComboItem* item : items.DisplayList()) {
    Texts texts;
    for (ComboText text : {item->sort_text, item->search_text, item->edit_text, item->list_text})
      texts.emplace_back(text);
    for (ComboText value : item->values) texts.emplace_back(value);
    out.push_back(std::move(texts));
  }
  return out;
}

// A reload into the items kept by ClearItems(true) builds what a fresh model builds, however
// the rows, the settings and the style changed in between (an item keeps no text of the load
// before), and frees what it does not take again.
TEST_F(DataSetItemsTest, ReloadIntoKeptItemsBuildsAsAFreshModel) {
  ComboItemSettings single;
  single.style = kComboSingleEdit;
  single.list_expr_format = u"% (%);NAME;RANK";
  single.edit_expr_format = u"%-%;CODE;NAME";
  single.sort = true;
  single.sort_column = u"NAME";
  ComboItemSettings multi = Multi(u"", u"NAME,RANK,CODE");
  multi.sort = true;
  multi.sort_column = u"RANK";
  ComboItemSettings unsorted = Multi(u"", u"CODE,NAME");
  auto& t = dataset_->Table();
  CComboItems kept;
  kept.LoadItemsFromDataSet(single, dataset_.get());
  const struct Step {
    const ComboItemSettings* settings;
    const char16_t* appended;  // a row added before the reload, or null
    bool drop_first;           // the first two rows deleted before the reload
  } kSteps[] = {{&multi, nullptr, false},
                {&single, u"4,A much longer name than any before,4", false},
                {&unsorted, nullptr, true},
                {&multi, u"5,,1", false}};
  for (const Step& step : kSteps) {
    if (step.appended) t.AppendRow(step.appended, CDataTable::kRowNormal, 0);
    if (step.drop_first) {
      t.DeleteRow(0, 0);
      t.DeleteRow(0, 0);
    }
    kept.ClearItems(true);
    kept.LoadItemsFromDataSet(*step.settings, dataset_.get());
    CComboItems fresh;
    fresh.LoadItemsFromDataSet(*step.settings, dataset_.get());
    ASSERT_FALSE(fresh.DisplayList().empty());
    EXPECT_EQ(ItemTexts(kept), ItemTexts(fresh));
    EXPECT_EQ(kept.LoadList().size(), fresh.LoadList().size());
    // A sorted load leaves the entry texts in the display list's order, with an edit format
    // (whose texts come after the rows) or without.
    ASSERT_EQ(kept.SortedEntryTexts().size(),
              step.settings->sort ? kept.DisplayList().size() : size_t{0});
    for (size_t i = 0; i < kept.SortedEntryTexts().size(); ++i) {
      EXPECT_EQ(std::u16string_view(kept.SortedEntryTexts()[i]),
                kept.EntryText(*kept.DisplayList()[i]))
          << i;
    }
  }
}

TEST_F(DataSetItemsTest, AddedItemsNeedAllFields) {
  ComboItemSettings s = Multi(u"CODE,NAME,AREA", u"CODE,NAME");
  CComboItems items;
  items.ParseItemText(s, u"01^North^n");
  EXPECT_EQ(items.MakeAddedItem(s, u"02^South"), nullptr);  // two of three fields
  EXPECT_EQ(items.LoadList().size(), 1u);
  CComboItem* added = items.MakeAddedItem(s, u"02 ^ South ^ s");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(ValuesOf(*added), (Texts{u"02", u"South", u"s"}));  // blanks removed
  EXPECT_FALSE(items.ShowItem(added, 5));
  EXPECT_TRUE(items.ShowItem(added, 0));
  EXPECT_EQ(items.DisplayList().front(), added);
}

}  // namespace

// Items added one by one after a build, and some deleted, many more than the build's memory
// held: every item's texts stay its own (the model's memory grows without moving what it
// holds), and a sort orders them all.
TEST(ComboItemsTest, AddedItemsKeepTheirTextsAsTheModelGrows) {
  auto text = [](int i) {
    const std::string digits = std::to_string(i);
    return std::u16string(digits.begin(), digits.end());
  };
  ComboItemSettings s = Multi(u"CODE,NAME", u"CODE,NAME");
  s.sort_column = u"NAME";
  CComboItems items;
  items.ParseItemText(s, u"0^name-0");
  std::vector<CComboItem*> added;
  for (int i = 1; i < 600; ++i) {
    const std::u16string code = text(i);
    CComboItem* item =
        items.MakeAddedItem(s, code + u"^name-" + code + std::u16string(i % 40, u'x'));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(items.ShowItem(item, -1));
    added.push_back(item);
  }
  for (int i = 1; i < 600; i += 7) items.DeleteItem(added[static_cast<size_t>(i - 1)]);
  items.SortDisplay();
  ASSERT_EQ(items.DisplayList().size(), 600u - 86u);
  std::u16string before;
  for (const CComboItem* item : items.DisplayList()) {
    const std::string code(item->values[0].view().begin(), item->values[0].view().end());
    const int i = std::stoi(code);
    EXPECT_NE(i % 7, 1) << i;  // deleted
    EXPECT_EQ(item->values[1], u"name-" + text(i) + std::u16string(i % 40, u'x'));
    EXPECT_EQ(item->search_text, item->values[0]);  // the first column: the same text
    EXPECT_EQ(item->sort_text, item->values[1]);
    EXPECT_LE(before, item->sort_text.view());
    before = item->sort_text.view();
  }
}
