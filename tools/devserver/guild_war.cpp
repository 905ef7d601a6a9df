/*
 * Tells the Guild War's and the Mine War's rules where in the state folder their stores are kept.
 */
#include "tools/devserver/guild_war.h"

#include <string>

#include "rules/guildwar/store.h"
#include "rules/mines/war.h"

namespace ks2::devserver {

void place_war_stores(const std::filesystem::path& state) {
  rules::guildwar::place(state / std::string(WAR_STORE_FILE));
  rules::mines::place_war(state / std::string(MINE_WAR_STORE_FILE));
}

}  // namespace ks2::devserver
