// Cell records: '@' slot conversions, font derivation, keyword tables, copy rules; the block
// list and the row tree, the helpers and the pictures.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "mgrid/layout/cells.h"
#include "mgrid/layout/helpers.h"
#include "mgrid/layout/keywords.h"
#include "mgrid/layout/layout_text.h"
#include "mgrid/layout/mgrid_list.h"
#include "mgrid/layout/pictures.h"
#include "mgrid/layout/row_tree.h"
#include "mgrid/layout/tests/layout_test_host.h"

namespace mgrid_test {
namespace {

TEST(MGridKeywords, ReadAndWrite) {
  EXPECT_EQ(ParseFontStyle(u"BOLDITALIC"), 3);
  EXPECT_EQ(ParseFontStyle(u"bold italic"), -1);
  EXPECT_EQ(ParseFontStyle(u"under"), 4);
  EXPECT_EQ(FontStyleToKeyword(3), u"bolditalic");
  EXPECT_EQ(FontStyleToKeyword(0), u"");
  EXPECT_EQ(ParseAlignKeyword(u"TopRight"), 12);
  EXPECT_EQ(ParseAlignKeyword(u"middle"), 0);
  EXPECT_EQ(AlignToKeyword(18), u"centercenter");
  EXPECT_EQ(AlignToKeyword(-1), u"lefttop");
  EXPECT_EQ(AlignToKeyword(kAlignFull), u"full");
  EXPECT_EQ(ParseBorderStyle(u"SunkenOuter"), 16);
  EXPECT_EQ(ParseBorderStyle(u"dotted"), -1);
  EXPECT_EQ(BorderStyleToKeyword(4), u"sunkeninner");
  EXPECT_EQ(ParseCursorName(u"Hand"), 9);
  EXPECT_EQ(ParseCursorName(u"resize"), 0);
  EXPECT_EQ(CursorIdToName(8), u"");
  EXPECT_EQ(ParseWindowBorder(u"frame"), 4);
  EXPECT_EQ(ParseInputType(u" num , PASS , x"), 9);
  EXPECT_EQ(ParseInputType(u"x,y"), 0);
  EXPECT_EQ(ParseInputType(u"numeric,upper,lower,password"), 15);
  EXPECT_EQ(ParseBoolKeyword(u"TRUE"), 1);
  EXPECT_EQ(ParseBoolKeyword(u"yes"), -1);
}

class MGridCellFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Columns({u"AMT", u"NAME"});
    host.context.rows = {{plat::CComVariant(-5.0), plat::CComVariant(u"x")},
                         {plat::CComVariant(5.0), plat::CComVariant(u"y")}};
  }
  CMGridExpr* Compile(std::u16string_view text) { return host.CompileExpression(text); }
  RecordingHost host;
};

TEST_F(MGridCellFormat, SlotValuesAreConverted) {
  CMGridCellFormat f;
  f.SetColor(0x123456);
  f.SetAttrExpression(kSlotColor, Compile(u"IIF(AMT < 0, 'red', '#00ff00')"));
  f.SetAttrExpression(kSlotBgColor, Compile(u"AMT"));  // a number is no colour: white
  f.SetAttrExpression(kSlotFontSize, Compile(u"' 12pt'"));
  f.SetAttrExpression(kSlotFontStyle, Compile(u"'underline'"));
  f.SetAttrExpression(kSlotFontName, Compile(u"5"));  // no string: an empty name
  f.SetAttrExpression(kSlotCursor, Compile(u"'nosuch'"));
  f.SetAttrExpression(kSlotDisplayFormat, Compile(u"NAME"));
  f.SetAttrExpression(9, Compile(u"1"));  // outside 0-8: nothing
  f.SetAttrExpression(kSlotBorderColor, nullptr);
  EXPECT_EQ(f.GetExprFlags(), 0x17B);
  host.context.row = 1;
  EXPECT_EQ(f.GetColor(), 0x0000FFu);
  EXPECT_EQ(f.GetBgColor(), 0xFFFFFFu);
  EXPECT_EQ(f.GetFontSize(), 12);
  EXPECT_EQ(f.GetFontStyle(), 4);
  EXPECT_EQ(f.GetFontName(), u"");
  EXPECT_EQ(f.GetCursorAttr(1), 0);
  EXPECT_EQ(f.GetDisplayFormat(), u"x");
  LOGFONTW font = f.GetLogFont();
  EXPECT_EQ(font.lfHeight, -16);
  EXPECT_EQ(font.lfUnderline, 1);
  host.context.row = 2;
  EXPECT_EQ(f.GetColor(), 0x00FF00u);
  EXPECT_EQ(f.GetDisplayFormat(), u"y");
  EXPECT_EQ(f.GetBorderColor(), f.GetStoredBorderColor());
}

