// The gem and diamond table: every socketable stone's id, its family, colour, bonus key
// and grade, the stardust ids, the figure a seated stone adds, the texts that name a
// stone on an item card, and the tunable rules file gems.json (KS2_GEMS_PATH to read
// another file) laid over built-in defaults.
//
// Ids run in three blocks of 13 grades: resistance gems from 34001 (11 kinds a grade),
// diamonds from 35001 (11 kinds) and from 36001 (2 kinds, the Purple and the Gold, which
// count as diamond kinds 11 and 12).
//
// The rules file is read again whenever its stamp moves. Its values are checked key by
// key as it loads: a value of the wrong shape takes that key's default with one warning
// (logger "ks2.gems"), so no reader ever fails on a value later. A file that does not
// parse is logged once per stamp ("gems.json unreadable -- the defaults stand"), a
// missing one silently gives the defaults. Safe from any thread: the rules are handed out
// as one shared, read-only object, replaced whole.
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

namespace ks2::rules::gems {

using Int = std::int64_t;

inline constexpr Int GRADES = 13;
inline constexpr Int GEM_BASE = 34001;
inline constexpr Int GEM_KINDS_PER_GRADE = 11;
inline constexpr Int DIAMOND_BASE = 35001;
inline constexpr Int DIAMOND_KINDS_PER_GRADE = 11;
inline constexpr Int DIAMOND2_BASE = 36001;
inline constexpr Int DIAMOND2_KINDS_PER_GRADE = 2;
inline constexpr Int GEM_COMBO_COUNT_MAX = 3;
// The most gems one piece holds: what one row of the sockets push carries.
inline constexpr Int SOCKETS_MAX = 3;

struct Kind {
  std::string_view colour;
  std::string_view key;
};
inline constexpr std::array<Kind, 11> GEM_KINDS{{{"Sapphire", "death"},
                                                 {"Ruby", "res_dark"},
                                                 {"Emerald", "res_light"},
                                                 {"Moonstone", "res_water"},
                                                 {"Black", "res_fire"},
                                                 {"Glimmering", "res_physical"},
                                                 {"Purple", "res_poison"},
                                                 {"Soul", "res_chaos"},
                                                 {"Shadow", "res_stun"},
                                                 {"Fire", "res_sleep"},
                                                 {"Phantasm", "res_frailty"}}};
inline constexpr std::array<Kind, 11> DIAMOND_KINDS{{{"Blue", "berserk_rate"},
                                                     {"Blue", "berserk_dmg"},
                                                     {"Red", "crit_rate"},
                                                     {"Red", "crit_dmg"},
                                                     {"Green", "combo_rate"},
                                                     {"Green", "combo_count"},
                                                     {"Silver", "counter_rate"},
                                                     {"Silver", "counter_dmg"},
                                                     {"Black", "pierce_rate"},
                                                     {"Black", "pierce_dmg"},
                                                     {"Yellow", "hit"}}};
inline constexpr std::array<Kind, 2> DIAMOND2_KINDS{{{"Purple", "spd"}, {"Gold", "dodge"}}};

inline constexpr Int IMPERFECT_STARDUST = 21057;
inline constexpr Int LEGENDARY_STARDUST = 21083;
inline constexpr std::array<Int, 2> PERFECT_STARDUST{49148, 83014};
inline constexpr std::array<Int, 4> STARDUSTS{21083, 21057, 49148, 83014};

// The module's own display names of bonus keys; every other key is named by the item rules.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 9> KEY_LABELS{{
    {"death", "Death Resistance"},
    {"crit_rate", "Critical Rate"},
    {"crit_dmg", "Critical Damage"},
    {"combo_rate", "Combo Rate"},
    {"combo_count", "Combo Count"},
    {"counter_rate", "Counter Rate"},
    {"counter_dmg", "Counter Damage"},
    {"pierce_rate", "Pierce Rate"},
    {"pierce_dmg", "Pierce Damage"},
}};
// The keys whose figure reads as a percentage.
inline constexpr std::array<std::string_view, 7> RATE_KEYS{
    "crit_rate", "combo_rate", "counter_rate", "pierce_rate", "berserk_rate", "hit", "dodge"};

