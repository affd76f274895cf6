// The preview dialog on a page: its labels, the zoom it opens with, page navigation and the
// typed page, Print with PreviewOption and the print count of OnPreviewDlgClosed2,
// DisablePrintBtn, the Save button's place, and the page view's centring and scrolling.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/message_queue.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"
#include "platform/win/window_tree.h"
#include "report/output/report_control.h"
#include "testing/script_sink.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComBSTR;
using plat::settings::ScopedSetting;

// Plays steps whenever the preview's loop is idle; Exit once they are done.
class Script {
 public:
  Script(CLuReportU* report, std::vector<std::function<void(HWND)>> steps)
      : report_(report), steps_(std::move(steps)) {
    plat::win::SetIdleHandler([this] {
      HWND dialog = report_->PreviewDialog().Window();
      if (!dialog) return false;
      if (next_ < steps_.size()) {
        steps_[next_++](dialog);
      } else {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPreviewIdExit, BN_CLICKED), 0);
      }
      return true;
    });
  }
  ~Script() { plat::win::SetIdleHandler(nullptr); }

 private:
  CLuReportU* report_;
  std::vector<std::function<void(HWND)>> steps_;
  size_t next_ = 0;
};

std::u16string Text(HWND dialog, int id) {
  WCHAR text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

void Click(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void Type(HWND dialog, const char16_t* page) {
  SetDlgItemTextW(dialog, kPreviewIdPage, page);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(kPreviewIdPage, EN_UPDATE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, kPreviewIdPage)));
}

class PreviewPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuReportU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    // One row a page: three pages.
    const std::string html =
        "<object id=detail classid=\"Data.LuDataSetU.1\"></object>"
        "<object id=rep classid=\"Report.LuReportU.1\"><param name=DetailDataID value=detail>"
        "<param name=RecCount value=1><param name=Landscape value=false>"
        "<param name=EnglishUI value=true></object>";
    ASSERT_EQ(plat::web::ParsePageInto(html, "utf-8", &page_), 0);
    plat::web::PageBuildReport built;
    plat::web::CreatePageObjects(&page_, 65001, &built);
    plat::CComPtr<IDataSetU> ds =
        plat::ComQuery<IDataSetU>(page_.GetElementById(u"detail")->Object());
    const std::string path = std::string(PLEXO_TEST_DATA) + "/sales.xml";
    ASSERT_EQ(ds->ImportXML(CComBSTR(plat::utf8::ToUtf16(path)), CComBSTR(u""), 0), S_OK);
    auto* control = static_cast<CLuDataSetU*>(ds.get());
    ASSERT_TRUE(loop_.PumpUntil([&] { return !control->Importing(); }, std::chrono::seconds(20)));
    report_ = static_cast<CLuReportU*>(
        plat::ComQuery<IReportU>(page_.GetElementById(u"rep")->Object()).get());
    report_->put_Format(CComBSTR(u"<B>id=default, right=1900, bottom=60 <C>id=item</C></B>"));
    sink_ = plat::MakeComObject<testkit::RecordingScriptSink>(DIID__IReportUEvents);
    plat::CComPtr<IConnectionPoint> point;
    report_->FindConnectionPoint(DIID__IReportUEvents, &point);
    DWORD cookie = 0;
    point->Advise(static_cast<IDispatch*>(sink_.get()), &cookie);
  }
  void TearDown() override { plat::web::ClosePage(&page_); }
  // The OnPreviewDlgClosed2 counts fired so far.
  std::vector<LONG> ClosedCounts() const {
    std::vector<LONG> counts;
    for (const auto& call : sink_->calls())
      if (call.id == DISPID_ReportEvent_OnPreviewDlgClosed2 && !call.args.empty())
        counts.push_back(call.args[0].lVal);
    return counts;
  }

  testkit::TempDir dir_;
  ScopedSetting folder_{"print_folder", dir_.path()};
  ScopedSetting printers_{"printers", "PDF:96:9:0"};
  plat::MessageLoop loop_;
  plat::web::Document page_;
  CLuReportU* report_ = nullptr;
  plat::CComPtr<testkit::RecordingScriptSink> sink_;
};

