// Character stat rules, shared by the client's windows and the game server's rules:
// levels, rebirths and attribute points; race weights and reborn paths; experience
// tables, curves and the experience tuning file; the rank chart; derived stats; the
// swing figures of a fight (critical, berserk, combo); resistances and the bonus blocks
// of a reborn path.
//
// Everything here is a pure function over constant tables, except the experience
// curves, which also read the tuning file `exp_scale.json` of the data folder (see
// rules/common/data_dir.h) and keep one cache of it; that cache may be read from any thread.
//
// Conventions: an out-of-range reborn count, class byte or gender byte is clamped into
// its table's range, never refused; a real becomes an integer by dropping its fraction
// toward zero; rounding to the nearest integer sends an exact half to the even
// neighbour. Class byte 0 Human, 1 Centaur, 2 Mage, 3 Rode; gender byte 0 male,
// 1 female.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::stats {

using Int = std::int64_t;

// Attribute key to the points the player has allocated, cumulative over the character's
// whole history; a missing key counts 0. Keys other than the four attributes are carried
// along and ignored.
using Allocation = std::map<std::string, Int, std::less<>>;

// Bonus key to a number (a worn set's summed bonus, a reborn path's block, a blessing, or
// a merge of several); keys keep the order they were first met; a missing key reads 0.
class BonusMap {
 public:
  using value_type = std::pair<std::string, double>;
  using const_iterator = std::vector<value_type>::const_iterator;

  BonusMap() = default;
  // Later entries of the list overwrite earlier ones with the same key.
  BonusMap(std::initializer_list<value_type> entries);

  // The value under `key`, or nothing when the map does not hold it.
  std::optional<double> find(std::string_view key) const;
  // The entry of `key`, appended with the value 0 when missing.
  double& operator[](std::string_view key);
  void set(std::string_view key, double value) { (*this)[key] = value; }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  KS2_TEST_SEAM std::size_t size() const { return entries_.size(); }
  KS2_TEST_SEAM bool empty() const { return entries_.empty(); }
  friend bool operator==(const BonusMap&, const BonusMap&) = default;

 private:
  std::vector<value_type> entries_;
};

// The value of `key` in `bonus`, 0 when missing.
double bonus_value(const BonusMap& bonus, std::string_view key);
// The integer of the value of `key` (fraction dropped toward zero), 0 when missing.
// Throws core::ValueError for a value that is not finite or out of range.
Int bonus_int(const BonusMap& bonus, std::string_view key);

// ---------------------------------------------------------------------------------------
// Levels, reborns, point allowance and sprite numbers

inline constexpr Int MAX_REBORN = 3;
// Highest level reachable, by reborn count 0 to 3.
inline constexpr std::array<Int, MAX_REBORN + 1> LEVEL_CAP{100, 120, 140, 160};
inline constexpr Int FREE_POINTS_PER_LEVEL = 4;
// The level right after a rebirth, by reborn count 1 to 3 (index reborn - 1).
inline constexpr std::array<Int, MAX_REBORN> REBORN_START_LEVEL{50, 70, 90};
// The fresh point pool a rebirth hands out, by reborn count 1 to 3 (index reborn - 1).
inline constexpr std::array<Int, MAX_REBORN> REBORN_BONUS_POINTS{320, 460, 600};
inline constexpr Int SPRITE_REBORN_STEP = 10;
inline constexpr Int SPRITE_REBORN_TIERS = 2;
inline constexpr std::array<std::string_view, 4> ATTRS{"str", "vit", "dex", "int"};
// The Mana floor at level 160, by class byte.
inline constexpr std::array<double, 4> MP_FLOOR_TOP{34400, 27520, 43200, 20480};
inline constexpr double MP_FLOOR_POWER = 2.5;

// The four attributes in ATTRS order, addressed by key.
template <class T>
struct AttrSet {
  std::array<T, 4> values{};

