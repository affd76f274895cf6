// The PlexMap compiler: what a table text becomes in the tree, and the messages (with line and
// column) that stop a malformed table.
#include "runtime/convert/map_compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/settings.h"
#include "runtime/convert/map_table.h"

namespace {

struct Compiled {
  CPlexMapTable table;
  int result = -1;
  std::string error;

  explicit Compiled(const std::string& text) {
    EXPECT_EQ(table.CreateRoots(), 0);
    CPlexMapCompiler compiler;
    EXPECT_EQ(compiler.Attach(table.Tree().get()), kMapAttachOk);
    result = compiler.CompileText(text.data(), text.size());
    if (result != 0) error = compiler.FormatError();
  }
  CPathTree& tree() { return *table.Tree(); }
  PathTreeNode* Node(const char16_t* path) { return tree().FindPath(path); }
  PlexMapElement* Element(const char16_t* path) { return PlexMapElementOf(tree(), Node(path)); }
  PlexMapDesc* Desc(const char16_t* path) { return PlexMapDescOf(tree(), Node(path)); }
  std::u16string String(const char16_t* path, const char16_t* name) {
    const WCHAR* s = FindPlexMapString(tree(), path, name);
    return s ? s : u"<none>";
  }
};

TEST(MapCompiler, DefineEntriesVariablesAndEscapes) {
  Compiled c(
      "define=(PLEXO_PREFIX=\"a#0D#0Ab##c#22\", plexo_prefix=\"second\","
      " STYLE_ATTRNAME=\"cl#41ss\", style_element=style, UNICODE_PAGE=\"@/Decode[1]\","
      " ZORF_LAP_SUFFIX=\"x#2\", unknown_word=1,"
      " variable=(v1=one, v2=\"two words\", V1=again,),);");
  ASSERT_EQ(c.result, 0) << c.error;
  EXPECT_EQ(c.String(u"/PLEXOS/DEFINE", u"PLEXO_PREFIX"), u"a\r\nb#c\"");  // first one counts
  EXPECT_EQ(c.String(u"/PLEXOS/DEFINE", u"STYLE_ATTRNAME"), u"cl#41ss");   // as written
  EXPECT_EQ(c.String(u"/PLEXOS/DEFINE", u"STYLE_ELEMENT"), u"style");
  EXPECT_EQ(c.String(u"/PLEXOS/DEFINE", u"_UNICODE_PAGE"), u"@/Decode[1]");
  EXPECT_EQ(c.String(u"/PLEXOS/DEFINE", u"ZORF_LAP_SUFFIX"), u"x");  // a cut escape ends it
  EXPECT_EQ(c.String(u"/PLEXOS/_VARIABLE", u"v1"), u"one");
  EXPECT_EQ(c.String(u"/PLEXOS/_VARIABLE", u"v2"), u"two words");
  EXPECT_EQ(c.String(u"/define", u"unknown_word"), u"<none>");
}

TEST(MapCompiler, EscapeDecoding) {
  struct Case {
    std::u16string_view in, out;
  };
  const Case kCases[] = {{u"#0D#0A", u"\r\n"}, {u"##", u"#"},     {u"a#20b", u"a b"},
                         {u"#6a#4A", u"jJ"},   {u"x#", u"x"},     {u"x#4", u"x"},
                         {u"a#00b", u"a"},     {u"#GG", u"\x110"}};  // G: low bits 7, plus 9
  for (const Case& c : kCases) EXPECT_EQ(DecodeMapEscapes(c.in), c.out);
}

TEST(MapCompiler, ElementsDescsAndLinks) {
  plat::settings::ScopedSetting port("broker_port", "50123");
  Compiled c(
      "define=(repeat=(^column=(notext, start=(text=(\"<C>\")), end=(text=(\"</C>\")),"
      "   desc=(type=array, symvalue=single_auto, space=\"#20\", invertlist, list=(class),"
      "         text=($*name=$*value)),),),"
      " column=(jmp=/define/repeat/column),),"
      "description=(grid=(islast, arflap, target=x, use=/define/column,"
      "   desc=(type=style, after, optional, list=(a, b=\"v\",), text=(\"#22\", n:\"$#22\"),"
      "         desc=(before=col, text=(@/NIMBREL_HOST, \"x@/NIMBREL_HOST\")),),"
      "   DESC=(type=repeat, symvalue=gtlt, target=./!style),"
      "   ^sub=(start=(text=(a,b)),),),);");
  ASSERT_EQ(c.result, 0) << c.error;

  PlexMapElement* column = c.Element(u"/PLEXOS/define/repeat/column");
  ASSERT_TRUE(column);
  EXPECT_TRUE(column->notext);
  ASSERT_TRUE(column->start && column->end);
  EXPECT_EQ(PlexMapDescOf(c.tree(), column->start)->texts[0].text, u"<C>");
  ASSERT_EQ(column->descs.size(), 1u);
  PlexMapDesc* array = PlexMapDescOf(c.tree(), column->descs[0]);
  EXPECT_EQ(array->type, kDescArray);
  EXPECT_EQ(array->open_quote, kSingleAutoQuote);
  EXPECT_EQ(array->space, u" ");
  EXPECT_TRUE(array->list && array->invert);
  EXPECT_EQ(c.tree().FindChild(column->descs[0], u"CLASS", nullptr), kPathFound);
  ASSERT_EQ(array->texts.size(), 1u);
  EXPECT_EQ(array->texts[0].text, u"$*name");
  EXPECT_EQ(array->texts[0].assign, u'=');
  EXPECT_EQ(array->texts[0].value, u"$*value");

  // A jump and nothing else.
  PlexMapElement* top_column = c.Element(u"/PLEXOS/define/column");
  ASSERT_TRUE(top_column);
  EXPECT_EQ(top_column->jump, c.Node(u"/PLEXOS/define/repeat/column"));
  EXPECT_TRUE(top_column->descs.empty());
  EXPECT_FALSE(top_column->start);

  PlexMapElement* grid = c.Element(u"/PLEXOS/DESCRIPTION/grid");
  ASSERT_TRUE(grid);
  EXPECT_TRUE(grid->islast && grid->overlap && !grid->notext);
  EXPECT_EQ(grid->target, u"x");
  // The USE link is named after the used node and names it.
  PlexMapElement* link = c.Element(u"/PLEXOS/DESCRIPTION/grid/column");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->use_link, c.Node(u"/PLEXOS/define/column"));
  // DESC nodes are numbered per element, nested ones per desc.
  ASSERT_EQ(grid->descs.size(), 2u);
  EXPECT_EQ(grid->descs[0], c.Node(u"/PLEXOS/description/grid/desc0"));
  EXPECT_EQ(grid->descs[1], c.Node(u"/PLEXOS/description/grid/DESC1"));
  PlexMapDesc* style = c.Desc(u"/PLEXOS/description/grid/desc0");
  EXPECT_EQ(style->type, kDescStyle);
  EXPECT_TRUE(style->placement && !style->before && style->optional);
  EXPECT_FALSE(style->placement_name.has_value());
  PathTreeEntry* listed = nullptr;
  ASSERT_EQ(c.tree().FindChild(grid->descs[0], u"b", &listed), kPathFound);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(listed->data)), u"v");
  ASSERT_EQ(style->texts.size(), 2u);
  EXPECT_EQ(style->texts[0].text, u"\"");
  EXPECT_EQ(style->texts[0].assign, 0);
  EXPECT_EQ(style->texts[1].text, u"n");
  EXPECT_EQ(style->texts[1].assign, u':');
  EXPECT_EQ(style->texts[1].value, u"$#22");  // "$" texts keep their escapes
  ASSERT_EQ(style->nested.size(), 1u);
  EXPECT_EQ(style->nested[0], c.Node(u"/PLEXOS/description/grid/desc0/desc0"));
  PlexMapDesc* nested = PlexMapDescOf(c.tree(), style->nested[0]);
  EXPECT_TRUE(nested->placement && nested->before);
  EXPECT_EQ(nested->placement_name, u"col");
  ASSERT_EQ(nested->texts.size(), 2u);
  EXPECT_EQ(nested->texts[0].text, u"http://127.0.0.1:50123");
  EXPECT_EQ(nested->texts[1].text, u"x@/NIMBREL_HOST");
  PlexMapDesc* repeat = c.Desc(u"/PLEXOS/description/grid/desc1");
  EXPECT_EQ(repeat->type, kDescRepeat);
  EXPECT_EQ(repeat->open_quote, u'<');
  EXPECT_EQ(repeat->close_quote, u'>');
  EXPECT_EQ(repeat->target, u"./!style");
  // A caret makes a nested element; a last word before ")" is an item too.
  PlexMapElement* sub = c.Element(u"/PLEXOS/description/grid/sub");
  ASSERT_TRUE(sub && sub->start);
  ASSERT_EQ(PlexMapDescOf(c.tree(), sub->start)->texts.size(), 2u);
  EXPECT_EQ(PlexMapDescOf(c.tree(), sub->start)->texts[1].text, u"b");
}