TEST_F(PreviewPage, LabelsZoomAndNavigation) {
  std::vector<std::u16string> seen;
  LRESULT zoom = -1, fit = -1;
  report_->put_PreviewZoom(75);  // not in the list: 100%
  {
    Script script(report_, {
                               [&](HWND d) {
                                 seen = {
                                     Text(d, kPreviewIdTotalLabel), Text(d, kPreviewIdPrint),
                                     Text(d, kPreviewIdExit),       Text(d, kPreviewIdPrintSetup),
                                     Text(d, kPreviewIdTotal),      Text(d, kPreviewIdPage)};
                                 zoom = SendDlgItemMessageW(d, kPreviewIdZoom, CB_GETCURSEL, 0, 0);
                                 EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kPreviewIdSave)));
                                 EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kPreviewIdPrint)));
                               },
                               [&](HWND d) {
                                 const CPreviewDlg& p = report_->PreviewDialog();
                                 Click(d, kPreviewIdPrevious);  // stays at 1
                                 EXPECT_EQ(p.CurrentPage(), 1);
                                 Click(d, kPreviewIdLast);
                                 EXPECT_EQ(p.CurrentPage(), 3);
                                 EXPECT_EQ(p.View().Page(), 2);
                                 Click(d, kPreviewIdNext);  // stays at 3
                                 EXPECT_EQ(Text(d, kPreviewIdPage), u"3");
                                 Click(d, kPreviewIdFirst);
                                 Click(d, kPreviewIdNext);
                                 EXPECT_EQ(p.CurrentPage(), 2);
                                 // Typed pages: a good one is taken; 0, one past the last and
                                 // an empty text put the current page back and focus the edit.
                                 Type(d, u"3");
                                 EXPECT_EQ(p.CurrentPage(), 3);
                                 for (const char16_t* bad : {u"0", u"4", u""}) {
                                   SetFocus(GetDlgItem(d, kPreviewIdExit));
                                   Type(d, bad);
                                   EXPECT_EQ(p.CurrentPage(), 3);
                                   EXPECT_EQ(Text(d, kPreviewIdPage), u"3");
                                   EXPECT_EQ(GetFocus(), GetDlgItem(d, kPreviewIdPage));
                                 }
                               },
                           });
    report_->Preview();
  }
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"Total Page :", u"Print", u"Exit",
                                               u"printSetup &print", u"3", u"1"}));
  EXPECT_EQ(zoom, 5);  // "100%"
  EXPECT_FALSE(report_->PreviewDialog().Window());
  EXPECT_FALSE(report_->Renderer());
  report_->put_PreviewZoom(0);
  {
    Script script(report_, {[&](HWND d) {
                    fit = SendDlgItemMessageW(d, kPreviewIdZoom, CB_GETCURSEL, 0, 0);
                    EXPECT_EQ(report_->PreviewDialog().View().Zoom(), 0);
                  }});
    report_->Preview();
  }
  EXPECT_EQ(fit, 10);  // "Fit"
  EXPECT_EQ(ClosedCounts(), (std::vector<LONG>{0, 0}));
}

TEST_F(PreviewPage, PrintOptionsAndCounts) {
  // Two prints in one preview (PreviewOption 0: the dialog stays, Print stays enabled), one
  // in the next with PreviewOption 3 (Print and the check box go grey, the dialog closes).
  bool enabled = false, disabled = false;
  {
    Script script(report_, {[&](HWND d) { Click(d, kPreviewIdPrint); },
                            [&](HWND d) {
                              enabled = IsWindowEnabled(GetDlgItem(d, kPreviewIdPrint));
                              Click(d, kPreviewIdPrint);
                            }});
    report_->Preview();
  }
  report_->put_PreviewOption(3);
  {
    Script script(report_, {[&](HWND d) {
                    Click(d, kPreviewIdPrint);
                    disabled = !IsWindowEnabled(GetDlgItem(d, kPreviewIdPrint)) &&
                               !IsWindowEnabled(GetDlgItem(d, kPreviewIdPrintSetup));
                  }});
    report_->Preview();
  }
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(disabled);
  EXPECT_EQ(ClosedCounts(), (std::vector<LONG>{2, 3}));
  EXPECT_EQ(report_->PrintCount(), 3);
  size_t completed = 0;
  for (const auto& call : sink_->calls())
    completed += call.id == DISPID_ReportEvent_OnPrintCompleted;
  EXPECT_EQ(completed, 3u);

  // DisablePrintBtn greys Print and the check box from the start; Save shows at Exit's place.
  report_->put_DisablePrintBtn(VARIANT_TRUE);
  report_->put_SaveToFileShowButton(VARIANT_TRUE);
  {
    Script script(report_, {[&](HWND d) {
                    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kPreviewIdPrint)));
                    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kPreviewIdPrintSetup)));
                    RECT save, exit;
                    GetWindowRect(GetDlgItem(d, kPreviewIdSave), &save);
                    GetWindowRect(GetDlgItem(d, kPreviewIdExit), &exit);
                    EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, kPreviewIdSave)));
                    EXPECT_EQ(save.top, exit.top);
                    EXPECT_EQ(exit.left, save.right + 1);
                  }});
    report_->Preview();
  }
}

