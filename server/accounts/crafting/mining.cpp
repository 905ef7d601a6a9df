/*
 * Mining is kept as plain members of the character's record in the store. A swing near a crystal
 * rolls a haul into the bag and uses up one of that crystal's swings in the store's shared table;
 * a swing elsewhere on a sack mine starts or stops a run kept under "gem_mine". Starting writes
 * that run, and settling turns its elapsed time into the "mined" count on a Gem Sack's bag entry.
 * Identifying settles first, then turns that count into typed rows under the entry's "sack". A map
 * change goes through the sync, which ends a run begun elsewhere and hands out or takes back the
 * Pickaxe.
 */
#include "server/accounts/crafting/mining.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/items/sacks.h"
#include "rules/items/seam.h"
#include "rules/mines/mining.h"
#include "rules/mines/sack.h"
#include "rules/mines/table.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/sacks.h"

namespace ks2::server::accounts {

namespace items = rules::items;
namespace mines = rules::mines;
namespace seam = rules::items_seam;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// An entry that is no object reads as type 0, so callers can pass a null or malformed slot
// unchecked.
std::int64_t type_of(const Json& entry) {
  return entry.is_object() ? tv::stored_member(entry, "type") : 0;
}

// The bag's entries by slot number, ascending (keys that are not slot numbers left out).
std::map<std::int64_t, std::string> slots_of(const Json& inv) {
  // Keyed by number, so slot 2 comes before slot 10, which text order would reverse.
  std::map<std::int64_t, std::string> out;
  if (!inv.is_object()) return out;
  for (auto it = inv.begin(); it != inv.end(); ++it) {
    const auto n = tv::integer_text(it.key());
    // The number must turn back into the very same text: a key such as "07" is left out. Callers
    // rely on this when they rebuild a key with std::to_string and subscript the bag with it.
    if (n && *n >= 0 && std::to_string(*n) == it.key() && !it->is_null()) out.emplace(*n, it.key());
  }
  return out;
}

std::string slots_text(const std::vector<std::int64_t>& slots) {
  std::string out = "[";
  for (std::size_t i = 0; i < slots.size(); ++i) out += (i ? ", " : "") + std::to_string(slots[i]);
  return out + "]";
}

}  // namespace

// Looks only at the bag itself; a null character or a record without a bag holds none.
bool holds_pickaxe(const Json* character) {
  if (!character) return false;
  const Json* inv = field(*character, "inventory");
  if (!inv || !inv->is_object()) return false;
  for (const Json& e : *inv)
    if (type_of(e) == items::PICKAXE) return true;
  return false;
}

// "held" is tested before room, so a character with a full bag who already has a Pickaxe is not
// told the bag is full. A missing character also answers "full".
PickaxeGiven give_pickaxe(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {"full", {}};
  if (holds_pickaxe(c)) return {"held", {}};
  if (!bag_room((*c)["inventory"], items::PICKAXE, 1, open_slots(store, c))) return {"full", {}};
  const auto added = add_item(store, identity_hex, char_id, items::PICKAXE, 1, false);
  // An add that wrote no slot counts as no room, so "given" always comes with at least one slot.
  if (!added || added->changed_slots.empty()) return {"full", {}};
  return {"given", added->changed_slots};
}

// Saves only when something was taken, so calling it for a character without a Pickaxe costs no
// write.
std::vector<std::int64_t> take_pickaxe(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id) {
  std::vector<std::int64_t> taken;
  Json* c = store.record(identity_hex, char_id);
  if (!c) return taken;
  Json* inv = field(*c, "inventory");
  if (!inv || !inv->is_object()) return taken;
  // Keys are gathered first and erased after the loop, since erasing inside it would invalidate
  // the iterator.
  std::vector<std::string> keys;
  for (auto it = inv->begin(); it != inv->end(); ++it)
    if (type_of(*it) == items::PICKAXE) {
      if (const auto n = tv::integer_text(it.key())) {
        keys.push_back(it.key());
        taken.push_back(*n);
      }
    }
  if (taken.empty()) return taken;
  for (const auto& k : keys) inv->erase(k);
  store.save(identity_hex);
  logger()->info("pickaxe: id={} taken back from slot(s) {}", char_id, slots_text(taken));
  return taken;
}

