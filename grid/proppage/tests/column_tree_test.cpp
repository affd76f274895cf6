// The column tree read from a Format and written back.
#include "grid/proppage/column_tree.h"

#include <gtest/gtest.h>

namespace {

std::u16string RoundTrip(std::u16string_view format, CColumnTree* tree = nullptr,
                         std::vector<CColumnNode>* nodes = nullptr) {
  CColumnTree own_tree;
  std::vector<CColumnNode> own_nodes;
  if (!tree) tree = &own_tree;
  if (!nodes) nodes = &own_nodes;
  BuildColumnTree(format, tree, nodes);
  return WriteFormatFromTree(*tree, *nodes);
}

TEST(ColumnTree, FormatRoundTrip) {
  struct Case {
    std::u16string_view format;
    std::u16string_view written;
  };
  const Case kCases[] = {
      // Keys spelled as the table writes them, aliases normalised, defaults left out.
      {u"<G> name=Total <C> name=Sales id=amt size=100 BGCOLOR=#FFFFFF show=1</C></G>",
       u" <G> Name=Total <C> Name=Sales ID=amt Width=100 </C> </G>"},
      {u"<C>title=A,dispmask=999,textcolor=#ff0000,pointer=Hand,SHOW=false</C>",
       u" <C> Name=A Show=FALSE Color=#ff0000 Cursor=Hand Mask=999 </C>"},
      // Names and values are quoted where the tokenizer would cut them.
      {u"<C>name=\"Unit Price\" id=up sumtext='Grand total'</C>",
       u" <C> Name='Unit Price' ID=up SumText='Grand total' </C>"},
      {u"<C>name='a;b'</C><C>name='say \"hi\"'</C>",
       u" <C> Name='a;b' </C> <C> Name=\"say \\\"hi\\\"\" </C>"},
      // Data keeps its quotes; a brace expression stays as it is.
      {u"<C>id=d data=\"it's\" value={row * 2}</C>",
       u" <C> ID=d Data=\"it's\" Value={row * 2} </C>"},
      {u"<C>value='{open'</C>", u" <C> Value='{open' </C>"},  // a brace that opens no block
      // Keys outside the table and records of other tags travel unchanged.
      {u"<C>id=a editlimit=10 tooltips=yes</C><T>text=hello</T>",
       u" <C> ID=a editlimit=10 tooltips=yes </C> <T> text=hello </T>"},
      // A group keeps the keys it does not use; a close tag of another name still closes.
      {u"<X>name=Ext width=50<G>name=G1<C>id=a</X></G></X>",
       u" <X> Name=Ext width=50 <G> Name=G1 <C> ID=a </C> </G> </X>"},
      {u"<R>count=3<C>id=r</C></R>", u" <R> count=3 <C> ID=r </C> </R>"},
      // A record's tag that is no plain word is written so that it reads back whole.
      {u"<'T 1'>x=1</'T 1'>", u" <'T 1'> x=1 </'T 1'>"},
      {u"", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.format.begin(), c.format.end()));
    std::u16string written = RoundTrip(c.format);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(RoundTrip(written), written);  // stable once written
  }
}

TEST(ColumnTree, LabelsNestingAndExpansion) {
  CColumnTree tree;
  std::vector<CColumnNode> nodes;
  auto root = BuildColumnTree(u"<G>title=Grp<C>name=A id=a</C><C>id=b</C></G><FC>name=F</FC>",
                              &tree, &nodes);
  EXPECT_EQ(tree.Text(root), u"Column Format");
  EXPECT_EQ(tree.Selection(), root);
  auto top = tree.Children(root);
  ASSERT_EQ(top.size(), 2u);
  // A record named with TITLE gets a label without its name, yet keeps it.
  EXPECT_EQ(tree.Text(top[0]), u"<G> name=");
  EXPECT_EQ(nodes[static_cast<size_t>(tree.Data(top[0]))].name, u"Grp");
  auto columns = tree.Children(top[0]);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(tree.Text(columns[0]), u"<C> name=A id=a");
  EXPECT_EQ(tree.Text(columns[1]), u"<C> name= id=b");
  EXPECT_TRUE(tree.Expanded(top[0]));
  EXPECT_FALSE(tree.Expanded(columns[0]));
  EXPECT_EQ(tree.Text(top[1]), u"<FC> name=F");
  // A label longer than the item's buffer is cut.
  BuildColumnTree(u"<C>name=" + std::u16string(400, u'n') + u"</C>", &tree, &nodes);
  EXPECT_EQ(tree.Text(tree.Children(tree.Root())[0]).size(), CColumnTree::kMaxLabelCharsForTree);
}

}  // namespace
