// The spreadsheet export's documents: small complete HTML pages with the spreadsheet's "mso-"
// style extensions that the export pastes one below the other (title, header, summary, chunks
// of records, footer), and the number format each exported column gets.
#pragma once

#include <string>
#include <vector>

#include "mgrid/export/export_source.h"
#include "mgrid/export/export_text.h"

// The title (footer) document of the lines, with the sheet rows it takes; empty with 0 rows
// when there are no lines. A line with an item of more than two ':' parts stops the list: the
// document then holds no rows.
std::u16string WriteExcelTitleDoc(const std::vector<std::u16string>& lines,
                                  const MGridExportPlan& plan, bool footer, int* rows);
std::u16string WriteExcelHeaderDoc(const MGridExportPlan& plan);
std::u16string WriteExcelSummaryDoc(const MGridExportPlan& plan);
// A chunk of records: the style head, the records, the tail.
void WriteExcelRowsHead(MGridExportOut& out, const MGridExportPlan& plan);
void WriteExcelRecord(MGridExportOut& out, const MGridExportRecord& record);
// The opening markup of each record cell up to its text, kept from record to record: the
// cells of a record mostly open as the ones above them did.
class MGridExcelCellStarts {
 public:
  // The markup of cell `index` of a record for c.
  const std::string& Get(size_t index, const MGridExportCellText& c);

 private:
  struct Start {
    bool made = false;
    int number = 0, rowspan = 0, colspan = 0;
    MGridExportFormat format;
    std::string bytes;
  };
  std::vector<Start> starts_;
};
// As above, with the starts kept from record to record.
void WriteExcelRecord(MGridExportOut& out, const MGridExportRecord& record,
                      MGridExcelCellStarts* starts);
void WriteExcelRowsTail(MGridExportOut& out);
