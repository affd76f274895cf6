// The event side that every control with events of its own shares: its connection points
// (the property-notify point of the control base first, then the control's own), and the
// firing of a dispatch event while the control is kept alive, since a handler may let go of
// the control's last outside reference.
#pragma once

#include <initializer_list>

#include "platform/com/connection_point.h"
#include "platform/com/control_base.h"

namespace plat {

// IConnectionPointContainer::FindConnectionPoint of a control whose own points are `own`.
inline HRESULT FindControlPoint(ControlBase& control, const ConnectionPointList& own, REFIID iid,
                                IConnectionPoint** point) {
  if (SUCCEEDED(control.FindControlConnectionPoint(iid, point))) return S_OK;
  return own.Find(iid, point);
}

// Fires event id with args on every sink of `events`; `object` (one of the control's
// interfaces) holds a reference until the last sink has run.
template <class Keep>
void FireControlEvent(Keep* object, ConnectionPoint<IDispatch>* events, DISPID id,
                      std::initializer_list<CComVariant> args = {}) {
  CComPtr<Keep> keep(object);
  FireDispatchEvent(events->sinks(), id, args);
}

}  // namespace plat