TEST_F(PreviewPage, PageViewCentresAndScrolls) {
  report_->put_PreviewZoom(400);
  POINT scrolled{}, centred{};
  SCROLLINFO bar;
  {
    Script script(report_, {[&](HWND d) {
                    HWND view = report_->PreviewDialog().View().Window();
                    ASSERT_TRUE(view);
                    bar.fMask = SIF_ALL;
                    GetScrollInfo(view, SB_VERT, &bar);
                    SendMessageW(view, WM_VSCROLL, SB_LINEDOWN, 0);
                    SendMessageW(view, WM_VSCROLL, SB_PAGEDOWN, 0);
                    scrolled = report_->PreviewDialog().View().Origin();
                    // The smallest zoom: the page is narrower than the view.
                    SendDlgItemMessageW(d, kPreviewIdZoom, CB_SETCURSEL, 0, 0);
                    SendMessageW(d, WM_COMMAND, MAKEWPARAM(kPreviewIdZoom, CBN_SELCHANGE), 0);
                    UpdateWindow(view);
                    centred = report_->PreviewDialog().View().Origin();
                  }});
    report_->Preview();
  }
  EXPECT_EQ(bar.nMin, 0);
  EXPECT_EQ(bar.nMax, 2970);
  EXPECT_GT(bar.nPage, 0u);
  EXPECT_EQ(scrolled.y, 20 + static_cast<LONG>(bar.nPage));
  EXPECT_LT(centred.x, 0);
}

// The bounds of the dark pixels (text ink) inside a rectangle of a DC; empty when none.
RECT InkBounds(HDC dc, const RECT& area) {
  RECT ink{area.right, area.bottom, area.left, area.top};
  for (LONG y = area.top; y < area.bottom; ++y) {
    for (LONG x = area.left; x < area.right; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      if (GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110) {
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
               std::max(ink.bottom, y + 1)};
      }
    }
  }
  return ink;
}

// The ink a text leaves when drawn alone, unclipped, in a font on the raster backend.
SIZE WholeInk(const std::u16string& text, HFONT font, UINT format) {
  plat::gdi::Surface scratch(600, 80, plat::gdi::Backend::kRaster);
  HDC dc = scratch.CreateDC();
  const HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  RECT r{20, 20, 580, 60};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_NOCLIP);
  const RECT ink = InkBounds(dc, RECT{0, 0, 600, 80});
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return {ink.right - ink.left, ink.bottom - ink.top};
}

