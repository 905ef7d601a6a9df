#include "server/world/players.h"

#include <utility>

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
    if (at->second.player.walk.map) walks_[character] = at->second.player.walk;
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
  if (to) on_map_[*to].insert(character);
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
  return {it->second.begin(), it->second.end()};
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

void Players::push(std::int64_t character, Push p) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return;
  p.made = ++made_;
  it->second.waiting.push_back(std::move(p));
}

void Players::push_map(std::int64_t map, const Push& p, std::optional<std::int64_t> except) {
  const auto on = on_map_.find(map);
  if (on == on_map_.end()) return;
  Push one{p.op, p.sub, Body(p.body).share(), ++made_};  // every receiver shares its bytes
  for (const std::int64_t id : on->second) {
    if (id == except) continue;
    if (const auto it = seats_.find(id); it != seats_.end()) it->second.waiting.push_back(one);
  }
}

void Players::push_all(const Push& p, std::optional<std::int64_t> except) {
  Push one{p.op, p.sub, Body(p.body).share(), ++made_};  // every receiver shares its bytes
  for (auto& [id, seat] : seats_)
    if (id != except) seat.waiting.push_back(one);
}

std::vector<Push> Players::take(std::int64_t character) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return {};
  return std::exchange(it->second.waiting, {});
}

void Players::withdraw(std::int64_t character, std::uint16_t op, std::uint16_t sub) {
  const auto it = seats_.find(character);
  if (it == seats_.end()) return;
  std::erase_if(it->second.waiting, [&](const Push& p) { return p.op == op && p.sub == sub; });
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
