/*
 * Gathers what the mine rule needs to know about a character and turns the answer into a refusal
 * or a Secretary's line. guild_terms supplies the guild and the champion flag to both public
 * paths. refusal_for asks about one map for the character itself, while guild_mines_line asks the
 * same rule about the two guild mines and words the outcome.
 */
#include "rules/mines/entry.h"

#include <vector>

#include "rules/announcements.h"
#include "rules/gm.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/record.h"
#include "rules/guildwar/store.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"

namespace ks2::rules::mines {

namespace {

using announcements::fill;

// An unknown kind falls back to the first row, so the reference is valid for any input.
const Mine& row_of_kind(std::string_view kind) {
  for (const Mine& m : MINES)
    if (m.kind == kind) return m;
  return MINES[0];
}

}  // namespace

std::pair<std::optional<guilds::Guild>, bool> guild_terms(guilds::GuildStore& store,
                                                          const core::Json* character) {
  const auto champ = guildwar::champion();
  std::optional<guilds::Guild> guild;
  // An absent or empty record never reaches the guild store and counts as having no guild.
  if (character != nullptr && character->is_object() && !character->empty())
    guild = guilds::of_char(store, guilds::character_of(*character));
  // Worked out before the guild is moved into the result. Without a reigning champion or without a
  // guild the flag is false.
  const bool flag = champ && guild && guild->id == champ->guild;
  return {std::move(guild), flag};
}

std::optional<std::string> refusal_for(guilds::GuildStore& store, const core::Json* character,
                                       std::int64_t map_no, bool war_live) {
  if (by_map(map_no) == nullptr) return std::nullopt;
  const auto [guild, champion] = guild_terms(store, character);
  const bool developer = character != nullptr && gm::is_gm_char(*character);
  return refusal(map_no, champion, developer, war_live, guild ? std::optional(guild->id) : std::nullopt,
                 war_champion());
}

std::string guild_mines_line(guilds::GuildStore& store, const core::Json* character, bool war_live) {
  const auto [guild, champion] = guild_terms(store, character);
  if (!guild) return std::string(MINES_NO_GUILD);
  const Mine& super_row = row_of_kind(SUPER);
  const Mine& contested_row = row_of_kind(CONTESTED);
  // The developer flag is passed as false for both mines, so the line speaks of the guild's right
  // and not of a privilege of the character asking.
  const bool super_held = !refusal(super_row.map, champion, false, war_live, guild->id, war_champion());
  const bool contested_held =
      !refusal(contested_row.map, champion, false, war_live, guild->id, war_champion());
  const std::string super_name = "Super Mine (" + std::string(super_row.name) + ")";
  const std::string contested_name = "Contested Mine (" + std::string(contested_row.name) + ")";
  // While a war is on, an open contested mine is told as open by the war and not as a holding, so
  // it is kept out of the owned list.
  const bool open_by_war = war_live && contested_held;
  std::vector<std::string> owned;
  if (super_held) owned.push_back(super_name);
  if (contested_held && !open_by_war) owned.push_back(contested_name);
  const std::string war_open = fill(MINES_WAR_OPEN, {{"contested", contested_name}});
  if (!owned.empty()) {
    std::string mines = owned[0];
    // MINES_HOLDS already has "the" before the first name, so only later names bring their own:
    // "holds the Super Mine (...) and the Contested Mine (...)".
    for (std::size_t i = 1; i < owned.size(); ++i) mines += " and the " + owned[i];
    std::string line = fill(MINES_HOLDS, {{"guild", guild->name}, {"mines", mines}});
    if (open_by_war) line += ". " + war_open;
    return line;
  }
  if (open_by_war) return war_open;
  // Reached only when neither mine may be entered, by right or through the war.
  return fill(MINES_NONE, {{"guild", guild->name}, {"super", super_name}, {"contested", contested_name}});
}

}  // namespace ks2::rules::mines
