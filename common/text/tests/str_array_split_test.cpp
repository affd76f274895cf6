// The further array operations (wide and narrow twins alike) and the splitters of this build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text/split_ex.h"
#include "common/text/str_array_a.h"

namespace {

// Entries as texts, "<null>" for a null entry.
std::vector<std::string> Narrow(const CStrArrayA& a) {
  std::vector<std::string> out;
  for (int i = 0; i < a.GetCount(); ++i) out.push_back(a[i] ? a[i] : "<null>");
  return out;
}
std::vector<std::string> Wide(const CStrArray& a) {
  std::vector<std::string> out;
  for (int i = 0; i < a.GetCount(); ++i) {
    std::string s = "<null>";
    if (a[i]) {
      s.clear();
      for (const WCHAR* p = a[i]; *p; ++p) s.push_back(static_cast<char>(*p));
    }
    out.push_back(s);
  }
  return out;
}
using Strings = std::vector<std::string>;

CStrArrayA Make(std::initializer_list<const char*> items) {
  CStrArrayA a;
  for (const char* s : items) a.Add(s);
  return a;
}

TEST(StrArrayA, SizeSortedInsertMoveCompact) {
  CStrArrayA a;
  a.SetCapacity(16);
  EXPECT_EQ(a.SetSize(10), 10);
  EXPECT_EQ(a.GetCapacity(), 16);
  EXPECT_EQ(a.GetAt(5), nullptr);
  EXPECT_EQ(a.SetAt(9, "z"), 1);
  EXPECT_EQ(a.SetSize(0), 0);
  EXPECT_EQ(a.GetCapacity(), 16);
  EXPECT_EQ(a.SetSize(5), 5);
  EXPECT_EQ(Narrow(a), Strings(5, "<null>"));
  EXPECT_EQ(a.SetSize(-1), -1);

  CStrArrayA sorted;
  std::vector<int> indexes;
  for (const char* s : {"b", "a", "c", "b"}) indexes.push_back(sorted.AddSorted(s));
  EXPECT_EQ(indexes, (std::vector<int>{0, 0, 2, 1}));
  EXPECT_EQ(Narrow(sorted), (Strings{"a", "b", "c"}));
  EXPECT_STREQ(sorted.GetFirst(), "a");
  EXPECT_STREQ(sorted.GetLast(), "c");
  EXPECT_EQ(CStrArrayA().GetFirst(), nullptr);

  CStrArrayA three = Make({"a", "b", "c"});
  EXPECT_EQ(three.InsertAt(99, "d"), 3);
  EXPECT_EQ(three.InsertAt(1, "x"), 1);
  EXPECT_EQ(three.InsertAt(-1, "y"), -1);
  EXPECT_EQ(Narrow(three), (Strings{"a", "x", "b", "c", "d"}));

  struct MoveCase {
    int from, to, result;
    Strings after;
  };
  const MoveCase moves[] = {{0, 99, 1, {"b", "c", "a"}},
                            {2, 0, 1, {"c", "a", "b"}},
                            {1, 1, 1, {"a", "b", "c"}},
                            {3, 0, 0, {"a", "b", "c"}},
                            {0, -5, 1, {"b", "c", "a"}}};
  for (const MoveCase& m : moves) {
    SCOPED_TRACE(std::to_string(m.from) + "->" + std::to_string(m.to));
    CStrArrayA abc = Make({"a", "b", "c"});
    EXPECT_EQ(abc.Move(m.from, m.to), m.result);
    EXPECT_EQ(Narrow(abc), m.after);
  }
  CStrArrayA swap = Make({"a", "b"});
  EXPECT_EQ(swap.Swap(0, 1), 1);
  EXPECT_EQ(swap.Swap(1, 1), 1);
  EXPECT_EQ(swap.Swap(0, 2), 0);
  EXPECT_EQ(Narrow(swap), (Strings{"b", "a"}));

  CStrArrayA holes = Make({"a", "", "b", ""});  // empty texts are stored as null
  holes.Compact();
  EXPECT_EQ(Narrow(holes), (Strings{"a", "b"}));
  // Signed byte order: 0x80 sorts before "a".
  CStrArrayA bytes = Make({"a"});
  EXPECT_EQ(bytes.AddSorted("\x80"), 0);
  EXPECT_EQ(bytes.Find("a"), 1);
}

TEST(StrArray, WideSortedAndCompact) {
  CStrArray w;
  for (const WCHAR* s : {u"b", u"a", u"c", u"b"}) w.AddSorted(s);
  EXPECT_EQ(Wide(w), (Strings{"a", "b", "c"}));
  w.SetAt(1, u"");
  w.Compact();
  EXPECT_EQ(Wide(w), (Strings{"a", "c"}));
}

TEST(SplitEx, QuoteAwareSplitters) {
  struct Case {
    const char* text;
    const char* delims;
    bool drop, strip;
    Strings items;
  };
  const Case cases[] = {
      {"a,\"b,c\",d", ",", true, false, {"a", "\"b,c\"", "d"}},
      {"a,\"b,c\",d", ",", true, true, {"a", "b,c", "d"}},
      {"a,,b", ",", true, false, {"a", "<null>", "b"}},
      {"a;b", ";", false, false, {"a", ";b"}},
      {"x\r\ny", "\n", true, false, {"x", "y"}},
      {"'q\\'s',t", ",", true, false, {"'q\\'s'", "t"}},
      {"'q\\'s',t", ",", true, true, {"q's", "t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CStrArrayA na, a2;
    const int length = static_cast<int>(std::char_traits<char>::length(c.text));
    EXPECT_EQ(SplitStringNA(c.text, length, na, c.delims, '\\', true, c.drop, c.strip),
              static_cast<int>(c.items.size()));
    EXPECT_EQ(Narrow(na), c.items);
    SplitStringA2(c.text, a2, c.delims, '\\', true, c.drop, c.strip);
    EXPECT_EQ(Narrow(a2), c.items);
    std::u16string wide(c.text, c.text + length);
    std::u16string delims(c.delims, c.delims + std::char_traits<char>::length(c.delims));
    CStrArray nw;
    SplitStringNW(wide.c_str(), length, nw, delims.c_str(), u'\\', true, c.drop, c.strip);
    EXPECT_EQ(Wide(nw), c.items);
  }
  // The counted forms stop at the length; the arrays are appended to.
  CStrArrayA part;
  part.Add("first");
  EXPECT_EQ(SplitStringNA("a,b,c", 3, part, ",", 0, false, true, false), 3);
  EXPECT_EQ(Narrow(part), (Strings{"first", "a", "b"}));
}

TEST(SplitEx, QuotedItemBoundOfA2) {
  // The opening quote counts: the item ends after the quote and 65534 characters, the next
  // character starts the following item, whose closing quote then opens a new section.
  const std::string text = "\"" + std::string(kSplitA2QuotedLimit + 5, 'x') + "\",y";
  CStrArrayA a;
  SplitStringA2(text.c_str(), a, ",", 0, true, false, false);
  ASSERT_EQ(a.GetCount(), 2);
  EXPECT_EQ(std::string(a[0]).size(), kSplitA2QuotedLimit);
  EXPECT_EQ(std::string(a[1]), std::string(6, 'x') + "\",y");
}

TEST(SplitEx, BracketLists) {
  struct Case {
    const char16_t* text;
    Strings items;
  };
  const Case cases[] = {{u"[a][b c] +[d]", {"a", "b c", "+d"}},
                        {u"[x[y]z]", {"x[y]z"}},
                        {u"[a][open", {"a"}},
                        {u"] [a] ] [b]", {"a", "b"}},
                        {u"-[n] []", {"-n"}}};
  for (const Case& c : cases) {
    CStrArray a;
    SplitBracketListW(c.text, a);
    EXPECT_EQ(Wide(a), c.items);
  }
}

}  // namespace
