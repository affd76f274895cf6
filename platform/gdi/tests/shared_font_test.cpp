// Fonts shared by description: one object for equal descriptions while held, deleted with
// the last holder, extents and metrics measured once per text and backend (for stock fonts
// too), and the table used from several threads at once.
#include "platform/gdi/shared_font.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/gdi/objects.h"

namespace {

using plat::gdi::AcquireSharedFont;
using plat::gdi::Backend;
using plat::gdi::ReleaseSharedFont;
using plat::gdi::SharedFontExtent;
using plat::gdi::SharedFontMetrics;

LOGFONTW Description(const char16_t* face, LONG height) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWeight = 400;
  for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

TEST(SharedFontTest, EqualDescriptionsShareOneFontUntilTheLastHolderLetsGo) {
  const long live = plat::gdi::LiveObjects();
  const long shared = plat::gdi::SharedFonts();
  LOGFONTW a = Description(u"Arial", -12);
  // Characters after the face's terminator are no part of the description.
  LOGFONTW same = a;
  same.lfFaceName[10] = u'x';
  LOGFONTW other_height = Description(u"Arial", -13);
  LOGFONTW other_charset = a;
  other_charset.lfCharSet = 129;

  HFONT first = AcquireSharedFont(&a);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(AcquireSharedFont(&same), first);
  HFONT second = AcquireSharedFont(&other_height);
  HFONT third = AcquireSharedFont(&other_charset);
  EXPECT_NE(second, first);
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  EXPECT_EQ(plat::gdi::SharedFonts(), shared + 3);
  EXPECT_EQ(AcquireSharedFont(nullptr), nullptr);

  LOGFONTW read;
  ASSERT_EQ(GetObjectW(first, sizeof read, &read), static_cast<int>(sizeof read));
  EXPECT_EQ(std::u16string_view(read.lfFaceName), u"Arial");
  EXPECT_EQ(read.lfHeight, -12);

  // Two holders of the first: it lives on after one release, and goes with the second.
  EXPECT_TRUE(ReleaseSharedFont(first));
  EXPECT_EQ(GetObjectW(first, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_TRUE(ReleaseSharedFont(first));
  EXPECT_EQ(GetObjectW(first, 0, nullptr), 0);
  EXPECT_TRUE(ReleaseSharedFont(second));
  EXPECT_TRUE(ReleaseSharedFont(third));
  EXPECT_EQ(plat::gdi::SharedFonts(), shared);
  EXPECT_EQ(plat::gdi::LiveObjects(), live);
  EXPECT_FALSE(ReleaseSharedFont(first));
  EXPECT_FALSE(ReleaseSharedFont(nullptr));

  // A description asked for again after its font went makes a new font.
  HFONT again = AcquireSharedFont(&a);
  EXPECT_NE(again, first);
  EXPECT_TRUE(ReleaseSharedFont(again));

  // A font made otherwise is released as DeleteObject would delete it.
  HFONT own = CreateFontIndirectW(&a);
  EXPECT_TRUE(ReleaseSharedFont(own));
  EXPECT_EQ(plat::gdi::LiveObjects(), live);
}

TEST(SharedFontTest, ExtentsAreMeasuredOncePerTextAndBackend) {
  LOGFONTW a = Description(u"Tahoma", -11);
  HFONT font = AcquireSharedFont(&a);
  int calls = 0;
  auto measure = [&](SIZE* size) {
    ++calls;
    *size = SIZE{7 + calls, 13 + calls};
    return true;
  };
  SIZE size{};
  ASSERT_TRUE(SharedFontExtent(font, Backend::kRaster, u"A", measure, &size));
  EXPECT_EQ(size, (SIZE{8, 14}));
  ASSERT_TRUE(SharedFontExtent(font, Backend::kRaster, u"A", measure, &size));
  EXPECT_EQ(size, (SIZE{8, 14}));
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(SharedFontExtent(font, Backend::kRecording, u"A", measure, &size));
  EXPECT_EQ(size, (SIZE{9, 15}));
  ASSERT_TRUE(SharedFontExtent(font, Backend::kRaster, u"AB", measure, &size));
  EXPECT_EQ(size, (SIZE{10, 16}));
  EXPECT_EQ(calls, 3);

  // A failed measure keeps nothing; the next ask measures again.
  auto fails = [&](SIZE*) {
    ++calls;
    return false;
  };
  EXPECT_FALSE(SharedFontExtent(font, Backend::kRaster, u"W", fails, &size));
  ASSERT_TRUE(SharedFontExtent(font, Backend::kRaster, u"W", measure, &size));
  EXPECT_EQ(calls, 5);

  // The measures go with the font: a font made again measures again.
  EXPECT_TRUE(ReleaseSharedFont(font));
  font = AcquireSharedFont(&a);
  ASSERT_TRUE(SharedFontExtent(font, Backend::kRaster, u"A", measure, &size));
  EXPECT_EQ(calls, 6);
  EXPECT_TRUE(ReleaseSharedFont(font));

  // Any other font is measured at every ask.
  HFONT own = CreateFontIndirectW(&a);
  ASSERT_TRUE(SharedFontExtent(own, Backend::kRaster, u"A", measure, &size));
  ASSERT_TRUE(SharedFontExtent(own, Backend::kRaster, u"A", measure, &size));
  EXPECT_EQ(calls, 8);
  DeleteObject(own);
}

TEST(SharedFontTest, MetricsAreMeasuredOncePerBackendForSharedAndStockFonts) {
  int calls = 0;
  auto measure = [&](TEXTMETRICW* tm) {
    ++calls;
    *tm = TEXTMETRICW{};
    tm->tmHeight = 10 + calls;
    return true;
  };
  auto fails = [&](TEXTMETRICW*) {
    ++calls;
    return false;
  };
  TEXTMETRICW tm{};
  LOGFONTW a = Description(u"Verdana", -13);
  HFONT font = AcquireSharedFont(&a);
  ASSERT_TRUE(SharedFontMetrics(font, Backend::kRaster, measure, &tm));
  EXPECT_EQ(tm.tmHeight, 11);
  ASSERT_TRUE(SharedFontMetrics(font, Backend::kRaster, measure, &tm));
  EXPECT_EQ(tm.tmHeight, 11);
  ASSERT_TRUE(SharedFontMetrics(font, Backend::kRecording, measure, &tm));
  EXPECT_EQ(tm.tmHeight, 12);
  EXPECT_EQ(calls, 2);
  // The metrics go with the font.
  EXPECT_TRUE(ReleaseSharedFont(font));
  font = AcquireSharedFont(&a);
  ASSERT_TRUE(SharedFontMetrics(font, Backend::kRaster, measure, &tm));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(ReleaseSharedFont(font));

  // A stock font's measures are kept; a failed measure keeps nothing.
  auto stock = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
  EXPECT_FALSE(SharedFontMetrics(stock, Backend::kRecording, fails, &tm));
  ASSERT_TRUE(SharedFontMetrics(stock, Backend::kRecording, measure, &tm));
  const LONG kept = tm.tmHeight;
  ASSERT_TRUE(SharedFontMetrics(stock, Backend::kRecording, measure, &tm));
  EXPECT_EQ(tm.tmHeight, kept);
  EXPECT_EQ(calls, 5);
  SIZE size{};
  auto extent = [&](SIZE* out) {
    ++calls;
    *out = SIZE{3, 4};
    return true;
  };
  ASSERT_TRUE(SharedFontExtent(stock, Backend::kRecording, u"x", extent, &size));
  ASSERT_TRUE(SharedFontExtent(stock, Backend::kRecording, u"x", extent, &size));
  EXPECT_EQ(size, (SIZE{3, 4}));
  EXPECT_EQ(calls, 6);

  // Any other font, or an object that is no font, is measured at every ask.
  HFONT own = CreateFontIndirectW(&a);
  ASSERT_TRUE(SharedFontMetrics(own, Backend::kRaster, measure, &tm));
  ASSERT_TRUE(SharedFontMetrics(own, Backend::kRaster, measure, &tm));
  DeleteObject(own);
  auto brush = static_cast<HFONT>(GetStockObject(WHITE_BRUSH));
  ASSERT_TRUE(SharedFontMetrics(brush, Backend::kRaster, measure, &tm));
  ASSERT_TRUE(SharedFontMetrics(brush, Backend::kRaster, measure, &tm));
  EXPECT_EQ(calls, 10);
}

TEST(SharedFontTest, ThreadsAcquireMeasureAndReleaseTogether) {
  const long live = plat::gdi::LiveObjects();
  const long shared = plat::gdi::SharedFonts();
  constexpr int kThreads = 8;
  constexpr int kRounds = 400;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // Four descriptions among the threads: each one's font is made and deleted many
        // times over while others hold or ask for it.
        LOGFONTW lf = Description(u"Arial", -10 - (i + t) % 4);
        HFONT font = AcquireSharedFont(&lf);
        LOGFONTW read;
        if (!font || GetObjectW(font, sizeof read, &read) != static_cast<int>(sizeof read) ||
            read.lfHeight != lf.lfHeight) {
          ++wrong;
        }
        SIZE size{};
        const LONG expected = -lf.lfHeight;
        SharedFontExtent(
            font, Backend::kRaster, u"A",
            [&](SIZE* s) {
              *s = SIZE{1, expected};
              return true;
            },
            &size);
        if (size.cy != expected) ++wrong;
        if (!ReleaseSharedFont(font)) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(plat::gdi::SharedFonts(), shared);
  EXPECT_EQ(plat::gdi::LiveObjects(), live);
}

}  // namespace
