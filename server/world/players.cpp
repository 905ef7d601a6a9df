#include "server/world/players.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "server/world/marriages.h"
#include "server/world/parties.h"
#include "server/world/trades.h"

namespace ks2::server::world {

bool Players::enter(Player p) {
  const std::int64_t id = p.character;
  auto [it, fresh] = seats_.try_emplace(id);
  Seat& seat = it->second;
  if (fresh) {
    index_map(id, std::nullopt, p.spot.map);
    seat.player = std::move(p);
    if (free_slots_.empty()) {
      seat.slot = slots_++;
      slot_owner_.push_back(id);
    } else {
      seat.slot = free_slots_.back();
      free_slots_.pop_back();
      if (const auto was = departed_.find(slot_owner_[seat.slot]);
          was != departed_.end() && was->second == seat.slot)
        departed_.erase(was);
      slot_owner_[seat.slot] = id;
    }
    if (seat_at_.size() <= seat.slot) seat_at_.resize(std::size_t{seat.slot} + 1, nullptr);
    seat_at_[seat.slot] = &seat;
    departed_.erase(id);
    if (const auto kept = walks_.find(id); kept != walks_.end()) {
      seat.player.walk = kept->second;
      walks_.erase(kept);
    }
  } else {
    // A second connection of one character keeps its party and fight.
    index_map(id, seat.player.spot.map, p.spot.map);
    seat.player.account = p.account;
    seat.player.name = std::move(p.name);
    seat.player.spot = p.spot;
    seat.player.moved_at = p.moved_at;
    if (p.mail) seat.player.mail = std::move(p.mail);  // the newest connection is woken
  }
  ++seat.connections;
  return fresh;
}

bool Players::leave(std::int64_t character) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return false;
  if (--it->second.connections > 0) return false;
  if (trades_) trades_->leave(*this, character);
  if (parties_) parties_->drop(*this, character);
  // Found again: dropping its trade and party may have changed the seats.
  if (const auto at = seats_.find(character); at != seats_.end()) {
    index_map(character, at->second.player.spot.map, std::nullopt);
    // Its records waiting for a flush go with it, even where nobody hears its gone frame.
    for (auto& [map, waiting] : pending_) drop_pending(map, character);
    forget_told(character);
    for (const std::int64_t w : at->second.watchers)
      if (const auto x = seats_.find(w); x != seats_.end()) {
        x->second.told.erase(character);
        x->second.note_told(at->second.slot, character, false);
      }
    if (at->second.player.walk.map) walks_[character] = at->second.player.walk;
    free_slots_.push_back(at->second.slot);
    seat_at_[at->second.slot] = nullptr;
    departed_[character] = at->second.slot;
    seats_.erase(at);
  }
  return true;
}

void Players::index_map(std::int64_t character, std::optional<std::int64_t> from,
                        std::optional<std::int64_t> to) {
  if (from == to) return;
  if (const auto it = from ? on_map_.find(*from) : on_map_.end(); it != on_map_.end()) {
    it->second.erase(character);
    if (it->second.empty()) on_map_.erase(it);
  }
  if (to) on_map_[*to].insert_or_assign(character, &seats_.at(character));
}

Player* Players::find(std::int64_t character) {
  const auto it = seats_.find(character);
  return it == seats_.end() ? nullptr : &it->second.player;
}

void Players::set_fight(std::int64_t character, std::optional<std::int64_t> fight) {
  Player* p = find(character);
  if (!p || p->fight == fight) return;
  p->fight = fight;
  if (fight_follower_) fight_follower_(character);
}

void Players::on_fight_change(std::function<void(std::int64_t character)> follower) {
  fight_follower_ = std::move(follower);
}

const Player* Players::find(std::int64_t character) const {
  const auto it = seats_.find(character);
  return it == seats_.end() ? nullptr : &it->second.player;
}

const Player* Players::named(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const auto& [id, seat] : seats_)
    if (seat.player.name == name) return &seat.player;
  return nullptr;
}

std::vector<std::int64_t> Players::all() const {
  std::vector<std::int64_t> out;
  out.reserve(seats_.size());
  for (const auto& [id, seat] : seats_) out.push_back(id);
  return out;
}

