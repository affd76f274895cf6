// Subtotal rows on the control: built at the end of a buffer load, below or above their groups
// ("TopPositionSubSum"), with the labels of the message catalogue.
#include <gtest/gtest.h>

#include "dataset/control/tests/dataset_fixture.h"

using namespace dstest;

namespace {

std::vector<std::string> Rows(CLuDataSetU* ds) {
  std::vector<std::string> out;
  LONG rows = 0;
  ds->get_CountRow(&rows);
  for (LONG r = 1; r <= rows; ++r) {
    LONG level = 0;
    ds->get_RowLevel(r, &level);
    out.push_back(std::to_string(level) + "|" + Narrow(Cell(ds, r, 1)) + "|" +
                  Narrow(Cell(ds, r, 2)) + "|" + Narrow(Cell(ds, r, 3)));
  }
  return out;
}

TEST(DataSetSubtotal, BuiltAtTheEndOfALoad) {
  const std::string image = ImageOf({u"1,a,1", u"1,b,2", u"2,a,4"});
  for (bool top : {false, true}) {
    SCOPED_TRACE(top ? "top" : "bottom");
    auto ds = plat::MakeComObject<CLuDataSetU>();
    ds->put_SubsumExpr(CComBSTR(u"total, ID, NAME"));
    if (top) ds->Do(CComBSTR(u"TopPositionSubSum"), CComBSTR(u"TRUE"));
    ASSERT_EQ(Load(ds.get(), image), S_OK);
    const std::vector<std::string> bottom = {"0|1|a|1",  "99|1|a|1",         "0|1|b|2",
                                             "99|1|b|2", "100|1|Subtotal|3", "0|2|a|4",
                                             "99|2|a|4", "100|2|Subtotal|4", "9999|Total|Total|7"};
    const std::vector<std::string> above = {
        "9999|Total|Total|7", "100|1|Subtotal|3", "99|1|a|1", "0|1|a|1", "99|1|b|2", "0|1|b|2",
        "100|2|Subtotal|4",   "99|2|a|4",         "0|2|a|4"};
    EXPECT_EQ(Rows(ds.get()), top ? above : bottom);
  }
}

}  // namespace
