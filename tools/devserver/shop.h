// The development character's growth on the character store: the Gold Ingots and free
// attribute points a development character is handed once, at its first entry (its talent
// is the starting balance every new character holds). The ingot push is the request
// layer's, read from the stored record. The status and skill tables, the point-buys,
// the Upgrade clicks, the Item Mall and the rebirth are the request layer's
// (server/serve/handlers/growth.cpp). The skill rows of the practice fight and of the
// development pets (`DevSkill`, `skill_row`) are kept here too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "server/accounts/store/store.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

struct StoredCharacter;

// What a development character is handed at its first entry.
inline constexpr std::int64_t DEV_GOLD_INGOTS = 500;
inline constexpr std::int64_t DEV_FREE_POINTS = 10;
// The record member that marks a character handed them.
inline constexpr std::string_view GROWTH_FIELD = "dev_growth";

struct DevSkill {
  std::uint32_t id = 0;
  std::uint32_t rank = 1;
  std::uint32_t side = 0;
  std::string name;
  std::uint32_t level = 1;
  std::uint32_t invested = 0;
  std::uint32_t targets = 1;  // how many fighters one cast reaches
};

// One 84-byte skill row: what the next Upgrade costs, how many it reaches, the MP a cast
// takes (dev_mp_cost) and the talent poured and needed.
std::uint32_t dev_mp_cost(const DevSkill& s);
void skill_row(core::ByteWriter& w, const DevSkill& s, std::uint32_t talent, std::uint32_t gold,
               std::uint32_t threshold);

// The practice fight's table of the development class: Spark (an enemy), Mend (an ally),
// Ward (the caster) and Arc (three enemies at once).
std::vector<DevSkill> dev_character_skills();

// Hands `who` the development Gold Ingots and free points once, and with `practice_skills`
// (the development account's characters) the development class's skills at their practice
// levels and the trainer's tier; false when there is no such character or it had them
// already. Saves.
bool seed_growth(server::accounts::CharacterStore& store, const StoredCharacter& who, bool practice_skills);

}  // namespace ks2::devserver
