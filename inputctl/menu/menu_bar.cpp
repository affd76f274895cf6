// The menu bar: its buttons measured, laid out from the left, painted with their pictures
// (frames of a four-frame bitmap strip, or an icon) and edges, hit-tested, and moved by the
// arrow keys.
#include "inputctl/menu/menu_bar.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gdi/dc.h"
#include "platform/gdi/frame_control.h"
#include "platform/win/paint.h"
#include "platform/win/system_metrics.h"

namespace {

// The text of "SPT" marks a separator; an image name "SPT" a blank gap.
constexpr std::u16string_view kSeparator = u"SPT";
// The gap between a button's edge and its picture, and between picture and text.
constexpr LONG kPictureGap = 5;
// The first button moves by the spacing divided by 1.3.
constexpr double kFirstSpacing = 0.7692307692307692;

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// ---- Buttons ----------------------------------------------------------------------------

void CMenuButton::SetPicture(IPicture* picture, LONG max_height) {
  picture_.Release();
  kind_ = kNone;
  handle_ = 0;
  picture_width_ = picture_height_ = 0;
  SHORT type = PICTYPE_NONE;
  OLE_HANDLE handle = 0;
  if (!picture || FAILED(picture->get_Type(&type)) || FAILED(picture->get_Handle(&handle)) ||
      !handle)
    return;
  if (type == PICTYPE_BITMAP) {
    BITMAP info;
    if (GetObjectW(reinterpret_cast<HBITMAP>(handle), sizeof info, &info) == 0) return;
    kind_ = kBitmap;
    picture_width_ = info.bmWidth;
    picture_height_ = std::abs(info.bmHeight);
    if (max_height > 0 && max_height < picture_height_) picture_height_ = max_height;
  } else if (type == PICTYPE_ICON) {
    kind_ = kIcon;
    picture_width_ = GetSystemMetrics(SM_CXSMICON);
    picture_height_ = GetSystemMetrics(SM_CYSMICON);
  } else {
    return;
  }
  handle_ = handle;
  picture_ = picture;
}

void CMenuButton::Measure(HDC dc, const RECT& r) {
  SIZE size{};
  if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  rect = r;
  const LONG check_half = GetSystemMetrics(SM_CXMENUCHECK) / 2;
  if (picture_width_ != 0 && picture_height_ != 0) {
    picture_at.x = r.left + kPictureGap;
    picture_at.y = r.top + (r.bottom - r.top - picture_height_) / 2;
    const LONG frame = kind_ == kBitmap ? picture_width_ / 4 : picture_width_;
    text_at.x = picture_at.x + frame + kPictureGap;
    text_at.y = r.top;
    rect.right = text_at.x + size.cx + kPictureGap;
  } else if (!text.empty()) {
    text_at.y = r.top;
    text_at.x = r.left + check_half;
    rect.right = text_at.x + check_half + size.cx;
  } else if (pictureless) {
    rect.right = r.left + owner_->default_width;
  }
  // Neither text nor picture, and not a blank: the button reaches the bar's right edge.
}

int CMenuButton::ImageStateNow() const {
  if (!enabled) return kDisabled;
  if (pressed) return kPressed;
  if (hot) return kHot;
  return kNormal;
}

void CMenuButton::Draw(HDC dc) {
  if (!text.empty()) {
    RECT r{text_at.x, text_at.y, rect.right, rect.bottom};
    const COLORREF old = enabled ? 0 : SetTextColor(dc, disabled_colour);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER);
    if (!enabled) SetTextColor(dc, old);
  }
  const int state = ImageStateNow();
  if (kind_ == kBitmap) {
    const LONG frame = picture_width_ / 4;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, reinterpret_cast<HBITMAP>(handle_));
    BitBlt(dc, picture_at.x, picture_at.y, frame, picture_height_, memory, frame * state, 0,
           SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else if (kind_ == kIcon) {
    DrawState(dc, GetSysColorBrush(COLOR_BTNFACE), nullptr, static_cast<LPARAM>(handle_), 0,
              picture_at.x, picture_at.y, GetSystemMetrics(SM_CXSMICON),
              GetSystemMetrics(SM_CYSMICON), DST_ICON | (state == kDisabled ? DSS_DISABLED : 0));
  }
  if (text.empty() || !enabled) return;
  RECT edge{rect.left, rect.top + 2, rect.right, rect.bottom - 2};
  if (pressed) {
    DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  } else if (hot) {
    DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
  }
}

// ---- The bar ----------------------------------------------------------------------------

void CMenuBar::MakeButtons() {
  buttons_.clear();
  default_width = kDefaultWidth;
  for (const CMenuItem& item : items_) {
    auto button = std::make_unique<CMenuButton>(this);
    button->text = item.text;
    button->row = item.row;
    button->enabled = item.enabled;
    button->disabled_colour = item.disabled_colour;
    buttons_.push_back(std::move(button));
  }
}

void CMenuBar::LoadPictures(IImageSetU* image_set, LONG max_height) {
  if (!image_set) return;
  auto pictures = plat::ComQuery<IImageSetUBuf>(image_set);
  if (!pictures) return;
  for (size_t i = 0; i < items_.size() && i < buttons_.size(); ++i) {
    const CMenuItem& item = items_[i];
    if (item.image_name.empty()) continue;
    IPicture* picture = nullptr;
    pictures->GetPicture(item.image_name.c_str(), &picture);
    if (picture) {
      buttons_[i]->SetPicture(picture, max_height);
      picture->Release();
    } else if (SameNoCase(item.image_name, kSeparator)) {
      buttons_[i]->pictureless = true;
    }
  }
}

void CMenuBar::Layout(HWND hwnd, HDC dc, const RECT& layout, LONG margin, LONG spacing) {
  window = hwnd;
  bar_rect = layout;
  LONG left = margin + GetSystemMetrics(SM_CXMENUCHECK) / 2;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    left += i == 0 ? static_cast<LONG>(spacing * kFirstSpacing) : spacing;
    buttons_[i]->Measure(dc, RECT{left, bar_rect.top, bar_rect.right, bar_rect.bottom});
    left = buttons_[i]->rect.right + margin;
  }
  height = buttons_.empty() ? 0 : buttons_.back()->rect.bottom - layout.top;
}

