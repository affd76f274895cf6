// The report's answers about an output: the printable size on the default printer, text
// widths in a font (fixed test metrics: a narrow character is half the font's height), the
// widest value of a column or expression, the page count with the printer's unprintable
// height, and the version.
#include <gtest/gtest.h>

#include <string>

#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/surface.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "report/output/report_control.h"

namespace {

using plat::CComBSTR;
using plat::settings::ScopedSetting;

class Measure : public ::testing::Test {
 protected:
  void Build(bool with_detail) {
    ASSERT_EQ(RegisterLuReportU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    std::string html =
        "<object id=detail classid=\"Data.LuDataSetU.1\"></object>"
        "<object id=rep classid=\"Report.LuReportU.1\"><param name=Landscape "
        "value=false>";
    if (with_detail) html += "<param name=DetailDataID value=detail>";
    html += "</object>";
    ASSERT_EQ(plat::web::ParsePageInto(html, "utf-8", &page_), 0);
    plat::web::PageBuildReport built;
    plat::web::CreatePageObjects(&page_, 65001, &built);
    plat::CComPtr<IDataSetU> ds =
        plat::ComQuery<IDataSetU>(page_.GetElementById(u"detail")->Object());
    const std::string path = std::string(PLEXO_TEST_DATA) + "/measure.xml";
    ASSERT_EQ(ds->ImportXML(CComBSTR(plat::utf8::ToUtf16(path)), CComBSTR(u""), 0), S_OK);
    auto* control = static_cast<CLuDataSetU*>(ds.get());
    ASSERT_TRUE(loop_.PumpUntil([&] { return !control->Importing(); }, std::chrono::seconds(20)));
    report_ = static_cast<CLuReportU*>(
        plat::ComQuery<IReportU>(page_.GetElementById(u"rep")->Object()).get());
  }
  void TearDown() override { plat::web::ClosePage(&page_); }
  LONG Widest(std::u16string_view column, HRESULT expected = S_OK) {
    LONG width = -1;
    EXPECT_EQ(report_->GetColumnStrMaxWidth(CComBSTR(column), CComBSTR(u"Arial"), 20, &width),
              expected)
        << plat::utf8::FromUtf16(column);
    return width;
  }
  LONG Length(std::u16string_view text) {
    LONG width = -1;
    report_->CalcStringLength(CComBSTR(text), CComBSTR(u"Arial"), 20, &width);
    return width;
  }

  plat::gdi::Recording fixed_metrics_;
  plat::MessageLoop loop_;
  plat::web::Document page_;
  CLuReportU* report_ = nullptr;
};

TEST_F(Measure, PrintableSizeOnTheDefaultPrinter) {
  // A printer of 254 dpi (a pixel is 0.1 mm) leaving 40 unprinted at each edge: 80 in all.
  ScopedSetting printers("printers", "Edge:254:9:40");
  Build(true);
  SHORT width = 0, height = 0;
  EXPECT_EQ(report_->get_RealPrintWidth(&width), S_OK);
  EXPECT_EQ(width, 2100 - 160);  // MargineX 50 is within the 80 the printer leaves
  report_->put_MargineX(100);
  report_->get_RealPrintWidth(&width);
  EXPECT_EQ(width, 1900);
  EXPECT_EQ(report_->get_RealPrintHeight(&height), S_OK);
  EXPECT_EQ(height, 2970 - 160);
  report_->put_Landscape(VARIANT_TRUE);
  report_->get_RealPrintWidth(&width);
  EXPECT_EQ(width, 2970 - 200);
  ScopedSetting none("default_printer", "");
  EXPECT_EQ(report_->get_RealPrintWidth(&width), E_FAIL);
}

TEST_F(Measure, TextAndColumnWidths) {
  Build(true);
  // 8 narrow characters of 10 units: 80 x 3.779528, truncated.
  EXPECT_EQ(Length(u"1,234.50"), 302);
  EXPECT_EQ(Length(u""), 0);
  EXPECT_EQ(Length(u"ab"), 75);
  // DECIMAL(2) values are grouped with two decimals: 1234.5 is "1,234.50"; INT values are
  // grouped ("12,345"); texts as they are; an expression by its result.
  EXPECT_EQ(Widest(u" amount "), Length(u"1,234.50"));
  EXPECT_EQ(Widest(u"qty"), Length(u"12,345"));
  EXPECT_EQ(Widest(u"item"), Length(u"abcdef"));
  EXPECT_EQ(Widest(u"{qty * 100}"), Length(u"1,234,500"));
  EXPECT_EQ(Widest(u"{item & 'xyz'}"), Length(u"abcdefxyz"));
  Widest(u"price", E_FAIL);
}

TEST_F(Measure, NoDetailDatasetFails) {
  Build(false);
  Widest(u"qty", E_FAIL);
}

TEST_F(Measure, PageCountLeavesTheUnprintableHeight) {
  // Bands of 1200 on A4 (2970 high, margin 50): two a page, unless the printer leaves 300
  // at the top and bottom, which only PrintMargine without FixPaperSize takes away.
  Build(true);
  report_->put_Format(CComBSTR(u"<B>id=default, right=1900, bottom=1200 <C>id=item</C></B>"));
  auto pages = [&] {
    LONG n = 0;
    report_->get_TotalPage(&n);
    return n;
  };
  EXPECT_EQ(pages(), 2);
  ScopedSetting printers("printers", "Edge:254:9:300");
  EXPECT_EQ(pages(), 3);
  report_->put_FixPaperSize(VARIANT_TRUE);
  EXPECT_EQ(pages(), 2);
  report_->put_FixPaperSize(VARIANT_FALSE);
  report_->put_PrintMargine(VARIANT_FALSE);
  EXPECT_EQ(pages(), 2);
}

TEST_F(Measure, VersionOfTheModule) {
  Build(true);
  CComBSTR version;
  EXPECT_EQ(report_->get_Version(&version), S_OK);
  EXPECT_EQ(version.view(), PLEXO_MODULE_VERSION);
}

}  // namespace
