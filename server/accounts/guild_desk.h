// The guild desks' operations on the stored records: the guild store (rules/guilds) and the
// character store together. A request of the roster (accept, reject, promote, demote, remove,
// quit, hand-over), a founding, an application and a donation are worked by the guild rules
// on the guild store; a founding's and a donation's gold comes off the stored purse here, in
// one place, only once the rule succeeded (a refusal takes nothing); every character the
// request moved carries its guild and rank title on its stored record afterwards.
//
// What a character sees of the guilds (its guild state and roster, the applicants to those
// who may decide on them alone; the list of guilds open to join) is read from the stores on
// every call. All of it runs on the stores' loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "rules/common/rng.h"
#include "rules/guilds/wire.h"
#include "server/accounts/store.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::accounts {

// The id of the stored guild whose members hold `char_id`; nothing out of a guild.
std::optional<std::int64_t> guild_of_member(rules::guilds::GuildStore& guilds, std::int64_t char_id);

// The guild state (0x06/0x11) and roster (0x06/0x12) bodies as `viewer` sees them: no guild
// when it is in none; the roster's figures are the stored characters' (a member with no
// stored record shows level 1).
struct GuildView {
  core::Bytes state;
  core::Bytes roster;
  friend bool operator==(const GuildView&, const GuildView&) = default;
};
GuildView guild_view(CharacterStore& characters, rules::guilds::GuildStore& guilds, std::int64_t viewer,
                     rules::rng::Source& rng);

// The list push's body: every stored guild but the viewer's own.
core::Bytes guild_list(rules::guilds::GuildStore& guilds, std::int64_t viewer);

// Whether `guild_request` works the action (the roster's, a founding, an application, a
// donation).
bool is_desk_action(std::uint32_t action);

// What a guild request did: the rule's refusal (empty when it was done), and the characters
// whose guild state or roster it may have moved besides the asker (the target of a roster
// action).
struct GuildWork {
  std::string refusal;
  std::optional<std::int64_t> target;
  bool done() const { return refusal.empty(); }
};
// Works one desk action (is_desk_action) of the stored character on the stores: the rule
// first, then the gold of a founding (rules::guilds::FOUND_GOLD) or a donation (the request's
// amount) off the stored purse, then the guild and rank title of the asker and of the target
// on their stored records. An action it does not work is refused with its words.
GuildWork guild_request(CharacterStore& characters, rules::guilds::GuildStore& guilds,
                        std::string_view identity, std::int64_t char_id,
                        const rules::guilds::Request& request, rules::rng::Source& rng);

inline constexpr std::string_view REFUSE_NOT_A_DESK_ACTION = "That guild request is not served.";
inline constexpr std::string_view REFUSE_NO_CHARACTER = "No such character.";

}  // namespace ks2::server::accounts
