// Dataset XML on the control: an import on its worker with the notices on the page thread,
// progress steps, a failed import that leaves the dataset as it was, one import at a time, the
// control going away during an import, and the export with its save dialog and round trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dataset/control/tests/dataset_fixture.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/win/common_dialogs.h"
#include "testing/temp_dir.h"

using namespace dstest;

namespace {

struct XmlPage {
  plat::MessageLoop loop;
  testkit::TempDir dir;
  plat::web::Document document;
  plat::web::ClientSite site{&document};
  Log log;
  CComPtr<CLuDataSetU> ds = plat::MakeComObject<CLuDataSetU>();
  CComPtr<FakeBoundControl> grid = plat::MakeComObject<FakeBoundControl>(&log, "S");
  CComPtr<testkit::RecordingScriptSink> script;

  XmlPage() {
    document.SetUrl(u"file://" + std::u16string(dir.path().begin(), dir.path().end()) +
                    u"/page.html");
    ds->SetClientSite(&site);
    ds->AddDataSink(grid.get(), 1);
    script = AdviseScript(ds.get(), &log);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  // Starts the import and pumps until the worker's result has been applied.
  void Import(const char16_t* xml, LONG first_row = 0, const char16_t* xsl = u"") {
    ASSERT_EQ(ds->ImportXML(CComBSTR(xml), CComBSTR(xsl), first_row), S_OK);
    ASSERT_TRUE(loop.PumpUntil([&] { return !ds->Importing(); }, std::chrono::seconds(20)));
  }
  LONG Get(HRESULT (CLuDataSetU::*get)(LONG*)) {
    LONG v = 0;
    (ds.get()->*get)(&v);
    return v;
  }
};

std::string Doc(const std::string& rows) {
  return "<?xml version=\"1.0\"?>\n<Dataset>\n <Columns>\n"
         "  <Column Name=\"ID\" Type=\"string\" Size=\"10\" Property=\"keyvalue\"/>\n"
         "  <Column Name=\"QTY\" Type=\"int\"/>\n </Columns>\n <Rows>\n" +
         rows + " </Rows>\n</Dataset>\n";
}

TEST(DataSetXml, ImportReplacesTheTableOnThePageThread) {
  XmlPage p;
  AddColumns(p.ds.get());
  AddRows(p.ds.get(), {u"old,x,1"});
  p.Write("data.xml", Doc("  <Row><Data>a\"1</Data><Data>5</Data></Row>\n"
                          "  <Row><Data>b</Data><Data>7</Data></Row>\n"));
  p.Import(u"data.xml");
  EXPECT_EQ(p.log, (Log{"S OnLayoutChanged(0)", "E OnLayoutChanged(0)", "S OnRowsetChanged",
                        "E OnRowsetChanged", "S OnLoadStarted", "S OnRowPosChanged(0)",
                        "E OnLoadStarted", "E OnRowPosChanged(0)", "S OnLayoutChanged(2)",
                        "E OnLayoutChanged(2)", "S OnRowsetChanged", "E OnRowsetChanged",
                        "S OnLoadCompleted(2)", "E OnLoadCompleted(2)"}));
  EXPECT_EQ(p.Get(&CLuDataSetU::get_CountRow), 2);
  EXPECT_EQ(p.Get(&CLuDataSetU::get_Status), 4);
  EXPECT_EQ(p.Get(&CLuDataSetU::get_RowPosition), 0);  // no row is current
  EXPECT_EQ(Cell(p.ds.get(), 1, 1), u"a\"1");
  EXPECT_EQ(Cell(p.ds.get(), 2, 2), u"7");
  LONG kind = 0, keys = 0;
  p.ds->get_ColumnProp(1, &kind);
  p.ds->get_CountKey(&keys);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(keys, 1);
  LONG status = 0;
  p.ds->get_RowStatus(1, &status);
  EXPECT_EQ(status, 1);
}

TEST(DataSetXml, ProgressSteps) {
  std::string rows;
  for (int i = 0; i < 1000; ++i) rows += "<Row><Data>r</Data><Data>1</Data></Row>";
  struct Case {
    LONG first_row;
    std::vector<std::string> progress;
  };
  const Case cases[] = {{0, {}},
                        {1, {"E OnLoadProcess(500)", "E OnLoadProcess(1000)"}},
                        {1000, {"E OnLoadProcess(1000)"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_row);
    XmlPage p;
    p.Write("data.xml", Doc(rows));
    p.Import(u"data.xml", c.first_row);
    std::vector<std::string> got;
    for (const std::string& line : p.log) {
      if (line.rfind("E OnLoadProcess", 0) == 0) got.push_back(line);
    }
    EXPECT_EQ(got, c.progress);
  }
}

TEST(DataSetXml, FailedImportLeavesTheDatasetAsItWas) {
  struct Case {
    const char* name;
    std::string xml;
    const char16_t* path;
    LONG code;
  };
  const Case cases[] = {
      {"not well-formed", "<Dataset><Columns>", u"data.xml", 54000},
      {"missing file", "", u"none.xml", 54000},
      {"no Columns", "<Dataset><Rows/></Dataset>", u"data.xml", 54004},
      {"external entity", "<!DOCTYPE d SYSTEM \"http://127.0.0.1:9/d.dtd\"><d/>", u"data.xml",
       54004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XmlPage p;
    AddColumns(p.ds.get());
    AddRows(p.ds.get(), {u"old,x,1"});
    p.ds->SetStatus(4);
    if (!c.xml.empty()) p.Write("data.xml", c.xml);
    p.Import(c.path);
    EXPECT_EQ(p.log, (Log{"E OnLoadError"}));
    EXPECT_EQ(p.Get(&CLuDataSetU::get_ErrorCode), c.code);
    EXPECT_EQ(p.Get(&CLuDataSetU::get_CountRow), 1);
    EXPECT_EQ(p.Get(&CLuDataSetU::get_Status), 4);
    EXPECT_EQ(Cell(p.ds.get(), 1, 1), u"old");
  }
}

TEST(DataSetXml, OneImportAtATimeAndTheControlCanGoFirst) {
  XmlPage p;
  p.Write("data.xml", Doc("<Row><Data>a</Data><Data>1</Data></Row>"));
  p.ds->ImportXML(CComBSTR(u"data.xml"), CComBSTR(u""), 0);
  p.ds->ImportXML(CComBSTR(u"data.xml"), CComBSTR(u""), 0);  // ignored while the first runs
  ASSERT_TRUE(p.loop.PumpUntil([&] { return !p.ds->Importing(); }, std::chrono::seconds(20)));
  p.loop.RunPending();
  EXPECT_EQ(std::count(p.log.begin(), p.log.end(), "E OnLoadCompleted(1)"), 1);

  // A control released while its import runs stops and joins the worker; nothing arrives.
  Log log;
  {
    auto ds = plat::MakeComObject<CLuDataSetU>();
    ds->SetClientSite(&p.site);
    auto script = AdviseScript(ds.get(), &log);
    ds->ImportXML(CComBSTR(u"data.xml"), CComBSTR(u""), 0);
  }
  p.loop.PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(log.empty());
}

TEST(DataSetXml, ExportThenImport) {
  XmlPage p;
  AddColumns(p.ds.get());
  AddRows(p.ds.get(), {u"a,\"x,y\",1", u"b,<&>,2"});
  const std::string path = p.dir / "out.xml";
  p.ds->ExportXML(CComBSTR(std::u16string(path.begin(), path.end())), CComBSTR(u""));
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset><Columns>"
                       "<Column Name=\"ID\" Type=\"string\" Size=\"10\" Property=\"2\"/>",
                       0),
            0u);
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);

