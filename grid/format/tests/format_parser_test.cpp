// The Format language: the leading fixed part, header spans, crosstab passes over the
// dataset's key columns, shared expressions, topids, the attribute keys as one table of
// cases, and malformed texts that must end cleanly.
#include "grid/format/format_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "grid/expr/fuzz/mem_dataset.h"
#include "grid/format/column_keys.h"
#include "grid/format/fuzz/model_difference.h"
#include "platform/sys/utf8.h"

namespace {

struct Parsed {
  CColumnModel model;
  explicit Parsed(std::u16string_view format, IDataSetU* ds = nullptr) {
    ParseColumnFormat(format, ds, &model);
  }
};

TEST(FormatParser, LeadingFixedPart) {
  struct Case {
    const char16_t* format;
    int fixed_count;
    std::vector<int> fixed;
  };
  const Case cases[] = {
      {u"<F>id=a</F><F>id=b</F>", 0, {0, 0}},  // all fixed means none
      {u"<F>id=a</F><C>id=b</C>", 1, {1, 0}},
      {u"<C>id=a</C><F>id=b</F>", 0, {0, 0}},
      {u"<FC>id=a</FC><FC>id=b</FC><X><C>id=c</C></X>", 2, {1, 1, 0}},
      // Tag names in any case; a longer name that starts as one is not a tag of the Format.
      {u"<fC>id=a</Fc><CX>id=z</CX><Ff>id=y</Ff><c>id=b</c>", 1, {1, 0}},
  };
  for (const Case& c : cases) {
    Parsed p(c.format);
    SCOPED_TRACE(plat::utf8::FromUtf16(c.format));
    EXPECT_EQ(p.model.m_fixedColCount, c.fixed_count);
    ASSERT_EQ(p.model.m_columns.size(), c.fixed.size());
    for (size_t i = 0; i < c.fixed.size(); ++i) EXPECT_EQ(p.model.m_columns[i].m_fixed, c.fixed[i]);
  }
  EXPECT_EQ(Parsed(u"<F>id=a</F><C>id=b</C>").model.m_userFixedCols, 1);
}

TEST(FormatParser, HeaderBandsSpanTheirColumns) {
  Parsed p(u"<X>name=Top<G>name=Grp<C>id=a</C><F>id=b</F></G><C>id=c</C></X><c>ID=d</c>");
  const CColumnModel& m = p.model;
  ASSERT_EQ(m.m_columns.size(), 4u);
  ASSERT_EQ(m.m_xCells.size(), 1u);
  ASSERT_EQ(m.m_gCells.size(), 1u);
  EXPECT_EQ(m.m_xCells[0].m_firstCol, 0);
  EXPECT_EQ(m.m_xCells[0].m_lastCol, 2);
  EXPECT_EQ(m.m_gCells[0].m_firstCol, 0);
  EXPECT_EQ(m.m_gCells[0].m_lastCol, 1);  // the F inside grows the span as a C does
  EXPECT_EQ(m.m_gCells[0].m_xCell, 0);
  EXPECT_EQ(m.m_gCells[0].m_text, u"Grp");
  EXPECT_EQ(m.m_gCells[0].m_id, u"Grp");  // the id follows the title
  EXPECT_EQ(m.m_columns[1].m_gCell, 0);
  EXPECT_EQ(m.m_columns[2].m_gCell, -1);
  EXPECT_EQ(m.m_columns[2].m_xCell, 0);
  EXPECT_EQ(m.m_columns[3].m_xCell, -1);
  EXPECT_EQ(m.m_columns[3].m_id, u"d");  // a lower-case tag and upper-case key
  EXPECT_TRUE(m.m_hasGBand);
  EXPECT_TRUE(m.m_hasXBand);
  EXPECT_EQ(m.m_columns[0].m_width, kDeclaredColumnWidth);
}

TEST(FormatParser, CrosstabBlockRepeatsPerKeyColumn) {
  auto ds = plat::MakeComObject<gridfuzz::MemDataSet>();
  ds->columns = {{u"xkeyname_1", 1}, {u"xkeyname_2", 1}, {u"xkeyname_3", 1},
                 {u"AMT_1", 2},      {u"AMT_2", 2},      {u"AMT_3", 2}};
  const std::u16string_view format =
      u"<C>id=ID</C><R><C>id=AMT_$$ title=$xkeyname_$$ width=70</C>"
      u"<C>id=T_$$ name=Total_$$ value={AMT_$$ * 2}</C></R><C>id=END</C>";
  Parsed p(format, ds.get());
  const CColumnModel& m = p.model;
  ASSERT_EQ(m.m_columns.size(), 8u);
  EXPECT_TRUE(m.m_hasCrosstab);
  for (int k = 1; k <= 3; ++k) {
    const std::u16string n = plat::utf8::ToUtf16(std::to_string(k));
    const CGridColumn& amt = m.m_columns[1 + 2 * (k - 1)];
    const CGridColumn& total = m.m_columns[2 + 2 * (k - 1)];
    EXPECT_EQ(amt.m_id, u"AMT_" + n);
    EXPECT_EQ(amt.m_titleKind, SOURCE_COLUMN);
    EXPECT_EQ(amt.m_title, u"xkeyname_" + n);
    EXPECT_EQ(amt.m_width, 70);             // attributes inside the block apply on every pass
    EXPECT_EQ(total.m_title, u"Total_$$");  // a constant title keeps "_$$"
    EXPECT_EQ(total.m_valueSource, u"{AMT_" + n + u" * 2}");
  }
  EXPECT_EQ(m.m_columns.back().m_id, u"END");
  // Without a dataset the block runs once, for key 1.
  Parsed alone(format);
  ASSERT_EQ(alone.model.m_columns.size(), 4u);
  EXPECT_EQ(alone.model.m_columns[1].m_id, u"AMT_1");
  std::u16string out;
  EXPECT_EQ(ExpandCrosstabKey(u"a_$$b_$$", 12, &out), 1);
  EXPECT_EQ(out, u"a_12b_12");
  EXPECT_EQ(ExpandCrosstabKey(u"_$$", 1, &out), 0);  // three characters are not expanded
}

TEST(FormatParser, ExpressionsAreSharedAcrossCaseAndParses) {
  CColumnModel m;
  ParseColumnFormat(u"<C>id=a value={qty * Price}</C><C>id=b value={QTY * PRICE}</C>", nullptr, &m);
  EXPECT_EQ(m.m_exprList.size(), 1u);
  EXPECT_EQ(m.m_columns[0].m_valueIndex, m.m_columns[1].m_valueIndex);
  ParseColumnFormat(u"<C>id=c value={x}</C>", nullptr, &m);
  EXPECT_EQ(m.m_exprList.size(), 2u);  // the list never shrinks
  ParseColumnFormat(u"<C>id=d value={QTY * price}</C>", nullptr, &m);
  EXPECT_EQ(m.m_columns[0].m_valueIndex, 0);
  EXPECT_EQ(m.AddExpression(u""), -1);
}

TEST(FormatParser, TopidsMustBeUniqueForGood) {
  CColumnModel m;
  ParseColumnFormat(u"<C>id=a topid=t1</C><X>topid=t2<C>id=b</C><C>id=c</C></X>", nullptr, &m);
  EXPECT_EQ(m.m_topIdsUnique, 1);
  EXPECT_EQ(m.m_columns[0].Rare().m_topId, u"t1");
  EXPECT_EQ(m.m_columns[1].Rare().m_topId, u"t2");  // a header cell passes its topid down
  EXPECT_EQ(m.m_columns[2].Rare().m_topId, u"t2");
  ParseColumnFormat(u"<C>id=a</C><C>id=b</C>", nullptr, &m);
  EXPECT_EQ(m.m_topIdsUnique, 0);
  ParseColumnFormat(u"<C>id=a topid=t1</C><C>id=b topid=t2</C>", nullptr, &m);
  EXPECT_EQ(m.m_topIdsUnique, 0);  // never set again
}

TEST(FormatParser, AttributeKeysAsOneTable) {
  struct Case {
    const char16_t* attributes;
    std::function<long long(const CColumnModel&)> read;
    long long expected;
  };
  auto col = [](const CColumnModel& m) -> const CGridColumn& { return m.m_columns.back(); };
  const Case cases[] = {
      {u"color=$$", [&](auto& m) { return col(m).m_textColorSrc; }, COLOR_SRC_NEGATIVE},
      {u"color=$$", [&](auto& m) { return col(m).m_textColor; }, -1},
      {u"bgcolor=$$", [&](auto& m) { return col(m).m_backColorSrc; }, COLOR_SRC_FIXED},
      {u"bgcolor=#ff0000", [&](auto& m) { return col(m).m_backColor; }, 0x0000FF},
      {u"bgcolor=@warn", [&](auto& m) { return col(m).m_backColorSrc; }, COLOR_SRC_EVENT},
      {u"bgcolor=$AMT", [&](auto& m) { return col(m).m_backColorSrc; }, COLOR_SRC_COLUMN},
      {u"bgcolor={QTY > 1}", [&](auto& m) { return col(m).m_backColorSrc; }, COLOR_SRC_EXPR},
      {u"listcount=0", [&](auto& m) { return col(m).Rare().m_listCount; }, 10},
      {u"listcnt=31", [&](auto& m) { return col(m).Rare().m_listCount; }, 10},
      {u"listcount=30", [&](auto& m) { return col(m).Rare().m_listCount; }, 30},
      {u"LeftLineWidth=5", [&](auto& m) { return col(m).Rare().m_leftLineWidth; }, 1},
      {u"rightlinewidth=3", [&](auto& m) { return col(m).Rare().m_rightLineWidth; }, 3},
      {u"width=30%", [&](auto& m) { return col(m).Rare().m_widthPercent; }, 30},
      {u"width=30%", [&](auto& m) { return col(m).m_width; }, 60},
      {u"size=90", [&](auto& m) { return col(m).m_origWidth; }, 90},
      {u"round=2", [&](auto& m) { return col(m).m_decimals; }, 300},
      {u"round=2", [&](auto& m) { return col(m).Rare().m_round; }, 1},
      {u"decao=2", [&](auto& m) { return col(m).m_decimals; }, 0x7FFF0002},
      {u"decao=2", [&](auto& m) { return col(m).m_decaoDigits; }, 2},
      {u"dec=3", [&](auto& m) { return col(m).m_decimals; }, 3},
      {u"show=FALSE", [&](auto& m) { return col(m).m_visible; }, 0},
      {u"show=0", [&](auto& m) { return col(m).Rare().m_formatHidden; }, 1},
      {u"show={QTY > 0}", [&](auto& m) { return col(m).m_visible * 10 + col(m).Rare().m_showExpr; },
       10},
      {u"align=right", [&](auto& m) { return col(m).m_align; }, 3},
      {u"headalign=left", [&](auto& m) { return col(m).m_titleAlign; }, 1},
      {u"fontstyle=bolditalic", [&](auto& m) { return col(m).m_fontStyle; }, 4},
      {u"fontstyle=nonsense", [&](auto& m) { return col(m).m_fontStyle; }, 0},
      {u"cursor=hand", [&](auto& m) { return col(m).Rare().m_cursor; }, 1},
      {u"imgcol=false", [&](auto& m) { return col(m).Rare().m_imageColumn; }, 0},
      {u"imgcol=yes", [&](auto& m) { return col(m).Rare().m_imageColumn; }, 1},
      {u"edit=numeric", [&](auto& m) { return col(m).m_editKind; }, 3},
      {u"editstyle=popupfix", [&](auto& m) { return col(m).Rare().m_popupFix; }, 1},
      {u"editlimit=10.2", [&](auto& m) { return col(m).Rare().m_editLimitDec; }, 2},
      {u"editlimit=1.2.3", [&](auto& m) { return col(m).Rare().m_editLimit; }, -1},
      {u"scroll=vert wordwrap=word", [&](auto& m) { return col(m).m_editOptions; }, 0x82},
      {u"readonly=true readonly=false", [&](auto& m) { return col(m).m_editOptions; }, 0x10},
      {u"listalign=center", [&](auto& m) { return col(m).Rare().m_listAlign; }, 2},
      {u"value={QTY * 2}", [&](auto& m) { return col(m).m_valueKind; }, SOURCE_EXPR},
      {u"value=$AMT", [&](auto& m) { return col(m).m_valueKind; }, SOURCE_COLUMN},
      {u"sum={sum(QTY)}", [&](auto& m) { return col(m).Rare().m_sumKind; }, SOURCE_EXPR},
      {u"subtext=$GRP", [&](auto& m) { return col(m).Rare().m_subsumKind; }, SOURCE_COLUMN},
      {u"unknownkey=1", [&](auto& m) { return col(m).m_width; }, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.attributes));
    Parsed p(std::u16string(u"<C>id=x ") + c.attributes + u"</C>");
    ASSERT_EQ(p.model.m_columns.size(), 1u);
    EXPECT_EQ(c.read(p.model), c.expected);
  }
  Parsed names(u"<C>id=a bgcolor=@warn color=$AMT</C><C>id=b subcolor=@warn</C>");
  EXPECT_EQ(names.model.m_colorNames, (std::vector<std::u16string>{u"warn", u"AMT"}));
  Parsed none(u"<C>id=a edit=none</C><C>id=b edit=NONE</C>");
  EXPECT_EQ(none.model.m_nonEditableColCount, 2);
  // "data" before or after "editstyle" gives the same lookup.
  for (const char16_t* text : {u"<C>id=a data='ds:CODE:NAME,x' editstyle=lookup</C>",
                               u"<C>id=a editstyle=lookup data='ds:CODE:NAME,x'</C>"}) {
    Parsed p(text);
    const CGridColumn& c = p.model.m_columns[0];
    EXPECT_EQ(c.Rare().m_lookupDataId, u"ds");
    EXPECT_EQ(c.Rare().m_lookupKeyCol, u"CODE");
    EXPECT_EQ(c.Rare().m_lookupCols, std::vector<std::u16string>{u"NAME"});
    EXPECT_EQ(c.Rare().m_lookupExtra, u"x");
  }
  // Quoted parts of list data stay together.
  Parsed combo(u"<C>id=a editstyle=combo data='1:One,\"2:Two,Three\"'</C>");
  EXPECT_EQ(combo.model.m_columns[0].Rare().m_listItems,
            (std::vector<std::u16string>{u"1:One", u"2:Two,Three"}));
}

