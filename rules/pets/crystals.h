// Magical Crystals and Magical Stones: the crystal rules (built-in defaults with
// data/petres.json laid over them), the 25 line keys, the range a crystal grade rolls, the
// crystal roll, stones on a pet, and the crystal roll messages (0x05/0x23 to 0x05/0x25).
//
// A pet is read as a JSON map with the fields `stones`, `reborn` and `name`: the stored pet
// record itself, or the same three fields of the client's pet row.
//
// Safe on any thread: the rules cache and the queue of forced pair kinds are guarded, and
// rolls draw from the caller's random source or the thread's own.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"
#include "proto/messages.h"
#include "rules/common/rng.h"

namespace ks2::rules::petres {

using core::Json;
using Int = std::int64_t;

// ---- codes

// The numbers are the protocol's (proto/messages.def); OP_TABLE_05 is the status family's
// operation under the name the crystal roll's messages give it.
inline constexpr auto OP_TABLE_05 = proto::OP_STATUS_TABLE;
using proto::OP_STATUS;
using proto::SUB_BAG_STONES;
using proto::SUB_STONE_ACK;
using proto::SUB_STONE_CHOICE;
using proto::SUB_STONE_ROLL;

inline constexpr std::uint32_t CHOICE_ADD = 1;
inline constexpr std::uint32_t CHOICE_SAVE = 2;
inline constexpr std::uint32_t CHOICE_DISCARD = 3;
inline constexpr std::uint32_t ACTION_USE = 4;
inline constexpr std::uint32_t ACTION_ROLL = 5;
inline constexpr std::uint32_t ACTION_GROWTH = 6;
inline constexpr std::uint32_t ACTION_RESET = 7;
inline constexpr std::uint32_t ACTION_LIFESPAN = 8;
inline constexpr std::uint32_t ACTION_LOYALTY = 9;
inline constexpr std::uint32_t ACK_OK = 0;
inline constexpr std::uint32_t ACK_REFUSED = 1;

inline constexpr Int GRADES = 9;
inline constexpr Int MAX_STONES = 9;
inline constexpr std::size_t STONE_RECORD = 8;
inline constexpr std::size_t STONES_TAIL = MAX_STONES * STONE_RECORD + 4;

// ---- line keys

inline constexpr std::array<std::string_view, 12> COMBAT_KEYS{
    "hit",        "dodge",       "crit_rate",    "crit_dmg",    "berserk_rate", "berserk_dmg",
    "combo_rate", "combo_count", "counter_rate", "counter_dmg", "pierce_rate",  "pierce_dmg"};
// The stat rules' ten elements, then death, drain and crit.
extern const std::array<std::string_view, 13> RESIST_KEYS;
// COMBAT_KEYS then RESIST_KEYS: a key's wire index is its place here.
extern const std::array<std::string_view, 25> LINE_KEYS;
inline constexpr std::uint32_t NO_LINE = 65535;
inline constexpr std::array<std::string_view, 7> PERCENT_KEYS{
    "hit", "dodge", "crit_rate", "berserk_rate", "combo_rate", "counter_rate", "pierce_rate"};

// The wire index of a line key, or nothing.
std::optional<std::uint32_t> key_index(std::string_view key);
bool is_line_key(std::string_view key);
// The shown label of a key ("Critical Rate", "Ice Resistance"); nothing for another key.
std::optional<std::string_view> label_of(std::string_view key);

// ---- the crystal rules

enum class CapClass { Rate, ComboCount, Resist };
CapClass cap_class(std::string_view key);
std::string_view class_name(CapClass c);

struct PairKind {
  std::string name;
  std::vector<std::string> keys;  // a fixed pair
  Int resist = 0;                 // how many distinct resistance keys to draw (decides when set)
  double weight = 1.0;
  friend bool operator==(const PairKind&, const PairKind&) = default;
};

// A Crystal 1 range (low, high) as the rules file writes it.
using FirstRange = std::pair<double, double>;
struct Rules {
  Int base_cap = 6;
  double low_share = 0.72;
  // By cap class: Rate, ComboCount, Resist.
  std::array<Int, 3> caps{18, 4, 15};
  // The Crystal 1 range by cap class; nothing: the Crystal 9 range.
  std::array<std::optional<FirstRange>, 3> first{FirstRange{7, 9}, FirstRange{1, 2}, FirstRange{7, 9}};
  std::vector<PairKind> pairs;

