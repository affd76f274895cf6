// The settings of saving report pages as image files, and the two texts that script gives
// them: the SaveToFileENV key=value list ("filename=c:\\out\\rep.jpg;filetype=bmp;bpp=24")
// and the page list of the dialog ("3,1,1-2,5-").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"

// The page list keeps the length its edit holds.
constexpr size_t kMaxPagesToSave = 1023;

struct CSaveSettings {
  std::u16string fileName;
  int fileType = 0;  // 0 JPEG, 1 BMP
  int quality = 80;
  int bitsPerPixel = 8;  // 1, 8, 16, 24 (another value shows and saves as 8)
  int pagesPerFile = 1;  // 0: all pages in one file
  std::u16string pagesToSave = u"All";
  int sizeType = 1;  // 1 resolution, 2 predefine, 3 userdefine
  int userWidth = 0;
  int userHeight = 0;

  // Applies a SaveToFileENV text: tokens split on "=" and ";" (spaces outside quotes
  // dropped, quotes removed) read as key, value pairs; an unknown key takes only itself, so
  // its value is read as the next key.
  void ApplyText(std::u16string_view text);
};


// The 0-based pages of a page list over page_count pages, in the order given, duplicates
// kept: items split on ",", each a page n or a range a-b (b empty: to the last page). 1, or
// 0 with the message that refuses the list (a page above the last, one below the first, a
// range whose start is above its end).
int ParsePageList(std::u16string_view text, LONG page_count, std::vector<LONG>* pages,
                  std::u16string* message);
