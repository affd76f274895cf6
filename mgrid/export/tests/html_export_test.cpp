// The HTML file export from GridToHtml to the file: the whole file against a golden text,
// read back by Python's HTML parser, the titles and footers, escaping, SUPPRESS spans and
// tree indentation, an empty dataset, the target rules, cancel and refusal of a second run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "mgrid/export/export_run.h"
#include "mgrid/export/export_text.h"
#include "mgrid/export/tests/export_fixture.h"
#include "platform/sys/process.h"
#include "platform/sys/prompt.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ExportTest;
using exporttest::ReadFile;

// Code spans both lines of a record; the name above the quantity.
constexpr char16_t kTwoLines[] =
    u"<COLUMNINFO><COLUMN id='code' refcolid='CODE'>"
    u"<HEADER left='0' top='0' right='60' bottom='40' text='Code' bgcolor='#dce6f0'/>"
    u"<VIEW left='0' top='0' right='60' bottom='40' fontstyle='bold'/></COLUMN>"
    u"<COLUMN id='name' refcolid='NAME'>"
    u"<HEADER left='60' top='0' right='200' bottom='20' text='Item name'/>"
    u"<VIEW left='60' top='0' right='200' bottom='20' align='leftcenter'/>"
    u"<VIEWSUMMARY text='@GFSUM(QTY)'/></COLUMN>"
    u"<COLUMN id='qty' refcolid='QTY'>"
    u"<HEADER left='60' top='20' right='200' bottom='40' text='Qty;pcs'/>"
    u"<VIEW left='60' top='20' right='200' bottom='40' align='rightcenter'/></COLUMN>"
    u"</COLUMNINFO>";

class HtmlExport : public ExportTest {
 protected:
  void SetUp() override {
    dir_ = fs::path(PLEXO_BINARY_DIR) / "mgrid_export_test";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    plat::PromptService::ClearRecords();
    plat::PromptService::SetEcho(false);
  }
  void TearDown() override {
    plat::PromptService::SetAnswerer(nullptr);
    plat::PromptService::SetFileAnswerer(nullptr);
    plat::PromptService::SetEcho(true);
    ExportTest::TearDown();
  }
  std::string Export(long option = kHtmlNoOpen, const char* name = "grid.html") {
    const std::string path = (dir_ / name).string();
    CMGridExporter exporter(engine_);
    exporter.GridToHtml(plat::utf8::ToUtf16(path), option);
    return path;
  }
  // The file's table as Python's parser reads it.
  static std::string Python(const std::string& file) {
    const std::string out = file + ".table";
    const std::string command = "python3 " PLEXO_TEST_DATA "/read_export.py " + file + " > " + out;
    if (std::system(command.c_str()) != 0) return "python failed";
    return ReadFile(out);
  }
  fs::path dir_;
};

TEST_F(HtmlExport, FileMatchesGoldenAndPythonReadsTheTable) {
  Fill({u"A1,a<b&c,3", u"A2,,12"});
  engine_.Layout(kTwoLines);
  engine_.TitleLines() = {u"value:Monthly report;font-size:16pt;align:center;skiprow:1",
                          u"value:Second;font-bold;font-face:Gulim"};
  engine_.FooterLines() = {u"value:end;font-bold:1;skiprow:1"};
  engine_.Props().view_summary = 1;
  const size_t opened = plat::DesktopOpenRecords().size();
  const std::string path = Export();
  EXPECT_EQ(engine_.ExportPath(), plat::utf8::ToUtf16(path));
  const std::string bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  MGridExportOut decode;
  std::u16string text(bytes.size() / 2 - 1, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                    static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
  EXPECT_EQ(exporttest::Utf8(text), ReadFile(PLEXO_TEST_DATA "/two_lines.html"));
  EXPECT_EQ(plat::DesktopOpenRecords().size(), opened);
  EXPECT_EQ(Python(path), ReadFile(PLEXO_TEST_DATA "/two_lines.table"));
}

}  // namespace

