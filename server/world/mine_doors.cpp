#include "server/world/mine_doors.h"

#include "core/error.h"
#include "core/log.h"
#include "rules/mines/entry.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"
#include "server/world/guild_war.h"

namespace ks2::server::world {

namespace {

using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

}  // namespace

bool mine_war_live() {
  return rules::mines::war_store().read([](const Json& d) {
    const auto it = d.find("live");
    return it != d.end() && it->is_object() && !it->empty();
  });
}

std::pair<bool, std::string> guild_mines_line(accounts::CharacterStore& characters,
                                              rules::guilds::GuildStore& guilds, Players& players,
                                              std::string_view identity, std::int64_t char_id, double now) {
  try {
    catch_up_war(characters, guilds, players, now);
    const std::string line =
        rules::mines::guild_mines_line(guilds, characters.record(identity, char_id), mine_war_live());
    logger()->info("the guild mines of character {}: {}", char_id, line);
    return {true, line};
  } catch (const core::Error& e) {
    logger()->error("the guild mines of character {} cannot be told: {}", char_id, e.what());
    return {false, std::string(WAR_STORE_FAILED)};
  }
}

std::optional<std::string> mine_door_refusal(accounts::CharacterStore& characters,
                                             rules::guilds::GuildStore& guilds, Players& players,
                                             std::string_view identity, std::int64_t char_id,
                                             std::int64_t map_no, double now) {
  if (rules::mines::by_map(map_no) == nullptr) return std::nullopt;
  try {
    catch_up_war(characters, guilds, players, now);
    return rules::mines::refusal_for(guilds, characters.record(identity, char_id), map_no, mine_war_live());
  } catch (const core::Error& e) {
    logger()->error("the door into mine map {} is shut for character {}: {}", map_no, char_id, e.what());
    return std::string(WAR_STORE_FAILED);
  }
}

}  // namespace ks2::server::world