// A key is found whatever its letter case, only where its use allows it, and a name that
// only resembles a key (same length and first letter, a prefix, a longer name) is none.
TEST(FormatParser, KeyLookupFoldsCaseAndKeepsUses) {
  struct ColumnCase {
    const char16_t* name;
    KeyUse use;
    ColumnKey key;
  };
  const ColumnCase columns[] = {
      {u"ID", kInFormat, ColumnKey::kId},
      {u"Col", kInColumnProp, ColumnKey::kId},
      {u"leftlinecolor", kInFormat, ColumnKey::kLeftLineColor},
      {u"RIGHTLINEWIDTH", kInColumnProp, ColumnKey::kRightLineWidth},
      {u"subtext", kInFormat, ColumnKey::kSubSum},
      {u"subtext", kInColumnProp, ColumnKey::kNone},
      {u"SubSumText", kInColumnProp, ColumnKey::kSubSum},
      {u"gte_columntype", kInFormat, ColumnKey::kNone},
      {u"GTE_ColumnType", kInColumnProp, ColumnKey::kGteColumnType},
      {u"ix", kInFormat, ColumnKey::kNone},
      {u"colu", kInFormat, ColumnKey::kNone},
      {u"widths", kInFormat, ColumnKey::kNone},
      {u"", kInFormat, ColumnKey::kNone},
      {u"headbackcolorheadbackcolorheadbackcolor", kInFormat, ColumnKey::kNone},
  };
  for (const ColumnCase& c : columns) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.name));
    EXPECT_EQ(FindColumnKey(c.name, c.use), c.key);
  }
  EXPECT_EQ(FindCellKey(u"VAlign", kInColumnProp), CellKey::kVAlign);
  EXPECT_EQ(FindCellKey(u"VAlign", kInFormat), CellKey::kNone);
  EXPECT_EQ(FindCellKey(u"FontStyle", kInFormat), CellKey::kFontStyle);
  EXPECT_EQ(FindCellKey(u"fontstyles", kInFormat), CellKey::kNone);
}

