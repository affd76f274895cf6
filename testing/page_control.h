// A windowed control double for page tests: a control on the standard control base whose
// window (class "TestPageControl") is made at the place its container gives and moved by
// SetObjectRects. It records what its container tells it (ambient changes, keys offered
// through IOleInPlaceActiveObject::TranslateAccelerator, key messages its window received)
// and takes the keys a test tells it to take. Its window tells the control base of focus.
#pragma once

#include <span>
#include <vector>

#include "platform/com/control_base.h"
#include "platform/com/dispatch.h"
#include "platform/win/defs.h"

namespace testkit {

constexpr CLSID kPageControlClsid = plat::GuidFromLiteral("5B3E0C61-7A24-4D8E-9C11-2F6A0B7D4E01");
constexpr const char16_t* kPageControlProgId = u"Testkit.PageControl.1";

class PageControl : public plat::ComObject<plat::DispatchImpl<PageControl>,
                                           IConnectionPointContainer, plat::ControlBase> {
 public:
  struct Key {
    UINT message;
    WPARAM key;
  };

  // The keys (virtual keys of WM_KEYDOWN) TranslateAccelerator takes (S_OK); every other
  // key it leaves (S_FALSE).
  std::vector<WPARAM> take_keys;
  // Keys offered through TranslateAccelerator, and key messages the window received.
  std::vector<Key> offered;
  std::vector<Key> received;
  std::vector<DISPID> ambient_changes;

  HRESULT TranslateAccelerator(MSG* msg) override;
  HRESULT OnAmbientPropertyChange(DISPID id) override {
    ambient_changes.push_back(id);
    return S_OK;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return FindControlConnectionPoint(iid, point);
  }

  std::span<const plat::ControlProperty> PropertyMap() override { return {}; }
  IDispatch* PropertyDispatch() override { return static_cast<IDispatch*>(this); }
  const CLSID& ControlClsid() override { return kPageControlClsid; }
  HWND CreateControlWindow(HWND parent, LPCRECT position) override;
  void MoveControlWindow(const RECTL& place) override;
  void DestroyControlWindow() override;

  static std::span<const plat::DispMember<PageControl>> DispMembers() { return {}; }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// Registers the double under kPageControlClsid and kPageControlProgId.
HRESULT RegisterPageControl();

}  // namespace testkit
