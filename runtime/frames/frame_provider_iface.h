// The frame provider's interface as the frame manager and the shared registry see it: the
// provider object behind every frame ("Korvane.MDIHandler.1").
#pragma once

#include "platform/com/dispatch.h"

struct IFrameProvider : IDispatch {
  // Releases everything the provider holds except its browser (frame teardown).
  virtual HRESULT _ResouceFree() = 0;
};
PLAT_INTERFACE_IID(IFrameProvider, IDispatch, "A6CA4B81-DAB4-4634-A78D-FED3B12A5F27");