std::vector<std::int64_t> Players::on_map(std::int64_t map) const {
  const auto it = on_map_.find(map);
  if (it == on_map_.end()) return {};
  std::vector<std::int64_t> out;
  out.reserve(it->second.size());
  for (const auto& [id, seat] : it->second) out.push_back(id);
  return out;
}

std::vector<std::int64_t> Players::in_party(std::int64_t party) const {
  std::vector<std::int64_t> out;
  for (const auto& [id, seat] : seats_)
    if (seat.player.party == party) out.push_back(id);
  return out;
}

std::vector<std::int64_t> Players::in_view_of(std::int64_t character) const {
  const Player* eye = find(character);
  const auto on = eye ? on_map_.find(eye->spot.map) : on_map_.end();
  if (on == on_map_.end()) return {};
  std::vector<std::int64_t> out;
  for (const auto& [id, seat] : on->second)
    if (id != character && in_view(eye->spot, seat->player.spot)) out.push_back(id);
  return out;
}

bool Players::told_of(std::int64_t receiver, std::int64_t mover) const {
  const auto it = seats_.find(receiver);
  return it != seats_.end() && it->second.told.count(mover) != 0;
}

void Players::forget_told(std::int64_t character) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return;
  for (const std::int64_t m : it->second.told)
    if (const auto x = seats_.find(m); x != seats_.end()) x->second.watchers.erase(character);
  it->second.told.clear();
  it->second.told_at.clear();
}

void Players::move(std::int64_t character, Spot to, double at) {
  if (Player* p = find(character)) {
    index_map(character, p->spot.map, to.map);
    p->spot = to;
    p->moved_at = at;
  }
}

namespace {

// The character a presence frame (a record or a gone frame) is about; nothing for another frame.
std::optional<std::int64_t> about(const Push& p) {
  if (p.op != proto::OP_WORLD || (p.sub != proto::SUB_PLAYER_HERE && p.sub != proto::SUB_PLAYER_GONE) ||
      p.body.size() < 4)
    return std::nullopt;
  return core::load_u32(p.body.data());
}

}  // namespace

void Players::Seat::note_told(std::uint32_t slot, std::int64_t mover, bool told_now) {
  if (told_now) {
    if (told_at.size() <= slot) told_at.resize(std::size_t{slot} + 1, 0);
    told_at[slot] = mover;
  } else if (knows(slot, mover)) {
    told_at[slot] = 0;
  }
}

void Players::Seat::forget_records() {
  for (const std::uint32_t slot : records) record_at[slot] = 0;
  records.clear();
}

std::optional<std::uint32_t> Players::slot_about(const Push& p) const {
  const std::optional<std::int64_t> of = about(p);
  if (!of) return std::nullopt;
  if (const auto x = seats_.find(*of); x != seats_.end()) return x->second.slot;
  if (const auto d = departed_.find(*of); d != departed_.end()) return d->second;
  return std::nullopt;
}

Players::Seat* Players::seat_of(std::uint32_t slot, std::int64_t character) {
  Seat* s = slot < seat_at_.size() ? seat_at_[slot] : nullptr;
  return s && s->player.character == character ? s : nullptr;
}

Batch* Players::Seat::batch_at(std::size_t place) {
  for (auto b = batches.rbegin(); b != batches.rend(); ++b)
    if (b->first == place) return b->second.get();
  return nullptr;
}

void Players::note(Seat& seat, std::uint32_t slot, std::int64_t of, bool gone) {
  // Whom it was told of: a record of a character told it of that one, a gone frame ends it.
  // Both sets change only as it is told of one anew or of one's departure: a step of one it
  // was told of (most frames) looks up nothing more.
  if (of == seat.player.character) return;
  if (gone ? seat.told.erase(of) == 0 : seat.knows(slot, of)) return;
  const auto x = seats_.find(of);
  if (gone) {
    seat.note_told(slot, of, false);
    if (x != seats_.end()) x->second.watchers.erase(seat.player.character);
  } else if (x != seats_.end()) {
    seat.told.insert(of);
    seat.note_told(slot, of, true);
    x->second.watchers.insert(seat.player.character);
  }
}

