// Sable's side of a trade in the development world: her script, not her trade. Each of her
// steps is the server library's actor call (server/serve/actors.h: `actor_stand_by`,
// `actor_trade_ask`, `actor_trade_accept`, `actor_trade_offer`, `actor_trade_confirm`), a step
// of the world's trade registry (server/world/trades.h) as a player's request would take; the
// character's side is the request layer's trade rows, settled by the store. Sable is a stored
// character of her own, in play under VISITOR_ID. Some time after the character enters she
// asks it to trade; asked by the character while she deals with nobody, she first comes to
// stand beside it (the trade rules judge the map), the ask is filed by the ask row as one to
// any player, and her script accepts it (one trade at a time, as any character); on an open
// trade she offers a Gripesack and SABLE_GOLD gold and locks, and once both sides are locked
// she confirms. What the script decides is only when.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "server/accounts/store/store.h"
#include "server/serve/router.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::uint32_t GRIPESACK = 49196;
inline constexpr std::uint32_t SABLE_GOLD = 250;

// Sable as a stored character (store_bag.h's `ensure_visitor`) holding what her trade offers:
// the Gripesack in her first slot and SABLE_GOLD. On the loop's thread.
StoredCharacter ensure_sable(server::accounts::CharacterStore& store);

class TradeDesk {
 public:
  // Sable's script toward the character `host` in play; `ask_at`: when she asks (nothing:
  // she never does by herself).
  TradeDesk(ServerCore& core, std::int64_t host, std::optional<Clock::time_point> ask_at)
      : core_(core), host_(host), ask_at_(ask_at) {}

  // Her steps after a trade request of the character's that the rows served (`key`, its
  // message; `answers`, what they answered): her accept of its ask, her offer and lock on a
  // trade just opened, her confirm once both sides are locked; a trade with her that the
  // character's confirm settled is logged.
  void after(std::pair<std::uint16_t, std::uint16_t> key, const std::vector<Reply>& answers);
  // Before the rows judge a request of the character's: asked to trade while she deals with
  // nobody, she comes to stand beside it.
  void before(const server::serve::Request& request);
  // Her own ask when its time comes, and her steps on what the trade stands at.
  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const { return ask_at_; }

 private:
  // Her ask to the character, from beside it. On the loop.
  void ask();
  // What she does on the trade as it stands (beside the character while she deals with
  // nobody). On the loop.
  void step();

  ServerCore& core_;
  std::int64_t host_;
  std::optional<Clock::time_point> ask_at_;
};

}  // namespace ks2::devserver
