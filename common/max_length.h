// The length check that controls apply to property texts: a text that is too long is
// refused with a message box naming the field.
#pragma once

#include "platform/com/types.h"

// 0 when text is null or at most max characters long. Otherwise shows the box
// "<field> 길이가 <max> 이상이 될 수 없습니다." captioned "<field> SizeOver" (no owner, OK
// button) and returns 1.
int CheckMaxLength(LPCWSTR text, int max, LPCWSTR field_name);
// The same for a size: 0 when size <= max, else the box "<field> SIZE가 <max> 이상이 될 수
// 없습니다." with the same caption, and 1.
int CheckMaxSize(long long size, int max, LPCWSTR field_name);
