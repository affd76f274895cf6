// The spreadsheet export's documents (number formats, header, summary, records, title and
// footer), GridToExcel's target matrix with the run failing as on a machine without the
// application (OnError 11), and progress dialog 103's stages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "mgrid/export/excel_document.h"
#include "mgrid/export/export_run.h"
#include "mgrid/export/tests/export_fixture.h"
#include "platform/sys/prompt.h"
#include "platform/win/dialog.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ExportTest;
using exporttest::Utf8;

TEST(MGridExcelNumberFormat, KeywordsAndColumnTypes) {
  struct Case {
    const char16_t* keyword;
    long type;
    const char16_t* display;
    int decimals;
    const char16_t* declaration;
  };
  const Case cases[] = {
      {u"number:2:true", 1, u"", 0, u"mso-number-format:\"#,##0.00_ \";"},
      {u"number:0:false", 1, u"", 0, u"mso-number-format:\"0_ \";"},
      {u" Number : 3 : FALSE ", 1, u"", 0, u"mso-number-format:\"0.000_ \";"},
      {u"currency:2:US$", 1, u"", 0, u"mso-number-format:\"\\0022US$\\0022#,##0.00\";"},
      {u"currency:0:$", 1, u"", 0, u"mso-number-format:\"\\$#,##0\";"},
      {u"currency:1:\\", 1, u"", 0, u"mso-number-format:\"\\0022\\\\\\0022#,##0.0\";"},
      {u"currency:2:EUR", 1, u"", 0, u"mso-number-format:\"#,##0.00\";"},
      {u"number:2", 1, u"", 0, u"mso-number-format:general;"},
      {u"GENERAL", 2, u"", 0, u"mso-number-format:general;"},
      {u"text", 2, u"", 0, u"mso-number-format:\"@\";"},
      {u"percent:2:x", 2, u"", 0, u"mso-number-format:general;"},
      // Without a keyword: the column type and the VIEW display format and decimals.
      {u"", 3, u"#,##0.000", 3, u"mso-number-format:\"#,##0.000_ \";"},
      {u"", 4, u"YYYY-MM-DD", 0, u"mso-number-format:\"@\";"},
      {u"", 2, u"", 0, u"mso-number-format:\"#,##0_ \";"},
      {u"", 9, u"", 0, u"mso-number-format:\"#,##0_ \";"},
      {u"", 3, u"", 2, u"mso-number-format:\"#,##0.00_ \";"},
      {u"", 3, u"", 0, u"mso-number-format:\"#,##0_ \";"},
      {u"", 1, u"", 0, u"mso-number-format:\"@\";"},
      // A display format cannot end its quoted format, its rule or the style element.
      {u"", 2, u"0\"}</STYLE>", 0, u"mso-number-format:\"0\\0022\\007D\\003C/STYLE\\003E_ \";"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.keyword) + " / " + Utf8(c.display));
    EXPECT_EQ(ExcelNumberFormat(c.keyword, c.type, c.display, c.decimals), c.declaration);
  }
}

class ExcelExport : public ExportTest {
 protected:
  void SetUp() override {
    dir_ = fs::path(PLEXO_BINARY_DIR) / "mgrid_excel_test";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    plat::PromptService::ClearRecords();
    plat::PromptService::ClearFileDialogs();
    plat::PromptService::SetEcho(false);
  }
  void TearDown() override {
    plat::PromptService::SetAnswerer(nullptr);
    plat::PromptService::SetFileAnswerer(nullptr);
    plat::PromptService::SetEcho(true);
    ExportTest::TearDown();
  }
  fs::path dir_;
};

constexpr char16_t kHeaderLayout[] =
    u"<L><COLUMN id='a' refcolid='CODE'><HEADER left='0' top='0' right='40' bottom='20' "
    u"text=';Total;' bgcolor='#102030' fontstyle='bold' fontname='Gu\"lim'/>"
    u"<VIEW left='0' top='0' right='40' bottom='20'/><VIEWSUMMARY text='x y'/></COLUMN>"
    u"<COLUMN id='b' refcolid='QTY' xl_cellformat='number:1:true'>"
    u"<HEADER left='40' top='0' right='90' bottom='20' text='a&lt;b &amp;amp;'/>"
    u"<VIEW left='40' top='0' right='90' bottom='20'/></COLUMN>"
    u"<COLUMN id='c' refcolid='NAME'><HEADER left='90' top='0' right='99' bottom='20' text=''/>"
    u"<VIEW left='90' top='0' right='99' bottom='20'/></COLUMN></L>";

