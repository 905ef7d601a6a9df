// The forger's trade, its base: the four trades and their codes, the rules file
// forging.json in the data folder laid over built-in defaults, and the level ladder that
// turns a Forging EXP balance into a forging level from 1 to 13. The level is never
// stored: it is always level_for_exp of the balance.
//
// The rules file is read again whenever its stamp moves. Keys starting with "_" are
// comments. Its values are checked key by key (entry by entry in its tables) as it loads:
// a value of the wrong shape keeps that key's (entry's) default with one warning (logger
// "ks2.forging"), so no reader fails later; a file that does not parse, or whose top
// level is not an object, gives the defaults and is logged once per stamp; a missing
// file silently gives the defaults. Safe from any thread: the rules are one shared,
// read-only object, replaced whole.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::forging {

using Int = std::int64_t;

inline constexpr std::array<std::string_view, 4> TYPES{"weapon", "armor", "helmet", "boots"};
// The trade's word in titles and texts.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> LABELS{
    {{"weapon", "Weapon"}, {"armor", "Armor"}, {"helmet", "Helm"}, {"boots", "Shoe"}}};
inline constexpr Int MAX_LEVEL = 13;
inline constexpr Int HOLY_FROM = 10;
inline constexpr Int REFORGE_FROM = HOLY_FROM;
inline constexpr Int REFORGE_LEVEL = HOLY_FROM + 1;
inline constexpr Int PAGE_LEVELS = 3;
inline constexpr std::string_view DATA_FILE = "forging.json";

// The trade's code on the wire (its place in TYPES plus one; the design's `TYPE_CODES`), 0 for
// a word that is no trade.
std::uint32_t type_code(std::string_view forge_type);
// The trade of a code, empty for 0 and codes above 4.
std::string_view type_of_code(std::uint32_t code);

// A price of the forge as the rules file writes it: absent fields are absent.
struct CostEntry {
  std::optional<Int> stones, stone, diamonds, gold;
  friend bool operator==(const CostEntry&, const CostEntry&) = default;
};
// A rank band: the last level it covers (nothing: up to MAX_LEVEL) and its title template.
struct RankBand {
  std::optional<Int> to;
  std::string name;
  friend bool operator==(const RankBand&, const RankBand&) = default;
};

struct Rules {
  Int exp_per_craft = 50;
  Int ores_per_craft = 1;
  std::vector<Int> levels;  // the balance that reaches level 2, 3 ...
  std::map<Int, Int> ores;  // level -> ore item id
  std::vector<RankBand> ranks;
  std::map<Int, Int> craft_gold;  // race-line level 1..10 -> gold
  Int holy_stone = 31014;
  std::map<Int, CostEntry> holy_craft;  // tier -> price
  CostEntry holy_reforge;
  std::map<Int, CostEntry> holy_upgrade;  // target tier -> price

  // The built-in rules (the design's `DEFAULTS`).
  static const Rules& defaults();
  // The defaults with a rules document laid over them; see the top of this file.
  static Rules from_document(const core::Json& doc, std::vector<std::string>& problems);
  core::Json to_document() const;
  friend bool operator==(const Rules&, const Rules&) = default;
};

// forging.json in the data folder: the design's `DATA`.
std::filesystem::path data_path();
// The rules in force. Never null.
std::shared_ptr<const Rules> rules();
// The rules of a file's text; throws core::Error for text that is not a JSON object.
Rules parse_rules(std::string_view text, std::vector<std::string>& problems);

std::vector<Int> thresholds();
// The level (1 to 13) a balance stands at: 1 plus the thresholds it reaches, at most 13.
Int level_for_exp(Int exp);
// The same on rules read from a text of their own: how a test checks a file's ladder.
KS2_TEST_SEAM Int level_for_exp(Int exp, const Rules& rules);
// The balance that reaches `level` (0 for level 1 and below); nothing when the ladder is
// empty.
std::optional<Int> exp_for_level(Int level);
// The balance the next level needs; nothing at the top level or with an empty ladder.
std::optional<Int> next_threshold(Int exp);
Int exp_per_craft();
Int ores_per_craft();  // at least 1
Int ore_for(Int level);
Int holy_stone();
// The levels a forger at `level` crafts, its own first, down to 1.
std::vector<Int> craft_levels(Int level);
// The Forging EXP a craft pays: exp_per_craft() at the forger's own level, else 0.
Int craft_exp(Int forger_level, Int piece_level);

namespace testing {
void reset();
}  // namespace testing

}  // namespace ks2::rules::forging
