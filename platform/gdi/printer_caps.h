// Device contexts that stand for a printer: a DC reports a printer's capabilities
// (DT_RASPRINTER, its resolution, the printable area and the paper with its unprintable
// margin), so that code asking GetDeviceCaps sees the printer it prints on. A printer DC made
// here draws its pages as vector drawing (paths, text, images) on a page surface.
#pragma once

#include "platform/gdi/types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace plat::gdi {

struct PrinterCaps {
  int dpi = 300;
  int printable_width = 0;  // device pixels
  int printable_height = 0;
  int paper_width = 0;
  int paper_height = 0;
  int offset_x = 0;  // the unprintable margin on the left and top
  int offset_y = 0;
};

// Gives the device context a printer's capabilities; false for an unknown handle.
bool SetPrinterCaps(HDC dc, const PrinterCaps& caps);

// A printer device context on the raster backend (its text measures as on pixels at its
// resolution) whose origin is the printable area's corner and whose drawing never leaves
// that area. It draws nowhere until SetPrinterPage gives it a page; released with DeleteDC.
HDC CreatePrinterDC(const PrinterCaps& caps);
// Sends the printer DC's drawing to page, a cairo surface measured in points (a PDF surface
// of the paper's size), as vector drawing: the page's device scale is set to 72 / dpi so that
// a device pixel is one printer dot; the paper is painted white. Null: nowhere again. False for a
// handle CreatePrinterDC did not make.
bool SetPrinterPage(HDC dc, cairo_surface_t* page);

}  // namespace plat::gdi
