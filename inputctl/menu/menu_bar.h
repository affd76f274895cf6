// The menu control's bar: one entry per level-1 dataset row, each shown as a button with a
// text and a picture from the image set (a bitmap strip of four frames, or an icon), laid
// out from the left in one line, painted flat, hot or pressed, and hit-tested by the mouse.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interfaces/image_set.h"
#include "platform/com/unknown.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/types.h"
#include "platform/win/defs.h"

// One menu entry, from one dataset row.
struct CMenuItem {
  virtual ~CMenuItem() = default;
  std::u16string image_name;  // a picture name of the image set, or "SPT"
  std::u16string text;        // "SPT" marks a separator in popup menus
  LONG row = -1;              // 1-based dataset row
  LONG leaf = 0;              // a bar entry without child rows
  LONG enabled = 1;
  COLORREF disabled_colour = 0;  // the text colour while disabled
};

class CMenuBar;

// One button of the bar.
class CMenuButton {
 public:
  enum PictureKind { kNone = 0, kBitmap = 1, kIcon = 2 };
  // The image states: the frames of a bitmap strip, left to right.
  enum ImageState { kNormal = 0, kPressed = 1, kHot = 2, kDisabled = 3 };

  explicit CMenuButton(CMenuBar* owner) : owner_(owner) {}
  CMenuButton(const CMenuButton&) = delete;
  CMenuButton& operator=(const CMenuButton&) = delete;

  // Places the button from the left edge of r (the rest of the bar), measuring its text in
  // the device context's font.
  void Measure(HDC dc, const RECT& r);
  void Draw(HDC dc);
  // Shows the picture (a bitmap limited to max_height when that is above 0, or an icon);
  // another type shows nothing.
  void SetPicture(IPicture* picture, LONG max_height);

  std::u16string text;  // empty: none
  LONG row = -1;
  LONG enabled = 1;
  COLORREF disabled_colour = 0;
  bool pictureless = false;  // an "SPT" entry without picture: a blank of the default width
  RECT rect{};
  POINT picture_at{};
  POINT text_at{};
  bool hot = false;
  bool pressed = false;

  PictureKind Kind() const { return kind_; }
  LONG PictureWidth() const { return picture_width_; }
  LONG PictureHeight() const { return picture_height_; }
  int ImageStateNow() const;

 private:
  CMenuBar* owner_;
  plat::CComPtr<IPicture> picture_;  // held while the button shows it
  PictureKind kind_ = kNone;
  OLE_HANDLE handle_ = 0;  // owned by the picture
  LONG picture_width_ = 0;
  LONG picture_height_ = 0;
};

class CMenuBar {
 public:
  // The width of a picture-less button without text.
  static constexpr LONG kDefaultWidth = 40;
  // The grip of the raised bar and its frame's edge code.
  static constexpr UINT kDefaultEdge = 4;  // BDR_RAISEDINNER

  std::vector<CMenuItem>& Items() { return items_; }
  const std::vector<CMenuItem>& Items() const { return items_; }
  std::vector<std::unique_ptr<CMenuButton>>& Buttons() { return buttons_; }
  const std::vector<std::unique_ptr<CMenuButton>>& Buttons() const { return buttons_; }

  // One button per item record, filled from it.
  void MakeButtons();
  // The pictures of the items' image names from the image set.
  void LoadPictures(IImageSetU* image_set, LONG max_height);
  void Layout(HWND window, HDC dc, const RECT& layout, LONG margin, LONG spacing);
  void Draw(HDC dc);
  // The index of the button under the point (it also becomes the current one), or -1.
  int HitTest(POINT point, LONG spacing);
  // VK_LEFT, VK_RIGHT and VK_DOWN move and show the current button.
  void OnKeyDown(UINT key);

  void Repaint(int index);
  // The button loses hot and pressed and is repainted.
  void Cool(int index);
  void CoolAll();

  UINT edge = kDefaultEdge;
  LONG default_width = kDefaultWidth;
  RECT bar_rect{};
  LONG height = 0;
  int hot_index = -1;
  int current_index = 0;
  HWND window = nullptr;

 private:
  std::vector<CMenuItem> items_;
  std::vector<std::unique_ptr<CMenuButton>> buttons_;
};
