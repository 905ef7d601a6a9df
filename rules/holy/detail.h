// What the Holy rules' files share inside the module: making and walking lines.
#pragma once

#include <string>
#include <string_view>

#include "rules/holy/rules.h"

namespace ks2::rules::holy::detail {

// A value as text: a text as it is, anything else as its JSON form.
std::string text_of(const Json& v);
// A new line [kind, key, value].
Json line(std::string_view kind, std::string_view key, Int value);

// The doc a bag entry carries under "holy", else the value itself.
const Json& doc_of(const Json& entry);

}  // namespace ks2::rules::holy::detail
