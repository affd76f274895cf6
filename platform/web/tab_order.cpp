// The page's tab order: fields and controls with windows, in document order.
#include "platform/web/tab_order.h"

#include <vector>

#include "platform/com/ole_control.h"
#include "platform/com/unknown.h"
#include "platform/web/element_place.h"
#include "platform/win/input.h"
#include "platform/win/window.h"

namespace plat::web {

namespace {

struct TabStop {
  Element* element;
  HWND window;
};

HWND ObjectWindow(const Element& element) {
  auto window = plat::ComQuery<IOleWindow>(element.Object());
  HWND hwnd = nullptr;
  if (!window || FAILED(window->GetWindow(&hwnd))) return nullptr;
  return hwnd;
}

std::vector<TabStop> TabStops(Document* page) {
  std::vector<TabStop> stops;
  for (size_t i = 0; i < page->ElementCount(); ++i) {
    Element* element = page->Item(i);
    HWND window = element->Object() ? ObjectWindow(*element) : element->FieldWindow();
    if (!window || !IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window))
      continue;
    if (!element->Object() && element->Disabled()) continue;
    stops.push_back({element, window});
  }
  return stops;
}

bool Holds(HWND window, HWND focus) { return focus && (focus == window || IsChild(window, focus)); }

void FocusStop(Document* page, const TabStop& stop) {
  if (auto ole = plat::ComQuery<IOleObject>(stop.element->Object())) {
    RECT r = ElementPlace(*stop.element).value_or(RECT{});
    ole->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &stop.element->Site(), 0, page->HostWindow(), &r);
  } else {
    page->SetUIActiveElement(nullptr);  // the control before gives up its activation
  }
  stop.element->Focus();
  if (!Holds(stop.window, GetFocus())) SetFocus(stop.window);
}

}  // namespace

bool MoveFocusInPage(Document* page, bool forward) {
  if (!page) return false;
  std::vector<TabStop> stops = TabStops(page);
  if (stops.empty()) return false;
  HWND focus = GetFocus();
  const size_t n = stops.size();
  size_t at = n;
  for (size_t i = 0; i < n; ++i) {
    if (Holds(stops[i].window, focus)) at = i;  // the innermost (latest) stop that holds it
  }
  size_t next = at == n ? (forward ? 0 : n - 1) : (forward ? (at + 1) % n : (at + n - 1) % n);
  FocusStop(page, stops[next]);
  return true;
}

}  // namespace plat::web
