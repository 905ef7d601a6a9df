/*
 * Plays one side of a trade by reading where the trade stands in the registry, not by remembering
 * a stage. A request passes through before() ahead of the rows and after() behind them; after()
 * and tick() both finish in step(), which tries accept, offer and confirm in turn. The one member
 * that changes is ask_at_. before() and after() reach the loop through core_.call, while tick()
 * already runs there.
 */
#include "tools/devserver/trade.h"

#include <algorithm>

#include "core/log.h"
#include "proto/wire.h"
#include "server/serve/actors.h"
#include "server/world/trades.h"
#include "tools/devserver/cast.h"
#include "tools/devserver/store_bag.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sv = server::serve;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// What she offers on every trade: her Gripesack and her gold.
const server::serve::ActorOffer& sables_offer() {
  static const server::serve::ActorOffer offer{.gold = SABLE_GOLD, .items = {{GRIPESACK, 1}}};
  return offer;
}

}  // namespace

StoredCharacter ensure_sable(server::accounts::CharacterStore& store) {
  // Slot 0 holds the same single GRIPESACK that sables_offer() names, so the two must change
  // together or she offers what she was not stocked with.
  static const Bag bag{{0, {GRIPESACK, 1}}};
  return ensure_visitor(store, SABLE_GOLD, bag);
}

void TradeDesk::after(std::pair<std::uint16_t, std::uint16_t> key, const std::vector<Reply>& answers) {
  static constexpr std::uint16_t STEPPED[] = {ns::SUB_TRADE_ASK, ns::SUB_TRADE_ANSWER, ns::SUB_TRADE_OFFER,
                                              ns::SUB_TRADE_ACTION};
  if (key.first != ns::OP_WORLD || std::ranges::find(STEPPED, key.second) == std::end(STEPPED)) return;
  // The character's own confirm can settle the trade before step() runs, so the settlement is read
  // from the answers.
  if (std::ranges::any_of(answers, [](const Reply& r) {
        return sv::trade_settled_notice(r.opcode, r.subop, r.bytes(), VISITOR_ID);
      }))
    logger()->info("the trade with {} is settled in the store", VISITOR_NAME);
  core_.call([&] { step(); });
}

void TradeDesk::before(const server::serve::Request& request) {
  const auto* ask = std::get_if<server::serve::TradeAsk>(&request);
  if (!ask || ask->other != VISITOR_ID) return;
  core_.call([&] {
    if (!core_.players().in_play(host_) || core_.players().trades().dealing(VISITOR_ID)) return;
    ensure_sable(core_.characters());
    (void)sv::actor_stand_by(core_.players(), sable_actor(), host_);
  });
}

std::vector<Reply> TradeDesk::tick(Clock::time_point now) {
  // On the loop (the conversation's tick runs there).
  if (ask_at_ && now >= *ask_at_) {
    // Cleared before asking, so she asks at most once by herself, even if the character is out of
    // play at that moment; due() then has no time to give.
    ask_at_.reset();
    ask();
  }
  step();
  return {};
}

void TradeDesk::ask() {
  if (!core_.players().in_play(host_)) return;
  // Her stock topped up, she asks from beside the character.
  ensure_sable(core_.characters());
  if (sv::actor_trade_ask(core_.characters(), core_.players(), sable_actor(), host_))
    logger()->info("{} asks to trade", VISITOR_NAME);
}

void TradeDesk::step() {
  // Her steps on a trade with the character, none on one with another or none at all.
  if (core_.players().trades().partner(VISITOR_ID) != host_) return;
  server::accounts::CharacterStore& store = core_.characters();
  server::world::Players& players = core_.players();
  ensure_sable(store);
  (void)sv::actor_trade_accept(store, players, sable_actor(), host_);
  // Tried straight after the accept, so a trade opened by it can get her offer in the same pass.
  if (sv::actor_trade_offer(store, players, sable_actor(), host_, sables_offer()))
    logger()->info("the trade with {} is open: her offer is locked", VISITOR_NAME);
  if (sv::actor_trade_confirm(store, players, sable_actor(), host_))
    logger()->info("the trade with {} is settled in the store", VISITOR_NAME);
}

}  // namespace ks2::devserver