TEST_F(ExcelExport, HeaderSummaryAndRecordDocuments) {
  Fill({u"A,a b,3"});
  engine_.Layout(kHeaderLayout);
  CMGridExportSource source(engine_);
  const MGridExportPlan plan = source.MakePlan();
  const std::string header = Utf8(WriteExcelHeaderDoc(plan));
  const std::string span = "<span style='mso-spacerun:yes'>&nbsp</span>";
  EXPECT_EQ(header,
            "<HTML><HEAD><meta http-equiv=Content-Type content=\"text/html;charset=\"></HEAD>"
            "<BODY><TABLE border=0><TR>"
            "<TD rowspan=1 colspan=1 align=center valign=middle bgcolor=#102030 "
            "style=\"color:#000000;mso-number-format:'@'; border:.5pt solid #000000; "
            "white-space:nowrap;\"><FONT face=\"Gu&quot;lim\" "
            "style=\"font-size:9pt;font-weight:bold;\">" +
                span + "<br>Total<br>" + span +
                "</FONT></TD>"
                "<TD rowspan=1 colspan=1 align=center valign=middle bgcolor=#f0f0f0 "
                "style=\"color:#000000;mso-number-format:'@'; border:.5pt solid #000000; "
                "white-space:nowrap;\"><FONT face=\"tahoma\" style=\"font-size:9pt;\">a&lt;b" +
                span + "&amp;amp<br>" + span +  // the entity's own ';' breaks the line
                "</FONT></TD>"
                "<TD rowspan=1 colspan=1 align=center valign=middle bgcolor=#f0f0f0 "
                "style=\"color:#000000;mso-number-format:'@'; border:.5pt solid #000000; "
                "white-space:nowrap;\"><FONT face=\"tahoma\" style=\"font-size:9pt;\"></FONT></TD>"
                "</TR></TABLE></BODY></HTML>");

  const std::string summary = Utf8(WriteExcelSummaryDoc(plan));
  EXPECT_NE(summary.find("<BODY><STYLE>.0{mso-number-format:\"@\";}"
                         ".1{mso-number-format:\"#,##0.0_ \";}.2{mso-number-format:\"@\";}"
                         "</STYLE><TABLE border=0><TR><TD class=0 rowspan=1 colspan=1 "),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("\">x" + span + "y</FONT></TD>"), std::string::npos);

  std::vector<MGridExportRecord> records;
  source.NextRecords(10, 1, &records);
  ASSERT_EQ(records.size(), 1u);
  MGridExportOut out;
  WriteExcelRecord(out, records[0]);
  const std::string record = Utf8(out.Text());
  EXPECT_EQ(record.rfind("<TR><TD class=0 rowspan=1 colspan=1 ", 0), 0u) << record;
  EXPECT_NE(record.find("<TD class=2 rowspan=1 colspan=1 "), std::string::npos);
  EXPECT_NE(record.find(">a" + span + "b</FONT></TD></TR>"), std::string::npos);
  // Cell starts kept from record to record write the same bytes, also when a cell's span or
  // look changes and changes back.
  MGridExportRecord changed = records[0];
  ASSERT_GE(changed.cells.size(), 2u);
  changed.cells[0].rowspan = 2;
  changed.cells[1].format.back = 0x123456;
  MGridExcelCellStarts starts;
  MGridExportOut plain, kept;
  for (const MGridExportRecord* r : {&records[0], &changed, &records[0]}) {
    WriteExcelRecord(plain, *r);
    WriteExcelRecord(kept, *r, &starts);
  }
  EXPECT_EQ(kept.Bytes(), plain.Bytes());
}

