/*
 * Registers parse_lines and bonus_of as the callbacks the item rules call for Holy pieces.
 */
#include "rules/holy/install.h"

#include "rules/holy/lines.h"
#include "rules/holy/wire.h"
#include "rules/items/bonus.h"

namespace ks2::rules::holy {

void install() {
  items::set_holy_lines_reader(parse_lines);
  items::set_holy_bonus(bonus_of);
}

}  // namespace ks2::rules::holy
