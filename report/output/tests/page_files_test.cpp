// Saving report pages as picture files: the BMP bytes at 1, 8, 16 and 24 bits with the fixed
// palette, JPEG's quality bounds and row limit, file names, the SaveToFileENV text and the
// page list, and SaveToFile on a page: stacked pages, sizes, the target checks with their
// Save As proposal, and cancel.
#include "report/output/page_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "dataset/control/dataset_control.h"
#include "platform/com/bstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/prompt.h"
#include "platform/sys/thread.h"
#include "platform/sys/utf8.h"
#include "platform/web/html_page.h"
#include "platform/win/controls.h"
#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "report/output/dib_writer.h"
#include "report/output/report_control.h"
#include "report/output/save_settings.h"
#include "support/endian.h"
#include "testing/prompt_capture.h"
#include "testing/temp_dir.h"

namespace {

using plat::CComBSTR;
using plat::CComPtr;
using support::LoadLE16;
using support::LoadLE32;

// A 3 x 2 bitmap: the top row red, green, blue; the bottom row white, black, grey 128.
HBITMAP SmallBitmap() {
  const uint32_t pixels[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  // Device bitmaps take 32-bit rows top row first.
  uint32_t rows[6];
  for (int i = 0; i < 6; ++i) rows[i] = pixels[i];
  return CreateBitmap(3, 2, 1, 32, rows);
}

// The first entry of each quantisation table of a JPEG file (tables 0 and 1), read from its
// DQT segments; -1 for a table not found.
std::pair<int, int> FirstQuantizers(const std::vector<uint8_t>& jpeg) {
  int first[2] = {-1, -1};
  for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
    const uint8_t marker = jpeg[at + 1];
    const size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
    if (marker == 0xDA || length < 2 || at + 2 + length > jpeg.size()) break;
    if (marker == 0xDB) {
      for (size_t t = at + 4; t < at + 2 + length;) {
        const int id = jpeg[t] & 0x0F;
        const bool wide = (jpeg[t] >> 4) != 0;
        if (id < 2 && t + 2 < jpeg.size())
          first[id] = wide ? (jpeg[t + 1] << 8 | jpeg[t + 2]) : jpeg[t + 1];
        t += 1 + (wide ? 128 : 64);
      }
    }
    at += 2 + length;
  }
  return {first[0], first[1]};
}

TEST(PageFiles, PaletteAndBmpBytesAtEachDepth) {
  // The palette: red in 7 levels, green in 12, blue in 0/102/204 or 51/153/255 by the parity
  // of the red and green levels, then four greys; no entry twice.
  const auto& palette = SavePalette();
  std::set<int> reds, greens;
  std::set<uint32_t> distinct;
  for (int n = 0; n < 252; ++n) {
    reds.insert(palette[n].rgbRed);
    greens.insert(palette[n].rgbGreen);
    const int parity = (n / 36 + (n / 3) % 12) % 2;
    EXPECT_EQ(palette[n].rgbBlue, (parity ? 51 : 0) + 102 * (n % 3)) << n;
  }
  for (int n = 0; n < 256; ++n)
    distinct.insert(palette[n].rgbRed << 16 | palette[n].rgbGreen << 8 | palette[n].rgbBlue);
  EXPECT_EQ(reds, (std::set<int>{0, 42, 85, 127, 170, 212, 255}));
  EXPECT_EQ(greens, (std::set<int>{0, 23, 46, 69, 92, 115, 139, 162, 185, 208, 231, 255}));
  EXPECT_EQ(distinct.size(), 256u);
  for (int i = 0; i < 4; ++i) {
    const int grey = 204 - 51 * i;
    EXPECT_EQ(palette[252 + i].rgbRed, grey);
    EXPECT_EQ(palette[252 + i].rgbBlue, grey);
    EXPECT_EQ(palette[252 + i].rgbReserved, 0);
  }

  struct Case {
    int bits;
    uint32_t off_bits;
    uint32_t stride;
  };
  constexpr Case kCases[] = {{1, 62, 4}, {8, 1078, 4}, {16, 54, 8}, {24, 54, 12}};
  HBITMAP bitmap = SmallBitmap();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bits);
    const std::vector<uint8_t> bmp = CDibWriter::BmpBytes(CDibWriter::CaptureDib(bitmap, c.bits));
    ASSERT_EQ(bmp.size(), c.off_bits + 2 * c.stride);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(LoadLE32(&bmp[2]), bmp.size());
    EXPECT_EQ(LoadLE32(&bmp[6]), 0u);
    EXPECT_EQ(LoadLE32(&bmp[10]), c.off_bits);
    EXPECT_EQ(LoadLE32(&bmp[14]), 40u);
    EXPECT_EQ(LoadLE32(&bmp[18]), 3u);
    EXPECT_EQ(LoadLE32(&bmp[22]), 2u);  // positive: bottom-up
    EXPECT_EQ(LoadLE16(&bmp[26]), 1);
    EXPECT_EQ(LoadLE16(&bmp[28]), c.bits);
    EXPECT_EQ(LoadLE32(&bmp[30]), 0u);
    EXPECT_EQ(LoadLE32(&bmp[34]), 2 * c.stride);
    EXPECT_EQ(LoadLE32(&bmp[46]), 0u);
    const uint8_t* bottom = &bmp[c.off_bits];  // white, black, grey
    const uint8_t* top = bottom + c.stride;    // red, green, blue
    switch (c.bits) {
      case 1:
        EXPECT_EQ(LoadLE32(&bmp[54]), 0u);         // black
        EXPECT_EQ(LoadLE32(&bmp[58]), 0xFFFFFFu);  // white
        EXPECT_EQ(bottom[0] & 0xC0, 0x80);         // white, black
        break;
      case 8:
        EXPECT_EQ(bmp[54 + 4 * 251 + 2], 255);  // entry 251 is white
        EXPECT_EQ(top[0], 216);                 // pure red: r 6, g 0, b 0
        EXPECT_EQ(bottom[0], 251);
        EXPECT_EQ(bottom[1], 0);
        break;
      case 16:
        EXPECT_EQ(LoadLE16(top), 0x7C00);      // 5-5-5 red
        EXPECT_EQ(LoadLE16(top + 2), 0x03E0);  // green
        EXPECT_EQ(LoadLE16(top + 4), 0x001F);  // blue
        EXPECT_EQ(LoadLE16(bottom + 4), 0x4210);
        break;
      case 24:
        EXPECT_EQ(std::vector<uint8_t>(top, top + 9),
                  (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0}));
        EXPECT_EQ(top[9] | top[10] | top[11], 0);  // padding
        break;
    }
  }
  DeleteObject(bitmap);
}