void Players::leave_in(Seat& seat, Push p, std::optional<std::uint32_t> held) {
  if (!held) {
    seat.waiting.push_back(std::move(p));
    return;
  }
  const std::uint32_t slot = *held;
  const std::optional<std::int64_t> of = about(p);
  if (of) note(seat, slot, *of, p.sub == proto::SUB_PLAYER_GONE);
  if (seat.record_at.size() <= slot) seat.record_at.resize(std::max<std::size_t>(slot + 1, slots_), 0);
  std::uint32_t& at = seat.record_at[slot];
  if (at != 0) {
    // One presence frame a character at most waits for a reader: the newest of its records
    // and departures, which says all the older ones did (a departure after an arrival not
    // yet sent, or an arrival after a departure, ends where the newest leaves it).
    Push& kept = seat.waiting[at - 1];
    if (kept.batch) {
      // Its record in a flush's batch: a newer record takes its place there; a departure,
      // which a batch does not carry, drops it and goes last.
      if (Batch* b = seat.batch_at(at - 1); b && of && b->about(seat.item_at[slot]) == *of) {
        if (p.sub == proto::SUB_PLAYER_HERE) return b->set(seat.item_at[slot], *of, std::move(p.body));
        b->drop(seat.item_at[slot]);
      }
    } else if (about(kept) == of) {
      kept.sub = p.sub;
      kept.body = std::move(p.body);  // its place, and its number, stay the first's
      return;
    }
  } else {
    seat.records.push_back(slot);
  }
  seat.waiting.push_back(std::move(p));
  at = static_cast<std::uint32_t>(seat.waiting.size());
}

void Players::leave_record(Seat& seat, std::uint32_t slot, std::int64_t about_id,
                           const std::shared_ptr<const Tick>& tick, std::uint32_t entry, const Body* own) {
  if (!seat.knows(slot, about_id)) note(seat, slot, about_id, false);
  woken(seat);
  if (seat.record_at.size() <= slot) seat.record_at.resize(std::max<std::size_t>(slot + 1, slots_), 0);
  if (seat.item_at.size() < seat.record_at.size()) seat.item_at.resize(seat.record_at.size(), 0);
  std::uint32_t& at = seat.record_at[slot];
  if (at != 0) {
    Push& kept = seat.waiting[at - 1];
    if (kept.batch) {
      if (Batch* b = seat.batch_at(at - 1); b && b->about(seat.item_at[slot]) == about_id) {
        if (tick) return b->set(seat.item_at[slot], tick, entry);
        return b->set(seat.item_at[slot], about_id, *own);
      }
    } else if (about(kept) == about_id) {
      kept.sub = proto::SUB_PLAYER_HERE;
      kept.body = tick ? tick->entries[entry].record : *own;
      return;
    }
  } else {
    seat.records.push_back(slot);
  }
  // The newest batch takes it while it is the last frame waiting: what a flush leaves a
  // receiver is one frame.
  Batch* b = nullptr;
  if (!seat.batches.empty() && seat.batches.back().first + 1 == seat.waiting.size()) {
    b = seat.batches.back().second.get();
  } else {
    auto made = std::make_shared<Batch>();
    b = made.get();
    seat.waiting.push_back({proto::OP_WORLD, proto::SUB_PLAYER_HERE, Body(), ++made_, made});
    seat.batches.emplace_back(seat.waiting.size() - 1, std::move(made));
  }
  seat.item_at[slot] = static_cast<std::uint32_t>(tick ? b->add(tick, entry) : b->add(about_id, *own));
  at = static_cast<std::uint32_t>(seat.waiting.size());
}

void Players::woken(Seat& seat) {
  if (seat.wake_due || !seat.player.mail) return;
  seat.wake_due = true;
  to_wake_.push_back(seat.player.character);
}

void Players::wake_woken() {
  for (const std::int64_t id : std::exchange(to_wake_, {})) {
    const auto it = seats_.find(id);
    if (it == seats_.end() || !std::exchange(it->second.wake_due, false)) continue;
    Seat& seat = it->second;
    // The flush's batch alone waits: it goes to the connection's mail, taken off the loop.
    if (seat.waiting.size() == 1 && seat.waiting.front().batch &&
        seat.player.mail->leave(seat.waiting.front())) {
      seat.waiting.clear();
      seat.batches.clear();  // handed over: never changed again
      seat.forget_records();
    }
    seat.player.mail->wake();
  }
}