  static constexpr std::size_t index(std::string_view key) {
    for (std::size_t i = 0; i < ATTRS.size(); ++i) {
      if (ATTRS[i] == key) return i;
    }
    throw core::ValueError("not an attribute: " + std::string(key));
  }
  constexpr T& operator[](std::string_view key) { return values[index(key)]; }
  constexpr const T& operator[](std::string_view key) const { return values[index(key)]; }
  friend bool operator==(const AttrSet&, const AttrSet&) = default;
};
using Attributes = AttrSet<Int>;
using Weights = AttrSet<double>;

Int level_cap(Int reborn);
bool can_level_up(Int level, Int reborn);
bool can_reborn(Int level, Int reborn);
Int reborn_start_level(Int reborn);
Int reborn_bonus_points(Int reborn);
// Every attribute point ever handed out at that level and reborn count.
Int point_allowance(Int level, Int reborn = 0);
// The displayed attributes: level (at least 1) plus the allocation. The class byte is
// not read.
Attributes total_attributes(Int class_byte, Int level, const Allocation& allocated = {});
// The share of a Mana floor with that top reached at that level.
Int mp_floor_at(double top, Int level);
// The class's Mana floor at that level (the Human top for an unknown class byte).
Int mp_floor(Int class_byte, Int level);
// The character's sprite-sheet number (world sheet "<N>a", battle sheet "<N>b").
Int sprite_file(Int class_byte, Int gender_byte, Int reborn = 0);

// ---------------------------------------------------------------------------------------
// Race weights, reborn paths and picks

// A (class byte, gender byte) pair: what a character was created as or became at a
// rebirth.
struct Pick {
  Int cls = 0;
  Int gender = 0;
  friend bool operator==(const Pick&, const Pick&) = default;
};

inline constexpr double WEIGHT_BASELINE = 5.0;
// Per-attribute factor applied to every race.
inline constexpr Weights GROWTH_SCALE{{1.2, 1.2, 1.0, 1.0}};
// Share of the previous pick's grant paid at each tier 0 to 3.
inline constexpr std::array<double, MAX_REBORN + 1> TIER_SCALE{0.0, 0.25, 0.5, 0.85};
// The race factor of each current pick, by pick code - 1.
inline constexpr std::array<Weights, 8> RACE_BASE{{
    {{1.0, 1.25, 1.0, 1.0}},   // Human male
    {{1.0, 1.25, 1.0, 1.0}},   // Human female
    {{1.1, 1.3, 1.1, 1.0}},    // Centaur male
    {{1.1, 1.3, 1.1, 1.0}},    // Centaur female
    {{1.0, 1.0, 0.9, 1.15}},   // Mage male
    {{1.0, 1.0, 0.9, 1.15}},   // Mage female
    {{1.25, 1.1, 1.05, 1.0}},  // Rode male
    {{1.15, 1.1, 1.05, 1.1}},  // Rode female
}};
// The growth a previous pick grants, by pick code - 1.
inline constexpr std::array<Weights, 8> PICK_GRANT{{
    {{0.0, 0.6, 0.0, 0.0}},   // Human male
    {{0.0, 0.35, 0.0, 0.0}},  // Human female
    {{0.5, 0.0, 0.3, 0.0}},   // Centaur male
    {{0.0, 0.0, 0.6, 0.0}},   // Centaur female
    {{0.0, 0.0, 0.0, 0.4}},   // Mage male
    {{0.0, 0.0, 0.0, 0.4}},   // Mage female
    {{0.3, 0.0, 0.0, 0.0}},   // Rode male
    {{0.0, 0.0, 0.0, 0.6}},   // Rode female
}};

// The pair clamped into range (class 0 to 3, gender 0 to 1).
Pick _pick(Int class_byte, Int gender_byte);
// The per-point weight of each attribute. A reborn character given no previous pick
// reads as having kept its race.
Weights race_weights(Int class_byte, Int gender_byte = 0, Int reborn = 0,
                     std::optional<Pick> prev_pick = std::nullopt);
