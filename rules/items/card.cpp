/*
 * Builds the one line of English that tells a player what using an item does. use_label looks in
 * the friendship gift table first, then hands the item's use effect to effect_line, which compares
 * the effect's kind with one branch after another and takes its figures from the effect's amount.
 * A kind that no branch claims falls through to the teleport scroll table, and an empty result
 * means the card shows no line. Lines that send the player to an NPC get its name and place from
 * npc_where, which asks the function installed by set_npc_lookup or, without one, the server's NPC
 * records.
 */
#include "rules/items/card.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arith.h"
#include "rules/common/seasonal_christmas.h"
#include "rules/deific/rounds.h"
#include "rules/items/bond.h"
#include "rules/items/containers.h"
#include "rules/items/detail.h"
#include "rules/items/effects.h"
#include "rules/items/families.h"
#include "rules/items/grants.h"
#include "rules/items/restore.h"
#include "rules/items/sacks.h"
#include "rules/maps/zones.h"
#include "rules/npcgate.h"
#include "rules/quests/definitions.h"
#include "rules/rumors/rumors.h"
#include "rules/starorbs/starorbs.h"

namespace ks2::rules::items {

namespace {

// Who a line names when the world's tables lack the NPC.
constexpr std::string_view UNKNOWN_NPC = "the NPC who takes it";

// A static inside the function exists from its first use, whatever order the program's other
// statics are built in. It is handed out by reference so that set_npc_lookup can assign through
// it.
NpcLookup& npc_lookup() {
  static NpcLookup lookup;
  return lookup;
}

// An installed lookup has the last word: when it knows no such NPC, the server's records are not
// tried. Without one, a record with an empty name counts as missing, and a map number of 0 or less
// gives an empty place.
std::optional<NpcWhere> npc_where(std::int64_t id) {
  if (const NpcLookup& set = npc_lookup()) return set(id);
  const npcgate::RecordPtr rec = npcgate::npc(id);
  if (!rec || rec->name.empty()) return std::nullopt;
  return NpcWhere{rec->name, rec->map > 0 ? zones::place_for_map(zones::stem_for_number(rec->map)) : ""};
}

// "Name in Place", "Name" where its map has no name, UNKNOWN_NPC where the tables lack it.
// The place is the one the world's zone table names for the NPC's map, also where a fixed
// word ("the Cathedral", "the Workshop") would name a place this world may not have.
std::string who_where(std::int64_t id) {
  // The name is tested again here because npc_where passes on an installed lookup's answer as it
  // is, empty name included.
  const auto at = npc_where(id);
  if (!at || at->name.empty()) return std::string(UNKNOWN_NPC);
  return at->place.empty() ? at->name : at->name + " in " + at->place;
}

// The NPC that takes the Honor Fragments and the Flag: the Deific quest's own, as the
// server has it.
std::int64_t deific_npc() {
  // Two cases end in DEIFIC_NPC: the quest has no definition, or its definition yields 0 as the
  // NPC to talk to.
  const auto quest = quests::quest_def(deific::QUEST_ID);
  const std::int64_t npc = quest ? deific::talk_npc(&*quest, nullptr) : 0;
  return npc != 0 ? npc : DEIFIC_NPC;
}

// Keyed by the word in the effect's amount. A word that is not listed gives the item no line, so a
// new kind of reset needs a row here.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> PET_RESET_LABELS{{
    {"moon",
     "Returns your battle pet's stat points, re-rolls its growth and clears its crystals, Didori Daz and "
     "Bones"},
    {"curses", "Clears the resistances crystals added to your battle pet; its growth stays"},
    {"manes", "Returns your battle pet's stat points to unspent"},
    {"dreams",
     "Puts your battle pet back to level 1, re-rolls its growth and clears its crystals, Didori Daz and "
     "Bones"},
    {"star", "Puts your battle pet back to level 1; its growth and its crystals stay"},
}};