// A failing expression gives the stored field and is reported once, not per paint.
TEST_F(MGridCellFormat, FailingExpressionFallsBackAndReportsOnce) {
  CMGridCellFormat f;
  f.SetColor(0x123456);
  f.SetAttrExpression(kSlotColor, Compile(u"IIF(SQRT(AMT) > 1, 'red', 'blue')"));
  host.context.row = 1;  // SQRT(-5) fails
  EXPECT_EQ(f.GetColor(), 0x123456u);
  EXPECT_EQ(f.GetColor(), 0x123456u);
  EXPECT_EQ(host.errors, std::vector<long>{kErrorExpression});
  host.context.row = 2;
  EXPECT_EQ(f.GetColor(), 0x0000FFu);
}

TEST_F(MGridCellFormat, FontDerivationAndDefaults) {
  CMGridCellFormat f;
  EXPECT_EQ(f.GetAlign(), 18);
  EXPECT_EQ(f.GetBorderStyle(), 1);
  EXPECT_EQ(f.GetStoredBorderColor(), static_cast<COLORREF>(ParseColor(u"gray", TRUE)));
  EXPECT_EQ(f.GetMargin(0), 3);
  f.SetFontSize(9);
  f.SetFontStyle(3);
  f.SetFontName(u"A face name that is much longer than thirty-one characters");
  LOGFONTW font = f.GetLogFont();
  EXPECT_EQ(font.lfHeight, -12);
  EXPECT_EQ(HeightToPoints(font.lfHeight), 9);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_EQ(f.GetStoredFontName().size(), 31u);
}

TEST_F(MGridCellFormat, TextSettersAndCopies) {
  CMGridHeaderCell h;
  EXPECT_EQ(h.GetBorderStyle(), 2);
  h.SetAttrExpression(kSlotText, Compile(u"NAME + '!'"));
  h.SetAttrExpression(kSlotColor, Compile(u"'red'"));
  host.context.row = 1;
  EXPECT_EQ(h.GetText(), u"x!");
  CMGridSummaryCell sum;
  sum.SetAttrExpression(kSlotText, Compile(u"AMT * 2"));
  plat::CComVariant value;
  ASSERT_TRUE(sum.GetTextValue(&value));
  EXPECT_EQ(value.vt, VT_R8);  // a number stays a number for the value formatting
  EXPECT_EQ(value.dblVal, -10.0);
  EXPECT_EQ(sum.GetText(), u"");
  h.SetText(u"literal");  // clears the text slot's flag only
  EXPECT_EQ(h.GetText(), u"literal");
  EXPECT_FALSE(h.GetTextValue(&value));
  EXPECT_EQ(h.GetExprFlags(), 1);
  CMGridViewCell v;
  v.SetAttrExpression(kSlotColor, Compile(u"'red'"));
  v.SetStaticText(u"fixed");
  EXPECT_EQ(v.GetExprFlags(), kStaticTextFlag);
  EXPECT_TRUE(v.IsStaticText());
  EXPECT_EQ(v.GetColor(), v.GetStoredColor());
  CMGridGroupCell g;
  EXPECT_EQ(g.GetStoredText(), u"bind");

  // A copied header still draws the engine's pictures after the original is gone.
  auto original = std::make_unique<CMGridHeaderCell>();
  original->checked_picture = host.GetPicture(kPictureChecked);
  original->SetOwnedImage(CreateBitmap(2, 2, 1, 32, nullptr));
  HBITMAP image = original->GetImage();
  CMGridHeaderCell copy = *original;
  original.reset();
  EXPECT_EQ(copy.checked_picture, host.GetPicture(kPictureChecked));
  BITMAP info{};
  EXPECT_NE(GetObjectW(image, sizeof info, &info), 0);  // still alive in the copy

  CMGridEditInfo e;
  EXPECT_TRUE(e.IsEditable());
  e.SetAttrExpression(kSlotText, Compile(u"IIF(AMT < 0, 'FALSE', 'true')"));
  host.context.row = 1;
  EXPECT_FALSE(e.IsEditable());
  e.SetEditable(u"true");  // a literal clears the flag word
  EXPECT_TRUE(e.IsEditable());
  e.SetCheckText(u"NONE");
  EXPECT_EQ(e.GetCheckText(), u"");
  e.combo_items.AddTail({u"one", u"1"});
  CMGridColumn col;
  col.edit = e;
  col.groups.AddTail(g);
  CMGridColumn col2 = col;
  col.groups.RemoveAll();
  EXPECT_EQ(col2.groups.GetCount(), 1u);
  EXPECT_EQ(col2.edit.combo_items.GetHead()->value()->code, u"1");
}

