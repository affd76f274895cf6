// The data table's text forms: the column header line (wide and narrow), the header with
// sizes, the change text of "D", "U" and "I" lines that servers read, the text of all live
// rows, the comma-separated export of a row range, and the way back from a change line to
// its row.
#include <algorithm>
#include <climits>
#include <cstring>

#include "common/wide_string.h"
#include "dataset/table/attached_file.h"
#include "dataset/table/code_page_text.h"
#include "dataset/table/data_table.h"

namespace {

constexpr WCHAR kStartEntry[] = u"RowStatus:STRING:NORMALTYPE:NORMALKEY";
constexpr int kIdBytes = 63;       // a narrow column id
constexpr int kTypeTextUnits = 8;  // the attachment type taken from a file name
constexpr int kTypeTextBytes = 31;
constexpr int32_t kBlockStep = 8192;  // narrow blocks start with and grow by at least this
constexpr char kAttachMark = '\xFF';

const char16_t* KeyWord(int32_t kind) {
  switch (kind) {
    case CDataTable::kKindConstant:
      return u"KEYVALUETYPE:CONSTANTKEY";
    case CDataTable::kKindKeyValue:
      return u"KEYVALUETYPE:NORMALKEY";
    case CDataTable::kKindSequence:
      return u"KEYVALUETYPE:SEQUENCE";
    default:
      return u"NORMALTYPE:NORMALKEY";
  }
}

// "id:TYPE:KEYWORD"; URL columns are "URL:" in the wide forms and "BLOB:" in the narrow one.
std::u16string TypeWord(const CColumnInfo& c, bool narrow, bool with_sizes) {
  auto num = [](int32_t v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  };
  switch (c.type) {
    case CDataTable::kTypeInt:
      return with_sizes ? u"INT(" + num(c.size) + u"):" : u"INT:";
    case CDataTable::kTypeBigInt:
      return with_sizes ? u"BIGINT(" + num(c.size) + u"):" : u"BIGINT:";
    case CDataTable::kTypeDecimal:
      return with_sizes ? u"DECIMAL(" + num(c.size) + u"." + num(c.decimals) + u"):" : u"DECIMAL:";
    case CDataTable::kTypeDate:
      return with_sizes ? u"DATE(" + num(c.size) + u"):" : u"DATE:";
    case CDataTable::kTypeUrl:
      return narrow ? u"BLOB:" : u"URL:";
    default:
      return with_sizes ? u"STRING(" + num(c.size) + u"):" : u"STRING:";
  }
}

std::u16string Quote(LPCWSTR text) {
  std::u16string quoted(2 * static_cast<size_t>(StrLenW(text)) + 3, u'\0');
  int closing = QuoteStringW(text, quoted.data());
  quoted.resize(static_cast<size_t>(closing) + 1);
  return quoted;
}

// Dates are sent unquoted. A date that holds a separator, a quote, a backslash or a line
// end would change the fields or lines the server reads, so such a date is quoted.
bool NeedsQuotes(LPCWSTR text) {
  for (; text && *text; ++text) {
    if (*text == u',' || *text == u'"' || *text == u'\\' || *text == u'\r' || *text == u'\n') {
      return true;
    }
  }
  return false;
}

bool Append(CTextBlockA* block, const char* bytes, size_t n) {
  const int64_t free_bytes = int64_t{block->capacity} - block->used;
  if (!block->data || free_bytes < static_cast<int64_t>(n) + 1) {
    int64_t need = int64_t{block->used} + static_cast<int64_t>(n) + 1;
    int64_t grown = int64_t{block->capacity} + std::max<int64_t>(kBlockStep, block->capacity / 2);
    int64_t capacity = std::max(need, grown);
    if (capacity > INT_MAX) return false;
    auto* data = static_cast<char*>(CoTaskMemRealloc(block->data, static_cast<SIZE_T>(capacity)));
    if (!data) return false;
    block->data = data;
    block->capacity = static_cast<int32_t>(capacity);
  }
  std::memcpy(block->data + block->used, bytes, n);
  block->used += static_cast<int32_t>(n);
  block->data[block->used] = 0;
  return true;
}

void FreeBlock(CTextBlockA* block) {
  CoTaskMemFree(block->data);
  *block = {};
}

}  // namespace

// ---- Headers ----

