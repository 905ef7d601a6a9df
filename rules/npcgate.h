// The NPC gate's index of the NPC file (npcs.json, the table the client draws its NPCs and
// dialogues from; KS2_NPCS_PATH names another copy): where each NPC stands, every action
// its dialogue offers, the stages at which its dialogue advances quests, the quests its
// dialogue fights advance on a win, the roads its dialogue opens to quest items, its entry
// rules and the event it belongs to. Server-side rules: the quest and event rules read the
// index here, the server's talk and reach gate (server/talkgate.h) answers from it.
//
// The index is built again on the first call after the file's version (modification time
// to the nanosecond, and size, asked of rules/common/filewatch, which a server running the
// file watcher answers from its table without a query of the disk) moves, and handed out
// as one shared, read-only object; each build has a new generation, so a rule that derived
// something from an index can tell that it was rebuilt. The current index is swapped whole
// (an atomic shared pointer): a reader sees the old one or the new one, never half of
// either. A missing file (or one the system will not let us examine) is an empty index,
// generation 0. A file that does not build throws core::DecodeError naming the file and the
// first fault to every caller until it is mended (nothing of a failed build is kept or
// answered), and is logged once per version.
//
// Reading a file value as an integer: a whole number stays, a real is cut toward zero, a
// text of decimal digits with an optional sign gives that number; anything else (a
// boolean, null, a list, other text) throws core::DecodeError. As text: a text stays,
// anything else is written out ("4"). Refusals are answered as false or nothing, never
// thrown.
//
// The stage walk is bounded: a dialogue can lead from a page past an advance of a quest
// back to that advance without accepting the quest again, and its stages would rise
// without end. The bound is the stage the walk starts from (for the advances the highest
// stage an entry rule asks the quest for, for an obtain road its own rule's; 0 when none)
// plus the number of the dialogue's pages: a path without such a loop advances at most
// once per page after its start or its last accept, so only a loop passes it. A state past
// the bound is dropped: the rest of the dialogue and every other NPC are read as usual,
// and the loop is logged once per NPC and file version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.h"

namespace ks2::rules::npcgate {

inline constexpr std::string_view NPCS_FILE = "npcs.json";
inline constexpr std::string_view PATH_VARIABLE = "KS2_NPCS_PATH";
inline constexpr const char* LOGGER = "ks2.npcgate";

// The largest distances, in map pixels and both included, between a character's spot and
// an NPC's at which the character may still talk to it: the client's whole screen.
inline constexpr std::int64_t REACH_X = 900;
inline constexpr std::int64_t REACH_Y = 720;
// The guild gods stand where a guild's headquarters places them: only their map counts.
inline const std::set<std::int64_t> GUILD_GODS{436, 437, 438, 439, 440, 441};

// ---- Conversions of file values.
// Throws core::DecodeError, naming `what`, for a value that is no integer.
std::int64_t to_int(const core::Json& v, std::string_view what = "value");
std::string to_text(const core::Json& v);

// ---- Offers: one action a dialogue can lead to, a tag and up to three arguments, each an
// integer or a text. Equal only in tag, count and every argument's kind and value: the
// integer 4 and the text "4" differ.
using Arg = std::variant<std::int64_t, std::string>;
class Offer {
 public:
  static constexpr std::size_t MAX_ARGS = 3;
  // Throws core::ValueError for more than MAX_ARGS arguments.
  explicit Offer(std::string tag, std::vector<Arg> args = {});
  const std::string& tag() const { return tag_; }
  const std::vector<Arg>& args() const { return args_; }
  friend bool operator==(const Offer&, const Offer&) = default;
  // ("shop", 12) and the like, for logs and test messages.
  std::string text() const;

