// The guild gods: the six gods a guild can hold, in their fixed order, the rows each
// grants, the fights that challenge them, the headquarters' spots their figures stand on,
// and a guild's held gods, its daily lost challenges and the two challenge refusals.
//
// A god index is a position in GODS, 0 to 5; a stored or received index outside that range
// names no god and is skipped wherever gods are read (and refused by `add_god`). A guild
// without gods is given one at random the first time they are read, and saved.
//
// KS2_GOD_FIGHTS ("war:9200,fire:0") replaces gods' fight ids, read once at the first
// use: pieces split at commas (empty ones skipped), key before the first colon, decimal
// digits after it; 0 means the god is not ready. Unknown keys, other text and numbers past
// 64 bits are skipped (the last with a warning).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

class GuildStore;

struct God {
  std::string_view key;
  std::string_view name;
  std::int64_t npc;                      // the god out in the world; a challenge quest targets it
  std::int64_t hq_npc;                   // the god's figure in the headquarters
  std::int64_t fight;                    // the authored fight a challenge starts, before any override
  std::array<std::string_view, 4> rows;  // the row keys it grants; the last may be empty
};

inline constexpr std::array<God, 6> GODS{{
    {"war", "God of War", 433, 436, 9112, {"physical", "crit_res", "berserk", "combo"}},
    {"death", "God of Death", 393, 437, 9113, {"dark", "death", "critical", "drain"}},
    {"fire", "God of Fire", 339, 438, 9114, {"fire", "frailty", "pierce", "melee_reflect"}},
    {"wisdom", "God of Wisdom", 431, 439, 9115, {"water", "sleep", "magic_reflect", ""}},
    {"judgement", "God of Judgement", 434, 440, 9116, {"light", "stun", "hit", "pierce_res"}},
    {"mystery", "God of Mystery", 432, 441, 9117, {"poison", "chaos", "dodge", "counter"}},
}};

// God key to god index.
inline const std::map<std::string_view, std::int64_t> GOD_INDEX{
    {"war", 0}, {"death", 1}, {"fire", 2}, {"wisdom", 3}, {"judgement", 4}, {"mystery", 5}};

// Map-pixel ground spots in the headquarters, in the order the gods were won: the first
// atop the pillar, then the ring.
inline constexpr std::array<std::pair<std::int64_t, std::int64_t>, 6> HQ_GOD_SPOTS{{
    {1790, 1028},
    {2223, 1162},
    {1795, 1335},
    {1367, 1162},
    {1530, 883},
    {2060, 883},
}};

inline constexpr std::int64_t GOD_QUEST = 39;
inline constexpr std::int64_t GOD_LOSSES_DAILY = 3;

extern const std::string REFUSE_GODS_ALL;       // "Every god already stands with the guild."
extern const std::string REFUSE_GODS_LEVEL;     // "The guild must reach level {level} before ..."
extern const std::string REFUSE_GODS_LOSSES;    // "The gods will not be challenged again today."
extern const std::string REFUSE_NO_CHALLENGE;   // "Your guild's leader must first ask ..."
extern const std::string REFUSE_GOD_HELD;       // "The {god} already stands with the guild."
extern const std::string REFUSE_GOD_NOT_READY;  // "The {god} is not ready to be challenged yet."

// Whether `god` is a god index (0 to 5).
bool is_god(std::int64_t god);
// The index of a god key, or nothing.
std::optional<std::int64_t> god_index(std::string_view key);
// The god's fight id after KS2_GOD_FIGHTS; nothing when it is not ready or not a god.
std::optional<std::int64_t> god_fight(std::int64_t god);
// Reads KS2_GOD_FIGHTS again at the next use (tests).
KS2_TEST_SEAM void reset_god_fights_for_tests();
// The fight overrides of one KS2_GOD_FIGHTS value, in GODS order (nothing: not ready).
std::array<std::optional<std::int64_t>, 6> parse_god_fights(std::string_view value);

// The god index whose world NPC is `npc_id`, or nothing (headquarters figures do not match).
std::optional<std::int64_t> god_of_npc(std::int64_t npc_id);
// The god the character chose for the challenge it holds (quest 39 active, its pick's
// target a god's NPC); nothing without one. `char_record` is the character store's record.
std::optional<std::int64_t> chosen_god(const core::Json& char_record);
// The row keys of the given god indices (out-of-range indices skipped).
std::set<std::string> rows_of_gods(const std::vector<std::int64_t>& gods);
// How many gods the guild may hold at its level: min(6, level + 1).
std::int64_t god_cap(const Guild& guild);
// `text` with every `{name}` replaced by `value`.
std::string fill_in(std::string text, std::string_view name, std::string_view value);

// ---- Over the store (the guild by id; an unknown guild holds no gods) ----
std::optional<std::string> challenge_refusal(GuildStore& store, std::int64_t guild_id,
                                             std::optional<double> now = std::nullopt,
                                             rng::Source* rng = nullptr);
std::optional<std::string> god_fight_refusal(GuildStore& store, std::int64_t guild_id, std::int64_t god,
                                             std::optional<double> now = std::nullopt,
                                             rng::Source* rng = nullptr);
// True when the god joined the guild; false when it held it already, when `god` is no god
// index (logged) or there is no such guild.
bool add_god(GuildStore& store, std::int64_t guild_id, std::int64_t god, rng::Source* rng = nullptr);
// The day's loss count after this loss; 0 for no such guild.
std::int64_t note_god_loss(GuildStore& store, std::int64_t guild_id,
                           std::optional<double> now = std::nullopt);

// ---- Over one stored record, inside a call of the store's edit (the guild state body
// reads a guild's gods and its day's losses here, in the one edit that builds it) ----
namespace doc {
// The held gods as stored (a guild without any gets its random one: `changed` is set).
std::vector<std::int64_t> gods_of(core::Json& record, bool& changed, rng::Source* rng = nullptr);
// The row keys the held gods grant (through gods_of, so it may give the guild its god).
std::set<std::string> god_rows(core::Json& record, bool& changed, rng::Source* rng = nullptr);
std::int64_t god_losses(const core::Json& record, std::optional<double> now = std::nullopt);
}  // namespace doc

}  // namespace ks2::rules::guilds
