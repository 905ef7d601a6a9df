/*
 * Moves an active quest entry on from its stage, or refuses and leaves it there. advance_quest
 * runs three planning gates that read the record and try their removals on a scratch copy, filling
 * one Plan; once all pass, the plan is carried out on the live record in a fixed order: takings,
 * then parcels, then the stage, then the save. A question answered wrong branches off after the
 * takings and rolls a new errand for the same stop. add_item works through the store, so the
 * record is looked up again after each call to it.
 */
#include "server/accounts/quests/advance.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/log.h"
#include "rules/deific/rounds.h"
#include "rules/pets/record.h"
#include "rules/quests/definitions.h"
#include "rules/quests/errands.h"
#include "rules/quests/fetch.h"
#include "rules/quests/hunt.h"
#include "rules/quests/picks.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/quests/giveup.h"
#include "server/accounts/quests/log.h"

namespace ks2::server::accounts {

namespace quests = rules::quests;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Gives roll_round the same count of held items that the collect and fragment gates use.
const rules::deific::ItemCounter COUNT = [](const Json& ch, std::int64_t item) {
  return count_items(ch, Json(item));
};

// none: the stage is no errand stop; leave: the stop is served; wrong: a question was answered
// wrong. Of these, wrong alone changes the path, skipping the later gates and leading to
// send_on_errand.
enum class Stop { none, wrong, leave };

// Everything an advance will do, decided before anything changes.
struct Plan {
  std::optional<std::pair<Json, std::int64_t>> take;  // a collect stage's goods, and how many
  std::int64_t token = 0;                             // a treasure map to take
  // Counts into the live record's pets, so no pet may be added or dropped between hunt_catch and
  // take_planned.
  std::optional<std::size_t> pet;                     // the index of the pet taken
  // Affects just the wording of the log line.
  bool pet_of_round = false;
  Stop stop = Stop::none;
  std::optional<std::int64_t> delivered;  // one parcel out of the bag
  std::optional<std::int64_t> next;       // the next stop's parcel to hand
  bool past_cap = false;                  // a won fight round's parcel into a full queue
  std::optional<std::int64_t> fragment;   // a won deific round's missing fragment
  // Starts as the stage after this one; a gamble or a won fight can put its own target here.
  std::int64_t nxt = 0;
};

std::string opt_text(const std::optional<std::int64_t>& v) {
  return v ? std::to_string(*v) : "None";
}

// Drops the pet and sets active_pet and follow_pet to null where they name its uid, so neither
// points at a pet that is gone.
void take_pet(Json& c, std::size_t index) {
  Json& pets = c["pets"];
  // Read before the erase, after which this index belongs to another pet or to none.
  const std::int64_t uid = int_field(pets[index], "uid");
  pets.erase(pets.begin() + static_cast<std::ptrdiff_t>(index));
  for (const char* f : {"active_pet", "follow_pet"}) {
    if (const Json* v = field(c, f); v && integer_of(*v) == uid) c[f] = nullptr;
  }
}

}  // namespace

std::string_view advance_word(AdvanceOutcome o) {
  switch (o) {
    case AdvanceOutcome::advanced:
      return "advanced";
    case AdvanceOutcome::completed:
      return "completed";
    case AdvanceOutcome::errand:
      return "errand";
  }
  return "advanced";
}

// Finds the pet to hand over for a hunt: unlocked, of a species wanted on the hunt's map, with a
// uid not below the hunt's floor; the highest uid wins. With floor 50 and wanted pets 48, 53, 57
// and a locked 60, it answers the index of 57.
std::optional<std::size_t> hunt_catch(const Json& character, const Json& entry) {
  const Json& hunt = core::member(entry, "hunt");
  const std::int64_t map = integer_of(core::member(hunt, "map")).value_or(0);
  if (map == 0) return std::nullopt;
  const std::set<std::int64_t> wanted = quests::hunt_species(map);
  const std::int64_t floor = integer_of(core::member(hunt, "floor")).value_or(0);
  const Json& pets = core::member(character, "pets");
  if (!pets.is_array()) return std::nullopt;
  std::optional<std::size_t> best;
  std::int64_t best_uid = 0;
  for (std::size_t i = 0; i < pets.size(); ++i) {
    const Json& p = pets[i];
    if (!p.is_object()) continue;
    const std::int64_t uid = integer_of(core::member(p, "uid")).value_or(0);
    const std::int64_t species = integer_of(core::member(p, "species")).value_or(0);
    if (uid < floor || !wanted.contains(species) || rules::pets::is_locked(&p)) continue;
    // Testing `best` first lets a candidate with uid 0 or less be taken too, as best_uid starts at
    // 0.
    if (!best || uid > best_uid) {
      best = i;
      best_uid = uid;
    }
  }
  return best;
}