// The displayed attributes times their race weights (not rounded).
Weights _weighted_attributes(Int class_byte, Int level, const Allocation& allocated = {}, Int gender_byte = 0,
                             Int reborn = 0, std::optional<Pick> prev_pick = std::nullopt);
// A character record's picks, one per tier (reborn + 1 entries), oldest first, the last
// one always the record's current "class" and "gender". Reads "path", "reborn", "class"
// and "gender". Throws core::ValueError for a malformed stored path.
std::vector<Pick> path_of(const core::Json& record);
// The pick before the current one, or nothing for a character never reborn.
std::optional<Pick> prev_pick_of(const core::Json& record);
// class byte x 2 + gender byte + 1, always 1 to 8.
Int pick_code(Int class_byte, Int gender_byte);
// The pick of a code 1 to 8; nothing for any other code.
std::optional<Pick> pick_from_code(Int code);

// ---------------------------------------------------------------------------------------
// Experience tables, curves and scales

// Experience needed to leave each level 0 to 160, before any raise or rebirth factor: a 0
// and then the 160 figures of levels 1 to 160 (design name: _EXP_PER_LEVEL), in one table.
// clang-format off
inline constexpr std::array<Int, 161> EXP_TABLE{
    0,
    // levels 1 to 160, ten a row
    1243, 2610, 4699, 7048, 9867, 12926, 14606, 16505, 18650, 21075,
    23815, 26911, 30409, 34362, 38829, 43877, 49581, 56027, 63310, 71540,
    80841, 91350, 103226, 116645, 131809, 148944, 168306, 190186, 214911, 242849,
    274419, 310094, 350406, 395959, 447433, 487702, 531596, 579439, 631589, 688432,
    750391, 817926, 891539, 971778, 1059238, 1154569, 1258480, 1371743, 1495200, 1629768,
    1776447, 1936328, 2110597, 2300551, 2507600, 2733284, 2979280, 3247415, 3539683, 3858254,
    4205497, 4583992, 4996551, 5446241, 5936402, 6470678, 7053039, 7687813, 8379716, 9133891,
    9955941, 10851975, 11828653, 12893232, 14053623, 15318449, 16697109, 18199849, 19837836, 21623241,
    23569333, 25690573, 28002724, 30522969, 33270036, 36264340, 39528130, 43085662, 46963372, 51190075,
    55797182, 60818928, 66292632, 72258969, 78762276, 85850881, 93577460, 101999431, 111179380, 121185524,
    125523941, 130017672, 134672278, 139493518, 144487358, 149659976, 155017772, 160567377, 166315656, 172269723,
    178436943, 184824949, 191441645, 198295217, 205394145, 212747213, 220363520, 228252489, 236423881, 244887808,
    253654741, 262735529, 272141407, 281884014, 291975404, 302428064, 313254926, 324469389, 336085327, 348117112,
    360579634, 373488311, 386859116, 400708593, 415053879, 429912723, 445303511, 461245285, 477757772, 494861403,
    512577340, 530927503, 549934599, 569622146, 590014502, 611136900, 633015476, 655677301, 679150414, 703463860,
    728647722, 754733162, 781752455, 809739033, 838727524, 868753798, 899855006, 932069632, 965437534, 1000000000,
};
// clang-format on
static_assert(EXP_TABLE.size() == 161, "EXP_TABLE must hold 161 entries");
static_assert(EXP_TABLE[160] == 1000000000, "EXP_TABLE must end at 1000000000");

// One point of a curve or of the raise table.
struct CurvePoint {
  Int level = 0;
  double factor = 1.0;
  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};
using Points = std::vector<CurvePoint>;
// Reborn tier to its points, ascending by (level, factor).
using Curve = std::map<Int, Points>;