int CDataTable::WriteHeaderWide(BSTR* out, bool with_sizes) {
  std::u16string text;
  bool first = true;
  if (columns_.empty() || columns_[0].kind == kKindReference) {
    text = kStartEntry;
    first = false;
  }
  int entries = 0;
  for (const CColumnInfo& c : columns_) {
    if (c.kind == kKindReference) continue;
    if (!first) text += u',';
    first = false;
    text += plat::BstrView(c.id);
    text += u':';
    text += TypeWord(c, false, with_sizes);
    text += KeyWord(c.kind);
    ++entries;
  }
  text += u"\r\n";
  if (out) {
    SysFreeString(*out);
    *out = plat::AllocBstr(text);
  }
  return entries;
}

int CDataTable::WriteChangeHeader(BSTR* out) { return WriteHeaderWide(out, false); }
int CDataTable::WriteDataHeader(BSTR* out) { return WriteHeaderWide(out, true); }

int CDataTable::WriteChangeHeaderA(UINT code_page, CTextBlockA* block) {
  if (!block) return -1;
  FreeBlock(block);
  block->data = static_cast<char*>(CoTaskMemAlloc(kBlockStep));
  if (!block->data) return -1;
  block->capacity = kBlockStep;
  block->data[0] = 0;
  std::string line;
  int entries = 0;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const CColumnInfo& c = columns_[i];
    if (c.kind == kKindReference) continue;
    if (i > 0) line += ',';
    line += cptext::ToNarrow(code_page, c.id, kIdBytes);
    line += ':';
    std::u16string word = TypeWord(c, true, false) + KeyWord(c.kind);
    line.append(word.begin(), word.end());  // ASCII
    ++entries;
  }
  line += "\r\n";
  if (!Append(block, line.data(), line.size())) {
    FreeBlock(block);
    return -1;
  }
  return entries;
}

// ---- Change lines ----

// One pass of a line writer over one list.
bool CDataTable::HasUrlColumn() const {
  return std::any_of(columns_.begin(), columns_.end(), [](const CColumnInfo& c) {
    return c.type == kTypeUrl && c.kind != kKindConstant && c.kind != kKindReference;
  });
}

bool CDataTable::UrlChanged(const BYTE* row) const {
  const BYTE* copy = CopyOf(row);
  if (!copy) return false;
  for (const CColumnInfo& c : columns_) {
    if (c.type != kTypeUrl || c.kind == kKindConstant || c.kind == kKindReference || c.offset < 0) {
      continue;
    }
    if (StrICmpW(reinterpret_cast<const WCHAR*>(row + c.offset),
                 reinterpret_cast<const WCHAR*>(copy + c.offset)) != 0) {
      return true;
    }
  }
  return false;
}

// The passes of the change text, in the order the server applies them: deletes, updates,
// inserts. An update goes as one "U" line only when updates are sent as such (or the table
// has URL columns) and its files did not change; otherwise as a delete and an insert.
std::vector<CDataTable::TextPass> CDataTable::ChangePasses(int use_update) const {
  const bool e = use_update || HasUrlColumn();
  std::vector<TextPass> p;
  p.push_back({'D', ListId::kRows, true, kRowDeleted, false, 0, false});
  for (ListId l : {ListId::kRows, ListId::kFiltered}) {
    p.push_back({'D', l, false, kRowDeleted, true, 0, false});
  }
  if (e) {
    for (ListId l : {ListId::kRows, ListId::kFiltered}) {
      p.push_back({'D', l, false, kRowUpdated, true, 1, false});
    }
    for (ListId l : {ListId::kRows, ListId::kFiltered}) {
      p.push_back({'U', l, false, kRowUpdated, false, 2, false});
    }
    for (ListId l : {ListId::kRows, ListId::kFiltered}) {
      p.push_back({'I', l, false, kRowUpdated, false, 1, true});
    }
  } else {
    for (ListId l : {ListId::kRows, ListId::kFiltered}) {
      p.push_back({'D', l, false, kRowUpdated, true, 0, false});
    }
    for (ListId l : {ListId::kRows, ListId::kFiltered}) {
      p.push_back({'I', l, false, kRowUpdated, false, 0, false});
    }
  }
  for (ListId l : {ListId::kRows, ListId::kFiltered}) {
    p.push_back({'I', l, false, kRowInserted, false, 0, e});
  }
  return p;
}

std::vector<CDataTable::TextPass> CDataTable::AllRowsPasses(bool embed) const {
  return {{'I', ListId::kRows, false, -1, false, 0, embed},
          {'I', ListId::kFiltered, false, -1, false, 0, embed}};
}

