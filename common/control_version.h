// The Version property of the controls: the file version of the control's own module, read
// from its version resource and written as "%d,%d,%d,%d".
#pragma once

#include <string>
#include <string_view>

#include "platform/com/types.h"
#include "platform/sys/module_version.h"

// "a,b,c,d": the high and low words of the most significant file-version word, then those of
// the least significant one; no blanks.
std::u16string FormatFileVersion(const VS_FIXEDFILEINFO& info);

// The family's version routine for module_name: S_OK with a new string, or S_OK with *out
// null when the module's version resource cannot be read. E_POINTER without out.
HRESULT GetControlVersion(std::u16string_view module_name, BSTR* out);