struct GemInfo {
  std::string family;  // "gem" or "diamond"
  std::string colour;
  std::string key;
  Int grade = 0;  // 1 to 13
  Int kind = 0;   // 0 to 10 for a gem, 0 to 12 for a diamond
  friend bool operator==(const GemInfo&, const GemInfo&) = default;
};

// (grade, kind) of an id inside the run of 13 x per ids from base, or nothing (design
// name: _run).
std::optional<std::pair<Int, Int>> run_of(Int item_type, Int base, Int per);
std::optional<GemInfo> gem_info(Int item_type);
// A resistance gem or a diamond: anything that seats in a socket.
bool is_gem(Int item_type);
bool is_stardust(Int item_type);
bool is_perfect_stardust(Int item_type);
// The grade of a gem or diamond, 0 for anything else.
Int grade_of(Int item_type);
// The stone of that family ("gem"; anything else reads as "diamond"), kind and grade (clamped
// to 1..13; a gem's kind taken modulo 11).
Int item_for(std::string_view family, Int kind, Int grade);

// ---- the rules file

// A stardust band: the highest grade it covers (0: none) and its chance.
struct Band {
  Int to = 0;
  double chance = 0.0;
  friend bool operator==(const Band&, const Band&) = default;
};
// A diamond's figure: one amount a grade (times the grade) or the amount of each grade.
struct DiamondFigure {
  std::optional<Int> per_grade;
  std::vector<Int> ladder;
  friend bool operator==(const DiamondFigure&, const DiamondFigure&) = default;
};

struct Rules {
  std::vector<Int> resist_per_grade;
  // Bonus key -> figure; a key the file leaves out takes its default figure.
  std::map<std::string, DiamondFigure, std::less<>> diamond_per_grade;
  Int free_max_grade = 6;
  // Stardust kind word -> its bands in the file's order.
  std::map<std::string, std::vector<Band>, std::less<>> stardust_rates;
  // As the file writes it; socket_count() is what the rules seat.
  Int sockets = 3;
  Int max_grade = 11;
  Int rookie_max_grade = 5;

  // The built-in rules (the design's `DEFAULTS`).
  static const Rules& defaults();
  // The defaults with a rules document laid over them key by key. A key whose value has
  // the wrong shape keeps its default and adds one line to `problems`; a null, an empty
  // list or an empty object keeps the default silently. Other keys are ignored.
  static Rules from_document(const core::Json& doc, std::vector<std::string>& problems);
  // The rules as a document (what the development world ships as gems.json).
  core::Json to_document() const;
  // The sockets a piece has: `sockets` within 1..SOCKETS_MAX.
  Int socket_count() const;
  friend bool operator==(const Rules&, const Rules&) = default;
};

// KS2_GEMS_PATH when set and not empty, else gems.json in the data folder.
std::filesystem::path gems_path();
// The rules in force (see the top of this file). Never null.
std::shared_ptr<const Rules> rules();
// The rules of a file's text; throws core::Error for text that is not a JSON object (the
// reader's parse, open to the fuzz target).
Rules parse_rules(std::string_view text, std::vector<std::string>& problems);

// (bonus key, amount) a seated stone adds, or nothing for a non-gem.
std::optional<std::pair<std::string, Int>> figure(Int item_type);
std::optional<std::pair<std::string, Int>> figure(Int item_type, const Rules& rules);
// The item's name, with " G" and the grade for a gem or diamond ("Black Gem G3").
std::string label(Int item_type);
// The display name of a bonus key.
std::string key_label(std::string_view key);
// The card line of a stone's figure ("+6 Fire Resistance", "+2% Critical Rate"); empty
// for a non-gem.
std::string figure_label(Int item_type);

namespace testing {
// Forgets the rules held.
void reset();
}  // namespace testing

}  // namespace ks2::rules::gems
