// The .xlsx reader: each part is inflated in chunks straight into an expat parser, whose
// handlers keep only what the book needs (relationships, sheet entries, number formats, shared
// strings, cells). Element names are matched without their prefix, so writers that qualify
// every element ("x:c") read like those that use the default namespace.
#include "platform/office/xlsx_book.h"

#include <expat.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/office/xls_book.h"
#include "platform/office/zip_archive.h"
#include "platform/sys/utf8.h"
#include "support/calendar.h"

namespace {

// The name without its namespace prefix.
std::string_view Local(const char* name) {
  std::string_view n(name);
  const size_t colon = n.rfind(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The value of the attribute with that local name, or null.
const char* Attribute(const char** attributes, std::string_view local) {
  for (const char** a = attributes; *a != nullptr; a += 2)
    if (Local(a[0]) == local) return a[1];
  return nullptr;
}

template <class T>
bool ParseUnsigned(std::string_view text, T* out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A cell reference "B7": 0-based column and row; false for anything else.
bool ParseReference(std::string_view ref, uint32_t* row, uint32_t* column) {
  size_t i = 0;
  uint32_t col = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    col = col * 26 + static_cast<uint32_t>((ref[i] | 0x20) - 'a' + 1);
    if (++i > 3) return false;
  }
  uint32_t r = 0;
  if (i == 0 || col > CXlsxReader::kMaxColumns || !ParseUnsigned(ref.substr(i), &r) || r == 0 ||
      r > CXlsxReader::kMaxRows || ref[i] < '0' || ref[i] > '9')
    return false;
  *row = r - 1;
  *column = col - 1;
  return true;
}

// Text stored as a workbook stores it: 8-bit when every character fits, else UTF-16.
// A string of the text, narrow when every character fits in 8 bits; from `maker` when given.
std::shared_ptr<const CXlsLongString> MakeText(std::u16string&& text,
                                               CXlsStringMaker* maker = nullptr) {
  auto s = maker != nullptr ? maker->Make() : std::make_shared<CXlsLongString>();
  bool narrow = true;
  for (char16_t c : text)
    if (c > 0xFF) {
      narrow = false;
      break;
    }
  if (narrow) {
    s->narrow.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) s->narrow[i] = static_cast<char>(text[i]);
  } else {
    s->wide = true;
    s->wide_text = std::move(text);
  }
  return s;
}

// An ISO 8601 date cell ("2024-03-05" or "2024-03-05T10:30:00") as the workbook's serial day
// number, which counts a 29 February 1900 that never was.
bool IsoToSerial(std::string_view text, double* serial) {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0;
  double ss = 0;
  auto number = [&](size_t at, size_t width, int* out) {
    return at + width <= text.size() &&
           std::from_chars(text.data() + at, text.data() + at + width, *out).ptr ==
               text.data() + at + width;
  };
  if (!number(0, 4, &y) || text.size() < 10 || text[4] != '-' || !number(5, 2, &m) ||
      text[7] != '-' || !number(8, 2, &d) || m < 1 || m > 12 || d < 1 || d > 31)
    return false;
  if (text.size() > 10) {
    if (text[10] != 'T' || !number(11, 2, &hh) || text.size() < 16 || text[13] != ':' ||
        !number(14, 2, &mm))
      return false;
    if (text.size() > 16) {
      if (text[16] != ':') return false;
      std::string_view rest = text.substr(17);
      if (!rest.empty() && rest.back() == 'Z') rest.remove_suffix(1);
      if (std::from_chars(rest.data(), rest.data() + rest.size(), ss).ptr !=
          rest.data() + rest.size())
        return false;
    }
  }
  const double day =
      support::WorkbookSerialFromDate(static_cast<double>(support::DateDayFromCivil(y, m, d)));
  *serial = day + (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
  return true;
}

// One XML part parsed by expat with the safe settings: no DOCTYPE (and so no entity of any
// kind), bounded depth; a handler reports failures by code through Fail().
class XmlPart {
 public:
  XmlPart() : parser_(XML_ParserCreate(nullptr)) {
    XML_SetUserData(parser_, this);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetStartDoctypeDeclHandler(
        parser_, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
          static_cast<XmlPart*>(self)->Fail(CXlsxReader::kErrDoctype);
        });
    XML_SetElementHandler(
        parser_,
        [](void* self, const XML_Char* name, const XML_Char** attributes) {
          auto* part = static_cast<XmlPart*>(self);
          if (++part->depth_ > CXlsxReader::kMaxXmlDepth)
            return part->Fail(CXlsxReader::kErrXmlDepth);
          part->Start(Local(name), attributes);
        },
        [](void* self, const XML_Char* name) {
          auto* part = static_cast<XmlPart*>(self);
          --part->depth_;
          part->End(Local(name));
        });
    XML_SetCharacterDataHandler(parser_, [](void* self, const XML_Char* text, int size) {
      auto* part = static_cast<XmlPart*>(self);
      if (part->collecting_) part->Collect(std::string_view(text, static_cast<size_t>(size)));
    });
  }
  virtual ~XmlPart() { XML_ParserFree(parser_); }
  XmlPart(const XmlPart&) = delete;
  XmlPart& operator=(const XmlPart&) = delete;

  // Inflates the part from the archive into the parser.
  int Parse(const CZipArchive& zip, const CZipArchive::Entry& entry) {
    const int rc = zip.Extract(entry, [this](std::span<const uint8_t> chunk) {
      return XML_Parse(parser_, reinterpret_cast<const char*>(chunk.data()),
                       static_cast<int>(chunk.size()), XML_FALSE) == XML_STATUS_OK;
    });
    if (rc == CZipArchive::kErrStopped ||
        (rc == CZipArchive::kOk && XML_Parse(parser_, nullptr, 0, XML_TRUE) != XML_STATUS_OK))
      return error_ != CXlsxReader::kOk ? error_ : CXlsxReader::kErrXml;
    return rc;
  }

 protected:
  virtual void Start(std::string_view name, const char** attributes) = 0;
  virtual void End(std::string_view name) = 0;

  void Fail(int code) {
    if (error_ == CXlsxReader::kOk) error_ = code;
    XML_StopParser(parser_, XML_FALSE);
  }
  // Character data is kept, as UTF-8, only between BeginText() and the handler's own end.
  void BeginText() {
    collecting_ = true;
    text_.clear();
  }
  void EndText() { collecting_ = false; }
  void Collect(std::string_view piece) {
    if (text_.size() + piece.size() > CXlsxReader::kMaxTextBytes)
      return Fail(CXlsxReader::kErrTextTooLong);
    text_.append(piece);
  }

  std::string text_;

 private:
  XML_Parser parser_;
  int depth_ = 0;
  int error_ = CXlsxReader::kOk;
  bool collecting_ = false;
};

// A relationships part: id -> (type, target).
struct Relationship {
  std::string type, target;
};

class RelsPart : public XmlPart {
 public:
  std::unordered_map<std::string, Relationship> by_id;
  std::vector<Relationship> in_order;

 protected:
  void Start(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    const char* id = Attribute(attributes, "Id");
    const char* type = Attribute(attributes, "Type");
    const char* target = Attribute(attributes, "Target");
    const char* mode = Attribute(attributes, "TargetMode");
    if (id == nullptr || target == nullptr || (mode && std::string_view(mode) == "External"))
      return;
    Relationship r{type ? type : "", target};
    in_order.push_back(r);
    by_id.emplace(id, std::move(r));
  }
  void End(std::string_view) override {}
};

class WorkbookPart : public XmlPart {
 public:
  struct Sheet {
    std::u16string name;
    std::string relationship;
  };
  std::vector<Sheet> sheets;

 protected:
  void Start(std::string_view name, const char** attributes) override {
    if (name != "sheet") return;
    const char* sheet_name = Attribute(attributes, "name");
    const char* id = Attribute(attributes, "id");  // r:id
    if (sheet_name == nullptr || id == nullptr) return Fail(CXlsxReader::kErrMissingPart);
    sheets.push_back({plat::utf8::ToUtf16(sheet_name), id});
  }
  void End(std::string_view) override {}
};

class StylesPart : public XmlPart {
 public:
  explicit StylesPart(CXlsGlobals& globals) : globals_(globals) {}

 protected:
  void Start(std::string_view name, const char** attributes) override {
    if (name == "cellXfs") {
      in_cell_xfs_ = true;
    } else if (name == "xf" && in_cell_xfs_) {
      // The s attribute of a cell is an index into these.
      if (globals_.xfs.size() > 0xFFFF) return;
      uint32_t id = 0;
      const char* v = Attribute(attributes, "numFmtId");
      if (v == nullptr || !ParseUnsigned(std::string_view(v), &id) || id > 0xFFFF) id = 0;
      globals_.xfs.emplace_back().format = static_cast<uint16_t>(id);
    } else if (name == "numFmt") {
      uint32_t id = 0;
      const char* v = Attribute(attributes, "numFmtId");
      const char* code = Attribute(attributes, "formatCode");
      if (v == nullptr || code == nullptr || !ParseUnsigned(std::string_view(v), &id) ||
          id > 0xFFFF || globals_.formats.size() > 0xFFFF)
        return;
      CXlsFormat& f = globals_.formats.emplace_back();
      f.index = static_cast<uint16_t>(id);
      auto text = MakeText(plat::utf8::ToUtf16(code));
      static_cast<CXlsText&>(f.text) = *text;
    }
  }
  void End(std::string_view name) override {
    if (name == "cellXfs") in_cell_xfs_ = false;
  }

 private:
  CXlsGlobals& globals_;
  bool in_cell_xfs_ = false;
};

// What the book may still take: cells and strings.
struct Budget {
  size_t strings = 0;
  size_t cell_slots = 0;
};

// The shared strings: the text of <si> is its own <t>, or the <t> of each rich text run;
// phonetic runs (<rPh>) are not part of the text.
class SharedStringsPart : public XmlPart {
 public:
  SharedStringsPart(CXlsStringTable& strings, Budget& budget)
      : strings_(strings), budget_(budget) {}

 protected:
  void Start(std::string_view name, const char** /*attributes*/) override {
    if (name == "si") {
      in_si_ = true;
      value_.clear();
    } else if (name == "rPh") {
      ++in_phonetic_;
    } else if (name == "t" && in_si_ && in_phonetic_ == 0) {
      BeginText();
    }
  }
  void End(std::string_view name) override {
    if (name == "t" && in_si_ && in_phonetic_ == 0) {
      EndText();
      plat::utf8::Decode(text_, value_);
      if (value_.size() > CXlsxReader::kMaxTextBytes) return Fail(CXlsxReader::kErrTextTooLong);
    } else if (name == "rPh") {
      if (in_phonetic_ > 0) --in_phonetic_;
    } else if (name == "si" && in_si_) {
      in_si_ = false;
      if (++budget_.strings > CXlsxReader::kMaxStrings)
        return Fail(CXlsxReader::kErrTooManyStrings);
      strings_.Add(value_);
      value_.clear();
    }
  }

 private:
  CXlsStringTable& strings_;
  Budget& budget_;
  std::u16string value_;
  bool in_si_ = false;
  int in_phonetic_ = 0;
};

class SheetPart : public XmlPart {
 public:
  SheetPart(CXlsSheet& sheet, const CXlsStringTable& strings, Budget& budget)
      : sheet_(sheet), strings_(strings), budget_(budget) {}

 protected:
  void Start(std::string_view name, const char** attributes) override {
    if (name == "c") {
      StartCell(attributes);
    } else if (!in_cell_) {
      if (name == "row") StartRow(attributes);
    } else if (name == "v") {
      BeginText();
    } else if (name == "is") {
      in_inline_ = true;
      inline_.clear();
    } else if (name == "rPh") {
      ++in_phonetic_;
    } else if (name == "t" && in_inline_ && in_phonetic_ == 0) {
      BeginText();
    }
  }

  void End(std::string_view name) override {
    if (!in_cell_) return;
    if (name == "v") {
      EndText();
      value_.swap(text_);
      has_value_ = true;
    } else if (name == "t" && in_inline_ && in_phonetic_ == 0) {
      EndText();
      plat::utf8::Decode(text_, inline_);
      if (inline_.size() > CXlsxReader::kMaxTextBytes) return Fail(CXlsxReader::kErrTextTooLong);
    } else if (name == "rPh") {
      if (in_phonetic_ > 0) --in_phonetic_;
    } else if (name == "is") {
      in_inline_ = false;
      has_inline_ = true;
    } else if (name == "c") {
      in_cell_ = false;
      EndCell();
    }
  }

 private:
  enum class Type { kNumber, kShared, kText, kInline, kBoolean, kError, kDate };

  void StartRow(const char** attributes) {
    const char* r = Attribute(attributes, "r");
    uint32_t number = 0;
    if (r == nullptr) {
      ++row_;  // a row without its number follows the one before
    } else if (!ParseUnsigned(std::string_view(r), &number) || number == 0 ||
               number > CXlsxReader::kMaxRows) {
      return Fail(CXlsxReader::kErrBadReference);
    } else {
      row_ = number - 1;
    }
    column_ = -1;
  }

  void StartCell(const char** attributes) {
    in_cell_ = true;
    has_value_ = has_inline_ = in_inline_ = false;
    in_phonetic_ = 0;
    value_.clear();
    type_ = Type::kNumber;
    xf_ = 0;
    for (const char** a = attributes; *a != nullptr; a += 2) {
      const std::string_view key = Local(a[0]), v(a[1]);
      if (key == "r") {
        uint32_t row, column;
        if (!ParseReference(v, &row, &column)) return Fail(CXlsxReader::kErrBadReference);
        cell_row_ = row;
        column_ = static_cast<int64_t>(column);
        has_reference_ = true;
      } else if (key == "t") {
        type_ = v == "s"           ? Type::kShared
                : v == "str"       ? Type::kText
                : v == "inlineStr" ? Type::kInline
                : v == "b"         ? Type::kBoolean
                : v == "e"         ? Type::kError
                : v == "d"         ? Type::kDate
                                   : Type::kNumber;
      } else if (key == "s") {
        uint32_t xf = 0;
        if (ParseUnsigned(v, &xf) && xf <= 0xFFFF) xf_ = static_cast<uint16_t>(xf);
      }
    }
    if (!has_reference_) {
      // A cell without its reference follows the one before, in the current row.
      cell_row_ = row_ < 0 ? 0 : static_cast<uint32_t>(row_);
      ++column_;
      if (column_ >= static_cast<int64_t>(CXlsxReader::kMaxColumns))
        return Fail(CXlsxReader::kErrBadReference);
    }
    has_reference_ = false;
  }

  // The grid cell, counted against the book's budget of cells.
  CXlsCell* Target() {
    // A row's entry counts as a slot: one cell far down must not cost the rows above it
    // for free.
    const size_t before = sheet_.GetCellSlots() + sheet_.GetRowSlots();
    CXlsCell* c = sheet_.Cell(cell_row_, static_cast<uint32_t>(column_));
    budget_.cell_slots += sheet_.GetCellSlots() + sheet_.GetRowSlots() - before;
    if (budget_.cell_slots > CXlsxReader::kMaxCellSlots) {
      Fail(CXlsxReader::kErrTooManyCells);
      return nullptr;
    }
    return c;
  }

  void EndCell() {
    CXlsCell* c = nullptr;
    switch (type_) {
      case Type::kInline:
        if (!has_inline_ || inline_.empty() || !(c = Target())) return;
        c->SetShared(MakeText(std::move(inline_), &maker_));
        break;
      case Type::kText: {
        if (!has_value_ || value_.empty() || !(c = Target())) return;
        std::u16string text;
        plat::utf8::Decode(value_, text);
        c->SetShared(MakeText(std::move(text), &maker_));
        break;
      }
      case Type::kShared: {
        uint32_t index = 0;
        // An index past the strings read is dropped, as the .xls reader drops it.
        if (!has_value_ || !ParseUnsigned(std::string_view(value_), &index) ||
            index >= strings_.size() || strings_.Length(index) == 0 || !(c = Target()))
          return;
        c->SetTableString(strings_, index);
        break;
      }
      case Type::kBoolean: {
        uint32_t b = 0;
        const bool ok =
            value_ == "true" || value_ == "false" || ParseUnsigned(std::string_view(value_), &b);
        if (!has_value_ || value_.empty()) return;
        if (!ok) return Fail(CXlsxReader::kErrBadValue);
        if (!(c = Target())) return;
        c->SetInteger(value_ == "true" || b != 0 ? 1 : 0);
        break;
      }
      case Type::kError:
        return;  // error cells stay empty
      case Type::kDate: {
        double serial = 0;
        if (!has_value_ || value_.empty()) return;
        if (!IsoToSerial(value_, &serial)) return Fail(CXlsxReader::kErrBadValue);
        if (!(c = Target())) return;
        c->SetDouble(serial);
        break;
      }
      case Type::kNumber: {
        if (!has_value_) return;
        std::string_view v(value_);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        if (v.empty()) return;
        double d = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
        if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d))
          return Fail(CXlsxReader::kErrBadValue);
        if (!(c = Target())) return;
        c->SetDouble(d);
        break;
      }
    }
    if (c != nullptr) c->SetXf(xf_);
  }