TEST(FormatParser, MalformedTextsEndCleanly) {
  std::u16string many;
  for (int i = 0; i < 300; ++i) many += u"<C>id=c listalign=right listline=false</C>";
  EXPECT_EQ(Parsed(many).model.m_columns.size(), 300u);
  EXPECT_EQ(Parsed(many).model.m_columns[299].Rare().m_listAlign, 3);
  const std::u16string long_value(5000, u'x');
  Parsed long_text(u"<C>id=a_$$ title=" + long_value + u"_$$ value={" + long_value + u"}</C>");
  EXPECT_EQ(long_text.model.m_columns[0].m_title.size(), 5003u);
  for (const char16_t* text :
       {u"width=5 <C>id=a</C>", u"<G></C>title=x<C>", u"<X></C>name=y", u"<C>id={unbalanced",
        u"<C>value={a}}}</C>", u"</R><R><R>", u"<R>", u"<", u"<C>id", u""}) {
    Parsed p(text);
    (void)p;
  }
  EXPECT_TRUE(Parsed(u"").model.m_columns.empty());
}

// A text is read up to its first NUL, as the text cut there is; the text left after the NUL
// gives no columns.
TEST(FormatParser, ParseStopsAtTheFirstNul) {
  const std::u16string texts[] = {
      u"<C>id=a title='A b' value=$AMT_$$</C><C>id=b</C>",
      std::u16string(u"<C>id=a</C>\0<C>id=b</C>", 23),
      std::u16string(u"\0<C>id=a</C>", 12),
  };
  for (const std::u16string& text : texts) {
    CColumnModel copied, in_place;
    ParseColumnFormat(std::u16string(text.c_str()), nullptr, &copied);
    ParseColumnFormat(text, nullptr, &in_place);
    ASSERT_EQ(in_place.m_columns.size(), copied.m_columns.size());
    for (size_t i = 0; i < copied.m_columns.size(); ++i) {
      EXPECT_EQ(in_place.m_columns[i].m_id, copied.m_columns[i].m_id);
      EXPECT_EQ(in_place.m_columns[i].m_title, copied.m_columns[i].m_title);
      EXPECT_EQ(in_place.m_columns[i].m_valueSource, copied.m_columns[i].m_valueSource);
    }
  }
  CColumnModel m;
  ParseColumnFormat(texts[1], nullptr, &m);
  ASSERT_EQ(m.m_columns.size(), 1u);
  EXPECT_EQ(m.m_columns[0].m_id, u"a");
}

}  // namespace

