// What the browser's URL services tell a control about a URL: its scheme, its origin
// (scheme, host, port), its security id, its domain, and a relative URL resolved against a
// base. file: URLs carry POSIX paths; the Windows drive form ("file:///C:/a.pxm") parses too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

namespace plat::web {

// Security zones carried at the end of a security id.
constexpr DWORD URLZONE_LOCAL_MACHINE = 0;
constexpr DWORD URLZONE_INTERNET = 3;

struct UrlOrigin {
  std::u16string scheme;  // lower case, without ":"
  std::u16string host;    // lower case; empty for file:
  int port = 0;           // the scheme's default when the URL names none; 0 for file:

  // Two URLs share an origin when scheme, host and effective port all agree.
  friend bool operator==(const UrlOrigin&, const UrlOrigin&) = default;
};

// The origin of an absolute URL; none for a relative or malformed one (a scheme must be
// letters, digits, "+", "-" or "."; http and https need a host; a port must be 1 to 65535).
std::optional<UrlOrigin> GetUrlOrigin(std::u16string_view url);

// The security id of a URL: the narrow (UTF-8) text "scheme:host", with ":port" when the
// port is not the scheme's default, followed by the zone as four bytes, least significant
// first (local machine for file:, internet otherwise). Ids are binary: compare them over
// their whole length. S_OK, or E_INVALIDARG for a URL without an origin.
HRESULT GetSecurityId(std::u16string_view url, std::vector<BYTE>* id);

// The URL's domain: the host without its labels left of the last two ("www.a.com" ->
// "a.com"); a host of one or two labels and an IP address stay whole. S_OK, or E_INVALIDARG
// for a URL without a host.
HRESULT GetUrlDomain(std::u16string_view url, std::u16string* domain);

// Resolves a relative reference against a base URL (RFC 3986, with "." and ".." segments
// removed, "\" read as "/" in paths). An absolute reference comes back with its scheme in
// lower case and its path cleaned the same way (a drive given as a file: host moves into the
// path: "file://C:/a" -> "file:///C:/a"). A base without a scheme is a local path and the
// reference resolves against its folder; an empty base leaves the reference as it stands.
std::u16string CombineUrl(std::u16string_view base, std::u16string_view relative);

// True when the text begins with a scheme and ":"; a drive letter ("C:/dir", "C:\\dir") is none.
bool HasScheme(std::u16string_view url);

// Percent-decoded bytes: "%" and two hexadecimal digits become that byte; a "%" without
// them stays as it stands rather than swallowing what follows. *decoded_any (when given)
// tells whether any escape was decoded.
std::string PercentDecode(std::string_view encoded, bool* decoded_any = nullptr);

// The local path named by a file: URL: percent escapes decoded, "\" read as "/", an
// optional "localhost" host dropped. None for another scheme or a remote host.
std::optional<std::string> FileUrlPath(std::u16string_view url);

// The file: URL of an absolute local path, FileUrlPath's inverse: the bytes that would end or
// change the path as a URL ("%", "#", "?", "\"), blanks, and all but printable ASCII are
// percent-escaped.
std::string FileUrl(std::string_view path);

}  // namespace plat::web