// The raise of the chart: straight lines between points, flat beyond both ends.
inline constexpr std::array<CurvePoint, 90> EXP_TABLE_RAISE{{
    {39, 1.0},     {44, 1.0509},  {45, 1.0823},  {49, 1.1267},  {50, 1.1605},  {53, 1.1957},  {55, 1.2195},
    {56, 1.2562},  {57, 1.2688},  {58, 1.2817},  {59, 1.2943},  {60, 1.2635},  {61, 1.2217},  {62, 1.1663},
    {63, 1.1255},  {64, 1.1254},  {65, 1.1078},  {66, 1.086},   {67, 1.0702},  {68, 1.0},     {73, 1.0513},
    {74, 1.0},     {80, 1.0612},  {81, 1.0},     {82, 1.0},     {86, 1.0402},  {87, 1.0},     {92, 1.0508},
    {93, 1.0},     {94, 1.0155},  {96, 1.0445},  {97, 1.0551},  {98, 1.0867},  {100, 1.1091}, {101, 1.1201},
    {102, 1.1316}, {103, 1.1428}, {104, 1.1777}, {105, 1.1893}, {106, 1.2013}, {109, 1.2365}, {110, 1.2739},
    {111, 1.2865}, {112, 1.2994}, {113, 1.312},  {114, 1.3251}, {115, 1.3384}, {116, 1.3783}, {117, 1.3919},
    {118, 1.4064}, {119, 1.42},   {121, 1.4486}, {122, 1.4915}, {123, 1.5063}, {125, 1.5349}, {126, 1.5494},
    {127, 1.5656}, {128, 1.5368}, {129, 1.5522}, {130, 1.5137}, {131, 1.4762}, {132, 1.4396}, {133, 1.4039},
    {134, 1.3691}, {135, 1.3352}, {136, 1.3021}, {137, 1.2698}, {138, 1.2383}, {139, 1.2076}, {140, 1.1777},
    {141, 1.1485}, {142, 1.1435}, {143, 1.1931}, {144, 1.251},  {145, 1.2724}, {146, 1.2964}, {147, 1.3237},
    {148, 1.338},  {149, 1.3544}, {150, 1.3729}, {151, 1.3842}, {152, 1.3972}, {153, 1.4121}, {154, 1.4107},
    {155, 1.4102}, {156, 1.4106}, {157, 1.3917}, {158, 1.3733}, {159, 1.3553}, {160, 1.3215},
}};

// One row of the rebirth surcharge: from `tier` rebirths on, below `below_level`, the
// need is multiplied by `factor`.
struct RebornExpRow {
  Int tier;
  Int below_level;
  double factor;
};
inline constexpr std::array<RebornExpRow, 3> REBORN_EXP_SCALE{{
    {1, 100, 2.5},
    {2, 120, 1.1},
    {3, 140, 1.3},
}};
// Lets the tuning file's rebirth-cost curve act on reborn_exp_factor.
inline constexpr bool REBORN_COST = true;
// The least share of a character's payout the battle pet receives.
inline constexpr double PET_EXP_FACTOR = 1.25;
// The largest catch-up ratio of a pet below its character's level.
inline constexpr double PET_CATCH_UP_MAX = 3.0;
// The experience tuning file, in the data folder.
inline constexpr std::string_view EXP_SCALE_FILE = "exp_scale.json";
// The tuning file is read only up to this size; a larger one is discarded.
inline constexpr std::size_t EXP_SCALE_MAX_BYTES = 4 * 1024 * 1024;

// What one read of the tuning file yields (the boost always set). A failed read yields
// empty tables; so does a missing file, whose tables carry no boost.
struct ExpScaleTables {
  Curve reborn;                      // the wild curve: factor on what a fight on a wild map pays
  Curve quest;                       // the quest curve: every other source (empty: the wild curve serves)
  Curve rebirth_cost;                // extra factor on a reborn character's need, inside its span
  std::optional<double> wild_boost;  // factor on top of the wild curve; nothing: 1.0
};

// Where the tuning file is read from: the data folder's exp_scale.json.
std::filesystem::path exp_scale_path();
// Builds the tables from the file's text. Throws core::DecodeError on anything the file
// may not hold (bad UTF-8 or JSON, a top level that is not an object, a curve that is
// neither an object nor empty, a tier name that is not decimal integer text, a level or
// factor that is neither a finite number nor numeric text, a point that is not two
// elements).
ExpScaleTables parse_exp_scale(std::string_view text);

