// Reading the Background text of the report control.
#include "report/engine/rep_background.h"

#include <algorithm>
#include <cstdint>

#include "common/split.h"
#include "common/str_array.h"
#include "common/wide_string.h"
#include "report/engine/rep_item.h"

namespace {

std::u16string Trimmed(LPCWSTR text) {
  std::u16string_view t = text ? std::u16string_view(text) : std::u16string_view();
  size_t b = 0, e = t.size();
  while (b < e && (t[b] == u' ' || t[b] == u'\t')) ++b;
  while (e > b && (t[e - 1] == u' ' || t[e - 1] == u'\t')) --e;
  return std::u16string(t.substr(b, e - b));
}

bool Is(const std::u16string& a, const char16_t* b) { return StrICmpW(a.c_str(), b) == 0; }

LONG PositionOf(const std::u16string& value) {
  static constexpr struct {
    const char16_t* name;
    LONG pos;
  } kPositions[] = {{u"TopLeft", kPosTopLeft},        {u"Top", kPosTop},
                    {u"TopRight", kPosTopRight},      {u"Left", kPosLeft},
                    {u"Center", kPosCenter},          {u"Right", kPosRight},
                    {u"BottomLeft", kPosBottomLeft},  {u"Bottom", kPosBottom},
                    {u"BottomRight", kPosBottomRight}};
  for (const auto& p : kPositions)
    if (Is(value, p.name)) return p.pos;
  return kPosCenter;
}

}  // namespace

void CRepBackground::Reset() {
  kind = kBackgroundNone;
  position = kPosCenter;
  colour = u"black";
  height = 66;
}

void CRepBackground::Parse(std::u16string_view text) {
  if (text.empty()) return;
  Reset();
  const std::u16string copy(text);
  CStrArray parts;
  SplitStringExW(copy.c_str(), parts, u",", 0, false, true, false);
  for (int i = 0; i < parts.GetCount(); ++i) {
    if (!parts[i]) continue;
    CStrArray pieces;
    SplitStringExW(parts[i], pieces, u"=", 0, false, true, false);
    if (pieces.GetCount() != 2) continue;
    const std::u16string key = Trimmed(pieces[0]);
    const std::u16string value = Trimmed(pieces[1]);
    if (Is(key, u"Type")) {
      kind = Is(value, u"T") ? kBackgroundText : kBackgroundImage;
    } else if (Is(key, u"Src")) {
      source = value;
    } else if (Is(key, u"Pos")) {
      position = PositionOf(value);
    } else if (Is(key, u"FontName")) {
      face = value;
    } else if (Is(key, u"FontSize")) {
      const LONG n = RepWtoi(value);
      if (n >= 0)
        height =
            static_cast<LONG>(std::min<long long>(static_cast<long long>(n) * 10 / 3, INT32_MAX));
    } else if (Is(key, u"Color")) {
      colour = value;
    }
  }
}
