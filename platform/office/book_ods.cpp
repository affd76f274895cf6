// The .ods writer: an OpenDocument spreadsheet, a zip of XML parts written here.
//
//   mimetype               stored, first: application/vnd.oasis.opendocument.spreadsheet
//   META-INF/manifest.xml  the parts and their media types
//   styles.xml             the "Default" cell style the cell styles derive from
//   content.xml            automatic styles (number styles N*, cell styles ce*, column styles
//                          co*, row styles ro*), then one table:table per sheet
//
// Each sheet's rows become XML as they go out; content.xml is put together when the book is
// saved, because column widths and the styles the rows use must stand before the tables.
// Merged ranges are the first cell's spans with covered cells after it; number formats are
// turned into data styles (grouping, decimals, a text prefix, percent, y-m-d dates, text).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/office/book_writers.h"
#include "platform/office/zip_writer.h"

namespace plat::office {

namespace {

void AppendEscaped(std::string& out, std::u16string_view text) {
  for (char c : XmlUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
}

std::string Number(double v) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

std::string Hex(uint32_t rgb) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s = "#";
  for (int shift = 20; shift >= 0; shift -= 4) s.push_back(kDigits[(rgb >> shift) & 0xF]);
  return s;
}

// A data style for a number format text, or empty when the text has none to give.
std::string DataStyle(const std::string& name, std::u16string_view code) {
  if (code.empty() || code == u"General") return {};
  if (code == u"@")
    return "<number:text-style style:name=\"" + name +
           "\"><number:text-content/></number:text-style>";
  // Dates: runs of y, m and d with the characters between them as text.
  if (code.find_first_of(u"yd") != std::u16string_view::npos) {
    std::string body;
    for (size_t i = 0; i < code.size();) {
      const char16_t c = code[i];
      size_t n = 1;
      while (i + n < code.size() && code[i + n] == c) ++n;
      const char* style = n > 2 || (c != u'y' && n > 1) ? "long" : "short";
      if (c == u'y') {
        body += std::string("<number:year number:style=\"") + (n > 2 ? "long" : "short") + "\"/>";
      } else if (c == u'm') {
        body += std::string("<number:month number:style=\"") + style + "\"/>";
      } else if (c == u'd') {
        body += std::string("<number:day number:style=\"") + style + "\"/>";
      } else {
        body += "<number:text>";
        AppendEscaped(body, code.substr(i, n));
        body += "</number:text>";
      }
      i += n;
    }
    return "<number:date-style style:name=\"" + name + "\">" + body + "</number:date-style>";
  }
  // Numbers: a prefix in quotes or escaped, the digits with grouping and decimals, a percent.
  std::u16string prefix;
  size_t i = 0;
  while (i < code.size() && code[i] != u'#' && code[i] != u'0') {
    if (code[i] == u'"') {
      const size_t end = code.find(u'"', i + 1);
      const size_t stop = end == std::u16string_view::npos ? code.size() : end;
      prefix += code.substr(i + 1, stop - i - 1);
      i = stop + 1;
    } else if (code[i] == u'\\' && i + 1 < code.size()) {
      prefix += code[i + 1];
      i += 2;
    } else {
      prefix += code[i++];
    }
  }
  const std::u16string_view digits = code.substr(std::min(i, code.size()));
  const bool grouping = digits.find(u',') != std::u16string_view::npos;
  const size_t dot = digits.find(u'.');
  size_t decimals = 0;
  if (dot != std::u16string_view::npos)
    while (dot + 1 + decimals < digits.size() && digits[dot + 1 + decimals] == u'0') ++decimals;
  const bool percent = digits.find(u'%') != std::u16string_view::npos;
  std::string body;
  if (!prefix.empty()) {
    body += "<number:text>";
    AppendEscaped(body, prefix);
    body += "</number:text>";
  }
  body += "<number:number number:decimal-places=\"" + std::to_string(decimals) +
          "\" number:min-integer-digits=\"1\"" + (grouping ? " number:grouping=\"true\"" : "") +
          "/>";
  if (percent) body += "<number:text>%</number:text>";
  const char* kind = percent ? "number:percentage-style" : "number:number-style";
  return std::string("<") + kind + " style:name=\"" + name + "\">" + body + "</" + kind + ">";
}

class OdsBook;

class OdsSheet : public Sheet {
 public:
  OdsSheet(OdsBook* book, std::u16string name);
  std::string body;  // the table's rows
  uint32_t next_row = 0;

