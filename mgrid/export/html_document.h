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

// The markup before a record cell's text, kept per view cell while its placement and format
// stay: a column's cells mostly repeat it record after record.
class MGridHtmlCellStarts {
 public:
  // The markup of cell `index` of a record for c.
  const std::string& Get(size_t index, const MGridExportCellText& c) {
    if (index < starts_.size()) {
      const Start& s = starts_[index];
      if (s.made && s.height == c.height && s.rowspan == c.rowspan && s.colspan == c.colspan &&
          s.format == c.format)
        return s.bytes;
    }
    return Make(index, c);
  }

 private:
  const std::string& Make(size_t index, const MGridExportCellText& c);
  struct Start {
    bool made = false;
    int height = 0;
    int rowspan = 0;
    int colspan = 0;
    MGridExportFormat format;
    std::string bytes;
  };
  std::vector<Start> starts_;
};
// As above, with the starts kept from record to record.
void WriteHtmlRecord(MGridExportOut& out, const MGridExportRecord& record,
                     MGridHtmlCellStarts* starts);
void WriteHtmlEnd(MGridExportOut& out);
