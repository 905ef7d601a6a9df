// Skill rules, shared by the client's skill, pet and battle windows and the game
// server's battle engine and character store: the skill catalog (data/skills.json),
// skill levels and their ceilings by rebirth, the reach of a cast, character and pet
// loadouts, the talent and gold of every Upgrade click, what a rebirth does to a
// character's skills, the size and bill of a cast, status turns and figures, heals,
// drains and poisons, and resistance and status refusal.
//
// A character owns sixteen skills: four slots (the roster's columns I to IV) times four
// ranks (I to IV); odd ranks strike one target, even ranks several. Every skill has its
// own level from 1 to 10, capped at 7, 8, 9 or 10 by the rebirth count.
//
// Conventions: whole-number arguments are taken with any fraction dropped toward zero;
// real figures are computed in double precision in the order the rules state them; a
// rule that rounds takes the nearest whole number and sends an exact half to the even
// neighbour. Stored character and pet records and catalog entries are JSON objects
// whose absent members read as their defaults.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::skills {

using Int = std::int64_t;

// ---------------------------------------------------------------------------------------
// Vocabulary: statuses, behaviours, kinds, sides and fills

inline constexpr Int ST_POISON = 1;
inline constexpr Int ST_FRAILTY = 2;
inline constexpr Int ST_CHAOS = 3;
inline constexpr Int ST_STUN = 4;
inline constexpr Int ST_SLEEP = 5;
inline constexpr Int ST_ENHANCE = 6;
inline constexpr Int ST_PROTECT = 7;
inline constexpr Int ST_HASTE = 8;
inline constexpr Int ST_PHYS_REFLECT = 9;
inline constexpr Int ST_MAGIC_REFLECT = 10;
inline constexpr Int ST_DOOM = 11;
inline constexpr Int ST_DEFEND = 12;
inline constexpr Int ST_DODGE = 13;

// The display word of a battle status id 1 to 13; nothing for any other id (0 is no
// status). Haste shows as "Speed" and Doom as "Death".
std::optional<std::string_view> status_name(Int status_id);
inline constexpr std::array<std::pair<Int, std::string_view>, 13> STATUS_NAMES{{
    {ST_POISON, "Poison"},
    {ST_FRAILTY, "Frailty"},
    {ST_CHAOS, "Chaos"},
    {ST_STUN, "Stun"},
    {ST_SLEEP, "Sleep"},
    {ST_ENHANCE, "Enhance"},
    {ST_PROTECT, "Protect"},
    {ST_HASTE, "Speed"},
    {ST_PHYS_REFLECT, "Physical Reflect"},
    {ST_MAGIC_REFLECT, "Magical Reflect"},
    {ST_DOOM, "Death"},
    {ST_DEFEND, "Defend"},
    {ST_DODGE, "Dodge"},
}};

// A fixed set of status ids, or of words.
template <class T, std::size_t N>
struct Set {
  std::array<T, N> members;
  template <class U>
  constexpr bool contains(const U& v) const {
    for (const T& m : members) {
      if (m == v) return true;
    }
    return false;
  }
  KS2_TEST_SEAM constexpr std::size_t size() const { return N; }
  constexpr auto begin() const { return members.begin(); }
  constexpr auto end() const { return members.end(); }
};

// The harmful statuses: a debuff that lands takes every other debuff off its target.
inline constexpr Set<Int, 6> DEBUFFS{{ST_POISON, ST_FRAILTY, ST_CHAOS, ST_STUN, ST_SLEEP, ST_DOOM}};
// The reflects: a debuff that lands takes both off its target.
inline constexpr Set<Int, 2> MIRRORS{{ST_PHYS_REFLECT, ST_MAGIC_REFLECT}};
// Statuses a unit loses when anything takes HP off it.
inline constexpr Set<Int, 1> WAKES_ON_HIT{{ST_SLEEP}};
// While a unit holds one, only the skills reaches_stoned admits reach it.
inline constexpr Set<Int, 1> UNTARGETABLE{{ST_STUN}};
// A Stun that lands takes every status off its target but these.
inline constexpr Set<Int, 2> STUN_KEEPS{{ST_STUN, ST_ENHANCE}};

