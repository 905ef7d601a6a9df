// The trade desk: the trade notices told in the notice box, a player's ask to trade put in
// a box once the moment is quiet (the latest ask wins, the one it replaces is refused),
// and the Trade window opened when the trade's push says a trade is open after an ask.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/screens/world/desks/desk.h"

namespace ks2::client::screens::world {

class WorldScreen;

// The fixed lines of the trade notice codes (TRADE_* of consts.h); an empty line shows
// nothing.
const std::map<int, std::string_view>& TRADE_LINES();

class TradeDesk final : public Desk {
 public:
  explicit TradeDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  // False while an ask waits for a quiet moment.
  bool take(net::session::Taker taker, double dt) override;
  // A trade notice's line; empty: show nothing.
  static std::string line(int code, std::int64_t arg, const std::string& name);
  // The box that asks whether to trade with `name`.
  void open_ask(std::int64_t asker_id, const std::string& name);
  // The ask box is about to close unanswered (a zone load, another trade opening): the
  // asker is refused, so as not to wait for an answer that never comes. Nothing when the
  // open box is not an ask, or when the trade now open is with the asker.
  void refuse_unanswered_ask();

  std::optional<std::uint64_t> version;                     // the session's trade version last seen
  std::optional<std::pair<std::int64_t, std::string>> ask;  // the asker's id and name

 private:
  // Tells a waiting asker that a later ask took its place: refused.
  void refuse_waiting(std::int64_t asker);

  WorldScreen& world_;
  // An ask went out or came in (the server's "sent" or "asked" notice) and no trade has
  // opened, ended or been declined since: the next running trade's state opens the window.
  bool asked_ = false;
};

}  // namespace ks2::client::screens::world
