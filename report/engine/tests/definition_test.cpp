// Reading report definitions: the tokenizer and its records, items and their attributes,
// band ids and regions, the definition's errors with their details, and the layout that
// completes the lists (band sizes, region rectangles, inherited dataset ids).
#include <gtest/gtest.h>

#include "report/engine/rep_tag_list.h"
#include "report/engine/report_definition.h"
#include "report/engine/tests/report_test_page.h"

namespace {

using reptest::DataPage;
using reptest::Error;
using reptest::RecordingOwner;

// A page with a detail dataset "detail" for the main report to bind.
class DefinitionTest : public ::testing::Test {
 protected:
  DefinitionTest() : owner(&page.site), def(&owner) {
    page.AddDataSet(u"detail", "sales.xml");
    def.m_Main.DetailDataID = u"detail";
  }
  int Parse(std::u16string_view text) { return def.ParseFormat(text); }
  CRepItem& Item(int i) { return *def.m_Items[i]; }

  DataPage page;
  RecordingOwner owner;
  CReportDefinition def;
};

std::string Records(std::u16string_view text) {
  std::string out;
  const CRepTagList list(text);
  for (const CRepTagItem& r : list.Records()) {
    out += "kind" + std::to_string(r.kind) + ":" + std::string(r.name.begin(), r.name.end());
    if (r.value) out += "=" + std::string(r.value->begin(), r.value->end());
    out += " ";
  }
  return out;
}

TEST(RepTagList, RecordsOfTheMarkup) {
  struct Case {
    std::u16string_view text;
    std::string records;
  };
  const Case kCases[] = {
      {u"<T>left=1,top=2;right=3:bottom=4</T>",
       "kind1:T kind2:left=1 kind2:top=2 kind2:right=3 kind2:bottom=4 kind3:T "},
      {u"<T>left=1 top=2 right=3 bottom=4</T>",
       "kind1:T kind2:left=1 kind2:top=2 kind2:right=3 kind2:bottom=4 kind3:T "},
      {u"<T/>", "kind1:T "},
      {u"<T=x>a", "kind1:T=x kind2:a "},
      // A word inside the brackets is lost; "=" gives the tag a value nothing reads.
      {u"<B id=title>", "kind1:B=title "},
      {u"<>a=1", "kind2:a=1 "},
      {u"<T>id='a, b'", "kind1:T kind2:id=a, b "},
      {u"<T>id=a\\,b", "kind1:T kind2:id=a,b "},
      {u"<T>id={sum(x), 2} dec=2", "kind1:T kind2:id={sum(x), 2} kind2:dec=2 "},
      {u"<T>id=\"\" flag", "kind1:T kind2:id= kind2:flag "},
      {u"<T>a=/ b=> c==", "kind1:T kind2:a=/ kind2:b=> kind2:c== "},
      // A stray word swallows the next tag and its first attribute.
      {u"</T> x <C>id=a, dec=2</C>", "kind3:T kind2:dec=2 kind3:C "},
      // An unmatched brace is read as a word; a backslash before a blank or at the end is
      // no word, and the text goes on after it.
      {u"<T>id={abc", "kind1:T kind2:id={abc "},
      {u"<T>a=1 \\ b=2", "kind1:T kind2:a=1 kind2:b=2 "},
      {u"<T>a=\\ </T><T>b=2</T>", "kind1:T kind2:a kind3:T kind1:T kind2:b=2 kind3:T "},
      {u"<T>a=1 \\", "kind1:T kind2:a=1 "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(Records(c.text), c.records);
  }
}

TEST(RepTagList, ALongWordStopsTheTextUnlessQuoted) {
  const std::u16string word(kMaxWordLength + 1, u'w');
  CRepTagList cut(u"<T>a=1 id=" + word + u" b=2");
  EXPECT_TRUE(cut.Cut());
  EXPECT_EQ(cut.Records().size(), 3u);  // <T>, a=1 and id; the rest is left unread
  CRepTagList exact(u"<T>id=" + word.substr(1));
  EXPECT_FALSE(exact.Cut());
  CRepTagList quoted(u"<T>id='" + word + u"' b=2");
  EXPECT_FALSE(quoted.Cut());
  ASSERT_EQ(quoted.Records().size(), 3u);
  EXPECT_EQ(quoted.Records()[1].value->size(), word.size());
}

TEST_F(DefinitionTest, TheSmallReport) {
  ASSERT_EQ(Parse(u"<B>id=title, left=0, top=0, right=1900, bottom=120 <T>left=100, top=20, "
                  u"right=1800, bottom=100, id='Monthly sales', size=14, bold=true</T></B>"
                  u"<B>id=default, left=0, top=0, right=1900, bottom=60 <C>left=100, top=0, "
                  u"right=900, bottom=60, id=deptname</C></B>"),
            1);
  EXPECT_TRUE(owner.errors.empty());
  ASSERT_EQ(def.m_Items.GetCount(), 4);
  ASSERT_EQ(def.m_Bands.GetCount(), 2);
  EXPECT_EQ(Item(0).m_Kind, kKindBand);
  EXPECT_EQ(Item(0).m_Type, kBandTitle);
  EXPECT_EQ(Item(2).m_Type, kBandDefault);
  EXPECT_EQ(Item(2).GetId(), u"default");
  const RECT t = Item(1).GetRect();
  EXPECT_EQ((std::array<LONG, 4>{t.left, t.top, t.right, t.bottom}),
            (std::array<LONG, 4>{100, -20, 1800, -100}));
  EXPECT_EQ(Item(1).GetId(), u"Monthly sales");
  EXPECT_EQ(Item(1).GetFontSize(), 14);
  EXPECT_EQ(Item(1).GetWeight(), 700);
  EXPECT_EQ(Item(3).m_Type, kItemColumn);
  EXPECT_EQ(Item(3).GetColumnKey(), u"deptname");
  EXPECT_EQ(def.m_Bands[0]->StartIndex, 0);
  EXPECT_EQ(def.m_Bands[0]->m_EndIndex, 2);
  EXPECT_EQ(def.m_Bands[0]->m_Width, 1900);
  EXPECT_EQ(def.m_Bands[0]->m_Height, -120);
  EXPECT_EQ(def.m_Bands[1]->StartIndex, 2);
  EXPECT_EQ(def.m_Main.m_BandFlags, kBandFlagTitle | kBandFlagDefault);
  EXPECT_EQ(def.m_Main.m_End, 2);
  EXPECT_TRUE(def.Usable());
}

TEST_F(DefinitionTest, ItemAttributes) {
  ASSERT_EQ(Parse(u"<B>id=default<T>decao=2, BackColor=#FF0000, charset=hangul, face=X, "
                  u"size=-5, penstyle=dot, align=right, valign=bottom, marginex=3, mask=XXX, "
                  u"MLine=true, CRFlag=yes, supplevel=2, border=TRUE"
                  u"<L>charset=KOREAN, italic=false, penwidth=3, PenColor=blue, size=9</L>"
                  u"<X>face=" +
                  std::u16string(40, u'f') + u"</X></B>"),
            1);
  CRepItem& t = Item(1);
  EXPECT_EQ(t.GetDec(), static_cast<LONG>(0x7FFF0002));
  EXPECT_EQ(t.GetBgColor(), 0x0000FFu);
  EXPECT_EQ(t.GetFgColor(), 0u);
  EXPECT_EQ(t.GetFaceName(), u"arial");  // one character is no face
  EXPECT_EQ(t.GetFontSize(), 10);        // a negative size changes nothing
  EXPECT_EQ(t.GetCharSet(), 129);
  EXPECT_EQ(t.m_PenStyle, 2);
  EXPECT_EQ(t.IsPenSet(), 1);
  EXPECT_EQ(t.GetAlign(), 1);
  EXPECT_EQ(t.GetVAlign(), 1);
  EXPECT_EQ(t.GetMarginX(), 30);
  EXPECT_EQ(t.GetMask(), u"XXX");
  EXPECT_EQ(t.m_MultiLine, 1);
  EXPECT_EQ(t.m_CRFlag, 0);
  EXPECT_EQ(t.GetSuppLevel(), 2);
  EXPECT_EQ(t.m_Border, 1);
  CRepItem& l = Item(2);
  EXPECT_EQ(l.GetCharSet(), -1);
  EXPECT_EQ(l.IsItalic(), 0);
  EXPECT_EQ(l.m_PenWidth, 3);
  EXPECT_EQ(l.GetPenColor(), 0xFF0000u);
  EXPECT_EQ(l.m_pFont->m_LogFont.lfHeight, 30);
  // A face longer than a font holds is cut to its 31 characters.
  EXPECT_EQ(Item(3).GetFaceName(), std::u16string(31, u'f'));
  // An item that was given no font attribute has none.
  ASSERT_EQ(Parse(u"<B>id=default<T>left=1</T></B>"), 1);
  EXPECT_EQ(Item(1).GetFontSize(), 0);
  EXPECT_EQ(Item(1).GetWeight(), -1);
}

TEST_F(DefinitionTest, BandIds) {
  struct Case {
    std::u16string_view id;
    LONG type;
    std::u16string_view stored_id;
    LONG flag;
    LONG area;
  };
  const Case kCases[] = {
      {u"title", 1, u"", kBandFlagTitle, -1},
      {u"DHEADER", 4, u"", kBandFlagDataHeader, -1},
      {u"ldfooter", 9, u"", kBandFlagLastDataFooter, -1},
      {u"Summary", 5, u"Summary", kBandFlagDefault, -1},
      {u"area2", 10, u"area2", kBandFlagArea, 2},
      {u"Area2", 10, u"Area2", kBandFlagArea, 2},
      {u"areaX", 10, u"areaX", kBandFlagArea, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.id.begin(), c.id.end()));
    ASSERT_EQ(Parse(u"<B>id=" + std::u16string(c.id) + u"</B>"), 1);
    EXPECT_EQ(Item(0).m_Type, c.type);
    EXPECT_EQ(Item(0).GetId(), c.stored_id);
    EXPECT_EQ(def.m_Main.m_BandFlags, c.flag);
    EXPECT_EQ(Item(0).m_AreaNo, c.area);
  }
  ASSERT_EQ(Parse(u"<B>left=1</B>"), 1);
  EXPECT_EQ(Item(0).m_Type, kItemText);  // a band without an id has no band type
}

TEST_F(DefinitionTest, ErrorsAndTheListsTheyLeave) {
  struct Case {
    std::u16string text;
    Error error;
    bool usable;
  };
  const Case kCases[] = {
      {u"<B>id=title</B><Tx>", {50034, u"<Tx>"}, true},
      {u"<B>id=title</B></A>", {50035, u"A"}, true},
      {u"</B><B>id=title</B>", {50035, u"B"}, true},
      {u"<B>id=title</R>", {50035, u"R"}, true},
      {u"<B>id=title</o>", {50035, u"o"}, true},
      {u"<B>id=title<T>foo=1</T></B>", {50036, u"foo=1]\n"}, true},
      {u"<B>id=title<T>foo</T></B>", {50036, u"foo=NULL]\n"}, true},
      {u"<B>id=title</B><B>Ident=area</B>", {50036, u"Ident=area]\n"}, true},
      {u"<B>id=area</B>", {50036, u"id=area\n"}, true},
      {u"<O>x=1</O>", {50036, u"x=1]\n"}, true},
      {u"<>a=1<B>id=title</B>", {50036, std::nullopt}, false},
      {u"<B>id=" + std::u16string(kMaxWordLength + 1, u'w'), {50036, std::nullopt}, true},
      // A region after which no band is defined cannot be laid out.
      {u"<B>id=title</B><R>detaildataid=detail</R>", {50036, std::nullopt}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 60)));
    owner.errors.clear();
    EXPECT_EQ(Parse(c.text), 0);
    EXPECT_EQ(owner.errors, std::vector<Error>{c.error});
    EXPECT_EQ(def.m_Items.GetCount(), 0);
    EXPECT_EQ(def.m_Bands.GetCount(), 0);
    EXPECT_EQ(def.m_RepInfoArray.GetCount(), 0);
    EXPECT_EQ(def.m_Main.m_BandFlags, 0);  // no flag names a band that is gone
    EXPECT_EQ(def.Usable(), c.usable);
  }
  // An R region ignores an attribute it does not know; an empty text reports nothing.
  owner.errors.clear();
  EXPECT_EQ(Parse(u"<R>foo=1<B>id=default</B></R>"), 1);
  EXPECT_EQ(Parse(u""), 0);
  EXPECT_TRUE(owner.errors.empty());
  EXPECT_TRUE(def.Usable());
}

