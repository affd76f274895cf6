// The error text an input or list control shows to script in ErrorMsg (and announces with
// OnError): its tagged message for the code page and the detail of the case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/types.h"

// ControlErrorText ("[<tag>-<id>] " and the message), then a line break and `detail` when
// there is one, the whole cut at `limit` characters.
std::u16string ControlErrorMessage(std::string_view tag, LONG id, UINT code_page,
                                   std::u16string_view detail, size_t limit);