// Behaviours of a status block.
inline constexpr std::string_view B_DOT = "dot";
inline constexpr std::string_view B_MP_DRAIN = "mp_drain";
inline constexpr std::string_view B_ATK = "atk_mod";
inline constexpr std::string_view B_SPD = "spd_mod";
inline constexpr std::string_view B_DEF = "def_mod";
inline constexpr std::string_view B_SUPPRESS = "suppress";
inline constexpr std::string_view B_CONFUSE = "confuse";
inline constexpr std::string_view B_REFLECT_PHYS = "reflect_phys";
inline constexpr std::string_view B_REFLECT_MAGIC = "reflect_magic";
inline constexpr std::string_view B_DOOM = "doom";
inline constexpr std::string_view B_STANCE = "stance";
// The behaviours of the disabling statuses, in this order.
inline constexpr Set<std::string_view, 2> DISABLES{{B_SUPPRESS, B_CONFUSE}};
// Every behaviour: the closed vocabulary of a status block's `behaviour` (no rule rejects
// an entry outside it).
KS2_BY_DESIGN inline constexpr Set<std::string_view, 11> BEHAVIOURS{{B_DOT, B_MP_DRAIN, B_ATK, B_SPD, B_DEF,
                                                                     B_SUPPRESS, B_CONFUSE, B_REFLECT_PHYS,
                                                                     B_REFLECT_MAGIC, B_DOOM, B_STANCE}};

// Effect kinds of a catalog entry.
inline constexpr std::string_view K_DAMAGE = "damage";
inline constexpr std::string_view K_DRAIN = "drain";
inline constexpr std::string_view K_HEAL = "heal";
inline constexpr std::string_view K_DEBUFF = "debuff";
inline constexpr std::string_view K_DISABLE = "disable";
inline constexpr std::string_view K_BUFF = "buff";
inline constexpr std::string_view K_CLEANSE = "cleanse";
inline constexpr std::string_view K_DOOM = "doom";
// Every kind: the closed vocabulary of an entry's `kind`.
KS2_BY_DESIGN inline constexpr Set<std::string_view, 8> KINDS{
    {K_DAMAGE, K_DRAIN, K_HEAL, K_DEBUFF, K_DISABLE, K_BUFF, K_CLEANSE, K_DOOM}};

// Target sides as the catalog writes them, and their wire codes.
inline constexpr std::string_view SIDE_ENEMY = "enemy";
inline constexpr std::string_view SIDE_ALLY = "ally";
inline constexpr std::string_view SIDE_SELF = "self";
inline constexpr std::array<std::pair<std::string_view, Int>, 3> SIDE_CODES{{
    {SIDE_ENEMY, 0},
    {SIDE_ALLY, 1},
    {SIDE_SELF, 2},
}};
// The wire code of a side word; nothing for a word outside SIDE_CODES.
std::optional<Int> side_code(std::string_view side);

// How the battle engine fills a multi-target cast's further targets.
inline constexpr std::string_view FILL_SPEED = "speed";
inline constexpr std::string_view FILL_LOW_HP = "low_hp";
inline constexpr std::string_view FILL_ATTACK = "attack";
inline constexpr std::string_view FILL_AFFLICTED = "afflicted";
// Every fill: the closed vocabulary of an entry's `fill`.
KS2_BY_DESIGN inline constexpr Set<std::string_view, 4> FILLS{
    {FILL_SPEED, FILL_LOW_HP, FILL_ATTACK, FILL_AFFLICTED}};

// ---------------------------------------------------------------------------------------
// The skill catalog

// One skill of the catalog: the JSON object as the file holds it (members this module
// does not know pass through). Shared and never changed once handed out, so an entry a
// caller holds stays whole across a reload.
using SkillEntry = std::shared_ptr<const core::Json>;

// The table: entries in the order their ids first occur in the file; a later object of
// the same id replaces the earlier one in its place.
class Table {
 public:
  SkillEntry find(Int id) const;
  const std::vector<std::pair<Int, SkillEntry>>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  void put(Int id, SkillEntry entry);
  // True when the table is a whole file read to its end, not the entries read ahead of
  // damage nor the empty table of a file never read.
  bool whole() const { return whole_; }
  void mark_whole() { whole_ = true; }

 private:
  bool whole_ = false;
  std::vector<std::pair<Int, SkillEntry>> entries_;
  std::unordered_map<Int, std::size_t> index_;  // id -> position in entries_
};