TEST_F(DefinitionTest, DataSetBindingOfTheParse) {
  // The detail id is looked at first: a missing detail reports DetailDataID even when the
  // master is missing too.
  def.m_Main.DetailDataID = u"nothere";
  def.m_Main.MasterDataID = u"nothere2";
  EXPECT_EQ(Parse(u"<B>id=title</B>"), 0);
  EXPECT_EQ(owner.errors, (std::vector<Error>{{50007, u"DetailDataID"}}));
  EXPECT_FALSE(def.Usable());
  owner.errors.clear();
  def.m_Main.DetailDataID = u"DETAIL";  // A-Z folded
  EXPECT_EQ(Parse(u"<B>id=title</B>"), 0);
  EXPECT_EQ(owner.errors, (std::vector<Error>{{50007, u"MasterDataID"}}));
  owner.errors.clear();
  // Nothing named and no region: NoDataID, the lists kept.
  def.m_Main.DetailDataID.clear();
  def.m_Main.MasterDataID.clear();
  EXPECT_EQ(Parse(u"<B>id=title</B>"), 0);
  EXPECT_EQ(owner.errors, (std::vector<Error>{{50007, u"NoDataID"}}));
  EXPECT_EQ(def.m_Items.GetCount(), 1);
  EXPECT_FALSE(def.Usable());
  EXPECT_FALSE(def.m_Main.m_pDetailData);  // an empty id let its dataset go
  // A region with its own dataset is enough.
  owner.errors.clear();
  EXPECT_EQ(Parse(u"<R>detaildataid=detail<B>id=default</B></R>"), 1);
  EXPECT_TRUE(owner.errors.empty());
  EXPECT_TRUE(def.m_RepInfoArray[0]->m_pDetailData);
}

