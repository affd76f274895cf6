// In-place VARIANT type change under the controls' fixed locale.
#include "common/variant_type.h"

HRESULT ChangeVariantType(VARIANT* variant, VARTYPE type) {
  if (!variant) return E_INVALIDARG;
  return VariantChangeTypeEx(variant, variant, kControlConvertLocale, VARIANT_NOUSEROVERRIDE, type);
}
