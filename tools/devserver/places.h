// Where one conversation's character stands, as the server holds it: the spot it entered
// at, every spot the client reports (the position tick 0x03/0x01, the location save
// 0x03/0x40) judged by the movement rules against the spot last accepted and by the map's
// walk grid (the movement rules take any spot of a map; the grid says where one can
// stand), the moves the server makes itself, and the conversation with an NPC, opened
// only while that NPC stands in reach of the held spot. A refused report changes nothing;
// the caller answers it with the relocation push of the held spot, which the client obeys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "server/combat/battle.h"
#include "server/movement/position.h"
#include "server/npcgate.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/world.h"

namespace ks2::devserver {

class Places {
 public:
  explicit Places(const DevWorld& world) : world_(world) {}

  // The character enters at its saved spot (map, x, y) at `now` (seconds); `filed` is
  // whether that spot is the saved one (else the spawn's). Any conversation ends.
  void enter(std::int64_t map, std::int64_t x, std::int64_t y, double now);
  // The character left the world: nothing is held.
  void leave();
  bool entered() const { return conn_.enc_map.has_value(); }

  // A location save naming (map, x, y): whether the rules accept it (it is held then).
  bool save(std::int64_t map, std::int64_t x, std::int64_t y, double now);
  // A position tick on the held map: whether the rules accept it (it is held then).
  bool tick(std::int64_t x, std::int64_t y, double now);
  // A move the server made itself (a teleport, a way back): held at once.
  void moved(std::int64_t map, std::int64_t x, std::int64_t y, double now);

  // {map, x, y} held; zeros before entry.
  std::array<std::int64_t, 3> here() const;
  // The relocation push of the held spot (0x03/0x41).
  Reply relocation() const;

  // Opens the conversation with NPC `npc` when it stands in reach of the held spot;
  // whether it did. A talk out of reach ends any conversation open.
  bool talk(std::int64_t npc);
  // The NPC the character talks to while it still stands in reach, or nothing.
  std::optional<std::int64_t> talking_to() const;
  // Whether that NPC's dialogue offers exactly `offer` (always with the gate off).
  bool allowed(const server::npcgate::Offer& offer) const { return gate_.allowed(conn_, offer); }
  // `allowed` for a request that names its NPC: it must also be the one talked to.
  bool allowed_from(std::int64_t npc, const server::npcgate::Offer& offer) const {
    return gate_.allowed_from(conn_, npc, offer);
  }
  // What the NPC gate reads of this conversation.
  const server::combat::ConnView& view() const { return conn_; }

 private:
  void hold(std::int64_t map, std::int64_t x, std::int64_t y, double now);
  // Whether the spot lies on a walkable cell of the map's grid.
  bool walkable(std::int64_t map, server::movement::Point at) const;

  const DevWorld& world_;
  server::combat::ConnView conn_;
  server::movement::Trail trail_;
  bool first_save_ = true;  // the first save after entry may name the start map
  server::npcgate::Gate gate_;
};

}  // namespace ks2::devserver
