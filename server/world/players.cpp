#include "server/world/players.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "rules/vendor_wire.h"
#include "server/world/marriages.h"
#include "server/world/parties.h"
#include "server/world/trades.h"

namespace ks2::server::world {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

}  // namespace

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
    // A second connection of one character keeps its party and fight; its shop stands only
    // where it was opened, so an entry elsewhere closes it.
    if (seat.player.stall && seat.player.spot != p.spot) close_stall(id, "it entered again elsewhere");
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
    told({Told::LEFT, character});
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
  if (fight) close_stall(character, "a fight started");
  // A fighter's bag belongs to its fight: its trade ends, nothing moved.
  if (fight && trades_) trades_->interrupted(*this, character, "a fight started");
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
  if (!in_play(receiver)) return false;
  // What the loop told since the look went away is newer than what the fan-out holds.
  for (auto e = away_.events.rbegin(); e != away_.events.rend(); ++e) {
    if (e->receiver != receiver) continue;
    if (e->kind == Told::FORGET || e->kind == Told::LEFT) return false;
    if (e->mover == mover) return e->kind == Told::RECORD;
  }
  return !away_.looking && fanout_->told_of(receiver, mover);
}

void Players::forget_told(std::int64_t character) {
  if (in_play(character)) told({Told::FORGET, character});
}

void Players::told(const Told& t) {
  if (flushing()) {
    if (t.kind == Told::FORGET || t.kind == Told::LEFT) {
      away_.forgot.insert(t.receiver);
    } else {
      away_.since[t.receiver].insert(t.mover);
    }
  }
  if (away_.looking) {
    away_.events.push_back(t);
  } else {
    fanout_->apply(t);
  }
}

void Players::close_stall(std::int64_t character, std::string_view why) {
  Player* p = find(character);
  if (!p || !p->stall) return;
  logger()->info("the shop '{}' of character {} closed: {}", p->stall->name, character, why);
  p->stall.reset();
  push(character, {proto::OP_WORLD, proto::SUB_VENDOR_ANSWER,
                   rules::vendor::answer_body({proto::VENDOR_CLOSED, 0, std::string()})});
  push(character, {proto::OP_WORLD, proto::SUB_VENDOR_MINE, mine_body(nullptr)});
}

