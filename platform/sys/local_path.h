// A path as a page or a user gives it, with "\" or "/" between names, as a file name of this
// system: UTF-8 with "/" between names.
#pragma once

#include <string>
#include <string_view>

namespace plat {

std::string LocalPath(std::u16string_view path);

}  // namespace plat