// What a person sees of the tool bar: every control's text is drawn whole inside the
// control (the check box's beside the dialog's right, the zoom's "100%" beside the drop
// button, the label's descenders), with Save hidden and shown (Save shown gives the check
// box Exit's size). Each text's ink in the painted dialog is compared with the same text
// drawn alone.
TEST_F(PreviewPage, ToolbarTextsShowWhole) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "Save shown" : "Save hidden");
    report_->put_SaveToFileShowButton(save ? VARIANT_TRUE : VARIANT_FALSE);
    Script script(
        report_, {[&](HWND d) {
          // No control has the focus, so none draws a focus frame or caret.
          SetFocus(report_->PreviewDialog().View().Window());
          plat::win::PaintWindowTree(d);
          HDC dc = plat::win::WindowSurface(d)->CreateDC();
          std::vector<int> ids = {kPreviewIdTotalLabel, kPreviewIdTotal,    kPreviewIdZoom,
                                  kPreviewIdFirst,      kPreviewIdPrevious, kPreviewIdNext,
                                  kPreviewIdLast,       kPreviewIdPrint,    kPreviewIdExit,
                                  kPreviewIdPrintSetup};
          if (save) ids.push_back(kPreviewIdSave);
          for (const int id : ids) {
            HWND control = GetDlgItem(d, id);
            std::u16string text = Text(d, id);
            SCOPED_TRACE(plat::utf8::FromUtf16(text));
            // Where the text may lie: the client area inside the edges and boxes
            // that the control draws in dark colours.
            RECT area;
            GetClientRect(control, &area);
            UINT format = DT_SINGLELINE;
            if (id == kPreviewIdZoom) {
              // The field inside its edge, which ends at the drop button.
              COMBOBOXINFO info;
              GetComboBoxInfo(control, &info);
              area = {area.left + 2, area.top + 2, info.rcButton.left - 1, area.bottom - 2};
              text = u"100%";
              format |= DT_NOPREFIX;
            } else if (id == kPreviewIdPrintSetup) {
              area.left += 14;  // right of the box
            } else if (id == kPreviewIdTotal) {
              format |= DT_NOPREFIX;
            } else if (id != kPreviewIdTotalLabel) {
              InflateRect(&area, -3, -3);  // inside the frame and raised edge
            }
            // The dialog's surface holds its whole window, frame and caption too.
            RECT dialog;
            GetWindowRect(d, &dialog);
            MapWindowPoints(control, nullptr, reinterpret_cast<POINT*>(&area), 2);
            OffsetRect(&area, -dialog.left, -dialog.top);
            // The tool bar ends where the page view begins, 27 pixels down the client area.
            POINT client{0, 27};
            MapWindowPoints(d, nullptr, &client, 1);
            area.bottom = std::min(area.bottom, client.y - dialog.top);
            const RECT ink = InkBounds(dc, area);
            const SIZE whole = WholeInk(
                text, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), format);
            EXPECT_NEAR(ink.right - ink.left, whole.cx, 1);
            // A label draws from its top: its ink matches to the pixel.
            EXPECT_NEAR(ink.bottom - ink.top, whole.cy, id == kPreviewIdTotalLabel ? 0 : 1);
            // Nothing of the text touches the control's (or field's) right end.
            EXPECT_LT(ink.right, area.right);
          }
          ReleaseDC(nullptr, dc);
        }});
    report_->Preview();
  }
}

