// What a war week's results give: the Guild War reward each character who fought may claim
// once a week, for the furthest step a guild it fought for reached (read from the guild
// noted on the match when the character entered it, never its guild of today), and the
// Guild Shop's rules: the rows a guild's lifetime War EXP opens, and the War Fighter
// Potions' limit per account and war week.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/guildwar/bracket.h"

namespace ks2::rules::guildwar {

// The steps, lowest first.
enum class Step { entered, quarter, semi, champion };
// "entered", "quarter", "semi", "champion".
std::string_view step_key(Step s);
std::int64_t reward_gold(Step s);
// The Contribution of the step: 1,000 for the champion, 0 for every other.
std::int64_t reward_contribution(Step s);
// What each step rewards, as a line names it, by the steps' order: no line of this server
// names the step a claim pays for, so nothing reads it.
KS2_BY_DESIGN inline constexpr std::array<std::string_view, 4> REWARD_NAMES{
    "taking part", "reaching the last eight", "reaching the Semi-Finals", "winning Guild War"};

inline constexpr std::array<std::int64_t, 4> WIN_WAR_EXP{100, 150, 200, 300};
inline constexpr std::int64_t LOSS_WAR_EXP = 25;

inline constexpr std::int64_t SHOP_ID = 38;
inline constexpr std::int64_t SHOP_MIN_WAR_EXP = 25;
inline constexpr std::array<std::pair<std::int64_t, std::int64_t>, 2> SHOP_UNLOCKS{
    {{83030, 500}, {49198, 500}}};
inline constexpr std::size_t WEEKLY_MAX = 2;
inline constexpr std::string_view SHOP_NO_GUILD = "Only a guild's members may buy from the Guild Shop.";
inline constexpr std::string_view SHOP_LOCKED =
    "Your guild needs {need:,} Guild War EXP for this ({have:,} so far).";
inline constexpr std::string_view SHOP_BOUGHT = "Your account has bought that potion this week.";
inline constexpr std::string_view SHOP_WEEKLY =
    "Your account has bought its {max} War Fighter Potions this week.";

// "<identity hex>:<character id>": the claimant key (design name: _who).
std::string who(std::string_view identity_hex, std::int64_t char_id);
// Notes on the match which guild the character fights for (a later note replaces it);
// changes the record only.
void note_side(core::Json& m, std::string_view identity_hex, std::int64_t char_id, std::int64_t guild_id);
// The same on the stored match, saved.
void note_side(const MatchAt& at, std::string_view identity_hex, std::int64_t char_id, std::int64_t guild_id);
// The guild's step in the document's bracket; nothing while it is still in the bracket or
// when it never was in it. Throws core::DecodeError for a side, winner or loser that is
// not a whole number.
std::optional<Step> reward_step(const core::Json& d, std::int64_t guild_id);

enum class Verdict { ok, claimed, none };
struct Reward {
  Verdict verdict = Verdict::none;
  std::optional<Step> step;
  friend bool operator==(const Reward&, const Reward&) = default;
};
// Whether the character's claim stands this war week, and for which step.
Reward reward_for(std::string_view identity_hex, std::int64_t char_id,
                  std::optional<double> epoch = std::nullopt);
// Records the claim (a second call records it again: ask reward_for first) and saves.
void note_claim(std::string_view identity_hex, std::int64_t char_id,
                std::optional<double> epoch = std::nullopt);
// Takes the claim back (one whose pay could not be written) and saves.
void forget_claim(std::string_view identity_hex, std::int64_t char_id,
                  std::optional<double> epoch = std::nullopt);

// The lifetime War EXP at which the Guild Shop sells the item.
std::int64_t shop_unlock(std::int64_t item_type);
// Why the Guild Shop refuses the purchase, or nothing: `war_exp` the buyer's guild's
// lifetime War EXP (nothing: in no guild), `unlock` the row's figure, `weekly` whether it
// is a War Fighter Potion, `bought` the potions the account bought this war week.
std::optional<std::string> shop_refusal(std::optional<std::int64_t> war_exp, std::int64_t unlock, bool weekly,
                                        std::int64_t item_type, const std::vector<std::int64_t>& bought);
// Whether the item is a War Fighter Potion (a weekly-limited row).
bool is_weekly(std::int64_t item_type);

}  // namespace ks2::rules::guildwar