// The chart's raise at `level` (clamped to 1..160), from EXP_TABLE_RAISE or from
// `points` when non-empty.
double table_raise(Int level, std::span<const CurvePoint> points = {});
// The multiplier on experience-to-next for a character at `reborn` and `level`.
double reborn_exp_factor(Int level, Int reborn);
// The experience needed to advance from `level` to `level` + 1.
Int exp_to_next(Int level, Int reborn = 0);
// The tuning file's wild boost: that of the last read of the file, so a file gone missing
// keeps it while its curves read empty; 1.0 when it names none, does not read, or was
// never read.
KS2_TEST_SEAM double wild_boost();
// The wild curve's factor, times the wild boost when `boost` is true.
double exp_scale(Int level, Int reborn = 0, bool boost = true);
// The quest curve's factor.
double quest_scale(Int level, Int reborn = 0);
// `exp` as granted at this level and reborn count: any positive amount stays at least 1.
Int scaled_exp_for(Int exp, Int level, Int reborn = 0, bool quest = true);
// What a payout that pays the character `char_exp` and names `pet_exp` gives the pet.
Int pet_exp_for(Int char_exp, Int pet_exp);
// `pet_exp` scaled up (at most 3 times) for a pet below its character's level.
Int pet_catch_up(Int pet_exp, Int char_level, Int pet_level);
// The named curve of the tuning file ("reborn", "quest" or "rebirth_cost"), read through
// the cache; "quest" (or any other name but "rebirth_cost") falls back to the wild curve
// when empty.
KS2_TEST_SEAM Curve _exp_scale_table(std::string_view curve = "reborn");
// A curve's factor at `level`: 1.0 for no points; flat beyond both ends.
double _curve_at(std::span<const CurvePoint> points, Int level);

namespace testing {
// Forgets the cached tuning file and the boost in force, as at start.
void reset_exp_scale_cache();
}  // namespace testing

// ---------------------------------------------------------------------------------------
// Rank chart

struct RankRow {
  Int tier;
  Int first;  // inclusive
  Int last;   // inclusive
  std::string_view name;
};
// Each reborn tier's ladder, rows in ascending level.
inline constexpr std::array<RankRow, 18> RANK_CHART{{
    {0, 1, 14, "Recruit"},
    {0, 15, 34, "Private"},
    {0, 35, 49, "Lance Corporal"},
    {0, 50, 69, "Corporal"},
    {0, 70, 89, "Sergeant"},
    {0, 90, 99, "Staff Sergeant"},
    {0, 100, 100, "Master Sergeant"},
    {1, 50, 69, "Second Lieutenant"},
    {1, 70, 89, "First Lieutenant"},
    {1, 90, 116, "Captain"},
    {1, 117, 120, "Major"},
    {2, 70, 89, "Lieutenant Colonel"},
    {2, 90, 119, "Colonel"},
    {2, 120, 140, "Brigadier General"},
    {3, 90, 119, "Major General"},
    {3, 120, 139, "Lieutenant General"},
    {3, 140, 159, "General"},
    {3, 160, 160, "General of the Army"},
}};

// The rank name of a character at `level` and `reborn`.
std::string_view rank_for(Int level, Int reborn = 0);

// ---------------------------------------------------------------------------------------
// Derived stats

inline constexpr Int HP_BASE = 80;
inline constexpr Int HP_PER_VIT = 44;
inline constexpr double HP_SCALE = 0.6;
inline constexpr double STR_TO_STA = 0.125;
inline constexpr double MP_PER_INT = 25.6;
inline constexpr double ATK_PER_STR = 5.5;
inline constexpr Int SPD_BASE = 10;
inline constexpr double SPD_PER_DEX = 0.24;
// Growth figure by class byte.
inline constexpr std::array<double, 4> CLASS_GROWTH{1.05, 1.05, 1.05, 1.05};

