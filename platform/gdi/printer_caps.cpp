// Printer capabilities of a device context, and printer DCs drawing on vector pages.
#include "platform/gdi/printer_caps.h"

#include <memory>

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

HDC CreatePrinterDC(const PrinterCaps& caps) {
  auto dc = std::make_unique<detail::DeviceContext>();
  dc->backend = Backend::kRaster;
  dc->printer = true;
  dc->origin = {caps.offset_x, caps.offset_y};
  cairo_rectangle_int_t printable{caps.offset_x, caps.offset_y, caps.printable_width,
                                  caps.printable_height};
  dc->system_clip.Reset(cairo_region_create_rectangle(&printable));
  HDC handle = detail::NewDc(std::move(dc));
  SetPrinterCaps(handle, caps);
  return handle;
}

bool SetPrinterPage(HDC handle, cairo_surface_t* page) {
  detail::DeviceContext* dc = detail::FindDc(handle);
  if (!dc || !dc->printer) return false;
  if (page) {
    const double scale = 72.0 / dc->caps.dpi_x;
    cairo_surface_set_device_scale(page, scale, scale);
    // The paper is white, and painted so: drawing that mixes with what lies below (masks,
    // inversions) finds it there, where a PDF page alone has nothing to mix with.
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, dc->caps.physical_width, dc->caps.physical_height);
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  dc->page = page;
  return true;
}

}  // namespace plat::gdi
