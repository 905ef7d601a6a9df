/*
 * Takes gamblers' stakes and opens lottery tickets, holding each outcome on the character's record
 * until a second call claims it. A stake is checked, rolled, paid for and its payout held; the
 * claim, or the next stake, pays that payout out. A ticket's roll is kept in a map on the record
 * under a mark that is also written on the bag entry, so opening and claiming find the roll
 * through the ticket and not through its slot number. A separate pass over the whole state moves
 * rolls keyed by slot onto such marks.
 */
#include "server/accounts/prizes/gambles.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "rules/events/calendar.h"
#include "rules/events/gamblers.h"
#include "rules/items/grants.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/prizes/prizes.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace ev = rules::events;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

double clock_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Pays the held payout and forgets it; the gold paid.
std::int64_t pay_held(CharacterStore& store, std::string_view identity, std::int64_t id) {
  // A missing record and a record with no held payout both answer 0, so claiming twice pays once.
  Json* c = store.record(identity, id);
  if (!c || !c->contains(GAMBLE_PRIZE_FIELD)) return 0;
  const std::int64_t held = number_at(*c, GAMBLE_PRIZE_FIELD);
  // The field is erased before the gold is granted, so the payout is already gone from the record
  // when the purse grows.
  c->erase(std::string(GAMBLE_PRIZE_FIELD));
  if (held > 0) {
    grant_gold(store, identity, id, held);
  } else {
    // With nothing to grant, the erased field would otherwise go unsaved; a held 0 or negative
    // figure is dropped and told as 0.
    store.save(identity);
  }
  return std::max<std::int64_t>(held, 0);
}

// The lottery's refusal while its calendar has it closed at `at`; nothing while open.
// Throws TableError for a calendar that does not read.
std::optional<std::string> lottery_closed(const ev::Entry& lottery, double at) {
  if (ev::window(lottery, at)) return std::nullopt;
  const auto next = ev::next_start(lottery, at);
  return next ? fmt::format(fmt::runtime(LOTTERY_CLOSED_UNTIL), ev::when_label(*next, at))
              : std::string(LOTTERY_CLOSED);
}

// Shapes a fresh roll and a held one alike, so reopening a ticket tells the same tier, faces and
// label, with only `again` different. The prizes and rows stay on the record.
TicketRoll roll_of(const Json& held, bool again) {
  TicketRoll r;
  r.again = again;
  r.tier = held.value("tier", std::int64_t{0});
  r.faces = held.value("faces", std::vector<std::int64_t>{});
  r.label = held.value("label", std::string());
  return r;
}

// The mark on a ticket's entry, when the character holds a roll for it.
std::optional<std::string> held_mark(const Json& character, const Json& entry) {
  // Both halves must agree: a mark on the entry and a roll under that mark on this character. An
  // entry marked "7-3" in the bag of a character with no such roll is treated as unopened and can
  // be rolled afresh.
  const auto it = entry.find(TICKET_ROLL_KEY);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  const Json* held = field(character, LOTTERY_HELD_FIELD);
  if (!held || !held->is_object() || !held->contains(it->get<std::string>())) return std::nullopt;
  return it->get<std::string>();
}

// A fresh mark for the character: its id and the next of its serials, never given twice.
std::string next_mark(Json& character, std::int64_t char_id) {
  // A missing or negative serial counts as 0, so character 12 gets "12-1" first, then "12-2". The
  // dash keeps marks apart from the all-digit slot keys.
  const std::int64_t serial = std::max<std::int64_t>(number_at(character, LOTTERY_SERIAL_FIELD), 0) + 1;
  character[std::string(LOTTERY_SERIAL_FIELD)] = serial;
  return fmt::format("{}-{}", char_id, serial);
}

bool is_ticket(const Json* entry) {
  return entry && number_at(*entry, "type") == rules::items::REVUDE_TICKET;
}

// At most three digits are taken, so the later conversion to a number cannot overflow; "12"
// passes, while "7-1" fails on its dash.
bool slot_key(const std::string& key) {
  return !key.empty() && key.size() <= 3 &&
         std::ranges::all_of(key, [](char ch) { return ch >= '0' && ch <= '9'; });
}

}  // namespace