// The items of a text are kept for the next parse of the same text. Grids that share a text
// get the same columns, an attribute name read as a column key and as a header-cell key keeps
// both meanings, and a text parsed in between or a dataset with other keys is not mistaken for
// the last one.
TEST(FormatParser, SameTextParsedAgainGivesTheSameModel) {
  const std::u16string_view shared =
      u"<G>title=Grp align=right<C>id=a title=A align=left</C></G><R><C>id=K_$$</C></R>";
  const std::u16string_view other = u"<C>id=z title=Z</C>";
  auto two = plat::MakeComObject<gridfuzz::MemDataSet>();
  two->columns = {{u"xkeyname_1", 1}, {u"xkeyname_2", 1}};
  auto check = [](const CColumnModel& m, size_t keys) {
    ASSERT_EQ(m.m_columns.size(), 1 + keys);
    ASSERT_EQ(m.m_gCells.size(), 1u);
    EXPECT_EQ(m.m_gCells[0].m_text, u"Grp");
    EXPECT_EQ(m.m_gCells[0].m_align, 3);
    EXPECT_EQ(m.m_columns[0].m_title, u"A");
    EXPECT_EQ(m.m_columns[0].m_align, 1);
    EXPECT_EQ(m.m_columns.back().m_id, keys == 2 ? u"K_2" : u"K_1");
  };
  check(Parsed(shared).model, 1);
  check(Parsed(shared).model, 1);
  check(Parsed(shared, two.get()).model, 2);
  Parsed between(other);
  ASSERT_EQ(between.model.m_columns.size(), 1u);
  EXPECT_EQ(between.model.m_columns[0].m_title, u"Z");
  check(Parsed(shared).model, 1);
}

