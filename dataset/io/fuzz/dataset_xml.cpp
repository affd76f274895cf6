// Reads arbitrary bytes as a dataset XML document, in a Unicode page and in code page 949, and
// loads every row line into a table with the document's columns, as the import does: no input
// may crash, hang or read outside what it was given.
#include "dataset/io/dataset_xml.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const CXmlTextRules& rules : {CXmlTextRules{65001, true}, CXmlTextRules{949, false}}) {
    CXmlImportResult result = ReadDatasetXml(bytes, u"fuzz.xml", nullptr, {}, rules);
    if (result.error) continue;
    CDataTable table;
    for (const CXmlColumn& c : result.columns) {
      plat::CComBSTR id(c.id);
      table.AddColumn(id, c.type, c.kind, c.size, c.decimals);
    }
    for (const std::u16string& line : result.lines) AppendTextRow(table, line, 1, 0);
    std::string out;
    WriteDatasetXml(table, "utf-8", &out);
  }
  return 0;
}
