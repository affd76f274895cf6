// The HTML file export's document: one table holding a row of column widths, the title
// lines, the header, the summary row, the records and the footer lines, written piece by
// piece into an export buffer (UTF-16LE, the byte-order mark written by the caller).
#pragma once

#include <string>
#include <vector>

#include "mgrid/export/export_source.h"
#include "mgrid/export/export_text.h"

void WriteHtmlHead(MGridExportOut& out, const CMGridExportLayout& layout);
// The title (footer: blank rows before each line) lines; a line with an item of more than
// two ':' parts ends the list.
void WriteHtmlTitle(MGridExportOut& out, const std::vector<std::u16string>& lines,
                    const CMGridExportLayout& layout, bool footer);
void WriteHtmlHeader(MGridExportOut& out, const std::vector<MGridExportCellText>& cells,
                     const CMGridExportLayout& layout);
void WriteHtmlSummary(MGridExportOut& out, const std::vector<MGridExportCellText>& cells,
                      const CMGridExportLayout& layout);
void WriteHtmlRecord(MGridExportOut& out, const MGridExportRecord& record);
void WriteHtmlEnd(MGridExportOut& out);
