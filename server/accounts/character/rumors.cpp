/*
 * Runs a rumour from the scroll that starts it to its end as a title, a payout, a doubled fight or
 * a silent expiry. The state lives in the spreader's "rumors" map; beside it the store keeps a
 * watch, the set of holders and the earliest time a sweep could find something dead. Spreading
 * must update that watch, since the sweep and the listeners' pool visit only the holders in it.
 * Votes turn a record believed, and from then on it leaves the map by being spent.
 */
#include "server/accounts/character/rumors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/rumors/rumors.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace rumors = rules::rumors;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

Json* rumor_of(Json& character, std::int64_t item) {
  Json* map = field(character, "rumors");
  if (!map || !map->is_object()) return nullptr;
  const auto it = map->find(std::to_string(item));
  // A missing entry and one that is not an object look the same to callers: no such rumour.
  return it == map->end() || !it->is_object() ? nullptr : &*it;
}
const Json* rumor_of(const Json& character, std::int64_t item) {
  // The cast only shares the lookup above, which changes nothing; the result is const again for
  // the caller.
  return rumor_of(const_cast<Json&>(character), item);
}

bool is_believed(const Json& rec) {
  const auto it = rec.find("believed");
  return it != rec.end() && it->is_boolean() && it->get<bool>();
}

// The rules' readers of a stored record, with a malformed record counted as dead.
bool live_at(const Json& rec, double now) {
  try {
    return rumors::is_live(rec, now);
  } catch (const core::Error&) {
    return false;
  }
}
bool hearable_at(const Json& rec, std::int64_t voter, double now) {
  try {
    return rumors::hearable(rec, voter, now);
  } catch (const core::Error&) {
    return false;
  }
}

void strike(Json& character, std::int64_t item) {
  // The emptied map and the watch's holder entry are both left in place; the next sweep that walks
  // drops the holder.
  if (Json* map = field(character, "rumors"); map && map->is_object()) map->erase(std::to_string(item));
}

// The store's watch of its rumours' holders, built by one walk of a document not walked
// yet. A holder is a character whose "rumors" map has held a record since: one whose map
// emptied stays until a sweep finds it empty.
using Watch = CharacterStore::RumorWatch;
Watch& watch(CharacterStore& store) {
  Watch& w = store.rumor_watch();
  // The generation tells whether the watch was built from the document now loaded. A mismatch
  // throws away holders and due time together, as both describe the old one.
  if (w.of == store.generation()) return w;
  w = Watch{};
  w.of = store.generation();
  w.due = -std::numeric_limits<double>::infinity();  // the first sweep walks them
  for (const auto& [identity, roster] : store.accounts_view().items()) {
    if (!roster.is_array()) continue;
    for (const Json& c : roster) {
      const Json* map = c.is_object() ? field(c, "rumors") : nullptr;
      // An empty map is not worth watching, because spread_rumor inserts the holder itself when it
      // adds a record.
      if (map && map->is_object() && !map->empty()) w.holders.insert(tv::stored_member(c, "id"));
    }
  }
  return w;
}

// When a standing record's hour ends: never for a believed one; at once for a "spread"
// that does not read as a number (the sweep then looks again).
double hour_end(const Json& rec) {
  if (is_believed(rec)) return std::numeric_limits<double>::infinity();
  const std::optional<double> spread = tv::real(core::member(rec, "spread"), {});
  // Minus infinity makes the next sweep's due time already past, so an unreadable record cannot
  // hide behind a later hour.
  return spread ? *spread + rumors::SPREAD_SECONDS : -std::numeric_limits<double>::infinity();
}

bool has_title(const Json& character, std::int64_t title) {
  for (const std::int64_t t : int_list(character, "titles"))
    if (t == title) return true;
  return false;
}

}  // namespace

