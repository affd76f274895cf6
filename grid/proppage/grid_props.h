// The grid pages' access to the grid: IGridU is a dispatch interface, so its properties are
// read and written by name.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

namespace grid_props {

// The property's value; VT_EMPTY when the grid does not answer it.
plat::CComVariant Get(IDispatch* grid, std::u16string_view name);
bool GetBool(IDispatch* grid, std::u16string_view name);
LONG GetLong(IDispatch* grid, std::u16string_view name);
std::u16string GetText(IDispatch* grid, std::u16string_view name);
HRESULT Put(IDispatch* grid, std::u16string_view name, const plat::CComVariant& value);

}  // namespace grid_props
