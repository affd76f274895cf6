// The drop source of a drag that starts in a control: Escape cancels, the left button held
// goes on, its release drops; the drag loop picks the cursors.
#pragma once

#include <atomic>

#include "platform/com/drag_drop.h"

class CDropSource : public IDropSource {
 public:
  CDropSource() = default;  // the count starts at 1
  CDropSource(const CDropSource&) = delete;
  CDropSource& operator=(const CDropSource&) = delete;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT QueryContinueDrag(BOOL escape_pressed, DWORD key_state) override;
  HRESULT GiveFeedback(DWORD effect) override;

 private:
  ~CDropSource() override = default;

  std::atomic<ULONG> refs_{1};
};