std::uint32_t spread_rumor(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t slot, std::int64_t item) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return rumors::CODE_GONE;
  if (!rumors::ready(item)) return rumors::CODE_NOT_YET;
  // This and the other checks before consume_item cost the player nothing; the scroll goes only
  // once the rumour is sure to be spread.
  if (const std::int64_t title = rumors::title_of(item); title != 0 && has_title(*c, title))
    return rumors::CODE_TITLED;
  const double now = store.now();
  // A dead record that no sweep has struck yet does not block a new one: it is overwritten below.
  if (const Json* rec = rumor_of(*c, item); rec && live_at(*rec, now)) return rumors::CODE_ALREADY;
  // The scroll itself, from the slot that must hold it: a slot holding anything else (or
  // nothing) is refused and nothing moves.
  if (const Outcome taken = consume_item(store, identity_hex, char_id, slot, item, 1); taken.refusal) {
    logger()->info("rumor: id={} slot {} does not hold scroll {} ({})", char_id, slot, item, *taken.refusal);
    return rumors::CODE_NOT_YET;
  }
  // Looked up afresh because consume_item has worked on the store in between, so the earlier
  // pointer is not relied on.
  c = store.record(identity_hex, char_id);
  Json& map = (*c)["rumors"];
  if (!map.is_object()) map = Json::object();
  const auto spread = static_cast<std::int64_t>(std::trunc(now));
  Watch& w = watch(store);
  w.holders.insert(char_id);
  // The due time may only move earlier here: another holder's rumour can end before this one, and
  // a later value would make the sweep miss it.
  w.due = std::min(w.due, static_cast<double>(spread) + rumors::SPREAD_SECONDS);
  map[std::to_string(item)] =
      Json{{"spread", spread}, {"heard", Json::array()}, {"believers", 0}, {"believed", false}};
  store.save(identity_hex);
  logger()->info("rumor: id={} spreads {}", char_id, item);
  return rumors::CODE_SPREAD;
}

std::pair<std::uint32_t, bool> hear_rumor(CharacterStore& store, std::int64_t voter_id,
                                          std::int64_t spreader_id, std::int64_t item, bool believe) {
  const auto found = store.record_by_id(Json(spreader_id));
  // Spreaders cannot vote on their own rumour, and they get the same answer as for a spreader who
  // is not there.
  if (!found || voter_id == spreader_id) return {rumors::CODE_GONE, false};
  Json* rec = rumor_of(*found->second, item);
  if (!rec || !hearable_at(*rec, voter_id, store.now())) return {rumors::CODE_GONE, false};
  Json& heard = (*rec)["heard"];
  if (!heard.is_array()) heard = Json::array();
  // The voter is noted whether believing or doubting, so that hearable can tell who has already
  // been told.
  heard.push_back(voter_id);
  bool came_true = false;
  std::int64_t believers = tv::stored_member(*rec, "believers");
  if (believe) {
    (*rec)["believers"] = ++believers;
    // With a threshold of 3 and 2 believers stored, a believing vote makes 3 and the rumour comes
    // true. A doubting vote leaves the count at 2 and takes nothing away.
    if (believers >= rumors::BELIEVERS()) {
      (*rec)["believed"] = true;
      came_true = true;
    }
  }
  // The record belongs to the spreader, so it is the spreader's identity that is saved, not the
  // voter's.
  store.save(found->first);
  logger()->info("rumor: id={} {} id={}'s {} ({} believe{})", voter_id, believe ? "believes" : "doubts",
                 spreader_id, item, believers, came_true ? ", it is believed" : "");
  return {rumors::CODE_VOTED, came_true};
}

bool rumor_believed(const Json* character, std::int64_t item) {
  if (!character) return false;
  const Json* rec = rumor_of(*character, item);
  return rec && is_believed(*rec);
}

bool take_rumor(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t item) {
  Json* c = store.record(identity_hex, char_id);
  // An unbelieved rumour is left alone, so a caller can try this without testing belief first.
  if (!c || !rumor_believed(c, item)) return false;
  strike(*c, item);
  store.save(identity_hex);
  logger()->info("rumor: id={}'s {} came true", char_id, item);
  return true;
}