 private:
  std::string tag_;
  std::vector<Arg> args_;
};
struct OfferHash {
  std::size_t operator()(const Offer& o) const noexcept;
};
using OfferSet = std::unordered_set<Offer, OfferHash>;

// A gift pair: (item type, quantity).
using Gift = std::pair<std::int64_t, std::int64_t>;
using Gifts = std::vector<Gift>;

// The gift pairs of a give_item value: one row or a list of rows, rows that are no object
// or carry no (or a null) type passed over, quantity 1 when absent. Equal pairs all kept.
Gifts _gifts(const core::Json& value);
// Every offer of one choice: each key but the labels, gotos, conditions and presentation
// flags as a one-tag offer, and the keys' own further offers (a shop's id, a teleport's
// map and spot, a fight, a quest, gifts ...). Throws for a choice that is not an object.
OfferSet _choice_offers(const core::Json& choice);
// Every offer of one dialogue: each page's own give_item and all its choices' offers.
OfferSet offers_of(const core::Json& dialogue);

// ---- Quest advances: how one dialogue lets a quest leave a stage.
using Stage = std::optional<std::int64_t>;  // nothing: the walk does not know the stage
using Need = std::optional<std::int64_t>;   // nothing: no single item asked for
struct AdvanceEntry {
  std::set<Need> plain;           // the items a plain advance asks to hold
  std::set<std::int64_t> fights;  // the fights whose win advances (0: a win naming none)
  friend bool operator==(const AdvanceEntry&, const AdvanceEntry&) = default;
};
// (quest, stage) -> entry; an entry under (quest, nothing) applies at every stage.
using Advances = std::map<std::pair<std::int64_t, Stage>, AdvanceEntry>;

// Whether an if_quest condition names `quest`, and the stage an "active:N" asks for.
// Throws for a condition that is set and not an object.
std::pair<bool, Stage> _stage_of(const core::Json& cond, std::int64_t quest);
// The (page key, stage there) pairs a choice leads to, for a quest at `stage` on its page.
std::vector<std::pair<std::string, Stage>> _gotos(const core::Json& choice, std::int64_t quest, Stage stage);
// Called with nothing when a walk met the stage bound (see above).
using LoopNote = std::function<void()>;
Advances _advances(const core::Json& dialogue, const LoopNote& on_loop = {});

// ---- Dialogue fights' wins: fight -> quest -> the win page's gifts, fights and quests in
// the order the dialogue first names them.
using QuestGifts = std::vector<std::pair<std::int64_t, Gifts>>;
using Wins = std::vector<std::pair<std::int64_t, QuestGifts>>;
Wins _wins(const core::Json& dialogue);

// ---- Obtain roads: (quest, item type) -> the (stage, entry rule index) pairs whose
// conversation hands the quest item out or sells it.
using Obtains =
    std::map<std::pair<std::int64_t, std::int64_t>, std::set<std::pair<std::int64_t, std::int64_t>>>;
Obtains _obtains(const core::Json& dialogue, const LoopNote& on_loop = {});

// What the server knows of one NPC.
struct Record {
  std::int64_t map = 0;  // the number of a "MapNNN" text; 0 for any other
  std::int64_t x = 0, y = 0;
  std::string name;
  OfferSet offers;
  Advances advances;
  Wins wins;
  Obtains obtains;
  core::Json start = core::Json::array();  // the dialogue's entry rules, as authored
  std::string event;                       // empty: the NPC always stands
};
using NpcIndexRecord = Record;

// NPCs in the order their ids first appear in the file; a later entry with a seen id
// replaces that record in place.
struct Index {
  std::vector<std::pair<std::int64_t, Record>> npcs;
  std::map<std::int64_t, std::size_t> at;  // id -> position in npcs
  std::uint64_t generation = 0;            // 0: no file; each build a new one
  const Record* npc(std::int64_t id) const;
};
using IndexPtr = std::shared_ptr<const Index>;
// A record of an index, keeping its index alive.
using RecordPtr = std::shared_ptr<const Record>;
using OffersPtr = std::shared_ptr<const OfferSet>;

// A road to an item: the stage it starts on, the NPC, the NPC's entry rule.
struct Road {
  std::int64_t stage = 0, npc = 0, rule = 0;
  friend bool operator==(const Road&, const Road&) = default;
};

// The answer of a quest condition for one quest: (state text, stage).
using QuestState = std::function<std::pair<std::string, std::int64_t>(std::int64_t quest)>;
// How many items of the listed types the character holds, all together.
using Held = std::function<std::int64_t(const std::vector<std::int64_t>& types)>;

// KS2_NPCS_PATH when set and not empty, else npcs.json in the data folder (the design's
// `PATH`).
std::filesystem::path npcs_path();
// The current index (design name: _index): the very same object while the file is unchanged.
IndexPtr index();
// The index of a file's text; `on_loop` hears the id of each NPC whose walk met the stage
// bound. Throws core::DecodeError when the text is not an NPC file.
Index build_index(std::string_view text, const std::function<void(std::int64_t npc)>& on_loop = {});
// The number in a map text: "Map012" 12, "map7" 7; 0 for "Map", "Map12b", "Town3" or a number.
std::int64_t map_number(const core::Json& map);

// The NPC's record, or nothing.
RecordPtr npc(std::int64_t npc_id);
// The NPC's offers; empty for an NPC the index lacks.
OffersPtr offers(std::int64_t npc_id);

// How the NPC lets `quest` leave `stage`: the union of its entries under (quest, stage) and
// (quest, nothing); nothing when it has neither or the index lacks the NPC.
std::optional<AdvanceEntry> advance_rule(std::int64_t npc_id, std::int64_t quest, std::int64_t stage);
// The quests a win of `fight_id` advances, with the gifts of their win pages, over every
// NPC in index order; each gift once per quest unless one win page repeats it.
QuestGifts fight_wins(std::int64_t fight_id);
// Every road to `item` during `quest`, NPCs in index order.
std::vector<Road> obtain_roads(std::int64_t quest, std::int64_t item);
// The first of an NPC's entry rules whose quest and item conditions hold (no other condition
// is read); nothing when none holds or no NPC has the id. Throws core::DecodeError, at the
// rule where it is met, for a quest id, stage, item type or count that is no integer.
std::optional<std::int64_t> first_rule(std::int64_t npc_id, const QuestState& quest_state, const Held& held);

namespace testing {
// Forgets the cached index (and the loops already warned of).
void reset();
}  // namespace testing

}  // namespace ks2::rules::npcgate
