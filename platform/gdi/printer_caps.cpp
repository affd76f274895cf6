// Printer capabilities of a device context.
#include "platform/gdi/printer_caps.h"

#include "platform/gdi/device_context.h"

namespace plat::gdi {

bool SetPrinterCaps(HDC handle, const PrinterCaps& caps) {
  detail::DeviceContext* dc = detail::FindDc(handle);
  if (!dc) return false;
  dc->caps.technology = DT_RASPRINTER;
  dc->caps.dpi_x = dc->caps.dpi_y = caps.dpi;
  dc->caps.width = caps.printable_width;
  dc->caps.height = caps.printable_height;
  dc->caps.physical_width = caps.paper_width;
  dc->caps.physical_height = caps.paper_height;
  dc->caps.offset_x = caps.offset_x;
  dc->caps.offset_y = caps.offset_y;
  return true;
}

}  // namespace plat::gdi
