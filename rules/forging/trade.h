// The forger's trade: which words are trades and how they show, the rank title a trade
// carries at a forging level (as text from the rules file's bands, and as a title id from
// the title table's "forging" blocks), the forging level of a piece, the pieces a forger
// makes level by level and race line by race line, and which Holy Set pieces a forger may
// work. Pieces are read from the gear table (data/gear.json): a race-line piece "... +N"
// (ids 600 to 919) is made at level N, a Holy Set piece of tier T at level 10 + T.
//
// The craft index is built once per gear table: the gear table is handed out as one
// shared object until its file changes, and the index is kept with the very table it was
// built from. Safe from any thread.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/forging/rules.h"

namespace ks2::rules::forging {

// A race line: (class code, gender code).
using Line = std::pair<Int, Int>;
inline constexpr std::array<Line, 8> LINES{{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}};
// The words of a line's label (line_label), by class code and by gender code.
inline constexpr std::array<std::string_view, 4> CLASS_WORDS{"Human", "Centaur", "Mage", "Rode"};
inline constexpr std::array<std::string_view, 2> GENDER_WORDS{"Male", "Female"};
// The word a line label ends in: the trade's label, but "Shoes" for boots.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> PIECE_WORDS{
    {{"weapon", "Weapon"}, {"armor", "Armor"}, {"helmet", "Helm"}, {"boots", "Shoes"}}};
// The first id past the race gear: the any-race bangles and necklaces, the Armor of Dreams
// and the Holy Set lie above, whatever their names say.
inline constexpr Int RACE_GEAR_END = 920;

bool is_type(std::string_view name);
// The trade's word ("Helm"); another word in title case ("ring" -> "Ring").
std::string label(std::string_view forge_type);
// "Weapon Forging Master 6": the first band of the rules' ranks whose `to` reaches the level
// (clamped to 1..13); "<label> Forging <level>" when none does.
std::string rank_name(std::string_view forge_type, Int level);
// The title whose "forging" block names this trade at this level (clamped), 0 for none.
Int title_id(std::string_view forge_type, Int level);
std::set<Int> forging_title_ids();

// (slot, forging level) of a piece a forge makes, or nothing.
std::optional<std::pair<std::string, Int>> craft_level_of(Int item_type);
// (slot, level) -> piece ids ordered by class, gender, id.
using CraftIndex = std::map<std::pair<std::string, Int>, std::vector<Int>, std::less<>>;
std::shared_ptr<const CraftIndex> craft_index();
// The pieces a forger of the trade makes at exactly `level`, optionally of one line.
std::vector<Int> craftable(std::string_view forge_type, Int level, std::optional<Line> line = std::nullopt);
// Every piece the forger makes, level by level over craft_levels(level).
std::vector<Int> line_stock(std::string_view forge_type, Int level, std::optional<Line> line = std::nullopt);
// (class, gender) of a gear piece whose equip block names both, or nothing.
std::optional<Line> line_of(Int item_type);
// The line a dialogue choice's forge_line names ("2:1", "2 1", [2, 1]), or nothing.
std::optional<Line> parse_line(const core::Json& raw);
// "Male Mage Armor", "Female Rode Shoes": a word the tables lack is empty, the ends stripped.
// The Forge window's title when it lists one line.
std::string line_label(std::string_view forge_type, Line line);

bool holy_tier_allowed(Int level, Int tier);
// Whether a forger of the trade may work (roll, clean) the piece: a piece of one of the
// four trades' slots only by its own trade, any other piece by anyone.
bool trade_allows(std::string_view forge_type, Int item_type);
// The Holy tier of a piece, 0 for anything that is not a Holy Set piece.
Int holy_tier_of(Int item_type);

}  // namespace ks2::rules::forging
