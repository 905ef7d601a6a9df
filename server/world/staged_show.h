// The staged fight (server/combat/staged.h) as the registry of fights holds it for one
// character: `staged_show` seats the stored character in the show, its potions the battle
// engine's item use on the stored bag against an authored fight of the world's table, its
// pets the stored ones with the skills their species gives them; its end is the registry's
// settlement of a fight the engine did not play (`Fights::start_scripted`). Everything here
// runs on the stores' event loop, as the registry does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"
#include "server/accounts/store/store.h"
#include "server/combat/staged.h"
#include "server/world/fights.h"

namespace ks2::server::world {

// The figures of a stored character: those the store derives for every fight over it
// (server/accounts/character/status_page's `fight_stats`: the worn set, the rebirth path and the guild
// blessing counted) and the HP and MP it stands at, as the status page states them
// (`status_figures`), and the sheet it draws with (`rules::gm::sprite_of`).
combat::staged::Figures stored_figures(const accounts::CharacterStore& store, std::uint32_t id,
                                       const std::string& name, const core::Json& character);

// The engine's side of a restorative the staged fight plays, over the stored bag: the
// character as stored (its battle pet out) against the pack the authored fight `fight`
// rolls, the order filed as the client filed it. `staged_item_ok`: the engine's order checks
// let it be filed (every item row names a restorative the stored bag holds enough of).
// `use_staged_item`: the engine's item turn of row `row` (ROW_PLAYER, ROW_PET) on the target
// the order names, standing at `hp`, takes one out of the stored bag: what it gave back, the
// HP after it and the bag's snapshot body; nothing (logged) when the engine refused the order
// or used nothing.
bool staged_item_ok(accounts::CharacterStore& chars, rules::rng::Source& random, const Fighter& who,
                    std::int64_t fight, const combat::Order& order);
std::optional<combat::staged::ItemUsed> use_staged_item(accounts::CharacterStore& chars,
                                                        rules::rng::Source& random, const Fighter& who,
                                                        std::int64_t fight, std::uint32_t row,
                                                        const combat::Order& order, std::int32_t hp);

// The show of every blow for `who`, staged to show every blow, as the registry holds it: the
// character's casts from `skills`, its potions the engine's item use against the authored
// fight `pack`, its pets the stored ones; its waits `wait` long from `now`, its end the
// registry's settlement. Null when the character is not stored.
std::unique_ptr<ScriptedFight> staged_show(accounts::CharacterStore& chars, rules::rng::Source& random,
                                           const Fighter& who, std::int64_t pack,
                                           std::vector<combat::staged::Skill> skills,
                                           FightClock::time_point now, FightClock::duration wait);

}  // namespace ks2::server::world