TEST_F(DefinitionTest, RegionsAndPendingBandAttributes) {
  def.m_Main.MasterDataID = u"head";
  page.AddDataSet(u"head", "head.xml");
  ASSERT_EQ(Parse(u"<B>id=title, NullRecFlag=true, FixedFlag=true, RecCnt=5, PageSkip=true</B>"
                  u"<R>id=r1, left=10, top=20, right=30, bottom=40, MargineX=5, "
                  u"SuppColumn='1:dept', BandSelection='band:x'"
                  u"<B>id=default</B></R>"
                  u"<R>id=r2, masterdataid=detail<T>left=1, top=2, right=3, bottom=4</T>"
                  u"<B>id=header</B><B>id=area3</B></R>"
                  u"<R>id=r3<B>id=default</B></R>"
                  u"<O>id=o1, left=5, right=6<C>id={sum,0,amount,x}</C></O>"),
            1)
      << (owner.errors.empty() ? 0 : owner.errors[0].id);
  EXPECT_EQ(Item(0).m_PageSkip, 1);
  ASSERT_EQ(def.m_RepInfoArray.GetCount(), 4);
  const CRepInfo& r1 = *def.m_RepInfoArray[0];
  const CRepInfo& r2 = *def.m_RepInfoArray[1];
  const CRepInfo& r3 = *def.m_RepInfoArray[2];
  const CRepInfo& o1 = *def.m_RepInfoArray[3];
  EXPECT_EQ(r1.m_Name, u"r1");
  EXPECT_EQ((std::array{r1.m_NullRecFlag, r1.m_FixedFlag, r1.m_RecCnt}), (std::array{1, 1, 5}));
  EXPECT_EQ((std::array{r2.m_NullRecFlag, r2.m_RecCnt}), (std::array{1, 5}));
  // The area band of r2 reset the pending values for the regions after it.
  EXPECT_EQ((std::array{r3.m_NullRecFlag, r3.m_FixedFlag, r3.m_RecCnt}), (std::array{0, 0, 0}));
  EXPECT_EQ((std::array{r1.m_Start, r1.m_End, r2.m_Start, r2.m_End}), (std::array{1, 2, 2, 4}));
  EXPECT_EQ(r2.m_BandFlags, kBandFlagHeader | kBandFlagArea);
  EXPECT_EQ(def.m_Main.m_BandFlags, kBandFlagTitle);
  // r1's first band follows its tag: the region has the R marker's rectangle; r2's is the
  // T item's, the item before its first band.
  EXPECT_EQ((std::array{r1.m_Rect.left, r1.m_Rect.top, r1.m_Rect.right, r1.m_Rect.bottom}),
            (std::array{10, -20, 30, -40}));
  EXPECT_EQ((std::array{r2.m_Rect.left, r2.m_Rect.bottom}), (std::array{1, -4}));
  // Ids inherited from the main report where the region names none; bound at layout.
  EXPECT_EQ(r1.MasterDataID, u"head");
  EXPECT_EQ(r1.DetailDataID, u"detail");
  EXPECT_EQ(r2.MasterDataID, u"detail");
  EXPECT_TRUE(r1.m_pMasterData && r1.m_pDetailData);
  EXPECT_EQ(r1.m_SuppColumns.GetCount(), 1);
  EXPECT_EQ(r1.m_SelBandIds.GetCount(), 1);
  EXPECT_EQ(o1.m_ItemRegion, 1);
  EXPECT_EQ((std::array{o1.m_Start, o1.m_End}), (std::array{9, 11}));
  EXPECT_EQ((std::array{o1.m_Rect.left, o1.m_Rect.right}), (std::array{5, 6}));
  EXPECT_EQ(Item(10).GetColumnKey(), u"amount");
}