// No character gives nullopt, while an empty list means that no find was written to a slot. The
// set merges finds that landed in the same slot: two gems stacked into slot 4 report 4 once.
std::optional<std::vector<std::int64_t>> mine_haul(CharacterStore& store, std::string_view identity_hex,
                                                   std::int64_t char_id,
                                                   const std::vector<std::int64_t>& haul) {
  if (!store.record(identity_hex, char_id)) return std::nullopt;
  std::set<std::int64_t> slots;
  for (const std::int64_t t : haul)
    if (const auto added = add_item(store, identity_hex, char_id, t, 1))
      slots.insert(added->changed_slots.begin(), added->changed_slots.end());
  return std::vector<std::int64_t>(slots.begin(), slots.end());
}

namespace {

// The haul named, each name once with its count, in the order first drawn (finds of two
// types may share a name).
std::string haul_line(const std::vector<std::int64_t>& haul) {
  // A searched vector rather than a map, to keep the drawn order: finds named A, B, A come out as
  // "2 x A, B".
  std::vector<std::pair<std::string, int>> named;
  for (const std::int64_t t : haul) {
    std::string name = rules::items_seam::name(t);
    if (name.empty()) name = "item " + std::to_string(t);
    auto it = std::find_if(named.begin(), named.end(), [&](const auto& k) { return k.first == name; });
    if (it == named.end()) {
      named.emplace_back(std::move(name), 1);
    } else {
      ++it->second;
    }
  }
  std::string finds;
  for (const auto& [name, n] : named) {
    if (!finds.empty()) finds += ", ";
    finds += (n > 1 ? std::to_string(n) + " x " : std::string()) + name;
  }
  // The template must contain "{finds}"; without it find gives npos and replace throws. The length
  // 7 is that of the placeholder.
  std::string line(mines::MINED);
  line.replace(line.find("{finds}"), 7, finds);
  return line;
}

// The Gem Sack run's stop line: the unidentified gems the sack holds.
std::string stop_line(std::int64_t n) {
  // The placeholders "{n}" and "{s}" must both be in the template, or replace throws. A count of 1
  // drops the plural ending; 0 keeps it.
  std::string line(mines::SACK_STOP);
  line.replace(line.find("{n}"), 3, std::to_string(n));
  line.replace(line.find("{s}"), 3, n == 1 ? "" : "s");
  return line;
}

// A swing away from the crystals of a sack mine: the run on is stopped, else one started.
MineAnswer gem_swing(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t map_no) {
  // Settling with stop set answers nothing when no run is on, and that is what lets the same swing
  // fall through to starting one.
  if (const auto ran = settle_gem_mining(store, identity_hex, char_id, store.now(), true)) {
    const std::string line = stop_line(ran->value("mined", std::int64_t{0}));
    // The stop line is shown either way, but goes to the lasting list only when gems were added.
    // The bag can still be marked changed with none added, because a stop reports the sack's slot
    // even then.
    const bool gained = ran->value("added", std::int64_t{0}) > 0;
    return {{line},
            !(*ran)["slots"].empty(),
            gained ? std::vector<std::string>{line} : std::vector<std::string>{}};
  }
  const std::string code = start_gem_mining(store, identity_hex, char_id, map_no, store.now());
  if (code == "started" || code == "mining") return {{std::string(mines::SACK_START)}, false};
  return {{std::string(code == "full" ? mines::SACK_FULL_LINE : mines::SACK_NONE)}, false};
}

}  // namespace

