// The trade desk: notices, the ask's box and the Trade window.
#include "client/screens/world/desks/trade.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/box.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/manager.h"
#include "client/world/namelabel.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/chat/chat.h"

namespace ks2::client::screens::world {

namespace {

namespace ns = net::session;
using core::Json;

constexpr std::array TAKERS{ns::Taker::Trade};

}  // namespace

const std::map<int, std::string_view>& TRADE_LINES() {
  static const std::map<int, std::string_view> lines{
      {TRADE_SENT, "Trade request sent. Please wait."},
      {TRADE_OPENED, ""},
      {TRADE_DONE, ""},
      {TRADE_IN_PARTY, "A party member cannot trade."},
      {TRADE_TRADING, "You are already trading."},
      {TRADE_NOT_HERE, "That player is not here."},
      {TRADE_BAD_OFFER, "You do not have that to give."},
      {TRADE_NOT_LOCKED, "Both sides must check their offers first."},
      {TRADE_NOT_QUEST_ITEM, "A quest item cannot be given away."},
      {TRADE_BLOCKED, "You cannot give to or trade with that player."},
      {TRADE_PET_LOCKED, "That pet is locked. Unlock it first."},
  };
  return lines;
}

std::span<const ns::Taker> TradeDesk::takers() const {
  return TAKERS;
}

bool TradeDesk::take(ns::Taker, double) {
  WorldScreen& w = world_;
  net::Session* s = w._session();
  if (!s) return !ask;
  // Our own asks first: a refusal or a cancel in this pass's notices comes after them.
  for (const std::int64_t asked : s->poll_trade_asks_out()) asked_.insert(asked);
  for (const ns::TradeNotice& n : s->poll_trade_notices()) {
    const auto other = static_cast<std::int64_t>(n.other_id);
    if (n.code == ns::TRADE_REFUSED || n.code == ns::TRADE_DONE) asked_.erase(other);
    if (n.code == ns::TRADE_CANCELLED) withdraw(other, "cancelled");
    if (n.code == ns::TRADE_ASKED) {
      // Asking again, the player waits for the answer to this ask, not a refusal due.
      std::erase(refusals_due_, other);
      // The same player asking again while his box stands: the box answers both.
      if (box_asker() == other) continue;
      // A later ask replaces a waiting one; the player it replaces is told no, so as not to
      // wait for an answer that never comes.
      if (ask && ask->first != other) refuse_waiting(ask->first);
      ask = std::pair{other, n.name};
      continue;
    }
    if (n.code == ns::TRADE_RECEIVED || n.code == ns::TRADE_DONE) w.obtained_item();
    const std::string text = line(static_cast<int>(n.code), n.argument, n.name);
    if (!text.empty()) w.toast_.show(text);
  }
  drop_departed(*s);
  // An ask that comes while a trade of ours runs waits for its end: its box would cover the
  // Trade window, and a yes would go out in the middle of another trade. A running trade
  // that nobody asked for (its cancel sent or due) holds nothing up.
  const bool trading =
      (w.windows && w.windows->is_open("trade")) || (s->in_trade() && !hides_running_trade());
  if (ask && !trading && w._box_may_open()) {
    const auto [asker, name] = *std::exchange(ask, std::nullopt);
    open_ask(asker, name);
  }
  send_due(*s);
  const auto waiting = [&] { return !ask && !box_asker() && refusals_due_.empty() && cancels_due_ == 0; };
  if (version == s->trade_version) return waiting();
  // A trade state that comes during a fight waits for its end: the window would cover the
  // field and its countdown.
  if (w.battle) return false;
  // The pushes since the last look: two states in one pass are two trades.
  const std::uint64_t states = version ? s->trade_version - *version : 1;
  version = s->trade_version;
  // The push's own word: a cancel of ours since it does not make it a state of no trade.
  if (!s->trade || !s->trade->open || !w.windows) {
    cancels_due_ = 0;  // the server says no trade runs: none is left to end
    unasked_partner_.reset();
    return waiting();
  }
  const auto partner = static_cast<std::int64_t>(s->trade->partner_id);
  // A trade opens on our ask or our yes to another player's, and only with that player: a
  // trade state that neither came before opens no window, and the server is told to end
  // it (an ask box still standing for that player stays, to be answered). A
  // state that names another partner than the open window's ends that trade: the window
  // goes, and its closing cancels the trade.
  if (w.windows->is_open("trade")) {
    if (window_partner_ && *window_partner_ != partner) {
      core::log::get("ks2.world")
          ->warn(
              "a trade state names character {} while the Trade window trades with {}; the window closes "
              "and the trade is cancelled",
              partner, *window_partner_);
      window_partner_.reset();
      unasked_partner_ = partner;
      asked_.erase(partner);
      w.windows->close("trade");
      // The window the player was trading in is gone: he is told that trade is over.
      w.toast_.show(line(ns::TRADE_CANCELLED, 0, ""));
      return waiting();
    }
  } else {
    if (!asked_.contains(partner)) {
      cancel_unasked(partner, states);
      send_due(*s);
      return waiting();
    }
  }
  if (w.modes.trade) w.modes.exit_trade();
  // A box with no NPC behind it (a waiting ask) goes; an NPC's conversation stays. The
  // partner is still of our asks while it goes, so an ask box of his refuses nobody.
  if (w.dialog && w.talk && w.talk->conversation && !w.talk->conversation->pages().npc()) w._close_dialog();
  asked_.erase(partner);
  if (!w.windows->is_open("trade")) {
    static const core::log::PeerLog opened("ks2.world", "trades opened");
    opened.info("a trade with {} is open", s->trade->partner_name);
    w.windows->open("trade");
    window_partner_ = partner;
    // The trade the window shows is the one the server holds: no cancel due is for it.
    cancels_due_ = 0;
    unasked_partner_.reset();
  }
  return waiting();
}

void TradeDesk::open_ask(std::int64_t asker_id, const std::string& name) {
  const std::string who = name.empty() ? "A player" : cw::dialog::escape_markup(name);
  world_._open_box(
      nullptr, "Trade", who + " would like to trade with you.",
      {Json{{"label", "#YTrade with them.#E"}, {"trade_answer", ns::TRADE_ACCEPT}, {"asker", asker_id}},
       Json{{"label", "#YNot now.#E"}, {"trade_answer", ns::TRADE_REFUSE}, {"asker", asker_id}}});
  world_._play("Button02");
}

std::optional<std::int64_t> TradeDesk::box_asker() const {
  const WorldScreen& w = world_;
  if (!w.dialog || !w.talk || !w.talk->conversation || w.talk->conversation->pages().npc())
    return std::nullopt;
  for (const Json& choice : w.talk->conversation->pages().choices()) {
    const auto verdict = choice.find("trade_answer");
    const auto who = choice.find("asker");
    if (verdict != choice.end() && who != choice.end() && who->is_number_integer())
      return who->get<std::int64_t>();
  }
  return std::nullopt;
}

bool TradeDesk::hides_running_trade() const {
  const net::Session* s = world_._session();
  return s && s->in_trade() && unasked_partner_ &&
         *unasked_partner_ == static_cast<std::int64_t>(s->trade->partner_id);
}

double TradeDesk::now() const {
  if (clock) return clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TradeDesk::paced_log(PacedLog& pace, const std::string& text, std::string_view held_what) const {
  const double t = now();
  if (pace.logged && t - pace.at < TRADE_LOG_EVERY) {
    ++pace.held;
    return;
  }
  auto log = core::log::get("ks2.world");
  if (pace.held > 0) {
    log->info("{} (and {} more {} in the last minute)", text, pace.held, held_what);
  } else {
    log->info("{}", text);
  }
  pace.logged = true;
  pace.at = t;
  pace.held = 0;
}

void TradeDesk::refuse_waiting(std::int64_t asker) {
  asked_.erase(asker);
  seen_.erase(asker);
  // One refusal for each asker however often it asked; the oldest due go first past the
  // bound, which only a flood of askers reaches.
  if (std::ranges::find(refusals_due_, asker) != refusals_due_.end()) return;
  if (refusals_due_.size() >= REFUSALS_HELD) {
    paced_log(refusals_log_,
              fmt::format("the trade ask of character {} was replaced by a later one; too many refusals "
                          "wait to be sent, it is not answered",
                          refusals_due_.front()),
              "replaced trade asks");
    refusals_due_.pop_front();
  }
  refusals_due_.push_back(asker);
}

void TradeDesk::send_due(net::session::Session& s) {
  const double t = now();
  const auto paced = [&](const std::optional<double>& last) {
    return !last || t - *last >= rules::chat::RATE_SECONDS;
  };
  if (!refusals_due_.empty() && paced(refused_at_)) {
    const std::int64_t asker = refusals_due_.front();
    refusals_due_.pop_front();
    refused_at_ = t;
    if (s.trade_answer(asker, ns::TRADE_REFUSE)) {
      paced_log(refusals_log_,
                fmt::format("the trade ask of character {} was replaced by a later one: refused", asker),
                "replaced trade asks");
    } else {
      paced_log(
          refusals_log_,
          fmt::format("the trade ask of character {} was replaced by a later one; the refusal was not sent",
                      asker),
          "replaced trade asks");
    }
  }
  // A trade nobody asked for is ended while the server still says one runs and no Trade
  // window shows it.
  if (cancels_due_ > 0 && paced(cancelled_at_)) {
    const bool shown = world_.windows && world_.windows->is_open("trade");
    // Each unasked state owes its cancel while the server's last word is a running trade,
    // though our first cancel already ended our side of it.
    if (!s.trade || !s.trade->open || shown) {
      cancels_due_ = 0;
      return;
    }
    --cancels_due_;
    cancelled_at_ = t;
    if (s.trade_action(ns::TRADE_CANCEL)) {
      paced_log(
          cancels_log_,
          fmt::format("a trade with character {} is open that no ask came before; no Trade window opens "
                      "and the trade is cancelled",
                      s.trade->partner_id),
          "trades nobody asked for");
    } else {
      paced_log(cancels_log_,
                fmt::format("a trade with character {} is open that no ask came before; no Trade window "
                            "opens; the cancel was not sent",
                            s.trade->partner_id),
                "trades nobody asked for");
    }
  }
}

void TradeDesk::withdraw(std::int64_t asker, std::string_view why) {
  asked_.erase(asker);
  seen_.erase(asker);
  if (ask && ask->first == asker) {
    ask.reset();
    paced_log(withdrawals_log_,
              fmt::format("the trade ask of character {} is withdrawn ({}); no box opens for it", asker, why),
              "withdrawn trade asks");
  }
  if (box_asker() == asker) {
    paced_log(withdrawals_log_,
              fmt::format("the trade ask of character {} is withdrawn ({}); its box closes", asker, why),
              "withdrawn trade asks");
    withdrawing_ = true;
    world_._close_dialog();
    withdrawing_ = false;
  }
}

void TradeDesk::drop_departed(const net::session::Session& s) {
  for (const std::optional<std::int64_t> who :
       {box_asker(), ask ? std::optional(ask->first) : std::nullopt}) {
    if (!who || *who < 0 || *who > 0xFFFFFFFF) continue;
    if (s.players.find(static_cast<std::uint32_t>(*who))) {
      seen_.insert(*who);
    } else if (seen_.contains(*who)) {
      withdraw(*who, "the asker has left");
    }
  }
}

void TradeDesk::cancel_unasked(std::int64_t partner, std::uint64_t states) {
  unasked_partner_ = partner;
  // Each such state owes a cancel, sent at the chat's pace (send_due).
  if (cancels_due_ < CANCELS_HELD) {
    cancels_due_ += static_cast<std::size_t>(std::min<std::uint64_t>(states, CANCELS_HELD - cancels_due_));
  } else {
    paced_log(cancels_log_,
              fmt::format("a trade with character {} is open that no ask came before; no Trade window opens; "
                          "enough cancels already wait",
                          partner),
              "trades nobody asked for");
  }
}

void TradeDesk::refuse_unanswered_ask() {
  WorldScreen& w = world_;
  if (withdrawing_) return;
  if (!w.dialog || !w.talk || !w.talk->conversation || w.talk->conversation->pages().npc()) return;
  for (const Json& choice : w.talk->conversation->pages().choices()) {
    const auto verdict = choice.find("trade_answer");
    const auto who = choice.find("asker");
    if (verdict == choice.end() || who == choice.end() || !who->is_number_integer() ||
        *verdict != ns::TRADE_REFUSE)
      continue;
    const auto asker = who->get<std::int64_t>();
    net::Session* s = w._session();
    // A running trade with the asker holds the refusal back only when it is ours: the
    // Trade window's, or one our ask or yes made. One the server claims that we never
    // asked for is no answer to his ask.
    const bool ours_with_asker =
        s && s->in_trade() && s->trade->partner_id == asker &&
        (asked_.contains(asker) || (window_partner_ == asker && w.windows && w.windows->is_open("trade")));
    if (ours_with_asker) return;
    asked_.erase(asker);
    seen_.erase(asker);
    auto log = core::log::get("ks2.world");
    if (s && s->trade_answer(asker, ns::TRADE_REFUSE)) {
      log->info("the trade ask of character {} closed unanswered: refused", asker);
    } else {
      log->warn("the trade ask of character {} closed unanswered; the refusal was not sent: not connected",
                asker);
    }
    return;
  }
}

std::string TradeDesk::line(int code, std::int64_t arg, const std::string& name) {
  const std::string other = name.empty() ? "The other player" : name;
  switch (code) {
    case TRADE_GIVEN:
    case TRADE_RECEIVED:
      return "";
    case TRADE_REFUSED:
      return other + " declined the trade.";
    case TRADE_CANCELLED:
      if (arg != 0) return "Trade cancelled.";
      return name.empty() ? "The trade was cancelled." : name + " cancelled the trade.";
    case TRADE_BUSY:
      return name.empty() ? "Not during a fight." : name + " is busy.";
    case TRADE_NO_ROOM:
      return arg != 0 ? "Your bag has no room." : other + "'s bag has no room.";
    case TRADE_VENDING:
      return name.empty() ? "Not while minding a shop." : name + " is minding a shop.";
    case TRADE_PETS_FULL:
      return arg != 0 ? "You cannot carry another pet." : other + " cannot carry another pet.";
    default: {
      const auto it = TRADE_LINES().find(code);
      return it == TRADE_LINES().end() ? "" : std::string(it->second);
    }
  }
}

}  // namespace ks2::client::screens::world
