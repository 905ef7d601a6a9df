// The world screen's storage windows: the sack window for a used sack, and the trade
// window that a trade push which says a trade is open brings up.
#include "client/app.h"
#include "client/net/session.h"
#include "client/screens/world/world.h"
#include "client/services.h"
#include "client/ui/manager.h"
#include "client/ui/panels/bag_sack.h"
#include "client/screens/world/talk.h"
#include "client/world/talk.h"
#include "core/log.h"
#include "rules/items/sacks.h"

namespace ks2::client::screens::world {

bool WorldScreen::open_sack(std::int64_t slot, std::int64_t item_type) {
  if (battle || !windows || item_type < 0 || item_type > 0xFFFFFFFFLL) return false;
  if (!rules::items::is_sack(static_cast<rules::items::ItemType>(item_type))) return false;
  windows->open("sack");
  auto* sack = dynamic_cast<ui::panels::SackWindow*>(windows->get("sack"));
  if (sack == nullptr) return false;
  sack->open_for(slot);
  return true;
}

void WorldScreen::_follow_trade() {
  net::Session* s = app->session ? app->session->real() : nullptr;
  if (!s || !windows) return;
  // The trade notices: an ask is put to the player in the talk box; the rest are lines.
  for (const net::session::TradeNotice& n : s->poll_trade_notices()) {
    if (n.code == net::session::TRADE_ASKED) {
      _ask_trade(n.other_id, n.name);
      continue;
    }
    const std::string line = _trade_line(static_cast<int>(n.code), n.argument, n.name);
    core::log::get("ks2.world")->info("trade notice {}: {}", n.code, line);
    if (!line.empty()) toast_.show(line);
  }
  if (s->trade_version == _trade_seen) return;
  _trade_seen = s->trade_version;
  if (s->in_trade() && !windows->is_open("trade")) {
    core::log::get("ks2.world")->info("a trade with {} is open", s->trade->partner_name);
    windows->open("trade");
  }
}

void WorldScreen::_ask_trade(std::uint32_t asker, const std::string& name) {
  const std::string who = name.empty() ? "A player" : name;
  net::Session* s = app->session ? app->session->real() : nullptr;
  if (battle || dialog || !talk || !talk->conversation) {
    // No box can be put up now: the ask is declined rather than left hanging.
    core::log::get("ks2.world")->info("a trade ask from {} came while a box or a fight was up; declined", who);
    if (s) s->trade_answer(asker, net::session::TRADE_REFUSE);
    return;
  }
  talk->conversation->ask(who, who + " wants to trade with you.",
                          {core::Json{{"label", "#GTrade#E"}, {"trade_answer", net::session::TRADE_ACCEPT}, {"asker", asker}},
                           core::Json{{"label", "No"}, {"trade_answer", net::session::TRADE_REFUSE}, {"asker", asker}}});
  talk->sync();
  if (app->audio) app->audio->play_effect("Button02");
}

}  // namespace ks2::client::screens::world
