// A frame's caption buttons: up to ten image buttons that a page puts into its frame
// window's caption, each with a normal and a pressed picture from public data and a script
// function run when the button is clicked. The frame window's handlers draw them after the
// frame (WM_NCPAINT, WM_NCACTIVATE), hit-test the caption's mouse presses against them, keep
// the pressed state and run the action on release.
#pragma once

#include <array>
#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/gdi/picture.h"
#include "platform/win/defs.h"

// Slots 0 to 9; a page names them 1 to 9 (slot 9 is never set).
constexpr int kCaptionButtonSlots = 10;
constexpr LONG kCaptionButtonFirstIndex = 1;
constexpr LONG kCaptionButtonLastIndex = 9;
// The space an empty slot leaves, and the space right of each button.
constexpr int kCaptionButtonGap = 10;
constexpr int kCaptionButtonMargin = 2;

// Public data holds pictures for captions: a download larger than this is refused rather
// than held in memory (a bound added for safety).
constexpr int kInnerDataMaxBytes = 16 << 20;

struct CaptionButtonSlot {
  int32_t has_image = 0;  // 1 when the normal picture is a bitmap
  int32_t pressed = 0;
  int32_t mask_flag = 0;  // 1 when a transparent colour was given
  COLORREF mask_colour = 0;
  RECT rect{};  // left and right in client coordinates, top and bottom in window ones
  plat::CComPtr<IPicture> image;
  plat::CComPtr<IPicture> pressed_image;
  plat::CComPtr<IDispatch> action;
};

// The picture decoded from the public data of that ID; null for a null or empty ID, missing
// data, or data that is no picture.
plat::CComPtr<IPicture> LoadPublicDataPicture(const WCHAR* id);
// The picture's type (PICTYPE_NONE for none).
SHORT PictureType(IPicture* picture);

class CCaptionButtons {
 public:
  // Replaces the slot of a page's index 1 to 9 (already checked): an empty image ID leaves
  // the slot cleared. `mask` is null or the transparent colour.
  void Set(LONG index, const WCHAR* image_id, const WCHAR* pressed_id, IDispatch* action,
           const VARIANT* mask);
  // Draws every button into the frame window's caption, right to left from the system
  // buttons, and records each one's rectangle. Nothing without a caption.
  void Draw(HWND frame);
  // The slot whose button holds the screen point, -1 for none.
  int Hit(HWND frame, int screen_x, int screen_y) const;
  // Slot -1 with pressed 0 releases every slot; a slot with both pictures takes the state.
  // 1 when the state was set and the buttons drawn again, else 0.
  int SetPressed(HWND frame, int slot, int pressed);
  // Calls the slot's action (a script function, without arguments); an action that raises
  // an exception is dropped. Always 1.
  int Run(int slot);

  const CaptionButtonSlot& Slot(int slot) const { return slots_[static_cast<size_t>(slot)]; }
  void Clear();

 private:
  std::array<CaptionButtonSlot, kCaptionButtonSlots> slots_;
};