TEST(PageFiles, JpegQualityBoundsRowLimitAndBitCount) {
  HBITMAP bitmap = SmallBitmap();
  const std::vector<uint8_t> dib = CDibWriter::CaptureDib(bitmap, 24);
  DeleteObject(bitmap);
  auto jpeg = [&](int quality) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(CDibWriter::JpegBytes(dib, quality, &out, &error)) << error;
    return out;
  };
  EXPECT_EQ(jpeg(0), jpeg(1));
  EXPECT_EQ(jpeg(150), jpeg(100));
  EXPECT_NE(jpeg(1), jpeg(100));
  const std::vector<uint8_t> q80 = jpeg(80);
  ASSERT_GT(q80.size(), 4u);
  EXPECT_EQ(q80[0], 0xFF);
  EXPECT_EQ(q80[1], 0xD8);

  // A picture taller than JPEG holds is refused before the encoder sees it.
  std::vector<uint8_t> tall(40 + 4 * size_t{65501});
  BITMAPINFOHEADER h;
  h.biWidth = 1;
  h.biHeight = 65501;
  h.biBitCount = 24;
  std::memcpy(tall.data(), &h, 40);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(CDibWriter::JpegBytes(tall, 80, &out, &error));
  EXPECT_NE(error.find("65500"), std::string::npos) << error;
  h.biHeight = 2;
  h.biBitCount = 8;
  std::memcpy(tall.data(), &h, 40);
  EXPECT_FALSE(CDibWriter::JpegBytes(tall, 80, &out, &error));
  EXPECT_EQ(error, "Invalid bitmap bit count");
}

TEST(PageFiles, NamesAndExtensions) {
  struct Case {
    std::u16string_view name;
    int type;
    std::u16string_view base, extension;
  };
  constexpr Case kCases[] = {
      {u"/o/rep.jpg", 0, u"/o/rep", u".jpg"},       {u"/o/rep.BMP", 0, u"/o/rep", u".BMP"},
      {u"/o/rep", 1, u"/o/rep", u".bmp"},           {u"/o/rep.png", 0, u"/o/rep.png", u".jpg"},
      {u"/o/rep.jpgx", 1, u"/o/rep.jpgx", u".bmp"}, {u".bmp", 0, u".bmp", u".jpg"},
  };
  for (const Case& c : kCases) {
    std::u16string base, extension;
    SplitFileName(c.name, c.type, &base, &extension);
    EXPECT_EQ(base, c.base) << plat::utf8::FromUtf16(c.name);
    EXPECT_EQ(extension, c.extension) << plat::utf8::FromUtf16(c.name);
  }
  EXPECT_EQ(NumberedFileName(u"rep", u".jpg", 1, 12), u"rep_01.jpg");
  EXPECT_EQ(NumberedFileName(u"rep", u".jpg", 12, 12), u"rep_12.jpg");
  EXPECT_EQ(NumberedFileName(u"rep", u".jpg", 9, 9), u"rep_9.jpg");
  EXPECT_EQ(NumberedFileName(u"rep", u".jpg", 7, 100), u"rep_007.jpg");
  EXPECT_EQ(NumberedFileName(u"rep", u".jpg", 7, 12345), u"rep_00007.jpg");
  EXPECT_EQ(NumberedFileName(u"rep", u".bmp", 1, 1), u"rep.bmp");
}

