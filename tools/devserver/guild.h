// The development world's guilds, on the server's guild store (guilds.json in its state
// folder, reached through ServerCore::call). A store that holds no guild is seated once:
// "Amberwatch", headed by the development account's first character, with four members
// and one applicant waiting, and two guilds open to join, headed by townsfolk. From then
// on the store is the one truth: every request changes it and a restart keeps it.
//
// A conversation's DevGuild works the character's guild requests with the guild rules on
// that store: the roster's (accept, reject, promote, demote, remove, quit, hand-over), a
// founding, an application and a donation (the gold taken off the stored character after
// the rule has succeeded). Each is answered by the guild result (the rules' refusal, or
// done), then the state and the roster as they stand; the information request by the
// state and the roster; the list by the stored guilds but the character's own; the war's
// requests by DevWar (guild_war.h), the mines' by mines.h. Every other character in play
// whose state or roster a request changed (a member accepted, removed, promoted or demoted,
// a hand-over, the guild disbanded, an applicant for the head) gets its own at its next
// tick, through the characters-in-play book (friends.h); so does every member in play when
// a quest pays the guild Guild EXP, and every other member in play is sent the Guild Bank
// as it stands after a member's move in it (store_bag.h). Whether the
// character may ask the clerk or the Secretary at all is the NPC gate's (services.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"
#include "rules/guilds/record.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "tools/devserver/core.h"
#include "tools/devserver/guild_war.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::string_view DEV_GUILD_NAME = "Amberwatch";

// Seats the development guilds with `head` at the head of Amberwatch when the guild store
// holds no guild; whether it did.
bool seat_dev_guilds(ServerCore& core, const Hero& head);

// The id of the stored guild whose members hold `char_id`; nothing out of a guild.
std::optional<std::int64_t> member_guild(rules::guilds::GuildStore& store, std::int64_t char_id);

// What each character in play but `except` sees of the guilds now, by character id: its
// guild state and roster (the applicants to the head alone). On the core's loop.
using GuildViews = std::map<std::int64_t, std::vector<Reply>>;
GuildViews guild_views(ServerCore& core, rules::rng::Source& rng,
                       std::optional<std::int64_t> except = std::nullopt);
// Leaves its state and roster waiting, through the characters-in-play book, for each
// character in play but `except` whose view differs from the one it had `before`. On the
// core's loop.
void tell_guild_views(ServerCore& core, rules::rng::Source& rng, const GuildViews& before,
                      std::optional<std::int64_t> except = std::nullopt);

// A quest's Guild EXP for the stored guild the character record's member is in: the
// guild's id, or nothing out of a guild. Every character in play whose guild state or
// roster it moved (the guild's Guild EXP, the member's Service Rate) is sent its own, the
// earner too. On the core's loop.
std::optional<std::int64_t> grant_guild_exp(ServerCore& core, const core::Json& character,
                                            std::int64_t amount);

// The Guild Bank's state push of guild `guild` (nothing: no guild, an empty bank) with an
// answer code, open or not for the one it is sent to. On the core's loop.
Reply guild_bank_push(ServerCore& core, std::optional<std::int64_t> guild, std::uint32_t code, bool open);
// Leaves the Guild Bank of guild `guild` as it stands now waiting for every member of it in
// play but `by`, the one whose move changed it (and whose visit holds the bank: it shows
// closed to the others). On the core's loop.
void tell_guild_bank(ServerCore& core, std::int64_t guild, std::int64_t by);

class DevGuild {
 public:
  DevGuild(ServerCore& core, StoredCharacter who) : core_(core), who_(std::move(who)) {}
  DevGuild(const DevGuild&) = delete;
  DevGuild& operator=(const DevGuild&) = delete;

  // The state and the roster as the character sees them (the applicants to the head alone).
  std::vector<Reply> pushes();
  // The answer to a guild request; nothing for an action the development server does not
  // play.
  std::optional<std::vector<Reply>> handle(const rules::guilds::Request& request);

  std::optional<std::int64_t> guild_id();
  // The character's own Guild War: its requests, its pushes, where it stands.
  DevWar& war() { return war_; }

 private:
  // On the core's loop.
  rules::guilds::Character character(std::int64_t id);
  // The state and the roster as `viewer` sees them.
  std::vector<Reply> pushes_of(std::int64_t viewer);
  std::string worked(const rules::guilds::Request& request);

  ServerCore& core_;
  StoredCharacter who_;
  DevWar war_{core_, who_};
  rules::rng::Pcg64Source rng_{7};
};

}  // namespace ks2::devserver
