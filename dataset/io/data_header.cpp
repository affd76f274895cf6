// Column declarations: the attribute table of a data header and its application to a table.
#include "dataset/io/data_header.h"

#include <algorithm>
#include <charconv>

#include "common/split.h"
#include "common/str_array.h"
#include "dataset/table/data_table.h"
#include "platform/com/bstr.h"
#include "platform/text/code_page.h"
#include "support/ascii.h"

namespace {

constexpr size_t kMaxConstantValueLength = 6143;

bool StartsWithI(std::string_view text, std::string_view prefix) {
  return support::StartsWithNoCaseAscii(text, prefix);
}

// The number after the first "(" (not the first character) up to ")" or the end; -1 when
// there is none. (p.s) gives p, and s through `second`.
int32_t SizeOf(std::string_view attribute, int32_t* second = nullptr) {
  size_t open = attribute.find('(');
  if (open == std::string_view::npos || open == 0) return -1;
  std::string_view inner = attribute.substr(open + 1);
  inner = inner.substr(0, inner.find(')'));
  int32_t first = 0;
  auto [end, ec] = std::from_chars(inner.data(), inner.data() + inner.size(), first);
  if (ec != std::errc()) first = 0;
  if (second) {
    *second = -1;
    std::string_view rest(end, inner.data() + inner.size() - end);
    if (!rest.empty() && rest.front() == '.') {
      int32_t s = 0;
      if (std::from_chars(rest.data() + 1, rest.data() + rest.size(), s).ec == std::errc()) {
        *second = s;
      }
    }
  }
  return std::clamp<int32_t>(first, 0, 1 << 30);
}

std::vector<std::string> Split(std::string_view text, const char* delims, char escape) {
  const std::string copy(text);
  CStrArray parts;
  SplitStringA(copy.c_str(), parts, delims, escape, false, true, false);
  std::vector<std::string> out;
  for (int i = 0; i < parts.GetCount(); ++i) {
    LPCSTR part = parts.GetAtA(i);
    out.emplace_back(part ? part : "");
  }
  return out;
}

std::string Trim(std::string_view s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

std::u16string Wide(std::string_view text, UINT code_page, size_t limit) {
  std::u16string wide = plat::text::ToUtf16(text, code_page);
  if (wide.size() > limit) wide.resize(limit);
  return wide;
}

}  // namespace

CColumnDecl ParseColumnDecl(std::string_view text, bool reset_text_size) {
  CColumnDecl decl;
  const size_t colon = text.find(':');
  decl.id = std::string(text.substr(0, colon));
  if (colon == std::string_view::npos) return decl;
  std::string_view rest = text.substr(colon + 1);
  while (true) {
    const size_t next = rest.find(':');
    const std::string_view a = rest.substr(0, next);
    int32_t n = SizeOf(a);
    if (StartsWithI(a, "str")) {
      decl.type = CDataTable::kTypeString;
      if (n >= 0)
        decl.size = n;
      else if (reset_text_size)
        decl.size = 255;
    } else if (StartsWithI(a, "char")) {
      decl.type = CDataTable::kTypeChar;
      if (n >= 0)
        decl.size = n;
      else if (reset_text_size)
        decl.size = 255;
    } else if (StartsWithI(a, "url")) {
      decl.type = CDataTable::kTypeUrl;
      decl.size = kUrlColumnSize;
    } else if (StartsWithI(a, "bigint")) {
      decl.type = CDataTable::kTypeBigInt;
      decl.size = n >= 0 ? n : 20;
    } else if (StartsWithI(a, "int")) {
      decl.type = CDataTable::kTypeInt;
      decl.size = n >= 0 ? n : 20;
    } else if (StartsWithI(a, "dec")) {
      int32_t scale = -1;
      n = SizeOf(a, &scale);
      decl.type = CDataTable::kTypeDecimal;
      decl.size = n >= 0 ? n : 20;
      decl.decimals = n >= 0 && scale >= 0 ? scale : 0;
    } else if (StartsWithI(a, "date")) {
      decl.type = CDataTable::kTypeDate;
      decl.size = 8;
    } else if (StartsWithI(a, "keyvalue")) {
      if (decl.kind == 0) decl.kind = CDataTable::kKindKeyValue;
    } else if (StartsWithI(a, "notnull")) {
      decl.kind = CDataTable::kKindNotNull;
    } else if (StartsWithI(a, "ref")) {
      decl.kind = CDataTable::kKindReference;
    } else if (StartsWithI(a, "const")) {
      decl.kind = CDataTable::kKindKeyValue;
    } else if (StartsWithI(a, "sequence")) {
      decl.kind = CDataTable::kKindSequence;
    }
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return decl;
}

std::vector<CColumnDecl> ParseHeaderLine(std::string_view line, bool reset_text_size) {
  std::vector<CColumnDecl> decls;
  for (const std::string& item : Split(line, ",", ' ')) {
    decls.push_back(ParseColumnDecl(item, reset_text_size));
  }
  return decls;
}

bool AddDeclaredColumn(CDataTable& table, const CColumnDecl& decl, UINT code_page,
                       bool add_column) {
  plat::CComBSTR id(Wide(decl.id, code_page, kMaxColumnIdLength));
  if (decl.kind == CDataTable::kKindKeyValue || decl.kind == CDataTable::kKindSequence) {
    table.AddKey(id, 1);
  }
  if (!add_column) return true;
  return table.AddColumn(id, decl.type, decl.kind, decl.size, decl.decimals) >= 0;
}

int AddConstantKeys(CDataTable& table, std::string_view items, UINT code_page) {
  int added = 0;
  for (const std::string& item : Split(items, ",", '\\')) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    plat::CComBSTR name(
        Wide(Trim(std::string_view(item).substr(0, eq)), code_page, kMaxColumnIdLength));
    const std::u16string value =
        Wide(Trim(std::string_view(item).substr(eq + 1)), code_page, kMaxConstantValueLength);
    if (table.AddConstColumn(name, value.c_str()) >= 0) ++added;
  }
  return added;
}
