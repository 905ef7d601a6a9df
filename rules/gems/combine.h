// Stardust, combine and convert: two gems of one grade make one gem of the next grade
// (from grade 7 up only with a stardust's chance), and a resistance gem converts into a
// diamond of its grade. Pure rules over the gem table and the gems rules file; random
// draws come from the caller's source (rules/common/rng.h) in a fixed order: a combine
// draws one random() for its roll (only where the grade takes a stardust and no outcome
// is forced), then one randrange for the kind (only on success with two different
// kinds); a conversion draws one choice; a refusal draws nothing.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/gems/table.h"

namespace ks2::rules::gems {

inline constexpr std::string_view REFUSE_FAMILY = "A gem combines with a gem, a diamond with a diamond.";
inline constexpr std::string_view REFUSE_GRADE = "Both gems must be of the same grade.";
inline constexpr std::string_view REFUSE_MAX = "That grade cannot be raised further.";
inline constexpr std::string_view REFUSE_ROOKIE = "The Rookie only handles the small ones.";
inline constexpr std::string_view REFUSE_NOT_STARDUST = "That is not a stardust.";
inline constexpr std::string_view REFUSE_NO_STARDUST = "Combining gems of this grade takes a stardust.";
inline constexpr std::string_view REFUSE_DUST_WEAK = "That stardust is too weak for gems of that grade.";
inline constexpr std::string_view REFUSE_NO_DIAMOND = "That gem has no diamond.";
// REFUSE_NOT_GEM ("That is not a gem.") is the sockets' own (rules/gems/sockets.h).

// A gem colour -> the colour of its diamond; the Soul, Shadow and Fire gems have none.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 8> CONVERSIONS{{
    {"Black", "Black"},
    {"Emerald", "Green"},
    {"Moonstone", "Silver"},
    {"Ruby", "Red"},
    {"Sapphire", "Blue"},
    {"Phantasm", "Gold"},
    {"Purple", "Purple"},
    {"Glimmering", "Yellow"},
}};

// "imperfect", "legendary" or "perfect"; nothing for anything else.
std::optional<std::string_view> stardust_kind(std::optional<Int> item_type);
bool needs_stardust(Int grade);
// The chance (0.0 to 1.0) that a combine of two gems of `grade` with that stardust wins.
KS2_TEST_SEAM double success_rate(Int grade, std::optional<Int> stardust_type = std::nullopt);
// The refusal of a combine, or nothing when it may be rolled.
std::optional<std::string_view> combine_check(Int a_type, Int b_type, std::optional<Int> stardust_type,
                                              bool rookie = false);
// The gem a won combine of a checked pair makes.
Int combine_result(Int a_type, Int b_type, rng::Source* rng = nullptr);

// (made item, refusal): (id, nothing) won; (nothing, nothing) lost; (nothing, text) refused.
struct Outcome {
  std::optional<Int> item;
  std::optional<std::string_view> refusal;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};
// `force` fixes the roll's outcome where the grade takes a stardust.
Outcome combine(Int a_type, Int b_type, std::optional<Int> stardust_type = std::nullopt, bool rookie = false,
                rng::Source* rng = nullptr, std::optional<bool> force = std::nullopt);
Outcome convert(Int gem_type, rng::Source* rng = nullptr);

}  // namespace ks2::rules::gems