TEST_F(ExcelExport, TitleAndFooterDocuments) {
  Fill({u"A,x,1"});
  engine_.Layout(kHeaderLayout);
  CMGridExportSource source(engine_);
  const MGridExportPlan plan = source.MakePlan();
  const std::vector<std::u16string> lines = {
      u"value:Monthly report;font-size:16pt;align:center;skiprow:1"};
  int rows = 0;
  const std::string title = Utf8(WriteExcelTitleDoc(lines, plan, false, &rows));
  EXPECT_EQ(title,
            "<HTML><HEAD><meta http-equiv=Content-Type content=\"text/html;charset=\"><STYLE>"
            ".0{mso-number-format:\"@\";vertical-align:middle;font-size:16pt;text-align:center;}"
            "</STYLE></HEAD><BODY><TABLE><TR><TD colspan=4 class=0>Monthly&nbsp;report</TD></TR>"
            "<TR></TR></TABLE></BODY></HTML>");
  EXPECT_EQ(rows, 2);
  const std::string footer = Utf8(WriteExcelTitleDoc(lines, plan, true, &rows));
  EXPECT_NE(footer.find("<TABLE><TR></TR><TR><TD colspan=4 class=0>"), std::string::npos);
  EXPECT_EQ(rows, 2);

  // Words and keys with values: bold either way here; a line feed is one more sheet row; a
  // hostile value is dropped.
  const std::string more = Utf8(WriteExcelTitleDoc(
      {u"font-bold;value:a\nb;bgcolor:#fff}body{color", u"font-bold:1;line-color:red"}, plan, false,
      &rows));
  EXPECT_NE(more.find(".0{mso-number-format:\"@\";vertical-align:middle;font-weight:700;}"
                      ".1{mso-number-format:\"@\";vertical-align:middle;font-weight:700;"
                      "border-left:solid red;border-top:solid red;border-right:solid red;"
                      "border-bottom:solid red;}"),
            std::string::npos)
      << more;
  EXPECT_NE(more.find(">a<BR>b</TD>"), std::string::npos);
  EXPECT_EQ(rows, 3);

  // An item of three ':' parts stops the list: no rows at all.
  const std::string stopped =
      Utf8(WriteExcelTitleDoc({u"value:first", u"value:x;a:b:c"}, plan, false, &rows));
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(stopped.find("<TR>"), std::string::npos);
  EXPECT_EQ(WriteExcelTitleDoc({}, plan, false, &rows), u"");
}

TEST_F(ExcelExport, GridToExcelTargetsAndTheMissingApplication) {
  Fill({u"A,x,1", u"B,y,2"});
  engine_.Layout(kHeaderLayout);
  const std::u16string book = plat::utf8::ToUtf16((dir_ / "book.xls").string());
  { std::ofstream(dir_ / "book.xls") << "old"; }
  int file_dialogs = 0;
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest&) {
    ++file_dialogs;
    return plat::FileDialogAnswer{};  // cancelled
  });
  plat::PromptService::SetAnswerer([](const plat::PromptRecord&) { return IDCANCEL; });
  struct Case {
    long option;
    const char16_t* path;
    bool runs;  // the worker starts (and fails with 11)
    int dialogs, boxes;
  };
  const Case cases[] = {
      {0x01, u"book.xls", false, 0, 0},  // quit without saving: nothing
      {0x06, u"book.xls", true, 1, 0},   // Save As cancelled: a visible, unsaved run
      {0x26, u"book.xls", false, 1, 0},  // the same cancel with abort-on-cancel: nothing
      {0x02, u"book.xls", true, 0, 1},   // replace refused: runs without saving
      {0x03, u"book.xls", false, 0, 1},  // ... and with quit: nothing
      {0x0A, u"book.xls", true, 0, 0},   // an existing book to extend: no question
      {0x02, u"book.exe", true, 1, 0},   // a script-named target that is no book is asked for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    engine_.errors.clear();
    file_dialogs = 0;
    plat::PromptService::ClearRecords();
    const std::u16string path = c.path == std::u16string_view(u"book.xls")
                                    ? book
                                    : plat::utf8::ToUtf16((dir_ / "book.exe").string());
    CMGridExporter exporter(engine_);
    exporter.GridToExcel(u"Sheet", path, c.option);
    EXPECT_EQ(engine_.errors, c.runs ? std::vector<long>{11} : std::vector<long>{});
    EXPECT_EQ(file_dialogs, c.dialogs);
    EXPECT_EQ(plat::PromptService::Records().size(), static_cast<size_t>(c.boxes));
    EXPECT_EQ(engine_.ExportPath(), u"");  // nothing was written
  }
  EXPECT_EQ(exporttest::ReadFile((dir_ / "book.xls").string()), "old");
}