TEST_F(DefinitionTest, AnAreaBandOfTheMainReportTurnsNullRecordsOff) {
  def.m_Main.m_NullRecFlag = 1;
  ASSERT_EQ(Parse(u"<B>id=default</B>"), 1);
  EXPECT_EQ(def.m_Main.m_NullRecFlag, 1);
  ASSERT_EQ(Parse(u"<A>id=area1<B>id=default</B></A>"), 1);
  EXPECT_EQ(def.m_Main.m_NullRecFlag, 0);
  EXPECT_EQ(def.m_Bands[0]->m_EndIndex, 2);
}

TEST(RepItem, ColumnKeysAndAreaNumbers) {
  struct Case {
    std::u16string_view id;
    std::u16string_view key;
  };
  const Case kCases[] = {{u"{sum,0,amount,x}", u"amount"},
                         {u"{a,0,b}", u"{a,0,b}"},
                         {u"{total}", u"{total}"},
                         {u"{a,0,,b}", u""},
                         {u"plain", u"plain"},
                         {u"{x, 0 ,k,}", u"{x, 0 ,k,}"}};
  for (const Case& c : kCases) {
    CRepItem item;
    item.SetColumnKey(c.id);
    EXPECT_EQ(item.GetColumnKey(), c.key) << std::string(c.id.begin(), c.id.end());
  }
  CRepItem item;
  EXPECT_EQ(item.SetAreaNo(u"area"), 0);
  EXPECT_EQ(item.m_AreaNo, -1);
  EXPECT_EQ(item.SetAreaNo(u"area7"), 1);
  EXPECT_EQ(item.m_AreaNo, 7);
  // A copy has its own font.
  item.SetFontSize(12);
  CRepItem copy(item);
  copy.SetFontSize(9);
  EXPECT_EQ(item.m_pFont->m_LogFont.lfHeight, 40);
  EXPECT_FALSE(*copy.m_pFont == *item.m_pFont);
}

