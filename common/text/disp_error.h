// The texts of dispatch errors, which a control reports as the detail of its error 50044 when
// a call by name on a peer fails.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/com/types.h"

// The error id under which dispatch failures are reported.
inline constexpr long kDispatchErrorId = 50044;

// The owning control's error setter: error id and detail text.
using ErrorSetter = std::function<void(long id, std::u16string_view detail)>;

// The English text of a DISP_E_ result; "Unknown Error!" for any other result.
std::u16string DispErrorMessage(HRESULT result);
// Reports the text through the owner's error setter with the id 50044.
void DispErrorText(const ErrorSetter& owner, HRESULT result);