  CXlsSheet& sheet_;
  const CXlsStringTable& strings_;
  Budget& budget_;
  CXlsStringMaker maker_;  // the sheet's own texts
  int64_t row_ = -1, column_ = -1;
  uint32_t cell_row_ = 0;
  bool in_cell_ = false, in_inline_ = false, has_value_ = false, has_inline_ = false,
       has_reference_ = false;
  int in_phonetic_ = 0;
  Type type_ = Type::kNumber;
  uint16_t xf_ = 0;
  std::string value_;
  std::u16string inline_;
};

// "xl/" of "xl/workbook.xml".
std::string Folder(std::string_view part) {
  const size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relationship target resolved against the folder of its source part; "/x" is from the root.
std::string Resolve(std::string_view folder, std::string_view target) {
  std::string joined = !target.empty() && target[0] == '/'
                           ? std::string(target.substr(1))
                           : std::string(folder) + std::string(target);
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string segment = joined.substr(start, slash - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Parses the part if it is there; a missing optional part is no error.
template <class Part>
int ParseOptional(const CZipArchive& zip, const std::string& name, Part& part) {
  const CZipArchive::Entry* entry = zip.Find(name);
  return entry == nullptr ? CXlsxReader::kOk : part.Parse(zip, *entry);
}

}  // namespace

bool CXlsxReader::LooksLikePackage(std::span<const uint8_t> head) {
  return head.size() >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4;
}

namespace {

// FindParts, keeping the workbook's relationships it read for the caller that needs them too.
int FindPartsWithRels(const CZipArchive& zip, CXlsxReader::PackageParts* out, RelsPart& rels) {
  using R = CXlsxReader;
  // The workbook part, named by the package's relationships.
  out->workbook = "xl/workbook.xml";
  RelsPart package_rels;
  int rc = ParseOptional(zip, "_rels/.rels", package_rels);
  if (rc != R::kOk) return rc;
  for (const auto& r : package_rels.in_order)
    if (EndsWith(r.type, "/officeDocument")) {
      out->workbook = Resolve("", r.target);
      break;
    }
  if (zip.Find(out->workbook) == nullptr) return R::kErrMissingPart;
  const std::string folder = Folder(out->workbook);
  const size_t slash = out->workbook.rfind('/');
  out->rels = folder + "_rels/" + out->workbook.substr(slash == std::string::npos ? 0 : slash + 1) +
              ".rels";
  if ((rc = ParseOptional(zip, out->rels, rels)) != R::kOk) return rc;
  out->styles = folder + "styles.xml";
  out->strings = folder + "sharedStrings.xml";
  for (const auto& r : rels.in_order) {
    if (EndsWith(r.type, "/sharedStrings")) out->strings = Resolve(folder, r.target);
    if (EndsWith(r.type, "/styles")) out->styles = Resolve(folder, r.target);
  }
  return R::kOk;
}

}  // namespace

int CXlsxReader::FindParts(const CZipArchive& zip, PackageParts* out) {
  RelsPart rels;
  return FindPartsWithRels(zip, out, rels);
}

int CXlsxReader::Read(std::span<const uint8_t> bytes, CXlsBook& book) {
  book.Reset();
  CZipArchive zip;
  int rc = zip.Open(bytes);
  if (rc != kOk) return rc;

  PackageParts names;
  RelsPart rels;
  if ((rc = FindPartsWithRels(zip, &names, rels)) != kOk) return rc;
  WorkbookPart workbook;
  if ((rc = workbook.Parse(zip, *zip.Find(names.workbook))) != kOk) return rc;

  const std::string folder = Folder(names.workbook);
  const std::string& strings_name = names.strings;
  const std::string& styles_name = names.styles;
  Budget budget;
  StylesPart styles(book.globals_);
  if ((rc = ParseOptional(zip, styles_name, styles)) != kOk) return rc;
  SharedStringsPart strings(book.globals_.sst.strings, budget);
  if ((rc = ParseOptional(zip, strings_name, strings)) != kOk) return rc;

  for (const auto& s : workbook.sheets) {
    const auto r = rels.by_id.find(s.relationship);
    if (r == rels.by_id.end()) return kErrMissingPart;
    // Chart sheets and dialog sheets are not worksheets.
    if (!EndsWith(r->second.type, "/worksheet")) continue;
    const CZipArchive::Entry* entry = zip.Find(Resolve(folder, r->second.target));
    if (entry == nullptr) return kErrMissingPart;
    CXlsBoundSheet& bound = book.globals_.sheets.emplace_back();
    static_cast<CXlsText&>(bound.name) = *MakeText(std::u16string(s.name));
    auto sheet = std::make_unique<CXlsSheet>(&book, static_cast<int>(book.sheets_.size()), kMaxRows,
                                             kMaxColumns);
    SheetPart part(*sheet, book.globals_.sst.strings, budget);
    book.sheets_.push_back(std::move(sheet));
    if ((rc = part.Parse(zip, *entry)) != kOk) return rc;
  }
  return kOk;
}