TEST(RepInfo, BandSelectionAndSuppressColumns) {
  CRepInfo info;
  auto list = [](const CStrArray& a) {
    std::u16string out;
    for (int i = 0; i < a.GetCount(); ++i) out += (a[i] ? a[i] : u"") + std::u16string(u"|");
    return out;
  };
  struct Sel {
    std::u16string_view text;
    int result;
    std::u16string_view ids, values;
    LONG is_expr;
  };
  const Sel kSel[] = {
      {u"total:T,S; detail:D", 1, u"total|total|detail|", u"T|S|D|", 0},
      {u"{bandexpr}", 1, u"", u"", 1},
      {u"ab", 0, u"", u"", 0},
      {u"a;b", 0, u"", u"", 0},
      {u"x:1;b", 0, u"x|", u"1|", 0},
      // Each split removes quotes, so the next one drops the blank they held.
      {u"x:'a b',c", 1, u"x|x|", u"ab|c|", 0},
  };
  for (const Sel& c : kSel) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    info.m_BandSelection = c.text;
    EXPECT_EQ(info.ParseBandSelection(), c.result);
    EXPECT_EQ(list(info.m_SelBandIds), c.ids);
    EXPECT_EQ(list(info.m_SelValues), c.values);
    EXPECT_EQ(info.m_SelIsExpr, c.is_expr);  // a new text decides afresh
  }

  info.m_SuppressColumns = u"1:dept,team;2:pageskip;3:PageSkip,x";
  EXPECT_EQ(info.ParseSuppressColumns(), 1);
  EXPECT_EQ(list(info.m_SuppColumns), u"dept|team|x|");
  EXPECT_EQ((std::array{info.m_SuppLevels[0], info.m_SuppLevels[1], info.m_SuppLevels[2],
                        info.m_SuppLevels[3]}),
            (std::array{1, 1, 3, -1}));
  EXPECT_EQ(info.m_PageSkipLevel, 2);
  std::u16string many = u"1:";
  for (int i = 0; i < 21; ++i) many += u"c" + std::u16string(1, u'a' + i) + u",";
  info.m_SuppressColumns = many;
  EXPECT_EQ(info.ParseSuppressColumns(), 0);
  EXPECT_EQ(info.m_SuppColumns.GetCount(), 20);
  info.m_SuppressColumns = u":a;2:b;:c";
  EXPECT_EQ(info.ParseSuppressColumns(), 1);
  EXPECT_EQ((std::array{info.m_SuppLevels[0], info.m_SuppLevels[1], info.m_SuppLevels[2]}),
            (std::array{-1, 2, 2}));
  // A copy rebuilds its lists from the texts.
  CRepInfo copy(info);
  EXPECT_EQ(list(copy.m_SuppColumns), u"a|b|c|");
}

