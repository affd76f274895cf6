// Placement of frames: values in pixels or in percent of the parent window's client area, the
// record a provider keeps of its frame's position and size, and the table of dynamic dispatch
// names a provider gives out.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/com/variant.h"
#include "platform/win/defs.h"

// Which value ResolvePlacementValue computes.
constexpr int kPlacementWidth = 0;
constexpr int kPlacementHeight = 1;
constexpr int kPlacementX = 2;
constexpr int kPlacementY = 3;
// The value of a missing placement argument.
constexpr LONG kPlacementDefault = 200;
// Results of ApplyPlacement.
constexpr int kPlacementNoWindow = 27;
constexpr int kPlacementNoInfo = 28;

struct PlacementRecord {
  // x, y, width, height: pixels, or percent where the flag is set.
  std::array<int32_t, 4> percent{0, 0, 0, 0};
  std::array<int32_t, 4> value{0, 0, kPlacementDefault, kPlacementDefault};
  RECT parent_rect{0, 0, 0, 0};  // the parent's client rectangle as last seen
  int32_t tracking = 0;
  int32_t skip_next = 0;
};
// Index of each value in the record's arrays.
constexpr int kRecordX = 0;
constexpr int kRecordY = 1;
constexpr int kRecordWidth = 2;
constexpr int kRecordHeight = 3;

// 1 when the value is a percentage. Null gives 200; VT_I4 its value; VT_R8 its value
// truncated; VT_R4 leaves *out unchanged; a text is read as a decimal number, cut at "%"
// (then a percentage); any other type gives the variant's first 32 value bits.
int ParsePlacementValue(const VARIANT* value, LONG* out);
// Reads one value into the record (index kRecordX...).
void ReadPlacementValue(PlacementRecord& record, int index, const VARIANT* value);
// Pixels of one value (which: kPlacementWidth...) against the parent's client area (the frame
// window's parent when none is given).
LONG ResolvePlacementValue(const PlacementRecord& record, HWND parent, HWND frame, int which);
// Records the frame's normal rectangle after the user moved or sized it.
int TrackPlacement(PlacementRecord& record, HWND frame);
// Moves the window's normal rectangle; each pointer may be null (unchanged).
int ApplyPlacement(HWND window, const LONG* x, const LONG* y, const LONG* width,
                   const LONG* height, const UINT* show, UINT own_show);

// Names a page gives to dynamic members, with their dispatch ids 3000 to 3029.
class CDispatchNameTable {
 public:
  static constexpr int kSlots = 30;
  static constexpr DISPID kFirstId = 3000;
  static constexpr size_t kNameChars = 30;

  // 3000 plus the slot taken; -1 when all slots are in use.
  DISPID Add(std::u16string_view name, int32_t kind, DISPID page_id);
  // The slot with that name, -1 when none.
  int Find(std::u16string_view name) const;
  // Copies the entry of a dispid in use and frees it (a dynamic dispid serves one call);
  // false when the dispid names no entry in use.
  bool Take(DISPID id, std::u16string* name, int32_t* kind, DISPID* page_id);

 private:
  struct Slot {
    int32_t in_use = 0;
    WCHAR name[kNameChars] = {};
    int32_t kind = 0;
    DISPID page_id = 0;
  };
  std::array<Slot, kSlots> slots_{};
};