 protected:
  bool EmitRow(const BookRow& row) override;

 private:
  OdsBook* ods_;
};

class OdsBook : public Book {
 public:
  OdsBook() : Book(BookType::kOds) {}
  // The name of the cell style of a format ("" for none).
  std::string CellStyle(Format* format);
  std::string RowStyle(double height);

 protected:
  std::unique_ptr<Sheet> NewSheet(std::u16string name) override {
    return std::make_unique<OdsSheet>(this, std::move(name));
  }
  bool WriteFile(int fd, const std::string& write_path) override;

 private:
  std::string DataStyleName(int num_format);

  std::string styles_;  // automatic styles made so far
  std::map<int, std::string> data_styles_;
  std::vector<std::string> cell_styles_;
  std::map<long, std::string> row_styles_;
};

OdsSheet::OdsSheet(OdsBook* book, std::u16string name) : Sheet(book, std::move(name)), ods_(book) {}

bool OdsSheet::EmitRow(const BookRow& row) {
  if (row.row > next_row)
    body += "<table:table-row table:number-rows-repeated=\"" + std::to_string(row.row - next_row) +
            "\"><table:table-cell/></table:table-row>";
  next_row = row.row + 1;
  body += "<table:table-row";
  if (row.height >= 0) body += " table:style-name=\"" + ods_->RowStyle(row.height) + "\"";
  if (row.hidden) body += " table:visibility=\"collapse\"";
  body += ">";
  uint32_t column = 0;
  for (const BookCell& c : row.cells) {
    if (c.column > column)
      body += "<table:table-cell table:number-columns-repeated=\"" +
              std::to_string(c.column - column) + "\"/>";
    column = c.column + 1;
    const std::string style = ods_->CellStyle(c.format);
    body += c.covered ? "<table:covered-table-cell" : "<table:table-cell";
    if (!style.empty()) body += " table:style-name=\"" + style + "\"";
    if (c.merge_first && !c.covered) {
      body += " table:number-columns-spanned=\"" +
              std::to_string(c.merge_last_column - c.column + 1) + "\"";
      body +=
          " table:number-rows-spanned=\"" + std::to_string(c.merge_last_row - row.row + 1) + "\"";
    }
    const char* end = c.covered ? "</table:covered-table-cell>" : "</table:table-cell>";
    switch (c.kind) {
      case BookCell::Kind::kText: {
        body += " office:value-type=\"string\"><text:p>";
        std::u16string_view text = c.text;
        // Each line is a paragraph.
        for (size_t nl; (nl = text.find(u'\n')) != std::u16string_view::npos;
             text.remove_prefix(nl + 1)) {
          AppendEscaped(body, text.substr(0, nl));
          body += "</text:p><text:p>";
        }
        AppendEscaped(body, text);
        body += std::string("</text:p>") + end;
        break;
      }
      case BookCell::Kind::kNumber:
        if (std::isfinite(c.number)) {
          const std::string v = Number(c.number);
          body += " office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" + v +
                  "</text:p>" + end;
        } else {
          body += "/>";
        }
        break;
      case BookCell::Kind::kBlank:
        body += "/>";
        break;
    }
  }
  if (row.cells.empty()) body += "<table:table-cell/>";
  body += "</table:table-row>";
  return true;
}

std::string OdsBook::DataStyleName(int num_format) {
  if (auto it = data_styles_.find(num_format); it != data_styles_.end()) return it->second;
  const std::string name = "N" + std::to_string(num_format);
  const std::string xml = DataStyle(name, NumFormatText(num_format));
  data_styles_[num_format] = xml.empty() ? "" : name;
  styles_ += xml;
  return data_styles_[num_format];
}

std::string OdsBook::CellStyle(Format* format) {
  if (format == nullptr) return {};
  if (format->realized >= 0) return cell_styles_[format->realized];
  const std::string data = DataStyleName(format->NumFormat());
  const std::string name = "ce" + std::to_string(cell_styles_.size() + 1);
  std::string xml = "<style:style style:name=\"" + name +
                    "\" style:family=\"table-cell\" style:parent-style-name=\"Default\"";
  if (!data.empty()) xml += " style:data-style-name=\"" + data + "\"";
  xml += "><style:table-cell-properties";
  if (format->FillPattern() == FILLPATTERN_SOLID && format->FillColor() != kColorAuto)
    xml += " fo:background-color=\"" + Hex(format->FillColor()) + "\"";
  if (format->Border() != BORDERSTYLE_NONE) {
    const uint32_t colour = format->BorderColor() == kColorAuto ? 0 : format->BorderColor();
    xml += std::string(" fo:border=\"") +
           (format->Border() == BORDERSTYLE_MEDIUM ? "1.75pt" : "0.74pt") + " solid " +
           Hex(colour) + "\"";
  }
  if (format->Wrap()) xml += " fo:wrap-option=\"wrap\"";
  static const char* const kVertical[] = {"top", "middle", "bottom"};
  xml += std::string(" style:vertical-align=\"") + kVertical[std::clamp(format->AlignV(), 0, 2)] +
         "\"";
  if (format->AlignH() != ALIGNH_GENERAL) xml += " style:text-align-source=\"fix\"";
  xml += "/>";
  if (format->AlignH() != ALIGNH_GENERAL) {
    static const char* const kHorizontal[] = {"start", "start", "center", "end"};
    xml += std::string("<style:paragraph-properties fo:text-align=\"") +
           kHorizontal[std::clamp(format->AlignH(), 0, 3)] + "\"/>";
  }
  const Font& font = format->GetFont();
  xml += "<style:text-properties";
  if (!font.Name().empty()) {
    xml += " fo:font-family=\"";
    AppendEscaped(xml, font.Name());
    xml += "\"";
  }
  if (font.Size() > 0) xml += " fo:font-size=\"" + Number(font.Size()) + "pt\"";
  if (font.Bold()) xml += " fo:font-weight=\"bold\"";
  if (font.Italic()) xml += " fo:font-style=\"italic\"";
  if (font.Underline() != UNDERLINE_NONE)
    xml +=
        " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
        " style:text-underline-color=\"font-color\"";
  if (font.Color() != kColorAuto) xml += " fo:color=\"" + Hex(font.Color()) + "\"";
  xml += "/></style:style>";
  styles_ += xml;
  format->realized = static_cast<int>(cell_styles_.size());
  cell_styles_.push_back(name);
  return name;
}

std::string OdsBook::RowStyle(double height) {
  const long key = std::lround(height * 100);
  if (auto it = row_styles_.find(key); it != row_styles_.end()) return it->second;
  const std::string name = "ro" + std::to_string(row_styles_.size() + 1);
  styles_ += "<style:style style:name=\"" + name +
             "\" style:family=\"table-row\"><style:table-row-properties style:row-height=\"" +
             Number(height) + "pt\" style:use-optimal-row-height=\"false\"/></style:style>";
  row_styles_[key] = name;
  return name;
}

constexpr char kNamespaces[] =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " office:version=\"1.2\"";

bool OdsBook::WriteFile(int fd, const std::string&) {
  if (sheets().empty()) {
    SetError("a workbook needs a sheet");
    return false;
  }
  // Column styles, one per width; the columns of each table.
  std::map<long, std::string> widths;
  std::vector<std::string> columns;
  for (auto& s : sheets()) {
    const auto& cols = s->Columns();
    uint32_t used = 0;
    for (const BookColumn& c : cols) used = std::max(used, c.last + 1);
    std::vector<const BookColumn*> of(used, nullptr);
    for (const BookColumn& c : cols)
      for (uint32_t k = c.first; k <= c.last; ++k) of[k] = &c;
    std::string xml;
    for (uint32_t k = 0; k < used;) {
      uint32_t e = k;
      auto same = [&](const BookColumn* a, const BookColumn* b) {
        return a == b || (a && b && a->width == b->width && a->hidden == b->hidden);
      };
      while (e + 1 < used && same(of[e + 1], of[k])) ++e;
      xml += "<table:table-column";
      if (of[k]) {
        // Characters of the default font: seven pixels each and five of padding, at 96 dpi.
        const double inches = (of[k]->width * 7 + 5) / 96.0;
        const long key = std::lround(inches * 10000);
        auto [it, added] = widths.try_emplace(key, "co" + std::to_string(widths.size() + 1));
        if (added)
          styles_ += "<style:style style:name=\"" + it->second +
                     "\" style:family=\"table-column\"><style:table-column-properties"
                     " style:column-width=\"" +
                     Number(inches) + "in\"/></style:style>";
        xml += " table:style-name=\"" + it->second + "\"";
        if (of[k]->hidden) xml += " table:visibility=\"collapse\"";
      }
      if (e > k) xml += " table:number-columns-repeated=\"" + std::to_string(e - k + 1) + "\"";
      xml += "/>";
      k = e + 1;
    }
    if (xml.empty()) xml = "<table:table-column/>";
    columns.push_back(std::move(xml));
  }

  std::string head =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content") +
      kNamespaces + "><office:automatic-styles>" + styles_ +
      "</office:automatic-styles><office:body><office:spreadsheet>";
  std::vector<std::string> tables;
  std::vector<std::span<const uint8_t>> parts;
  auto bytes = [](const std::string& s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  tables.reserve(sheets().size() * 2);
  parts.push_back(bytes(head));
  for (size_t i = 0; i < sheets().size(); ++i) {
    auto* sheet = static_cast<OdsSheet*>(sheets()[i].get());
    std::string open = "<table:table table:name=\"";
    AppendEscaped(open, sheet->Name());
    open += "\">" + columns[i];
    if (sheet->body.empty()) open += "<table:table-row><table:table-cell/></table:table-row>";
    tables.push_back(std::move(open));
    parts.push_back(bytes(tables.back()));
    parts.push_back(bytes(sheet->body));
    tables.push_back("</table:table>");
    parts.push_back(bytes(tables.back()));
  }
  const std::string tail = "</office:spreadsheet></office:body></office:document-content>";
  parts.push_back(bytes(tail));

  const std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest"
      " xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.2\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\""
      " manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
      "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
      "</manifest:manifest>";
  const std::string styles =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles") +
      kNamespaces +
      "><office:styles><style:style style:name=\"Default\" style:family=\"table-cell\"/>"
      "</office:styles></office:document-styles>";

  CZipWriter zip([fd](std::span<const uint8_t> b) { return WriteAll(fd, b.data(), b.size()); });
  int rc = zip.AddEntry("mimetype", "application/vnd.oasis.opendocument.spreadsheet",
                        CZipWriter::kStored);
  if (rc == CZipWriter::kOk) rc = zip.AddEntry("META-INF/manifest.xml", manifest);
  if (rc == CZipWriter::kOk) rc = zip.AddEntry("styles.xml", styles);
  if (rc == CZipWriter::kOk) rc = zip.AddEntry("content.xml", parts);
  if (rc == CZipWriter::kOk) rc = zip.Finish();
  if (rc == CZipWriter::kErrTooLarge) SetError("the workbook is too large for a zip without zip64");
  return rc == CZipWriter::kOk;
}
}  // namespace

std::unique_ptr<Book> MakeOdsBook() { return std::make_unique<OdsBook>(); }

}  // namespace plat::office