namespace {

TEST(MGridExportText, EscapesHeadersAndTitleItems) {
  struct Case {
    const char16_t* in;
    const char16_t* record;  // record text
    const char16_t* header;  // header text
  };
  const Case cases[] = {
      {u"a<b&c", u"a&lt;b&amp;c", u"a&lt;b&amp;c"},
      {u"&lt; x", u"&amp;lt;&nbsp;x", u"&amp;lt<br>&nbsp;x"},  // ";" is a line break
      {u";Total;", u";Total;", u"<br>Total<br>"},
      {u"a &amp;;b", u"a&nbsp;&amp;amp;;b", u"a&nbsp;&amp;amp<br><br>b"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(exporttest::Utf8(c.in));
    EXPECT_EQ(EscapeExportText(c.in, true), c.record);
    EXPECT_EQ(HtmlHeaderText(c.in), c.header);
  }
  // The document's own escaping writes what the shared one gives, texts longer than its
  // stack buffer and texts full of entities included.
  std::u16string long_plain(700, u'x'), long_marked;
  for (int i = 0; i < 300; ++i) long_marked += i % 3 ? u"a " : u"<&\"";
  for (const Case& c : cases) {
    for (std::u16string_view in : {std::u16string_view(c.in), std::u16string_view(long_plain),
                                   std::u16string_view(long_marked)}) {
      for (bool spaces : {true, false}) {
        MGridExportOut out;
        out.PutEscaped(in, spaces);
        EXPECT_EQ(out.Text(), EscapeExportText(in, spaces)) << exporttest::Utf8(in);
      }
    }
  }
  EXPECT_EQ(QuotedFace(u"a\"b"), u"\"a&quot;b\"");
  EXPECT_EQ(gridkit::HtmlColour(0x0A780A), u"#0a780a");
  // '/' escapes ';' and ':' and is trimmed; an item of three parts ends the list.
  MGridTitleLine line = SplitTitleLine(u"value:a/;b/:c; font-size : 9pt ;/bold/");
  ASSERT_EQ(line.items.size(), 3u);
  EXPECT_EQ(line.items[0], (std::vector<std::u16string>{u"value", u"a;b:c"}));
  EXPECT_EQ(line.items[2], (std::vector<std::u16string>{u"bold"}));
  EXPECT_TRUE(line.complete);
  EXPECT_FALSE(SplitTitleLine(u"value:x;a:b:c").complete);
  EXPECT_TRUE(SafeStyleValue(u"#ff0000"));
  for (const char16_t* bad : {u"red}", u"x<y", u"a\"", u"a'", u"a\\b", u"{"})
    EXPECT_FALSE(SafeStyleValue(bad)) << exporttest::Utf8(bad);
}

TEST_F(HtmlExport, TitleItemsAreDroppedOrStopTheList) {
  Fill({u"A1,x,1"});
  engine_.Layout(kTwoLines);
  // A hostile colour is dropped, the next line stops the list, the one after never shows.
  engine_.TitleLines() = {u"value:<b>hi</b>;font-color:red\"><script>;bgcolor:#ff0000",
                          u"value:stop;a:b:c", u"value:never"};
  const std::string bytes = ReadFile(Export());
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  const std::string utf8 = exporttest::Utf8(text);
  EXPECT_NE(utf8.find("bgcolor=#ff0000 style=\"color:black;"), std::string::npos);
  EXPECT_NE(utf8.find("      &lt;b&gt;hi&lt;/b&gt;\r\n"), std::string::npos);
  EXPECT_EQ(utf8.find("<script>"), std::string::npos);
  EXPECT_EQ(utf8.find("stop"), std::string::npos);
  EXPECT_EQ(utf8.find("never"), std::string::npos);
}

// Rows of a table: the opening tags of each record's cells.
std::u16string Decode(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}

// A record's cell format is read as the record is taken: a colour or face set while the
// export runs shows from the next record on, however many records wrote the old one.
TEST_F(HtmlExport, FormatChangedMidExportShowsFromTheNextRecord) {
  Fill({u"A,x,1", u"B,y,2", u"C,z,3", u"D,w,4"});
  engine_.Layout(
      u"<L><COLUMN id='name' refcolid='NAME'><HEADER left='0' top='0' right='90' bottom='20'/>"
      u"<VIEW left='0' top='0' right='90' bottom='20' bgcolor='#0000ff'/></COLUMN></L>");
  auto& view = const_cast<CMGridColumn*>(engine_.FindColumn(u"name"))->view;
  bool changed = false;
  ds_->on_row = [&](LONG row) {
    if (row != 3 || changed) return;
    changed = true;
    view.SetBgColor(0x00FF00);
    view.SetFontName(u"Courier New");
  };
  const std::string utf8 = exporttest::Utf8(Decode(ReadFile(Export())));
  std::vector<std::string> records;
  for (const std::string& tag : exporttest::OpeningTags(utf8, "<TD height=20")) {
    const size_t at = tag.find("bgcolor=");
    records.push_back(tag.substr(at, tag.find(' ', at) - at));
  }
  // The header cell, then the records.
  EXPECT_EQ(records,
            (std::vector<std::string>{"bgcolor=#f0f0f0", "bgcolor=#0000ff", "bgcolor=#0000ff",
                                      "bgcolor=#00ff00", "bgcolor=#00ff00"}));
  size_t faces = 0;
  for (size_t at = utf8.find("face=\"Courier New\""); at != std::string::npos;
       at = utf8.find("face=\"Courier New\"", at + 1))
    ++faces;
  EXPECT_EQ(faces, 2u);
}

TEST_F(HtmlExport, SuppressSpansRecordsAndAnEmptyDatasetIsComplete) {
  Fill({u"A,x,1", u"A,y,2", u"A,z,3", u"B,w,4"});
  engine_.Layout(
      u"<L><COLUMN id='code' refcolid='CODE'><HEADER left='0' top='0' right='50' bottom='20'/>"
      u"<VIEW left='0' top='0' right='50' bottom='40'/>"
      u"<SUPPRESS><REFCOLID>CODE</REFCOLID></SUPPRESS></COLUMN>"
      u"<COLUMN id='name' refcolid='NAME'><HEADER left='50' top='0' right='90' bottom='20'/>"
      u"<VIEW left='50' top='0' right='90' bottom='20'/></COLUMN>"
      u"<COLUMN id='qty' refcolid='QTY'><HEADER left='50' top='20' right='90' bottom='40'/>"
      u"<VIEW left='50' top='20' right='90' bottom='40'/></COLUMN></L>");
  const std::string utf8 = exporttest::Utf8(Decode(ReadFile(Export())));
  const auto cells = exporttest::OpeningTags(utf8, "<TD height=40");
  // Header's none are 40 high; records: A spans three records of two lines, then B.
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_NE(cells[0].find("rowspan=6 colspan=1"), std::string::npos);
  EXPECT_NE(cells[1].find("rowspan=2 colspan=1"), std::string::npos);

  Fill({});
  engine_.Layout(
      u"<L><COLUMN id='code' refcolid='CODE'>"
      u"<HEADER left='0' top='0' right='50' bottom='20' text='Code'/>"
      u"<VIEW left='0' top='0' right='50' bottom='20'/></COLUMN></L>");
  const std::string empty = exporttest::Utf8(Decode(ReadFile(Export())));
  EXPECT_NE(empty.find("      Code\r\n"), std::string::npos);
  EXPECT_NE(empty.find("   </TR>\r\n  </TABLE>\r\n"), std::string::npos);
}

TEST_F(HtmlExport, TreeIndentationColumns) {
  Fill({u"A,top,1", u"B,child,2", u"C,grandchild,3", u"D,top2,1"});
  engine_.Layout(
      u"<L><COLUMN id='name' refcolid='NAME'><TREE type='2' levelcolumn='QTY'/>"
      u"<HEADER left='0' top='0' right='100' bottom='20' text='Name'/>"
      u"<VIEW left='0' top='0' right='100' bottom='20'/></COLUMN>"
      u"<COLUMN id='qty' refcolid='QTY'><HEADER left='100' top='0' right='140' bottom='20'/>"
      u"<VIEW left='100' top='0' right='140' bottom='20'/></COLUMN></L>");
  engine_.TitleLines() = {u"value:T"};
  const std::string utf8 = exporttest::Utf8(Decode(ReadFile(Export())));
  // Depth 3: two 10-pixel columns before the widths; the title spans all five.
  EXPECT_NE(utf8.find("   <TR>\r\n    <TD width=10 height=0>\r\n    </TD>\r\n    <TD width=10 "
                      "height=0>\r\n    </TD>\r\n    <TD width=100 height=0>"),
            std::string::npos);
  EXPECT_NE(utf8.find("<TD colspan=5 "), std::string::npos);
  const auto tags = exporttest::OpeningTags(utf8, "    <TD");
  std::vector<std::string> spans;
  for (const std::string& t : tags) {
    if (t.find("width=") != std::string::npos || t.find("colspan=5") != std::string::npos) continue;
    const size_t at = t.find("rowspan=");
    spans.push_back(
        at == std::string::npos ? t : t.substr(at, t.find_first_of(" >", t.find("colspan=")) - at));
  }
  EXPECT_EQ(spans, (std::vector<std::string>{
                       "rowspan=1 colspan=3", "rowspan=1 colspan=1",  // header: Name grows
                       "rowspan=1 colspan=3", "rowspan=1 colspan=1",  // top
                       "rowspan=1 colspan=1", "rowspan=1 colspan=2",  // child: indent 1
                       "rowspan=1 colspan=1",                         //
                       "rowspan=1 colspan=2", "rowspan=1 colspan=1",  // grandchild: indent 2
                       "rowspan=1 colspan=1",                         //
                       "rowspan=1 colspan=3", "rowspan=1 colspan=1"}));
}

TEST_F(HtmlExport, TargetRulesAndTheReplaceQuestion) {
  Fill({u"A1,x,1"});
  engine_.Layout(kTwoLines);
  const std::string old_file = (dir_ / "old.html").string();
  { std::ofstream(old_file) << "old"; }
  // The question is answered Cancel: the old file stays, nothing names a written file.
  plat::PromptService::SetAnswerer([](const plat::PromptRecord&) { return IDCANCEL; });
  Export(kHtmlNoOpen, "old.html");
  EXPECT_EQ(ReadFile(old_file), "old");
  EXPECT_EQ(engine_.ExportPath(), u"");
  auto boxes = plat::PromptService::Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            plat::utf8::ToUtf16(old_file) + u" already exists.   \nDo you want to replace it?");
  EXPECT_EQ(boxes[0].caption, u"Save As");
  EXPECT_EQ(boxes[0].type, MB_OKCANCEL | MB_ICONINFORMATION);

  // A script-named target that is no HTML file is asked for; the user's choice is written,
  // in a folder made for it, and opened afterwards.
  const std::string chosen = (dir_ / "made" / "chosen.htm").string();
  plat::PromptService::ClearFileDialogs();
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& r) {
    plat::FileDialogAnswer a;
    a.ok = r.save;
    a.files = {plat::utf8::ToUtf16(chosen)};
    return a;
  });
  fs::create_directories(dir_ / "made");
  Export(0, "report.exe");
  auto dialogs = plat::PromptService::FileDialogRecords();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].initial_file, plat::utf8::ToUtf16((dir_ / "report.exe").string()));
  EXPECT_EQ(dialogs[0].filters[0].first, u"Html File(*.html)");
  EXPECT_FALSE(fs::exists(dir_ / "report.exe"));
  EXPECT_EQ(ReadFile(chosen).substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(engine_.ExportPath(), plat::utf8::ToUtf16(chosen));
  const auto opened = plat::DesktopOpenRecords();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), chosen);

  // Without the ask bit a missing folder is made (by its absolute name).
  Export(kHtmlNoOpen, "deep/er/grid.html");
  EXPECT_TRUE(fs::exists(dir_ / "deep" / "er" / "grid.html"));
}

