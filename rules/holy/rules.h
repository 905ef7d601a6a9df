// The Holy Set's rules: the line model and its constants, the wire-index tables, the
// built-in rules table with data/holy.json laid over it, a piece's slot rules, the keys a
// line category means on a slot, and the kinds of Holy items (pieces, Carnelians, Big
// Diamonds, Stones of Rainbow).
//
// A line is the JSON array [kind, key, value]; a piece's lines doc is a JSON object with
// "base", "fixed" and "rolled" (and, when carried, "melee", "pair", "need", "rainbow").
// Stored docs stay ordered JSON; the readers of lines.h are the one way into them.
//
// The rules file is read into plain structs once per version of the file: every top-level
// key replaces the built-in one whole, keys beginning with "_" are comments. A key whose
// value has another shape than the built-in table's keeps the built-in value, and a line
// entry or roll position naming a category with no keys is left out, each logged once per
// version, so no draw ever fails on a bad file. Safe from any thread: the table is replaced
// whole under the table cache's lock and callers hold their own snapshot.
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
#include "proto/messages.h"
#include "rules/items/bonus.h"
#include "rules/items/catalog.h"
#include "rules/items/containers.h"
#include "rules/stats/stats.h"

namespace ks2::rules::holy {

using core::Json;
using Int = std::int64_t;
using items::ItemType;

// ---- codes

// The numbers are the protocol's (proto/messages.def).
using proto::OP_STATUS;
using proto::SUB_HOLY_LINES;
using proto::SUB_HOLY_ROLL;

// The request's service codes, and the service numbers their answers carry on 0x07/0x4c.
inline constexpr std::uint32_t ROLL = 0;
inline constexpr std::uint32_t CLEAN = 1;
inline constexpr std::uint32_t RAINBOW = 2;
inline constexpr std::uint32_t UPGRADE = 3;
inline constexpr std::uint32_t SERVICE_ROLL = 10;
inline constexpr std::uint32_t SERVICE_CLEAN = 11;
inline constexpr std::uint32_t SERVICE_RAINBOW = 12;
inline constexpr std::uint32_t SERVICE_UPGRADE = 13;
// By service code: the answer's service number, and the key word of the NPC choice.
inline constexpr std::array<std::uint32_t, 4> SERVICE_ANSWERS{SERVICE_ROLL, SERVICE_CLEAN, SERVICE_RAINBOW,
                                                              SERVICE_UPGRADE};
inline constexpr std::array<std::string_view, 4> SERVICE_KEYS{"holy_roll", "holy_clean", "holy_rainbow",
                                                              "holy_upgrade"};
// Whether an answer's service number is one of the Holy services'.
bool is_holy_answer(Int service);

inline constexpr std::size_t ROLL_SLOTS = 4;
inline constexpr std::size_t ROLL_CARNELIANS = 4;
inline constexpr ItemType CARNELIAN_FIRST = 38001;
inline constexpr ItemType CARNELIAN_LAST = 38200;
inline constexpr std::array<ItemType, 2> BIG_DIAMONDS{38300, 49200};
inline constexpr std::array<ItemType, 1> RAINBOW_STONES{items::STONE_OF_RAINBOW};
inline constexpr std::size_t ROLLED_LINES = 7;

// ---- lines

inline constexpr std::string_view KIND_BONUS = "b";
inline constexpr std::string_view KIND_NEGLECT = "n";
inline constexpr std::string_view KIND_MAX = "m";
// A kind's wire code is its place here ("b" 0, "n" 1, "m" 2); indexed by the code it is the
// design's KIND_OF_CODE.
inline constexpr std::array<std::string_view, 3> KIND_CODES{KIND_BONUS, KIND_NEGLECT, KIND_MAX};

inline constexpr std::array<std::string_view, 4> STAT_KEYS{"str", "vit", "dex", "int"};
inline constexpr std::array<std::string_view, 12> BUFF_KEYS{
    "dodge",      "hit",         "berserk_rate", "berserk_dmg", "crit_rate",   "crit_dmg",
    "combo_rate", "combo_count", "counter_rate", "counter_dmg", "pierce_rate", "pierce_dmg"};
inline constexpr std::array<std::string_view, 1> NO_NEGLECT_ELEMENTS{"physical"};
inline constexpr std::string_view MELEE_KEY = "res_physical";
inline constexpr std::size_t PAIR_COUNT = 2;
inline constexpr Int LINE_COMBO_COUNT_MAX = 3;
inline constexpr std::string_view NEED_LEGACY = "str";
// A drawn stat's wire code is its place here plus one; 0 is no drawn stat.
inline constexpr std::array<std::string_view, 4> NEED_CODES{"str", "vit", "dex", "int"};

// The line keys on the wire: the item rules' 42 bonus keys, then the ten elements (the
// keys of Neglect and Max lines). A key travels as its index.
inline constexpr std::array<std::string_view, 52> LINE_KEYS = [] {
  std::array<std::string_view, 52> out{};
  std::size_t i = 0;
  for (const auto& k : items::BONUS_KEYS) out[i++] = k.key;
  for (const auto e : stats::ELEMENTS) out[i++] = e;
  return out;
}();
std::optional<std::uint32_t> key_index(std::string_view key);
// The keys of the "res" category: "res_" and each element, in element order.
const std::vector<std::string>& res_keys();
// The stats a Holy piece of `slot` may ask its requirement in (empty for other slots).
std::vector<std::string_view> need_stats(std::string_view slot);
// Whether `stat` is one of the four requirement stats (the item rules' REQ_STATS; the
// design's NEED_NAMES, asked here by membership).
bool is_need_name(std::string_view stat);

// ---- texts

inline constexpr std::string_view REFUSE_NOT_HOLY = "That is not a piece of the Holy Set.";
inline constexpr std::string_view REFUSE_NO_CARNELIAN = "Bring a Carnelian that rolls something.";
inline constexpr std::string_view REFUSE_FEW_CARNELIANS = "A roll takes 4 Carnelians.";
inline constexpr std::string_view REFUSE_NO_DIAMOND = "Bring a Big Diamond.";
inline constexpr std::string_view REFUSE_NO_STONE = "Bring a Stone of Rainbow.";
inline constexpr std::string_view REFUSE_GEMMED = "Its gems must first come out with a Stone of Rainbow.";
inline constexpr std::string_view REFUSE_BARE = "The stone has nothing left to strike on that piece.";
inline constexpr std::string_view REFUSE_FIGHT = "Not in a fight.";
// The report of a finished clean for the stat the piece now asks, "{name}" and "{n}"
// filled; nothing for a stat outside the four (design name: CLEAN_LINES, one text by stat).
std::optional<std::string> clean_line(std::string_view stat, std::string_view name, Int figure);

// ---- the rules table

using Range = std::pair<Int, Int>;         // both ends included
using Window = std::pair<double, double>;  // shares of a range from its low end

// One entry of a slot's "white" or "born" list.
struct LineEntry {
  std::vector<std::string> cats;  // empty: the list's default category
  std::vector<std::string> keys;  // empty: every key of the drawn category
  std::optional<Range> range;
  std::map<std::string, Range> ranges;  // by category (born entries)
  std::vector<Int> by_tier;             // figures by tier (white entries)
  Int at = 0;                           // place in the orange block (born entries)
  friend bool operator==(const LineEntry&, const LineEntry&) = default;
};

struct SlotRules {
  std::vector<std::string> stat_keys;  // empty: STAT_KEYS
  std::vector<std::string> buff_keys;  // empty: BUFF_KEYS
  std::vector<LineEntry> white;
  std::vector<LineEntry> born;
  std::vector<std::vector<std::string>> rolled;  // empty: seven positions of "res"
  std::optional<Int> max_lines;
  std::optional<Int> neglect_max;
  friend bool operator==(const SlotRules&, const SlotRules&) = default;
};

struct Band {
  std::optional<std::string> name;
  Int from = 0;
  Int to = -1;  // a band without "to" holds no number
  std::vector<std::string> keys;
  std::vector<std::string> neglect;
  std::vector<std::string> max;
  friend bool operator==(const Band&, const Band&) = default;
};

struct Rules {
  std::map<std::string, SlotRules> slots;
  std::map<std::string, Range> ranges;
  std::map<std::string, Window> quality;
  Int neglect_max = 10;
  double neglect_top_odds = 0.1;
  std::map<std::string, Range> fixed_ranges;
  Int fixed_neglect_max = 8;
  bool distinct_elements = false;
  double max_per_point = 2;
  Int perfect_from = 114;
  Int high_from = 160;
  std::vector<Band> pools;
  friend bool operator==(const Rules&, const Rules&) = default;

