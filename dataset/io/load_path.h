// The dataset's load requests as the control hands them on: Reset, Append, ResetSubsum,
// SetDataHeader, and the abort of a running download (the XML import and export, subtotal
// rows and the pivot are the control's own, over dataset/io). The control owns one load path.
#pragma once

#include "platform/com/types.h"

class IDataSetLoadPath {
 public:
  virtual ~IDataSetLoadPath() = default;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Append() = 0;
  virtual HRESULT ResetSubsum() = 0;
  virtual HRESULT SetDataHeader(BSTR header) = 0;
  // Stops a running download; `timeout` makes the load report a time-out.
  virtual void AbortDownload(bool timeout) = 0;
  // True while a download runs.
  virtual bool Loading() const = 0;
  // The control is placed on a page: what every load would otherwise set up first (threads,
  // transfer handles) is made now, so that its loads find it ready.
  virtual void Prepare() {}
};
