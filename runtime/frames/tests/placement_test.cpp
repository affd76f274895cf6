#include "runtime/frames/placement.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/message_queue.h"
#include "platform/win/window.h"
#include "runtime/frames/tests/frames_fixture.h"

namespace {

TEST(Placement, ParseValues) {
  struct Case {
    plat::CComVariant value;
    bool null;
    int percent;
    LONG out;
  };
  plat::CComVariant r4(1.5f);
  const Case cases[] = {
      {plat::CComVariant(u"120"), false, 0, 120},
      {plat::CComVariant(u"30%"), false, 1, 30},
      {plat::CComVariant(u" -7x%"), false, 1, -7},
      {plat::CComVariant(u""), false, 0, 0},
      {plat::CComVariant(u"99999999999"), false, 0, INT32_MAX},
      {plat::CComVariant(LONG{42}), false, 0, 42},
      {plat::CComVariant(-2.9), false, 0, -2},
      {plat::CComVariant(1e300), false, 0, INT32_MAX},
      {r4, false, 0, 77},  // left unchanged
      {{}, true, 0, 200},
  };
  for (const Case& c : cases) {
    LONG out = 77;
    EXPECT_EQ(ParsePlacementValue(c.null ? nullptr : &c.value, &out), c.percent);
    EXPECT_EQ(out, c.out);
  }
}

TEST(Placement, PercentOfTheParent) {
  HWND parent = framestest::MakeWindow(nullptr, 801, 300);
  RECT client;
  GetClientRect(parent, &client);
  // Size the parent so that its client area is 801 pixels wide.
  MoveWindow(parent, 0, 0, 801 + (801 - client.right), 300, TRUE);
  HWND frame = framestest::MakeWindow(parent, 10, 10);
  PlacementRecord record;
  plat::CComVariant half(u"50%"), none(u"0%");
  ReadPlacementValue(record, kRecordWidth, &half);
  ReadPlacementValue(record, kRecordX, &none);
  EXPECT_EQ(ResolvePlacementValue(record, nullptr, frame, kPlacementWidth), 401);
  EXPECT_EQ(ResolvePlacementValue(record, nullptr, frame, kPlacementX), 1);
  EXPECT_EQ(ResolvePlacementValue(record, nullptr, frame, kPlacementHeight), 200);
  EXPECT_EQ(ResolvePlacementValue(record, nullptr, frame, 7), 200);
  HWND lone = framestest::MakeWindow(nullptr);
  EXPECT_EQ(ResolvePlacementValue(record, nullptr, lone, kPlacementWidth), 0);
  DestroyWindow(lone);
  DestroyWindow(parent);
}

TEST(Placement, OnlyTheUsersMovesAreRecorded) {
  HWND parent = framestest::MakeWindow(nullptr, 1000, 800);
  HWND frame = framestest::MakeWindow(parent, 100, 100);
  PlacementRecord record;
  record.tracking = 1;
  plat::CComVariant percent(u"10%");
  ReadPlacementValue(record, kRecordX, &percent);
  TrackPlacement(record, frame);  // first sight of the parent's size
  MoveWindow(frame, 50, 60, 200, 100, TRUE);
  EXPECT_EQ(TrackPlacement(record, frame), 1);
  RECT client;
  GetClientRect(parent, &client);
  EXPECT_EQ(record.value[kRecordX], static_cast<int32_t>(50.0L / client.right * 100));
  EXPECT_EQ(record.value[kRecordY], 60);
  EXPECT_EQ(record.value[kRecordWidth], 200);

  ShowWindow(frame, SW_SHOWMINIMIZED);
  TrackPlacement(record, frame);
  ShowWindow(frame, SW_SHOWNORMAL);
  TrackPlacement(record, frame);  // the restoring move is skipped
  EXPECT_EQ(record.value[kRecordY], 60);
  EXPECT_EQ(record.value[kRecordWidth], 200);
  record.tracking = 0;
  EXPECT_EQ(TrackPlacement(record, frame), 1);
  EXPECT_EQ(ApplyPlacement(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1),
            kPlacementNoWindow);
  LONG x = 5;
  EXPECT_EQ(ApplyPlacement(frame, &x, nullptr, nullptr, nullptr, nullptr, 1), 0);
  RECT r;
  GetWindowRect(frame, &r);
  POINT p{r.left, r.top};
  ScreenToClient(parent, &p);
  EXPECT_EQ(p.x, 5);
  DestroyWindow(parent);
}

TEST(Placement, DispatchNamesTakeThirtySlots) {
  CDispatchNameTable names;
  for (int i = 0; i < CDispatchNameTable::kSlots; ++i) {
    EXPECT_EQ(names.Add(u"n" + std::u16string(1, char16_t(u'A' + i)), 0, i), 3000 + i);
  }
  EXPECT_EQ(names.Add(u"last", 0, 0), -1);
  EXPECT_EQ(names.Find(u"nb"), 1);
  EXPECT_EQ(names.Find(u"none"), -1);
}

}  // namespace