// A dataset that parses a Format of its own while the grid's parse asks it for the crosstab
// keys: the inner parse must not disturb the items the outer one is reading.
class ParsingDataSet : public gridfuzz::MemDataSet {
 public:
  HRESULT get_ColumnIndex(BSTR colid, LONG* value) override {
    CColumnModel inner;
    ParseColumnFormat(u"<C>id=inner1</C><C>id=inner2</C><C>id=inner3</C>", nullptr, &inner);
    inner_columns = inner.m_columns.size();
    return MemDataSet::get_ColumnIndex(colid, value);
  }
  size_t inner_columns = 0;
};

TEST(FormatParser, ParseInsideAParseKeepsBothApart) {
  auto ds = plat::MakeComObject<ParsingDataSet>();
  ds->columns = {{u"xkeyname_1", 1}, {u"xkeyname_2", 1}};
  const std::u16string_view format = u"<C>id=a</C><R><C>id=K_$$ title=T</C></R><C>id=b</C>";
  for (int round = 0; round < 2; ++round) {
    Parsed p(format, ds.get());
    const auto& c = p.model.m_columns;
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].m_id, u"a");
    EXPECT_EQ(c[1].m_id, u"K_1");
    EXPECT_EQ(c[2].m_id, u"K_2");
    EXPECT_EQ(c[2].m_title, u"T");
    EXPECT_EQ(c[3].m_id, u"b");
    EXPECT_EQ(ds->inner_columns, 3u);
  }
}

