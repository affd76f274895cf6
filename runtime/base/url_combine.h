// URL combination for the runtime's host objects: a relative URL resolved against a base as
// the platform's URL combination does it (RFC 3986 reference resolution), and the origin
// (scheme, host and port) of a URL.
#pragma once

#include <string>
#include <string_view>

// The absolute form of `url` against `base`. An absolute URL (a scheme of two or more
// letters) comes back as it stands; an empty base leaves the URL unchanged. "\" counts as
// "/" in paths, as the platform's file URLs allow.
std::u16string CombineUrl(std::u16string_view base, std::u16string_view url);

// "scheme://host[:port]" in lower case (the default port of http and https dropped), or
// empty when the URL has no scheme. Two URLs share an origin when these texts are equal.
std::u16string UrlOrigin(std::u16string_view url);
