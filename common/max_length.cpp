// The length check of property texts and its message box.
#include "common/max_length.h"

#include <string>

#include "common/wide_string.h"
#include "platform/sys/prompt.h"

namespace {

// The box's text and caption buffers hold 255 and 127 characters.
constexpr size_t kMaxMessage = 255;
constexpr size_t kMaxCaption = 127;

// Cuts text to at most limit units without leaving half of a surrogate pair at the end.
void CutTo(std::u16string& text, size_t limit) {
  if (text.size() <= limit) return;
  text.resize(limit);
  if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
}

std::u16string Decimal(int value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

namespace {

// Shows "<field><middle><max> 이상이 될 수 없습니다." captioned "<field> SizeOver" and gives 1.
int SizeOverBox(LPCWSTR field_name, std::u16string_view middle, int max) {
  std::u16string name = field_name ? field_name : u"";
  std::u16string message =
      name + std::u16string(middle) + Decimal(max) + u" 이상이 될 수 없습니다.";
  std::u16string caption = name + u" SizeOver";
  CutTo(message, kMaxMessage);
  CutTo(caption, kMaxCaption);
  MessageBoxW(nullptr, message.c_str(), caption.c_str(), MB_OK);
  return 1;
}

}  // namespace

int CheckMaxLength(LPCWSTR text, int max, LPCWSTR field_name) {
  if (!text || StrLenW(text) <= max) return 0;
  return SizeOverBox(field_name, u" 길이가 ", max);  // "%s 길이가 %i 이상이 될 수 없습니다."
}

int CheckMaxSize(long long size, int max, LPCWSTR field_name) {
  if (size <= max) return 0;
  return SizeOverBox(field_name, u" SIZE가 ", max);  // "%s SIZE가 %i 이상이 될 수 없습니다."
}