void CMenuBar::Draw(HDC dc) {
  if (edge == kDefaultEdge) {
    RECT grip{bar_rect.left + 2, bar_rect.top + 2, bar_rect.left + 5, bar_rect.bottom - 2};
    DrawEdge(dc, &grip, BDR_RAISEDINNER, BF_RECT);
  }
  if (edge != 0) {
    RECT frame = bar_rect;
    DrawEdge(dc, &frame, edge, BF_RECT);
  }
  for (const auto& button : buttons_) button->Draw(dc);
}

int CMenuBar::HitTest(POINT point, LONG spacing) {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    RECT r = buttons_[i]->rect;
    // Buttons drawn closer than their width give up half the overlap to the next one.
    if (spacing < 0 && i + 1 < buttons_.size()) r.right -= (-spacing) / 2;
    if (PtInRect(&r, point)) {
      current_index = static_cast<int>(i);
      return current_index;
    }
  }
  return -1;
}

void CMenuBar::OnKeyDown(UINT key) {
  if (buttons_.empty()) return;
  Cool(current_index);
  if (key == VK_LEFT) --current_index;
  if (key == VK_RIGHT) ++current_index;
  current_index = std::clamp(current_index, 0, static_cast<int>(buttons_.size()) - 1);
  CMenuButton& b = *buttons_[static_cast<size_t>(current_index)];
  b.hot = true;
  if (key == VK_DOWN) b.pressed = true;
  hot_index = current_index;
  Repaint(current_index);
}

void CMenuBar::Repaint(int index) {
  if (!window || index < 0 || index >= static_cast<int>(buttons_.size())) return;
  InvalidateRect(window, &buttons_[static_cast<size_t>(index)]->rect, TRUE);
}

void CMenuBar::Cool(int index) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
  CMenuButton& b = *buttons_[static_cast<size_t>(index)];
  b.hot = b.pressed = false;
  Repaint(index);
}

void CMenuBar::CoolAll() {
  for (size_t i = 0; i < buttons_.size(); ++i) Cool(static_cast<int>(i));
}