TEST(PageFiles, SaveToFileEnvText) {
  CSaveSettings s;
  s.ApplyText(u"filename=c:\\\\out\\\\rep.jpg; filetype = bmp;bpp=24;ppf=0");
  EXPECT_EQ(s.fileName, u"c:\\out\\rep.jpg");
  EXPECT_EQ(s.fileType, 1);
  EXPECT_EQ(s.bitsPerPixel, 24);
  EXPECT_EQ(s.pagesPerFile, 0);
  EXPECT_EQ(s.quality, 80);  // untouched
  // Spaces vanish outside quotes, "=" and ";" separate alike, quotes are removed.
  CSaveSettings q;
  q.ApplyText(u"filename='/tmp/my rep.jpg'=quality=  5 0;sizetype=predefine;pts=1-2");
  EXPECT_EQ(q.fileName, u"/tmp/my rep.jpg");
  EXPECT_EQ(q.quality, 50);
  EXPECT_EQ(q.sizeType, 2);
  EXPECT_EQ(q.pagesToSave, u"1-2");
  // An unknown key makes its value the next key: "bpp" is then the value of nothing.
  CSaveSettings u;
  u.ApplyText(u"colour=ppf;3;bpp=4;filetype=gif;width=-12;height=x");
  EXPECT_EQ(u.pagesPerFile, 3);
  EXPECT_EQ(u.bitsPerPixel, 4);
  EXPECT_EQ(u.fileType, 0);
  EXPECT_EQ(u.userWidth, -12);
  EXPECT_EQ(u.userHeight, 0);
  CSaveSettings keep;
  keep.ApplyText(u"sizetype=huge;filename");
  EXPECT_EQ(keep.sizeType, 1);
  EXPECT_EQ(keep.fileName, u"");
}

TEST(PageFiles, PageList) {
  struct Case {
    std::u16string_view text;
    std::vector<LONG> pages;
    std::u16string_view message;
  };
  const Case kCases[] = {
      {u"3,1,1-2", {2, 0, 0, 1}, u""},
      {u"5-", {4, 5, 6}, u""},
      {u" 2 , 7 ", {1, 6}, u""},
      {u"8", {}, u"\"8\" is larger than last page!"},
      {u"6-9", {}, u"\"8\" is larger than last page!"},
      {u"3-2", {}, u"\"3-2\", start page is larger than end page!"},
      {u"0", {}, u"\"0\" is smaller than first page!"},
      {u"x", {}, u"\"0\" is smaller than first page!"},
      {u"-2", {}, u"\"0\" is smaller than first page!"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(plat::utf8::FromUtf16(c.text));
    std::vector<LONG> pages;
    std::u16string message;
    EXPECT_EQ(ParsePageList(c.text, 7, &pages, &message), c.message.empty() ? 1 : 0);
    EXPECT_EQ(message, c.message);
    if (c.message.empty()) {
      EXPECT_EQ(pages, c.pages);
    }
  }
}

// ---- SaveToFile on a page ----

class SavePage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegisterLuReportU(), S_OK);
    ASSERT_EQ(RegisterLuDataSetU(), S_OK);
    // One row a page: three pages.
    const std::string html =
        "<object id=detail classid=\"Data.LuDataSetU.1\"></object>"
        "<object id=rep classid=\"Report.LuReportU.1\"><param name=DetailDataID value=detail>"
        "<param name=RecCount value=1><param name=Landscape value=false></object>";
    ASSERT_EQ(plat::web::ParsePageInto(html, "utf-8", &page_), 0);
    plat::web::PageBuildReport built;
    plat::web::CreatePageObjects(&page_, 65001, &built);
    CComPtr<IDataSetU> ds = plat::ComQuery<IDataSetU>(page_.GetElementById(u"detail")->Object());
    const std::string path = std::string(PLEXO_TEST_DATA) + "/sales.xml";
    ASSERT_EQ(ds->ImportXML(CComBSTR(plat::utf8::ToUtf16(path)), CComBSTR(u""), 0), S_OK);
    auto* control = static_cast<CLuDataSetU*>(ds.get());
    ASSERT_TRUE(loop_.PumpUntil([&] { return !control->Importing(); }, std::chrono::seconds(20)));
    report_ = static_cast<CLuReportU*>(
        plat::ComQuery<IReportU>(page_.GetElementById(u"rep")->Object()).get());
    report_->put_Format(CComBSTR(u"<B>id=default, right=1900, bottom=60 <C>id=item</C></B>"));
  }
  void TearDown() override {
    plat::PromptService::SetFileAnswerer(nullptr);
    plat::PromptService::ClearFileDialogs();
    plat::web::ClosePage(&page_);
  }
  void Save(const std::string& env) {
    report_->put_SaveToFileENV(CComBSTR(plat::utf8::ToUtf16(env)));
    report_->SaveToFile(VARIANT_TRUE);
  }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  plat::MessageLoop loop_;
  plat::web::Document page_;
  CLuReportU* report_ = nullptr;
  testkit::TempDir dir_;
  testkit::PromptCapture prompts_;
};