TEST_F(ExcelExport, Dialog103FollowsTheStages) {
  Fill({u"A,x,1", u"B,y,2", u"C,z,3"});
  engine_.Layout(kHeaderLayout);
  struct Seen {
    std::u16string labels[5];
    bool cancel_enabled;
    std::u16string cancel_text;
  };
  std::vector<Seen> seen;
  long cancels_after_ok = -1;
  std::vector<std::u16string> blink;
  std::u16string job_text;
  size_t fetched = 0;
  CMGridExporter exporter(engine_);
  exporter.SetExcelWorker([&](MGridExcelJob& job) {
    MGridExportShared& shared = *job.shared;
    HWND dialog = shared.progress_window.load();
    if (!dialog) return 13;
    // The job: its run values, and the records asked of the page thread.
    job_text = job.sheet + u"|" + std::u16string(job.path.substr(job.path.size() - 7));
    std::vector<MGridExportRecord> records;
    bool more = true;
    if (job.next_records(10, 1, &records, &more) && !more) fetched = records.size();
    auto see = [&] {
      Seen s;
      for (int i = 0; i < 5; ++i) {
        char16_t text[64] = {};
        GetDlgItemTextW(dialog, IDC_MGRID_STAGE_EXCEL + i, text, 64);
        s.labels[i] = text;
      }
      s.cancel_enabled = IsWindowEnabled(GetDlgItem(dialog, IDCANCEL));
      char16_t text[16] = {};
      GetDlgItemTextW(dialog, IDCANCEL, text, 16);
      s.cancel_text = text;
      seen.push_back(s);
    };
    // The run posts stage 0 itself before the worker starts; the stages sent below must not
    // overtake it, as sent messages are handled ahead of posted ones.
    for (long turns = 0;; ++turns) {
      char16_t label[64] = {};
      GetDlgItemTextW(dialog, IDC_MGRID_STAGE_EXCEL, label, 64);
      if (std::u16string_view(label) == u"->  Loading Excel") break;
      if (turns == 10'000'000) return 14;
      std::this_thread::yield();
    }
    see();
    // Stage 4 counts one record, or the records its lParam gives (a chunk's at once).
    const std::pair<WPARAM, LPARAM> reports[] = {{1, 0}, {3, 0}, {4, 0}, {4, 2}, {5, 0}, {6, 0}};
    for (const auto& [stage, records] : reports) {
      SendMessageW(dialog, WM_MGRID_EXCEL_PROGRESS, stage, records);
      see();
      if (stage != 5) continue;
      // Ticks blink the current stage's arrow: its text without the arrow, then with it (or
      // the other way round when the dialog's own timer ticked in between).
      for (int tick = 0; tick < 2; ++tick) {
        SendMessageW(dialog, WM_TIMER, kExcelDialogTimer, 0);
        char16_t label[64] = {};
        GetDlgItemTextW(dialog, IDC_MGRID_STAGE_COMPLETE, label, 64);
        blink.push_back(label);
      }
    }
    // "OK" after 100 percent only closes the dialog.
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    cancels_after_ok = shared.cancel.load();
    return 0;
  });
  exporter.GridToExcel(u"Sheet", plat::utf8::ToUtf16((dir_ / "new.xls").string()), 0x02);
  EXPECT_TRUE(engine_.errors.empty());
  EXPECT_EQ(cancels_after_ok, 0);
  ASSERT_EQ(blink.size(), 2u);
  EXPECT_NE(blink[0], blink[1]);
  for (const std::u16string& label : blink)
    EXPECT_TRUE(label == u"    Completing" || label == u"->  Completing") << Utf8(label);
  EXPECT_EQ(job_text, u"Sheet|new.xls");
  EXPECT_EQ(fetched, 3u);
  ASSERT_EQ(seen.size(), 7u);
  struct Want {
    const char16_t* labels[5];
    bool enabled;
    const char16_t* cancel;
  };
  const Want want[] = {
      {{u"->  Loading Excel", u"-  Loading Header", u"-  Loading Rows", u"-  Completing", u"0%"},
       true,
       u"Cancel"},
      {{u"v  Loading Excel (Complete)", u"->  Loading Header", u"-  Loading Rows", u"-  Completing",
        u"1%"},
       true,
       u"Cancel"},
      {{u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)", u"->  Loading Rows",
        u"-  Completing", u"2%"},
       true,
       u"Cancel"},
      {{u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)", u"->  Loading Rows",
        u"-  Completing", u"34%"},  // 1 × 97 / 3 + 2
       true,
       u"Cancel"},
      {{u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)", u"->  Loading Rows",
        u"-  Completing", u"99%"},
       true,
       u"Cancel"},
      {{u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)",
        u"v  Loading Rows (Complete)", u"->  Completing", u"99%"},
       false,
       u"Cancel"},
      {{u"v  Loading Excel (Complete)", u"v  Loading Header (Complete)",
        u"v  Loading Rows (Complete)", u"v  Completed", u"100%"},
       true,
       u"OK"},
  };
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    for (int l = 0; l < 5; ++l) {
      // The dialog's own timer may have blinked the current step's arrow off.
      std::u16string label = seen[i].labels[l];
      if (label.starts_with(u"    ")) label.replace(0, 2, u"->");
      EXPECT_EQ(label, want[i].labels[l]) << l;
    }
    EXPECT_EQ(seen[i].cancel_enabled, want[i].enabled);
    EXPECT_EQ(seen[i].cancel_text, want[i].cancel);
  }
}

}  // namespace