// Searches any range of pairs from the front, so the first match wins. The result points into the
// table itself, or is null, so pass a table that outlives the pointer and not a temporary.
template <class Table, class Key>
auto lookup(const Table& table, const Key& key) -> const decltype(table.begin()->second)* {
  for (const auto& [k, v] : table) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Temporaries such as plain(n) may be passed as parts: they live until the caller's full
// expression ends, and by then their text has been copied into the result.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

std::string plain(std::int64_t n) {
  return std::to_string(n);
}

// "a, b or c"; one name alone; nothing for none.
template <class Names>
std::string one_of(const Names& names) {
  // Blank names go first, so that the place of the "or" is counted over the names really shown:
  // "A", "" and "B" give "A or B", not "A,  or B".
  std::vector<std::string_view> given;
  for (const auto& n : names) {
    if (!std::string_view(n).empty()) given.push_back(n);
  }
  std::string out;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // With three names, i = 1 adds a comma and i = 2, the last, adds " or ", which gives "a, b or
    // c".
    if (i > 0) out += i + 1 == given.size() ? " or " : ", ";
    out += given[i];
  }
  return out;
}

// A share of 0.125 is 12.5 before rounding and shows as 12%, while 0.375 is 37.5 and shows as 38%.
std::string percent(double share) {
  return plain(static_cast<std::int64_t>(core::round_half_even(share * 100.0))) + "%";
}

// Nothing is converted: an amount that holds the text "5" is not a whole number here, and its line
// is dropped or worded without a figure, as the branch decides.
std::optional<std::int64_t> whole(const Amount& a) {
  if (const auto* n = std::get_if<std::int64_t>(&a)) return *n;
  return std::nullopt;
}

// The pointer aims into the amount, so it is good for as long as the amount lives. It is null when
// the amount holds something other than text.
const std::string* text(const Amount& a) {
  return std::get_if<std::string>(&a);
}

// Gives 0 both for an item missing from the table and for one listed with 0. The fireworks line
// relies on this to leave out its sentence about charges.
std::int64_t charges_of(ItemType type) {
  const auto& all = CHARGES();
  auto it = all.find(type);
  return it == all.end() ? 0 : it->second;
}

// Finds scrolls by item type, not by effect kind, which is why effect_line can use it as its last
// resort. An item outside the scroll table gets no line.
std::optional<std::string> scroll_line(ItemType type) {
  const ScrollSpec* spec = lookup(TELEPORT_SCROLLS, type);
  if (!spec) return std::nullopt;
  if (spec->kind == "mark") return "Marks where you stand; use again to return there (one return)";
  if (spec->kind == "town") return cat({"Returns you to ", spec->town, ", beside the Nurse"});
  if (spec->kind == "towns") return cat({"Teleports you to ", one_of(spec->places), ", beside the Nurse"});
  // Reached by every other kind of scroll: the same list of places as "towns", but without the
  // promise of arriving beside the Nurse.
  return cat({"Teleports you to ", one_of(spec->places)});
}

// Accepts three shapes of amount: a list of egg names, a TierExcept, or a bare tier word. Of a
// TierExcept, the tier alone reaches the line. Any other shape gives no line.
std::optional<std::string> tier_egg_line(const Amount& a) {
  if (const auto* names = std::get_if<Names>(&a)) return "Opens into a random pet egg: " + one_of(*names);
  std::string word;
  if (const auto* t = std::get_if<TierExcept>(&a)) {
    word = t->tier;
  } else if (const std::string* s = text(a)) {
    word = *s;
  } else {
    return std::nullopt;
  }
  // A tier without a label is shown by its raw word instead of losing the line. The word is held
  // in a local string because the views given to lookup and cat point into it.
  const std::string_view* name = lookup(TIER_NAMES, std::string_view(word));
  return cat({"Opens into a random ", name ? *name : std::string_view(word), " pet egg"});
}