// The checks run from cheapest refusal to real work: character, mine, wait, crystal, then the
// crystal's remaining swings. Only a swing at a crystal stamps the wait, though the wait also
// holds back a swing that would start or stop a sack run.
MineAnswer swing_pickaxe(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t map_no, double x, double y, rules::rng::Source* rng) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  const auto kind = mines::kind_of(map_no);
  if (!kind) return {{std::string(mines::NOT_HERE)}, false};
  const double now = store.now();
  // A stored moment later than now does not block, so a clock set back cannot lock the character
  // out until it catches up.
  if (const auto swung = tv::real(core::member(*c, std::string(SWUNG_FIELD)), {});
      swung && now >= *swung && now - *swung < mines::SWING_SECONDS)
    return {{std::string(mines::WAIT)}, false};
  const auto node = mines::nearest_node(map_no, x, y);
  if (!node) {
    if (mines::is_sack_mine(map_no)) return gem_swing(store, identity_hex, char_id, map_no);
    return {{std::string(mines::NO_CRYSTAL)}, false};
  }
  (*c)[std::string(SWUNG_FIELD)] = now;
  // Stamped and saved before the crystal is checked, so a swing at a spent crystal starts the wait
  // too.
  store.save(identity_hex);
  // The key holds map and crystal but no character, so everyone mining a crystal draws on the same
  // swings. The entry is taken by reference, and the changes below go straight into the store's
  // table.
  CharacterStore::CrystalWork& w = store.crystals_worked()[{map_no, *node}];
  // The mark to the whole second: it is reckoned afresh from each moment.
  const double mark = std::round(mines::next_refill(now, *kind));
  // A crystal mined out before the mark it is now reckoned by has grown back: the swing says so.
  bool regrown = false;
  if (w.mark != mark) {
    regrown = w.swings >= mines::NODE_USES;
    w = CharacterStore::CrystalWork{mark, 0};
  }
  // Tested after the reset above, so a crystal that was spent under an old mark can be swung at
  // again.
  if (w.swings >= mines::NODE_USES) return {{std::string(mines::SPENT)}, false};
  // Counted before the haul is placed: a swing whose finds reach no slot still uses up the
  // crystal.
  ++w.swings;
  const auto haul = mines::roll_haul(*kind, rng ? rng : store.services().rng);
  const auto landed = mine_haul(store, identity_hex, char_id, haul);
  logger()->info("mining: id={} swings at crystal {} of map {} ({} of {} swings): {} slots written", char_id,
                 *node, map_no, w.swings, mines::NODE_USES, landed ? landed->size() : 0);
  MineAnswer out{{}, true};
  // Goes in ahead of the haul or full notice, as the notices are shown in order.
  if (regrown) out.notices.emplace_back(mines::REFILLED_HERE);
  if (!landed || landed->empty()) {
    out.notices.emplace_back(mines::FULL);
  } else {
    out.notices.push_back(haul_line(haul));
    out.told.push_back(out.notices.back());
  }
  return out;
}

// The map is remembered on the record, so repeated calls on one map return at once.
MineAnswer sync_pickaxe(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t map_no) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  const std::string memo(PICKAXE_MAP_FIELD);
  if (const Json* last = field(*c, memo);
      last && last->is_number_integer() && last->get<std::int64_t>() == map_no)
    return {};
  (*c)[memo] = map_no;
  // Remembered before the Pickaxe is handed out, so a full bag is told once on arrival and the
  // handout is not tried again until the map changes.
  store.save(identity_hex);
  MineAnswer out;
  if (const Json* run = field(*c, "gem_mine");
      run && run->is_object() && !run->empty() && tv::stored_member(*run, "map") != map_no) {
    // Stopping here still counts the minutes due, so leaving the mine does not lose them.
    const auto ran = settle_gem_mining(store, identity_hex, char_id, store.now(), true);
    if (ran) {
      out.notices.emplace_back(mines::SACK_LEFT);
      out.bag_changed = !(*ran)["slots"].empty();
    }
  }
  if (mines::by_map(map_no) != nullptr) {
    const PickaxeGiven given = give_pickaxe(store, identity_hex, char_id);
    if (given.code == "given") out.notices.emplace_back(mines::GIVEN);
    if (given.code == "full") out.notices.emplace_back(mines::FULL);
    // Keeps a change already noted from the run's stop.
    out.bag_changed = out.bag_changed || given.code == "given";
  } else if (!take_pickaxe(store, identity_hex, char_id).empty()) {
    out.bag_changed = true;
  }
  return out;
}

// The lowest slot number wins, whatever order the bag stores its keys in.
std::optional<std::int64_t> _first_gem_sack(const Json& character) {
  const Json* inv = field(character, "inventory");
  if (!inv) return std::nullopt;
  for (const auto& [n, key] : slots_of(*inv))
    if (mines::is_gem_sack(type_of((*inv)[key]))) return n;
  return std::nullopt;
}

