// Tag markup: tokens and the items the parser makes of records, including malformed text.
#include "common/tag_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/bstr.h"

namespace {

// Every item in full (kind, then name and value, each or "null" when absent), from the item
// array and from the flat list: the two must be the same.
std::vector<std::u16string> Full(const CTagItemArray& items) {
  std::vector<std::u16string> out;
  for (int i = 0; i < items.GetCount(); ++i) {
    const CTagItem* item = items[i];
    auto text = [](BSTR b) {
      return b ? u"'" + std::u16string(plat::BstrView(b)) + u"'" : u"null";
    };
    out.push_back(std::u16string(1, static_cast<char16_t>(u'0' + item->kind)) + text(item->name) +
                  text(item->value));
  }
  return out;
}

std::vector<std::u16string> Full(const CTagMarkupList& items) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i < items.size(); ++i) {
    const CTagMarkupList::Item& item = items[i];
    auto text = [](bool has, std::u16string_view v) {
      return has ? u"'" + std::u16string(v) + u"'" : std::u16string(u"null");
    };
    out.push_back(std::u16string(1, static_cast<char16_t>(u'0' + item.kind)) +
                  text(item.has_name, items.Name(item)) + text(item.has_value, items.Value(item)));
  }
  return out;
}

// An item as "<C", "name=value", "name" (no value) or "</C", for compact expectations; the
// flat list of the same text is checked to hold the same items.
std::vector<std::u16string> Items(const char16_t* text) {
  CTagItemArray items;
  ParseTagMarkup(items, text);
  CTagMarkupList flat;
  ParseTagMarkup(flat, text);
  EXPECT_EQ(Full(flat), Full(items));
  std::vector<std::u16string> out;
  for (int i = 0; i < items.GetCount(); ++i) {
    const CTagItem* item = items[i];
    std::u16string name(plat::BstrView(item->name));
    switch (item->kind) {
      case CTagItem::kOpenTag:
        // An open tag carries a value only from text inside its brackets.
        out.push_back(u"<" + name +
                      (item->value ? u"=" + std::u16string(plat::BstrView(item->value)) : u""));
        break;
      case CTagItem::kCloseTag:
        out.push_back(u"</" + name);
        break;
      default:
        out.push_back(item->value ? name + u"=" + std::u16string(plat::BstrView(item->value))
                                    : name);
    }
  }
  return out;
}

std::vector<std::u16string> Tokens(const char16_t* text) {
  std::vector<std::u16string> out;
  LPCWSTR p = text;
  BSTR token = nullptr;
  while (NextMarkupToken(&p, &token)) out.emplace_back(plat::BstrView(token));
  EXPECT_EQ(token, nullptr);
  return out;
}

using List = std::vector<std::u16string>;

TEST(TagMarkupTest, RecordYieldsOpenAttributesClose) {
  EXPECT_EQ(Items(u"<C>id=COL1,title=\"Item name\"</C>"),
            (List{u"<C", u"id=COL1", u"title=Item name", u"</C"}));
  EXPECT_EQ(Items(u"<C>\r\n  id = COL1 ;\r\n title='Item name'\r\n</C>\r\n<D>x=1</D>"),
            (List{u"<C", u"id=COL1", u"title=Item name", u"</C", u"<D", u"x=1", u"</D"}));
}

