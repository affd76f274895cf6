// Dataset XML documents: reading the column definitions and rows, writing a table.
#include "dataset/io/dataset_xml.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/split.h"
#include "common/str_array.h"
#include "common/wide_string.h"
#include "platform/sys/files.h"
#include "platform/sys/message_loop.h"
#include "platform/sys/output_file.h"
#include "platform/sys/settings.h"
#include "platform/sys/utf8.h"
#include "platform/text/code_page.h"
#include "platform/web/url.h"
#include "platform/web/url_loader.h"

using plat::xml::Document;
using plat::xml::Node;
using plat::xml::ParseError;

namespace {

// What a read that could not start reports as its code (the resource was not found).
constexpr long kErrorResourceNotFound = 0x800C0005;
// How long an http document may take to arrive.
constexpr auto kFetchTimeout = std::chrono::minutes(5);

struct TypeName {
  std::u16string_view name;
  int32_t type;
};
constexpr TypeName kTypeNames[] = {
    {u"string", CDataTable::kTypeString}, {u"int", CDataTable::kTypeInt},
    {u"dec", CDataTable::kTypeDecimal},   {u"date", CDataTable::kTypeDate},
    {u"url", CDataTable::kTypeUrl},       {u"char", CDataTable::kTypeChar},
    {u"bigint", CDataTable::kTypeBigInt},
};

struct KindName {
  std::u16string_view name;
  int32_t kind;
};
constexpr KindName kKindNames[] = {
    {u"const", CDataTable::kKindKeyValue},    {u"keyvalue", CDataTable::kKindKeyValue},
    {u"sequence", CDataTable::kKindSequence}, {u"notnull", CDataTable::kKindNotNull},
    {u"ref", CDataTable::kKindReference},
};

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  return StrICmpW(std::u16string(a).c_str(), std::u16string(b).c_str()) == 0;
}

