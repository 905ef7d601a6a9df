// The intro's title movie in an install: a plain file at the install's top, beside the
// folder of packs (never a pack member).
#pragma once

#include <string_view>

namespace ks2::rules::install::movie {

inline constexpr std::string_view TITLE_MOVIE = "system/title.avi";

}  // namespace ks2::rules::install::movie
