// A guild's life: founding, applications and the head's decision on them, the moves on
// the ladder of ranks, removing and quitting (the last member's quit disbands), handing
// the guild on, and disbanding.
//
// Every rule tests first and changes nothing on a refusal; a refusal is returned as the
// text the player is shown, never thrown. A success returns a copy of the changed guild
// (taken before it was erased, where the rule disbanded it) and asks for one save. The
// character's own side (its gold, `guild` field and rank title) is the caller's: after
// `found` it takes FOUND_GOLD and makes the founder Guild Master; after an acceptance, a
// Soldier; after a move, the new rank's title; after `remove`, `quit` and `disband`, no
// guild.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

class GuildStore;

inline constexpr std::int64_t FOUND_LEVEL = 50;
inline constexpr std::int64_t FOUND_GOLD = 10'000'000;
inline constexpr std::int64_t JOIN_LEVEL = 30;

extern const std::string REFUSE_IN_GUILD;            // "You are already in a guild."
extern const std::string REFUSE_LEVEL_FOUND;         // "You must be level 50 to found a guild."
extern const std::string REFUSE_GOLD_FOUND;          // "Founding a guild costs 10,000,000 gold."
extern const std::string REFUSE_NAME;                // "A guild's name is 2 to 12 letters."
extern const std::string REFUSE_NAME_TAKEN;          // "That name is taken."
extern const std::string REFUSE_LEVEL_JOIN;          // "You must be level 30 to join a guild."
extern const std::string REFUSE_NO_GUILD;            // "There is no such guild."
extern const std::string REFUSE_APPLIED;             // "You have already applied there."
extern const std::string NOT_IN_GUILD;               // "Not in a guild"
extern const std::string REFUSE_NOT_HEAD;            // "Only the guild's leader may do that."
extern const std::string REFUSE_NOT_APPLICANT;       // "That character has not applied."
extern const std::string REFUSE_APPLICANT_IN_GUILD;  // "That character is already in a guild."
extern const std::string REFUSE_NO_RIGHT;            // "Your rank does not allow that."
extern const std::string REFUSE_SELF;                // "Not on yourself."
extern const std::string REFUSE_NOT_MEMBER;          // "That character is not in your guild."
extern const std::string REFUSE_HEAD_TARGET;         // "The leader's rank is not yours to change."
extern const std::string REFUSE_TOP;                 // "That member cannot be promoted further."
extern const std::string REFUSE_BOTTOM;              // "That member cannot be demoted further."
extern const std::string REFUSE_HEAD_QUIT;           // "Transfer the guild's leadership before you leave it."

// A rule's answer: the changed guild, or the refusal text.
struct Outcome {
  std::optional<Guild> guild;
  std::string refusal;
  bool ok() const { return guild.has_value(); }
};
// `quit`'s answer also says whether the leaving emptied and disbanded the guild.
struct QuitOutcome {
  std::optional<Guild> guild;
  std::string refusal;
  bool disbanded = false;
  KS2_TEST_SEAM bool ok() const { return guild.has_value(); }
};

// Founds a guild named `name` (stored cleaned) with `ch` as its Guild Master, its first
// god drawn from `rng`; the founder's applications elsewhere are withdrawn. `now` is
// seconds since the epoch (the current time when nothing).
Outcome found(GuildStore& store, const Character& ch, std::string_view name, rules::rng::Source& rng,
              std::optional<double> now = std::nullopt);
// Files the character's application to a guild (any number of guilds at once).
Outcome apply(GuildStore& store, const Character& ch, std::int64_t guild_id,
              std::optional<double> now = std::nullopt);
// The head accepts (a new Soldier, with a returning member's old donation balance) or
// rejects an applicant. An applicant who is by now a member of any guild is refused and
// loses every application: one character is never in two guilds. An acceptance always
// withdraws the applicant's other applications.
Outcome decide(GuildStore& store, const Character& head, std::int64_t applicant_id, bool accept,
               const std::optional<Character>& applicant = std::nullopt,
               std::optional<double> now = std::nullopt);

// One rung up (to Commander at most); the head alone.
Outcome promote(GuildStore& store, const Character& actor, std::int64_t target_id);
// One rung down (to Soldier at most); the head, or a Commander on a member below it.
Outcome demote(GuildStore& store, const Character& actor, std::int64_t target_id);
// Out of the guild, the donation balance kept on `departed`; the head alone.
Outcome remove(GuildStore& store, const Character& actor, std::int64_t target_id);
// Hands the guild to another member, who leads as Leader; the old head drops to Commander.
Outcome transfer(GuildStore& store, const Character& head, std::int64_t target_id);
// Leaves the guild (the head only as its last member, which disbands it).
QuitOutcome quit(GuildStore& store, const Character& ch);
// Takes the guild off the store, one save; the ids of its members, in stored order, for the
// caller to strip (`devserver admin disband`). Nothing when there is no such guild. No log line.
std::optional<std::vector<std::int64_t>> disband(GuildStore& store, std::int64_t guild_id);

// The member's donation balance, when above 0, onto the guild record's `departed` map.
void stash_balance(core::Json& record, std::int64_t char_id);
// A new member entry, joined and last seen at `now` (whole seconds).
core::Json member_entry(std::string_view name, std::int64_t rank, std::int64_t now);
// The whole seconds of `now`, or of the current time when nothing.
std::int64_t whole_seconds(std::optional<double> now);

}  // namespace ks2::rules::guilds