// Changes nothing unless it answers "started". A run already on is left as it is, with its map and
// start moment, and the first sack must have room for at least one more gem.
std::string start_gem_mining(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t map_no, double now, std::string_view session) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return "no_sack";
  if (const Json* run = field(*c, "gem_mine"); run && !run->is_null() && !run->empty()) return "mining";
  const auto slot = _first_gem_sack(*c);
  if (!slot) return "no_sack";
  const Json& sack = (*c)["inventory"][std::to_string(*slot)];
  if (tv::stored_member(sack, "mined") >= mines::mined_cap(type_of(sack))) return "full";
  (*c)["gem_mine"] = Json{{"map", map_no}, {"since", now}, {"session", std::string(session)}};
  store.save(identity_hex);
  logger()->info("gem mining: id={} starts on map {}", char_id, map_no);
  return "started";
}

// One look at the run: adds what is due, and ends the run when stopped, when the sack is full or
// when no sack is left. With nothing due and no stop the answer keeps its zeros, so "mined" is
// then not the sack's count.
std::optional<Json> settle_gem_mining(CharacterStore& store, std::string_view identity_hex,
                                      std::int64_t char_id, double now, bool stop) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  Json* run = field(*c, "gem_mine");
  if (!run || !run->is_object() || run->empty()) return std::nullopt;
  Json got{{"added", 0}, {"mined", 0}, {"slots", Json::array()}, {"stopped", nullptr}};
  const auto slot = _first_gem_sack(*c);
  const auto since_v = tv::real(core::member(*run, "since"), {});
  // A run without a readable start moment is counted from now.
  const double since = since_v.value_or(now);
  // Only whole gem-minutes count, and the start later moves on by those alone, not to now, so the
  // remainder carries over. At 60 seconds a gem, a start of 1000 looked at at 1150 gives 2 gems
  // and a new start of 1120.
  const std::int64_t due = mines::minutes_due(since, now);
  if (!slot) {
    got["stopped"] = "no_sack";
  } else if (due > 0 || stop) {
    // The sack that takes the count may lie in another slot than the first one after the split. A
    // stop with nothing due needs no split and uses the sack where it is.
    const std::optional<std::int64_t> target = due > 0 ? _split_sack(store, *c, *slot) : slot;
    if (!target) {
      got["stopped"] = "no_sack";
    } else {
      Json& sack = (*c)["inventory"][std::to_string(*target)];
      const std::int64_t cap = mines::mined_cap(type_of(sack));
      const std::int64_t have = tv::stored_member(sack, "mined");
      // With a cap of 50, 48 held and 5 due, 2 are added and the run ends as full. A sack already
      // above its cap adds 0 rather than losing gems.
      const std::int64_t add = std::max<std::int64_t>(0, std::min(due, cap - have));
      if (add > 0) sack["mined"] = have + add;
      got["added"] = add;
      got["mined"] = have + add;
      // Both slots are reported, lower first, when the count went to a different slot.
      got["slots"] = *target == *slot ? Json::array({*slot})
                                      : Json::array({std::min(*slot, *target), std::max(*slot, *target)});
      (*run)["since"] = since + static_cast<double>(due) * mines::gem_seconds();
      if (have + add >= cap) got["stopped"] = "full";
    }
  }
  // A stop does not overwrite "full" or "no_sack", so the more telling reason survives.
  if (stop && got["stopped"].is_null()) got["stopped"] = "stop";
  const bool ended = !got["stopped"].is_null();
  // Erasing ends the run and leaves the run pointer dangling; it must not be read below.
  if (ended) c->erase("gem_mine");
  // A look that adds nothing and ends nothing is not saved.
  if (got["added"].get<std::int64_t>() > 0 || ended) {
    store.save(identity_hex);
    logger()->info("gem mining: id={} +{} ({} held){}", char_id, got["added"].get<std::int64_t>(),
                   got["mined"].get<std::int64_t>(),
                   ended ? ", stopped (" + got["stopped"].get<std::string>() + ")" : std::string());
  }
  return got;
}