TEST(TagMarkupTest, MalformedRecords) {
  struct Case {
    const char16_t* text;
    List items;
  };
  const Case kCases[] = {
      // "<>" makes nothing and leaves the parser inside content.
      {u"<>a=1", {u"a=1"}},
      // An attribute name followed by a delimiter or the next "<" has no value.
      {u"<C>flag,id=1</C>", {u"<C", u"flag", u"id=1", u"</C"}},
      {u"<C>flag<D>", {u"<C", u"flag", u"<D"}},
      {u"<C>a;b:c</C>", {u"<C", u"a", u"b", u"c", u"</C"}},
      // Unquoted blanks split the value: the second word is an attribute of its own.
      {u"<C>title=Item name</C>", {u"<C", u"title=Item", u"name", u"</C"}},
      // A brace block is one value, braces, commas and quotes included.
      {u"<C>fmt={a,\"b\",{c}}</C>", {u"<C", u"fmt={a,\"b\",{c}}", u"</C"}},
      // Words inside the angle brackets after the tag name are not attributes.
      {u"<B id=title>x=2</B>", {u"<B=title", u"x=2", u"</B"}},
      {u"<B id>x=2</B>", {u"<B", u"x=2", u"</B"}},
      // Text before the first "<" leaves the parser after a tag name, where "<" is ignored;
      // it recovers only after "=" and one more token.
      {u"junk<C>id=1</C>", {u"</C"}},
      // Separators as values.
      {u"<C>a==,b=/,c=></C>", {u"<C", u"a==", u"b=/", u"c=>", u"</C"}},
      // A separator written with a backslash is part of a word, not a separator.
      {u"<C>a=\\<,b=x\\,y</C>", {u"<C", u"a=<", u"b=x,y", u"</C"}},
      // Names and values joined from pieces, or holding escapes, survive the words after them.
      {u"<C\\,D>a\\,b='x'y,c='p\\'q' d</C>", {u"<C,D", u"a,b=xy", u"c=p'q", u"d", u"</C"}},
      // A pair of quotes is the empty value.
      {u"<C>a='',b=1</C>", {u"<C", u"a=", u"b=1", u"</C"}},
      {u"<C>'' a=1</C>", {u"<C", u"a=1", u"</C"}},
      // The pending attribute is kept at the end of the text.
      {u"<C>a=1,b", {u"<C", u"a=1", u"b"}},
      {u"", {}},
      {u"  \r\n ", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(Items(c.text), c.items);
  }
  CTagItemArray items;
  ParseTagMarkup(items, nullptr);
  EXPECT_EQ(items.GetCount(), 0);
}

// The flat list reads plain tags and attributes whole and the item array token by token
// (Items compares the two): texts at the edges of those shapes give the same items both ways.
TEST(TagMarkupTest, WholeRecordsReadAsTokenByToken) {
  const char16_t* const kTexts[] = {
      u"< C , >a = 'x' ,, b=y,</ C >",
      u"<C>a='x'y=1</C>",
      u"<C>a='x\\'y' b=\"q\"</C>",
      u"<C>a='open",
      u"<C>a={x}b=1,c={y},d={z</C>",
      u"<C>a=b'c' d=e\\f g=h</C>",
      u"<C>=1,a=,b=<D>c=</D>",
      u"<C>a='',b=\"\"c=''</C>",
      u"<C/>a=1</>b=2<{x}>c=3</C junk>d=4",
      u"<C>a=1<D>b=2</D></C>e=5",
      u"<C>t\u00edtulo='\u00f1' \u4e2d=\u6587</C>",
      u"<C>a\tb\r\n=\v1\f</C>",
      u"<C>a=1 'b'=2 {c}=3 \\d=4</C>",
  };
  for (const char16_t* text : kTexts) {
    SCOPED_TRACE(std::string(text, text + std::char_traits<char16_t>::length(text)));
    Items(text);
  }
  EXPECT_EQ(Items(u"< C , >a = 'x' ,, b=y,</ C >"), (List{u"<C", u"a=x", u"b=y", u"</C"}));
  EXPECT_EQ(Items(u"<C>a={x}b=1,c=''</C>"), (List{u"<C", u"a={x}", u"b=1", u"c=", u"</C"}));
  // A plain word of the greatest length, as a name and as a value, and one character over.
  const std::u16string fits(kMaxMarkupWord, u'w');
  EXPECT_EQ(Items((u"<C>" + fits + u"=" + fits + u"</C>").c_str()),
            (List{u"<C", fits + u"=" + fits, u"</C"}));
  EXPECT_EQ(Items((u"<C>a=1," + fits + u"w=2</C>").c_str()), (List{u"<C", u"a=1"}));
}

TEST(TagMarkupTest, UnmatchedBraceEndsTheScan) {
  EXPECT_EQ(Items(u"<C>a=1,b={x,y</C><D>"), (List{u"<C", u"a=1", u"b"}));
  EXPECT_EQ(Tokens(u"x {open"), (List{u"x"}));
}

TEST(TagMarkupTest, TooLongWordEndsTheScan) {
  std::u16string fits(kMaxMarkupWord, u'w');
  std::u16string text = u"<C>a=" + fits + u",b=";
  EXPECT_EQ(Items(text.c_str()), (List{u"<C", u"a=" + fits, u"b"}));
  text = u"<C>a=1,b=" + fits + u"w,c=2</C>";
  EXPECT_EQ(Items(text.c_str()), (List{u"<C", u"a=1", u"b"}));
  // Quoted characters do not count towards the limit.
  std::u16string quoted = u"<C>q='" + fits + fits + u"'</C>";
  EXPECT_EQ(Items(quoted.c_str()).size(), 3u);
  // Escaped characters count, wherever they fall among the plain ones; the scan stops just
  // past the character that goes over.
  const std::u16string half(kMaxMarkupWord / 2, u'w');
  struct Case {
    std::u16string word;
    bool fits;
  };
  const Case cases[] = {{half + u"\\," + half.substr(1), true},
                        {half + u"'q'\\," + half, false},
                        {u"'" + fits + u"'" + fits, true},
                        {fits.substr(1) + u"\\x", true},
                        {fits + u"\\x", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word.size());
    const std::u16string line = c.word + u" next";
    LPCWSTR at = line.c_str();
    BSTR token = nullptr;
    EXPECT_EQ(NextMarkupToken(&at, &token), c.fits ? 1 : 0);
    if (c.fits) {
      EXPECT_EQ(at, line.c_str() + c.word.size() + 1);
    } else {
      EXPECT_EQ(token, nullptr);
      EXPECT_EQ(at, line.c_str() + c.word.size());  // past the last character, which went over
    }
    SysFreeString(token);
  }
}

TEST(TagMarkupTest, Tokens) {
  EXPECT_EQ(
      Tokens(u"<C>id=COL1, title:x;y/z"),
      (List{u"<", u"C", u">", u"id", u"=", u"COL1", u"title", u":", u"x", u";", u"y", u"/", u"z"}));
  // Quoted and unquoted pieces join; backslashes escape; a quote after a backslash still
  // opens quoted text; white space after a backslash still ends the word.
  EXPECT_EQ(Tokens(u"a'b c'd \"x\\\"y\" \\\"q r\" a\\ b"),
            (List{u"ab cd", u"x\"y", u"q r", u"a", u"b"}));
  EXPECT_EQ(Tokens(u"'' {a {b} c} end"), (List{u"", u"{a {b} c}", u"end"}));
  // An unterminated quote runs to the end of the text.
  EXPECT_EQ(Tokens(u"'abc, <def"), (List{u"abc, <def"}));
  // Commas after a word are skipped with it.
  EXPECT_EQ(Tokens(u"a,,, b"), (List{u"a", u"b"}));
}

// A backslash before a blank or at the end of the text leaves no word, and the records after
// it are still read.
TEST(TagMarkupTest, LoneBackslashKeepsTheRestOfTheText) {
  EXPECT_EQ(Tokens(u"a=\\ b"), (List{u"a", u"=", u"b"}));
  EXPECT_EQ(Tokens(u"a \\"), (List{u"a"}));
  // The commas after it go with it, as they go with a word.
  EXPECT_EQ(Tokens(u"\\ ,, b"), (List{u"b"}));
  EXPECT_EQ(Items(u"<C>t=\\ </C><C>id=after</C>"), (List{u"<C", u"t", u"</C", u"<C", u"id=after", u"</C"}));
  // A long run of them is read through to the word after it.
  std::u16string many;
  for (int i = 0; i < 100000; ++i) many += u"\\ ";
  EXPECT_EQ(Tokens((many + u"end").c_str()), (List{u"end"}));
}

TEST(TagMarkupTest, TokenReplacesAndFreesTheOldToken) {
  long before = plat::LiveBstrs();
  LPCWSTR p = u"one two";
  BSTR token = nullptr;
  EXPECT_EQ(NextMarkupToken(&p, &token), 1);
  EXPECT_EQ(plat::BstrView(token), u"one");
  EXPECT_EQ(NextMarkupToken(&p, &token), 1);
  EXPECT_EQ(plat::BstrView(token), u"two");
  EXPECT_EQ(NextMarkupToken(&p, &token), 0);
  EXPECT_EQ(token, nullptr);
  EXPECT_EQ(plat::LiveBstrs(), before);
}

TEST(TagMarkupTest, ItemCopyAndClear) {
  CTagItem item;
  item.kind = CTagItem::kAttribute;
  item.name = plat::AllocBstr(u"id");
  CTagItem copy(item);
  EXPECT_EQ(copy.kind, CTagItem::kAttribute);
  EXPECT_EQ(plat::BstrView(copy.name), u"id");
  EXPECT_EQ(copy.value, nullptr);
  EXPECT_NE(copy.name, item.name);
  item.Clear();
  EXPECT_EQ(item.kind, CTagItem::kEmpty);
  EXPECT_EQ(item.name, nullptr);
}

}  // namespace
