// Rumor Scrolls: the table of the eleven rumours, the per-character rumour record and
// the tests on it (does it still stand, may a listener still hear it), the numbers
// (believers, the rumour's hour, the fight budget, the wild drop), the answer codes and
// every text the Messenger, the listeners and the world announcement say of a rumour.
//
// No state and no files: the character store applies these rules to its records, the
// battle engine asks which rumour a won scripted fight settles, and the client shows the
// texts. The wire bodies are in rules/rumors/wire.h.
//
// A rumour record is the JSON object a character keeps under "rumors" -> "<item id>":
// "spread" (epoch seconds of the give), "heard" (voter ids), "believers", "believed" and,
// once a believed fight rumour has doubled a win, "fights_left". Every key reads with a
// default; a value of the wrong kind throws core::ValueError.
//
// Safe from any thread.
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

namespace ks2::rules::rumors {

// ---- The table

struct Row {
  std::int64_t item = 0;
  std::string task;   // the task the rumour promises (the game server's key)
  std::string line;   // what a listener says; {name} is the spreader
  std::string label;  // the rumour's name in the Messenger's lines
  // The scripted fight whose wins the rumour doubles. `has_fight` with no `fight` is a
  // rumour that is not ready yet.
  bool has_fight = false;
  std::optional<std::int64_t> fight;
  std::vector<std::int64_t> also;      // further fights that count as the same rumour's
  std::optional<std::int64_t> fights;  // wins a believed fight rumour doubles
  std::optional<std::int64_t> title;   // the title a believed vanity rumour gives
};

// The eleven rows in table order (the order for_fight walks).
const std::vector<Row>& RUMORS();

inline constexpr std::int64_t SURVIVAL_RUMOR = 22001;
inline constexpr std::int64_t ELITE_ARMOR_RUMOR = 22006;
inline constexpr std::int64_t GOLD_MINE_RUMOR = 22007;
inline constexpr std::int64_t EXP_GOD_RUMOR = 22009;
inline constexpr std::int64_t ASHES_PIT_RUMOR = 22010;

// The scrolls the wild drop never gives: the shop sells them. The drop reads WILD_DROPS.
KS2_BY_DESIGN inline constexpr std::array<std::int64_t, 3> SHOP_SCROLLS{22001, 22008, 22011};
// Every other scroll, ascending: the scrolls a wild fight may drop.
inline constexpr std::array<std::int64_t, 8> WILD_DROPS{22002, 22003, 22004, 22005,
                                                        22006, 22007, 22009, 22010};
inline constexpr double WILD_DROP_CHANCE = 0.0001;
inline constexpr std::array<std::int64_t, 2> GOLD_MINE_RUMORS{GOLD_MINE_RUMOR, ASHES_PIT_RUMOR};
inline constexpr std::array<std::int64_t, 4> ASHES_PIT_MAPS{30, 31, 32, 33};
inline constexpr std::int64_t MESSENGER_NPC = 445;
inline constexpr std::array<std::int64_t, 13> LISTENERS{154, 168, 169, 189, 234, 235, 236,
                                                        238, 245, 247, 248, 250, 256};
inline constexpr std::int64_t SPREAD_SECONDS = 3600;

// The boss names and the place the rumours' texts name.
inline constexpr std::string_view FIRST_BOSS = "Grumbleroot";
inline constexpr std::string_view SECOND_BOSS = "Papa Grumbleroot";
inline constexpr std::string_view ASHES_PIT_PLACE = "Ashes Pit";

// Believers a rumour needs: 5, or KS2_RUMOR_BELIEVERS (decimal), read at the first call,
// else the world's own figure, the "believers" of data/rumors.json (a small world with few
// players asks fewer). A KS2_RUMOR_BELIEVERS that is not a decimal integer fails the call
// with core::ValueError; an empty one is unset.
inline constexpr std::int64_t DEFAULT_BELIEVERS = 5;
inline constexpr std::string_view BELIEVERS_TABLE = "rumors.json";
std::int64_t BELIEVERS();
// Reads KS2_RUMOR_BELIEVERS now when it has not been, failing as BELIEVERS does: a server
// calls it as it loads its rules, so that a bad setting stops the start.
void read_environment();

// ---- Answer codes and texts

inline constexpr std::uint32_t CODE_LIST = 0;
inline constexpr std::uint32_t CODE_SPREAD = 1;
inline constexpr std::uint32_t CODE_ALREADY = 2;
inline constexpr std::uint32_t CODE_NOT_YET = 3;
inline constexpr std::uint32_t CODE_GONE = 4;
inline constexpr std::uint32_t CODE_VOTED = 5;
inline constexpr std::uint32_t CODE_BELIEVED = 6;
inline constexpr std::uint32_t CODE_EXPIRED = 7;
inline constexpr std::uint32_t CODE_TITLED = 8;

// The six codes that have a notice text.
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 6> CODE_LINES{{
    {CODE_ALREADY, "The Messenger is already spreading that rumour for you."},
    {CODE_NOT_YET, "The Messenger shakes his head: nobody would believe that one yet."},
    {CODE_GONE, "That rumour has already died down."},
    {CODE_BELIEVED, "Your rumour has spread: the people believe it!"},
    {CODE_EXPIRED, "Your rumour has died down. Too few believed it."},
    {CODE_TITLED, "The Messenger laughs: everyone already says that about you."},
}};
// The text of a code, or nothing.
std::optional<std::string_view> code_line(std::uint32_t code);

inline constexpr std::string_view SPREAD_TEXT =
    "Leave it with me. By nightfall every nurse, grocer and herbalist in the land will be whispering it.";
inline constexpr std::string_view BELIEVE_TEXT = "Heh. I knew it.";
inline constexpr std::string_view LIE_TEXT = "Hmph. Well, that is what I heard.";

// ---- Rules

// The row of a scroll, or null.
const Row* spec(std::int64_t item);
// The Messenger takes it: a row that is not waiting for its fight.
bool ready(std::int64_t item);
// The rumour a won scripted fight settles, or nothing.
std::optional<std::int64_t> for_fight(std::int64_t fight_id);
// Wins a believed fight rumour doubles: the row's `fights`, at least 1.
std::int64_t fight_count(std::int64_t item);
// The row's title; 0 for none.
std::int64_t title_of(std::int64_t item);

// The believed windfall rumours that double a gold mine trip's gold on `map`, the first one
// the trip's owner believes paying: the Ashes Pit's own rumour on one of its maps, then the
// gold mine rumour anywhere.
std::vector<std::int64_t> mine_rumors(std::int64_t map);

// The spreader's line after a doubled win.
std::string fights_left_line(std::int64_t item, std::int64_t left);
// What a listener says.
std::string line(std::int64_t item, std::string_view name);
// The announcement to everyone when a believed rumour pays.
std::string came_line(std::int64_t item, std::string_view name);

// `now` is epoch seconds; nothing: the wall clock.
bool is_live(const core::Json& rec, std::optional<double> now = std::nullopt);
std::string standing_line(std::int64_t item, const core::Json& rec, std::optional<double> now = std::nullopt);
bool hearable(const core::Json& rec, std::int64_t voter_id, std::optional<double> now = std::nullopt);

struct Standing {
  std::int64_t item = 0, believers = 0, needed = 0;
  friend bool operator==(const Standing&, const Standing&) = default;
};
// The unbelieved rumours of a character's mapping still inside their hour, oldest first
// (ties by item, then believers). `held` may be null.
std::vector<Standing> standing_rows(const core::Json& held, std::optional<double> now = std::nullopt);

namespace testing {
// BELIEVERS reads the environment again at its next call.
void reset();
}  // namespace testing

}  // namespace ks2::rules::rumors
