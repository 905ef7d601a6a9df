/*
 * Answers the guild mines request and judges doors into mine maps along one shared path: place the
 * war stores, then in a single hand-off to the core catch the war up, read the character's record
 * and ask the mine rule. The line a guild is told and the door it meets are thus worked out from
 * the same sources. A core::Error inside the hand-off is logged and turned into the
 * WAR_STORE_FAILED text instead of reaching the caller.
 */
#include "tools/devserver/mines.h"

#include "core/error.h"
#include "core/log.h"
#include "rules/guildwar/calendar.h"
#include "rules/mines/entry.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"
#include "tools/devserver/guild_war.h"

namespace ks2::devserver {

using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

bool mine_war_live() {
  return rules::mines::war_store().read([](const Json& d) {
    // A missing `live`, a null or an empty object all mean no war; {"live": {"round": 1}} would
    // count as one.
    const auto it = d.find("live");
    return it != d.end() && it->is_object() && !it->empty();
  });
}

std::vector<Reply> mines_answer(ServerCore& core, const StoredCharacter& who,
                                const rules::guilds::Request& request) {
  place_war_stores(core.state());
  return core.call([&] {
    try {
      catch_up_war(core, rules::guildwar::clock());
      const Json* record = core.characters().record(who.identity, who.id);
      const std::string line = rules::mines::guild_mines_line(core.guilds(), record, mine_war_live());
      logger()->info("the guild mines of character {}: {}", who.id, line);
      return std::vector<Reply>{guild_result(request, true, line)};
    } catch (const core::Error& e) {
      logger()->error("the guild mines of character {} cannot be told: {}", who.id, e.what());
      return std::vector<Reply>{guild_result(request, false, std::string(WAR_STORE_FAILED))};
    }
  });
}

std::optional<std::string> mine_door_refusal(ServerCore& core, const StoredCharacter& who,
                                             std::int64_t map_no) {
  // Any other map leaves here before a store is touched, so a failing war store cannot shut an
  // ordinary door.
  if (rules::mines::by_map(map_no) == nullptr) return std::nullopt;
  place_war_stores(core.state());
  return core.call([&]() -> std::optional<std::string> {
    try {
      catch_up_war(core, rules::guildwar::clock());
      const Json* record = core.characters().record(who.identity, who.id);
      return rules::mines::refusal_for(core.guilds(), record, map_no, mine_war_live());
    } catch (const core::Error& e) {
      logger()->error("the door into mine map {} is shut for character {}: {}", map_no, who.id, e.what());
      // Returning nullopt here would open the door.
      return std::string(WAR_STORE_FAILED);
    }
  });
}

}  // namespace ks2::devserver
