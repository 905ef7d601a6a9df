// The rules of a wedding and a divorce: the feature's fixed numbers, the result codes and
// their lines, the pair test, the vows and the divorce kind of a dialogue choice. No state
// of its own: the friend store holds the points, the blocks and the marriages table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/seam.h"
#include "rules/friends/store.h"
#include "rules/marriage/wire.h"

namespace ks2::rules::marriage {

inline constexpr std::int64_t RING = 49182;
inline constexpr std::int64_t RING_PRICE = 100000;
inline constexpr std::int64_t RING_SELLER = 356;
inline constexpr std::int64_t WEDDING_PRIEST = 320;
inline constexpr std::int64_t PRIESTESS = 321;
// The church's zone (Map048), where the wedding priest stands.
KS2_BY_DESIGN inline constexpr std::int64_t CHURCH_MAP = 48;
inline constexpr std::array<std::int64_t, 4> FIREWORK_BANKS{271, 286, 269, 900};
inline constexpr std::int64_t HUSBAND_TITLE = 920;
inline constexpr std::int64_t WIFE_TITLE = 921;
inline constexpr std::array<std::int64_t, 2> SPOUSE_TITLES{HUSBAND_TITLE, WIFE_TITLE};

// Result codes.
inline constexpr std::int64_t OK = 0;
inline constexpr std::int64_t NO_RING = 1;
inline constexpr std::int64_t NO_PARTY = 2;
inline constexpr std::int64_t NOT_HERE = 3;
inline constexpr std::int64_t NOT_CLOSE = 4;
inline constexpr std::int64_t SAME_GENDER = 5;
inline constexpr std::int64_t MARRIED = 6;
inline constexpr std::int64_t PARTNER_MARRIED = 7;
inline constexpr std::int64_t WRONG_NPC = 8;
inline constexpr std::int64_t IN_BATTLE = 9;
inline constexpr std::int64_t NO_WEDDING = 10;
inline constexpr std::int64_t CELEBRATED = 11;
inline constexpr std::int64_t NOT_MARRIED = 12;
inline constexpr std::int64_t NOT_IN_PARTY = 13;
inline constexpr std::int64_t DIVORCED_MUTUAL = 14;
inline constexpr std::int64_t DIVORCED_ALONE = 15;
inline constexpr std::int64_t DIVORCED_YOU = 16;

inline constexpr std::string_view VOWS =
    "You and your partner, #y{name}#e, have reached the pinnacle of friendship and established an amazing "
    "bond. "
    "By the power vested in me, I now pronounce you Husband and Wife. Congratulations! #93 #09";
inline constexpr std::string_view DIVORCE_MUTUAL_LINE =
    "It is done, you two are now separated and remain good friends.";
inline constexpr std::string_view DIVORCE_ALONE_LINE =
    "It is done. You and {name} are no longer bound to one another.";

// One of the pair as the pair test reads it (gender 0 is a man, any other a woman).
struct Person {
  std::int64_t id = 0;
  std::int64_t gender = 0;
};

// WIFE_TITLE for a non-zero gender, else HUSBAND_TITLE.
std::int64_t spouse_title(std::int64_t gender);
// The line of a code with {name} filled ("your partner" for an empty name); the empty text
// for a code without one (0, 14, 15 and unknown codes).
std::string line(std::int64_t code, std::string_view name = {});
// VOWS with {name} filled as it is.
std::string vows(std::string_view partner);
// DIVORCE_ALONE_LINE with the partner's name.
std::string divorce_alone_line(std::string_view partner);
// The pair test: OK, or the first of NO_RING, MARRIED, PARTNER_MARRIED, SAME_GENDER,
// NOT_CLOSE (a block either way, neither listing the other, or points below the top).
std::int64_t refusal(friends::FriendStore& store, const Person& me, const Person& partner,
                     std::int64_t ring_count);

// The divorce kind a dialogue choice's "divorce" value asks for: DIVORCE_MUTUAL for
// "mutual" in any case and with blanks around it, DIVORCE_ONE_SIDED for any other text, and
// nothing for a value that is not a text (the one-sided divorce erases the pair's points,
// so it is never the fallback of a broken choice).
std::optional<std::uint32_t> divorce_kind(const core::Json& value);

}  // namespace ks2::rules::marriage