// The table is read first, so a closed gambler leaves a held payout where it is. From the payment
// of that payout on, `earlier` is filled in even when the stake itself is then refused.
Staked stake_gamble(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t stake, rules::rng::Source* rng) {
  Staked out;
  ev::GambleRules rules;
  Json spec;
  try {
    rules = ev::gambling();
    spec = ev::gamble_spec(rules);
  } catch (const core::Error& e) {
    logger()->error("the gamblers' table does not read ({}); the stake of {} is refused", e.what(), stake);
    out.refusal = std::string(GAMBLE_CLOSED);
    return out;
  }
  if (!store.record(identity_hex, char_id)) {
    out.refusal = std::string(STAKE_NOT_COVERED);
    return out;
  }
  // A payout still held (its reveal never claimed) is the character's: paid before the new
  // stake is weighed.
  out.earlier = pay_held(store, identity_hex, char_id);
  // Read after the held payout is paid, so those winnings can cover the stake: 100 gold with 500
  // held makes a purse of 600.
  const std::int64_t purse = gold_for(store, identity_hex, char_id);
  if (std::ranges::find(rules.stakes, stake) == rules.stakes.end()) {
    out.refusal = std::string(STAKE_NOT_OFFERED);
  } else if (!ev::stake_allowed(stake, purse, rules)) {
    out.refusal = std::string(STAKE_NOT_COVERED);
  }
  if (out.refusal) return out;
  std::int64_t payout = 0;
  int tier = 0;
  ev::Grid grid;
  try {
    // The roll and its payout are worked out before any gold is taken, so a table that throws here
    // costs the character nothing.
    std::tie(tier, grid) = ev::roll_grid(spec, rng);
    payout = ev::gamble_payout(stake, tier, rules);
  } catch (const core::Error& e) {
    logger()->error("the gamblers' grid does not roll ({}); the stake of {} is refused", e.what(), stake);
    out.refusal = std::string(GAMBLE_CLOSED);
    return out;
  }
  // The spend has the last word on the purse; if it refuses, the roll is dropped without being
  // told or held.
  if (try_spend_gold(store, identity_hex, char_id, stake).refusal) {
    out.refusal = std::string(STAKE_NOT_COVERED);
    return out;
  }
  out.tier = tier;
  out.grid = std::move(grid);
  out.payout = payout;
  // A losing roll writes no field. A winning one overwrites nothing, since any earlier payout was
  // paid and erased above.
  if (payout > 0)
    store.edit(identity_hex, char_id, [&](Json& c) { return c[std::string(GAMBLE_PRIZE_FIELD)] = payout; });
  logger()->info("character {} staked {}: tier {}, {} gold held for the claim", char_id, stake, tier, payout);
  return out;
}

std::int64_t claim_gamble(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  return pay_held(store, identity_hex, char_id);
}

TicketRoll open_ticket(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t slot, std::optional<double> now, rules::rng::Source* rng) {
  Json* c = store.record(identity_hex, char_id);
  const Json* entry = c ? bag_entry(*c, slot) : nullptr;
  if (!is_ticket(entry)) return TicketRoll{.refusal = std::string(REFUSE_NOT_IN_BAG)};
  // A ticket opened again, wherever it has moved since, is told the roll it holds: no
  // ticket is rolled twice.
  if (const auto mark = held_mark(*c, *entry)) return roll_of((*field(*c, LOTTERY_HELD_FIELD))[*mark], true);
  // The calendar is asked only after the held roll was looked for, so a ticket opened in time is
  // still told its roll once the lottery has closed.
  const auto lottery = ev::lottery_event();
  if (!lottery) return TicketRoll{.refusal = std::string(NO_LOTTERY)};
  ev::Grid grid;
  Json prizes = Json::array();
  int tier = 0;
  try {
    if (auto closed = lottery_closed(*lottery, now.value_or(clock_now())))
      return TicketRoll{.refusal = std::move(closed)};
    std::tie(tier, grid) = ev::roll_grid(*lottery, rng);
    for (Json& p : ev::pick_prizes(*lottery, tier, rng)) prizes.push_back(std::move(p));
  } catch (const core::Error& e) {
    logger()->error("the lottery's block or calendar does not read ({}); the ticket is not rolled", e.what());
    return TicketRoll{.refusal = std::string(NO_LOTTERY)};
  }
  // The prizes are turned into exact item rows now and kept with the roll, so the claim checks and
  // pays these same rows and does not draw again.
  Json rows = Json::array();
  for (const auto& [type, qty] : resolve_prize_items(*c, prizes, rng))
    rows.push_back(Json::array({type, qty}));
  // "label" has to stay ahead of "prizes": the members are evaluated in order, and the prizes
  // array is moved away by its own line.
  Json roll{{"tier", tier},
            {"faces", grid},
            {"label", ev::prize_label(std::vector<Json>(prizes.begin(), prizes.end()))},
            {"prizes", std::move(prizes)},
            {"rows", std::move(rows)}};
  // Serial, roll and mark are written in one edit, so the record does not hold a roll without its
  // ticket's mark or the reverse.
  const std::optional<std::string> mark = store.edit(identity_hex, char_id, [&](Json& rec) {
    std::string m = next_mark(rec, char_id);
    Json& held = rec[std::string(LOTTERY_HELD_FIELD)];
    if (!held.is_object()) held = Json::object();
    held[m] = roll;
    (*bag_entry(rec, slot))[std::string(TICKET_ROLL_KEY)] = m;
    return m;
  });
  logger()->info("ticket {} in slot {} of character {}: tier {}", mark.value_or("?"), slot, char_id, tier);
  return roll_of(roll, false);
}

