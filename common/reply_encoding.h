// The encoding headers of the application server's requests and replies: "x-Encoding" names
// the text encoding, "x-BOM" the byte order of UTF-16 ("FFFE" little-endian, "FEFF"
// big-endian). One table serves the dataset's load road, which reads them, and the
// transaction, which writes them on its requests and reads them on its replies.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/types.h"
#include "platform/text/code_page.h"

// No encoding the headers name: the reply is read in the page code page.
inline constexpr LONG kReplyEncodingNone = -1;
// A packet of comma-separated UTF-16 text ("X-PacketType: QUARN-CSV"), little- and big-endian
// by its "x-BOM"; not code pages of the text converter, only marks of the reply.
inline constexpr LONG kReplyCsvUtf16LE = 1202;
inline constexpr LONG kReplyCsvUtf16BE = 1203;

struct CReplyEncodingName {
  UINT code_page;
  std::string_view encoding;  // the "x-Encoding" value
  std::string_view bom;       // the "x-BOM" value; empty when the encoding sends none
};

// The encodings, in the order the request headers are looked up.
inline constexpr CReplyEncodingName kReplyEncodingNames[] = {
    {CP_UTF7, "UTF-7", ""},
    {CP_UTF16LE, "UTF-16", "FFFE"},
    {CP_UTF16BE, "UTF-16", "FEFF"},
    {CP_UTF8, "UTF-8", ""},
};

// The code page of a reply's "x-Encoding" and "x-BOM" values, compared exactly as the server
// writes them: UTF-16 is little-endian only with "FFFE", big-endian otherwise.
// kReplyEncodingNone for an encoding the table does not name.
LONG ReplyCodePage(std::string_view encoding, std::string_view bom);
LONG ReplyCodePage(std::u16string_view encoding, std::u16string_view bom);

// The table entry that a request in that code page announces; null for none.
const CReplyEncodingName* ReplyEncodingOf(LONG code_page);