namespace {

// What one advance reads: whose quest, the stage it stands at and what was seen.
struct Advance {
  // Several members are references to advance_quest's locals and arguments, so an Advance must not
  // outlive that call.
  CharacterStore& store;
  std::string_view identity_hex;
  std::int64_t char_id;
  std::int64_t quest_id;
  const Seen& seen;
  std::shared_ptr<spdlog::logger> log;
  std::string qs;
  const Json& quest;
  // Refers into the live record. It is read while planning and in send_on_errand before add_item
  // is called; later steps find the entry again with quest_entry.
  const Json& entry;
  std::int64_t here;
  const std::optional<Json>& stage;
  // Empty when the stage has no definition. The gates dereference `stage` only after matching a
  // kind, so an empty kind keeps them off an empty optional.
  std::string kind;
  // False both for a fight lost and for no fight seen; the gamble gate reads seen.won itself to
  // tell the two apart.
  bool won;
};

// The gate of the stage's own kind; false: refused (logged), nothing changed.
bool plan_stage_kind(const Advance& a, const Json& c, Json& scratch, Plan& plan) {
  const auto& [store, identity_hex, char_id, quest_id, seen, log, qs, quest, entry, here, stage, kind, won] =
      a;
  if (kind == "collect") {
    // A collect stage that also names a fight can be left by winning it; the goods are then
    // neither checked nor taken.
    if (won && def_int(*stage, "fight") != 0) {
      log->info("advance_quest: id={} quest {} stage {} left by fight {}'s win, the goods not wanted",
                char_id, qs, here, def_int(*stage, "fight"));
    } else {
      // A count that is absent, zero or negative still asks for one.
      const std::int64_t need = std::max<std::int64_t>(1, def_int(*stage, "count"));
      const Json want = quests::stage_item(*stage, entry);
      const std::int64_t held = count_items(c, want);
      if (held < need) {
        log->info("advance_quest: id={} quest {} stage {} wants {} of {}, holds {} -- refused", char_id, qs,
                  here, need, want.dump(), held);
        return false;
      }
      // Without "take" the goods need only be held and stay in the bag. With it they also leave
      // the scratch copy, so the room tests in plan_errand_stop see the space they free.
      if (core::truthy(core::member(*stage, "take"))) {
        plan.take = {want, need};
        remove_items(scratch, want, need);
      }
    }
  }
  // Nothing is refused for this kind; the map's removal is planned, and item 0 means there is no
  // map to take.
  if (kind == "treasure") {
    plan.token = def_int(core::member(quest, "treasure"), "item");
    if (plan.token != 0) remove_items(scratch, Json(plan.token), 1);
  }
  if (kind == "god" && !won) {
    log->info("advance_quest: id={} quest {} stage {} is a god's challenge -- only its win leaves it",
              char_id, qs, here);
    return false;
  }
  if (kind == "gamble") {
    // Unlike the other kinds, a loss matters here, so this asks whether a result was seen at all,
    // not whether it was a win.
    if (!seen.won) {
      log->info("advance_quest: id={} quest {} stage {} is a gamble -- a dialogue advance changes nothing",
                char_id, qs, here);
      return false;
    }
    // A win without "on_win" goes to the next stage, while a loss without "on_lose" stays. At
    // stage 2, an "on_lose" of 5 leads to 5, and an "on_lose" of 1 is refused below because it
    // does not lead forward.
    const Json& target = core::member(*stage, won ? "on_win" : "on_lose");
    const bool set = !target.is_null();
    if (!set && !won) {
      log->info("advance_quest: id={} quest {} stage {} lost its gamble -- stays", char_id, qs, here);
      return false;
    }
    // A target that cannot be read as an integer becomes `here`, which the next check refuses.
    plan.nxt = set ? integer_of(target).value_or(here) : here + 1;
    if (plan.nxt <= here) {
      log->info("advance_quest: id={} quest {} stage {} -> {} is no advance -- stays", char_id, qs, here,
                plan.nxt);
      return false;
    }
  }
  // After a win no pet is looked for, so plan.pet stays empty and none is taken.
  if (kind == "pet" && !won) {
    plan.pet = hunt_catch(c, entry);
    if (!plan.pet) {
      const Json& map = core::member(core::member(entry, "hunt"), "map");
      log->info("advance_quest: id={} quest {} stage {} wants a pet caught on map {} -- none held, refused",
                char_id, qs, here, map.is_null() ? "None" : map.dump());
      return false;
    }
  }
  if (kind == "bounty" && !won) {
    log->info("advance_quest: id={} quest {} stage {} waits for fight {}'s win -- refused", char_id, qs, here,
              quests::pick_fight(quest, entry));
    return false;
  }
  if (kind == "fight") {
    if (won) {
      const Json& target = core::member(*stage, "on_win");
      // Same rule as for a gamble's win: no target means the next stage, and a target at or before
      // this stage is refused.
      plan.nxt = target.is_null() ? here + 1 : integer_of(target).value_or(here);
      if (plan.nxt <= here) return false;
    } else if (!core::truthy(core::member(*stage, "help"))) {
      log->info("advance_quest: id={} quest {} stage {} waits for fight {}'s win -- refused", char_id, qs,
                here, def_int(*stage, "fight"));
      return false;
    }
  }
  return true;
}

// The errand stop at this stage: a question, a fight round or a parcel to deliver, and
// the next stop's parcel to hand; false: refused (logged).
bool plan_errand_stop(const Advance& a, const Json& c, Json& scratch, Plan& plan) {
  const auto& [store, identity_hex, char_id, quest_id, seen, log, qs, quest, entry, here, stage, kind, won] =
      a;
  const Json& parcels = core::member(entry, "parcels");
  // A quest without parcels, or a stage outside their list, is no errand stop: the gate passes and
  // plan.stop stays none.
  if (!parcels.is_array() || here < 0 || here >= static_cast<std::int64_t>(parcels.size())) return true;
  const Json& parcel = parcels[static_cast<std::size_t>(here)];
  std::optional<Json> nxt_parcel;
  if (here + 1 < static_cast<std::int64_t>(parcels.size()))
    nxt_parcel = parcels[static_cast<std::size_t>(here + 1)];
  // From here on plan.next is set just when the quest itself hands out the next stop's parcel;
  // otherwise no room is asked for.
  if (nxt_parcel && !quests::hands_parcel(quest, *nxt_parcel)) nxt_parcel.reset();
  if (nxt_parcel) plan.next = integer_of(*nxt_parcel);
  auto no_room = [&a, &plan] {
    a.log->info("advance_quest: id={} quest {} stage {} -- no room for the next parcel {}, refused",
                a.char_id, a.qs, a.here, opt_text(plan.next));
  };
  if (quests::is_question(parcel)) {
    if (!seen.answered) {
      log->info("advance_quest: id={} quest {} stage {} is a question, no answer -- refused", char_id, qs,
                here);
      return false;
    }
    plan.stop = *seen.answered ? Stop::leave : Stop::wrong;
    // The character stays at this stop after a wrong answer, so the next stop's parcel must not be
    // handed yet.
    if (plan.stop == Stop::wrong) plan.next.reset();
    if (plan.next && !room_to_hand(store, scratch, {*plan.next})) {
      no_room();
      return false;
    }
  } else if (quests::is_fight_round(parcel)) {
    if (!won) {
      log->info("advance_quest: id={} quest {} stage {} is a fight round, not won -- refused", char_id, qs,
                here);
      return false;
    }
    plan.stop = Stop::leave;
    // A win is not refused for want of room. The shortage is noted instead, and hand_planned puts
    // the parcel in the owed queue.
    plan.past_cap = plan.next && !room_to_hand(store, scratch, {*plan.next});
  } else {
    const std::int64_t p = integer_of(parcel).value_or(0);
    const bool held = count_items_bag(c, p) > 0;
    // seen.carried stands in for holding the parcel, so a stop can be served with none in the bag.
    if (!held && !seen.carried) {
      log->info("advance_quest: id={} quest {} stage {} wants parcel {} -- not held, refused", char_id, qs,
                here, parcel.dump());
      return false;
    }
    plan.stop = Stop::leave;
    // A held parcel is taken when seen.carried is not set. When it is set, the parcel is taken
    // only if it is one the quest hands out; another item of that number stays in the bag.
    if (held && (!seen.carried || quests::hands_parcel(quest, parcel))) {
      plan.delivered = p;
      // Must come before the room test below: in a full bag, the slot this parcel leaves can be
      // the one the next parcel needs.
      remove_items(scratch, Json(p), 1);
    }
    // With seen.carried set, a lack of room does not refuse the advance; hand_planned then counts
    // the next parcel only if add_item could hand it over.
    if (!seen.carried && plan.next && !room_to_hand(store, scratch, {*plan.next})) {
      no_room();
      return false;
    }
  }
  return true;
}

// The gates a stop answered wrong skips: a deific round's fragment or pet, a sweep, an
// item put on; false: refused (logged).
bool plan_round_and_waits(const Advance& a, const Json& c, Plan& plan) {
  const auto& [store, identity_hex, char_id, quest_id, seen, log, qs, quest, entry, here, stage, kind, won] =
      a;
  // The character is not leaving this stop, so what leaving would demand is not asked.
  if (plan.stop == Stop::wrong) return true;
  if (kind == "deific") {
    const Json rnd = core::member(entry, "deific");
    const std::int64_t frag = def_int(rnd, "item");
    if (text_field(rnd, "kind") == "fragment" && frag != 0) {
      // A held fragment is enough and the plan does not take it. A missing one refuses the
      // advance, unless the round's fight was won: then the fragment is planned as a gift.
      if (count_items(c, Json(frag)) <= 0) {
        if (!won) {
          log->info("advance_quest: id={} quest {} round {} wants fragment {} -- refused", char_id, qs, here,
                    frag);
          return false;
        }
        plan.fragment = frag;
      }
    } else if (text_field(rnd, "kind") == "pet" && !won) {
      // hunt_catch reads map and floor from an entry's "hunt", so the round is wrapped to look
      // like one.
      plan.pet = hunt_catch(c, Json{{"hunt", rnd}});
      plan.pet_of_round = true;
      if (!plan.pet) {
        const Json& map = core::member(rnd, "map");
        log->info("advance_quest: id={} quest {} round {} wants a pet caught on map {} -- refused", char_id,
                  qs, here, map.is_null() ? "None" : map.dump());
        return false;
      }
    }
  }
  if (kind == "sweep" && !seen.swept) {
    log->info("advance_quest: id={} quest {} stage {} waits for a sweep -- refused", char_id, qs, here);
    return false;
  }
  if (kind == "equip") {
    const std::int64_t item = def_int(*stage, "item");
    // The item seen put on must be the very one the stage names; another item, or none, leaves the
    // stage as it is.
    if (!seen.equipped || *seen.equipped != item) {
      log->info("advance_quest: id={} quest {} stage {} waits for item {} to be put on -- {} changes nothing",
                char_id, qs, here, item,
                seen.equipped ? "item " + std::to_string(*seen.equipped) : std::string("a dialogue advance"));
      return false;
    }
  }
  return true;
}

// The planned takings: a collect stage's goods, the treasure map, the pet.
void take_planned(const Advance& a, Json& c, const Plan& plan) {
  // Runs before parcels are handed out, so that the live bag has the room the scratch copy
  // promised.
  const auto& [store, identity_hex, char_id, quest_id, seen, log, qs, quest, entry, here, stage, kind, won] =
      a;
  if (plan.take) {
    const std::int64_t taken = remove_items(c, plan.take->first, plan.take->second);
    log->info("advance_quest: id={} quest {} took {} of {}", char_id, qs, taken, plan.take->first.dump());
  }
  if (plan.token != 0) {
    const std::int64_t taken = remove_items(c, Json(plan.token), 1);
    log->info("advance_quest: id={} quest {} took {} treasure map(s)", char_id, qs, taken);
  }
  if (plan.pet) {
    // A copy, because take_pet erases the original and the log lines below still need its name,
    // uid and species.
    const Json pet = c["pets"][*plan.pet];
    take_pet(c, *plan.pet);
    if (plan.pet_of_round) {
      log->info("advance_quest: id={} quest {} round {} took pet {} (uid {})", char_id, qs, here,
                repr(text_field(pet, "name")), int_field(pet, "uid"));
    } else {
      log->info("advance_quest: id={} quest {} took pet {} (uid {}, species {})", char_id, qs,
                repr(text_field(pet, "name")), int_field(pet, "uid"), int_field(pet, "species"));
    }
  }
}

// A question answered wrong: the stop becomes an errand with a parcel rolled again, saved.
AdvanceOutcome send_on_errand(const Advance& a) {
  const auto& [store, identity_hex, char_id, quest_id, seen, log, qs, quest, entry, here, stage, kind, won] =
      a;
  rules::rng::Source* rng = store.services().rng;
  // Rolled before add_item is called, while `entry` still refers to the record it was read from.
  auto [stop, p] = quests::roll_errand_redo(quest, entry, here, rng);
  const std::set<std::int64_t> buys = quests::errand_buy(quest);
  bool gave = false;
  // A parcel in the errand_buy set is not put in the bag; it is just written down as what the stop
  // wants.
  if (!buys.contains(p)) {
    gave = handed(add_item(store, identity_hex, char_id, p, 1, false));
    // If the rolled parcel could not be handed over, one from the errand_buy set takes its place:
    // with 301 rolled, no room and a set of 12 and 40, the stop asks for 12 or 40.
    if (!gave && !buys.empty()) {
      const std::vector<std::int64_t> sorted(buys.begin(), buys.end());
      p = sorted[rules::rng::or_default(rng).index(sorted.size())];
    }
  }
  // Looked up again because add_item may have run since; an older pointer into the record must not
  // be written through.
  Json* c = store.record(identity_hex, char_id);
  Json& e = *quest_entry(*c, quest_id);
  // The stop and the parcel are replaced at the same index and "stage" is untouched, so the next
  // advance is judged by the new parcel at this same stage.
  e["route"][static_cast<std::size_t>(here)] = stop;
  e["parcels"][static_cast<std::size_t>(here)] = p;
  if (gave) note_handed(e, p);
  log->info("advance_quest: id={} quest {} stage {} answered wrong -- an errand: {} to npc {}", char_id, qs,
            here, p, stop);
  // Saved here because advance_quest returns straight after this branch and does not reach its own
  // save.
  store.save(identity_hex);
  return AdvanceOutcome::errand;
}

// The parcels: the delivered one out of the bag, the next stop's one in (or past the owed
// queue's cap), a won round's fragment. `c` follows the record as it moves.
void hand_planned(const Advance& a, Json*& c, const Plan& plan) {
  const auto& [store, identity_hex, char_id, quest_id, seen, log, qs, quest, entry, here, stage, kind, won] =
      a;
  // The count goes down only if an item really left the bag, which keeps it in step with what the
  // character holds.
  if (plan.delivered) {
    // A delivered parcel leaves the quest's own count: the take-back never reaches the player's.
    if (remove_items(*c, Json(*plan.delivered), 1) > 0)
      note_handed(*quest_entry(*c, quest_id), *plan.delivered, -1);
  }
  if (plan.next) {
    bool gave = false;
    // The parcel is pushed straight into the owed queue, going round add_item, and the owed note's
    // queued count is raised to match. It counts as handed, like one put in the bag.
    if (plan.past_cap) {
      Json& queue = (*c)["owed_items"];
      if (!queue.is_array()) queue = Json::array();
      queue.push_back(_new_entry(*plan.next, 1, store.services().rng));
      store.owed_notes()[{std::string(identity_hex), char_id}].queued += 1;
      gave = true;
      log->info(
          "advance_quest: id={} quest {} stage {} -- the bag and the owed queue full: the next parcel {} "
          "waits "
          "past the queue's cap",
          char_id, qs, here, *plan.next);
    } else {
      gave = handed(add_item(store, identity_hex, char_id, *plan.next, 1));
      // `c` is a reference to the caller's pointer, so this also gives advance_quest the current
      // record for move_to_stage.
      c = store.record(identity_hex, char_id);
    }
    if (gave) note_handed(*quest_entry(*c, quest_id), *plan.next);
  }
  // Given last and without note_handed, so the fragment is not added to the quest's count of
  // handed parcels.
  if (plan.fragment) {
    add_item(store, identity_hex, char_id, *plan.fragment, 1);
    c = store.record(identity_hex, char_id);
  }
}

// The entry moves to stage `nxt`: past the last it is done (its feat counted, what was lent
// taken back), else the next deific round and sweep spot are rolled.
AdvanceOutcome move_to_stage(const Advance& a, Json& c, std::int64_t nxt, std::int64_t stages) {
  const auto& [store, identity_hex, char_id, quest_id, seen, log, qs, quest, entry, here, stage, kind, won] =
      a;
  Json& e = *quest_entry(c, quest_id);
  // Written before the rolls below, so that roll_round and sweep_spot work on a record already at
  // its new stage.
  e["stage"] = nxt;
  // Stages count from 0: with 5 stages the last is 4, and 5 or more completes the quest, including
  // a target that jumps past the end.
  if (nxt >= stages) {
    // Copied because the entry is replaced below, while its "opening" and "handed" are still
    // needed.
    const Json old = e;
    // A finished quest keeps its state and, if it had one, its "opening"; stage, route, parcels
    // and the rest are dropped.
    Json done = {{"state", QUEST_DONE}};
    if (core::truthy(core::member(old, "opening"))) done["opening"] = old["opening"];
    c["quests"][qs] = std::move(done);
    Json& feats = c["feats"];
    if (!feats.is_object()) feats = Json::object();
    const std::string key = "quest:" + qs;
    // Counts completions under a key such as "quest:17"; the sum stops at the type's limit and
    // does not wrap.
    feats[key] = saturating_add(int_field(feats, key), 1);
    // Gets the handed counts from the copy, since the finished entry no longer holds them.
    _take_lent(c, quest_id, true, core::member(old, "handed"));
    return AdvanceOutcome::completed;
  }
  if (core::truthy(core::member(e, "deific"))) {
    // The former round is copied so that roll_round has it whole while the live one waits to be
    // overwritten. If the roll yields nothing or an empty object, the former round stays.
    const Json prev = e["deific"];
    const auto next = rules::deific::roll_round(&quest, c, COUNT, &prev, store.services().rng);
    if (next && next->is_object() && !next->empty()) quest_entry(c, quest_id)->operator[]("deific") = *next;
  }
  Json& again = *quest_entry(c, quest_id);
  if (core::truthy(core::member(again, "sweep"))) {
    // When the new stage yields no spot, "treasure" is erased so that the spot of the stage just
    // left does not linger.
    if (auto spot = quests::sweep_spot(quest_id, again)) {
      again["treasure"] = *spot;
    } else {
      again.erase("treasure");
    }
  }
  return AdvanceOutcome::advanced;
}

}  // namespace