TEST_F(SavePage, StackedPagesSizesAndDepths) {
  // Three pages two a file: two files, two pages and one page high, at the predefined size
  // of an A4 page (672 x 950).
  Save("filename=" + dir_.path() + "/rep.bmp;filetype=bmp;bpp=8;ppf=2;sizetype=predefine");
  EXPECT_EQ(Files(), (std::vector<std::string>{"rep_1.bmp", "rep_2.bmp"}));
  const std::vector<uint8_t> first = Read(dir_ / "rep_1.bmp");
  const std::vector<uint8_t> second = Read(dir_ / "rep_2.bmp");
  ASSERT_GT(second.size(), 54u);
  EXPECT_EQ(LoadLE32(&first[18]), 672u);
  EXPECT_EQ(LoadLE32(&first[22]), 1900u);
  EXPECT_EQ(LoadLE32(&second[22]), 950u);
  EXPECT_EQ(LoadLE16(&first[28]), 8);
  EXPECT_EQ(LoadLE32(&first[10]), 1078u);
  EXPECT_EQ(report_->SaveDialog().LastResult().files.size(), 2u);
  EXPECT_EQ(report_->PendingOutput(), CLuReportU::Output::kNone);
  EXPECT_FALSE(report_->Renderer());

  // JPEG writes 24 bits whatever the depth; ppf at or above the pages gives one file; a
  // typed ".bmp" stays with JPEG; the settings of the last save are kept (ppf 2 is
  // replaced, the predefined size stays).
  Save("filename=" + dir_.path() + "/all.bmp;filetype=jpg;bpp=1;ppf=5;pts=2-3");
  const std::vector<uint8_t> jpeg = Read(dir_ / "all.bmp");
  ASSERT_GT(jpeg.size(), 2u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(report_->SaveDialog().Settings().sizeType, 2);
  EXPECT_EQ(report_->SaveDialog().LastResult().files.size(), 1u);
  // The quality shown in the dialog is the one written: 80 unless given, so the standard
  // tables' first entries 16 and 17 become 6 and 7; at 50 they stay as they are.
  EXPECT_EQ(FirstQuantizers(jpeg), (std::pair<int, int>{6, 7}));
  EXPECT_EQ(report_->SaveDialog().Settings().quality, 80);
  Save("filename=" + dir_.path() + "/half.jpg;filetype=jpg;quality=50");
  EXPECT_EQ(FirstQuantizers(Read(dir_ / "half.jpg")), (std::pair<int, int>{16, 17}));
}

TEST_F(SavePage, OnePageAFileAndStackedPagesHoldTheSameRows) {
  // One page a file at the page's size is captured from the page itself; pages stacked in
  // a file are copied into a file picture, which the next file of the same size takes over.
  // Either road gives the same rows: a file of two pages is the rows of the second page's
  // file, then the first's (bottom-up), and a page in a taken-over picture is the page
  // saved alone.
  const auto pixels = [](const std::vector<uint8_t>& bmp) {
    return std::vector<uint8_t>(bmp.begin() + 54, bmp.end());
  };
  Save("filename=" + dir_.path() + "/one.bmp;filetype=bmp;bpp=24;ppf=1");
  Save("filename=" + dir_.path() + "/two.bmp;filetype=bmp;bpp=24;ppf=2");
  const std::vector<uint8_t> one_1 = Read(dir_ / "one_1.bmp"), one_2 = Read(dir_ / "one_2.bmp");
  const std::vector<uint8_t> two_1 = Read(dir_ / "two_1.bmp");
  ASSERT_GT(one_1.size(), 54u);
  ASSERT_EQ(LoadLE32(&two_1[22]), 2 * LoadLE32(&one_1[22]));
  std::vector<uint8_t> stacked = pixels(one_2);
  const std::vector<uint8_t> first = pixels(one_1);
  stacked.insert(stacked.end(), first.begin(), first.end());
  EXPECT_TRUE(pixels(two_1) == stacked);
  EXPECT_EQ(Read(dir_ / "two_2.bmp"), Read(dir_ / "one_3.bmp"));
  EXPECT_NE(one_1, one_2);  // the pages differ, so a stale page would show

  Save("filename=" + dir_.path() + "/small.bmp;filetype=bmp;bpp=24;ppf=1;sizetype=predefine");
  Save("filename=" + dir_.path() + "/alone.bmp;filetype=bmp;bpp=24;pts=3");
  EXPECT_EQ(Read(dir_ / "small_3.bmp"), Read(dir_ / "alone.bmp"));
}

TEST_F(SavePage, ScriptNamesNeedAFolderAndNoExistingFile) {
  std::vector<plat::FileDialogRequest> asked;
  std::string answer;
  plat::PromptService::SetFileAnswerer([&](const plat::FileDialogRequest& r) {
    asked.push_back(r);
    plat::FileDialogAnswer a;
    a.ok = !answer.empty();
    if (a.ok) a.files = {plat::utf8::ToUtf16(answer)};
    return a;
  });
  // A file of the save exists: it is neither truncated nor replaced; the Save As box
  // proposes the temporary folder with the name, and cancelling it saves nothing.
  { std::ofstream(dir_ / "keep.bmp") << "mine"; }
  Save("filename=" + dir_.path() + "/keep.bmp;filetype=bmp;ppf=0");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].save);
  EXPECT_EQ(asked[0].initial_file.substr(asked[0].initial_file.size() - 9), u"/keep.bmp");
  EXPECT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(Read(dir_ / "keep.bmp"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(report_->SaveDialog().LastResult().cancelled);
  EXPECT_TRUE(report_->SaveDialog().LastResult().files.empty());

  // A folder that does not exist is not made for script; a name without a folder, or with
  // a drive, takes the same road. Chosen in the box, the files go where the user said,
  // with the extension of the typed name.
  for (const std::string& name :
       {dir_ / "new/rep.bmp", std::string("rep.bmp"), std::string("c:\\\\out\\\\rep.bmp")}) {
    SCOPED_TRACE(name);
    asked.clear();
    if (name == "rep.bmp") answer = dir_ / "chosen.jpg";
    Save("filename=" + name + ";filetype=bmp;ppf=0;sizetype=predefine");
    EXPECT_EQ(asked.size(), 1u);
    answer.clear();
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "new"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"chosen.bmp", "keep.bmp"}));
}