TEST(MGridList, BlocksOfTen) {
  long before = MGridListBlocksAllocated();
  CMGridList<std::u16string> list;
  for (int i = 0; i < 11; ++i) list.AddTail(std::u16string(40, static_cast<char16_t>(u'a' + i)));
  EXPECT_EQ(MGridListBlocksAllocated() - before, 2);
  auto* first = list.GetHead();
  list.InsertAfter(first, u"after");
  list.InsertBefore(first, u"before");
  EXPECT_EQ(*list.GetHead()->value(), u"before");
  EXPECT_EQ(*list.GetHead()->next->next->value(), u"after");
  EXPECT_EQ(list.RemoveHead(), u"before");
  EXPECT_EQ(list.RemoveTail(), std::u16string(40, u'k'));
  auto* found = list.FindIf([](const std::u16string& s) { return s == u"after"; });
  ASSERT_NE(found, nullptr);
  list.Remove(found);
  EXPECT_EQ(list.GetCount(), 10u);
  // Freed nodes are used again before a new block is taken.
  list.AddTail(u"x");
  list.AddTail(u"y");
  EXPECT_EQ(MGridListBlocksAllocated() - before, 2);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  list.AddHead(u"z");
  EXPECT_EQ(MGridListBlocksAllocated() - before, 3);
  list.Remove(list.GetHead());  // the last node frees its block
  EXPECT_EQ(list.GetHead(), nullptr);
}

TEST(MGridRowTree, InsertWalkExpandCollapse) {
  CMGridRowTree tree;
  CMGridRowNode* root = tree.GetRoot();
  EXPECT_EQ(tree.NextVisible(root), nullptr);
  CMGridRowNode* a = tree.Insert(1, 0, root, kInsertLastChild);
  CMGridRowNode* c = tree.Insert(3, 0, a, kInsertAfter);
  CMGridRowNode* b = tree.Insert(2, 0, c, kInsertBefore);
  EXPECT_EQ(tree.Insert(9, 0, nullptr, kInsertAfter), nullptr);
  EXPECT_EQ(tree.Insert(9, 0, a, 7), nullptr);
  EXPECT_EQ(tree.GetVisibleCount(), 3u);
  EXPECT_EQ(tree.NextVisible(root), a);
  EXPECT_EQ(tree.NextNode(a, true), b);
  tree.expand = 0;
  CMGridRowNode* a1 = tree.Insert(11, 5, a, kInsertFirstChild);
  EXPECT_EQ(a->state, 3);  // collapsed: the child is not visible
  EXPECT_EQ(tree.GetVisibleCount(), 3u);
  EXPECT_EQ(tree.NextVisible(a), b);
  EXPECT_EQ(tree.GetNodeDepth(a1), 2);
  EXPECT_EQ(tree.GetNodeTag(a1), 5);
  tree.Expand(a);
  EXPECT_EQ(tree.GetVisibleCount(), 4u);
  CMGridRowNode* a2 = tree.Insert(12, 0, a, kInsertLastChild);
  CMGridRowNode* a21 = tree.Insert(121, 0, a2, kInsertFirstChild);
  EXPECT_EQ(tree.GetVisibleCount(), 5u);  // a2 collapsed: a21 hidden
  tree.Expand(a2);
  EXPECT_EQ(tree.GetVisibleCount(), 6u);
  EXPECT_EQ(tree.GetLastNode(), c);
  EXPECT_EQ(tree.PrevVisible(b), a21);
  EXPECT_EQ(tree.PrevVisible(a1), a);
  EXPECT_EQ(tree.PrevVisible(a), nullptr);
  EXPECT_EQ(tree.FindByRow(121), a21);
  EXPECT_EQ(tree.FindByRow(121, b), nullptr);
  EXPECT_EQ(tree.FindByRow(121, a2), a21);
  EXPECT_TRUE(tree.IsAncestor(a21, a));
  CMGridRowNode* current = a21;
  tree.Collapse(a, &current);
  EXPECT_EQ(current, a);
  EXPECT_EQ(tree.GetVisibleCount(), 3u);
  EXPECT_EQ(tree.CountVisible(), 3u);
  tree.ExpandAncestors(a21);
  EXPECT_EQ(tree.GetVisibleCount(), 6u);
  tree.CollapseAll();
  EXPECT_EQ(tree.GetVisibleCount(), 3u);
  tree.ExpandAll();
  EXPECT_EQ(tree.GetVisibleCount(), 6u);
  EXPECT_EQ(tree.NextVisible(c), nullptr);
  tree.Remove(a2);
  EXPECT_EQ(tree.GetVisibleCount(), 4u);
  EXPECT_EQ(tree.FindByRow(121), nullptr);
  tree.Remove(a1);
  EXPECT_EQ(a->state, 1);  // no child left
  tree.Remove(root);       // the root stays
  EXPECT_EQ(tree.GetParent(root), nullptr);
  EXPECT_EQ(tree.GetParent(a), root);
  EXPECT_EQ(tree.GetNodeCount(), 3u);
  tree.Reset();
  EXPECT_EQ(tree.GetVisibleCount(), 0u);
  EXPECT_EQ(tree.GetLastNode(), tree.GetRoot());
}