// An empty answer, neither paid nor refused, means the slot has no opened ticket of this
// character. A refusal for lack of room comes before any change, so the ticket keeps its roll and
// can be claimed later.
TicketClaim claim_ticket(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t slot) {
  const Json* rec = store.record(identity_hex, char_id);
  const Json* entry = rec ? bag_entry(*rec, slot) : nullptr;
  if (!is_ticket(entry)) return {};
  const std::optional<std::string> mark = held_mark(*rec, *entry);
  if (!mark) return {};
  // Taken as a copy, because the edit below erases the held roll while its prizes are still needed
  // for the grant.
  const Json roll = (*field(*rec, LOTTERY_HELD_FIELD))[*mark];
  PrizeRows rows;
  for (const Json& row : roll.value("rows", Json::array())) {
    // A row that is not a pair of integers is passed over, for the room check and the payment
    // alike.
    if (row.is_array() && row.size() == 2 && row[0].is_number_integer() && row[1].is_number_integer())
      rows.emplace_back(row[0].get<std::int64_t>(), row[1].get<std::int64_t>());
  }
  if (!prize_room(store, *rec, slot, rows)) return TicketClaim{.refusal = std::string(NO_ROOM_FOR_PRIZE)};
  // The roll and the mark are forgotten with the ticket taken, in this one turn of the loop;
  // the rest of its stack is plain tickets again.
  store.edit(identity_hex, char_id, [&](Json& r) {
    r[std::string(LOTTERY_HELD_FIELD)].erase(*mark);
    return bag_entry(r, slot)->erase(std::string(TICKET_ROLL_KEY));
  });
  // The ticket goes before the prize is granted, so a slot it empties is free for the prize.
  consume_item(store, identity_hex, char_id, slot, rules::items::REVUDE_TICKET, 1);
  grant_prize(store, identity_hex, char_id, roll.value("prizes", Json::array()), rows);
  logger()->info("ticket {} in slot {} of character {} is claimed", *mark, slot, char_id);
  return TicketClaim{.paid = true};
}

std::int64_t mark_slot_held_rolls(Json& state) {
  std::int64_t marked = 0, dropped = 0;
  Json* accounts = field(state, ACCOUNTS);
  if (!accounts || !accounts->is_object()) return 0;
  for (auto& [identity, roster] : accounts->items()) {
    if (!roster.is_array()) continue;
    for (Json& c : roster) {
      Json* held = c.is_object() ? field(c, LOTTERY_HELD_FIELD) : nullptr;
      if (!held || !held->is_object()) continue;
      const std::int64_t id = number_at(c, "id");
      // The keys are gathered first because the loop below erases from and adds to the same map,
      // which must not happen while it is being walked.
      std::vector<std::string> old;
      for (const auto& [key, roll] : held->items())
        if (slot_key(key)) old.push_back(key);
      for (const std::string& key : old) {
        Json roll = std::move((*held)[key]);
        held->erase(key);
        Json* entry = bag_entry(c, std::stoll(key));
        // The roll needs an unmarked ticket to land on. Keys "7" and "07" both name slot 7, so the
        // second one handled finds the ticket already marked and is dropped.
        if (!is_ticket(entry) || !roll.is_object() || held_mark(c, *entry)) {
          logger()->warn(
              "character {}: the lottery roll held for bag slot {} is dropped: no opened ticket is there", id,
              key);
          ++dropped;
          continue;
        }
        // The new key has a dash, so a second pass over the same state skips it and changes
        // nothing.
        const std::string mark = next_mark(c, id);
        (*held)[mark] = std::move(roll);
        (*entry)[std::string(TICKET_ROLL_KEY)] = mark;
        ++marked;
      }
    }
  }
  if (marked + dropped > 0)
    logger()->warn("lottery rolls held by bag slot: {} moved onto their tickets, {} dropped", marked,
                   dropped);
  return dropped;
}

}  // namespace ks2::server::accounts
