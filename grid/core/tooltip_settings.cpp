// The ToolTip settings text: "," and ";" separate pairs, "=" a key from its value; keys are
// read without regard to case, and a word that is no key is skipped alone.
#include "grid/core/tooltip_settings.h"

#include <vector>

#include "common/colour.h"
#include "common/split.h"
#include "support/ascii.h"

namespace {

constexpr LONG kMaxMargin = 50;

std::vector<std::u16string> Tokens(const std::u16string& text, WCHAR escape, bool keep_quotes) {
  CStrArray parts;
  if (keep_quotes) {
    SplitStringExW(text.c_str(), parts, u"=;", escape, false, true, false, true);
  } else {
    SplitStringExW(text.c_str(), parts, u"=;", escape, false, true, true);
  }
  std::vector<std::u16string> out;
  for (int i = 0; i < parts.GetCount(); ++i) out.emplace_back(parts[i] ? parts[i] : u"");
  return out;
}

// Decimal digits after an optional sign; anything else reads as 0 from there.
LONG Number(std::u16string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  long long value = 0;
  for (; i < text.size() && support::IsDigit(text[i]); ++i) {
    value = std::min<long long>(value * 10 + (text[i] - u'0'), 0x7FFFFFFF);
  }
  return static_cast<LONG>(negative ? -value : value);
}

}  // namespace

void ParseToolTipSettings(std::u16string_view text, ToolTipSettings* s, ToolTipMargins* m,
                          LONG* use, std::u16string* tip_text) {
  std::u16string copy(text);
  for (char16_t& c : copy) {
    if (c == u',') c = u';';
  }
  const std::vector<std::u16string> tokens = Tokens(copy, u' ', false);
  std::vector<std::u16string> literal;
  if (tip_text) literal = Tokens(copy, u'\\', true);
  auto key_is = [](const std::u16string& key, std::u16string_view name) {
    return support::EqualNoCaseAscii(key, name);
  };
  auto truth = [](const std::u16string& value, LONG* out) {
    if (support::EqualNoCaseAscii(value, u"true")) *out = 1;
    if (support::EqualNoCaseAscii(value, u"false")) *out = 0;
  };
  size_t i = 0;
  while (i < tokens.size()) {
    const std::u16string& key = tokens[i];
    const bool has_value = i + 1 < tokens.size();
    const std::u16string value = has_value ? tokens[i + 1] : u"";
    if (key_is(key, u"use")) {
      if (use) truth(value, use);
    } else if (key_is(key, u"header")) {
      truth(value, &s->header);
    } else if (key_is(key, u"alt")) {
      truth(value, &s->alt);
    } else if (key_is(key, u"createtime")) {
      s->createtime = Number(value);
    } else if (key_is(key, u"destroytime")) {
      s->destroytime = Number(value);
    } else if (key_is(key, u"fontname")) {
      s->fontname = value.substr(0, kToolTipFaceChars);
    } else if (key_is(key, u"fontsize")) {
      s->fontsize = Number(value);
    } else if (key_is(key, u"width")) {
      s->width = Number(value);
    } else if (key_is(key, u"color") || key_is(key, u"backcolor") || key_is(key, u"edgecolor")) {
      const COLORREF colour = static_cast<COLORREF>(ParseColor(value.c_str(), TRUE));
      (key_is(key, u"color")       ? s->color
       : key_is(key, u"backcolor") ? s->backcolor
                                   : s->edgecolor) = colour;
    } else if (key_is(key, u"ttt") || key_is(key, u"tooltiptext")) {
      // Without a text buffer the key alone is skipped.
      if (!tip_text) {
        ++i;
        continue;
      }
      if (i + 1 < literal.size()) *tip_text = literal[i + 1].substr(0, kToolTipTextChars);
    } else if (key_is(key, u"topmargin") || key_is(key, u"bottommargin") ||
               key_is(key, u"leftmargin") || key_is(key, u"rightmargin")) {
      const LONG margin = Number(value);
      if (margin >= 0 && margin <= kMaxMargin) {
        (key_is(key, u"topmargin")      ? m->top
         : key_is(key, u"bottommargin") ? m->bottom
         : key_is(key, u"leftmargin")   ? m->left
                                        : m->right) = margin;
      }
    } else {
      ++i;  // no key: skipped alone, the next token is read as a key
      continue;
    }
    i += 2;
  }
}