// Settles without stopping, so a run that is on goes on. Gems are placed in a copy of the sack's
// rows, and the entry is written only once at least one has found a place.
Identified identify_gems(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t slot, rules::rng::Source* rng) {
  if (!store.record(identity_hex, char_id)) return {"not_sack", {}, 0};
  // The count made current on the store's own clock, never the machine's.
  settle_gem_mining(store, identity_hex, char_id, store.now());
  // The record and bag are looked up after settling, which may have changed them.
  Json* c = store.record(identity_hex, char_id);
  Json* inv = field(*c, "inventory");
  if (!inv || !inv->is_object()) return {"not_sack", {}, 0};
  const auto it = inv->find(std::to_string(slot));
  if (it == inv->end() || !mines::is_gem_sack(type_of(*it))) return {"not_sack", {}, 0};
  Json& entry = *it;
  const std::int64_t have = tv::stored_member(entry, "mined");
  if (have <= 0) return {"none", {}, 0};
  const std::int64_t cap = items::sack_capacity(type_of(entry));
  Json rows = Json::object();
  if (const Json* held = field(entry, "sack"); held && held->is_object()) rows = *held;
  // No sack holds more unidentified gems than its capacity: the roll stops there.
  std::int64_t roll = have;
  if (roll > cap) {
    logger()->warn("identify_gems: id={} slot {} holds {} unidentified gems, more than its {} -- rolling {}",
                   char_id, slot, have, cap, cap);
    roll = cap;
  }
  const auto gems = mines::roll_identified(roll, rng ? rng : store.services().rng);
  std::vector<std::int64_t> placed;
  for (const std::int64_t gem : gems) {
    // At least 1, so a gem whose stack size reads as 0 still fits one to a row.
    const std::int64_t stack_cap = std::max<std::int64_t>(1, seam::max_stack(gem));
    bool done = false;
    // Joins the lowest row of the same gem that has space and carries no state; only if there is
    // none does the gem take the lowest free row under the capacity.
    for (const auto& [n, key] : slots_of(rows)) {
      Json& row = rows[key];
      // A row stored without its count holds one gem (stack_qty): read as none, the gem
      // it held would be lost under the one added.
      if (type_of(row) != gem || seam::has_state(row) || stack_qty(row) >= stack_cap) continue;
      row["qty"] = stack_qty(row) + 1;
      done = true;
      break;
    }
    if (!done)
      for (std::int64_t s = 0; s < cap; ++s)
        if (!rows.contains(std::to_string(s))) {
          rows[std::to_string(s)] = Json{{"type", gem}, {"qty", 1}};
          done = true;
          break;
        }
    // The first gem without a place ends the placing, even if a later one could join a stack.
    // Those left over stay a bare count and are drawn afresh next time.
    if (!done) break;
    placed.push_back(gem);
  }
  if (placed.empty()) return {"room", {}, have};
  entry["sack"] = std::move(rows);
  // Taken from the full count, not the capped roll: 25 held at a capacity of 20 with 18 placed
  // leaves 7.
  const std::int64_t left = have - static_cast<std::int64_t>(placed.size());
  if (left > 0) {
    entry["mined"] = left;
  } else {
    entry.erase("mined");
  }
  store.save(identity_hex);
  logger()->info("identify_gems: id={} slot {} -> {} identified, {} left", char_id, slot, placed.size(),
                 left);
  return {"ok", placed, left};
}

// Any code other than "ok", "none" or "room" gets the general line about what the Mine Manager
// does. With 3 placed and 1 left it reads "identifies 3 gems; 1 waits for room in the sack".
std::string identified_line(const Identified& done) {
  if (done.code == "none") return "Your Gem Sack holds no unidentified gems";
  if (done.code == "room") return "Your Gem Sack has no room for more gems";
  if (done.code != "ok") return "The Mine Manager identifies the gems of a Gem Sack";
  const std::size_t n = done.placed.size();
  std::string line = "The Mine Manager identifies " + std::to_string(n) + (n == 1 ? " gem" : " gems");
  if (done.left > 0)
    line +=
        "; " + std::to_string(done.left) + (done.left == 1 ? " waits" : " wait") + " for room in the sack";
  return line;
}

}  // namespace ks2::server::accounts
