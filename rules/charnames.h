// Character names: the one name rule, the fixed GBK name field of every wire body, and
// the rename rules. Pure: no files of its own, no state, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::charnames {

// The character set names are coded in on the wire and measured in; the coding itself is
// core::codec's to_gbk, which every reader and writer here calls.
KS2_BY_DESIGN inline constexpr std::string_view CODEC = "gbk";
// A name's length bounds in GBK bytes (design names: NAME_MIN, NAME_MAX; NAME_MAX itself is
// a POSIX macro).
inline constexpr std::size_t NAME_MIN_BYTES = 3;
inline constexpr std::size_t NAME_MAX_BYTES = 15;
inline constexpr std::string_view SEPARATORS = "-_ ";
// The name shape, tested over the whole name: a letter or Chinese character first,
// then letters, digits and Chinese characters, a single separator allowed only right
// before one of those.
bool has_shape(std::string_view name);

// The developer character's name in Chinese characters.
inline constexpr std::string_view DEVELOPER_NAME_CJK = "\u7ef4\u65af";
inline constexpr std::array<std::string_view, 8> RESERVED = {
    "system", "server", "gm", "support", "staff", "official", "admin", DEVELOPER_NAME_CJK};
inline constexpr std::array<std::string_view, 4> STAFF_WORDS = {"admin", "moderator", "gamemaster",
                                                                "developer"};
inline constexpr std::array<std::string_view, 12> CJK_STAFF_WORDS = {"\u7ba1\u7406",
                                                                     "\u7cfb\u7edf",
                                                                     "\u7cfb\u7d71",
                                                                     "\u5b98\u65b9",
                                                                     "\u5ba2\u670d",
                                                                     "\u7248\u4e3b",
                                                                     "\u5f00\u53d1",
                                                                     "\u958b\u767c",
                                                                     "\u8fd0\u8425",
                                                                     "\u904b\u71df",
                                                                     "\u6e38\u620f\u5927\u5e08",
                                                                     "\u904a\u6232\u5927\u5e2b"};
inline constexpr std::array<char32_t, 2> BANNED_CHARS = {0x534D, 0x5350};

inline constexpr std::string_view SHAPE_LINE =
    "A name is 3 to 15 letters or digits (a Chinese character\ncounts as two), starting with a letter; a - _ "
    "or "
    "space may stand between them.";
inline constexpr std::string_view NOT_ALLOWED_LINE = "That name is not allowed.";
inline constexpr std::string_view TAKEN_LINE = "That name is already taken.";

bool is_hanzi(std::string_view ch);
// The name's length on the wire: bytes of its GBK coding, an uncodable character one.
std::size_t byte_len(std::string_view name);
// The fixed name field of `width` bytes: whole characters only, then NUL bytes; with
// `nul` on at least one NUL ends it.
core::Bytes encode(std::string_view name, std::size_t width, bool nul = true);
// A fixed name field's text: the bytes before the first NUL, decoded as GBK (a bad
// byte is U+FFFD).
std::string decode(core::ByteView raw);
// May a name field holding `name` take the typed character `ch`.
bool typable(std::string_view name, std::string_view ch);
// Lower case, separators dropped: the form every comparison of names reads.
std::string fold(std::string_view name);
// Whether `name` folds to `folded` (a fold's result); an ASCII name is compared as it is
// read, without building its fold.
bool folds_to(std::string_view name, std::string_view folded);
// Why `name` cannot be a new character's name (SHAPE_LINE or NOT_ALLOWED_LINE), or
// nothing. Uniqueness is not part of it, and neither is the moderator list: a listed
// moderator's name may be taken like any other (uniqueness keeps the holder's).
std::optional<std::string> refusal(std::string_view name);
// Is `name` one of `existing` once both are folded.
bool taken(std::string_view name, const std::vector<std::string>& existing);

// The developer character's name (rules/gm's NAME): refusal turns away every name that
// folds to it.
inline constexpr std::string_view DEVELOPER_NAME = "Vesper";

// ---- Rename rules ----------------------------------------------------------------

// The NPC that offers the rename, as the design names it. In this tree the rename is taken
// at any NPC whose dialogue offers it (a choice marked "rename", which the request layer's
// NPC gate checks against the NPC the character talks to), so no rule reads this number;
// the development world offers it at Clerk Odile (9003), its guild clerk.
KS2_BY_DESIGN inline constexpr std::int64_t RENAME_NPC = 158;
inline constexpr std::int64_t RENAME_QUEST = 2;
inline constexpr std::int64_t RENAME_GOLD = 5000000;
inline constexpr std::int64_t RENAME_COOLDOWN_DAYS = 30;
inline constexpr std::int64_t NAME_HOLD_DAYS = 7;
inline constexpr std::int64_t DAY = 86400;

inline constexpr std::string_view COOLDOWN_LINE = "You may change your name again in {days} day{s}.";
inline constexpr std::string_view GOLD_LINE = "Changing your name costs 5,000,000 gold.";
inline constexpr std::string_view QUEST_LINE = "Finish Ziz Oduravi's lessons first.";
inline constexpr std::string_view SAME_LINE = "That is already your name.";
inline constexpr std::string_view RENAMED_LINE =
    "Your character has been renamed to {name}. Please log in again.";

// Every name a new or renamed character may not take: each other character's name and
// the old names still held after a rename. `records` is a JSON list of character
// records; `except_id` leaves the renaming character out. A record whose id, until or
// at is not a number throws core::ValueError.
std::vector<std::string> in_use(const core::Json& records,
                                std::optional<std::int64_t> except_id = std::nullopt,
                                std::optional<double> now = std::nullopt);
// Whole days until the character may rename itself again; 0 means now.
std::int64_t cooldown_left(const core::Json& character, std::optional<double> now = std::nullopt);

}  // namespace ks2::rules::charnames