// Nothing returned means no step was taken: no character, a quest not active or not defined, or a
// gate that refused. A returned outcome means the change was saved.
std::optional<AdvanceOutcome> advance_quest(CharacterStore& store, std::string_view identity_hex,
                                            std::int64_t char_id, std::int64_t quest_id, const Seen& seen) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  auto log = logger();
  const std::string qs = std::to_string(quest_id);
  const Json* entry = quest_entry(*c, quest_id);
  const auto stages = quests::stage_count(quest_id);
  const std::optional<Json> def = quests::quest_def(quest_id);
  if (!entry || text_field(*entry, "state") != QUEST_ACTIVE || !stages || !def) {
    log->info("advance_quest: id={} quest {} not active -- ignored", char_id, qs);
    return std::nullopt;
  }
  const std::int64_t here = int_field(*entry, "stage");
  const std::optional<Json> stage = quests::stage_def(quest_id, here);
  const Advance a{store,
                  identity_hex,
                  char_id,
                  quest_id,
                  seen,
                  log,
                  qs,
                  *def,
                  *entry,
                  here,
                  stage,
                  stage ? text_field(*stage, "kind") : std::string(),
                  seen.won == true};
  Json scratch = *c;  // the record as the planned removals leave it, for the room tests
  Plan plan;
  plan.nxt = here + 1;
  // The order matters. The stage's own gate comes first because its removals from the scratch copy
  // make room for the errand gate's tests; the errand gate must set plan.stop before the last gate
  // reads it. The first refusal ends the chain with the live record still unwritten.
  if (!plan_stage_kind(a, *c, scratch, plan) || !plan_errand_stop(a, *c, scratch, plan) ||
      !plan_round_and_waits(a, *c, plan)) {
    return std::nullopt;
  }
  // Every gate passed: carry the plan out.
  take_planned(a, *c, plan);
  // The takings are already done at this point; the handing of parcels and the stage move are
  // skipped.
  if (plan.stop == Stop::wrong) return send_on_errand(a);
  hand_planned(a, c, plan);
  const AdvanceOutcome out = move_to_stage(a, *c, plan.nxt, *stages);
  store.save(identity_hex);
  // A completed entry has no "stage", so the log shows the stage count in its place, as in 5/5.
  const Json& after = (*c)["quests"][qs];
  log->info("advance_quest: id={} quest {} -> {} (stage {}/{})", char_id, qs, advance_word(out),
            after.contains("stage") ? int_field(after, "stage") : *stages, *stages);
  return out;
}