TEST(RepInfo, PaperSizes) {
  CRepInfo info;
  LONG w = 0, h = 0;
  EXPECT_EQ(info.SetPaperSizeName(u"a3"), 1);
  EXPECT_EQ((std::array{LONG{info.m_PaperCode}, LONG{info.m_PaperIndex}}), (std::array{8, 1}));
  EXPECT_EQ(info.SetPaperSizeName(u"Letter"), 0);
  EXPECT_EQ((std::array{LONG{info.m_PaperCode}, LONG{info.m_PaperIndex}}), (std::array{9, 0}));
  info.SetLandscape(1);
  ASSERT_EQ(info.GetPaperSize(&w, &h), 1);
  EXPECT_EQ((std::array{w, h}), (std::array{2970, 2100}));
  info.SetLandscape(0);
  info.GetPaperSize(&w, &h);
  EXPECT_EQ((std::array{w, h}), (std::array{2100, 2970}));
  EXPECT_EQ(info.SetPaperSizeName(u"user"), 1);
  info.SetPaperWidth(1500);
  info.SetPaperLength(800);
  for (int landscape : {0, 1}) {
    info.SetLandscape(landscape);
    info.GetPaperSize(&w, &h);
    EXPECT_EQ((std::array{w, h}), (std::array{1500, 800}));
  }
  info.m_PaperIndex = 18;
  EXPECT_EQ(info.GetPaperSize(&w, &h), 0);
  LookupPaperSize(u"env_b6", &w, &h);
  EXPECT_EQ((std::array{w, h}), (std::array{1760, 1250}));
  LookupPaperSize(u"Letter", &w, &h);
  EXPECT_EQ((std::array{w, h}), (std::array{-1, -1}));
  EXPECT_EQ(GetPaperSizeName(17), u"User");
  EXPECT_EQ(GetPaperSizeName(18), u"");
}

TEST(RepInfo, BindingFindsTheFirstElementWithTheId) {
  DataPage page;
  page.document.AddElement(u"DIV", {{u"id", u"twice"}});
  page.AddDataSet(u"twice");
  CLuDataSetU* master = page.AddDataSet(u"m");
  RecordingOwner owner(&page.site);
  CRepInfo info(&owner);
  info.MasterDataID = u"m";
  EXPECT_EQ(info.BindDataSets(), 1);
  EXPECT_EQ(info.m_pMasterData.get(), static_cast<IDataSetU*>(master));
  // The detail is looked up first; its failure leaves the master binding alone.
  info.DetailDataID = u"twice";
  info.MasterDataID = u"gone";
  EXPECT_EQ(info.BindDataSets(), -1);
  EXPECT_EQ(info.m_pMasterData.get(), static_cast<IDataSetU*>(master));
  info.DetailDataID.clear();
  EXPECT_EQ(info.BindDataSets(), -2);
  info.MasterDataID.clear();
  EXPECT_EQ(info.BindDataSets(), -3);
  // Ids that differ only in the case of a letter beyond A-Z are different ids.
  page.AddDataSet(u"\u00e9t\u00e9");
  info.DetailDataID = u"\u00c9T\u00c9";
  EXPECT_EQ(info.BindDataSets(), -1);
  info.DetailDataID = u"\u00e9T\u00e9";
  EXPECT_EQ(info.BindDataSets(), 1);
}

}  // namespace
