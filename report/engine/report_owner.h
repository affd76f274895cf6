// What the report engine needs of the control that owns it: error reporting, the page site
// through which datasets and page objects are found, and the page code page. The control
// implements it; the engine never names the control's class.
#pragma once

#include <atomic>
#include <optional>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/types.h"
#include "platform/com/unknown.h"

namespace plat::web {
class ClientSite;
}

class IReportOwner {
 public:
  // Sets ErrorCode and ErrorMsg and fires OnError; no detail when detail is empty optional.
  virtual void ReportError(LONG id, std::optional<std::u16string_view> detail) = 0;
  // The page site of the control; null while it has none.
  virtual plat::web::ClientSite* OwnerSite() = 0;
  // The container's ambient code page as the control keeps it (0 when none).
  virtual UINT PageCodePage() = 0;
  // The OBJECT element of the page with that id, for "@" image sources; null when none.
  virtual plat::CComPtr<IDispatch> FindPageObject(std::u16string_view id) = 0;
  // A print job starts: the control shows its cancel window, whose Cancel sets *abort;
  // false when it cannot. The job ends with EndPrintJob.
  virtual bool StartPrintJob(std::atomic<bool>* abort) {
    (void)abort;
    return true;
  }
  virtual void EndPrintJob() {}

 protected:
  ~IReportOwner() = default;
};
