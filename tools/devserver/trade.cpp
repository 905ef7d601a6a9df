#include "tools/devserver/trade.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/trade.h"
#include "rules/trade_wire.h"
#include "server/serve/handlers/bag.h"
#include "server/world/trades.h"
#include "tools/devserver/store_bag.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace rt = rules::trade;
namespace sw = server::world;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

sw::TradeReach reach(ServerCore& core) {
  return server::serve::trade_reach(core.characters(), core.players());
}

// Whether `answers` of one side end its trade with `other` settled (the notice names the
// other side).
bool settled(const std::vector<Reply>& answers, std::int64_t other) {
  return std::ranges::any_of(answers, [other](const Reply& r) {
    if (r.opcode != ns::OP_WORLD || r.subop != ns::SUB_TRADE_NOTICE) return false;
    const auto n = rt::read_notice(core::ByteView(r.bytes()));
    return n && n->code == rt::NOTICE_DONE && n->other_id == other;
  });
}

// Sable's record in play beside `host`: the ask and its answer are judged on the map.
void stand_by(sw::Players& players, const sw::Player& host) {
  if (!players.in_play(VISITOR_ID))
    players.enter({.character = VISITOR_ID, .name = std::string(VISITOR_NAME), .spot = host.spot});
  else
    players.move(VISITOR_ID, host.spot, host.moved_at);
}

}  // namespace

StoredCharacter ensure_sable(server::accounts::CharacterStore& store) {
  static const Bag bag{{0, {GRIPESACK, 1}}};
  return ensure_visitor(store, SABLE_GOLD, bag);
}

void TradeDesk::after(const proto::QKFrame& f, const std::vector<Reply>& answers) {
  static constexpr std::uint16_t STEPPED[] = {ns::SUB_TRADE_ASK, ns::SUB_TRADE_ANSWER, ns::SUB_TRADE_OFFER,
                                              ns::SUB_TRADE_ACTION};
  if (f.opcode != ns::OP_WORLD || std::ranges::find(STEPPED, f.subop) == std::end(STEPPED)) return;
  if (settled(answers, VISITOR_ID)) logger()->info("the trade with {} is settled in the store", VISITOR_NAME);
  core_.call([&] { step(); });
}

void TradeDesk::before(const server::serve::Request& request) {
  const auto* ask = std::get_if<server::serve::TradeAsk>(&request);
  if (!ask || ask->other != VISITOR_ID) return;
  core_.call([&] {
    sw::Players& players = core_.players();
    const sw::Player* host = players.find(host_);
    if (!host || players.trades().dealing(VISITOR_ID)) return;
    ensure_sable(core_.characters());
    stand_by(players, *host);
  });
}

std::vector<Reply> TradeDesk::tick(Clock::time_point now) {
  // On the loop (the conversation's tick runs there).
  if (ask_at_ && now >= *ask_at_) {
    ask_at_.reset();
    ask();
  }
  step();
  return {};
}

void TradeDesk::ask() {
  sw::Players& players = core_.players();
  const sw::Player* host = players.find(host_);
  if (!host) return;
  // Her stock topped up, she stands beside the character: the trade rules judge the map.
  ensure_sable(core_.characters());
  if (players.trades().dealing(VISITOR_ID))
    return logger()->info("{} does not ask character {}: she deals with {} already", VISITOR_NAME, host_,
                          players.trades().partner(VISITOR_ID).value_or(0));
  stand_by(players, *host);
  (void)players.trades().ask(reach(core_), VISITOR_ID, host_);
  logger()->info("{} asks to trade", VISITOR_NAME);
}

void TradeDesk::step() {
  sw::Trades& trades = core_.players().trades();
  if (!trades.dealing(VISITOR_ID)) return;
  if (trades.partner(VISITOR_ID) != host_) return;
  if (trades.asked(VISITOR_ID)) {
    // The character's ask, filed by the ask row: she accepts it.
    ensure_sable(core_.characters());
    (void)trades.answer(reach(core_), VISITOR_ID, host_, rt::ANSWER_ACCEPT);
  }
  auto offers = trades.offers(VISITOR_ID);
  if (!offers) return;
  if (!offers->first.locked) {
    logger()->info("the trade with {} is open", VISITOR_NAME);
    ensure_sable(core_.characters());
    (void)trades.offer(reach(core_), VISITOR_ID,
                       rt::OfferCells{.gold = SABLE_GOLD, .items = {{0, 1}}, .pets = {}});
    (void)trades.act(reach(core_), VISITOR_ID, rt::ACTION_LOCK);
    offers = trades.offers(VISITOR_ID);
    if (!offers) return;
  }
  // She confirms as soon as both sides are locked; the second confirm settles.
  if (offers->first.locked && offers->second.locked && !offers->first.confirmed) {
    std::vector<Reply> out;
    for (sw::Push& p : trades.act(reach(core_), VISITOR_ID, rt::ACTION_CONFIRM))
      out.push_back({p.op, p.sub, std::move(p.body)});
    if (settled(out, host_)) logger()->info("the trade with {} is settled in the store", VISITOR_NAME);
  }
}

}  // namespace ks2::devserver
