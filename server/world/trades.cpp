/*
 * Runs a trade between two characters from the ask to the settlement, and the one-sided gift. A
 * character in a deal has a seat with its flags, its partner and a shared pointer to the trade;
 * the two seats mirror each other, so they are changed in pairs. The usual path is ask, answer,
 * offer, then act to lock and confirm, and end. Requests return the caller's pushes and send the
 * partner's through Players. Goods move through settle_session and give_to_player, while the other
 * steps read the stored records to check and show offers. Seats with nothing pending are erased by
 * forget.
 */
#include "server/world/trades.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/log.h"
#include "core/text.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/common/table_value.h"
#include "rules/friends/lists.h"
#include "rules/trade_wire.h"
#include "server/accounts/money/trade.h"
#include "server/world/chat.h"

namespace ks2::server::world {

namespace {

namespace rt = rules::trade;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

// For the 32-bit fields of a body: a negative amount becomes 0 and anything above 4294967295
// becomes that limit.
std::uint32_t u32(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Bag entries are keyed by the slot's decimal text, so slot 12 is looked up as "12". A missing
// record, inventory or entry gives type 0, which lets a state be built even when the item has gone
// from the bag.
std::int64_t type_at(const Json* record, std::int64_t slot) {
  if (!record || !record->is_object()) return 0;
  const auto inv = record->find("inventory");
  if (inv == record->end() || !inv->is_object()) return 0;
  const auto it = inv->find(std::to_string(slot));
  if (it == inv->end() || !it->is_object()) return 0;
  return rules::table_value::stored_member(*it, "type");
}

// The stored records of the offered pets, in the offer's order; a pet the record no longer
// holds is left out.
std::vector<Json> pets_of(const Json* record, const std::vector<std::int64_t>& uids) {
  std::vector<Json> out;
  if (uids.empty() || !record || !record->is_object()) return out;
  const auto list = record->find("pets");
  if (list == record->end() || !list->is_array()) return out;
  for (const std::int64_t uid : uids) {
    const auto it = std::ranges::find_if(*list, [uid](const Json& pet) {
      return pet.is_object() && rules::table_value::stored_member(pet, "uid") == uid;
    });
    if (it != list->end()) out.push_back(*it);
  }
  return out;
}

// `other` and `name` describe the character the reader deals with, not the reader, so the two
// sides of one event get notices with these swapped.
Push notice(rt::Notice code, std::int64_t other, std::string_view name, std::int64_t arg = 0) {
  return {proto::OP_WORLD, proto::SUB_TRADE_NOTICE, trade_notice_body(code, other, arg, name)};
}

// Empty for a character not in play, so a notice about a partner who has left can still be built.
std::string name_of(const Players& players, std::int64_t character) {
  const Player* p = players.find(character);
  return p ? p->name : std::string();
}

// A look that marks nothing: the trade's states and checks read the record, and what
// changes it (the settle, a gift) goes through the store's own operations.
const Json* record_of(accounts::CharacterStore& store, std::int64_t character,
                      std::string* identity = nullptr) {
  const auto found = store.peek_by_id(character);
  if (!found) return nullptr;
  // Written only when the record is found; the settlement, the gift and the record pushes all need
  // this identity beside the character id.
  if (identity) *identity = found->first;
  return found->second;
}

// Either of the two blocks the other on its friend tabs: they may neither give nor trade.
bool blocked(const TradeReach& r, std::int64_t a, std::int64_t b) {
  // Without friend lists to consult, nobody counts as blocked.
  if (!r.friends || !rules::friends::blocked_either(*r.friends, a, b)) return false;
  logger()->info("characters {} and {} may not deal: one blocks the other", a, b);
  return true;
}

}  // namespace

core::Bytes trade_notice_body(rt::Notice code, std::int64_t other, std::int64_t arg, std::string_view name) {
  return rt::notice_body(
      {.code = code, .other_id = u32(other), .argument = u32(arg), .name = std::string(name)});
}

// Own items carry slot, type and count, the partner's only type and count. An offer holds slots
// and counts, so the types are read from the records at the moment of building. Null records are
// accepted: types come out as 0 and pets are left out.
core::Bytes trade_state_body(bool open, std::int64_t partner, std::string_view partner_name,
                             const rt::Offer& mine, const rt::Offer& theirs, const Json* my_record,
                             const Json* their_record) {
  rt::State state{.open = open,
                  .partner_id = u32(partner),
                  .partner_name = std::string(partner_name),
                  .my_locked = mine.locked,
                  .my_confirmed = mine.confirmed,
                  .their_locked = theirs.locked,
                  .their_confirmed = theirs.confirmed,
                  .my_gold = u32(mine.gold),
                  .their_gold = u32(theirs.gold)};
  for (const auto& [slot, qty] : mine.items)
    state.my_items.push_back({u32(slot), u32(type_at(my_record, slot)), u32(qty)});
  for (const auto& [slot, qty] : theirs.items)
    state.their_items.push_back({u32(type_at(their_record, slot)), u32(qty)});
  return rt::state_body(state, pets_of(my_record, mine.pets), pets_of(their_record, theirs.pets));
}

// Makes the seat on first use, so a caller that may leave it idle has to call forget afterwards.
// The map holds seats by pointer, so a Seat reference stays valid while other seats are added or
// erased.
Trades::Seat& Trades::seat(std::int64_t character) {
  auto& s = seats_[character];
  if (!s) s = std::make_unique<Seat>();
  return *s;
}

Trades::Seat* Trades::find(std::int64_t character) {
  const auto it = seats_.find(character);
  return it == seats_.end() ? nullptr : it->second.get();
}

// An open trade, an ask received (trade_ask) and an ask sent (trade_asked) all count. The battle
// and vendor flags do not, as they only say whether a deal could start.
bool Trades::dealing(std::int64_t character) const {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return false;
  const rt::Connection& c = it->second->conn;
  return c.trade || c.trade_ask || c.trade_asked;
}

std::optional<std::int64_t> Trades::partner(std::int64_t character) const {
  // A seat can exist just to hold the busy flags, with no partner worth reading, hence the test
  // first. It also guarantees that `at` finds the seat.
  if (!dealing(character)) return std::nullopt;
  return seats_.at(character)->partner;
}

// True for the side that received the ask, not for the one that sent it.
bool Trades::asked(std::int64_t character) const {
  const auto it = seats_.find(character);
  return it != seats_.end() && it->second->conn.trade_ask;
}

// Returns copies, the character's own offer first, so the result does not follow later changes to
// the trade. An ask still unanswered has no offers and gives nothing.
std::optional<std::pair<rt::Offer, rt::Offer>> Trades::offers(std::int64_t character) const {
  const auto it = seats_.find(character);
  if (it == seats_.end() || !it->second->conn.trade) return std::nullopt;
  const rt::Trade& t = *it->second->conn.trade;
  const rt::Connection& mine = it->second->conn;
  return std::pair{t.offer(mine), t.offer(t.other(mine))};
}

// The flags are a snapshot of the player's fight and stall, so this has to run just before
// can_deal reads them. A character not in play gets both false. The seat is created if it was
// missing.
void Trades::refresh(Players& players, std::int64_t character) {
  Seat& s = seat(character);
  const Player* p = players.find(character);
  s.conn.battle = p && p->fight.has_value();
  s.conn.vendor = p && p->stall.has_value();
}

// Keeps any seat that still has a trade or an ask, so callers clear those first when a deal is
// over. Erasing destroys the Seat: a pointer from find or a reference from seat must not be used
// after this.
void Trades::forget(std::int64_t character) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return;
  const rt::Connection& c = it->second->conn;
  if (!c.trade && !c.trade_ask && !c.trade_asked) seats_.erase(it);
}

// Both seats are marked together, and only after every check has passed, so a refused ask leaves
// no half-made deal. Without `now` no wait is enforced or recorded.
std::vector<Push> Trades::ask(TradeReach r, std::int64_t me, std::int64_t other, std::optional<double> now) {
  if (now) {
    // Lapsed waits of all characters are dropped here, which keeps the map small and means a wait
    // found below has time left.
    std::erase_if(ask_due_, [&](const auto& e) { return e.second <= *now; });
    if (const auto due = ask_due_.find(me); due != ask_due_.end()) {
      // Rounds the wait up to a tenth, so the player is not told to come back too early: 2.37
      // seconds left gives 23.7, then 24, shown as 2.4. The small subtraction stops floating-point
      // noise from turning an exact 2.3 into 2.4, and the floor of 0.1 keeps a tiny remainder from
      // showing as 0.0.
      const double tenths = std::max(0.1, std::ceil((due->second - *now) * 10.0 - 1e-6) / 10.0);
      return {chat::system_line(
          core::text::replace_all(rules::chat::TOO_FAST_WAIT, "{seconds}", fmt::format("{:.1f}", tenths)))};
    }
  }
  const Player* mine = r.players.find(me);
  const Player* theirs = r.players.find(other);
  const std::string their_name = theirs ? theirs->name : std::string();
  // An ask to oneself gets the same answer as one to a character who is absent or on another map.
  if (!mine || !theirs || other == me || theirs->spot.map != mine->spot.map) {
    logger()->info("trade ask of {} to {} refused: not here", me, other);
    return {notice(rt::NOTICE_NOT_HERE, other, their_name)};
  }
  if (blocked(r, me, other)) return {notice(rt::NOTICE_BLOCKED, other, their_name)};
  refresh(r.players, me);
  refresh(r.players, other);
  Seat& a = seat(me);
  Seat& b = seat(other);
  // The asker is judged first, so its own reason is the one reported when both sides are unable to
  // deal.
  auto why = rt::can_deal(a.conn, true);
  if (!why) why = rt::can_deal(b.conn, true);
  if (why) {
    logger()->info("trade ask of {} to {} refused: notice {}", me, other, *why);
    forget(me);
    forget(other);
    return {notice(*why, other, their_name)};
  }
  // The asker holds trade_asked and the receiver trade_ask, each naming the other as partner.
  // answer accepts nothing but this exact pairing.
  a.conn.trade_asked = true;
  a.partner = other;
  b.conn.trade_ask = true;
  b.partner = me;
  r.players.push(other, notice(rt::NOTICE_ASKED, me, mine->name));
  // Set only once the ask has gone out, so a refused ask costs the asker no wait.
  if (now) ask_due_[me] = *now + 2 * rules::chat::RATE_SECONDS;
  logger()->info("character {} asks {} to trade", me, other);
  return {notice(rt::NOTICE_SENT, other, their_name)};
}

std::vector<Push> Trades::answer(TradeReach r, std::int64_t me, std::int64_t asker, std::uint32_t verdict) {
  Seat* b = find(me);
  Seat* a = find(asker);
  // Both halves of the ask must agree. An answer that comes after the ask was withdrawn, or that
  // names someone else, therefore changes nothing and gets no reply.
  if (!b || !a || !b->conn.trade_ask || b->partner != asker || !a->conn.trade_asked || a->partner != me) {
    logger()->info("trade answer of {} to {}: no such ask", me, asker);
    return {};
  }
  // Cleared ahead of the checks, because forget keeps a seat whose ask still stands; every refusal
  // below can then release both seats with it.
  a->conn.trade_asked = false;
  b->conn.trade_ask = false;
  ask_due_.erase(asker);  // answered: the asker's next ask goes at once
  const std::string my_name = name_of(r.players, me), their_name = name_of(r.players, asker);
  if (verdict != rt::ANSWER_ACCEPT) {
    if (verdict != rt::ANSWER_REFUSE)
      logger()->info("trade answer {} of {} to {} is no answer: read as a refusal", verdict, me, asker);
    r.players.push(asker, notice(rt::NOTICE_REFUSED, me, my_name));
    forget(me);
    forget(asker);
    return {};
  }
  // Time has passed since the ask, so presence, map, blocks and busy flags are all checked again.
  // On each failure both seats are released and the answering side is told why.
  const Player* pa = r.players.find(asker);
  const Player* pb = r.players.find(me);
  if (!pa || !pb || pa->spot.map != pb->spot.map) {
    forget(me);
    forget(asker);
    return {notice(rt::NOTICE_NOT_HERE, asker, their_name)};
  }
  if (blocked(r, me, asker)) {
    r.players.push(asker, notice(rt::NOTICE_BLOCKED, me, my_name));
    forget(me);
    forget(asker);
    return {notice(rt::NOTICE_BLOCKED, asker, their_name)};
  }
  refresh(r.players, me);
  refresh(r.players, asker);
  // The asker is again judged first, and here the single reason found goes to both sides.
  auto why = rt::can_deal(a->conn, true);
  if (!why) why = rt::can_deal(b->conn, true);
  if (why) {
    r.players.push(asker, notice(*why, me, my_name));
    forget(me);
    forget(asker);
    return {notice(*why, asker, their_name)};
  }
  // The asker's connection goes in first, and act relies on that order when it settles. Both seats
  // share this one object, so what one side stages shows in the other's state.
  auto trade = std::make_shared<rt::Trade>(a->conn, b->conn);
  a->conn.trade = trade;
  b->conn.trade = trade;
  logger()->info("trade {} open between {} and {}", trade->id(), asker, me);
  r.players.push(asker, notice(rt::NOTICE_OPENED, me, my_name));
  std::vector<Push> out{notice(rt::NOTICE_OPENED, asker, their_name)};
  // Each side gets the opened notice ahead of its first state: the asker's was pushed above, and
  // this side's already stands first in the list.
  for (Push& p : states(r, me, true)) out.push_back(std::move(p));
  return out;
}

Push Trades::state_for(TradeReach& r, std::int64_t viewer, std::int64_t other, bool open) {
  const Seat* v = find(viewer);
  const Seat* o = find(other);
  // Stands in for both offers when no trade is open, and has to outlive the references bound to it
  // below. To show real offers the state must be built before end resets the trade.
  const rt::Offer none;
  const rt::Trade* t = v ? v->conn.trade.get() : nullptr;
  const rt::Offer& mine = t ? t->offer(v->conn) : none;
  const rt::Offer& theirs = t && o ? t->offer(o->conn) : none;
  const Json* my_record = record_of(r.store, viewer);
  const Json* their_record = record_of(r.store, other);
  return {proto::OP_WORLD, proto::SUB_TRADE_STATE,
          trade_state_body(open, other, name_of(r.players, other), mine, theirs, my_record, their_record)};
}

// A state carries the whole trade as one side sees it: one answered or left for a side
// replaces a state still waiting for it, which is older and tells nothing this one does not.
Push Trades::answered_state(TradeReach& r, std::int64_t viewer, std::int64_t other, bool open) {
  r.players.withdraw(viewer, proto::OP_WORLD, proto::SUB_TRADE_STATE);
  return state_for(r, viewer, other, open);
}

void Trades::push_state(Players& players, std::int64_t viewer, Push state) {
  // Withdraw comes first; after the push it would take away the new state as well.
  players.withdraw(viewer, proto::OP_WORLD, proto::SUB_TRADE_STATE);
  players.push(viewer, std::move(state));
}

// The state seen by `me` (answered) and by its partner (pushed).
std::vector<Push> Trades::states(TradeReach& r, std::int64_t me, bool open) {
  // The partner is read from the seat, so the trade's seats must still be in place when this is
  // called.
  const std::int64_t other = seat(me).partner;
  push_state(r.players, other, state_for(r, other, me, open));
  return {answered_state(r, me, other, open)};
}

// Why the open trade of `me` may not go on: a side in a fight, or the partner gone from play
// or from its map; nothing when it may.
std::optional<std::string_view> Trades::broken_why(const Players& players, std::int64_t me) const {
  const auto it = seats_.find(me);
  if (it == seats_.end() || !it->second->conn.trade) return std::nullopt;
  const Player* mine = players.find(me);
  const Player* theirs = players.find(it->second->partner);
  // The null tests have to come before the fight test, which reads both players. When both reasons
  // hold, the map is the one given.
  if (!mine || !theirs || mine->spot.map != theirs->spot.map) return "the partner left the map";
  if (mine->fight || theirs->fight) return "a fight started";
  return std::nullopt;
}

// Stores what `me` puts up, replacing nothing until the checks pass. A trade that can no longer go
// on is ended before the offer is looked at. Otherwise gold and items are checked against the
// store, then the pets against the record, and only then does the trade stage the cells; the first
// reason found stops the chain.
std::vector<Push> Trades::offer(TradeReach r, std::int64_t me, const rt::OfferCells& cells) {
  Seat* s = find(me);
  if (!s || !s->conn.trade) return {};
  if (const auto why = broken_why(r.players, me)) {
    logger()->info("trade {} of {} ends with nothing moved: {}", s->conn.trade->id(), me, *why);
    return end(r, me, rt::NOTICE_CANCELLED, false);
  }
  std::string identity;
  const Json* record = record_of(r.store, me, &identity);
  if (!record) return {};
  const std::vector<rt::Pair> items = rt::clean_items(cells.items);
  const std::vector<std::int64_t> pets = rt::clean_pets(cells.pets);
  const std::int64_t other = s->partner;
  const std::string their_name = name_of(r.players, other);
  auto why = accounts::offer_refusal(r.store, identity, me, std::max<std::int64_t>(0, cells.gold), items);
  if (!why) why = rt::check_pets(*record, pets);
  if (!why) why = s->conn.trade->stage(s->conn, cells.gold, cells.items, cells.pets);
  if (why) {
    logger()->info("trade offer of {} refused: notice {}", me, *why);
    // A refusal concerns the caller alone: it gets the reason and the state the server holds,
    // while the partner is sent nothing.
    std::vector<Push> out{notice(*why, other, their_name)};
    out.push_back(answered_state(r, me, other, true));
    return out;
  }
  return states(r, me, true);
}

std::vector<Push> Trades::act(TradeReach r, std::int64_t me, std::uint32_t action) {
  Seat* s = find(me);
  if (!s) return {};
  if (!s->conn.trade) {
    // A cancel withdraws an ask not yet answered, either way.
    if (action != rt::ACTION_CANCEL || (!s->conn.trade_ask && !s->conn.trade_asked)) return {};
    const std::int64_t other = s->partner;
    // The other side's flags go before forget, which would otherwise keep its seat. Only that side
    // gets a notice; the one who cancels gets no reply. Unlike an answer, this leaves the asker's
    // wait in ask_due_ running.
    if (Seat* o = find(other)) {
      o->conn.trade_ask = o->conn.trade_asked = false;
      r.players.push(other, notice(rt::NOTICE_CANCELLED, me, name_of(r.players, me)));
      forget(other);
    }
    s->conn.trade_ask = s->conn.trade_asked = false;
    forget(me);
    return {};
  }
  // end makes both seats let go of the trade, so every use of `t`, logging included, has to come
  // before a call to it.
  rt::Trade& t = *s->conn.trade;
  const std::int64_t other = s->partner;
  // Whatever the step, a trade one side of which fights or left the other's map settles
  // nothing: two confirms never beat the end the server owes it.
  if (const auto why = broken_why(r.players, me)) {
    logger()->info("trade {} of {} ends with nothing moved: {}", t.id(), me, *why);
    return end(r, me, rt::NOTICE_CANCELLED, false);
  }
  switch (action) {
    case rt::ACTION_LOCK: {
      const Json* record = record_of(r.store, me);
      // Locking needs the stored record; without one the trade ends for both sides instead of
      // staying open unlocked.
      if (!record) return end(r, me, rt::NOTICE_NOT_HERE, false);
      t.lock(s->conn, *record);
      return states(r, me, true);
    }
    case rt::ACTION_UNLOCK:
      t.unlock(s->conn);
      return states(r, me, true);
    case rt::ACTION_CONFIRM: {
      // A refused confirm leaves the trade open and is told to the caller only.
      if (const auto why = t.confirm(s->conn)) {
        std::vector<Push> out{notice(*why, other, name_of(r.players, other))};
        out.push_back(answered_state(r, me, other, true));
        return out;
      }
      // The first confirm just refreshes both states; the second one settles within the same call.
      if (!t.both_confirmed()) return states(r, me, true);
      // The first side is the asker's.
      const std::int64_t first = &t.first() == &s->conn ? me : other;
      // ta and tb must line up with the trade's own first and second side, while the caller may be
      // either. Say 7 asked 9: if 7 confirms last, first is `me`, 7; if 9 does, the addresses
      // differ and first is `other`, again 7.
      const std::int64_t second = first == me ? other : me;
      accounts::Trader ta{{}, first}, tb{{}, second};
      if (!record_of(r.store, first, &ta.identity_hex) || !record_of(r.store, second, &tb.identity_hex))
        return end(r, me, rt::NOTICE_NOT_HERE, true);
      const accounts::TradeAnswer done = accounts::settle_session(r.store, t, ta, tb);
      if (done.why) {
        logger()->info("trade {} between {} and {} refused at the settlement: notice {} (side {})", t.id(),
                       first, second, *done.why, done.who);
        // A refusal at this stage closes the trade for both rather than returning them to their
        // offers, and both are sent their records again.
        return end(r, me, *done.why, true);
      }
      core::log::audit(logger())->info("trade settled between {} and {} (trade {})", first, second, t.id());
      return end(r, me, rt::NOTICE_DONE, true);
    }
    case rt::ACTION_CANCEL:
      logger()->info("trade {} cancelled by {}", t.id(), me);
      return end(r, me, rt::NOTICE_CANCELLED, false);
    default:
      return {};
  }
}

// Closes an open trade for both sides. Names and states are collected while the seats still hold
// the trade, then the seats are released, and only then is anything sent. `pushes` asks for each
// side's record to be sent afresh, and is set by the ends that come after both have confirmed.
std::vector<Push> Trades::end(TradeReach& r, std::int64_t me, rt::Notice code, bool pushes) {
  const std::int64_t other = seat(me).partner;
  const std::string my_name = name_of(r.players, me), their_name = name_of(r.players, other);
  // The closing state shows the offers as they stood; then the trade is gone.
  Push their_state = state_for(r, other, me, false);
  Push my_state = answered_state(r, me, other, false);
  for (const std::int64_t c : {me, other}) {
    if (Seat* s = find(c)) {
      // The trade pointer has to go before forget, which would keep the seat otherwise.
      s->conn.trade.reset();
      s->partner = 0;
    }
    forget(c);
  }
  // Each side receives the closing state, then the notice, then any record pushes: the partner
  // through its queue, the caller in the returned list in the same order.
  push_state(r.players, other, std::move(their_state));
  r.players.push(other, notice(code, me, my_name));
  std::vector<Push> out{std::move(my_state), notice(code, other, their_name)};
  if (pushes && r.record_pushes) {
    std::string identity;
    if (record_of(r.store, other, &identity))
      for (Push& p : r.record_pushes(identity, other)) r.players.push(other, std::move(p));
    if (record_of(r.store, me, &identity))
      for (Push& p : r.record_pushes(identity, me)) out.push_back(std::move(p));
  }
  return out;
}

// A gift is done in one call and the receiver is not asked, so no seat outlives it on its account.
// Both must be in play on the same map, as for a trade.
std::vector<Push> Trades::give(TradeReach r, std::int64_t me, std::int64_t to, std::int64_t gold,
                               const std::vector<rt::Pair>& cells) {
  const Player* mine = r.players.find(me);
  const Player* theirs = r.players.find(to);
  const std::string their_name = theirs ? theirs->name : std::string();
  if (!mine || !theirs || to == me || theirs->spot.map != mine->spot.map)
    return {notice(rt::NOTICE_NOT_HERE, to, their_name)};
  if (blocked(r, me, to)) return {notice(rt::NOTICE_BLOCKED, to, their_name)};
  refresh(r.players, me);
  auto busy = rt::can_deal(seat(me).conn, false);
  // The seat may have been made just for this check, so it is dropped again if idle. The reason is
  // already held in `busy` and does not depend on it.
  forget(me);
  // A receiver in a fight takes nothing either: its bag belongs to the fight.
  if (!busy && theirs->fight) busy = rt::NOTICE_BUSY;
  if (busy) {
    logger()->info("give of {} to {} refused: notice {}", me, to, *busy);
    return {notice(*busy, to, their_name)};
  }
  std::string my_identity, their_identity;
  if (!record_of(r.store, me, &my_identity) || !record_of(r.store, to, &their_identity))
    return {notice(rt::NOTICE_NOT_HERE, to, their_name)};
  const std::vector<rt::Pair> pairs = rt::clean_items(cells);
  // The goods move here, and the returns above come before any change to either record. A negative
  // gold amount is passed as 0.
  const accounts::TradeAnswer done = accounts::give_to_player(r.store, my_identity, me, their_identity, to,
                                                              std::max<std::int64_t>(0, gold), pairs);
  if (done.why) {
    logger()->info("give of {} to {} refused: notice {}", me, to, *done.why);
    return {notice(*done.why, to, their_name)};
  }
  logger()->info("character {} gives {} gold and {} stack(s) to {}", me, gold, pairs.size(), to);
  r.players.push(to, notice(rt::NOTICE_RECEIVED, me, mine->name));
  // Sent after the gift so that both see their new records: the receiver through its queue here,
  // the giver behind its notice in the returned list.
  if (r.record_pushes)
    for (Push& p : r.record_pushes(their_identity, to)) r.players.push(to, std::move(p));
  std::vector<Push> out{notice(rt::NOTICE_GIVEN, to, their_name)};
  if (r.record_pushes)
    for (Push& p : r.record_pushes(my_identity, me)) out.push_back(std::move(p));
  return out;
}

// Ends a deal at whatever stage it is, for events that are not a trade request, so both sides are
// told through Players and nothing is returned. It has no store to read: its closing state carries
// empty offers, where end shows them as they stood. A character with no deal is left untouched.
void Trades::cut(Players& players, std::int64_t character, std::string_view why, bool tell_self) {
  Seat* s = find(character);
  if (!s) return;
  const std::int64_t other = s->partner;
  // Taken before the seats are cleared, as `closed` still needs to know afterwards whether a trade
  // had been open.
  const bool open = s->conn.trade != nullptr;
  const bool asking = s->conn.trade_ask || s->conn.trade_asked;
  if (!open && !asking) return;
  if (open) logger()->info("trade of {} with {} ends ({}); nothing moves", character, other, why);
  if (!open) logger()->info("trade ask between {} and {} ends ({})", character, other, why);
  const auto closed = [&](std::int64_t viewer, std::int64_t partner) {
    // An ask not yet answered never opened a trade, so it has no state to close and the notice
    // alone is sent.
    if (open)
      push_state(players, viewer,
                 {proto::OP_WORLD, proto::SUB_TRADE_STATE,
                  trade_state_body(false, partner, name_of(players, partner), {}, {}, nullptr, nullptr)});
    players.push(viewer, notice(rt::NOTICE_CANCELLED, partner, name_of(players, partner)));
  };
  if (Seat* o = find(other)) {
    // Releases the partner's share of the trade; the trade object itself lasts until this
    // character's share is reset further down.
    o->conn.trade.reset();
    o->conn.trade_ask = o->conn.trade_asked = false;
    o->partner = 0;
    closed(other, character);
    forget(other);
  }
  if (tell_self) closed(character, other);
  s->conn.trade.reset();
  s->conn.trade_ask = s->conn.trade_asked = false;
  s->partner = 0;
  forget(character);
}

void Trades::leave(Players& players, std::int64_t character) {
  // The cut needs the seat to find the partner, so it precedes the erase. The one leaving is told
  // nothing. The erase is still needed because cut returns early for an idle seat and leaves it in
  // the map. An entry in ask_due_ stays until it lapses, so leaving does not shorten the wait.
  cut(players, character, "it leaves play", false);
  seats_.erase(character);
}

// The character remains in play here, so it is told as well as its partner.
void Trades::interrupted(Players& players, std::int64_t character, std::string_view why) {
  cut(players, character, why, true);
}

}  // namespace ks2::server::world
