// Reading and writing the grid's properties by name.
#include "grid/proppage/grid_props.h"

namespace grid_props {

plat::CComVariant Get(IDispatch* grid, std::u16string_view name) {
  plat::CComVariant value;
  if (grid) plat::DispatchCallByName(grid, name, DISPATCH_PROPERTYGET, {}, &value);
  return value;
}

bool GetBool(IDispatch* grid, std::u16string_view name) {
  plat::CComVariant value = Get(grid, name);
  plat::CComVariant as_bool;
  return SUCCEEDED(VariantChangeType(&as_bool, &value, 0, VT_BOOL)) &&
         as_bool.boolVal != VARIANT_FALSE;
}

LONG GetLong(IDispatch* grid, std::u16string_view name) {
  plat::CComVariant value = Get(grid, name);
  plat::CComVariant as_long;
  return SUCCEEDED(VariantChangeType(&as_long, &value, 0, VT_I4)) ? as_long.lVal : 0;
}

std::u16string GetText(IDispatch* grid, std::u16string_view name) {
  plat::CComVariant value = Get(grid, name);
  plat::CComVariant as_text;
  if (FAILED(VariantChangeType(&as_text, &value, 0, VT_BSTR)) || !as_text.bstrVal) return {};
  return std::u16string(plat::BstrView(as_text.bstrVal));
}

HRESULT Put(IDispatch* grid, std::u16string_view name, const plat::CComVariant& value) {
  if (!grid) return E_POINTER;
  return plat::DispatchCallByName(grid, name, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

}  // namespace grid_props
