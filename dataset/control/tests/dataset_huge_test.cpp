// Huge mode through the control: the ExtProp names that configure it, and a load whose rows go
// to the spill file and are filtered by expression, with group rows and the total row.
#include <gtest/gtest.h>

#include "dataset/control/dataset_control.h"
#include "dataset/control/tests/dataset_fixture.h"
#include "platform/sys/settings.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComBSTR;

// A cell by 0-based table row and column.
std::u16string Cell(CLuDataSetU* ds, int row, int column) {
  CComBSTR text;
  if (!ds->Table().GetString(row, column, &text)) return u"<none>";
  return std::u16string(text.view());
}

HRESULT Put(CLuDataSetU* ds, const char16_t* name, const char16_t* parameter,
            const char16_t* value) {
  return ds->put_ExtProp(CComBSTR(name), CComBSTR(parameter), CComBSTR(value));
}

TEST(DataSetHuge, ExtPropConfiguresHugeMode) {
  auto ds = plat::MakeComObject<CLuDataSetU>();
  CRowStore& store = ds->Table().RowSet().Store();
  EXPECT_EQ(Put(ds.get(), u"RecordType", u"", u"huge"), S_OK);
  EXPECT_TRUE(ds->Table().Huge());
  EXPECT_FALSE(store.Reuse());
  Put(ds.get(), u"recordtype", u"REUSE", u"Huge");
  EXPECT_TRUE(store.Reuse());
  Put(ds.get(), u"RecordType", u"", u"Normal");
  EXPECT_FALSE(ds->Table().Huge());
  Put(ds.get(), u"RecordType", u"", u"Huge");

  // A row range without a comma is first row 0 and count 0.
  Put(ds.get(), u"RowRange", u"", u"5");
  int first = -1, count = -1;
  store.GetRange(&first, &count);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 0);

  Put(ds.get(), u"HugeRecordFile", u"", u"a.dat");
  EXPECT_TRUE(store.NameSet());
  Put(ds.get(), u"HugeRecordFile", u"", u"null");
  EXPECT_FALSE(store.NameSet());
  ds->StoreSetFileName(u"http://host/data/list.pxd");
  EXPECT_FALSE(store.NameSet());  // a name from the URL is not an explicit one

  // The cache-column steps answer 1 when the list changed: that is the HRESULT.
  EXPECT_EQ(Put(ds.get(), u"CacheColumn", u"Add", u"QTY"), 1);
  EXPECT_EQ(Put(ds.get(), u"CacheColumn", u"Add", u"qty"), 0);
  EXPECT_EQ(store.CacheColumns(), (std::vector<std::u16string>{u"qty"}));
  EXPECT_EQ(Put(ds.get(), u"CacheColumn", u"Other", u"NAME"), S_OK);
  EXPECT_EQ(Put(ds.get(), u"CacheColumn", u"Del", u"QTY"), 1);
  EXPECT_TRUE(store.CacheColumns().empty());
  EXPECT_EQ(Put(ds.get(), u"HugeFilter", u"Expression", u"$QTY > 1"), S_OK);
  EXPECT_EQ(Put(ds.get(), u"Unknown", u"", u"x"), S_OK);
}

TEST(DataSetHuge, LoadFilterGroupAndTotal) {
  testkit::TempDir dir;
  plat::settings::ScopedSetting temp{"temp_folder", dir.path()};
  const std::string image = dstest::ImageOf({u"a,x,1", u"a,y,5", u"b,z,7", u"c,w,0", u"c,v,9"});
  auto ds = plat::MakeComObject<CLuDataSetU>();
  Put(ds.get(), u"RecordType", u"", u"Huge");
  Put(ds.get(), u"CacheColumn", u"Add", u"QTY");
  Put(ds.get(), u"HugeFilter", u"", u"$QTY >= 1");
  ds->put_UseFilter(TRUE);
  ds->put_SubsumExpr(CComBSTR(u"total,ID"));
  ASSERT_EQ(dstest::Load(ds.get(), image), S_OK);
  ASSERT_TRUE(ds->Table().RowSet().Completed());
  // Rows a x 1, a y 5, [a], b z 7, [b], c v 9, [c], [total].
  ASSERT_EQ(ds->Table().CountRow(), 8);
  EXPECT_EQ(Cell(ds.get(), 2, 0), u"a");
  EXPECT_EQ(Cell(ds.get(), 2, 2), u"6");
  EXPECT_EQ(Cell(ds.get(), 6, 2), u"9");
  EXPECT_EQ(Cell(ds.get(), 7, 2), u"22");
  WCHAR total[64] = {};
  CMsgResource messages;
  ASSERT_TRUE(messages.LoadMessage(0, 902, total, 64));
  EXPECT_EQ(Cell(ds.get(), 7, 0), std::u16string(total));
  EXPECT_EQ(ds->Table().CountFiltered(), 1);

  // The page clears the filter: every row again, with the group rows rebuilt (without a view
  // there is no total row).
  Put(ds.get(), u"HugeFilter", u"Clear", u"yes");
  ASSERT_EQ(ds->Table().CountRow(), 8);
  EXPECT_EQ(Cell(ds.get(), 7, 2), u"9");
  EXPECT_EQ(ds->Table().RowLevel(7), 100);
}

}  // namespace
