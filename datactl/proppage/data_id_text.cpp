// The image set page's DataID texts.
#include "datactl/proppage/data_id_text.h"

#include "support/ascii.h"

namespace {

size_t FindNoCase(std::u16string_view text, std::u16string_view pattern) {
  for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    if (support::EqualNoCaseAscii(text.substr(i, pattern.size()), pattern)) return i;
  }
  return std::u16string_view::npos;
}

// The codes the builder writes, and the characters they stand for.
struct Code {
  std::u16string_view text;
  char16_t c;
};
constexpr Code kCodes[] = {{u"%26", u'&'}, {u"%3D", u'='}, {u"%25", u'%'}};

const Code* CodeAt(std::u16string_view text, size_t at) {
  for (const Code& code : kCodes) {
    if (support::EqualNoCaseAscii(text.substr(at, code.text.size()), code.text)) return &code;
  }
  return nullptr;
}

}  // namespace

std::u16string EncodeDataIdValue(std::u16string_view value) {
  std::u16string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    if (c == u'&') {
      out += u"%26";
    } else if (c == u'=') {
      out += u"%3D";
    } else if (c == u'%' && CodeAt(value, i)) {
      out += u"%25";  // only a "%" that would read back as a code
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string DecodeDataIdValue(std::u16string_view value) {
  std::u16string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (const Code* code = value[i] == u'%' ? CodeAt(value, i) : nullptr) {
      out += code->c;
      i += code->text.size() - 1;
    } else {
      out += value[i];
    }
  }
  return out;
}

bool SplitImageSetDataID(std::u16string_view text, DataIdParts* parts) {
  // The first marker of either form: "?quarn_dataid4" begins with "?quarn_dataid", so a
  // "?quarn_dataid4" inside a later value is never taken for the marker.
  size_t mark = FindNoCase(text, u"?quarn_dataid");
  if (mark == std::u16string_view::npos) return false;
  std::u16string_view address = text.substr(0, mark);
  std::u16string_view query = text.substr(mark + 1);

  size_t scheme = FindNoCase(address, u"http://");
  size_t from = scheme == std::u16string_view::npos ? 0 : scheme + 7;
  size_t slash = address.find(u'/', from);
  if (slash != std::u16string_view::npos) {
    parts->server = std::u16string(address.substr(0, slash));
    parts->agent = std::u16string(address.substr(slash + 1));
  }

  size_t amp = query.find(u'&');
  std::u16string_view head = query.substr(0, amp);
  size_t eq = head.find(u'=');
  if (eq == std::u16string_view::npos) return false;
  parts->parameter = std::u16string(head.substr(0, eq));
  parts->service_id = DecodeDataIdValue(head.substr(eq + 1));
  parts->variables.clear();
  while (amp != std::u16string_view::npos) {
    query = query.substr(amp + 1);
    amp = query.find(u'&');
    std::u16string_view piece = query.substr(0, amp);
    size_t first = piece.find(u'=');
    if (first == std::u16string_view::npos ||
        piece.find(u'=', first + 1) != std::u16string_view::npos) {
      return false;
    }
    parts->variables.emplace_back(DecodeDataIdValue(piece.substr(0, first)),
                                  DecodeDataIdValue(piece.substr(first + 1)));
  }
  return true;
}

std::optional<std::u16string> BuildImageSetDataID(const DataIdParts& parts) {
  std::u16string text;
  bool none = parts.server.empty() && parts.agent.empty() && parts.service_id.empty();
  if (!none) {
    if (parts.server.empty() || parts.agent.empty() || parts.parameter.empty() ||
        parts.service_id.empty()) {
      return std::nullopt;
    }
    text = parts.server + u"/" + parts.agent + u"?" + parts.parameter + u"=" +
           EncodeDataIdValue(parts.service_id);
  }
  for (const auto& [name, value] : parts.variables) {
    if (name.empty() || value.empty()) break;
    text += u"&" + EncodeDataIdValue(name) + u"=" + EncodeDataIdValue(value);
  }
  return text;
}
