// The placeholders of the forging trade, the battle pet, the mute, the Deific round and the
// two weekly boards.
#include "client/net/session.h"
#include "client/world/quests/placeholders.h"
#include "core/arith.h"
#include "rules/chat/mute.h"
#include "rules/defiler/defiler.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/guilds/resistance_rows.h"
#include "rules/items/catalog.h"
#include "rules/maps/zones.h"
#include "rules/pets/pets.h"

namespace ks2::client::world::quests {

namespace {

// Succeeds on the first key found anywhere in the text, which lets the expanders below hand back
// text without placeholders before they do any lookup.
template <std::size_t N>
bool holds_any(const std::string& text, const std::array<std::string_view, N>& keys) {
  for (const std::string_view k : keys) {
    if (text.find(k) != std::string::npos) return true;
  }
  return false;
}

// The result points into the session's own pet list, so use it before that list changes and don't
// store it. It is null without a session, when the active uid is 0, and when the uid matches no
// pet in the list.
const rules::pets::Pet* battle_pet(const net::Session* s) {
  if (!s || s->active_pet_uid == 0) return nullptr;
  for (const auto& p : s->pets) {
    if (p.uid == s->active_pet_uid) return &p;
  }
  return nullptr;
}

constexpr std::string_view NO_BATTLE_PET = "You have no pet set to Battle.";

// A species that is unknown or has no text tier counts as neither. The tier is compared exactly,
// in lower case.
bool deity_or_saint(std::int64_t species) {
  const auto spec = rules::pets::species(species);
  if (!spec || !spec->is_object()) return false;
  const Json& tier = core::member(*spec, "tier");
  return tier.is_string() && (tier.get<std::string>() == "deity" || tier.get<std::string>() == "saint");
}

// Only exactly 1 is singular, so 0 gives "0 points".
std::string plural(std::int64_t n) {
  return n == 1 ? "" : "s";
}

// What sets one weekly board apart from the other. The order of `keys` matters because fill_board
// picks them by index: 0 the ranking, 1 the player's own standing, 2 last week's winners, 3 the
// time left. The members are views, so the text behind them must outlive the struct; the users
// below pass string literals.
struct BoardWords {
  std::array<std::string_view, 4> keys;
  bool deific;
  std::string_view empty_rows, not_ranked, no_winner;
};

std::string fill_board(std::string text, const std::optional<net::session::Board>& board,
                       const BoardWords& w) {
  if (!holds_any(text, w.keys)) return text;
  // A board that has not arrived is treated as a default one and goes through the same steps as a
  // real one.
  const net::session::Board b = board.value_or(net::session::Board{});
  std::string rows;
  for (std::size_t i = 0; i < b.top.size(); ++i) {
    if (i) rows += "\n";
    // The rank shown is the position in the list, so `top` must already be sorted. The first row
    // with 5 points reads "#Y1.#E name -- 5 points"; a Deific row ends at the number.
    rows += "#Y" + std::to_string(i + 1) + ".#E " + b.top[i].name + " -- " + std::to_string(b.top[i].points);
    if (!w.deific) rows += " point" + plural(b.top[i].points);
  }
  if (rows.empty()) rows = w.empty_rows;
  // Place 0 stands for unranked. Place 3 with 1 point gives "You stand #Y3#E with 1 point.", or "1
  // Deific point" on the Deific board.
  const std::string mine = b.place != 0 ? "You stand #Y" + std::to_string(b.place) + "#E with " +
                                              std::to_string(b.points) +
                                              (w.deific ? " Deific point" : " point") + plural(b.points) + "."
                                        : std::string(w.not_ranked);
  std::string last;
  for (const auto& r : b.last) {
    if (!last.empty()) last += "\n";
    std::string title;
    if (w.deific) {
      // Places count from 1 and the names from 0. The range test protects the index; a place
      // outside it leaves the title blank.
      if (r.place >= 1 && r.place <= DEIFIC_TIER_NAMES.size()) title = DEIFIC_TIER_NAMES[r.place - 1];
    } else {
      static constexpr std::array<std::string_view, 3> PLACES{"1st", "2nd", "3rd"};
      // Places after the third show as a bare number, such as "4".
      title = r.place >= 1 && r.place <= 3 ? std::string(PLACES[r.place - 1]) : std::to_string(r.place);
    }
    last += "#Y" + title + "#E " + r.name;
  }
  if (last.empty()) last = w.no_winner;
  // `left` is in seconds and minutes are dropped. 93784 is 1 day with 7384 seconds over, which
  // holds 2 full hours, so it reads "1 day and 2 hours"; 3599 reads "less than an hour". With a
  // full day or more the hours are shown even when they are 0.
  const std::int64_t days = b.left / 86400, hours = (b.left % 86400) / 3600;
  std::string left;
  if (days != 0) {
    left = std::to_string(days) + " day" + plural(days) + " and " + std::to_string(hours) + " hour" +
           plural(hours);
  } else if (hours != 0) {
    left = std::to_string(hours) + " hour" + plural(hours);
  } else {
    left = "less than an hour";
  }
  text = replace_key(std::move(text), w.keys[0], "\n" + rows + "\n");
  text = replace_key(std::move(text), w.keys[1], mine);
  text = replace_key(std::move(text), w.keys[2], "\n" + last + "\n");
  return replace_key(std::move(text), w.keys[3], left);
}

}  // namespace

// Works without a session too: the balance is then 0, there is no trade and the level is 1.
std::string expand_forging(std::string text, const net::Session* session) {
  if (!holds_any(text, FORGING_KEYS)) return text;
  const std::int64_t balance = session ? session->forging_exp : 0;
  const std::string trade =
      session ? std::string(rules::forging::type_of_code(session->forging.type_code)) : "";
  // A stored level of 0 is read as 1, so the rank and ore lookups get at least the first level
  // from such a session.
  const std::int64_t level = session && session->forging.level != 0 ? session->forging.level : 1;
  const std::optional<std::int64_t> next = rules::forging::next_threshold(balance);
  text = replace_key(std::move(text), "{forging}", std::to_string(balance));
  // The rank and ore names are looked up only if their placeholder occurs. An empty trade never
  // reaches rank_name.
  if (text.find("{forging_rank}") != std::string::npos) {
    text = replace_key(std::move(text), "{forging_rank}",
                       trade.empty() ? std::string("no trade") : rules::forging::rank_name(trade, level));
  }
  text = replace_key(std::move(text), "{forging_level}", std::to_string(level));
  if (text.find("{forging_ore}") != std::string::npos) {
    text = replace_key(std::move(text), "{forging_ore}",
                       rules::items::get(rules::forging::ore_for(level))->name);
  }
  // When there is no further threshold for this balance the text says "none".
  return replace_key(std::move(text), "{forging_next}", next ? std::to_string(*next) : std::string("none"));
}

std::string expand_pet_bond(std::string text, const net::Session* session) {
  if (text.find(PET_BOND_KEY) == std::string::npos) return text;
  const rules::pets::Pet* pet = battle_pet(session);
  const std::string sentence = pet ? pet->name + " has grown " + grouped(pet->intimacy) + " of " +
                                         grouped(rules::pets::MAX_INTIMACY) + " intimacy with you."
                                   : std::string(NO_BATTLE_PET);
  return replace_key(std::move(text), PET_BOND_KEY, sentence);
}

// Picks one of four sentences: no battle pet, a pet of the wrong tier, a fitting pet without
// marks, or the list of its marks. The tier is tested before the marks, so marks on any other pet
// are not shown.
std::string expand_pet_defile(std::string text, const net::Session* session) {
  if (text.find(PET_DEFILE_KEY) == std::string::npos) return text;
  const rules::pets::Pet* pet = battle_pet(session);
  std::string sentence(NO_BATTLE_PET);
  if (pet && !deity_or_saint(pet->species)) {
    sentence = pet->name + " is no Deity or Saint.";
  } else if (pet) {
    std::vector<std::string> marks;
    // The fixed order puts the major mark first whatever the order in the pet's data, and limits
    // `marks` to two entries, which is why the sentence below needs only marks[0] and marks[1].
    for (const std::string_view slot : {"major", "minor"}) {
      const Json& pick = core::member(pet->defiled, slot);
      if (!pick.is_object() || pick.empty()) continue;
      const Json& row = core::member(pick, "row");
      const std::optional<std::size_t> index =
          row.is_string() ? rules::guilds::row_index(row.get<std::string>()) : std::nullopt;
      // A mark whose row is missing or unknown is left out, and the other slot is still shown.
      if (!index) continue;
      const Json& part = core::member(pick, "part");
      // Anything but the exact text "dmg" is labelled as the rate part.
      const bool dmg = part.is_string() && part.get<std::string>() == "dmg";
      std::string name(slot);
      // Raises the first letter by ASCII arithmetic, "major" to "Major"; it relies on the slot
      // names starting with a lower-case letter.
      name[0] = static_cast<char>(name[0] - 'a' + 'A');
      marks.push_back("my " + name + " of #G" +
                      rules::defiler::part_label(static_cast<std::int64_t>(*index),
                                                 dmg ? rules::defiler::PART_DMG : rules::defiler::PART_RATE) +
                      "#E");
    }
    if (marks.empty()) {
      sentence = pet->name + " carries no mark of mine yet.";
    } else {
      sentence = pet->name + " carries " + marks[0] + (marks.size() > 1 ? " and " + marks[1] : "") + ".";
    }
  }
  return replace_key(std::move(text), PET_DEFILE_KEY, sentence);
}

// The last two digits are tested before the last one, because 11, 12 and 13 take "th". For 112, h
// is 12 and the result is "112th"; for 22, h is 22 and t is 2, so it is "22nd".
std::string ordinal(std::int64_t n) {
  const std::int64_t h = core::floor_mod<std::int64_t>(n, 100), t = core::floor_mod<std::int64_t>(n, 10);
  std::string_view suffix = "th";
  if (h < 10 || h > 20) {
    if (t == 1) suffix = "st";
    if (t == 2) suffix = "nd";
    if (t == 3) suffix = "rd";
  }
  return std::to_string(n) + std::string(suffix);
}

// A missing session is shown as a default mute state. A wait of 0 reads "none" and is not passed
// to wait_label.
std::string expand_mute(std::string text, const net::Session* session) {
  if (!holds_any(text, MUTE_KEYS)) return text;
  const rules::chat::MuteState m = session ? session->mute : rules::chat::MuteState{};
  text = replace_key(std::move(text), "{mute_offense}", ordinal(m.offenses));
  text = replace_key(std::move(text), "{mute_wait}",
                     m.wait_left != 0 ? rules::chat::wait_label(static_cast<double>(m.wait_left)) : "none");
  return replace_key(std::move(text), "{mute_fee}", grouped(m.fee));
}

std::string expand_deific(std::string text, const QuestLog& log) {
  if (text.find("{deific:") == std::string::npos) return text;
  const auto place = [](std::int64_t map) {
    return "#Y" + rules::zones::display_label(map_stem(map)) + "#E";
  };
  // The callback gets the quest number out of each placeholder, or nothing when there is none to
  // read. No number, no pick for that quest and a target of 0 all end in the general phrase.
  return replace_numbered(text, "deific", [&](std::optional<std::int64_t> qid) {
    const std::string fallback = "do as the gods ask";
    const auto it = qid ? log.picks.find(*qid) : log.picks.end();
    if (it == log.picks.end() || it->second.target == 0) return fallback;
    const std::int64_t target = it->second.target;
    const auto& extra = it->second.suspects;
    // The target is either one of two special codes or an NPC id. For the fragment code `suspects`
    // holds the map and then the item type, so two entries are needed before extra[1] is read; for
    // the pet code it holds just the map. A special code with too few entries falls through to the
    // NPC search.
    if (target == DEIFIC_FRAGMENT && extra.size() >= 2) {
      std::string name = rules::items::get(extra[1])->name;
      if (name.empty()) name = "the fragment";
      return "defeat monsters in " + place(extra[0]) + " until one drops #Y" + name + "#E";
    }
    if (target == DEIFIC_PET && !extra.empty()) {
      return "catch a creature in " + place(extra[0]) + " and bring it to the Zivove Revav";
    }
    // Any other target is looked up by walking through all NPCs; an id that none of them has ends
    // in the general phrase.
    for (const npc::NPCRef& n : *npc::all_npcs()) {
      if (n->npc_id == target) return "go and see #Y" + n->name + "#E in " + npc_place(*n);
    }
    return fallback;
  });
}

std::string expand_deific_board(std::string text, const net::Session* session) {
  static const BoardWords words{DEIFIC_KEYS, true, "No one has served the gods yet this week.",
                                "You have not served the gods this week.", "No one was chosen last week."};
  // Tested here as well as in fill_board because the argument below copies the whole board out of
  // the session.
  if (!holds_any(text, DEIFIC_KEYS)) return text;
  return fill_board(std::move(text), session ? session->deific_board : std::nullopt, words);
}

// Same path as the Deific board, but with the flag off: scores carry the word "point" or "points"
// and last week's winners are titled "1st", "2nd" and "3rd".
std::string expand_pvp(std::string text, const net::Session* session) {
  static const BoardWords words{PVP_KEYS, false, "Nobody has won here yet this week.",
                                "You have no points here this week.", "No one was crowned last week."};
  if (!holds_any(text, PVP_KEYS)) return text;
  return fill_board(std::move(text), session ? session->pvp_board : std::nullopt, words);
}

}  // namespace ks2::client::world::quests