  static Rules defaults();
  // Lays a rules document over the defaults key by key. A key whose value does not read, or
  // lies outside what the rules can use (base_cap 0..9, low_share 0..1, caps 0..2^31-1,
  // first ranges within that), keeps its default; each such key adds one line to `problems`.
  static Rules from_document(const Json& doc, std::vector<std::string>& problems);
};

// `DATA_PATH`: the rules file, read from $KS2_PETRES_PATH (else petres.json in the data
// folder) once, at the first use, and kept for the run.
std::filesystem::path rules_path();
// The rules in force: the defaults while the file's modification time cannot be read, else
// the file laid over them, re-read when that time moves. A file that does not read, or a key
// of it that does not, is logged once per modification time ("petres: ... unreadable ...").
std::shared_ptr<const Rules> rules();
// Forgets the rules read and the fixed file: the next use reads the variable and the data
// folder afresh (tests, and a server that moves its data folder to another world's).
void reset_cache();

// The cap of `key`'s class under `r` (the rules in force unless a roll passes the ones it
// reads).
Int cap_of(std::string_view key, const Rules& r = *rules());
Int half_up(double x);
// The (low, high) a crystal of `grade` (clamped to 1..9) rolls for `key`.
std::pair<Int, Int> value_range(std::string_view key, Int grade, const Rules& r = *rules());

// Item identities (the item catalog's stones; the blank ones are the item rules' BLANK_STONES).
inline constexpr std::array<Int, 2> SAVED_STONES{972, 973};
inline constexpr Int SAVED_STONE = 972;
inline constexpr Int PERFECT_STONE = 973;
// The grade (1 to 9) of a Magical Crystal, the item rules' own (items::crystal_grade); 0
// for any other item. The crystal's use reads that grade from the item rules' use effect.
Int crystal_grade(Int item_type);
// Whether the item is a Magical Crystal: its crystal_grade is above 0.
bool is_crystal(Int item_type);
bool is_blank_stone(Int item_type);
bool is_saved_stone(Int item_type);
Int stone_item(bool perfect);

// ---- the roll

using Line = std::pair<std::string, Int>;
struct Roll {
  Int grade = 1;
  std::string name;
  std::vector<Line> lines;
  bool perfect = false;
  Json to_json() const;
  friend bool operator==(const Roll&, const Roll&) = default;
};

// The kinds of `r` that take part, in the rules' order.
std::vector<PairKind> pair_kinds(const Rules& r = *rules());

// The forced pair kinds (a test harness's switch KS2_PETRES_FORCE): read from the
// environment once, at the first roll, into a queue that each roll takes one name from;
// the environment is never rewritten. A warning says the switch is set.
KS2_TEST_SEAM void force_kinds(std::string_view comma_separated);  // replaces the queue
KS2_TEST_SEAM std::vector<std::string> forced_kinds();             // what is left

// Rolls a crystal of `grade`. Throws core::ValueError, having drawn nothing, when no kind
// can be drawn (none takes part, or every weight is zero and no kind is forced): the caller
// keeps the crystal.
Roll roll(Int grade, rng::Source* rng = nullptr);
// Every line at its cap under `r`, and at least one line.
bool is_perfect(const std::vector<Line>& lines, const Rules& r = *rules());
// The stone entry of a roll or of any map with grade, lines and perfect.
Json stone_of(const Json& roll, std::optional<bool> direct = std::nullopt);

// ---- stones on a pet

inline constexpr std::string_view REFUSE_NO_PET =
    "Set a pet to Battle first, or carry a blank Magical Stone.";
inline constexpr std::string_view REFUSE_FULL = "{name} holds all the crystals it can.";
inline constexpr std::string_view REFUSE_GRADE =
    "{name} already took a Magical Crystal {grade}. Save it to a Magical Stone instead.";
// The advice REFUSE_GRADE ends with, which a box that offers no save leaves out.
inline constexpr std::string_view SAVE_INSTEAD = " Save it to a Magical Stone instead.";
inline constexpr std::string_view REFUSE_EMPTY_STONE = "That stone holds nothing.";
inline constexpr std::string_view REFUSE_NO_BLANK = "You have no blank Magical Stone.";
inline constexpr std::string_view REFUSE_NO_ROOM = "Your bag is full.";
inline constexpr std::string_view REFUSE_NOTHING = "Nothing is rolled.";
inline constexpr std::string_view REFUSE_FIGHT = "Not in a fight.";

std::vector<Json> stones_of(const Json* pet);
Int stone_cap(const Json* pet);
std::set<Int> direct_grades(const Json* pet);
// Nothing when `stone` may go onto `pet`, else the refusal.
std::optional<std::string> can_add(const Json* pet, const Json& stone, bool direct = true);
// The crystal box's line for an add `refusal`: without a blank Magical Stone to save to
// (`can_save` false) it offers no save.
std::string box_refusal(std::string refusal, bool can_save);
// The stones' lines summed by key, keys in the order first met.
std::vector<Line> bonus_of(const Json* pet);
using StonesKey = std::vector<std::pair<Int, std::vector<Line>>>;
StonesKey stones_key(const Json* pet);
std::string line_label(std::string_view key, Int value);
std::string lines_text(const std::vector<Line>& lines, std::string_view sep = " and ");
// "Blank" for no stone, an empty one or one without lines; else its lines joined with ", ".
// The client's stone rows label each line by itself (line_label).
KS2_BY_DESIGN std::string stone_label(const Json* stone);
// The lines of a stone entry or a roll map: each a list whose first two elements are the
// key and the value (any further ones are ignored). Throws core::ValueError for lines that
// are not a list, or a line that is not a list of at least two.
std::vector<Line> lines_of(const Json& stone);

// ---- the crystal roll messages

core::Bytes pack_text(std::string_view text);
core::Bytes pack_lines2(const std::vector<Line>& lines);
std::vector<Line> unpack_lines2(core::ByteView body, std::size_t off);

// ---- the stone tail of the pet row and the bag-stones block

// The 76-byte tail of a pet row: a u32 count and nine 8-byte stone rows (key and value
// bytes of two lines, 255 for no line and values clamped to a signed byte; the grade's
// low byte; bit 0 perfect, bit 1 direct; two zero bytes), rows past the count zero. The
// first nine stones are written. Throws core::ValueError for a stone or line that is not
// of its shape.
core::Bytes pack_pet_stones(const Json* pet);
// The stones of a tail at `off` (grade, lines, perfect, direct): nothing read when the 76
// bytes are not all there; a count past nine reads nine; a line of an unknown key index
// is dropped.
std::vector<Json> unpack_pet_stones(core::ByteView body, std::size_t off);
// The bag-stones block (0x07/0x50), the server's to write and the client's to read: a u32
// count, then per saved stone 28 bytes (u32 slot, u32 grade, u32 perfect, two lines of u32
// key index and i32 value, NO_LINE for a line not there).
inline constexpr std::size_t STONE_ROW = 28;
struct StoneLine {
  std::uint32_t key = NO_LINE;
  std::int32_t value = 0;
  friend bool operator==(const StoneLine&, const StoneLine&) = default;
};
struct StoneRow {
  std::uint32_t grade = 0;
  std::uint32_t perfect = 0;
  std::array<StoneLine, 2> lines{};
  friend bool operator==(const StoneRow&, const StoneRow&) = default;
};
// The block of the (slot, stone) rows in their order.
core::Bytes stone_rows_body(const std::vector<std::pair<std::uint32_t, StoneRow>>& rows);
// The rows of a block by slot (a slot given twice keeps its later row); a body that ends
// early gives the whole rows before its end, never more than its count. Never throws.
std::map<std::uint32_t, StoneRow> read_stone_rows(core::ByteView body);

// The bag-stones block of a slot-to-entry map, its saved stones in slot order. Throws
// core::ValueError for a slot, grade or value outside its field, or a stone that is not of
// its shape.
core::Bytes stones_body(const Json& inv);
// The saved stones of a block by slot (grade, perfect, lines; a line of an unknown key
// index dropped), as read_stone_rows reads them.
std::map<std::uint32_t, Json> parse_stones(core::ByteView body);

struct RollMessage {
  std::uint32_t pet_uid = 0;
  std::uint32_t grade = 0;
  bool perfect = false;
  bool can_add = false;
  bool can_save = false;
  std::vector<Line> lines;
  std::string refusal;
  friend bool operator==(const RollMessage&, const RollMessage&) = default;
};
core::Bytes roll_body(const Roll& roll, Int pet_uid, const std::optional<std::string>& add_refusal,
                      bool can_save);
std::optional<RollMessage> parse_roll(core::ByteView body);

core::Bytes choice_body(Int action, Int pet_uid = 0);
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_choice(core::ByteView body);

struct Ack {
  std::uint32_t code = 0;
  std::uint32_t action = 0;
  std::uint32_t pet_uid = 0;
  std::string text;
  friend bool operator==(const Ack&, const Ack&) = default;
};
core::Bytes ack_body(Int code, Int action, Int pet_uid, std::string_view text);
std::optional<Ack> parse_ack(core::ByteView body);

}  // namespace ks2::rules::petres
