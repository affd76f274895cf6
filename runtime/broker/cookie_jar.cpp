// The broker's cookie jar (see cookie_jar.h).
#include "runtime/broker/cookie_jar.h"

#include <algorithm>
#include <cstdlib>

#include "support/ascii.h"

namespace {

std::string_view Trim(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

}  // namespace

std::string CBrokerCookieJar::HeaderFor(const std::string& origin) const {
  std::lock_guard hold(mutex_);
  auto it = jar_.find(origin);
  if (it == jar_.end()) return {};
  std::string out;
  for (const auto& [name, value] : it->second) {
    if (!out.empty()) out += "; ";
    out += name + "=" + value;
  }
  return out;
}

void CBrokerCookieJar::Store(const std::string& origin, std::string_view set_cookie) {
  if (set_cookie.size() > kCookieMax) return;
  // A cookie goes back out in a request header: nothing of it may end that header.
  for (char c : set_cookie)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) return;
  size_t semi = set_cookie.find(';');
  std::string_view pair = Trim(set_cookie.substr(0, semi));
  size_t eq = pair.find('=');
  if (eq == std::string_view::npos || eq == 0) return;
  std::string name(Trim(pair.substr(0, eq)));
  std::string value(Trim(pair.substr(eq + 1)));
  if (name.empty()) return;
  bool remove = false;
  for (std::string_view rest = semi == std::string_view::npos ? "" : set_cookie.substr(semi + 1);
       !rest.empty();) {
    size_t next = rest.find(';');
    std::string_view attribute = Trim(rest.substr(0, next));
    rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
    if (support::StartsWithNoCaseAscii(attribute, "max-age=") &&
        std::atol(std::string(attribute.substr(8)).c_str()) <= 0) {
      remove = true;
    }
  }
  std::lock_guard hold(mutex_);
  auto& cookies = jar_[origin];
  std::erase_if(cookies, [&](const auto& c) { return c.first == name; });
  if (!remove && cookies.size() < kCookiesPerOrigin) cookies.emplace_back(name, value);
  if (cookies.empty()) jar_.erase(origin);
}

std::string OriginKey(const CUrlParts& target) {
  std::string scheme = target.scheme;
  for (char& c : scheme) c = support::Fold(c);
  return scheme + "//" + target.host + ":" + std::to_string(target.port ? target.port : 80);
}
