// The page background of a report: a text watermark or an image at one of nine places,
// read from the control's Background text ("Type=T, Src=Draft, Pos=Center, FontSize=30,
// Color=red"). The renderer draws it before the bands of every page.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"

// Background kinds and positions.
constexpr LONG kBackgroundNone = 0;
constexpr LONG kBackgroundImage = 1;
constexpr LONG kBackgroundText = 2;
enum BackgroundPos : LONG {
  kPosBottomRight = 0,
  kPosCenter = 1,
  kPosTop = 2,
  kPosBottom = 3,
  kPosLeft = 4,
  kPosRight = 5,
  kPosTopLeft = 6,
  kPosTopRight = 7,
  kPosBottomLeft = 8,
};

struct CRepBackground {
  LONG kind = kBackgroundNone;
  LONG position = kPosCenter;
  std::u16string source;  // the image source, or the text
  std::u16string face;
  std::u16string colour = u"black";
  LONG height = 66;  // logical units: FontSize n gives n * 10 / 3

  // The reset values read before every non-empty text; the source and face stay.
  void Reset();
  // Reads a Background text. An empty text changes nothing; otherwise the settings are
  // reset and each "key=value" part between commas applies (keys and the Type and Pos values
  // compared with A-Z folded; parts without exactly one "=" are ignored). A negative
  // FontSize is ignored rather than read as a huge height.
  void Parse(std::u16string_view text);
};
