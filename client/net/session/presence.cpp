// Other players on this map: the presence record (0x03/0x50), the gone push (0x03/0x51)
// and the table they keep.
#include "client/net/session/families.h"
#include "client/net/session/readers.h"
#include "client/net/session/social.h"
#include "core/log.h"
#include "rules/presence_wire.h"

namespace ks2::client::net::session {

// An estimate from string lengths, not capacities. The running total in _players_bytes relies on a
// record giving the same figure when it is added and when it is taken off, so a stored record's
// strings must not change without adjusting the total.
std::size_t entry_bytes(const RemotePlayer& p) {
  return sizeof(RemotePlayer) + p.name.size() + p.guild.size() + p.pet_name.size() + p.spouse.size() +
         p.shop.size();
}

// The pet's name is replaced here, before on_player_here measures the record, so the byte total
// counts the name that is really stored.
std::optional<RemotePlayer> parse_presence(core::ByteView body) {
  std::optional<rules::presence::Record> read = rules::presence::read_record(body);
  if (!read) return std::nullopt;
  RemotePlayer p{std::move(*read)};
  if (const auto& named = readers().named) p.pet_name = named("pets", p.pet_name);
  return p;
}

// ---- The table --------------------------------------------------------------------------------

const RemotePlayer* PlayerTable::find(std::uint32_t id) const {
  // The pointer leads into rows_, so a later put, erase or clear can leave it dangling.
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &rows_[it->second].second;
}

void PlayerTable::put(RemotePlayer rec) {
  const std::uint32_t id = rec.id;
  // A known id keeps its row, so the order of the table and the index stay as they are.
  if (auto it = index_.find(id); it != index_.end()) {
    rows_[it->second].second = std::move(rec);
    return;
  }
  // The index entry is made first because rows_.size() is the new row's position only until the
  // row is appended.
  index_.emplace(id, rows_.size());
  rows_.emplace_back(id, std::move(rec));
}

std::size_t PlayerTable::erase(std::uint32_t id) {
  auto it = index_.find(id);
  if (it == index_.end()) return 0;
  const std::size_t at = it->second;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(at));
  index_.erase(it);
  // Rows behind the gap moved up by one, so their index entries are rewritten. Erasing 8 from ids
  // 5, 8, 9 moves 9 from position 2 to 1.
  for (std::size_t i = at; i < rows_.size(); ++i) index_[rows_[i].first] = i;
  return 1;
}

void PlayerTable::clear() {
  rows_.clear();
  index_.clear();
}

namespace presence_frames {

bool on_player_here(Session& s, const QKFrame& f) {
  std::optional<RemotePlayer> rec = parse_presence(f.body);
  if (!rec) return true;
  const std::uint32_t id = rec->id;
  const RemotePlayer* held = s.players.find(id);
  // The head count limits new ids only; a player already held can still be updated when the table
  // is full.
  if (s.players.size() >= PLAYERS_MAX && held == nullptr) {
    dropped_frames().warn("more than {} players on the map; {} not kept", PLAYERS_MAX, id);
    return true;
  }
  const std::size_t replaced = held == nullptr ? 0 : entry_bytes(*held);
  const std::size_t size = entry_bytes(*rec);
  // The old record's bytes come off before the new ones are added: with 1000 held, a 200-byte
  // record replaced by one of 250 is tested as 1050. A total equal to the limit still passes, and
  // a refused update leaves the old record in place.
  if (s._players_bytes - replaced + size > PLAYERS_BYTES) {
    dropped_frames().warn("the players' records pass {} bytes; {} not kept", PLAYERS_BYTES, id);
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
  // The bytes are taken off before the erase, since held points at the row about to go.
  s._players_bytes -= entry_bytes(*held);
  s.players.erase(id);
  ++s.players_version;
  return true;
}

}  // namespace presence_frames

void Session::forget_players() {
  if (players.empty()) return;
  players.clear();
  _players_bytes = 0;
  ++players_version;
}

}  // namespace ks2::client::net::session
