// ExportDBF: the grid's rows saved as a dBASE table by the spreadsheet application.
#pragma once

#include <string_view>

#include "grid/core/lugrid_control.h"

namespace gridexport {

// Writes the header, data and summary rows into a hidden application's sheet and saves it
// as "DBF2", "DBF3" or "DBF4" (any other text as "DBF4"); problems are shown in boxes.
void ExportDBF(CLuGridU& grid, std::u16string_view file_name, bool show_dialog,
               std::u16string_view dbf_type);

}  // namespace gridexport
