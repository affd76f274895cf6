// Device contexts that stand for a printer: a DC over a page surface reports a printer's
// capabilities (DT_RASPRINTER, its resolution, the printable area and the paper with its
// unprintable margin), so that code asking GetDeviceCaps sees the printer it prints on.
#pragma once

#include "platform/gdi/types.h"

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

}  // namespace plat::gdi
