// The broker's own pages (see frame_page.h).
#include "runtime/broker/frame_page.h"

#include "support/ascii.h"

namespace {

constexpr std::string_view kAgencyObject =
    "<object id=\"_agency_\" classid=\"CLSID:A088C94F-CFE1-43E4-963E-FB46E521259F\"></object>";

bool SafeFrameUrl(std::string_view url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  size_t colon = url.find(':');
  size_t stop = url.find_first_of("/?#");
  if (colon == std::string_view::npos || (stop != std::string_view::npos && stop < colon))
    return true;
  return support::StartsWithNoCaseAscii(url, "http:") ||
         support::StartsWithNoCaseAscii(url, "https:");
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FramePage(const CBrokerRequest& request, const std::string& host, int port) {
  std::string url = request.url.value_or("");
  std::string src;
  if (request.kind == kCmdNoCtrl) {
    src = SafeFrameUrl(url) ? url : "about:blank";
  } else {
    src = "http://" + host + ":" + std::to_string(port) + "/" + url;
  }
  std::string page;
  page += "<html>\r\n<head>\r\n";
  page += std::string(kAgencyObject) + "\r\n<script>_agency_.RegFrameProvider('" +
          std::to_string(request.wnd) + "')</script>\r\n";
  page +=
      "<script lang=javascript>\r\n"
      "function FrameInitialize(pt)\r\n"
      "{\r\n"
      "try {pt.frame = frame; pt.opener=opener; _agency_.Window2=pt.window;}\r\n"
      "catch(e) {alert(e + ':FrameInitialize(' + pt.window.location.href + ')');}\r\n"
      "}\r\n"
      "</script>\r\n"
      "</head>\r\n";
  page += "<body scroll=no leftmargin=0 rightmargin=0 topmargin=0 bottommargin=0>\r\n";
  page += "<iframe src='" + HtmlEscape(src) + "' width=100% height=100%>\r\n";
  page += "</body>\r\n</html>";
  return page;
}

std::string ErrorPage(int status, std::string_view reason, std::string_view why,
                      std::string_view target, std::string_view detail) {
  const std::string title = std::to_string(status) + " " + HtmlEscape(reason);
  std::string page = "<html><head><title>" + title + "</title></head><body><h1>" + title +
                     "</h1>\r\n<p>" + HtmlEscape(why);
  if (!target.empty()) page += ": <code>" + HtmlEscape(target) + "</code>";
  page += "</p>";
  if (!detail.empty()) page += "\r\n<pre>" + HtmlEscape(detail) + "</pre>";
  page += "</body></html>\r\n";
  return page;
}

std::string OutsideFolderPage(int status, std::string_view reason, std::string_view why,
                              std::string_view target, std::string_view folder,
                              std::string_view index_url) {
  std::string page = ErrorPage(status, reason, why, target);
  page.erase(page.rfind("</body>"));
  page += "\r\n<p>The broker serves the files of the folder <code>" + HtmlEscape(folder) +
          "</code>. The <a href=\"" + HtmlEscape(index_url) +
          "\">index page</a> lists the form documents the broker serves.</p></body></html>\r\n";
  return page;
}

std::string UrlMistakePage(int status, std::string_view reason, std::string_view why,
                           std::string_view target, std::string_view expected,
                           std::string_view suggestion, std::string_view index_url) {
  const std::string title = std::to_string(status) + " " + HtmlEscape(reason);
  std::string page = "<html><head><title>" + title + "</title></head><body><h1>" + title +
                     "</h1>\r\n<p>" + HtmlEscape(why) + ": <code>" + HtmlEscape(target) +
                     "</code></p>\r\n<p>" + HtmlEscape(expected) + "</p>\r\n";
  if (!suggestion.empty()) {
    page += "<p>Perhaps you meant <a href=\"" + HtmlEscape(suggestion) + "\">" +
            HtmlEscape(suggestion) + "</a></p>\r\n";
  }
  page += "<p>The <a href=\"" + HtmlEscape(index_url) +
          "\">index page</a> lists the form documents the broker serves.</p></body></html>\r\n";
  return page;
}