void Players::push(std::int64_t character, Push p) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return;
  gone_told(p, it->second.player.spot.map);
  p.made = ++made_;
  const std::optional<std::uint32_t> slot = slot_about(p);
  leave_in(it->second, std::move(p), slot);
}

void Players::push_map(std::int64_t map, const Push& p, std::optional<std::int64_t> except) {
  push_map(map, p, except, nullptr);
}

void Players::push_map(std::int64_t map, const Push& p, std::optional<std::int64_t> except,
                       const std::function<bool(const Player&)>& to) {
  gone_told(p, map);
  const auto on = on_map_.find(map);
  if (on == on_map_.end()) return;
  Push one{p.op, p.sub, Body(p.body).share(), ++made_};  // every receiver shares its bytes
  const std::optional<std::uint32_t> slot = slot_about(one);
  for (const auto& [id, seat] : on->second)
    if (id != except && (!to || to(seat->player))) leave_in(*seat, one, slot);
}

void Players::push_all(const Push& p, std::optional<std::int64_t> except) {
  gone_told(p, std::nullopt);
  Push one{p.op, p.sub, Body(p.body).share(), ++made_};  // every receiver shares its bytes
  const std::optional<std::uint32_t> slot = slot_about(one);
  for (auto& [id, seat] : seats_)
    if (id != except) leave_in(seat, one, slot);
}

void Players::tell_here(std::int64_t map, std::int64_t character, Body record) {
  Pending& m = pending_[map];
  if (const auto at = m.at.find(character); at != m.at.end()) {
    m.records[at->second].second = std::move(record);  // its place stays the first's
  } else {
    m.at.emplace(character, m.records.size());
    m.records.emplace_back(character, std::move(record));
  }
  if (!batching_) flush(map);
}

void Players::drop_pending(std::int64_t map, std::int64_t character) {
  const auto m = pending_.find(map);
  if (m == pending_.end()) return;
  if (Flight& f = m->second.flight; f.under_way())
    if (const auto at = f.at.find(character); at != f.at.end()) {
      f.dropped[at->second] = 1;
      f.at.erase(at);
    }
  const auto at = m->second.at.find(character);
  if (at == m->second.at.end()) return;
  m->second.records[at->second] = {0, Body()};
  m->second.at.erase(at);
  ++m->second.dropped;
}

void Players::gone_told(const Push& p, std::optional<std::int64_t> map) {
  if (pending_.empty() || p.sub != proto::SUB_PLAYER_GONE) return;
  const std::optional<std::int64_t> of = about(p);
  if (!of) return;
  if (map) return drop_pending(*map, *of);
  for (auto& [m, waiting] : pending_) drop_pending(m, *of);
}

namespace {

Push gone_of(std::int64_t character) {
  core::Bytes body(4);
  const auto id = static_cast<std::uint32_t>(character);
  for (std::size_t i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(id >> (8 * i));
  return {proto::OP_WORLD, proto::SUB_PLAYER_GONE, std::move(body)};
}

}  // namespace

void Players::leave_gone(Seat& seat, std::uint32_t slot, std::int64_t about_id) {
  woken(seat);
  Push g = gone_of(about_id);
  g.made = ++made_;
  leave_in(seat, std::move(g), slot);
}

void Players::tell_seat(std::int64_t map, Flight& f, Seat& o) {
  const std::int64_t me = o.player.character;
  const Spot eye = o.player.spot;
  const std::vector<Tick::Entry>& entries = f.tick->entries;
  // The others on the map it knows of once it is told, for one that moved.
  std::size_t known = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::int64_t mover = entries[i].about;
    if (f.dropped[i] || mover == me) continue;
    const std::uint32_t slot = f.slot[i];
    if (in_view(eye, f.spot[i])) {
      leave_record(o, slot, mover, f.tick, static_cast<std::uint32_t>(i), nullptr);
      ++f.seen_by[i];
      ++known;
    } else if (o.knows(slot, mover)) {
      leave_gone(o, slot, mover);
    }
  }
  if (o.slot >= f.mover_of.size() || f.mover_of[o.slot] == 0) return;
  // A mover: the others there who did not move come into its view (by the record their
  // map was told last) or walk out of it.
  for (const auto& [other, slot] : f.seats) {
    if (other == me || (slot < f.mover_of.size() && f.mover_of[slot] != 0)) continue;
    const Seat* x = seat_of(slot, other);
    if (!x) continue;
    const bool sees = x->player.spot.map == map && in_view(eye, x->player.spot);
    const bool told = o.knows(slot, other);
    if (sees && !told && !x->player.told_record.empty() && x->player.told_map == map) {
      leave_record(o, slot, other, nullptr, 0, &x->player.told_record);
      ++known;
    } else if (!sees && told) {
      leave_gone(o, slot, other);
    } else if (told) {
      ++known;
    }
  }
  // One it was told of that stands elsewhere now, or came after the flush began.
  if (o.told.size() > known) {
    const std::vector<std::int64_t> told(o.told.begin(), o.told.end());
    for (const std::int64_t t : told) {
      if (const auto x = seats_.find(t); x != seats_.end() && x->second.player.spot.map != map)
        leave_gone(o, x->second.slot, t);
    }
  }
}