// The line a text stands on in a rectangle of a DC: the row below the lowest ink of most of
// its columns (descenders reach lower in a few); -1 when it holds no ink.
LONG Baseline(HDC dc, const RECT& area) {
  std::map<LONG, int> ends;
  for (LONG x = area.left; x < area.right; ++x) {
    for (LONG y = area.bottom - 1; y >= area.top; --y) {
      const COLORREF c = GetPixel(dc, x, y);
      if (GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110) {
        ++ends[y + 1];
        break;
      }
    }
  }
  auto most = std::max_element(ends.begin(), ends.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
  return most == ends.end() ? -1 : most->first;
}

// The colour most pixels of a rectangle of a DC have.
COLORREF MostColour(HDC dc, const RECT& area) {
  std::map<COLORREF, int> count;
  for (LONG y = area.top; y < area.bottom; ++y)
    for (LONG x = area.left; x < area.right; ++x) ++count[GetPixel(dc, x, y)];
  return std::max_element(count.begin(), count.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// A rectangle in a window's client coordinates as pixels of the dialog's picture, which holds
// the dialog's whole window, frame and caption too.
RECT InPicture(HWND dialog, HWND window, RECT r) {
  RECT frame;
  GetWindowRect(dialog, &frame);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  OffsetRect(&r, -frame.left, -frame.top);
  return r;
}

// The preview fills the screen's work area, maximized: right of the page, the page view's
// grey reaches the work area's right end.
TEST_F(PreviewPage, OpensMaximized) {
  Script script(report_, {[&](HWND d) {
                  EXPECT_TRUE(IsZoomed(d));
                  RECT area, frame;
                  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
                  GetWindowRect(d, &frame);
                  plat::win::PaintWindowTree(d);
                  HDC dc = plat::win::WindowSurface(d)->CreateDC();
                  for (const LONG y : {area.top + 100, (area.top + area.bottom) / 2}) {
                    SCOPED_TRACE(y);
                    EXPECT_EQ(GetPixel(dc, area.right - 40 - frame.left, y - frame.top),
                              RGB(192, 192, 192));
                  }
                  ReleaseDC(nullptr, dc);
                }});
  report_->Preview();
}

// The tool bar as a person sees it, with Save hidden and shown: every control stands wholly
// above the page view (a push button's lower edge is in the picture), every text stands on
// one line, and the label, the page count and the check box stand on the bar's own colour.
TEST_F(PreviewPage, ToolbarControlsShareTheBar) {
  constexpr LONG kBar = 27;  // the page view's top in the dialog's client area
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "Save shown" : "Save hidden");
    report_->put_SaveToFileShowButton(save ? VARIANT_TRUE : VARIANT_FALSE);
    Script script(
        report_, {[&](HWND d) {
          SetFocus(report_->PreviewDialog().View().Window());
          plat::win::PaintWindowTree(d);
          HDC dc = plat::win::WindowSurface(d)->CreateDC();
          // The bar's own colour: just below the dialog's top, right of Exit.
          RECT exit;
          GetWindowRect(GetDlgItem(d, kPreviewIdExit), &exit);
          MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&exit), 2);
          const RECT bar_spot = InPicture(d, d, RECT{exit.right + 2, 1, exit.right + 3, 2});
          const COLORREF bar = GetPixel(dc, bar_spot.left, bar_spot.top);
          std::vector<int> ids = {kPreviewIdTotalLabel, kPreviewIdTotal,     kPreviewIdZoom,
                                  kPreviewIdFirst,      kPreviewIdPrevious,  kPreviewIdPage,
                                  kPreviewIdNext,       kPreviewIdLast,      kPreviewIdPrint,
                                  kPreviewIdExit,       kPreviewIdPrintSetup};
          if (save) ids.push_back(kPreviewIdSave);
          LONG line = -1;
          for (const int id : ids) {
            SCOPED_TRACE(id);
            HWND control = GetDlgItem(d, id);
            RECT place;
            GetWindowRect(control, &place);
            MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&place), 2);
            EXPECT_GE(place.top, 0);
            EXPECT_LE(place.bottom, kBar);
            RECT client;
            GetClientRect(control, &client);
            const RECT shown = InPicture(d, control, client);
            const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
            const bool push =
                id != kPreviewIdPrintSetup && plat::win::ClassNameOf(control) == u"Button";
            if (push) {
              // The raised edge's last row, darker than the face, is the button's own.
              const COLORREF edge = GetPixel(dc, (shown.left + shown.right) / 2, shown.bottom - 1);
              EXPECT_LT(GetRValue(edge), GetRValue(bar));
            }
            if (id == kPreviewIdTotalLabel || id == kPreviewIdTotal || id == kPreviewIdPrintSetup)
              EXPECT_EQ(MostColour(dc, shown), bar);
            // The arrows are drawn in the middle, not on the line.
            if (id >= kPreviewIdFirst && id <= kPreviewIdLast && id != kPreviewIdPage) continue;
            RECT text = shown;
            if (id == kPreviewIdZoom) {
              COMBOBOXINFO info;
              GetComboBoxInfo(control, &info);
              text = InPicture(d, control, RECT{2, 2, info.rcButton.left - 1, client.bottom - 2});
            } else if (id == kPreviewIdPrintSetup) {
              text.left += 14;  // right of the box
            } else if (push || (style & WS_BORDER)) {
              InflateRect(&text, -3, -3);  // inside the edges
            }
            const LONG base = Baseline(dc, text);
            if (line < 0) line = base;
            EXPECT_EQ(base, line);
          }
          ReleaseDC(nullptr, dc);
        }});
    report_->Preview();
  }
}

}  // namespace
