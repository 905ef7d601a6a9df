// Marlo, a stored character of the development world who keeps a stall beside the
// character's spot: her stall is opened against her stored bag and pets by the store's
// open_vendor (the shop a player opens), with the development world's listing and prices
// (its stall table, data/stall.json, which DevWorld reads at start-up), and
// stands in the players in play (server/world: `Players::stand`), since she is no player in
// play; her presence walks in a little after the character enters, and a little after the
// character first browses the stall another buyer (Sable, the world's visitor, as stored)
// buys its first listing, so the browser sees the stall change. Browsing and buying from it
// are the request layer's rows (server/serve/handlers/market.cpp): a purchase is the store's
// buy_from_player, the gold into her stored purse and the goods out of her stored bag; sold
// out, the stall closes. Her script restocks her (the store's grants) when it opens again.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "server/accounts/store/store.h"
#include "server/world/players.h"
#include "server/world/stalls.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"
#include "tools/devserver/world.h"

namespace ks2::devserver {

inline constexpr std::uint32_t STALL_KEEPER_ID = 1900003;
inline constexpr std::string_view STALL_KEEPER_NAME = "Marlo";
inline constexpr std::string_view STALL_NAME = "Marlo's Curios";
// Where Marlo stands: this far east of and north of the character's spot at entry.
inline constexpr std::int64_t STALL_EAST = 320, STALL_NORTH = 0;
// Marlo walks in this long after the character enters.
inline constexpr auto STALL_KEEPER_AFTER = std::chrono::milliseconds(1500);
// Another buyer takes Marlo's first listing this long after the character first browses.
inline constexpr auto RIVAL_BUYER_AFTER = std::chrono::seconds(4);
// Marlo as a stored character of her own identity under her id, made on first use. On the
// loop's thread.
StoredCharacter stall_keeper(server::accounts::CharacterStore& store);
// Marlo's stall opened, when none stands: her stock topped up to what the development
// world's listing gives (the store's grants: add_item, add_pet), then her shop opened on
// it by open_vendor at the listing's prices and stood among the players in play. False
// (logged) when the shop was refused. On the loop's thread.
bool open_marlos_stall(server::accounts::CharacterStore& store, server::world::Players& players,
                       const StallListing& listing);

class Market {
 public:
  // Marlo's presence beside the character's spot, with her shop's name.
  Reply presence(std::uint32_t map, std::uint32_t x, std::uint32_t y) const;
  // The character entered at (map, x, y): Marlo's stall stands (once for the world) and she
  // comes in a moment later (once the zone is up, which forgets the players known before it).
  void entered(ServerCore& core, const StallListing& listing, std::uint32_t map, std::uint32_t x,
               std::uint32_t y, Clock::time_point now);
  // The character browsed the stall of `seller` (the request layer answered it).
  void browsed(std::uint32_t seller, Clock::time_point now);
  // Marlo's arrival and the other buyer's purchase, once due.
  std::vector<Reply> tick(ServerCore& core, Clock::time_point now);
  std::optional<Clock::time_point> due() const;

 private:
  std::optional<Clock::time_point> rival_due_;
  std::optional<Clock::time_point> arrival_due_;
  std::uint32_t map_ = 0, x_ = 0, y_ = 0;  // the character's spot at entry
  bool browsed_ = false;
};

}  // namespace ks2::devserver