void CDataTable::AppendWideLine(const TextPass& pass, const BYTE* record, std::u16string* out) {
  out->push_back(static_cast<char16_t>(pass.letter));
  for (int c = 0; c < CountColumn(); ++c) {
    const CColumnInfo& col = columns_[c];
    if (col.kind == kKindReference) continue;
    out->push_back(u',');
    const WCHAR* text = FormatCell(record, c);
    bool quoted = col.kind == kKindConstant || col.type == kTypeString || col.type == kTypeChar ||
                  col.type == kTypeUrl || (col.type == kTypeDate && NeedsQuotes(text));
    if (quoted) {
      *out += Quote(text);
    } else if (text) {
      *out += text;
    }
  }
  *out += u"\r\n";
}

CDataTable::Attachment CDataTable::FindAttachment(LPCWSTR cell, LPCWSTR display_name,
                                                  IPageControlSource* site,
                                                  std::vector<BYTE>* content,
                                                  std::u16string* type) {
  content->clear();
  type->clear();
  if (StrLenW(cell) == 0) return Attachment::kNone;
  // A bare element id (no ".", "\", "/" or ":") that is not the dataset itself names a
  // page control.
  const bool bare_id = StrFindCharW(cell, 0, u'.') < 0 && StrFindCharW(cell, 0, u'\\') < 0 &&
                       StrFindCharW(cell, 0, u'/') < 0 && StrFindCharW(cell, 0, u':') < 0;
  if (bare_id && site && StrICmpW(cell, display_name) != 0) {
    switch (site->ReadControlBuffer(cell, content)) {
      case IPageControlSource::kOutOfMemory:
        return Attachment::kOutOfMemory;
      case IPageControlSource::kFailed:
        return Attachment::kControlFailed;
      case IPageControlSource::kRead:
        *type = u"RTF";
        return content->empty() ? Attachment::kNone : Attachment::kFound;
      default:
        break;
    }
  }
  const bool share_write = owner_ && owner_->FileUploadShareWrite();
  switch (ReadAttachedFile(cell, share_write, content)) {
    case kAttachedFileCannotOpen:
      return Attachment::kFileNotOpened;
    case kAttachedFileTooLarge:
      return Attachment::kFileTooLarge;
    case kAttachedFileRead:
      break;
    default:
      return Attachment::kReadFailed;
  }
  const int dot = StrRFindCharW(cell, u'.');
  if (dot >= 0) *type = cell + dot + 1;
  return content->empty() ? Attachment::kNone : Attachment::kFound;
}

// The attachment field of a URL cell: 0xFF type 0xFF length 0xFF content 0xFF, or the
// "NULL" field when the cell brings no content. 0, or -1 / -100 as the writers answer.
int CDataTable::AppendAttachment(LPCWSTR cell, LPCWSTR display_name, IPageControlSource* site,
                                 UINT code_page, std::string* out) {
  std::vector<BYTE> content;
  std::u16string type;
  switch (FindAttachment(cell, display_name, site, &content, &type)) {
    case Attachment::kFound:
      break;
    case Attachment::kOutOfMemory:
    case Attachment::kFileTooLarge:
      return kTextOutOfMemory;
    case Attachment::kFileNotOpened:
    case Attachment::kControlFailed:
      return kTextAttachFailed;
    default:
      // No content, or a file that could not be read: the "NULL" field.
      *out += kAttachMark;
      *out += "NULL";
      *out += kAttachMark;
      *out += '0';
      *out += kAttachMark;
      *out += kAttachMark;
      return 0;
  }
  // A file's type: the text after the last "." of its name, at most 8 characters.
  if (type.empty()) type = u"NULL";
  if (type.size() > static_cast<size_t>(kTypeTextUnits)) type.resize(kTypeTextUnits);
  *out += kAttachMark;
  *out += cptext::ToNarrow(code_page, type.c_str(), kTypeTextBytes);
  *out += kAttachMark;
  *out += std::to_string(content.size());
  *out += kAttachMark;
  out->append(reinterpret_cast<const char*>(content.data()), content.size());
  *out += kAttachMark;
  return 0;
}

