// Other players on this map: the presence record (0x03/0x50), the gone push (0x03/0x51)
// and the table they keep.
#include "client/net/session/families.h"
#include "client/net/session/readers.h"
#include "client/net/session/social.h"
#include "core/log.h"
#include "rules/charnames.h"

namespace ks2::client::net::session {

std::size_t entry_bytes(const RemotePlayer& p) {
  return sizeof(RemotePlayer) + p.name.size() + p.guild.size() + p.pet_name.size() + p.spouse.size() +
         p.shop.size();
}

std::optional<RemotePlayer> parse_presence(core::ByteView body) {
  if (body.size() < PRESENCE_RECORD) return std::nullopt;
  core::ByteReader r(body);
  RemotePlayer p;
  p.id = r.u32();
  p.map = r.u32();
  p.x = r.u32();
  p.y = r.u32();
  p.file = r.u32();
  p.level = r.u32();
  p.reborn = r.u32();
  p.flags = r.u32();
  p.party_id = r.u32();
  p.cls = r.u32();
  p.gender = r.u32();
  p.follow_id = r.u32();
  p.name = rules::charnames::decode(r.bytes(16));
  // Each tail field only when the body holds it whole.
  const std::size_t n = body.size();
  const auto u32_at = [&](std::size_t off) { return core::load_u32(body.data() + off); };
  const auto latin1_at = [&](std::size_t off, std::size_t width) {
    return latin1_text(body.subspan(off, width));
  };
  if (n >= 68) p.skill_total = u32_at(64);
  if (n >= 72) p.title = u32_at(68);
  if (n >= 88) p.guild = latin1_at(72, 16);
  if (n >= 96) {
    p.pet_file = u32_at(88);
    p.pet_reborn = u32_at(92);
  }
  if (n >= 112) p.pet_name = latin1_at(96, 16);
  if (n >= 128) p.spouse = rules::charnames::decode(body.subspan(112, 16));
  if (n >= 132) p.pet_shiny = u32_at(128) != 0;
  if (n >= 156) p.shop = latin1_at(132, 24);
  if (const auto& named = readers().named) p.pet_name = named("pets", p.pet_name);
  return p;
}

// ---- The table --------------------------------------------------------------------------------

const RemotePlayer* PlayerTable::find(std::uint32_t id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &rows_[it->second].second;
}

void PlayerTable::put(RemotePlayer rec) {
  const std::uint32_t id = rec.id;
  if (auto it = index_.find(id); it != index_.end()) {
    rows_[it->second].second = std::move(rec);
    return;
  }
  index_.emplace(id, rows_.size());
  rows_.emplace_back(id, std::move(rec));
}

std::size_t PlayerTable::erase(std::uint32_t id) {
  auto it = index_.find(id);
  if (it == index_.end()) return 0;
  const std::size_t at = it->second;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  index_.erase(it);
  for (std::size_t i = at; i < rows_.size(); ++i) index_[rows_[i].first] = i;
  return 1;
}

void PlayerTable::clear() {
  rows_.clear();
  index_.clear();
}

namespace {

auto logger() {
  return core::log::get("ks2.session");
}

bool on_player_here(Session& s, const QKFrame& f) {
  std::optional<RemotePlayer> rec = parse_presence(f.body);
  if (!rec) return true;
  const std::uint32_t id = rec->id;
  const RemotePlayer* held = s.players.find(id);
  if (s.players.size() >= PLAYERS_MAX && held == nullptr) {
    logger()->warn("more than {} players on the map; {} not kept", PLAYERS_MAX, id);
    return true;
  }
  const std::size_t replaced = held == nullptr ? 0 : entry_bytes(*held);
  const std::size_t size = entry_bytes(*rec);
  if (s._players_bytes - replaced + size > PLAYERS_BYTES) {
    logger()->warn("the players' records pass {} bytes; {} not kept", PLAYERS_BYTES, id);
    return true;
  }
  s._players_bytes = s._players_bytes - replaced + size;
  s.players.put(std::move(*rec));
  ++s.players_version;
  return true;
}

bool on_player_gone(Session& s, const QKFrame& f) {
  const std::uint32_t id = core::load_u32(f.body.data());
  const RemotePlayer* held = s.players.find(id);
  if (held == nullptr) return true;
  s._players_bytes -= entry_bytes(*held);
  s.players.erase(id);
  ++s.players_version;
  return true;
}

}  // namespace

void register_presence_frames(Session& s) {
  s.register_branch(OP_WORLD, SUB_PLAYER_HERE, on_player_here);
  s.register_branch(OP_WORLD, SUB_PLAYER_GONE, on_player_gone);
}

void Session::forget_players() {
  if (players.empty()) return;
  players.clear();
  _players_bytes = 0;
  ++players_version;
}

}  // namespace ks2::client::net::session