// An errand's own route comes before the quest definition. It counts only where both lists reach
// the stage: with 3 route stops and 2 parcels, stage 2 falls back to the definition's npc.
std::optional<std::int64_t> stage_npc(std::int64_t quest_id, const Json& entry) {
  const std::int64_t here = int_field(entry, "stage");
  const Json* route = field(entry, "route");
  const Json* parcels = field(entry, "parcels");
  if (here >= 0 && route && parcels && route->is_array() && parcels->is_array() &&
      static_cast<std::uint64_t>(here) < std::min(route->size(), parcels->size())) {
    return integer_of((*route)[static_cast<std::size_t>(here)]);
  }
  const std::optional<Json> stage = quests::stage_def(quest_id, here);
  if (!stage || !stage->is_object()) return std::nullopt;
  const Json* npc = field(*stage, "npc");
  return npc ? integer_of(*npc) : std::nullopt;
}

// Overwrites this character's stop and parcel with the given ones, provided the quest is active
// and at that same stage; otherwise it returns false before anything is handed or written.
bool adopt_errand_round(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, std::int64_t stage, std::int64_t stop, std::int64_t parcel) {
  Json* c = store.record(identity_hex, char_id);
  const Json* e = c ? quest_entry(*c, quest_id) : nullptr;
  if (!e || text_field(*e, "state") != QUEST_ACTIVE || int_field(*e, "stage") != stage) return false;
  const Json& route = core::member(*e, "route");
  const Json& parcels = core::member(*e, "parcels");
  if (!route.is_array() || !parcels.is_array()) return false;
  // Both lists are written at this index below, so the shorter one sets the bound.
  if (stage < 0 || stage >= static_cast<std::int64_t>(std::min(route.size(), parcels.size()))) return false;
  const Json quest = quests::quest_def(quest_id).value_or(Json::object());
  bool gave = false;
  // The errand is adopted even if the parcel could not be handed over; in that case it is just not
  // counted as handed.
  if (quests::hands_parcel(quest, Json(parcel)))
    gave = handed(add_item(store, identity_hex, char_id, parcel, 1));
  // add_item may have run, so the record and the entry are looked up again before they are
  // written.
  c = store.record(identity_hex, char_id);
  Json& live = *quest_entry(*c, quest_id);
  live["route"][static_cast<std::size_t>(stage)] = stop;
  live["parcels"][static_cast<std::size_t>(stage)] = parcel;
  if (gave) note_handed(live, parcel);
  store.save(identity_hex);
  logger()->info("adopt_errand_round: id={} quest {} stage {} takes the leader's errand: {} to npc {}",
                 char_id, quest_id, stage, parcel, stop);
  return true;
}

}  // namespace ks2::server::accounts
