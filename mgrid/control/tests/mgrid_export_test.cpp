// The grid's export methods through its script surface: GridToHtml writes the file and
// GetGTESaveFileName names it; without a dataset nothing happens; the page torn down while
// an export runs ends it safely; GridToExcel fires OnError 11 while no spreadsheet
// application can be started.
#include <filesystem>
#include <fstream>

#include "mgrid/control/tests/mgrid_fixture.h"
#include "platform/office/excel_automation.h"
#include "platform/sys/prompt.h"

namespace mgridtest {
namespace {

namespace fs = std::filesystem;

class MGridExport : public MGridPage {
 protected:
  void SetUp() override {
    MGridPage::SetUp();
    dir_ = fs::path(PLEXO_BINARY_DIR) / "mgrid_control_export";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    plat::PromptService::SetEcho(false);
  }
  void TearDown() override {
    plat::win::SetIdleHandler(nullptr);
    plat::PromptService::SetEcho(true);
    MGridPage::TearDown();
  }
  std::u16string Path(const char* name) { return plat::utf8::ToUtf16((dir_ / name).string()); }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(MGridExport, GridToHtmlWritesTheFileThatGetGTESaveFileNameNames) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  EXPECT_EQ(Call(grid, u"ExportTitle", {CComVariant(1L), CComVariant(u"value:Goods")}), S_OK);
  EXPECT_EQ(Call(grid, u"GridToHtml", {CComVariant(Path("a.html")), CComVariant(1L)}), S_OK);
  const std::string bytes = Read(dir_ / "a.html");
  ASSERT_GT(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_NE(bytes.find(std::string("G\0o\0o\0d\0s\0", 10)), std::string::npos);
  EXPECT_EQ(Text(Get(grid, u"GetGTESaveFileName")), Path("a.html"));

  // A grid without a dataset does nothing.
  CLuMGridU* unbound = Make({{u"ColumnInfo", kTwoLineLayout}});
  EXPECT_EQ(Call(unbound, u"GridToHtml", {CComVariant(Path("b.html")), CComVariant(1L)}), S_OK);
  EXPECT_FALSE(fs::exists(dir_ / "b.html"));
}

TEST_F(MGridExport, TeardownDuringTheExportEndsIt) {
  for (int i = 0; i < 3000; ++i) ds_->Table().AppendRow(u"z,Zz,1", CDataTable::kRowNormal, 0);
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  // The page goes away at the first moment the page thread waits for the export.
  bool closed = false;
  plat::win::SetIdleHandler([&] {
    if (closed) return false;
    closed = true;
    grid->Close(OLECLOSE_NOSAVE);
    return true;
  });
  // An export that ended before the page thread ever waited (its worker kept ahead on a busy
  // machine) left nothing to tear down: it runs again until the page thread waits in one.
  for (int run = 0; run < 100 && !closed; ++run) {
    fs::remove(dir_ / "c.html");
    EXPECT_EQ(Call(grid, u"GridToHtml", {CComVariant(Path("c.html")), CComVariant(1L)}), S_OK);
  }
  ASSERT_TRUE(closed);
  // Either nothing was written, or the whole file and its name.
  const std::u16string named = Text(Get(grid, u"GetGTESaveFileName"));
  if (named.empty()) {
    EXPECT_FALSE(fs::exists(dir_ / "c.html"));
  } else {
    const std::string bytes = Read(dir_ / "c.html");
    EXPECT_NE(bytes.find(std::string("<\0/\0H\0T\0M\0L\0>\0", 14)), std::string::npos);
  }
}

TEST_F(MGridExport, GridToExcelReportsTheMissingApplication) {
  CLuMGridU* grid = Make({{u"DataID", u"ds"}, {u"ColumnInfo", kTwoLineLayout}});
  // No spreadsheet application is registered.
  plat::office::UnregisterExcelAutomation();
  EXPECT_EQ(Call(grid, u"GridToExcel",
                 {CComVariant(u"Sheet"), CComVariant(Path("x.xls")), CComVariant(2L)}),
            S_OK);
  ASSERT_EQ(Count(Sink(), MGEVENT_OnError), 1u);
  for (const auto& c : Sink().calls()) {
    if (c.id != MGEVENT_OnError) continue;
    ASSERT_EQ(c.args.size(), 2u);
    EXPECT_EQ(Long(c.args[0]), 11);
    EXPECT_EQ(Text(c.args[1]), u"Can not create Excel");
  }
  EXPECT_EQ(Text(Get(grid, u"GetGTESaveFileName")), u"");
  plat::office::RegisterExcelAutomation();
}

}  // namespace
}  // namespace mgridtest
