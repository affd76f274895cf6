// The length check that controls apply to property texts: a text that is too long is
// refused with a message box naming the field.
#pragma once

#include "platform/com/types.h"

// 0 when text is null or at most max characters long. Otherwise shows the box
// "<field> 길이가 <max> 이상이 될 수 없습니다." captioned "<field> SizeOver" (no owner, OK
// button) and returns 1.
int CheckMaxLength(LPCWSTR text, int max, LPCWSTR field_name);
