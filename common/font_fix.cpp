// The font fix of pages in a Unicode code page.
#include "common/font_fix.h"

#include "common/msg_resource.h"
#include "common/wide_string.h"

int FixFontDescriptionForUnicodeCodePage(UINT code_page, LOGFONTW* description) {
  if (!IsUnicodeCodePage(code_page) || !description) return 0;
  if (StrICmpW(description->lfFaceName, u"3 of 9 Barcode") == 0 ||
      StrICmpW(description->lfFaceName, u"Tahoma") == 0) {
    return 0;
  }
  StrNCopyW(description->lfFaceName, u"Tahoma", LF_FACESIZE - 1);
  return 1;
}

int FixFontForUnicodeCodePage(UINT code_page, HFONT* font) {
  if (!IsUnicodeCodePage(code_page) || !font || !*font) return 0;
  LOGFONTW description;
  if (GetObjectW(*font, sizeof description, &description) != sizeof description) return 0;
  if (!FixFontDescriptionForUnicodeCodePage(code_page, &description)) return 0;
  HFONT replacement = CreateFontIndirectW(&description);
  if (!replacement) return 0;
  DeleteObject(*font);
  *font = replacement;
  return 1;
}