// The line of a kind whose amount is a whole number; nothing for any other kind.
std::optional<std::string> counted_line(std::string_view kind, std::int64_t n) {
  // Worked out before the kind is known and used just by the timed kinds, for which n is in
  // seconds. Whole division makes 5400 into 90 minutes, 90 into 1 and 59 into 0.
  const std::string minutes = plain(n / 60);
  if (kind == EFFECT_NO_ENCOUNTER) {
    return cat({"Keeps monsters up to ", plain(NO_ENCOUNTER_LEVEL_MARGIN), " levels above you away for ",
                minutes, " minutes"});
  }
  if (kind == EFFECT_ENCOUNTER_BOOST)
    return cat({"For ", minutes, " minutes: lets you attack any player in the wild"});
  if (kind == EFFECT_DOUBLE_EXP)
    return cat({"Doubles the exp you earn from wild fights for ", minutes, " minutes"});
  if (kind == EFFECT_DOUBLE_TALENT)
    return cat({"Doubles the talent you earn from fights for ", minutes, " minutes"});
  if (kind == EFFECT_TRIPLE_EXP)
    return cat({"Triples the exp you earn from wild fights for ", minutes, " minutes"});
  if (kind == EFFECT_QUEST_DOUBLE_EXP)
    return cat({"Doubles the exp quests pay you for ", minutes, " minutes"});
  if (kind == EFFECT_FULL_MOB) return cat({"Your party meets full packs of ten for ", minutes, " minutes"});
  // From here on n is a quantity, not seconds, so it is printed whole and grouped.
  if (kind == EFFECT_PET_EXP) return cat({"Gives your battle pet ", grouped(n), " exp"});
  if (kind == EFFECT_EXP) return cat({"Gives you ", grouped(n), " exp"});
  if (kind == EFFECT_TALENT) return cat({"Gives you ", grouped(n), " Talent Points"});
  if (kind == EFFECT_GOLD) return cat({"Worth ", grouped(n), " gold"});
  return std::nullopt;
}

constexpr std::string_view TRACKER_HINT =
    "Use it to feel where the nearest Star Orb lies; walk onto one to mount it";

