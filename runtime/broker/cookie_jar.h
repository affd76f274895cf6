// The cookies of the origins the broker fetches from, kept by the broker instead of the
// browser: every origin reaches the browser under the broker's own address, so cookies that
// the browser kept would go to every origin alike.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/http/http_wire.h"

// Cookies kept per origin, and the longest "Set-Cookie" value kept.
constexpr size_t kCookiesPerOrigin = 64;
constexpr size_t kCookieMax = 4096;

class CBrokerCookieJar {
 public:
  // The "Cookie" value for the origin: its cookies as "name=value" joined by "; ".
  std::string HeaderFor(const std::string& origin) const;
  // One "Set-Cookie" value: "name=value" and attributes; Max-Age of 0 or less removes it.
  // Values longer than kCookieMax, without a name, or with control bytes are ignored.
  void Store(const std::string& origin, std::string_view set_cookie);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> jar_;
};

// The jar's key of a target: lower-case scheme, "//", host, ":" and port (80 when none).
std::string OriginKey(const CUrlParts& target);