inline constexpr Int TIER_BASE = 1;
inline constexpr Int TIER_TRAINER = 2;
inline constexpr Int TIER_DROW = 4;
inline constexpr std::string_view TIER_FIELD = "skill_tier";
inline constexpr std::string_view SKILLS_FILE = "skills.json";

// The catalog's file: KS2_SKILLS_PATH when set and not empty, else skills.json in the
// data folder; settled at the first call (or by testing::reset).
std::filesystem::path skills_path();
// KS2_UNLOCK_ALL_RANKS is exactly "1": every character reads TIER_DROW. Settled at the
// first call (or by testing::reset).
bool unlock_all_ranks();

// The table as the file stands: read again whenever the file's stamp moved. A missing
// file leaves the last table in place (an empty one before any). A file that does not
// read whole (not UTF-8, not JSON, the wrong shape, an entry without a usable id) is
// logged once per change at error level on ks2.skills ("skills.json unreadable") and
// leaves the table in use in place; before any table, the entries read ahead of the
// damage serve. Safe from any thread; a caller keeps its own snapshot.
std::shared_ptr<const Table> _load();

// The entry of a skill id, or nothing. The Json form takes an integer or decimal
// integer text (a skill id as a stored record or a text gives it) and throws
// core::ValueError for anything else.
SkillEntry get(Int skill_id);
KS2_BY_DESIGN SkillEntry get(const core::Json& skill_id);
// Every id and its entry, in the catalog's order (a copy of the table's list).
std::vector<std::pair<Int, SkillEntry>> catalog();

// The most a status block's `rounds`, `magnitude` and `magnitude_max` may be either way:
// a block past it does not load (the entry counts as damage), so the status figures never
// leave 64 bits.
inline constexpr Int STATUS_FIGURE_MAX = 1'000'000'000;

// Reads a catalog document; the entries read ahead of the first bad one, and the
// reason it stopped (empty when the whole document read). An entry is bad when it is not
// an object, has no usable id, or has a status figure beyond STATUS_FIGURE_MAX or not a
// whole number. For the loader and tests.
struct Parsed {
  Table table;
  std::string error;
};
Parsed parse_catalog(std::string_view text);

// A whole number as the catalog takes one (an integer, a real with its fraction
// dropped, decimal integer text); nothing for anything else.
std::optional<Int> catalog_int(const core::Json& v);

// Lookups over one entry (a JSON object; null or any other value reads as empty).
Int rank_of(const core::Json& skill);               // 1..4, 1 when absent
std::string_view kind_of(const core::Json& skill);  // "" when absent or not text
std::string element_of(const core::Json& skill);    // lower case, "" for none
core::Json status_of(const core::Json& skill);      // the status block, {} for none
// Whether the skill's rank is even (its many-target ranks).
KS2_BY_DESIGN bool is_multi(const core::Json& skill);
// Does the skill belong to that class and gender ("classes" absent, null or empty: to
// everybody). A malformed "classes" throws core::ValueError.
bool _class_gate(const core::Json& skill, Int class_byte, Int gender);
// The rank tier of a stored character record.
Int tier_of(const core::Json& character);

// ---------------------------------------------------------------------------------------
// Levels, caps and targets

inline constexpr Int MAX_SKILL_LEVEL = 10;
inline constexpr std::array<Int, 4> SKILL_LEVEL_CAP{7, 8, 9, 10};
inline constexpr Int MAX_TARGETS = 9;
inline constexpr std::array<std::array<Int, 10>, 4> RANK_TARGETS{{
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {2, 2, 3, 3, 3, 4, 4, 5, 5, 5},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {3, 3, 4, 4, 4, 5, 5, 6, 6, 6},
}};

Int skill_level_cap(Int reborn);
Int clamp_level(Int skill_level);
// Units one cast reaches; `skill` is the entry or null.
Int targets_for(Int rank, Int skill_level, const core::Json& skill = core::Json());

// ---------------------------------------------------------------------------------------
// Character loadouts

inline constexpr Int REBIRTH_MAXED_FROM = 1;

// Skill id to level, in the catalog's order.
using Levels = std::vector<std::pair<Int, Int>>;