// What compute_stats yields.
struct Stats {
  Int level = 1;
  Int reborn = 0;
  Int max_hp = 0;
  Int max_mp = 0;
  Int mp_floor = 0;
  Int mp_ref = 0;
  Int atk = 0;
  Int spd = 0;
  Int def = 0;
  BonusMap gear;
  double growth = 0.0;
};

// The figures a character shows and fights with. Gear stat points count like allocated
// points toward the derived figures; flat gear is added to the rounded figure and the
// percent keys apply last. Maximum HP and MP never fall below 1.
Stats compute_stats(Int class_byte, Int level = 1, Int reborn = 0, const Allocation& allocated = {},
                    const BonusMap& gear = {}, Int gender = 0, std::optional<Pick> prev_pick = std::nullopt);
// The percent step: `total` plus floor(total x percent / 100), the percent being the
// integer of g[key] (0: total unchanged).
Int _pct(Int total, const BonusMap& g, std::string_view key);

// ---------------------------------------------------------------------------------------
// Critical, berserk and combo figures

inline constexpr Int BASE_DODGE = 5;
inline constexpr Int BASE_HIT_RATE = 95;
inline constexpr Int HIT_CANCELS_FROM = 100;
inline constexpr Int CRIT_RATE = 10;
inline constexpr Int CRIT_DAMAGE = 10;
inline constexpr double CRIT_HP_SHARE = 25.0;
inline constexpr double MONSTER_CRIT_HP_SHARE = 10.0;
inline constexpr double CRIT_COMBO_FALL = 0.0;
inline constexpr double CRIT_SWING_PER_POINT = 0.0;
inline constexpr Int CRIT_HIT_CAP = 200000;
inline constexpr Int BERSERK_PER_POINT = 9;
inline constexpr double BERSERK_SQUARE = 0.00127;
inline constexpr Int BERSERK_HIT_CAP = 2000000;
inline constexpr Int COMBO_MAX = 7;
inline constexpr double COMBO_KEEP = 0.8333333333333334;

// Percent of the target's maximum HP a Critical takes at 100 points of Critical Damage;
// `hit` is the 1-based place in a Combo string (0 for a lone swing).
double crit_share(Int hit = 0, bool monster = false);
// What a Berserk swing's attack term is multiplied by.
double berserk_multiplier(double dmg, bool monster = false);
// The share of a first hit's swing a Combo hit keeps.
double combo_factor(Int hit);
// The Combo Count a fight uses: 0 to COMBO_MAX.
Int combo_count(std::optional<Int> points);

// ---------------------------------------------------------------------------------------
// Resistances and reborn-path bonuses

inline constexpr std::array<std::string_view, 10> ELEMENTS{"dark",   "light", "water", "fire",  "physical",
                                                           "poison", "chaos", "stun",  "sleep", "frailty"};
// Each element's label, in ELEMENTS order.
inline constexpr std::array<std::string_view, 10> ELEMENT_LABELS{
    "Dark", "Flash", "Ice", "Fire", "Melee", "Poison", "Chaos", "Stun", "Hypnotize", "Frailty"};
// The label of an element of ELEMENTS, or nothing.
std::optional<std::string_view> element_label(std::string_view element);

inline constexpr Int RESIST_CEILING = 160;
inline constexpr Int RESIST_MAX = 100;
inline constexpr Int RESIST_MIN = -900;

struct BonusEntry {
  std::string_view key;
  Int value;
};
// One pick's block of the reborn path: its keys in order.
struct ResistBlock {
  std::array<BonusEntry, 9> entries;
  std::size_t count;
  constexpr std::span<const BonusEntry> items() const { return {entries.data(), count}; }
};
// The block of either Rode pick.
inline constexpr ResistBlock RODE_RESIST{{{{"drain", 12},
                                           {"berserk_rate", 12},
                                           {"berserk_dmg", 12},
                                           {"crit_rate", 12},
                                           {"crit_dmg", 12},
                                           {"pierce_rate", 12},
                                           {"pierce_dmg", 12},
                                           {"combo_rate", 12},
                                           {"combo_count", 1}}},
                                         9};
