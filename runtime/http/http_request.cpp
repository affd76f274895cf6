// The broker's request parser: request line with its "?cmd=" parameters, header lines, the
// Referer rules that find the origin of a page's relative resources, and the body.
#include <algorithm>
#include <climits>
#include <new>

#include "platform/com/dispatch.h"
#include "runtime/http/http_client.h"

namespace {

constexpr size_t kMaxMethod = 9;
constexpr size_t kMaxVersion = 9;
constexpr size_t kMaxHeaderName = 29;
constexpr size_t kMaxWndDigits = 15;

enum class Key { kNone, kCmd, kWnd, kUrl };

bool StartsWith(std::string_view text, std::string_view prefix, bool ignore_case) {
  return ignore_case ? plat::StartsWithNoCaseAscii(text, prefix) : text.starts_with(prefix);
}

size_t FindIgnoreCase(std::string_view text, std::string_view what) {
  for (size_t i = 0; i + what.size() <= text.size(); ++i)
    if (StartsWith(text.substr(i), what, true)) return i;
  return std::string_view::npos;
}

// Keys are compared over their own length, so a leading part of a key selects it.
Key MatchKey(std::string_view key, bool ignore_case) {
  if (StartsWith("cmd", key, ignore_case)) return Key::kCmd;
  if (StartsWith("wnd", key, ignore_case)) return Key::kWnd;
  if (StartsWith("url", key, ignore_case)) return Key::kUrl;
  return Key::kNone;
}

// Kind texts are compared with regard to case over the value's own length; the first match
// in this order wins, so "SC" is SCRIPT and an empty value is PLEXO.
int32_t MatchKind(std::string_view value) {
  static constexpr std::string_view kKinds[] = {"PLEXO", "SCRIPT", "HTML", "NOCTRL",
                                                "DEFAULT_SCRIPT"};
  for (size_t i = 0; i < std::size(kKinds); ++i)
    if (StartsWith(kKinds[i], value, false)) return static_cast<int32_t>(i + 1);
  return kCmdNone;
}

// Decimal number at the start of the text (a sign allowed), saturated to 32 bits.
int64_t ParseDecimal(std::string_view text, int64_t limit) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), limit);
  return negative ? -value : value;
}

int32_t ParseWnd(std::string_view text) {
  return static_cast<int32_t>(ParseDecimal(text.substr(0, kMaxWndDigits), INT32_MAX));
}

// The "?cmd=" items of the request line, read from "cmd=" on. True when a key was named.
bool ParseParameters(std::string_view items, CBrokerRequest& r) {
  bool named = false;
  size_t pos = 0;
  while (pos < items.size()) {
    size_t eq = items.find_first_of("=;", pos);
    if (eq == std::string_view::npos) break;
    if (items[eq] == ';') {  // an item without a value
      pos = eq + 1;
      continue;
    }
    Key key = MatchKey(items.substr(pos, eq - pos), true);
    size_t value_start = eq + 1;
    if (key == Key::kUrl) {  // the url runs to the end of the target, ";" and "=" included
      named = true;
      r.url = std::string(items.substr(value_start));
      break;
    }
    size_t semi = items.find(';', value_start);
    if (key != Key::kNone) {
      named = true;
      if (semi == std::string_view::npos) break;  // a value not closed by ";" is ignored
      std::string_view value = items.substr(value_start, semi - value_start);
      if (key == Key::kCmd)
        r.kind = MatchKind(value);
      else
        r.wnd = ParseWnd(value);
    }
    pos = semi == std::string_view::npos ? items.size() : semi + 1;
  }
  return named;
}

void ParseRequestLine(std::string_view line, CBrokerRequest& r, bool& named) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  size_t blank = line.find(' ');
  r.method = std::string(line.substr(0, std::min(blank, kMaxMethod)));
  if (blank == std::string_view::npos) return;
  std::string_view after = line.substr(blank + 1);
  size_t blank2 = after.find(' ');
  std::string_view target = after.substr(0, blank2);
  if (blank2 != std::string_view::npos)
    r.version = std::string(after.substr(blank2 + 1, kMaxVersion));
  size_t cmd = FindIgnoreCase(target, "?cmd=");
  if (cmd != std::string_view::npos) {
    named = ParseParameters(target.substr(cmd + 1), r);
  } else if (!target.empty()) {
    r.url = std::string(target);
  }
}