TEST_F(HtmlExport, CancelSecondCallAndTeardownMidRows) {
  std::vector<std::u16string> rows;
  for (int i = 0; i < 2500; ++i)
    rows.push_back(u"C" + plat::utf8::ToUtf16(std::to_string(i)) + u",n,1");
  Fill({});
  for (const std::u16string& r : rows) ds_->Table().AppendRow(r.c_str(), CDataTable::kRowNormal, 0);
  engine_.Layout(kTwoLines);
  const std::string path = (dir_ / "keep.html").string();
  plat::PromptService::SetAnswerer([](const plat::PromptRecord&) { return IDOK; });
  struct Case {
    const char* what;
    std::function<void(CMGridExporter&)> act;
  };
  const Case cases[] = {
      {"the dialog's Cancel",
       [](CMGridExporter&) {
         HWND dialog = FindWindowW(nullptr, u"GridToHtml");
         ASSERT_NE(dialog, nullptr);
         SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
       }},
      {"teardown", [](CMGridExporter& e) { e.Stop(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    { std::ofstream(path) << "old"; }
    CMGridExporter exporter(engine_);
    bool acted = false;
    ds_->on_row = [&](LONG row) {
      if (row != 1500 || acted) return;
      acted = true;
      // A second export meanwhile returns at once and writes nothing.
      exporter.GridToHtml(plat::utf8::ToUtf16((dir_ / "second.html").string()), kHtmlNoOpen);
      // A layout applied meanwhile waits for the export's end.
      engine_.Layout(
          u"<L><COLUMN id='only' refcolid='CODE'>"
          u"<VIEW left='0' top='0' right='50' bottom='20'/></COLUMN></L>");
      EXPECT_EQ(engine_.Columns().GetCount(), 3u);
      c.act(exporter);
    };
    exporter.GridToHtml(plat::utf8::ToUtf16(path), kHtmlNoOpen);
    ds_->on_row = nullptr;
    EXPECT_TRUE(acted);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_FALSE(fs::exists(dir_ / "second.html"));
    EXPECT_EQ(engine_.ExportPath(), u"");
    EXPECT_FALSE(exporter.Running());
    EXPECT_EQ(engine_.Columns().GetCount(), 1u);
    engine_.Layout(kTwoLines);
  }
}

}  // namespace