TEST(MGridPictures, SizesAndKeyColour) {
  struct Case {
    int id, width, height;
  };
  const Case kCases[] = {{208, 8, 7},   {211, 8, 7},   {212, 10, 10}, {213, 10, 10}, {214, 10, 10},
                         {215, 10, 10}, {217, 10, 10}, {218, 10, 10}, {219, 10, 10}, {220, 10, 10},
                         {221, 10, 10}, {222, 17, 17}, {225, 17, 17}, {223, 14, 14}, {224, 14, 14},
                         {226, 14, 14}, {227, 14, 14}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    HBITMAP b = LoadMGridPicture(c.id);
    ASSERT_NE(b, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObjectW(b, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
    if (c.id >= 223) {
      const auto* px = static_cast<const uint32_t*>(info.bmBits);
      if (px) {
        EXPECT_EQ(px[0] & 0xFFFFFF, 0x00FF00u);  // the corner is the key colour
      }
    }
    DeleteObject(b);
  }
  EXPECT_EQ(LoadMGridPicture(209), nullptr);
}

TEST(MGridHelpers, SortCompareAndCaches) {
  int values[] = {5, -1, 3, 3, 0};
  SortIntegers(values, 5);
  EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{-1, 0, 3, 3, 5}));
  EXPECT_EQ(CompareNoCase(nullptr, u""), 0);
  EXPECT_EQ(CompareNoCase(u"a", u"A"), 0);
  EXPECT_NE(CompareNoCase(u"é", u"É"), 0);  // only A to Z fold
  EXPECT_LT(CompareNoCase(u"abc", u"ABD"), 0);
  EXPECT_NE(CompareExact(u"a", u"A"), 0);
  CMGridTextList texts;
  texts.Add(u"b");
  texts.Add(u"a");
  texts.Add(u"b");
  auto* first = texts.Find(u"b");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(texts.Find(u"b", first), nullptr);
  EXPECT_EQ(texts.Find(u"B"), nullptr);
  CMGridPictureCache cache;
  cache.Add(u"k", CreateBitmap(2, 2, 1, 32, nullptr));
  EXPECT_TRUE(cache.Contains(u"k"));
  EXPECT_NE(cache.Find(u"k"), nullptr);
  EXPECT_EQ(cache.Find(u"K"), nullptr);
  cache.RemoveAll();
  EXPECT_EQ(cache.GetCount(), 0u);
}

// The fixtures are checked by an independent reader: xmllint accepts those that should load,
// and refuses the repeated attribute until the text is prepared.
TEST(MGridLayoutFixtures, CheckedByXmllint) {
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  const std::string dir = PLEXO_TEST_DATA;
  for (const char* name :
       {"columninfo_full.xml", "columninfo_comment_in_column.xml", "menuinfo_nested.xml"}) {
    EXPECT_EQ(std::system(("xmllint --noout " + dir + "/" + name).c_str()), 0) << name;
  }
  const std::string dup = dir + "/columninfo_blanks_and_duplicate.xml";
  EXPECT_NE(std::system(("xmllint --noout " + dup + " 2>/dev/null").c_str()), 0);
  std::ifstream in(dup, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string prepared = PrepareXmlText(std::u16string(bytes.begin(), bytes.end()));
  const std::string out = std::string(PLEXO_BINARY_DIR) + "/mgrid_prepared_duplicate.xml";
  {
    std::ofstream f(out, std::ios::binary);
    f << std::string(prepared.begin(), prepared.end());
  }
  EXPECT_EQ(std::system(("xmllint --noout " + out).c_str()), 0);
  std::remove(out.c_str());
}

}  // namespace
}  // namespace mgrid_test