// Every skill the stored character may cast, at its level under the ceiling.
Levels loadout(const core::Json& character);
// The skills of the character's class and gender below the ceiling of its rebirth
// count (what keeps the next rebirth shut); empty before the first rebirth. Nothing when
// the character's skills cannot be judged because the catalog is empty or was not read
// whole (logged): the rebirth then stays shut.
std::optional<Levels> rebirth_skills_short(const core::Json& character);

// ---------------------------------------------------------------------------------------
// Talent

inline constexpr Int TALENT_STEP = 100;
inline constexpr std::string_view SKILLS_FIELD = "skills";
inline constexpr std::string_view SKILL_TALENT_FIELD = "skill_talent";
inline constexpr std::string_view TALENT_FIELD = "talent";
// Talent of the step to each level, indexed by level (0 and 1 have none).
inline constexpr std::array<Int, 11> TALENT_PRICE{0, 0, 300, 600, 1300, 3000, 4300, 5500, 3000, 5000, 5000};

Int talent_threshold(Int level);
// The level a total stands at, never past `cap` (a cap above MAX_SKILL_LEVEL reads as
// MAX_SKILL_LEVEL).
Int level_for_talent(Int invested, Int cap = MAX_SKILL_LEVEL);
// The click (from 1) a total is about to make; a partial step counts as a click made.
Int _click_index(Int invested);
Int climb_clicks(Int cap);

// ---------------------------------------------------------------------------------------
// Gold prices and upgrade cost

inline constexpr Int SLOTS_PER_CHARACTER = 4;
inline constexpr Int GOLD_FIRST_CLICK = 50;
// The gold of the whole climb of all sixteen skills, by ceiling 7 to 10.
Int gold_climb_total(Int cap);
// The share of the climb total the four skills of a rank take, by rank 1 to 4.
double gold_rank_share(Int rank);
// The line the skill window shows for an upgrade answer's reason, one of the protocol's
// upgrade answers (proto/codes.h UP_*): "" for UP_OK.
std::string_view upgrade_refusal(Int reason);

// Ranks 1 to 4 and ceilings 7 to 10 only; anything else throws core::ValueError.
Int _gold_entry_total(Int rank, Int cap);
double _gold_slope(Int rank, Int cap);
Int click_gold(Int rank, Int click, Int cap);
// (talent, gold) of the next Upgrade click; (0, 0) at the tier's ceiling.
std::pair<Int, Int> invest_step(Int rank, Int invested, Int reborn = 0);
// The gold of one whole level (the clicks from level - 1 to level, climbing to `cap`); 0
// for a level below 2 or above the cap. Levels 2 to the cap add up to the entry's amount.
KS2_BY_DESIGN Int gold_price(Int rank, Int level, Int cap);
// (talent, gold) of one whole level, the cell of a price table (nothing charges it); (0, 0)
// when out of reach at that tier.
KS2_BY_DESIGN std::pair<Int, Int> upgrade_cost(Int rank, Int level, Int reborn = 0);

// ---------------------------------------------------------------------------------------
// Rebirth

// Talent poured past the threshold of each skill's level (handed back at a rebirth).
Int part_level_talent(const core::Json& character);
// Every stored level back to 1, every running total to 0, in place; how many levels
// moved. A value that does not convert throws before anything is written.
Int reborn_wipe(core::Json& character);

// ---------------------------------------------------------------------------------------
// Cast cost and magnitude

inline constexpr double MP_BASE_PCT = 2.0;
inline constexpr double MP_LEVEL_PCT = 0.4;
inline constexpr double MP_RANK_PCT = 0.3;
inline constexpr double BILL_BASE_PCT = 2.0;
inline constexpr double BILL_LEVEL_PCT = 0.5;
inline constexpr double BILL_RANK_PCT = 0.7;
inline constexpr double BILL_REF_SHARE = 0.75;
inline constexpr double DAMAGE_PER_MP = 3.45;
inline constexpr double BASE_PER_LEVEL = 340.0;
inline constexpr double SINGLE_TARGET_BONUS = 1.2;
inline constexpr double DAMAGE_SCALE = 0.3;
inline constexpr double PLAYER_SCALE_LOW = 2.0;
inline constexpr Int PLAYER_SCALE_FROM = 90;
inline constexpr double PLAYER_SCALE_HIGH = 5.0;
inline constexpr Int PLAYER_SCALE_TO = 160;
inline constexpr Int PLAYER_DAMAGE_CAP = 250000;
// No cap on a cast's damage beyond the player cap.
inline constexpr std::optional<Int> DAMAGE_CAP = std::nullopt;