int CDataTable::AppendNarrowLine(const TextPass& pass, const BYTE* record, LPCWSTR display_name,
                                 IPageControlSource* site, UINT code_page, std::string* out) {
  out->push_back(pass.letter);
  for (int c = 0; c < CountColumn(); ++c) {
    const CColumnInfo& col = columns_[c];
    if (col.kind == kKindReference) continue;
    out->push_back(',');
    const WCHAR* text = FormatCell(record, c);
    if (col.type == kTypeUrl && col.kind != kKindConstant) {
      if (pass.embed) {
        if (int failed = AppendAttachment(text, display_name, site, code_page, out)) {
          return failed;
        }
      }
      continue;
    }
    bool quoted = col.kind == kKindConstant || col.type == kTypeString || col.type == kTypeChar ||
                  (col.type == kTypeDate && NeedsQuotes(text));
    // Values are not cut: a cut would lose data and could drop a closing quote.
    std::u16string value = quoted ? Quote(text) : std::u16string(text ? text : u"");
    *out += cptext::ToNarrow(code_page, value.c_str(), INT_MAX);
  }
  *out += "\r\n";
  return 0;
}

int CDataTable::WriteWideLines(const std::vector<TextPass>& passes, BSTR* out) {
  std::u16string text(plat::BstrView(out ? *out : nullptr));
  int lines = 0;
  for (const TextPass& pass : passes) {
    ForEachRow(pass, [&](const BYTE* r, int) {
      AppendWideLine(pass, r, &text);
      ++lines;
      return true;
    });
  }
  if (out) {
    SysFreeString(*out);
    *out = plat::AllocBstr(text);
  }
  return lines;
}

int CDataTable::WriteNarrowLines(const std::vector<TextPass>& passes, LPCWSTR display_name,
                                 IPageControlSource* site, UINT code_page, CTextBlockA* block) {
  if (!block) return kTextOutOfMemory;
  int lines = 0;
  int failure = 0;
  std::string line;
  for (const TextPass& pass : passes) {
    ForEachRow(pass, [&](const BYTE* r, int) {
      line.clear();
      failure = AppendNarrowLine(pass, r, display_name, site, code_page, &line);
      if (!failure && !Append(block, line.data(), line.size())) failure = kTextOutOfMemory;
      if (failure) return false;
      ++lines;
      return true;
    });
    if (failure) {
      FreeBlock(block);
      return failure;
    }
  }
  return lines;
}

int CDataTable::WriteChangeText(BSTR* out, int use_update) {
  return WriteWideLines(ChangePasses(use_update), out);
}

int CDataTable::WriteAllRowsText(BSTR* out) { return WriteWideLines(AllRowsPasses(false), out); }

int CDataTable::WriteChangeTextA(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                                 CTextBlockA* block, int use_update) {
  return WriteNarrowLines(ChangePasses(use_update), display_name, site, code_page, block);
}

int CDataTable::WriteAllRowsTextA(LPCWSTR display_name, IPageControlSource* site, UINT code_page,
                                  CTextBlockA* block) {
  return WriteNarrowLines(AllRowsPasses(true), display_name, site, code_page, block);
}

int CDataTable::ErrorRow(int line, int use_update) {
  int n = 0;
  int found = 0;
  for (const TextPass& pass : ChangePasses(use_update)) {
    bool more = ForEachRow(pass, [&](const BYTE*, int index) {
      if (++n != line) return true;
      if (pass.shadow) {
        found = 0;
      } else {
        found = pass.list == ListId::kRows ? index + 1 : ~index;
      }
      return false;
    });
    if (!more) return found;
  }
  return 0;
}

int CDataTable::ExportData(int first, int count, int include_constants, BSTR* out) {
  first = std::max(first, 1);
  const int last = static_cast<int>(std::min<int64_t>(int64_t{first} + count - 1, CountRow()));
  std::u16string text;
  int rows = 0;
  for (int i = first; i <= last; ++i) {
    const BYTE* r = rows_[i - 1];
    bool separator = false;
    for (int c = 0; c < CountColumn(); ++c) {
      const CColumnInfo& col = columns_[c];
      if (col.kind == kKindReference) continue;
      if (col.kind == kKindConstant && !include_constants) continue;
      if (separator) text += u',';
      separator = true;
      const WCHAR* value = FormatCell(r, c);
      bool quoted = col.kind == kKindConstant || col.type == kTypeString || col.type == kTypeChar ||
                    col.type == kTypeUrl || (col.type == kTypeDate && NeedsQuotes(value));
      if (quoted) {
        text += Quote(value);
      } else if (value) {
        text += value;
      }
    }
    text += u"\r\n";
    ++rows;
  }
  if (out) {
    SysFreeString(*out);
    *out = plat::AllocBstr(text);
  }
  return rows;
}
