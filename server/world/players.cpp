#include "server/world/players.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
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
    forget_told(character);
    for (const std::int64_t w : at->second.watchers)
      if (const auto x = seats_.find(w); x != seats_.end()) {
        x->second.told.erase(character);
        x->second.note_told(at->second.slot, character, false);
      }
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

void Players::leave_in(Seat& seat, Push p, std::optional<std::uint32_t> held) {
  if (!held) {
    seat.waiting.push_back(std::move(p));
    return;
  }
  // Whom it was told of: a record of a character told it of that one, a gone frame ends it.
  // Both sets change only as it is told of one anew or of one's departure: a step of one it
  // was told of (most frames) looks up nothing more.
  const std::uint32_t slot = *held;
  if (const std::optional<std::int64_t> of = about(p); of && *of != seat.player.character) {
    const bool gone = p.sub == proto::SUB_PLAYER_GONE;
    if (gone ? seat.told.erase(*of) != 0 : !seat.knows(slot, *of)) {
      const auto x = seats_.find(*of);
      if (gone) {
        seat.note_told(slot, *of, false);
        if (x != seats_.end()) x->second.watchers.erase(seat.player.character);
      } else if (x != seats_.end()) {
        seat.told.insert(*of);
        seat.note_told(slot, *of, true);
        x->second.watchers.insert(seat.player.character);
      }
    }
  }
  if (seat.record_at.size() <= slot) seat.record_at.resize(std::max<std::size_t>(slot + 1, slots_), 0);
  std::uint32_t& at = seat.record_at[slot];
  if (at != 0) {
    // One presence frame a character at most waits for a reader: the newest of its records
    // and departures, which says all the older ones did (a departure after an arrival not
    // yet sent, or an arrival after a departure, ends where the newest leaves it).
    Push& kept = seat.waiting[at - 1];
    if (about(kept) == about(p)) {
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
  if (const auto f = m->second.flying_at.find(character); f != m->second.flying_at.end()) {
    m->second.flying[f->second] = {0, Body()};
    m->second.flying_at.erase(f);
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

// The cell of the grid a coordinate falls in (rounded down; far coordinates held in range).
std::int64_t cell_of(std::int64_t v) {
  const std::int64_t c = std::clamp<std::int64_t>(v, -(std::int64_t{1} << 40), std::int64_t{1} << 40);
  return c >= 0 ? c / VIEW_CELL : -((-c + VIEW_CELL - 1) / VIEW_CELL);
}

std::uint64_t cell_key(std::int64_t cx, std::int64_t cy) {
  return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint32_t>(cy);
}

// The players on one map by the cell they stand in.
template <class Seat>
class Grid {
 public:
  explicit Grid(const std::map<std::int64_t, Seat*>& on) {
    for (const auto& [id, seat] : on)
      cells_[cell_key(cell_of(seat->player.spot.x), cell_of(seat->player.spot.y))].push_back(seat);
  }
  // The seats in the cells that reach within view of `at`.
  std::vector<Seat*> around(const Spot& at) const {
    std::vector<Seat*> out;
    for (std::int64_t cx = cell_of(at.x - VIEW_REACH_X); cx <= cell_of(at.x + VIEW_REACH_X); ++cx)
      for (std::int64_t cy = cell_of(at.y - VIEW_REACH_Y); cy <= cell_of(at.y + VIEW_REACH_Y); ++cy)
        if (const auto c = cells_.find(cell_key(cx, cy)); c != cells_.end())
          out.insert(out.end(), c->second.begin(), c->second.end());
    return out;
  }

 private:
  std::unordered_map<std::uint64_t, std::vector<Seat*>> cells_;
};

Push gone_of(std::int64_t character) {
  core::Bytes body(4);
  const auto id = static_cast<std::uint32_t>(character);
  for (std::size_t i = 0; i < 4; ++i) body[i] = static_cast<std::uint8_t>(id >> (8 * i));
  return {proto::OP_WORLD, proto::SUB_PLAYER_GONE, std::move(body)};
}

}  // namespace

void Players::tell_around(std::int64_t map, Seat& mover, const Body& record, const std::vector<Seat*>& near,
                          const std::map<std::int64_t, std::size_t>& coming) {
  const std::int64_t id = mover.player.character;
  const auto by_id = [](const Seat* a, const Seat* b) { return a->player.character < b->player.character; };
  // Those near it, and those told of it or it was told of wherever they stand now (looked up
  // only when not near: most of them are), each once, in the order of their characters.
  std::vector<Seat*> others(near.begin(), near.end());
  std::ranges::sort(others, by_id);
  const auto is_near = [&](std::int64_t other) {
    const auto at =
        std::ranges::lower_bound(others, other, {}, [](const Seat* s) { return s->player.character; });
    return at != others.end() && (*at)->player.character == other;
  };
  std::vector<Seat*> far;
  for (const auto* told : {&mover.told, &mover.watchers})
    for (const std::int64_t other : *told)
      if (!is_near(other))
        if (const auto at = seats_.find(other); at != seats_.end()) far.push_back(&at->second);
  if (!far.empty()) {
    std::ranges::sort(far, by_id);
    far.erase(std::unique(far.begin(), far.end()), far.end());
    const auto middle = others.insert(others.end(), far.begin(), far.end());
    std::inplace_merge(others.begin(), middle, others.end(), by_id);
  }
  const Push here{proto::OP_WORLD, proto::SUB_PLAYER_HERE, record, ++made_};
  const Push gone = gone_of(id);
  for (Seat* seat : others) {
    const std::int64_t other = seat->player.character;
    if (other == id) continue;
    Seat& o = *seat;
    const bool sees = o.player.spot.map == map && in_view(o.player.spot, mover.player.spot);
    // Its record to the other.
    if (sees) {
      leave_in(o, here, mover.slot);
    } else if (o.knows(mover.slot, id)) {
      Push g = gone;
      g.made = ++made_;
      leave_in(o, std::move(g), mover.slot);
    }
    // The other's to it: an arrival with the record its map was told last (one still to be
    // told in this flush brings its own), or a departure.
    const bool told = mover.knows(o.slot, other);
    if (sees && !told && !o.player.told_record.empty() && o.player.told_map == map &&
        !coming.contains(other)) {
      leave_in(mover, {proto::OP_WORLD, proto::SUB_PLAYER_HERE, o.player.told_record, ++made_}, o.slot);
    } else if (!sees && told) {
      Push g = gone_of(other);
      g.made = ++made_;
      leave_in(mover, std::move(g), o.slot);
    }
  }
}

void Players::begin_flush(std::int64_t map) {
  const auto m = pending_.find(map);
  if (m == pending_.end()) return;
  std::size_t all = std::numeric_limits<std::size_t>::max();
  std::size_t told = 0;
  tell_part(map, all, PartClock::time_point::max(), told);
  Pending& waiting = m->second;
  waiting.flying = std::move(waiting.records);
  waiting.flying_at = std::move(waiting.at);
  waiting.next = 0;
  waiting.records.clear();
  waiting.at.clear();
  waiting.dropped = 0;
}

void Players::tell_part(std::int64_t map, std::size_t& movers, PartClock::time_point until,
                        std::size_t& told) {
  const auto m = pending_.find(map);
  if (m == pending_.end()) return;
  Pending& w = m->second;
  const auto on = on_map_.find(map);
  const auto timed_out = [&] {
    return told > 0 && until != PartClock::time_point::max() && PartClock::now() >= until;
  };
  if (on != on_map_.end() && w.next < w.flying.size() && movers > 0 && !timed_out()) {
    const Grid<Seat> grid(on->second);
    for (; w.next < w.flying.size() && movers > 0 && !timed_out(); --movers) {
      const auto& [mover, record] = w.flying[w.next++];
      if (mover == 0) continue;  // dropped
      w.flying_at.erase(mover);
      const auto seat = on->second.find(mover);
      if (seat == on->second.end()) continue;  // gone from the map
      tell_around(map, *seat->second, record, grid.around(seat->second->player.spot), w.flying_at);
      ++told;
    }
  }
  if (on == on_map_.end() || w.next >= w.flying.size()) {
    w.flying.clear();
    w.flying_at.clear();
    w.next = 0;
  }
}

void Players::flush(std::int64_t map) {
  begin_flush(map);
  std::size_t all = std::numeric_limits<std::size_t>::max();
  std::size_t told = 0;
  tell_part(map, all, PartClock::time_point::max(), told);
}

void Players::flush_due(double now, double every) {
  for (bool more = begin_flush_due(now, every, std::numeric_limits<std::size_t>::max()); more;)
    more = flush_part(std::numeric_limits<std::size_t>::max());
}

bool Players::begin_flush_due(double now, double every, std::size_t movers, PartClock::time_point until) {
  for (auto& [map, waiting] : pending_) {
    // A clock set back flushes at once rather than waiting for it to catch up.
    if (waiting.at.empty() || (now - waiting.flushed_at < every && now >= waiting.flushed_at)) continue;
    waiting.flushed_at = now;
    begin_flush(map);
  }
  return flush_part(movers, until);
}

bool Players::flush_part(std::size_t movers, PartClock::time_point until) {
  bool left = false;
  std::size_t told = 0;
  for (auto& [map, waiting] : pending_) {
    tell_part(map, movers, until, told);
    left = left || waiting.next < waiting.flying.size();
  }
  return left;
}

bool Players::flushing() const {
  return std::ranges::any_of(pending_, [](const auto& m) { return m.second.next < m.second.flying.size(); });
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