TEST(MapCompiler, ListAndTextCloseTheSameWithOrWithoutTrailingComma) {
  Compiled a("description=(e=(desc=(list=(x,y), text=(\"p\",\"q\")),),);");
  Compiled b("description=(e=(desc=(list=(x,y,), text=(\"p\",\"q\",)),),);");
  for (Compiled* c : {&a, &b}) {
    ASSERT_EQ(c->result, 0) << c->error;
    PlexMapDesc* d = c->Desc(u"/PLEXOS/description/e/desc0");
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->list);
    EXPECT_EQ(c->tree().FindChild(c->Node(u"/PLEXOS/description/e/desc0"), u"y", nullptr),
              kPathFound);
    ASSERT_EQ(d->texts.size(), 2u);
    EXPECT_EQ(d->texts[1].text, u"q");
  }
}

TEST(MapCompiler, MalformedTablesStopWithMessageAndPosition) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case kCases[] = {
      {"description=(a=(x=1),\n a=(y=1),);", "[2:5] Error... Table Create"},
      {"define=(e=(start=(type=bogus,),),);", "[1:30] Unknown Desc Type"},
      {"description=(a=(foo=(t=1,),),);", "[1:27] UnMatch Group Brace. (a:foo)"},
      {"description=(a=((x=1)),);", "[1:22] UnMatch Group Brace. (a:)"},
      {"a=1, )", "[1:7] Not Exist Group."},
      {"define=(c=(jmp=/define/none,),);", "[1:29] Using a JMP Does Not Exist Path Node "},
      {"define=(c=(use=/define/none,),);", "[1:29] Using a USE Does Not Exist Path Node"},
      {"define=(c=(use=/define/c, use=/define/c,),);", "[1:41] Error... Table Create"},
      {"define=(c=(start=(),start=(),),);", "[1:28] Error... Table Create"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Compiled compiled(c.text);
    EXPECT_EQ(compiled.result, 1);
    EXPECT_EQ(compiled.error, c.error);
  }
}

