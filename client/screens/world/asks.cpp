// What the in-world windows ask of the world screen: the Item Mall's count box and the
// purchase, the confirm box of a quest given up, and the skill level-up report.
//
// Each answer is looked up again when the player confirms: the mall row by its tab and
// item type (a row gone or no longer sold buys nothing) and the quest in the log (a quest
// gone or finished meanwhile is not quit). Main thread only.
#include "client/screens/world/asks.h"

#include <string>

#include "client/net/session.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/manager.h"
#include "client/ui/npc_window.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/mail_windows.h"
#include "client/ui/panels/prompts.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/items/catalog.h"
#include "rules/items/mall.h"

namespace ks2::client::screens::world {

namespace items = rules::items;

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.world");
  return l;
}

constexpr std::string_view HOW_MANY = "How many?";
constexpr std::string_view PAY_WITH = "Pay with which ingots?";
constexpr std::string_view MALL_GONE = "That item is no longer sold here.";
constexpr std::string_view MALL_COUNT = "Buy from 1 to 4,294,967,295 at a time.";
constexpr std::string_view OFFLINE = "Not connected: nothing was bought. Log in again and retry.";
constexpr std::string_view QUEST_GONE = "That quest is no longer in your log.";

// Whether the mall still sells the row for that currency.
bool still_sold(const MallAsk& buy) {
  const auto row = items::mall_row(buy.tab, buy.type);
  return row && !row->soon && items::mall_price(*row, buy.currency) > 0;
}

}  // namespace

WorldScreen& WorldAsksDesk::screen() {
  return static_cast<WorldScreen&>(*this);
}

bool WorldAsksDesk::ask_mall_currency(std::int64_t tab, std::int64_t item_type) {
  return _ask_mall_currency(tab, item_type, items::MALL_CURRENCY_NAMES);
}

std::vector<core::Json> mall_currency_choices(std::int64_t tab, std::int64_t item_type,
                                              std::span<const MallCurrency> currencies) {
  std::vector<core::Json> out;
  const auto row = items::mall_row(tab, item_type);
  if (!row || row->soon) return out;
  for (const auto& [currency, name] : currencies) {
    const std::int64_t price = items::mall_price(*row, currency);
    if (price <= 0) continue;
    out.push_back(
        core::Json{{"label", "#G" + std::string(name) + ": " + core::text::grouped(price) + " each#E"},
                   {"mall_buy", core::Json{{"tab", tab}, {"type", item_type}, {"currency", currency}}}});
  }
  return out;
}

bool WorldAsksDesk::_ask_mall_currency(std::int64_t tab, std::int64_t item_type,
                                       std::span<const MallCurrency> currencies) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog || !w.windows) return false;
  std::vector<core::Json> choices = mall_currency_choices(tab, item_type, currencies);
  if (choices.empty()) return false;
  // The mall's Buy plays its click on this answer: no sound here.
  if (choices.size() == 1)
    return _ask_mall_count({tab, item_type, choices[0]["mall_buy"]["currency"].get<std::int64_t>()});
  // A currency picked in the box goes on to the count box (the talk box's mall_buy).
  choices.push_back(core::Json{{"label", "Cancel"}});
  return w._ask_box(client::world::dialog::escape_markup(items::get(item_type)->name), std::string(PAY_WITH),
                    std::move(choices), false);
}

bool WorldAsksDesk::_ask_mall_count(const MallAsk& buy) {
  WorldScreen& w = screen();
  if (!w.windows) return false;
  w.windows->open("bankamount");
  auto* box = dynamic_cast<ui::AmountWindow*>(w.windows->get("bankamount"));
  if (!box) return false;
  box->open_for(std::string(HOW_MANY), [this, buy](std::int64_t n) { _buy_mall_row(buy, n); });
  return true;
}

void WorldAsksDesk::_buy_mall_row(const MallAsk& buy, std::int64_t count) {
  WorldScreen& w = screen();
  if (!still_sold(buy)) {
    log()->info("mall row (tab {}, item {}, currency {}) is gone at the count box's confirm; nothing bought",
                buy.tab, buy.type, buy.currency);
    w.toast_.show(MALL_GONE);
    return;
  }
  if (count < 1 || count > static_cast<std::int64_t>(ui::panels::AMOUNT_CAP)) {
    log()->info("mall count {} refused", count);
    w.toast_.show(MALL_COUNT);
    return;
  }
  net::Session* s = w.app->session ? w.app->session->real() : nullptr;
  if (!s || !s->buy_mall_item(buy.tab, buy.type, count, buy.currency)) {
    log()->warn("mall purchase of item {} not sent: not connected", buy.type);
    w.toast_.show(OFFLINE);
  }
}

bool WorldAsksDesk::confirm_quit_quest(std::int64_t quest_id, const std::string& name) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog || !w.talk || !w.talk->conversation) return false;
  auto& conv = *w.talk->conversation;
  conv.install_family("quest_give_up", [this](const core::Json& r) {
    const auto it = r.find("quest_give_up");
    const std::int64_t id = it != r.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    auto& talk = screen().talk;
    talk->conversation->_close_dialog();
    talk->sync();
    _give_up_quest(id);
  });
  conv.ask(name, "Do you wish to give up " + name + "?",
           {core::Json{{"label", "#GYes#E"}, {"quest_give_up", quest_id}}, core::Json{{"label", "No"}}});
  w.talk->sync();
  if (w.app->audio) w.app->audio->play_effect("Button02");
  return true;
}

void WorldAsksDesk::_give_up_quest(std::int64_t quest_id) {
  WorldScreen& w = screen();
  bool listed = false;
  if (w.app->quest_log) {
    for (const QuestRow& row : w.app->quest_log->window_rows("branch"))
      if (row.id == quest_id && (row.state == "active" || row.round != 0)) listed = true;
  }
  if (!listed) {
    log()->info("quest {} is gone at the confirm; nothing sent", quest_id);
    w.toast_.show(QUEST_GONE);
    return;
  }
  if (w.app->audio) w.app->audio->play_effect("Button02");
  if (w.talk && w.talk->link) w.talk->link->quit_quest(quest_id);
}

bool WorldScreen::open_composer(std::int64_t mail_slot) {
  return windows && ui::panels::open_composer(*windows, mail_slot);
}

}  // namespace ks2::client::screens::world