namespace {

// A random Format text: tags of the language and others, opened and closed in any order, with
// attributes of column and header-cell keys (and unknown ones) whose values are constants,
// expressions, column and page names and crosstab patterns.
std::u16string RandomFormat(std::mt19937& random) {
  static constexpr const char16_t* kTags[] = {u"C", u"c", u"F",  u"FC", u"G", u"FG",
                                              u"T", u"X", u"FX", u"R",  u"Q", u"CX"};
  static constexpr const char16_t* kKeys[] = {
      u"id",       u"title", u"name",   u"value",     u"width",         u"align",
      u"show",     u"sum",   u"subsum", u"dec",       u"mask",          u"edit",
      u"bgcolor",  u"color", u"topid",  u"headmove",  u"headcheck",     u"sort",
      u"suppress", u"Title", u"ALIGN",  u"fontstyle", u"lookupdisplay", u"nokey"};
  static constexpr const char16_t* kValues[] = {
      u"a",   u"K_$$", u"{QTY*2}", u"{ID}", u"$QTY",  u"@page",   u"right", u"center",
      u"100", u"-1",   u"true",    u"bold", u"'x y'", u"#FF0000", u"@sum",  u"b_$$"};
  std::u16string text;
  const unsigned items = random() % 40;
  for (unsigned i = 0; i < items; ++i) {
    switch (random() % 4) {
      case 0:
        text += u"<" + std::u16string(kTags[random() % std::size(kTags)]) + u">";
        break;
      case 1:
        text += u"</" + std::u16string(kTags[random() % std::size(kTags)]) + u">";
        break;
      default:
        text += kKeys[random() % std::size(kKeys)];
        if (random() % 5) text += std::u16string(u"=") + kValues[random() % std::size(kValues)];
        text += u" ";
        break;
    }
  }
  return text;
}

// A parse from the items kept of a text builds what a fresh parse of it builds: random texts
// applied in turn to one model (the same text again, texts alternating, with crosstab keys and
// without) against the same sequence parsed anew into another model.
TEST(FormatParser, KeptItemsParseEqualsAFreshParse) {
  {
    // The comparison names the first field that differs.
    CColumnModel a, b;
    ParseColumnFormat(u"<C>id=a</C><G>name=g</G>", nullptr, &a);
    ParseColumnFormat(u"<C>id=a</C><G>name=h</G>", nullptr, &b);
    EXPECT_EQ(gridformat_check::ModelDifference(a, b), "gCells[0].m_id");
  }
  std::mt19937 random(5);
  const plat::CComPtr<gridfuzz::MemDataSet> keys = gridfuzz::MemDataSet::Sample();
  std::vector<std::u16string> texts(6);
  for (int round = 0; round < 60; ++round) {
    for (std::u16string& text : texts) {
      if (round == 0 || random() % 3 == 0) text = RandomFormat(random);
    }
    CColumnModel kept, fresh;
    for (int step = 0; step < 12; ++step) {
      const std::u16string& text = texts[random() % (step % 4 == 0 ? texts.size() : 2)];
      IDataSetU* ds = random() % 2 ? keys.get() : nullptr;
      ParseColumnFormat(text, ds, &kept);
      ParseColumnFormatAnew(text, ds, &fresh);
      ASSERT_EQ(gridformat_check::ModelDifference(kept, fresh), "")
          << plat::utf8::FromUtf16(text) << " (round " << round << ", step " << step << ")";
    }
  }
}

}  // namespace