int32_t LeadingNumber(std::u16string_view text) {
  int64_t n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + (c - u'0');
    if (n > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(n);
}

int32_t DefaultSize(int32_t type) {
  switch (type) {
    case CDataTable::kTypeDecimal:
    case CDataTable::kTypeInt:
    case CDataTable::kTypeBigInt:
      return 20;
    case CDataTable::kTypeUrl:
      return 2047;
    case CDataTable::kTypeDate:
      return 8;
    default:
      return 255;
  }
}

CXmlColumn ReadColumn(const Node& node) {
  CXmlColumn c;
  bool present = false;
  c.id = node.Attribute(u"Name", &present);
  if (!present) c.id = u"Column";
  const std::u16string type = node.Attribute(u"Type");
  for (const TypeName& t : kTypeNames) {
    if (SameNoCase(type, t.name)) c.type = t.type;
  }
  const std::u16string size = node.Attribute(u"Size");
  c.size = size.empty() ? DefaultSize(c.type) : LeadingNumber(size);
  if (c.type == CDataTable::kTypeDecimal) c.decimals = LeadingNumber(node.Attribute(u"Decimal"));
  const std::u16string property = node.Attribute(u"Property");
  for (const KindName& k : kKindNames) {
    if (property == k.name) c.kind = k.kind;
  }
  return c;
}

bool IsQuotedType(int32_t type) {
  return type == CDataTable::kTypeString || type == CDataTable::kTypeChar ||
         type == CDataTable::kTypeUrl;
}

// The value cut to `size`: characters for a Unicode page, else bytes of the page code page;
// a character that does not fit whole is left out rather than split.
std::u16string CutToSize(std::u16string_view value, int32_t size, const CXmlTextRules& rules) {
  const size_t limit = size > 0 ? static_cast<size_t>(size) : 0;
  auto unit_length = [&](size_t i) {
    const bool pair = value[i] >= 0xD800 && value[i] < 0xDC00 && i + 1 < value.size() &&
                      value[i + 1] >= 0xDC00 && value[i + 1] < 0xE000;
    return pair ? size_t{2} : size_t{1};
  };
  if (rules.unicode_page) {
    if (value.size() <= limit) return std::u16string(value);
    size_t i = 0;
    while (i < value.size() && i + unit_length(i) <= limit) i += unit_length(i);
    return std::u16string(value.substr(0, i));
  }
  if (plat::text::FromUtf16(value, rules.page_code_page).size() <= limit) {
    return std::u16string(value);
  }
  size_t i = 0, used = 0;
  while (i < value.size()) {
    const size_t n = unit_length(i);
    const size_t bytes = plat::text::FromUtf16(value.substr(i, n), rules.page_code_page).size();
    if (used + bytes > limit) break;
    used += bytes;
    i += n;
  }
  return std::u16string(value.substr(0, i));
}

std::u16string RowLine(const Node& row, const std::vector<CXmlColumn>& columns,
                       const CXmlTextRules& rules) {
  std::u16string line;
  size_t column = 0;
  for (Node child = row.FirstChild(); child; child = child.NextSibling()) {
    if (!child.IsElement() || child.Name() != u"Data") continue;
    const std::u16string value = child.Text();
    if (column < columns.size() && IsQuotedType(columns[column].type)) {
      line += u'"';
      for (char16_t c : CutToSize(value, columns[column].size, rules)) {
        if (c == u'"' || c == u'\\') line += u'\\';
        line += c;
      }
      line += u'"';
    } else {
      // Other types go in as they stand: a ',' in such a value splits it.
      line += value;
    }
    ++column;
    if (child.NextSibling()) line += u',';
  }
  return line;
}

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// Collects a download's bytes on the calling thread's loop.
class Collector : public plat::ComObject<IBindStatusCallback> {
 public:
  explicit Collector(size_t max_bytes) : max_bytes_(max_bytes) {}
  HRESULT OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
  HRESULT OnDataAvailable(DWORD, DWORD, const BYTE* data, DWORD size) override {
    if (bytes.size() + size > max_bytes_) return E_OUTOFMEMORY;
    bytes.append(reinterpret_cast<const char*>(data), size);
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override {
    result = hr;
    done = true;
    return S_OK;
  }
  std::string bytes;
  HRESULT result = E_PENDING;
  bool done = false;

 private:
  size_t max_bytes_;
};

}  // namespace

size_t XmlImportMaxBytes() {
  const std::string text = plat::settings::Get("xml_import_max_bytes");
  if (text.empty()) return kDefaultXmlImportMaxBytes;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  return end && *end == 0 ? static_cast<size_t>(n) : kDefaultXmlImportMaxBytes;
}

std::u16string FormatXmlParseError(const ParseError& e) {
  char head[64];
  std::snprintf(head, sizeof(head), "XML Error Code : 0x%08lX \nURL : ",
                static_cast<unsigned long>(e.code) & 0xFFFFFFFFul);
  std::u16string text = plat::utf8::ToUtf16(head) + e.url;
  text +=
      plat::utf8::ToUtf16(" \nLine : " + std::to_string(e.line) +
                          " \nLinePosition : " + std::to_string(e.line_position) +
                          " \nFilePosition : " + std::to_string(e.file_position) + "\nReason : ");
  text += e.reason + u" \nSrcText:" + e.source_text;
  return text;
}

CXmlImportResult ReadDatasetXml(std::string_view xml, std::u16string_view xml_url,
                                const std::string* xsl, std::u16string_view xsl_url,
                                const CXmlTextRules& rules, const std::atomic<bool>* cancel) {
  CXmlImportResult result;
  auto fail = [&](int code, std::u16string detail) {
    result.error = code;
    result.detail = std::move(detail);
    return result;
  };
  Document doc;
  ParseError error;
  if (!doc.Parse(xml, xml_url, &error, cancel)) {
    return fail(kErrXmlLoad, FormatXmlParseError(error));
  }
  if (xsl) {
    Document style;
    if (!style.Parse(*xsl, xsl_url, &error, cancel)) {
      return fail(kErrXmlStyleSheet, FormatXmlParseError(error));
    }
    std::string text;
    if (!doc.Transform(style, &text, &error) || !doc.Parse(text, xml_url, &error, cancel)) {
      return fail(kErrXmlTransformed, FormatXmlParseError(error));
    }
  }
  const Node columns = doc.FindElement(u"Columns");
  if (!columns) return fail(kErrXmlNoColumns, u"<Columns>");
  for (Node c = columns.FirstChild(); c && !Cancelled(cancel); c = c.NextSibling()) {
    if (c.IsElement() && c.Name() == u"Column") result.columns.push_back(ReadColumn(c));
  }
  const Node rows = doc.FindElement(u"Rows");
  for (Node r = rows ? rows.FirstChild() : Node(); r && !Cancelled(cancel); r = r.NextSibling()) {
    if (!r.IsElement() || r.Name() != u"Row") continue;
    std::u16string line = RowLine(r, result.columns, rules);
    if (!line.empty()) result.lines.push_back(std::move(line));
  }
  return result;
}

bool FetchXmlSource(std::u16string_view url, size_t max_bytes, std::string* bytes,
                    ParseError* error, const std::atomic<bool>* cancel) {
  ParseError failure;
  failure.url = std::u16string(url);
  failure.code = kErrorResourceNotFound;
  auto fail = [&](std::u16string reason) {
    failure.reason = std::move(reason);
    if (error) *error = failure;
    return false;
  };
  if (url.empty()) return fail(u"No document was named.");
  std::optional<std::string> path;
  if (!plat::web::HasScheme(url)) {
    path = plat::utf8::FromUtf16(url);
  } else {
    path = plat::web::FileUrlPath(url);
  }
  if (path) {
    plat::NoteInputPath(*path);
    std::optional<std::string> data = plat::files::ReadWhole(*path, max_bytes);
    if (!data) {
      return fail(errno == EFBIG ? u"The document is too large."
                                 : plat::utf8::ToUtf16(std::strerror(errno)));
    }
    *bytes = std::move(*data);
    return true;
  }
  plat::MessageLoop loop;
  auto collector = plat::MakeComObject<Collector>(max_bytes);
  plat::web::BindRequest request;
  request.url = std::u16string(url);
  request.max_bytes = max_bytes;
  plat::CComPtr<IBinding> binding;
  if (FAILED(plat::web::BindToUrl(request, collector.get(), &binding))) {
    return fail(u"The document cannot be downloaded.");
  }
  loop.PumpUntil([&] { return collector->done || Cancelled(cancel); }, kFetchTimeout);
  if (!collector->done) {
    if (binding) binding->Abort();
    loop.PumpUntil([&] { return collector->done; }, std::chrono::seconds(5));
    return fail(u"The download was stopped.");
  }
  if (FAILED(collector->result)) return fail(u"The document cannot be downloaded.");
  *bytes = std::move(collector->bytes);
  return true;
}

int AppendTextRow(CDataTable& table, std::u16string_view line, int status, int level) {
  if (table.CountColumn() == 0) return -1;
  const std::u16string text(line);
  CStrArray fields;
  SplitStringExW(text.c_str(), fields, u",", u'\\', true, true, true);
  const int row = table.AppendRow(nullptr, status, level);
  if (row < 0) return row;
  int field = 0;
  for (int c = 0; c < table.CountColumn() && field < fields.GetCount(); ++c) {
    const CColumnInfo* info = table.Column(c);
    if (!info || info->kind == CDataTable::kKindConstant) continue;
    LPCWSTR value = fields.GetAt(field++);
    table.SetString(row, c, value ? value : u"", 0);
  }
  return row;
}

bool WriteDatasetXml(CDataTable& table, std::string_view encoding, std::string* out) {
  Document doc;
  Node dataset = doc.CreateRoot(u"Dataset");
  Node columns = dataset.AppendElement(u"Columns");
  const int count = table.CountColumn();
  for (int c = 0; c < count; ++c) {
    plat::CComBSTR id;
    int32_t type = 0, kind = 0, size = 0, decimals = 0;
    if (!table.GetColumnInfo(c, &id, &type, &kind, &size, &decimals)) continue;
    Node column = columns.AppendElement(u"Column");
    column.SetAttribute(u"Name", id.view());
    std::u16string_view name = u"Unknown";
    for (const TypeName& t : kTypeNames) {
      if (t.type == type) name = t.name;
    }
    column.SetAttribute(u"Type", name);
    column.SetAttribute(u"Size", plat::utf8::ToUtf16(std::to_string(size)));
    if (kind != 0) column.SetAttribute(u"Property", plat::utf8::ToUtf16(std::to_string(kind)));
    if (type == CDataTable::kTypeDecimal) {
      column.SetAttribute(u"Decimal", plat::utf8::ToUtf16(std::to_string(decimals)));
    }
  }
  Node rows = dataset.AppendElement(u"Rows");
  const int row_count = table.CountRow();
  for (int r = 0; r < row_count; ++r) {
    Node row = rows.AppendElement(u"Row");
    for (int c = 0; c < count; ++c) {
      plat::CComBSTR text;
      table.GetString(r, c, &text);
      Node data = row.AppendElement(u"Data");
      if (text && text.view().size()) data.AppendText(text.view());
    }
  }
  return doc.Serialize(encoding, out);
}
