// Script text after conversion: the #include scanner that turns each complete include line
// into a call of the page's _include function with a loader element ahead of the script, and
// the pairing of form document lines with the page lines where script blocks start.
#include "runtime/convert/script_scan.h"

#include <algorithm>

#include "runtime/convert/map_table.h"
#include "runtime/convert/markup_scan.h"
#include "support/ascii.h"

namespace {

using support::Fold;
using support::IsBlank;

}  // namespace

// ---- The include scanner ---------------------------------------------------------------

std::u16string ScanIncludes(std::u16string_view script, std::u16string* loaders) {
  std::u16string out(script);
  constexpr std::u16string_view kWord = u"#include";
  const size_t n = script.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = script[i];
    if (c == u'\'' || c == u'"') {
      for (++i; i < n && script[i] != c; ++i) {
        if (script[i] == u'\\') ++i;
      }
      ++i;
      continue;
    }
    if (c == u'/' && i + 1 < n && script[i + 1] == u'/') {
      while (i < n && script[i] != u'\n') ++i;
      continue;
    }
    if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
      size_t close = script.find(u"*/", i + 2);
      i = close == std::u16string_view::npos ? n : close + 2;
      continue;
    }
    if (c == u'#' && script.substr(i, kWord.size()) == kWord) {
      size_t j = i + kWord.size();
      while (j < n && IsBlank(script[j])) ++j;
      bool complete = j < n && script[j] == u'(';
      std::u16string name;
      if (complete) {
        ++j;
        while (j < n && IsBlank(script[j])) ++j;
        complete = j < n && (script[j] == u'"' || script[j] == u'\'');
      }
      if (complete) {
        const char16_t quote = script[j++];
        size_t end = script.find(quote, j);
        complete = end != std::u16string_view::npos && end - j <= kPlexoIncludeNameMax;
        if (complete) {
          name = std::u16string(script.substr(j, end - j));
          j = end + 1;
          complete = j + 1 < n && script[j] == u')' && script[j + 1] == u';';
          j += 2;
        }
      }
      if (!complete) break;  // the first incomplete #include ends the scan
      out[i] = u'_';
      if (loaders) {
        *loaders += kJsLoaderOpen;
        AppendQuoteEscaped(*loaders, name);
        *loaders += kScriptLoaderClose;
      }
      i = j;
      continue;
    }
    ++i;
  }
  return out;
}

// ---- Script line pairing ---------------------------------------------------------------

void CScriptLinePairs::Prepare(const CPathTree* table) {
  overlap_tag_.clear();
  overlap_rest_.clear();
  skip_length_ = 0;
  if (!table) return;
  const WCHAR* prefix = FindPlexMapString(*table, u"/PLEXOS/DEFINE", u"ZORF_LAP_PREFIX");
  const WCHAR* suffix = FindPlexMapString(*table, u"/PLEXOS/DEFINE", u"ZORF_LAP_SUFFIX");
  if (!prefix || !suffix) return;
  std::u16string_view p(prefix);
  std::u16string_view s(suffix);
  if (p.size() < 2) return;
  size_t blank = p.find_first_of(u" \t", 1);
  std::u16string_view tag =
      p.substr(1, blank == std::u16string_view::npos ? p.size() - 1 : blank - 1);
  for (char16_t c : tag) overlap_tag_.push_back(Fold(c));
  if (blank != std::u16string_view::npos) overlap_rest_ = std::u16string(p.substr(blank + 1));
  // The scan stops at the ">" of the closing tag; the rest of the suffix is stepped over,
  // less a line break at its very end, which counts as page text.
  size_t closing = overlap_tag_.size() + 3;
  size_t skip = s.size() > closing ? s.size() - closing : 0;
  for (size_t k = 0; k < 2 && k < s.size(); ++k) {
    char16_t c = s[s.size() - 1 - k];
    if ((c == u'\r' || c == u'\n') && skip > 0) --skip;
  }
  skip_length_ = skip;
}

void CScriptLinePairs::Reset() {
  pairs_.clear();
  completed_ = 0;
  page_line_ = 0;
  in_tag_ = name_phase_ = closing_ = in_wrapper_ = false;
  quote_ = 0;
  tag_name_.clear();
  skip_left_ = 0;
  prefix_match_ = 0;
}

void CScriptLinePairs::AddSourcePosition(uint32_t line) {
  if (pairs_.size() >= kPlexoMaxLinePairs) return;  // more positions are not kept
  pairs_.push_back({line, 0});
}

bool CScriptLinePairs::GetPair(size_t index, PlexoLinePair* pair) const {
  if (index >= completed_) return false;
  if (pair) *pair = pairs_[index];
  return true;
}

void CScriptLinePairs::OnTagName(std::u16string_view text, size_t* pos, char16_t c) {
  name_phase_ = false;
  if (!closing_ && tag_name_ == u"script" && (c == u' ' || c == u'>' || c == u'\t')) {
    if (completed_ < pairs_.size()) pairs_[completed_++].page_line = page_line_;
    return;
  }
  if (!overlap_tag_.empty() && tag_name_ == overlap_tag_) {
    if (!closing_ && IsBlank(c)) {
      // The wrapper starts when the rest of the prefix follows.
      std::u16string_view rest = text.substr(*pos + 1);
      std::u16string_view want = overlap_rest_;
      size_t n = std::min(rest.size(), want.size());
      if (rest.substr(0, n) == want.substr(0, n)) {
        in_wrapper_ = true;
        prefix_match_ = want.size();
      }
    } else if (closing_ && c == u'>' && in_wrapper_) {
      in_wrapper_ = false;
      in_tag_ = false;
      skip_left_ = skip_length_;
    }
  }
}

void CScriptLinePairs::ScanOutput(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Line feeds count wherever they stand, also inside attribute values and skipped text.
    if (c == u'\n') ++page_line_;
    if (skip_left_ > 0) {
      --skip_left_;
      continue;
    }
    if (prefix_match_ > 0) {
      // The rest of the overlap prefix: its ">" closes the wrapper's start tag.
      if (--prefix_match_ == 0) in_tag_ = false;
      continue;
    }
    if (!in_tag_) {
      if (c == u'<') {
        in_tag_ = name_phase_ = true;
        closing_ = false;
        quote_ = 0;
        tag_name_.clear();
      }
      continue;
    }
    if (quote_) {
      if (c == quote_) quote_ = 0;
      continue;
    }
    if (name_phase_) {
      if (c == u'/' && tag_name_.empty() && !closing_) {
        closing_ = true;
        continue;
      }
      if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'_' ||
          (c >= u'0' && c <= u'9')) {
        tag_name_.push_back(Fold(c));
        continue;
      }
      OnTagName(text, &i, c);
      if (!in_tag_ || prefix_match_ > 0) continue;
    }
    if (c == u'"' || c == u'\'') {
      quote_ = c;
    } else if (c == u'>') {
      in_tag_ = false;
    }
  }
}
