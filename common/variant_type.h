// In-place type change of a VARIANT under the controls' fixed locale, so that number text
// never depends on the user's settings.
#pragma once

#include "platform/com/variant.h"

// The locale the controls convert under: Korean with the Korean Unicode sort order.
constexpr LCID kControlConvertLocale = 0x10012;

// VariantChangeTypeEx in place with kControlConvertLocale and VARIANT_NOUSEROVERRIDE;
// returns its HRESULT.
HRESULT ChangeVariantType(VARIANT* variant, VARTYPE type);
