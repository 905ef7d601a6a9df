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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "rules/common/rng.h"
#include "rules/guilds/record.h"
#include "rules/guilds/wire.h"
#include "server/accounts/store/crossings.h"
#include "server/accounts/store/store.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::accounts {

// The id of the stored guild whose members hold `char_id`; nothing out of a guild.
std::optional<std::int64_t> guild_of_member(rules::guilds::GuildStore& guilds, std::int64_t char_id);

// What the guild rules read of the stored character `id` (its guild as the guild store's
// members hold it, not the record's lazy `guild`); nothing for one with no stored record.
std::optional<rules::guilds::Character> guild_character(CharacterStore& characters,
                                                        rules::guilds::GuildStore& guilds, std::int64_t id);

// A change that moved something of the character's (gold, an item) into a guild, written in
// order before its answer: the character's record (the giving side) with a note of the
// crossing on the store's journal first, then the guild store on disk with the crossing's
// token, then the note dropped (store_crossings.h), so that a stop between the two writes is
// settled at the next start and never leaves the gift on both sides or on neither. `given`
// says what the record gave (its purse's change, its bag before the change). A record that
// cannot be written puts the guild store back as `guilds_before` and calls `give_back`; a
// guild store that cannot be written (its store puts the change back) calls `give_back` and
// writes the character again. The refusal (REFUSE_NOT_WRITTEN), or nothing when both are
// written.
std::optional<std::string> written_giver_first(CharacterStore& characters, rules::guilds::GuildStore& guilds,
                                               std::string_view identity, std::int64_t char_id,
                                               const Json& guilds_before, CrossingSide given,
                                               const std::function<void()>& give_back);

// The stored character's guild and rank title brought in line with the guild store; nothing
// for one with no stored record.
void mark_member(CharacterStore& characters, rules::guilds::GuildStore& guilds, std::int64_t id);

// The guild `guild_id` taken off the guild store by the guild rules' disband, and each of
// its former members brought in line with that (mark_member: no guild, no rank title). The
// former members' ids, or nothing when no such guild is stored. The caller writes both
// stores and tells the members in play their titles.
std::optional<std::vector<std::int64_t>> disband_guild(CharacterStore& characters,
                                                       rules::guilds::GuildStore& guilds,
                                                       std::int64_t guild_id);

// Whether a character is in play (on the server: the players in play).
using InPlay = std::function<bool(std::int64_t char_id)>;

// The guild state (0x06/0x11) and roster (0x06/0x12) bodies as `viewer` sees them: no guild
// when it is in none; the roster's figures are the stored characters' (a member with no
// stored record shows level 1), each one's offline figure 0 while `in_play` holds for it,
// else the seconds since its guild last saw it, and the rebirths of the reborn in the
// roster's tail.
struct GuildView {
  core::Bytes state;
  core::Bytes roster;
  friend bool operator==(const GuildView&, const GuildView&) = default;
};
GuildView guild_view(CharacterStore& characters, rules::guilds::GuildStore& guilds, std::int64_t viewer,
                     rules::rng::Source& rng, const InPlay& in_play);

// The info block (0x06/0x10) as `viewer` sees its guild; the no-guild block out of one.
core::Bytes guild_info(rules::guilds::GuildStore& guilds, std::int64_t viewer);

// The list push's body: every stored guild but the viewer's own.
core::Bytes guild_list(rules::guilds::GuildStore& guilds, std::int64_t viewer);

// Whether `guild_request` works the action (the roster's, a founding, an application, a
// donation, the head's raise of the guild's level, a member's choice of blessing).
bool is_desk_action(std::uint32_t action);

// What a guild request did: the rule's refusal (empty when it was done), and the characters
// whose guild state or roster it may have moved besides the asker (the target of a roster
// action).
struct GuildWork {
  std::string refusal;
  std::optional<std::int64_t> target;
  // Those told of the asker's new application (the guild's approvers) and the line they
  // are told; empty but for a done application.
  std::vector<std::int64_t> notify;
  std::string notice;
  bool done() const { return refusal.empty(); }
};
// Works one desk action (is_desk_action) of the stored character on the stores: the rule
// first, then the gold of a founding (rules::guilds::FOUND_GOLD) or a donation (the request's
// amount) off the stored purse, then the guild and rank title of the asker and of the target
// on their stored records. An action it does not work is refused with its words.
GuildWork guild_request(CharacterStore& characters, rules::guilds::GuildStore& guilds,
                        std::string_view identity, std::int64_t char_id,
                        const rules::guilds::Request& request, rules::rng::Source& rng);

// A moderator's guild command line (`verb` and its `rest` as the chat rules cut them):
// "warexp" with "Guild [N]" sets the named guild's War EXP to N, or without N tells it;
// "service" with "Name [N]" sets the named member's spendable Service Rate to N, or
// without N tells it, the member's rank and whether it founded the guild. The System line
// that answers the moderator; nothing for a verb that is no guild command. Each change is
// logged with the moderator's id.
std::optional<std::string> guild_command(CharacterStore& characters, rules::guilds::GuildStore& guilds,
                                         std::int64_t moderator, std::string_view verb,
                                         std::string_view rest);

inline constexpr std::string_view NOTICE_APPLIED = "{name} asks to join {guild}.";
inline constexpr std::string_view WAREXP_USAGE = "Usage: /warexp Guild [N]";
inline constexpr std::string_view SERVICE_USAGE = "Usage: /service Name [N]";
inline constexpr std::string_view NO_GUILD_NAMED = "There is no guild named {name}.";
inline constexpr std::string_view IN_NO_GUILD = "{name} is in no guild.";
inline constexpr std::string_view WAREXP_SET = "{guild}'s War EXP is now {n}.";
inline constexpr std::string_view WAREXP_IS = "{guild}'s War EXP is {n}.";
inline constexpr std::string_view SERVICE_SET = "{name}'s Service Rate in {guild} is now {n}.";
inline constexpr std::string_view SERVICE_IS = "{name}'s Service Rate in {guild} is {n} ({rank}{founder}).";

inline constexpr std::string_view REFUSE_NOT_A_DESK_ACTION = "That guild request is not served.";
inline constexpr std::string_view REFUSE_NO_CHARACTER = "No such character.";

}  // namespace ks2::server::accounts
