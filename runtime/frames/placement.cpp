// Placement values, placement tracking and the dynamic dispatch names.
#include "runtime/frames/placement.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/win/window.h"
#include "support/c_decimal.h"

namespace {

bool EqualNoCase(const WCHAR* a, std::u16string_view b) {
  auto fold = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c + 32) : c; };
  size_t i = 0;
  for (; i < b.size(); ++i) {
    if (!a[i] || fold(a[i]) != fold(b[i])) return false;
  }
  return a[i] == 0;
}

}  // namespace

int ParsePlacementValue(const VARIANT* value, LONG* out) {
  if (!value) {
    *out = kPlacementDefault;
    return 0;
  }
  switch (value->vt) {
    case VT_I4:
      *out = value->lVal;
      return 0;
    case VT_R8:
      // Out-of-range values are clamped rather than left to an undefined conversion.
      *out = static_cast<LONG>(std::clamp(std::trunc(value->dblVal), double{INT32_MIN},
                                          double{INT32_MAX}));
      return 0;
    case VT_R4:
      return 0;
    case VT_BSTR: {
      std::u16string_view text = value->bstrVal ? std::u16string_view(value->bstrVal)
                                                : std::u16string_view();
      size_t percent = text.find(u'%');
      *out = support::ReadCDecimal(text.substr(0, percent));
      return percent != std::u16string_view::npos ? 1 : 0;
    }
    default:
      *out = value->lVal;
      return 0;
  }
}

void ReadPlacementValue(PlacementRecord& record, int index, const VARIANT* value) {
  LONG v = record.value[static_cast<size_t>(index)];
  record.percent[static_cast<size_t>(index)] = ParsePlacementValue(value, &v);
  record.value[static_cast<size_t>(index)] = v;
}

LONG ResolvePlacementValue(const PlacementRecord& record, HWND parent, HWND frame, int which) {
  static constexpr int kIndex[] = {kRecordWidth, kRecordHeight, kRecordX, kRecordY};
  if (which < 0 || which > 3) return kPlacementDefault;
  size_t index = static_cast<size_t>(kIndex[which]);
  if (!record.percent[index]) return record.value[index];
  if (!parent) parent = GetParent(frame);
  if (!parent) return 0;
  RECT r;
  if (!GetClientRect(parent, &r)) return -1;
  int64_t dimension = (which == kPlacementWidth || which == kPlacementX) ? r.right - r.left
                                                                         : r.bottom - r.top;
  if (dimension <= 0) dimension = 1;
  // The integer quotient, plus 0.1, rounded up.
  int64_t quotient = int64_t{record.value[index]} * dimension / 100;
  double pixels = std::ceil(static_cast<double>(quotient) + 0.1);
  return static_cast<LONG>(std::clamp(pixels, double{INT32_MIN}, double{INT32_MAX}));
}

int TrackPlacement(PlacementRecord& record, HWND frame) {
  if (!record.tracking) return 1;
  if (!frame) return 0;
  WINDOWPLACEMENT placement;
  placement.length = sizeof placement;
  RECT parent_rect;
  if (!GetWindowPlacement(frame, &placement) || !GetClientRect(GetParent(frame), &parent_rect))
    return 0;
  if (placement.showCmd == 2 || placement.showCmd == 3 || placement.showCmd == 6) {
    record.skip_next = 1;
    return 1;
  }
  if (record.skip_next) {
    record.skip_next = 0;  // the move that restores a window is not recorded
    return 1;
  }
  bool unchanged = std::memcmp(&parent_rect, &record.parent_rect, sizeof parent_rect) == 0;
  record.parent_rect = parent_rect;
  if (!unchanged) return 1;
  const RECT& n = placement.rcNormalPosition;
  const int64_t values[4] = {n.left, n.top, n.right - n.left, n.bottom - n.top};
  const int64_t dims[4] = {parent_rect.right - parent_rect.left,
                           parent_rect.bottom - parent_rect.top,
                           parent_rect.right - parent_rect.left,
                           parent_rect.bottom - parent_rect.top};
  for (size_t i = 0; i < 4; ++i) {
    if (!record.percent[i]) {
      record.value[i] = static_cast<int32_t>(values[i]);
    } else if (dims[i] > 0) {
      // A parent without width or height (minimized) gives no percentage to record.
      long double percent = static_cast<long double>(values[i]) / dims[i] * 100;
      record.value[i] = static_cast<int32_t>(percent);
    }
  }
  return 1;
}

int ApplyPlacement(HWND window, const LONG* x, const LONG* y, const LONG* width,
                   const LONG* height, const UINT* show, UINT own_show) {
  if (!window || !IsWindow(window)) return kPlacementNoWindow;
  WINDOWPLACEMENT p;
  p.length = sizeof p;
  if (!GetWindowPlacement(window, &p)) return kPlacementNoInfo;
  RECT& r = p.rcNormalPosition;
  if (x) {
    LONG w = r.right - r.left;
    r.left = *x;
    r.right = *x + w;
  }
  if (y) {
    LONG h = r.bottom - r.top;
    r.top = *y;
    r.bottom = *y + h;
  }
  if (width) r.right = r.left + *width;
  if (height) r.bottom = r.top + *height;
  p.showCmd = show ? *show : own_show;
  SetWindowPlacement(window, &p);
  return 0;
}

DISPID CDispatchNameTable::Add(std::u16string_view name, int32_t kind, DISPID page_id) {
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = slots_[static_cast<size_t>(i)];
    if (s.in_use) continue;
    s.in_use = 1;
    size_t n = std::min(name.size(), kNameChars - 1);
    std::fill(std::begin(s.name), std::end(s.name), u'\0');
    std::copy_n(name.data(), n, s.name);
    s.kind = kind;
    s.page_id = page_id;
    return kFirstId + i;
  }
  return -1;
}

bool CDispatchNameTable::Take(DISPID id, std::u16string* name, int32_t* kind, DISPID* page_id) {
  if (id < kFirstId || id >= kFirstId + kSlots) return false;
  Slot& s = slots_[static_cast<size_t>(id - kFirstId)];
  if (!s.in_use) return false;
  *name = s.name;
  *kind = s.kind;
  *page_id = s.page_id;
  s = Slot{};
  return true;
}

int CDispatchNameTable::Find(std::u16string_view name) const {
  for (int i = 0; i < kSlots; ++i) {
    const Slot& s = slots_[static_cast<size_t>(i)];
    if (s.in_use && EqualNoCase(s.name, name)) return i;
  }
  return -1;
}
