// Script text after conversion: the #include scanner of script, module-script and event
// text, and the script line pairing that the source-line map reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "runtime/base/path_tree.h"

// Longest file name an #include may give.
constexpr size_t kPlexoIncludeNameMax = 515;
// Script positions kept by the line pairing.
constexpr size_t kPlexoMaxLinePairs = 100;

// The loader element the scanner writes for an included file: the opening text, the file
// name, then the closing text (which the page's other loaders share).
constexpr std::u16string_view kJsLoaderOpen = u"<script language=JScript src=\"";
constexpr std::u16string_view kScriptLoaderClose = u"\"></script>";

// Rewrites each complete #include("file"); outside strings and comments to _include and
// returns the JScript loader elements of the files, in order, in *loaders.
std::u16string ScanIncludes(std::u16string_view script, std::u16string* loaders);

// Pairs the form document line of each script-producing element with the page line on which
// its script block starts.
struct PlexoLinePair {
  uint32_t form_line = 0;
  uint32_t page_line = 0;
};

class CScriptLinePairs {
 public:
  // Reads the overlap wrapper texts of the table, which the scan steps over.
  void Prepare(const CPathTree* table);
  void Reset();
  void AddSourcePosition(uint32_t line);
  void ScanOutput(std::u16string_view text);
  // False beyond the count of completed pairs.
  bool GetPair(size_t index, PlexoLinePair* pair) const;
  size_t Count() const { return completed_; }

 private:
  void OnTagName(std::u16string_view text, size_t* pos, char16_t c);

  std::vector<PlexoLinePair> pairs_;
  size_t completed_ = 0;
  uint32_t page_line_ = 0;
  std::u16string overlap_tag_;
  std::u16string overlap_rest_;  // the prefix after "<tag "
  size_t skip_length_ = 0;
  // Scanner state.
  bool in_tag_ = false;
  bool name_phase_ = false;
  bool closing_ = false;
  bool in_wrapper_ = false;
  char16_t quote_ = 0;
  std::u16string tag_name_;
  size_t skip_left_ = 0;
  size_t prefix_match_ = 0;  // characters of overlap_rest_ still to be skipped
};
