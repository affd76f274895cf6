// The dataset's load requests as the control hands them on: Reset, Append, ResetSubsum,
// SetDataHeader, the XML import and export, the subtotal rows and the group definitions,
// and the abort of a running download. The control owns one load path.
#pragma once

#include "platform/com/types.h"

class IDataSetLoadPath {
 public:
  virtual ~IDataSetLoadPath() = default;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Append() = 0;
  virtual HRESULT ResetSubsum() = 0;
  virtual HRESULT SetDataHeader(BSTR header) = 0;
  virtual HRESULT ImportXML(BSTR xml_path, BSTR xsl_path, LONG first_row) = 0;
  virtual HRESULT ExportXML(BSTR export_path, BSTR encoding) = 0;
  // Inserts the group and subtotal rows that the control's subtotal items call for.
  virtual void BuildSubtotalRows() = 0;
  // Parses GroupExpr into the group definitions.
  virtual void ParseGroupExpr() = 0;
  // Stops a running download; `timeout` makes the load report a time-out.
  virtual void AbortDownload(bool timeout) = 0;
  // True while a download runs.
  virtual bool Loading() const = 0;
};