// The bonus block each pick on a reborn path grants, by pick code - 1.
inline constexpr std::array<ResistBlock, 8> PICK_RESIST{{
    // Human male
    {{{{"res_frailty", 12}, {"res_chaos", 12}, {"res_sleep", 12}, {"res_stun", 12}}}, 4},
    // Human female
    {{{{"res_poison", 12}, {"res_chaos", 12}, {"res_sleep", 12}, {"res_stun", 12}}}, 4},
    // Centaur male
    {{{{"res_chaos", 12}, {"res_stun", 6}, {"dodge", 10}, {"crit_rate", 6}, {"crit_dmg", 6}}}, 5},
    // Centaur female
    {{{{"res_stun", 12}, {"res_chaos", 6}, {"dodge", 10}, {"berserk_rate", 6}, {"berserk_dmg", 6}}}, 5},
    // Mage male
    {{{{"res_fire", 12}, {"res_light", 12}, {"res_dark", 12}, {"death", 12}, {"res_physical", 6}}}, 5},
    // Mage female
    {{{{"res_water", 12}, {"res_light", 12}, {"res_dark", 12}, {"death", 12}, {"res_physical", 6}}}, 5},
    RODE_RESIST,  // Rode male
    RODE_RESIST,  // Rode female
}};

// One line of the Resistance page: label and value text.
struct ResistanceRow {
  std::string label;
  std::string value;
  friend bool operator==(const ResistanceRow&, const ResistanceRow&) = default;
};
// The page's two columns: thirteen combat rows and ten element rows.
struct ResistanceRows {
  std::vector<ResistanceRow> combat;
  std::vector<ResistanceRow> elements;
};
// A (rate, value) reflect pair.
struct ReflectPair {
  Int rate = 0;
  Int value = 0;
  friend bool operator==(const ReflectPair&, const ReflectPair&) = default;
};
struct ReflectFigures {
  ReflectPair physical;
  ReflectPair magic;
};

// The figure held under RESIST_CEILING (nothing reads 0); no lower bound.
Int cap_resist(std::optional<double> value);
// The percent of an incoming effect of that element the character shrugs off: only gear
// counts. The character arguments are accepted and not read.
Int element_resistance(std::string_view element, Int class_byte, Int level, Int reborn,
                       const Allocation& allocated, const BonusMap& gear);
Int element_resistance(std::string_view element, const BonusMap& gear = {});
// The Resistance page's rows for a bonus map.
ResistanceRows resistances(Int class_byte, Int level = 1, Int reborn = 0, const Allocation& allocated = {},
                           const BonusMap& gear = {});
// Every pick's block on a reborn path, summed (a key granted twice counts twice).
BonusMap path_resistances(std::span<const Pick> path);
// All the maps summed key by key (integers of each value); null pointers are skipped.
BonusMap merge_bonus(std::span<const BonusMap* const> maps);
// merge_bonus of any number of BonusMap, std::optional<BonusMap> or std::nullopt.
template <class... Maps>
BonusMap merge_bonus(const Maps&... maps) {
  auto ptr = []<class M>(const M& m) -> const BonusMap* {
    if constexpr (std::is_same_v<M, std::nullopt_t>) {
      return nullptr;
    } else if constexpr (std::is_same_v<M, std::optional<BonusMap>>) {
      return m ? &*m : nullptr;
    } else {
      return &m;
    }
  };
  if constexpr (sizeof...(Maps) == 0) {
    return merge_bonus(std::span<const BonusMap* const>{});
  } else {
    const std::array<const BonusMap*, sizeof...(Maps)> ptrs{ptr(maps)...};
    return merge_bonus(std::span<const BonusMap* const>(ptrs));
  }
}
// The physical and magic reflect pairs; the physical one sums the worn set's "phys_" keys
// and the blessing's "melee_" keys.
ReflectFigures reflect_figures(const BonusMap& bonus = {});

}  // namespace ks2::rules::stats
