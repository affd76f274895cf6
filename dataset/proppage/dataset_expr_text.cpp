// The dataset page's DataID, GroupExpr, SortExpr and SubsumExpr texts.
#include "dataset/proppage/dataset_expr_text.h"

#include "support/ascii.h"

namespace {

size_t FindNoCase(std::u16string_view text, std::u16string_view pattern) {
  for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    if (support::EqualNoCaseAscii(text.substr(i, pattern.size()), pattern)) return i;
  }
  return std::u16string_view::npos;
}

std::vector<std::u16string> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    pieces.emplace_back(text.substr(start, at == std::u16string_view::npos ? at : at - start));
    if (at == std::u16string_view::npos) return pieces;
    start = at + 1;
  }
}

std::u16string Join(const std::vector<std::u16string>& pieces, std::u16string_view separator) {
  std::u16string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) text += separator;
    text += pieces[i];
  }
  return text;
}

// A level: digits and signs only, with a value from 1 to 9999.
bool IsLevel(std::u16string_view text) {
  if (text.empty()) return false;
  long value = 0;
  bool negative = false, digits = false;
  for (char16_t c : text) {
    if (c == u'-') {
      negative = !negative;
    } else if (support::IsDigit(c)) {
      digits = true;
      value = value * 10 + (c - u'0');
      if (value > 9999) return false;
    } else if (c != u'+') {
      return false;
    }
  }
  if (negative) value = -value;
  return digits && value >= 1 && value <= 9999;
}

}  // namespace

bool ParseDataSetUrl(std::u16string_view text, DataSetUrl* url) {
  // The first marker of either form: "?quarn_dataid4" begins with "?quarn_dataid", so a
  // "?quarn_dataid4" inside a later value is never taken for the marker.
  size_t mark = FindNoCase(text, u"?quarn_dataid");
  if (mark == std::u16string_view::npos) return false;
  std::u16string_view address = text.substr(0, mark);
  std::u16string_view query = text.substr(mark + 1);
  const bool scheme = support::StartsWithNoCaseAscii(address, u"http://");
  size_t slash = address.find(u'/', scheme ? 7 : 0);
  if (slash != std::u16string_view::npos) {
    url->server = std::u16string(address.substr(0, slash));
    url->agent = std::u16string(address.substr(slash + 1));
  } else {
    url->server.clear();
    url->agent.clear();
  }
  size_t amp = query.find(u'&');
  std::u16string_view head = query.substr(0, amp);
  size_t eq = head.find(u'=');
  std::u16string_view key = head.substr(0, eq);
  url->key = support::EqualNoCaseAscii(key, u"quarn_dataid4") ? 0 : 1;
  url->service_id = eq == std::u16string_view::npos ? u"" : std::u16string(head.substr(eq + 1));
  url->variables.clear();
  if (amp == std::u16string_view::npos) return true;
  for (const std::u16string& piece : Split(query.substr(amp + 1), u'&')) {
    size_t at = piece.find(u'=');
    url->variables.emplace_back(piece.substr(0, at),
                                at == std::u16string::npos ? u"" : piece.substr(at + 1));
  }
  return true;
}

std::optional<std::u16string> ComposeDataSetUrl(const DataSetUrl& url) {
  if (url.server.empty() || url.agent.empty() || url.service_id.empty()) return std::nullopt;
  std::u16string text = url.server + u"/" + url.agent + u"?" +
                        (url.key == 0 ? u"quarn_dataid4" : u"quarn_dataid") + u"=" + url.service_id;
  for (const auto& [id, value] : url.variables) {
    if (id.empty()) break;
    text += u"&" + id + u"=" + value;
  }
  return text;
}

bool ParseGroupExpr(std::u16string_view text, GroupExpr* expr) {
  std::vector<std::u16string> parts = Split(text, u',');
  if (parts.size() != 3) return false;
  expr->y_columns = parts[0].empty() ? std::vector<std::u16string>{} : Split(parts[0], u':');
  expr->group_column = parts[1];
  expr->x_columns = parts[2].empty() ? std::vector<std::u16string>{} : Split(parts[2], u':');
  return true;
}

std::u16string ComposeGroupExpr(const GroupExpr& expr) {
  return Join(expr.y_columns, u":") + u"," + expr.group_column + u"," + Join(expr.x_columns, u":");
}

bool ParseSortExpr(std::u16string_view original, std::vector<SortKey>* keys) {
  std::u16string text;
  for (char16_t c : original) {
    if (!support::IsSpace(c)) text += c;
  }
  if (text.find_first_of(u"+-") == std::u16string::npos) return false;
  keys->clear();
  size_t start = text.find_first_of(u"+-");
  while (start != std::u16string::npos) {
    size_t next = text.find_first_of(u"+-", start + 1);
    std::u16string_view entry = std::u16string_view(text).substr(
        start, next == std::u16string::npos ? std::u16string::npos : next - start);
    keys->push_back({entry[0] == u'-', std::u16string(entry.substr(1))});
    start = next;
  }
  return true;
}

std::u16string ComposeSortExpr(const std::vector<SortKey>& keys) {
  std::u16string text;
  for (const SortKey& key : keys) text += (key.descending ? u"-" : u"+") + key.column;
  return text;
}

SubsumExpr ParseSubsumExpr(std::u16string_view text) {
  SubsumExpr expr;
  if (text.size() >= 5 && support::EqualNoCaseAscii(text.substr(0, 5), u"total")) {
    expr.total = true;
    text = text.size() >= 6 ? text.substr(6) : std::u16string_view();
  }
  if (text.empty()) return expr;
  for (const std::u16string& entry : Split(text, u',')) {
    std::vector<std::u16string> pieces = Split(entry, u':');
    SubsumLevel level;
    if (pieces.size() > 1 && IsLevel(pieces[0])) {
      level.level = pieces[0];
      pieces.erase(pieces.begin());
    } else if (pieces.size() == 1 && IsLevel(pieces[0])) {
      level.level = pieces[0];
      pieces.clear();
    }
    level.columns = Join(pieces, u":");
    expr.levels.push_back(std::move(level));
  }
  return expr;
}

std::u16string ComposeSubsumExpr(const SubsumExpr& expr) {
  std::u16string text = expr.total ? u"total," : u"";
  for (size_t i = 0; i < expr.levels.size(); ++i) {
    if (i) text += u",";
    const SubsumLevel& level = expr.levels[i];
    if (level.level.empty()) {
      text += level.columns;
    } else {
      text += level.columns.empty() ? level.level : level.level + u":" + level.columns;
    }
  }
  return text;
}