std::optional<std::int64_t> rumor_fights_after(const Json* character, std::int64_t item) {
  if (!character || !rumor_believed(character, item)) return std::nullopt;
  const Json& rec = *rumor_of(*character, item);
  const auto it = rec.find("fights_left");
  // "fights_left" is not written when the rumour is spread; until the first doubled win it is
  // absent and the item's full fight count stands in. A stored 3 gives 2, a stored 1 gives 0.
  const std::int64_t had =
      it == rec.end() || it->is_null() ? rumors::fight_count(item) : tv::stored_integer(*it);
  return std::max<std::int64_t>(0, had - 1);
}

std::optional<std::int64_t> spend_rumor_fight(CharacterStore& store, std::string_view identity_hex,
                                              std::int64_t char_id, std::int64_t item) {
  Json* c = store.record(identity_hex, char_id);
  const std::optional<std::int64_t> after = rumor_fights_after(c, item);
  // A value here also proves that the character and its believed record exist, which the
  // dereferences below rest on.
  if (!after) return std::nullopt;
  const std::int64_t left = *after;
  // A rumour with no wins left is removed rather than stored at 0, so it stops counting as
  // believed.
  if (left == 0)
    strike(*c, item);
  else
    (*rumor_of(*c, item))["fights_left"] = left;
  store.save(identity_hex);
  logger()->info("rumor: id={}'s {} doubled a fight, {} left", char_id, item, left);
  return left;
}

std::vector<std::pair<std::int64_t, std::int64_t>> expire_rumors(CharacterStore& store,
                                                                 std::optional<double> now) {
  const double t = now.value_or(store.now());
  std::vector<std::pair<std::int64_t, std::int64_t>> struck;
  Watch& w = watch(store);
  // Nothing unbelieved has reached the end of its hour: no walk at all.
  if (t < w.due) return struck;
  // Built anew from the records that survive this walk. It stays infinite when none of them can
  // expire, and then nothing is walked until a new rumour lowers it.
  double due = std::numeric_limits<double>::infinity();
  for (auto it = w.holders.begin(); it != w.holders.end();) {
    const auto seen = store.peek_by_id(*it);
    const Json* map = seen ? field(*seen->second, "rumors") : nullptr;
    if (!map || !map->is_object() || map->empty()) {
      // Covers a character that is gone as well as one whose rumours have all been spent; erase
      // hands back the next holder, so the loop must not advance again.
      it = w.holders.erase(it);
      continue;
    }
    // Keys are gathered first because erasing during the walk would invalidate the iterator in
    // use.
    std::vector<std::string> dead;
    for (auto r = map->begin(); r != map->end(); ++r) {
      if (!r->is_object()) continue;
      if (!live_at(*r, t))
        dead.push_back(r.key());
      else
        due = std::min(due, hour_end(*r));
    }
    if (!dead.empty()) {
      // The walk reads through peek_by_id, and the writable record is fetched only for a holder
      // that loses something.
      Json& held = (*store.record_by_id(Json(*it))->second)["rumors"];
      for (const std::string& key : dead) {
        held.erase(key);
        struck.emplace_back(*it, tv::integer_text(key).value_or(0));
      }
    }
    ++it;
  }
  // Stored before the early return, so a sweep that struck nothing still spares the following ones
  // their walk.
  w.due = due;
  if (struck.empty()) return struck;
  store.save();
  std::string list;
  for (const auto& [id, item] : struck)
    list += (list.empty() ? "" : ", ") + ("(" + std::to_string(id) + ", " + std::to_string(item) + ")");
  logger()->info("rumor: {} rumour(s) died down: [{}]", struck.size(), list);
  return struck;
}

