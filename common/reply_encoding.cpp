// The encoding headers of requests and replies.
#include "common/reply_encoding.h"

#include <string>

namespace {

// An ASCII copy of a header value; empty when it holds anything else (it matches no name).
std::string Ascii(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c > 0x7F) return {};
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace

LONG ReplyCodePage(std::string_view encoding, std::string_view bom) {
  for (const CReplyEncodingName& e : kReplyEncodingNames) {
    if (e.encoding != encoding) continue;
    if (e.code_page == CP_UTF16LE && bom != e.bom) continue;
    return static_cast<LONG>(e.code_page);
  }
  return kReplyEncodingNone;
}

LONG ReplyCodePage(std::u16string_view encoding, std::u16string_view bom) {
  return ReplyCodePage(Ascii(encoding), Ascii(bom));
}

const CReplyEncodingName* ReplyEncodingOf(LONG code_page) {
  for (const CReplyEncodingName& e : kReplyEncodingNames) {
    if (static_cast<LONG>(e.code_page) == code_page) return &e;
  }
  return nullptr;
}