TEST_F(SavePage, CancelAfterAPageWritesNoPartialFile) {
  // Close is pressed when the first page is in the file: the file of three pages is not
  // written, and the immediate dialog ends.
  static HWND dialog = nullptr;
  HHOOK hook = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int code, WPARAM w, LPARAM l) -> LRESULT {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(l);
        if (m->message == kSaveProgress && m->wParam == 1) {
          dialog = m->hwnd;
          PostMessageW(m->hwnd, WM_COMMAND, MAKEWPARAM(kSaveIdClose, BN_CLICKED), 0);
        }
        return CallNextHookEx(nullptr, code, w, l);
      },
      nullptr, GetCurrentThreadId());
  Save("filename=" + dir_.path() + "/rep.bmp;filetype=bmp;ppf=0");
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(dialog);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(report_->SaveDialog().LastResult().cancelled);

  // A page list that names a page past the last is refused with a box; the dialog stays
  // until it is closed.
  plat::win::SetIdleHandler([this] {
    HWND w = report_->SaveDialog().Window();
    if (w) PostMessageW(w, WM_COMMAND, MAKEWPARAM(kSaveIdClose, BN_CLICKED), 0);
    return w != nullptr;
  });
  Save("filename=" + dir_.path() + "/rep.bmp;pts=2,4");
  plat::win::SetIdleHandler(nullptr);
  ASSERT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(prompts_.Records()[0].text, u"\"4\" is larger than last page!");
  EXPECT_EQ(prompts_.Records()[0].caption, u"Information");
  EXPECT_TRUE(Files().empty());
}

}  // namespace
