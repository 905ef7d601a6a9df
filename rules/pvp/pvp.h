// Duel notices and backdrops: the codes the server sends with a refused challenge, a
// refused request to watch a fight or a counted duel's points (0x03/0xA1), the words the
// client shows for each, and the battle backdrop a duel is fought on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ks2::rules::pvp {

inline constexpr std::int64_t NOTICE_CLOSED = 1;
inline constexpr std::int64_t NOTICE_BUSY = 2;
inline constexpr std::int64_t NOTICE_NOT_HERE = 3;
inline constexpr std::int64_t NOTICE_SELF_BUSY = 4;
inline constexpr std::int64_t NOTICE_REFUSED = 5;
inline constexpr std::int64_t NOTICE_NOT_LEADER = 6;
inline constexpr std::int64_t NOTICE_OWN_PARTY = 7;
inline constexpr std::int64_t NOTICE_POINTS = 8;
inline constexpr std::int64_t NOTICE_FOUGHT = 9;
inline constexpr std::int64_t NOTICE_OWN_GUILD = 10;
inline constexpr std::int64_t NOTICE_WAR_NOT_NOW = 11;
inline constexpr std::int64_t NOTICE_PRISON = 12;
inline constexpr std::int64_t NOTICE_PRISONER = 13;
inline constexpr std::int64_t NOTICE_WATCH_NO_FIGHT = 14;
inline constexpr std::int64_t NOTICE_WATCH_CLOSED = 15;
inline constexpr std::int64_t NOTICE_WATCH_WAR = 16;
inline constexpr std::int64_t NOTICE_WATCH_FULL = 17;
inline constexpr std::int64_t NOTICE_WATCH_TRADING = 18;
inline constexpr std::int64_t NOTICE_WATCH_MEMBER = 19;

// The words of each code; "{name}" and "{value}" are filled by `line`.
extern const std::map<std::int64_t, std::string_view> LINES;

// The notice box's words for a code: "{name}" becomes `name` ("That player" when empty),
// "{value}" the value with thousands commas. The empty text for a code not in LINES.
std::string line(std::int64_t code, std::string_view name = {}, std::int64_t value = 0);

// Backdrops by map number: map 2 (a town) 19, map 3 (the home town) 18.
extern const std::map<std::int64_t, std::int64_t> TOWN_BACKDROPS;
inline constexpr std::int64_t DEFAULT_BACKDROP = 18;

// The backdrop of a duel's fight: the map's own wild-fight backdrop when it has one (even
// 0), else its town backdrop, else the home town's.
std::int64_t backdrop(std::optional<std::int64_t> map_no, std::optional<std::int64_t> wild_bg = std::nullopt);

}  // namespace ks2::rules::pvp