void Players::end_flight(std::int64_t map, Flight& f) {
  // A mover's departure to those told of it who stand elsewhere now (those on the map who
  // no longer see it were told as they were looked at).
  const std::vector<Tick::Entry>& entries = f.tick->entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Seat* x = f.dropped[i] ? nullptr : seat_of(f.slot[i], entries[i].about);
    if (!x || x->watchers.size() <= f.seen_by[i]) continue;
    const std::vector<std::int64_t> watchers(x->watchers.begin(), x->watchers.end());
    for (const std::int64_t w : watchers)
      if (const auto at = seats_.find(w); at != seats_.end() && at->second.player.spot.map != map &&
                                          at->second.knows(x->slot, x->player.character))
        leave_gone(at->second, x->slot, x->player.character);
  }
}

void Players::begin_flush(std::int64_t map) {
  const auto m = pending_.find(map);
  if (m == pending_.end()) return;
  Pending& w = m->second;
  if (w.flight.under_way()) {
    std::size_t all = std::numeric_limits<std::size_t>::max();
    std::size_t told = 0;
    tell_part(map, all, PartClock::time_point::max(), told);
  }
  // Each mover's entry, made once with its frame, and the spot it stands on.
  Flight f;
  auto tick = std::make_shared<Tick>();
  if (const auto on = on_map_.find(map); on != on_map_.end()) {
    for (auto& [id, record] : w.records) {
      const auto seat = id == 0 ? on->second.end() : on->second.find(id);
      if (seat == on->second.end()) continue;  // dropped, or gone from the map
      f.at.emplace(id, tick->entries.size());
      f.slot.push_back(seat->second->slot);
      f.spot.push_back(seat->second->player.spot);
      core::Bytes frame = proto::build(proto::OP_WORLD, proto::SUB_PLAYER_HERE, record.bytes());
      tick->entries.push_back({id, std::move(record), std::move(frame)});
    }
    f.seen_by.assign(tick->entries.size(), 0);
    f.dropped.assign(tick->entries.size(), 0);
    f.mover_of.assign(slots_, 0);
    for (std::size_t i = 0; i < f.slot.size(); ++i) f.mover_of[f.slot[i]] = static_cast<std::uint32_t>(i + 1);
    f.seats.reserve(on->second.size());
    for (const auto& [id, seat] : on->second) f.seats.emplace_back(id, seat->slot);
  }
  w.records.clear();
  w.at.clear();
  w.dropped = 0;
  if (!tick->entries.empty()) {
    f.tick = std::move(tick);
    w.flight = std::move(f);
  }
}

