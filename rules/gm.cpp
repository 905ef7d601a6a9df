#include "rules/gm.h"

namespace ks2::rules::gm {

bool is_gm_char(const core::Json& character) {
  if (!character.is_object() || character.empty()) return false;
  auto it = character.find("gm");
  return it != character.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace ks2::rules::gm
