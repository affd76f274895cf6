// The pages the broker writes itself: the frame page that hosts a target in an inline frame
// for the page's frame provider, and the short page of an answer that reports why a request
// was not served.
#pragma once

#include <string>
#include <string_view>

#include "runtime/http/http_wire.h"

// The frame page for a request whose "?cmd=" named a kind and a frame: NOCTRL frames the
// url itself (only http(s) URLs or URLs relative to the broker, so that no script URL runs
// in the broker's origin), every other kind the broker's URL for it.
std::string FramePage(const CBrokerRequest& request, const std::string& host, int port);

// "&", "<", ">", and both quotes as character references.
std::string HtmlEscape(std::string_view text);

// The text of an error answer: the status line's words as title and heading, then the
// reason and the target, then the detail (a parser's message) when there is one, all escaped.
std::string ErrorPage(int status, std::string_view reason, std::string_view why,
                      std::string_view target, std::string_view detail = {});

// The page for a local file outside the served folder: the error page, then the folder that
// is served and a link to the index page.
std::string OutsideFolderPage(int status, std::string_view reason, std::string_view why,
                              std::string_view target, std::string_view folder,
                              std::string_view index_url);

// The page for a target the broker cannot read as a URL: what was given, what the broker
// expects, the URL that was probably meant (when one can be told) and a link to the index
// page.
std::string UrlMistakePage(int status, std::string_view reason, std::string_view why,
                           std::string_view target, std::string_view expected,
                           std::string_view suggestion, std::string_view index_url);