// Expects the use effect that belongs to this type. The type itself matters where the amount does
// not tell enough: sacks, charges, shape gifts and scrolls are looked up by it. An amount of the
// wrong shape mostly ends in no line, but some branches fall back on a general wording instead, so
// look at the branch before adding a new shape.
std::optional<std::string> effect_line(ItemType type, const UseEffect& use) {
  const std::string_view kind = use.effect;
  const Amount& a = use.amount;
  // The amount is in seconds and 86400 of them make a day: 604800 shows as 7 days, and 100000 as
  // 1.
  if (kind == EFFECT_ROYAL_CARD) {
    // The card's duration may be written as a whole number of seconds; without one it
    // has no figure to show.
    if (auto n = whole(a)) return cat({"Opens all four bags for ", plain(*n / 86400), " days"});
    return std::nullopt;
  }
  // This list has to name the same kinds as counted_line. One missing here would never get there,
  // and one listed here but unknown there would end with no line.
  for (std::string_view k : {EFFECT_NO_ENCOUNTER, EFFECT_ENCOUNTER_BOOST, EFFECT_DOUBLE_EXP,
                             EFFECT_DOUBLE_TALENT, EFFECT_TRIPLE_EXP, EFFECT_QUEST_DOUBLE_EXP,
                             EFFECT_FULL_MOB, EFFECT_PET_EXP, EFFECT_EXP, EFFECT_TALENT, EFFECT_GOLD}) {
    if (kind != k) continue;
    auto n = whole(a);
    // Returning at once, not moving on, keeps a known kind with an unfit amount from reaching the
    // scroll table below.
    if (!n) return std::nullopt;
    return counted_line(kind, *n);
  }
  if (kind == EFFECT_DISPEL) {
    return cat({"Gives exp and Talent Points by your level, and your battle pet ", percent(DISPEL_PET_SHARE),
                " of a level"});
  }
  if (kind == EFFECT_DRAGON_MEDAL)
    return cat({"Redeem ", grouped(DRAGON_MEDAL_POINTS), " Contribution or Redeem Points"});
  if (kind == EFFECT_HERO_MEDAL) return cat({"Donates ", grouped(HERO_MEDAL_GOLD), " gold to your guild"});
  if (kind == EFFECT_JUKEBOX) {
    return cat({"Sends your holiday wishes to the world and gives you ", grouped(JUKEBOX_GOLD), " gold"});
  }
  if (kind == EFFECT_PICKAXE) return "Use beside a crystal in a mine to dig it";
  if (kind == EFFECT_TITAN_HEART) {
    return cat({"With all three hearts: ", grouped(TITAN_HEART_CONTRIBUTION), " Contribution points"});
  }
  if (kind == EFFECT_CARING_FEATHER) {
    return cat({"Worth ", grouped(CARING_FEATHER_CONTRIBUTION), " Contribution points to ",
                who_where(CARING_FEATHER_NPC)});
  }
  if (kind == EFFECT_TRACKER) {
    auto n = whole(a);
    if (!n) return std::nullopt;
    // The amount is the number of orbs already mounted. At 0 the hint stands alone; at 3 the line
    // opens with "3 of" the full set and the hint follows.
    if (*n == 0) return std::string(TRACKER_HINT);
    return cat({plain(*n), " of ", plain(STARORB_BALLS), " Star Orbs mounted. ", TRACKER_HINT});
  }
  if (kind == EFFECT_DRAGON_WISH) {
    return cat({"All seven Star Orbs: take it to ", who_where(starorbs::DRAGON_NPC), " for a wish"});
  }
  if (kind == EFFECT_SEAL_ROCK) {
    auto n = whole(a);
    if (!n) return std::nullopt;
    return cat({"Lets you seal the Dragon ", plain(*n), " times today"});
  }
  if (kind == EFFECT_SACK) {
    auto n = whole(a);
    if (!n) return std::nullopt;
    // The amount holds just the size, so what the sack is for has to come from its row in SACKS. A
    // type without a row gets the general inventory wording.
    const auto row =
        std::find_if(SACKS.begin(), SACKS.end(), [&](const SackRow& r) { return r.type == type; });
    if (row != SACKS.end() && row->kind == SACK_GEM) {
      return cat(
          {"Holds ", plain(*n), " stacks of gems and diamonds; open it to put them in or take them out"});
    }
    return cat({"An extra inventory of ", plain(*n), " slots; open it to put things in or take them out"});
  }
  if (kind == EFFECT_UNPACK) {
    std::string out = "Holds ";
    bool first = true;
    // The amount is not checked here; unpack_stacks reads it. An exception from it is caught in
    // use_label and costs the item its line.
    for (const auto& [inner, count] : unpack_stacks(a)) {
      if (!first) out += ", ";
      first = false;
      out += counted(inner, count);
    }
    return out;
  }
  if (kind == EFFECT_RESERVE) {
    const auto* r = std::get_if<ReserveSource>(&a);
    if (!r) return std::nullopt;
    // A bar other than "hp" is worded as MP.
    return cat({"Holds ", grouped(r->capacity), " reserve ", r->bar == "hp" ? "HP" : "MP",
                " that refills your bar after every fight"});
  }
  if (kind == EFFECT_FIREWORKS) {
    const std::int64_t charges = charges_of(type);
    std::string out = "Lights a firework where you stand";
    if (charges != 0) out += cat({". ", plain(charges), " charges"});
    return out;
  }
  if (kind == EFFECT_GODS_CHEST) {
    return "Opens with a Master Key for a random prize and a tiny chance at a rare pet egg; forced open "
           "without one, "
           "it seldom gives anything";
  }
  if (kind == EFFECT_GOLD_BOX) return "Holds a piece of race gear, +1 to +10, of any race";
  if (kind == EFFECT_SEALED_BOX) return "Opens with an Anti-Hypno +5 gem, which it spends";
  if (kind == EFFECT_OPEN_SHOP)
    return cat({"Opens a store wherever you stand. ", plain(charges_of(type)), " charges"});
  // Both kinds carry their number of charges as the amount, so they share the check and the
  // ending. The sentences end in a space because the number follows directly.
  if (kind == EFFECT_WINDSEEKER || kind == EFFECT_TELEPORT_PLAYER) {
    auto n = whole(a);
    if (!n) return std::nullopt;
    return cat({kind == EFFECT_WINDSEEKER ? "Carries you and your party to a Hurricane of your choosing. "
                                          : "Carries you to the side of a player you name. ",
                plain(*n), " charges"});
  }
  if (kind == EFFECT_SPOUSE_RING) {
    // Unlike most branches, a missing amount does not drop the line: it counts as 0, which means a
    // ring without a limit. The value 1 has its own sentence, so "1 charges" is not shown.
    const std::int64_t n = whole(a).value_or(0);
    if (n == 0) return "Carries you to your spouse's side. It never runs out";
    if (n == 1) return "Carries you to your spouse's side once";
    return cat({"Carries you to your spouse's side. ", plain(n), " charges"});
  }
  if (kind == EFFECT_XMAS_LETTER)
    return "Spell MERRY CHRISTMAS with the pieces, then use one to put the map together";
  if (kind == EFFECT_XMAS_MAP) return "Use it for a Christmas gift";
  if (kind == EFFECT_XMAS_TOKEN)
    return cat(
        {"Bring one of each of the five to ", who_where(seasonal::DODEZ_NPC), " for a Christmas gift"});
  if (kind == EFFECT_XMAS_GREETINGS) {
    return "An hour of Christmas luck for you and your friends online: more tokens and letters";
  }
  if (kind == EFFECT_BOND_ITEM) {
    const auto* b = std::get_if<BondPoints>(&a);
    if (!b) return std::nullopt;
    return cat({"Give it to ", who_where(BOND_NPC), " with ", b->lover ? "your lover" : "a friend",
                " in your party: +", plain(b->points), " friendship"});
  }
  if (kind == EFFECT_RED_PACKET) {
    // One effect serves both states of the packet. The text "sealed" marks the one that holds
    // gold; any other amount, text or not, is worded as a packet still to be filled.
    const std::string* t = text(a);
    if (t && *t == "sealed") return "Open it to keep the gold sealed inside";
    return "Seal gold inside and give it away; whoever opens it keeps the gold";
  }
  if (kind == EFFECT_RUMOR) {
    // Asks npc_where directly because the sentence already says "the Messenger" and needs the
    // place alone. When that is unknown the line just leaves it out.
    const auto messenger = npc_where(rumors::MESSENGER_NPC);
    if (!messenger || messenger->place.empty()) return "Give it to the Messenger to spread the rumour";
    return cat({"Give it to the Messenger in ", messenger->place, " to spread the rumour"});
  }
  if (kind == EFFECT_HONOR_COMBINE) {
    return cat({"Bring all four to ", who_where(deific_npc()), " to make the Honor Flag"});
  }
  if (kind == EFFECT_HONOR_FLAG) {
    return cat({"Offer it to ", who_where(deific_npc()), ": ", plain(HONOR_FLAG_POINTS), " Deific points"});
  }
  if (kind == EFFECT_CARNELIAN_COMBINE) {
    const std::string* grade = text(a);
    if (!grade) return std::nullopt;
    // The grade in the amount picks the recipe, which supplies the count, the product and the
    // price. A grade without a recipe gives no line.
    const auto row = std::find_if(CARNELIAN_COMBINES.begin(), CARNELIAN_COMBINES.end(),
                                  [&](const CarnelianCombine& c) { return c.grade == *grade; });
    if (row == CARNELIAN_COMBINES.end()) return std::nullopt;
    return cat({"Bring ", plain(row->count), " to ", who_where(CARNELIAN_NPC), ": 1 ", row->into_name,
                " for ", grouped(row->gold), " gold"});
  }
  if (kind == EFFECT_STAT_REFUND) {
    const auto* r = std::get_if<StatRefund>(&a);
    if (!r) return std::nullopt;
    const std::string_view* label = lookup(STAT_LABELS, std::string_view(r->stat));
    const std::string_view stat = label ? *label : std::string_view();
    // A count that is absent or 0 stands for a full refund of the stat, so both go on to the
    // "every" wording below.
    if (r->count && *r->count != 0) {
      return cat({"Give it to the Priestess in the Cathedral: ", plain(*r->count), " ", stat,
                  " points back to unspent"});
    }
    return cat({"Give it to the Priestess in the Cathedral: every ", stat, " point back to unspent"});
  }
  if (kind == EFFECT_TIER_EGG) return tier_egg_line(a);
  if (kind == EFFECT_PET_CRYSTAL) return "Rolls a pair of resistances for your battle pet";
  if (kind == EFFECT_PET_STONE) return "Puts its resistances on your battle pet";
  if (kind == EFFECT_PET_GROWTH) {
    const std::string* t = text(a);
    // "eye" is the one amount told apart; any other, including one that is not text, gets the
    // smaller step.
    if (t && *t == "eye") return "Adds 0.1 to your battle pet's growth (one a pet)";
    return "Adds 0.01 to your battle pet's growth (four a pet)";
  }
  if (kind == EFFECT_PET_RESET) {
    const std::string* t = text(a);
    if (!t) return std::nullopt;
    const std::string_view* line = lookup(PET_RESET_LABELS, std::string_view(*t));
    if (!line) return std::nullopt;
    return std::string(*line);
  }
  if (kind == EFFECT_PET_LIFESPAN) {
    const std::string* t = text(a);
    if (t && *t == "phoenix")
      return "Adds 3,000 to 5,000 life span to your battle pet (under 10,000; 13,000 at most)";
    return "Restores your battle pet's life span to 12,000-13,000";
  }
  if (kind == EFFECT_PET_LOYALTY) return "Restores your battle pet's loyalty to 100";
  if (kind == EFFECT_STAT_RESET) return "Returns every stat point you allocated to unspent";
  if (kind == EFFECT_PET_INTIMACY) return "Fills your battle pet's intimacy";
  if (kind == EFFECT_SHAPE_REDUCE) return shape_reduce_label();
  if (kind == EFFECT_SHAPE_GIFT) return shape_gift_label(type);
  // No branch knew the kind, so the item is either a teleport scroll, found by its type, or has no
  // line.
  return scroll_line(type);
}

}  // namespace

std::optional<std::string> use_label(ItemType type) {
  // The gift table comes before the use effect: an item found in it gets the friendship line, and
  // its use effect is not looked at.
  if (const std::int64_t* points = lookup(GIFT_POINTS, type)) {
    return cat({"Give it to a friend: +", plain(*points), " friendship"});
  }
  // Covers finding the effect as well as wording it, so an exception from a table lookup deep
  // inside effect_line ends here too.
  try {
    return effect_line(type, *use_effect(type));
  } catch (const std::exception& e) {
    // The card shows no use line rather than failing to draw.
    detail::logger()->warn("item {}: no use line ({})", type, e.what());
    return std::nullopt;
  }
}

// Replaces the shared function in place and without a lock, so the call must not overlap with a
// line being built on another thread.
void set_npc_lookup(NpcLookup lookup) {
  npc_lookup() = std::move(lookup);
}

}  // namespace ks2::rules::items
