// The trade desk: the trade notices told in the notice box, a player's ask to trade put in
// a box once the moment is quiet (the latest ask wins, each one it replaces is refused
// once, at the chat's pace; a repeat folds into the box that stands, which the asker's
// cancel or departure takes down), and the Trade window opened when the trade's push says
// a trade is open with a player who asked us or whom we asked; a trade nobody asked for is
// cancelled, each one, at the chat's pace, and a push that names another partner than the
// open window's closes the window, ends that trade and tells the player so. Our own cancel
// ends our side of a trade (Session::in_trade): an ask is posed after it though the server
// never closes the trade.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "client/screens/world/desks/desk.h"

namespace ks2::client::net::session {
class Session;
}

namespace ks2::client::screens::world {

class WorldScreen;

// The fixed lines of the trade notice codes (TRADE_* of consts.h); an empty line shows
// nothing.
const std::map<int, std::string_view>& TRADE_LINES();

// The log hears of refused, cancelled and withdrawn asks once a minute at most, with the count held
// back since: a flood of them costs the log a line a minute.
inline constexpr double TRADE_LOG_EVERY = 60.0;
// Refusals of replaced asks, and cancels of trades nobody asked for, waiting for the chat's
// pace: more only come from a flood, whose oldest refusals (and further cancels) go unsent.
inline constexpr std::size_t REFUSALS_HELD = 16;
inline constexpr std::size_t CANCELS_HELD = 16;

class TradeDesk final : public Desk {
 public:
  explicit TradeDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  // False while an ask waits for a quiet moment, or its box stands (its asker may leave).
  bool take(net::session::Taker taker, double dt) override;
  // A trade notice's line; empty: show nothing.
  static std::string line(int code, std::int64_t arg, const std::string& name);
  // The box that asks whether to trade with `name`, clear of the character's own name and
  // of the system messages on show.
  void open_ask(std::int64_t asker_id, const std::string& name);
  // The ask box is about to close unanswered (a zone load, another trade opening): the
  // asker is refused, so as not to wait for an answer that never comes. Nothing when the
  // open box is not an ask, or when a trade of ours (the Trade window's, or one our ask or
  // yes made) runs with the asker; a trade with him we never asked for refuses him.
  void refuse_unanswered_ask();

  // The asker of the ask box on show; nothing when the open box is not one.
  std::optional<std::int64_t> box_asker() const;
  // The running trade is one that no ask came before (its cancel sent or due) or that named
  // another partner than the open window's: no Trade window shows it.
  bool hides_running_trade() const;

  std::optional<std::uint64_t> version;                     // the session's trade version last seen
  std::optional<std::pair<std::int64_t, std::string>> ask;  // the asker's id and name
  // Seconds of a steady clock; a test's own clock in its place.
  std::function<double()> clock;

 private:
  // A log line held back while another went out less than TRADE_LOG_EVERY ago.
  struct PacedLog {
    double at = 0.0;
    bool logged = false;
    std::size_t held = 0;
  };
  double now() const;
  // Logs `line` (with the count held back since the last one, as `held_what`) unless a line
  // of `pace` went out within TRADE_LOG_EVERY.
  void paced_log(PacedLog& pace, const std::string& line, std::string_view held_what) const;
  // Tells a waiting asker that a later ask took its place: a refusal due, sent by
  // send_due.
  void refuse_waiting(std::int64_t asker);
  // Sends the oldest refusal due and a cancel due, each at most once in the chat's least
  // time between two lines.
  void send_due(net::session::Session& s);
  // The asker cancelled or left: the box or the waiting ask goes, and refuses nobody.
  void withdraw(std::int64_t asker, std::string_view why);
  // An asker seen on the map and then gone from it has left.
  void drop_departed(const net::session::Session& s);
  // A running trade with `partner` that no ask came before, told by `states` pushes since
  // the last look: a cancel due for each, sent by send_due.
  void cancel_unasked(std::int64_t partner, std::uint64_t states);

  WorldScreen& world_;
  // The players our ask went to or whose ask we said yes to (the session's record of the
  // asks and yeses it sent) that no trade, refusal or cancel has closed since: a running
  // trade's state opens the window only with one of them. An ask that came and was not
  // answered yes makes no partner.
  std::set<std::int64_t> asked_;
  // The partner of the Trade window this desk opened; the partner of the last trade it
  // ended unasked, while the server still says that trade runs.
  std::optional<std::int64_t> window_partner_;
  std::optional<std::int64_t> unasked_partner_;
  // Askers to refuse, oldest first, each once; cancels owed to trades nobody asked for.
  std::deque<std::int64_t> refusals_due_;
  std::size_t cancels_due_ = 0;
  // Askers seen in the map's player table since they asked.
  std::set<std::int64_t> seen_;
  // The box is going because its asker cancelled or left: nobody is refused.
  bool withdrawing_ = false;
  std::optional<double> refused_at_;
  std::optional<double> cancelled_at_;
  mutable PacedLog refusals_log_;
  mutable PacedLog cancels_log_;
  mutable PacedLog withdrawals_log_;
};

}  // namespace ks2::client::screens::world