// KS2_FREE_CASTS is exactly "1": every bill is 0. Settled at the first call (or by
// testing::reset).
bool free_casts();

Int mp_cost(Int max_mp, Int skill_level, Int rank);
Int cast_cost(Int max_mp, Int skill_level, Int rank);
Int bill_mp(Int max_mp, std::optional<Int> mp_ref);
double rank_factor(Int rank);
double level_factor(Int skill_level);
Int magnitude(Int cost, Int rank, Int skill_level, Int caster_level, bool partner = false);
double player_damage_scale(Int level);
double player_damage_factor(const core::Json& skill);
Int player_cap(Int rank);

// ---------------------------------------------------------------------------------------
// Status durations and figures

inline constexpr Int DEATH_FUSE_BASE = 13;
inline constexpr Int DURATION_STEP = 2;
inline constexpr Int DURATION_EVERY = 3;
inline constexpr Int ENHANCE_COMBO_RATE = 15;
inline constexpr Int ENHANCE_COMBO_COUNT = 3;
inline constexpr Int ENHANCE_SWING_MAX = 15;

Int death_fuse(Int skill_level);
Int status_rounds(Int base_rounds, Int skill_level);
Int turns_held(std::string_view behaviour, Int rounds);
Int status_magnitude(const core::Json& block, Int skill_level);
Int enhance_swing_points(Int level);
bool reaches_stoned(const core::Json& skill);
std::string turns_line(Int skill_id, Int skill_level);

// ---------------------------------------------------------------------------------------
// Heal, drain and poison

inline constexpr double HEAL_MIN_PCT = 10.0;
inline constexpr double HEAL_MAX_PCT = 85.0;
inline constexpr double DRAIN_BASE_PCT = 15.0;
inline constexpr double DRAIN_LEVEL_PCT = 4.0;
inline constexpr double DRAIN_SINGLE_BONUS = 1.5;
inline constexpr double DRAIN_MAX_PCT = 90.0;
inline constexpr double POISON_BITE_SCALE = 0.5;
inline constexpr double POISON_OF_DRAIN = 0.16666666666666666;
inline constexpr double POISON_MAX_PCT = 30.0;

double heal_share(Int skill_level);
Int heal_amount(Int max_hp, Int skill_level);
double drain_share(Int skill_level, Int rank);
double poison_share(Int skill_level, Int rank);
std::string poison_line(Int skill_id, Int skill_level);

// ---------------------------------------------------------------------------------------
// Resistance and status refusal

inline constexpr double STATUS_RESIST_PER_SKILL_LEVEL = 5.0;
inline constexpr double STATUS_RESIST_PER_LEVEL_GAP = 2.0;
inline constexpr Int STATUS_GAP_MAX_LEVELS = 20;
inline constexpr double STATUS_REFUSAL_CURVE = 1.5;
inline constexpr double STATUS_RESIST_DURATION_SHARE = 0.5;

// The unit's figure for the element (element -> whole-number percent, the first entry of a
// name counting, as the battle engine keeps a unit's), between RESIST_MIN and RESIST_MAX
// (RESIST_CEILING when raw); 0 for an element the figures lack.
using ResistFigures = std::vector<std::pair<std::string, Int>>;
Int resistance(const ResistFigures& resists, std::string_view element, bool raw = false);
double status_refusal(Int resist, Int skill_level, Int caster_level, Int target_level);
double status_duration_scale(Int resist);

// ---------------------------------------------------------------------------------------
// Pet skills

inline constexpr std::array<Int, 10> PET_SKILL_LEVELS{1, 2, 6, 15, 35, 63, 100, 120, 140, 160};
inline constexpr std::array<Int, 4> PET_SKILL_UNLOCKS{1, 20, 40, 60};

// `pet` is a stored pet record, `species` its species record or null.
Int pet_skill_level(const core::Json& pet);
Int pet_skill_slots(const core::Json& pet);
Levels pet_loadout(const core::Json& pet, const core::Json& species = core::Json());
std::vector<Int> pet_rows(const core::Json& pet, const core::Json& species);

namespace testing {
// Forgets the cached catalog and settles the path and the switches again from the
// environment and the data folder.
void reset();
}  // namespace testing

}  // namespace ks2::rules::skills
