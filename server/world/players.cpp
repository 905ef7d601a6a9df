#include "server/world/players.h"

#include <utility>

#include "core/bytes.h"
#include "proto/messages.h"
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
    if (at->second.player.walk.map) walks_[character] = at->second.player.walk;
    free_slots_.push_back(at->second.slot);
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

void Players::leave_in(Seat& seat, Push p, std::optional<std::uint32_t> held, std::size_t slots) {
  if (!held) {
    seat.waiting.push_back(std::move(p));
    return;
  }
  const std::uint32_t slot = *held;
  if (seat.record_at.size() <= slot) seat.record_at.resize(std::max<std::size_t>(slot + 1, slots), 0);
  std::uint32_t& at = seat.record_at[slot];
  if (p.sub == proto::SUB_PLAYER_GONE) {
    at = 0;  // the next record of its character goes after this frame
    seat.waiting.push_back(std::move(p));
    return;
  }
  if (at != 0) {
    Push& kept = seat.waiting[at - 1];
    if (kept.sub == proto::SUB_PLAYER_HERE && about(kept) == about(p)) {
      kept.body = std::move(p.body);  // its place, and its number, stay the first's
      return;
    }
  } else {
    seat.records.push_back(slot);
  }
  seat.waiting.push_back(std::move(p));
  at = static_cast<std::uint32_t>(seat.waiting.size());
}

void Players::push(std::int64_t character, Push p) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return;
  gone_told(p, it->second.player.spot.map);
  p.made = ++made_;
  const std::optional<std::uint32_t> slot = slot_about(p);
  leave_in(it->second, std::move(p), slot, slots_);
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
    if (id != except && (!to || to(seat->player))) leave_in(*seat, one, slot, slots_);
}

void Players::push_all(const Push& p, std::optional<std::int64_t> except) {
  gone_told(p, std::nullopt);
  Push one{p.op, p.sub, Body(p.body).share(), ++made_};  // every receiver shares its bytes
  const std::optional<std::uint32_t> slot = slot_about(one);
  for (auto& [id, seat] : seats_)
    if (id != except) leave_in(seat, one, slot, slots_);
}

void Players::tell_here(std::int64_t map, std::int64_t character, Body record) {
  if (!batching_)
    return push_map(map, {proto::OP_WORLD, proto::SUB_PLAYER_HERE, std::move(record)}, character);
  Pending& m = pending_[map];
  if (const auto at = m.at.find(character); at != m.at.end()) {
    m.records[at->second].second = std::move(record);  // its place stays the first's
    return;
  }
  m.at.emplace(character, m.records.size());
  m.records.emplace_back(character, std::move(record));
}

void Players::drop_pending(std::int64_t map, std::int64_t character) {
  const auto m = pending_.find(map);
  if (m == pending_.end()) return;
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

void Players::flush(std::int64_t map) {
  const auto m = pending_.find(map);
  if (m == pending_.end()) return;
  Pending& waiting = m->second;
  if (waiting.at.empty()) {
    waiting.records.clear();
    waiting.dropped = 0;
    return;
  }
  auto batch = std::make_shared<Batch>();
  batch->records.reserve(waiting.records.size() - waiting.dropped);
  for (auto& r : waiting.records)
    if (r.first != 0) batch->records.push_back(std::move(r));
  waiting.records.clear();
  waiting.at.clear();
  waiting.dropped = 0;
  const auto on = on_map_.find(map);
  if (on == on_map_.end()) return;
  const Push one{proto::OP_WORLD, proto::SUB_PLAYER_HERE, Body(), ++made_, std::move(batch)};
  const bool one_record = one.batch->records.size() == 1;
  for (const auto& [id, seat] : on->second) {
    if (one_record && one.batch->records.front().first == id) continue;  // only its own
    seat->waiting.push_back(one);
    // A record left alone after the batch goes after it, never in the place of one before.
    seat->forget_records();
  }
}

void Players::flush_due(double now, double every) {
  for (auto& [map, waiting] : pending_) {
    // A clock set back flushes at once rather than waiting for it to catch up.
    if (waiting.at.empty() || (now - waiting.flushed_at < every && now >= waiting.flushed_at)) continue;
    waiting.flushed_at = now;
    flush(map);
  }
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
  // The queue keeps its room for the next frames: a busy map fills it again at once.
  std::vector<Push> out(std::make_move_iterator(seat.waiting.begin()),
                        std::make_move_iterator(seat.waiting.end()));
  seat.waiting.clear();
  seat.forget_records();
  return out;
}

void Players::withdraw(std::int64_t character, std::uint16_t op, std::uint16_t sub) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return;
  std::erase_if(it->second.waiting, [&](const Push& p) { return p.op == op && p.sub == sub; });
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