  XmlPage q;
  q.Import(std::u16string(path.begin(), path.end()).c_str());
  EXPECT_EQ(q.Get(&CLuDataSetU::get_CountRow), 2);
  EXPECT_EQ(Cell(q.ds.get(), 1, 2), u"x,y");
  EXPECT_EQ(Cell(q.ds.get(), 2, 2), u"<&>");
  EXPECT_EQ(Cell(q.ds.get(), 2, 3), u"2");
  LONG kind = -1;
  q.ds->get_ColumnProp(1, &kind);
  EXPECT_EQ(kind, 0);  // the number the export writes reads back as no key kind
}

TEST(DataSetXml, ExportFallsBackToTheSaveDialog) {
  XmlPage p;
  AddColumns(p.ds.get());
  AddRows(p.ds.get(), {u"a,x,1"});
  const std::string chosen = p.dir / "chosen.xml";
  std::vector<plat::FileDialogRequest> asked;
  bool confirm = false;
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& d) {
    asked.push_back(d);
    plat::FileDialogAnswer a;
    a.ok = confirm;
    if (confirm) a.files = {std::u16string(chosen.begin(), chosen.end())};
    return a;
  });
  const CComBSTR bad(u"/no/such/folder/out.xml");
  p.ds->ExportXML(bad, CComBSTR(u"utf-8"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].flags, OFN_OVERWRITEPROMPT);
  EXPECT_EQ(asked[0].filters.at(0).first, u"xml files(*.xml)");
  EXPECT_EQ(asked[0].initial_file.substr(asked[0].initial_file.size() - 8), u"/out.xml");
  EXPECT_TRUE(p.log.empty());  // a cancelled dialog reports nothing
  EXPECT_FALSE(std::filesystem::exists(chosen));
  confirm = true;
  p.ds->ExportXML(bad, CComBSTR(u"utf-8"));
  EXPECT_TRUE(std::filesystem::exists(chosen));
  // An encoding the system does not know is reported.
  p.ds->ExportXML(CComBSTR(std::u16string(chosen.begin(), chosen.end())),
                  CComBSTR(u"no-such-encoding"));
  EXPECT_EQ(p.Get(&CLuDataSetU::get_ErrorCode), 54005);
  EXPECT_EQ(p.log, (Log{"E OnLoadError"}));
  plat::PromptService::SetFileAnswerer(nullptr);
}

}  // namespace
