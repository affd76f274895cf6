// Dataset XML: the Dataset/Columns/Column/Rows/Row/Data document read into column definitions
// and row lines for the table's row reader (after an optional XSL style sheet), and a table
// written out as such a document. The fetch of a document by URL for the import's worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/table/data_table.h"
#include "platform/com/types.h"
#include "platform/xml/xml_document.h"

// Error ids of the import and export.
constexpr int kErrXmlLoad = 54000;         // the document cannot be read or parsed
constexpr int kErrXmlTransformed = 54001;  // the transformation's output cannot be parsed
constexpr int kErrXmlStyleSheet = 54002;   // the style sheet cannot be read or parsed
constexpr int kErrXmlCreate = 54003;       // no document object
constexpr int kErrXmlNoColumns = 54004;    // no Columns element
constexpr int kErrXmlSave = 54005;         // the export could not be written

// The largest document or style sheet the import reads ("xml_import_max_bytes"): the
// document tree takes several times the file's size in memory.
constexpr size_t kDefaultXmlImportMaxBytes = 256u << 20;
size_t XmlImportMaxBytes();

struct CXmlColumn {
  std::u16string id;
  int32_t type = CDataTable::kTypeString;
  int32_t kind = 0;
  int32_t size = 0;
  int32_t decimals = 0;
};

// How text values are cut to their column's size: in characters for a Unicode page code
// page, else in bytes of the page code page (never inside a character).
struct CXmlTextRules {
  UINT page_code_page = 0;
  bool unicode_page = false;
};

struct CXmlImportResult {
  int error = 0;  // 0, or one of the error ids above
  std::u16string detail;
  std::vector<CXmlColumn> columns;
  std::vector<std::u16string> lines;  // one per Row, for CDataTable::AppendRow
};

// The import's error detail of a parse error.
std::u16string FormatXmlParseError(const plat::xml::ParseError& error);

// Reads the document (transformed by the style sheet first when `xsl` is given). A set
// `cancel` ends the reading between columns and rows with what was read so far.
CXmlImportResult ReadDatasetXml(std::string_view xml, std::u16string_view xml_url,
                                const std::string* xsl, std::u16string_view xsl_url,
                                const CXmlTextRules& rules,
                                const std::atomic<bool>* cancel = nullptr);

// The bytes a URL names: a local path or file: URL is read, http and https are downloaded
// (on a message loop of the calling thread's own). False with *error filled when it cannot
// be read or is longer than max_bytes.
bool FetchXmlSource(std::u16string_view url, size_t max_bytes, std::string* bytes,
                    plat::xml::ParseError* error, const std::atomic<bool>* cancel = nullptr);

// Appends a row from an import line: fields at ",", double or single quotes group a field and
// are removed, inside quotes "\\" makes the next character literal and is removed, outside
// quotes a "\\" is dropped; the fields fill the columns that are not constant, in order.
// The new row's index, or -1 when the table has no columns.
int AppendTextRow(CDataTable& table, std::u16string_view line, int status, int level);

// The table as a dataset document in the encoding; false when the encoding is unknown.
bool WriteDatasetXml(CDataTable& table, std::string_view encoding, std::string* out);