void Players::move(std::int64_t character, Spot to, double at) {
  if (Player* p = find(character)) {
    if (p->stall && p->spot != to) close_stall(character, "it moved off the spot it was opened on");
    const bool zoned = p->spot.map != to.map;
    index_map(character, p->spot.map, to.map);
    p->spot = to;
    p->moved_at = at;
    // A trade is between two on one map: a zone change ends it, nothing moved.
    if (zoned && trades_) trades_->interrupted(*this, character, "a zone change");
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

Batch* Players::Seat::batch_at(std::size_t place) {
  for (auto b = batches.rbegin(); b != batches.rend(); ++b)
    if (b->first == place) return b->second.get();
  return nullptr;
}

void Players::note(Seat& seat, std::uint32_t slot, std::int64_t of, bool gone) {
  // Whom it was told of: a record of a character in play told it of that one, a gone frame
  // ends it. The fan-out keeps it (presence_fanout.h).
  if (of == seat.player.character) return;
  if (!gone && !in_play(of)) return;
  told({gone ? Told::GONE : Told::RECORD, seat.player.character, of, slot});
}

void Players::leave_in(Seat& seat, Push p, std::optional<std::uint32_t> held, bool noted) {
  if (!held) {
    seat.waiting.push_back(std::move(p));
    return;
  }
  const std::uint32_t slot = *held;
  const std::optional<std::int64_t> of = about(p);
  if (of && noted) note(seat, slot, *of, p.sub == proto::SUB_PLAYER_GONE);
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
  if (flushing()) away_.dropped.emplace(map, character);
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

Push presence_gone(std::int64_t character) {
  core::Bytes body(4);
  const auto id = static_cast<std::uint32_t>(character);
  for (std::size_t i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(id >> (8 * i));
  return {proto::OP_WORLD, proto::SUB_PLAYER_GONE, std::move(body)};
}

}  // namespace

void Players::leave_gone(Seat& seat, std::int64_t about_id) {
  woken(seat);
  Push g = presence_gone(about_id);
  g.made = ++made_;
  const std::optional<std::uint32_t> slot = slot_about(g);
  leave_in(seat, std::move(g), slot, false);
}

std::optional<FlushJob> Players::snapshot(const std::function<bool(std::int64_t, Pending&)>& due) {
  finish_flush();
  if (flushing()) return std::nullopt;  // its look is still away
  FlushJob job;
  for (auto& [map, w] : pending_) {
    if (w.at.empty() || !due(map, w)) continue;
    // Each mover's entry, made once with its frame, and the spot it stands on.
    FlushMap f{map, nullptr, {}, {}, {}};
    auto tick = std::make_shared<Tick>();
    if (const auto on = on_map_.find(map); on != on_map_.end()) {
      for (auto& [id, record] : w.records) {
        const auto seat = id == 0 ? on->second.end() : on->second.find(id);
        if (seat == on->second.end()) continue;  // dropped, or gone from the map
        f.slot.push_back(seat->second->slot);
        f.spot.push_back(seat->second->player.spot);
        core::Bytes frame = proto::build(proto::OP_WORLD, proto::SUB_PLAYER_HERE, record.bytes());
        tick->entries.push_back({id, std::move(record), std::move(frame)});
      }
      f.seats.reserve(on->second.size());
      for (const auto& [id, seat] : on->second) {
        const Player& p = seat->player;
        f.seats.push_back({id, seat->slot, p.spot, p.told_map == map ? p.told_record : Body()});
      }
    }
    w.records.clear();
    w.at.clear();
    w.dropped = 0;
    if (!tick->entries.empty()) {
      f.tick = std::move(tick);
      job.maps.push_back(std::move(f));
    }
  }
  if (job.maps.empty()) return std::nullopt;
  away_ = Away{};
  away_.looking = true;
  return job;
}

void Players::looked(FlushResult result) {
  if (!away_.looking) return;
  away_.looking = false;
  // What the loop told meanwhile comes after what the look told.
  for (const Told& t : std::exchange(away_.events, {})) fanout_->apply(t);
  away_.result = std::move(result);
  away_.next = 0;
}

void Players::deliver(FlushOut& out) {
  const auto it = seats_.find(out.character);
  if (it == seats_.end() || away_.forgot.count(out.character)) return;  // gone, or forgot it all
  Seat& seat = it->second;
  if (out.map != 0 && (seat.slot != out.slot || seat.player.spot.map != out.map)) return;
  const auto since = away_.since.find(out.character);
  const auto told_since = [&](std::int64_t mover) {
    return since != away_.since.end() && since->second.count(mover) != 0;
  };
  for (const std::int64_t mover : out.gone)
    if (!told_since(mover)) leave_gone(seat, mover);
  if (!out.batch) return;
  Batch& b = *out.batch;
  std::size_t left = b.size();
  if (!away_.dropped.empty() || since != away_.since.end())
    for (std::size_t i = 0; i < b.size(); ++i)
      if (told_since(b.about(i)) || away_.dropped.count({out.map, b.about(i)})) {
        b.drop(i);
        --left;
      }
  if (left == 0) return;
  Push one{proto::OP_WORLD, proto::SUB_PLAYER_HERE, Body(), ++made_, out.batch};
  if (seat.waiting.empty() && seat.player.mail) {
    // The batch alone: to the connection's mail, taken off the loop.
    if (seat.player.mail->leave(one)) return woken(seat);
  }
  if (seat.records.empty()) {
    // No presence frame waits for it: the batch is one more frame, its records known by place.
    woken(seat);
    seat.waiting.push_back(std::move(one));
    const std::size_t place = seat.waiting.size() - 1;
    seat.batches.emplace_back(place, out.batch);
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (b.about(i) == 0) continue;
      const std::uint32_t slot = out.item_slot[i];
      if (seat.record_at.size() <= slot) seat.record_at.resize(std::max<std::size_t>(slot + 1, slots_), 0);
      if (seat.item_at.size() < seat.record_at.size()) seat.item_at.resize(seat.record_at.size(), 0);
      if (seat.record_at[slot] == 0) seat.records.push_back(slot);
      seat.record_at[slot] = static_cast<std::uint32_t>(place + 1);
      seat.item_at[slot] = static_cast<std::uint32_t>(i);
    }
    return;
  }
  // A slow reader: each record takes the place of its mover's last frame still waiting.
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (b.about(i) == 0) continue;
    const Batch::Source src = b.source(i);
    leave_record(seat, out.item_slot[i], b.about(i), src.tick ? *src.tick : nullptr, src.entry, src.own);
  }
}

void Players::finish_flush() {
  std::size_t all = std::numeric_limits<std::size_t>::max();
  if (!away_.looking && away_.next < away_.result.outs.size()) flush_part(all);
}

void Players::flush(std::int64_t map) {
  if (flushing()) return;  // told at the next flush, once this one is done
  std::optional<FlushJob> job = snapshot([map](std::int64_t m, Pending&) { return m == map; });
  if (!job) return;
  looked(fanout_->run(*job));
  finish_flush();
}

void Players::flush_due(double now, double every) {
  for (bool more = begin_flush_due(now, every, std::numeric_limits<std::size_t>::max()); more;)
    more = flush_part(std::numeric_limits<std::size_t>::max());
}

std::optional<FlushJob> Players::snapshot_due(double now, double every) {
  return snapshot([&](std::int64_t, Pending& waiting) {
    // A clock set back flushes at once rather than waiting for it to catch up.
    if (now - waiting.flushed_at < every && now >= waiting.flushed_at) return false;
    waiting.flushed_at = now;
    return true;
  });
}

bool Players::begin_flush_due(double now, double every, std::size_t seats, PartClock::time_point until) {
  if (away_.looking) return true;  // the presence thread's, not the caller's
  if (std::optional<FlushJob> job = snapshot_due(now, every)) looked(fanout_->run(*job));
  return flush_part(seats, until);
}

bool Players::flush_part(std::size_t seats, PartClock::time_point until) {
  std::size_t told = 0;
  const auto timed_out = [&] {
    return told > 0 && until != PartClock::time_point::max() && PartClock::now() >= until;
  };
  if (!away_.looking)
    for (; away_.next < away_.result.outs.size() && seats > 0 && !timed_out(); --seats, ++told)
      deliver(away_.result.outs[away_.next++]);
  if (!away_.looking && away_.next >= away_.result.outs.size() && !away_.result.outs.empty()) away_ = Away{};
  wake_woken();
  return flushing();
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
