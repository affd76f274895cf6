// Result lines, server errors and result documents of reply frames.
#include "dataset/io/reply_frames.h"

#include <expat.h>

#include <cstdlib>

#include "common/split.h"
#include "common/str_array.h"
#include "platform/text/code_page.h"
#include "support/ascii.h"

std::vector<std::u16string> ResultLineFields(const std::u16string& line) {
  CStrArray parts;
  SplitStringExW(line.c_str(), parts, u",", u'\\', true, true, true);
  std::vector<std::u16string> out;
  for (int i = 0; i < parts.GetCount(); ++i) {
    LPCWSTR p = parts.GetAt(i);
    out.emplace_back(p ? p : u"");
  }
  return out;
}

bool DecodeReplyText(std::span<const uint8_t> payload, LONG reply_encoding, UINT page_code_page,
                     std::u16string* text) {
  text->clear();
  if (reply_encoding == CP_UTF16BE || reply_encoding == CP_UTF7) return false;
  if (reply_encoding == CP_UTF16LE) {
    for (size_t i = 2; i + 1 < payload.size(); i += 2) {
      text->push_back(static_cast<char16_t>(payload[i] | (payload[i + 1] << 8)));
    }
    return true;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(payload.data()), payload.size());
  *text = plat::text::ToUtf16(bytes, reply_encoding == CP_UTF8 ? CP_UTF8 : page_code_page);
  return true;
}

bool SplitResultLines(const std::u16string& text, std::vector<std::u16string>* lines) {
  lines->clear();
  if (text.empty() || text.back() != u'\n') return false;
  // Empty lines are kept: split by hand at each line feed outside quotes, as the splitter
  // with quotes honoured and kept does.
  std::u16string line;
  char16_t quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (quote) {
      if (c == u'\\' && i + 1 < text.size()) {
        line += c;
        line += text[++i];
        continue;
      }
      if (c == quote) quote = 0;
      line += c;
    } else if (c == u'\\') {
      continue;
    } else if (c == u'\n') {
      lines->push_back(std::move(line));
      line.clear();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
      line += c;
    } else if (c != u'\r') {
      line += c;
    }
  }
  if (!line.empty()) lines->push_back(std::move(line));
  return lines->size() < 2 || !(*lines)[1].empty();
}

CResultEvaluation EvaluateResultLines(const std::vector<std::u16string>& lines, bool fold_case) {
  CResultEvaluation e;
  const std::vector<std::u16string> f =
      lines.size() > 1 ? ResultLineFields(lines[1]) : std::vector<std::u16string>();
  if (f.empty()) {
    e.error = 53991;
    return e;
  }
  if (f.size() < 3) {
    e.error = 50074;
    return e;
  }
  const bool is_result = fold_case ? support::EqualNoCaseAscii(f[0], u"Result") : f[0] == u"Result";
  if (!is_result) return e;  // nothing is set, and the load ends as failed
  const std::vector<std::u16string> next =
      lines.size() > 2 ? ResultLineFields(lines[2]) : std::vector<std::u16string>();
  if (f[1] != u"0") {
    if (next.empty()) {
      e.error = 53991;
    } else if (next.size() < 3) {
      e.error = 50074;
    } else {
      e.error = 50015;
      e.detail = u"[" + next[0] + u"-" + next[1] + u"] " + next[2];
    }
    return e;
  }
  e.success = true;
  if (next.size() >= 3) {
    e.has_code = true;
    std::string digits(next[1].begin(), next[1].end());
    e.code = static_cast<LONG>(std::strtol(digits.c_str(), nullptr, 10));
    e.message = next[2];
  } else if (lines.size() > 2) {
    e.success = false;
    e.error = 50074;
  }
  return e;
}

bool IsWellFormedXml(const std::u16string& text) {
  const std::string utf8 = plat::text::FromUtf16(text, CP_UTF8);
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return false;
  const bool ok = XML_Parse(parser, utf8.data(), static_cast<int>(utf8.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}