// Header lines up to the blank line. Returns the offset of the body, or npos when the head
// did not end.
size_t ParseHeaders(std::string_view text, size_t pos, CBrokerRequest& r) {
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) return std::string_view::npos;
    std::string_view line = text.substr(pos, lf - pos);
    pos = lf + 1;
    if (line == "\r") return pos;
    if (!line.ends_with('\r')) continue;  // a bare LF ends nothing and adds nothing
    line.remove_suffix(1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == line.size()) continue;
    std::string_view name = line.substr(0, colon);
    if (name.size() > kMaxHeaderName) continue;  // refused rather than cut to another name
    std::string_view value = line.substr(colon + 1);
    if (AddHeader(r.headers, name, value) != kHttpOk) throw std::bad_alloc();
    if (name == "Content-Length")
      r.body_length = static_cast<int32_t>(std::max<int64_t>(0, ParseDecimal(value, INT32_MAX)));
  }
  return std::string_view::npos;
}

void ApplyRefererRules(CBrokerRequest& r) {
  const CHttpHeader* referer = FindHeader(r.headers, "Referer");
  if (!referer) return;
  std::string_view value = referer->value;

  // Items of the Referer's query; the last token is where the scan last started one.
  size_t question = value.find('?');
  size_t token = question == std::string_view::npos ? value.size() : question + 1;
  size_t pos = token;
  while (pos < value.size()) {
    size_t eq = value.find('=', pos);
    if (eq == std::string_view::npos) break;
    Key key = MatchKey(value.substr(token, eq - token), false);
    if (key == Key::kNone) {
      pos = eq + 1;
      continue;
    }
    token = eq + 1;
    if (key == Key::kUrl) break;
    size_t semi = value.find(';', token);
    if (key == Key::kCmd)
      r.kind = kCmdHtml;
    else
      r.wnd = ParseWnd(value.substr(token, semi - token));
    if (semi == std::string_view::npos) break;
    token = pos = semi + 1;
  }
  std::string_view last_token = value.substr(token);

  std::string_view url = r.url ? std::string_view(*r.url) : std::string_view{};
  std::string_view url_tail = url.empty() ? url : url.substr(1);
  if (r.url && (StartsWith(url_tail, "http://", true) || StartsWith(url_tail, "file://", true)))
    return;
  std::string candidate = std::string("/") + std::string(last_token) + std::string(url_tail);
  if (StartsWith(std::string_view(candidate).substr(1), "http://", true)) {
    r.url = std::move(candidate);
    return;
  }

  // A resource of a page that the broker serves: the page's own URL is in the Referer,
  // behind the broker's address.
  std::string_view page = value.empty() ? value : value.substr(1);
  std::string prefix = "http://" + BrokerHostText() + ":" + std::to_string(BrokerPort());
  if (StartsWith(page, prefix, true)) page = page.substr(std::min(page.size(), prefix.size() + 1));
  CHttpClient plain;
  CUrlParts parts;
  if (plain.ParseUrl(page, parts) != kHttpOk) return;
  CHttpClient::StripFileName(parts.path);
  std::string path(url);
  CHttpClient::ResolvePath(parts.path, path);
  std::string rebuilt = parts.scheme + "//" + parts.host;
  if (parts.port != 0 && parts.port != 80) {
    rebuilt += ':';
    rebuilt += std::to_string(parts.port);
  }
  r.url = rebuilt + path;
}

}  // namespace

int CHttpClient::ParseRequest(std::string_view input, CBrokerRequest& r) {
  r = CBrokerRequest{};
  // The broker terminates what it received with a NUL; the head ends at the first one.
  std::string_view text = input.substr(0, input.find('\0'));
  try {
    size_t line_end = text.find('\n');
    bool named = false;
    ParseRequestLine(text.substr(0, line_end), r, named);
    size_t body_at = std::string_view::npos;
    if (line_end != std::string_view::npos) body_at = ParseHeaders(text, line_end + 1, r);

    r.parameter_flag = (named && r.kind != kCmdNone && r.wnd != 0) ? 1 : 0;
    if (!r.parameter_flag) ApplyRefererRules(r);

    if (!r.parameter_flag && r.url && r.url->starts_with('/')) r.url->erase(0, 1);
    if (r.body_length > 0) {
      // Never more than what arrived after the head.
      size_t available = body_at == std::string_view::npos ? 0 : input.size() - body_at;
      size_t take = std::min(available, static_cast<size_t>(r.body_length));
      if (take > 0) r.body = std::string(input.substr(body_at, take));
      r.body_length = static_cast<int32_t>(take);
    }
  } catch (const std::bad_alloc&) {
    r = CBrokerRequest{};
    return kHttpOutOfMemory;
  }
  return r.url ? kHttpOk : kHttpNoTarget;
}