  // The built-in table (the design's `DEFAULTS`).
  static const Rules& defaults();
  // The built-in table with the document's top-level keys laid over it. A key whose value
  // does not read keeps the built-in value, and an entry or position naming a category
  // with no keys is left out; each adds one line to `problems`.
  static Rules from_document(const Json& doc, std::vector<std::string>& problems);
  // The rules of a slot, or null when the slot has none (or an empty record).
  const SlotRules* slot(std::string_view name) const;
};

// holy.json in the data folder: the design's `DATA`.
std::filesystem::path rules_path();
// The rules in force (see the top of this file). Never null.
std::shared_ptr<const Rules> rules();
KS2_TEST_SEAM void reset_cache();  // tests

// The categories a line may be drawn in.
bool is_category(std::string_view category);
// The keys `category` means on a slot (element names for "neglect" and "max"); empty for
// a category it does not know.
std::vector<std::string> keys_of(std::string_view category, const SlotRules& spec);
// A piece's slot name and slot rules, or nothing when its equip slot has none.
std::optional<std::pair<std::string, const SlotRules*>> slot_rules(const Rules& r, ItemType item_type);
// A piece's tier, at least 1.
Int tier_of(ItemType item_type);

// ---- Holy items

bool is_holy(ItemType item_type);
bool is_carnelian(ItemType item_type);
// The Carnelian's number (1 to 200), 0 for any other item.
Int carnelian_number(ItemType item_type);
// The first band of the pools that holds the number, or nothing.
std::optional<Band> pool_for(Int number);
const Band* pool_for(const Rules& r, Int number);
bool is_perfect(Int number);
Int high_from();
bool is_high(Int number);
bool is_big_diamond(ItemType item_type);
bool is_rainbow_stone(ItemType item_type);

}  // namespace ks2::rules::holy