RumorPool rumor_pool(CharacterStore& store) {
  RumorPool rows;
  // A read-only walk of the holders: no identity is marked for re-encoding.
  for (const std::int64_t holder : watch(store).holders) {
    const auto seen = store.peek_by_id(holder);
    if (!seen) continue;
    const Json& c = *seen->second;
    const Json* map = field(c, "rumors");
    if (!map || !map->is_object() || map->empty()) continue;
    const Json* name = field(c, "name");
    for (auto it = map->begin(); it != map->end(); ++it) {
      if (!it->is_object()) continue;
      const auto spread = tv::real(core::member(*it, "spread"), {});
      // A spread that does not read as a number sorts as 0. Nothing is judged for life here:
      // rumours past their hour are in the pool too, and hearable_rumors filters them.
      rows.push_back({spread.value_or(0.0), holder, tv::integer_text(it.key()).value_or(0),
                      name && name->is_string() ? name->get<std::string>() : std::string(), &*it});
    }
  }
  std::sort(rows.begin(), rows.end(), [](const RumorRow& a, const RumorRow& b) {
    // Spreader and item break ties, so the order does not hang on how the holders are stored.
    return std::tie(a.spread, a.spreader, a.item) < std::tie(b.spread, b.spreader, b.item);
  });
  return rows;
}

std::vector<Hearable> hearable_rumors(CharacterStore& store, std::int64_t voter_id, std::optional<double> now,
                                      const RumorPool* pool) {
  RumorPool own;
  if (!pool) {
    // The local pool lives to the end of the function, which keeps the pointer to it valid through
    // the loop.
    own = rumor_pool(store);
    pool = &own;
  }
  const double t = now.value_or(store.now());
  std::vector<Hearable> out;
  for (const RumorRow& row : *pool)
    if (row.spreader != voter_id && row.record && hearable_at(*row.record, voter_id, t))
      out.push_back({row.spreader, row.item, row.name});
  return out;
}

bool clear_hurricane(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t n) {
  Json* c = store.record(identity_hex, char_id);
  // The mark only rises: with 3 stored, clearing 2 or 3 again writes nothing, and clearing 4
  // stores 4.
  if (!c || tv::stored_member(*c, "hurricane") >= n) return false;
  (*c)["hurricane"] = n;
  store.save(identity_hex);
  logger()->info("clear_hurricane: id={} has cleared hurricane {}", char_id, n);
  return true;
}

std::pair<bool, bool> take_survival_scrolls(CharacterStore& store, std::string_view identity_hex,
                                            std::int64_t char_id, const std::vector<std::int64_t>& scrolls,
                                            const std::vector<std::int64_t>& rumor_scrolls) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {false, false};
  auto take = [&](const std::vector<std::int64_t>& types) {
    // An empty list takes nothing and never reaches remove_items.
    return !types.empty() && remove_items(*c, Json(types), 1) == 1;
  };
  // Both takes run before either result is tested, so lacking one scroll does not spare the other,
  // and a single save covers both.
  const bool scroll = take(scrolls);
  const bool rumor = take(rumor_scrolls);
  if (scroll || rumor) {
    store.save(identity_hex);
    logger()->info("survival scrolls: id={} took{}{}", char_id, scroll ? " a Survival Scroll" : "",
                   rumor ? " a Rumor Scroll" : "");
  }
  return {scroll, rumor};
}

std::optional<std::string> vanity_come_true(CharacterStore& store, std::int64_t spreader_id,
                                            std::int64_t item) {
  const std::int64_t title = rumors::title_of(item);
  if (title == 0) return std::nullopt;
  const auto found = store.find_character_by_id(Json(spreader_id));
  if (!found) return std::nullopt;
  const std::string identity = found->identity;
  // The title is granted before the rumour is struck, so a failed grant leaves the rumour in
  // place. Belief is not read here first: that is for the caller to know.
  if (!grant_title(store, identity, spreader_id, title)) {
    core::log::get("ks2.accounts")
        ->warn("rumour {} of character {} is believed, but its title {} cannot be given", item, spreader_id,
               title);
    return std::nullopt;
  }
  take_rumor(store, identity, spreader_id, item);
  const Json* c = store.record(identity, spreader_id);
  return c ? text_field(*c, "name") : std::string();
}

}  // namespace ks2::server::accounts
