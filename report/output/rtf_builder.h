// The report as an RTF document (what IDataSetUBuf::GetBuffer hands out): a fixed header,
// then one picture a page in print order (the page recorded as a Windows metafile from the
// same drawing printing does, written as hexadecimal text), then the end. The text is ASCII
// without a terminating NUL, in task-allocator memory that passes to the caller.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/gdi/metafile.h"

class CQuarnRep;

// The document's first 150 bytes.
extern const std::string_view kRtfHeader;
// The picture goals in twips of an A4 page, portrait (landscape swaps them).
constexpr LONG kRtfGoalWidth = 11398;
constexpr LONG kRtfGoalHeight = 16154;

// The hexadecimal text of a metafile's bits: two lower-case digits a byte, CR LF after
// every 39th byte (2n + 2(n / 39) characters).
class CMetafileBits {
 public:
  static std::string Hex(const uint8_t* bits, size_t n);
  // The metafile's bits as hexadecimal text; false when the bits cannot be read.
  static bool GetHex(HMETAFILE metafile, std::string* hex);
};

// The picture goals of a paper (0.1 mm, as the page is laid out): A4's, scaled by the
// paper's size against A4 in the same orientation, so that every page keeps its aspect.
void RtfGoals(LONG paper_width, LONG paper_height, bool landscape, LONG* width, LONG* height);

class CRtfBuilder {
 public:
  CRtfBuilder() = default;
  ~CRtfBuilder();
  CRtfBuilder(const CRtfBuilder&) = delete;
  CRtfBuilder& operator=(const CRtfBuilder&) = delete;

  void SetRenderer(CQuarnRep* renderer) { renderer_ = renderer; }
  // 1 built, 0 failed (the text of the failed build is freed).
  int Build();
  // The text of the last build and its length; the buffer passes to the caller, who frees
  // it with CoTaskMemFree.
  LPSTR GetText(LONG* length);

 private:
  void Free();

  CQuarnRep* renderer_ = nullptr;
  char* text_ = nullptr;
  size_t length_ = 0;
};