TEST(MapCompiler, HostileTablesAreBounded) {
  // Deep nesting, a very long name and a group that never closes all end without harm.
  std::string deep = "description=(";
  for (int i = 0; i < 100; ++i) deep += "^e" + std::to_string(i) + "=(";
  Compiled a(deep);
  EXPECT_EQ(a.result, 1);
  EXPECT_NE(a.error.find("Nesting Too Deep."), std::string::npos) << a.error;

  Compiled b("description=(" + std::string(300, 'n') + "=(notext,),);");
  EXPECT_EQ(b.result, 1);
  EXPECT_NE(b.error.find("Error... Table Create"), std::string::npos);

  Compiled c("description=(e=(desc=(text=(\"open");
  EXPECT_EQ(c.result, 0);
}

TEST(MapCompiler, AttachResults) {
  CPlexMapCompiler compiler;
  EXPECT_EQ(compiler.Attach(nullptr), kMapAttachNoTree);
  CPlexMapTable table;
  ASSERT_EQ(table.CreateRoots(), 0);
  EXPECT_EQ(table.CreateRoots(), 2);
  EXPECT_EQ(compiler.Attach(table.Tree().get()), kMapAttachOk);
  table.Destroy();
  EXPECT_FALSE(table.Tree());
}

}  // namespace
