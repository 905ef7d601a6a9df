// The mine rule for one character, its inputs gathered: its guild (from the guild store),
// whether that guild reigns as the Guild War's champion, whether it is the developer's own
// character, and the last Mine War's winner. Also the line a guild's Secretary says about
// the two guild mines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace ks2::rules::guilds {
class GuildStore;
struct Guild;
}  // namespace ks2::rules::guilds

namespace ks2::rules::mines {

inline constexpr std::string_view MINES_NO_GUILD = "Only a guild may hold a mine";
inline constexpr std::string_view MINES_HOLDS = "{guild} holds the {mines}. Every member may go in";
inline constexpr std::string_view MINES_WAR_OPEN =
    "The Mine War is on: the {contested} is open to every guild until it ends";
inline constexpr std::string_view MINES_NONE =
    "{guild} holds no mine of its own. The {super} answers to the Guild War's champions, the {contested} to "
    "the "
    "Mine War's winners";

// The character's guild (nothing for an absent character or none) and whether it is the
// reigning Guild War champion.
std::pair<std::optional<guilds::Guild>, bool> guild_terms(guilds::GuildStore& guilds,
                                                          const core::Json* character);

// The refusal for the character (a character record, or null when absent) at a door into
// the map, or nothing. A map that is no mine is answered at once, asking no store.
std::optional<std::string> refusal_for(guilds::GuildStore& guilds, const core::Json* character,
                                       std::int64_t map_no, bool war_live = false);

// Which of the two guild mines the character's guild may enter.
std::string guild_mines_line(guilds::GuildStore& guilds, const core::Json* character, bool war_live = false);

}  // namespace ks2::rules::mines