void Players::tell_part(std::int64_t map, std::size_t& seats, PartClock::time_point until,
                        std::size_t& told) {
  const auto m = pending_.find(map);
  if (m == pending_.end() || !m->second.flight.under_way()) return;
  Flight& f = m->second.flight;
  const auto timed_out = [&] {
    return told > 0 && until != PartClock::time_point::max() && PartClock::now() >= until;
  };
  for (; f.next < f.seats.size() && seats > 0 && !timed_out(); --seats) {
    const auto [id, slot] = f.seats[f.next++];
    Seat* o = seat_of(slot, id);
    if (!o || o->player.spot.map != map) continue;  // gone from the map
    tell_seat(map, f, *o);
    ++told;
  }
  if (f.next >= f.seats.size()) {
    end_flight(map, f);
    m->second.flight = Flight{};
  }
}

void Players::flush(std::int64_t map) {
  begin_flush(map);
  std::size_t all = std::numeric_limits<std::size_t>::max();
  std::size_t told = 0;
  tell_part(map, all, PartClock::time_point::max(), told);
  wake_woken();
}

void Players::flush_due(double now, double every) {
  for (bool more = begin_flush_due(now, every, std::numeric_limits<std::size_t>::max()); more;)
    more = flush_part(std::numeric_limits<std::size_t>::max());
}

bool Players::begin_flush_due(double now, double every, std::size_t seats, PartClock::time_point until) {
  for (auto& [map, waiting] : pending_) {
    // A clock set back flushes at once rather than waiting for it to catch up.
    if (waiting.at.empty() || (now - waiting.flushed_at < every && now >= waiting.flushed_at)) continue;
    waiting.flushed_at = now;
    begin_flush(map);
  }
  return flush_part(seats, until);
}

bool Players::flush_part(std::size_t seats, PartClock::time_point until) {
  bool left = false;
  std::size_t told = 0;
  for (auto& [map, waiting] : pending_) {
    tell_part(map, seats, until, told);
    left = left || waiting.flight.under_way();
  }
  wake_woken();
  return left;
}

bool Players::flushing() const {
  return std::ranges::any_of(pending_, [](const auto& m) { return m.second.flight.under_way(); });
}

std::vector<Push> Players::take(std::int64_t character) {
  std::vector<Push> out;
  for (Push& p : take_batched(character)) {
    if (!p.batch) {
      out.push_back(std::move(p));
      continue;
    }
    p.batch->each_for(character, [&](const Body& b) { out.push_back({p.op, p.sub, b, p.made}); });
  }
  return out;
}

std::vector<Push> Players::take_batched(std::int64_t character) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return {};
  Seat& seat = it->second;
  // What its mail holds was left before anything waiting here.
  std::vector<Push> out;
  std::optional<Push> mailed = seat.player.mail ? seat.player.mail->take() : std::nullopt;
  out.reserve(seat.waiting.size() + (mailed ? 1 : 0));
  if (mailed) out.push_back(std::move(*mailed));
  // The queue keeps its room for the next frames: a busy map fills it again at once.
  std::ranges::move(seat.waiting, std::back_inserter(out));
  seat.waiting.clear();
  seat.batches.clear();  // handed over: never changed again
  seat.forget_records();
  return out;
}

void Players::withdraw(std::int64_t character, std::uint16_t op, std::uint16_t sub) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return;
  std::erase_if(it->second.waiting, [&](const Push& p) { return p.op == op && p.sub == sub; });
  it->second.batches.clear();
  it->second.forget_records();  // their places moved: the next record of each goes last
}

Trades& Players::trades() {
  if (!trades_) trades_ = std::make_shared<Trades>();
  return *trades_;
}

Parties& Players::parties() {
  if (!parties_) parties_ = std::make_shared<Parties>();
  return *parties_;
}

Weddings& Players::weddings() {
  if (!weddings_) weddings_ = std::make_shared<Weddings>();
  return *weddings_;
}

std::int64_t Players::next_link_id() {
  links_ = links_ % 999999999 + 1;
  return links_;
}

Stall* Players::stall(std::int64_t seller) {
  if (Player* p = find(seller); p && p->stall) return &*p->stall;
  const auto it = stands_.find(seller);
  return it == stands_.end() ? nullptr : &it->second;
}

void Players::stand(std::int64_t seller, std::optional<Stall> s) {
  if (s) {
    stands_.insert_or_assign(seller, std::move(*s));
  } else {
    stands_.erase(seller);
  }
}

}  // namespace ks2::server::world
