// The world screen's social answers: trade notices and the trade ask, shop answers,
// duel notices, announcements, new mail, friend notices and the call chime, the
// wedding's answers, and the crystal's roll with the pet stone answers. Every box these
// pose waits for a quiet moment: no box open, no fight, no click mode.
#include <algorithm>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/box.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/manager.h"
#include "client/ui/shortcuts.h"
#include "client/world/npc_layer.h"
#include "client/world/talk/screen.h"
#include "core/log.h"
#include "rules/friends/lists.h"
#include "rules/marriage/rules.h"
#include "rules/petres.h"
#include "rules/postbox.h"
#include "rules/pvp/pvp.h"

namespace ks2::client::screens::world {

namespace {

auto logger() {
  return core::log::get("ks2.world");
}
namespace ns = net::session;
using core::Json;
using cw::dialog::escape_markup;

constexpr std::string_view CLOSE_LABEL = "#YClose#E";

}  // namespace

net::Session* WorldScreen::_session() const {
  return app->session ? app->session->real() : nullptr;
}

bool WorldScreen::_box_may_open() const {
  return !dialog && !battle && !any_click_mode() && talk && talk->conversation;
}

void WorldScreen::_open_box(const cw::npc::NPCRef& npc, std::optional<std::string> title,
                            const std::string& text, std::vector<Json> choices) {
  talk->conversation->open_box(npc, std::move(title), text, std::move(choices));
  talk->sync();
}

// ---- Trades and shops ------------------------------------------------------------------------

void WorldScreen::_poll_trade() {
  net::Session* s = _session();
  if (!s) return;
  for (const ns::TradeNotice& n : s->poll_trade_notices()) {
    if (n.code == ns::TRADE_ASKED) {
      _trade_ask = std::pair{static_cast<std::int64_t>(n.other_id), n.name};  // a later ask replaces it
      continue;
    }
    if (n.code == ns::TRADE_RECEIVED || n.code == ns::TRADE_DONE) obtained_item();
    const std::string line = _trade_line(static_cast<int>(n.code), n.argument, n.name);
    if (!line.empty()) toast_.show(line);
  }
  if (_trade_ask && _box_may_open()) {
    const auto [asker, name] = *std::exchange(_trade_ask, std::nullopt);
    _open_trade_ask(asker, name);
  }
  if (_trade_version == s->trade_version) return;
  _trade_version = s->trade_version;
  if (!s->in_trade() || !windows) return;
  if (trade_mode) _exit_trade_mode();
  // A box with no NPC behind it (a waiting ask) goes; an NPC's conversation stays.
  if (dialog && talk && talk->conversation && !talk->conversation->_dialog_npc) _close_dialog();
  if (!windows->is_open("trade")) {
    logger()->info("a trade with {} is open", core::log::escaped(s->trade->partner_name));
    windows->open("trade");
  }
}

void WorldScreen::_open_trade_ask(std::int64_t asker_id, const std::string& name) {
  const std::string who = name.empty() ? "A player" : escape_markup(name);
  _open_box(nullptr, "Trade", who + " would like to trade with you.",
            {Json{{"label", "#YTrade with them.#E"}, {"trade_answer", ns::TRADE_ACCEPT}, {"asker", asker_id}},
             Json{{"label", "#YNot now.#E"}, {"trade_answer", ns::TRADE_REFUSE}, {"asker", asker_id}}});
  _play("Button02");
}

std::string vendor_line(std::uint32_t code, std::uint32_t arg, const std::string& text) {
  if (code == ns::VENDOR_OK) return arg != 0 ? std::string() : "Your shop \"" + text + "\" is open.";
  if (code == ns::VENDOR_CLOSED)
    return arg == 2 ? "Sold out -- your shop has closed." : "Your shop is closed.";
  return std::string(ns::lookup(ns::VENDOR_WORDS, code).value_or(""));
}

void WorldScreen::_poll_vendor() {
  net::Session* s = _session();
  if (!s) return;
  for (const ns::VendorAnswer& a : s->poll_vendor_answers()) {
    if (a.code == ns::VENDOR_OK && a.argument != 0) obtained_item();
    const std::string line = vendor_line(a.code, a.argument, a.text);
    if (!line.empty()) toast_.show(line);
  }
}

void WorldScreen::open_stall(std::int64_t seller_id) {
  if (!windows) return;
  if (auto* stall = dynamic_cast<ui::SellerView*>(windows->get("stall"))) {
    stall->open_for(seller_id);
  } else {
    logger()->info("a click on the shop of {}: the stall window shows no seller's shop", seller_id);
  }
  windows->open("stall");
  _play("Button02");
}

// ---- Duels, friends and the wedding -------------------------------------------------------------

void WorldScreen::_poll_pvp() {
  net::Session* s = _session();
  if (!s) return;
  for (const ns::PvpNotice& n : s->poll_pvp_notices()) {
    const std::string line = rules::pvp::line(n.code, n.name, n.value);
    if (!line.empty()) toast_.show(line);
  }
}

void WorldScreen::_poll_friends(double dt) {
  net::Session* s = _session();
  if (!s) return;
  if (!s->gm_notices.empty() && !toast_.visible()) {
    if (auto text = s->gm_notices.take_front()) toast_.show(*text, GM_NOTICE_SECONDS);
  }
  if (std::exchange(s->postbox_fresh, false)) toast_.show(rules::postbox::NEW_MAIL_LINE);
  for (const ns::FriendNotice& n : s->poll_friend_notices()) {
    const std::string line = rules::friends::line(n.code, n.name);
    if (!line.empty()) toast_.show(line);
  }
  const std::size_t count = s->friend_mail.size();
  if (count > _mail_count) _call_t = 0.0;  // a message arrived: ring at once
  _mail_count = count;
  if (count == 0) {
    _call_t = 0.0;
    return;
  }
  _call_t -= dt;
  if (_call_t <= 0.0) {
    _play("call");
    _call_t = CALL_SECONDS;
  }
}

void WorldScreen::_poll_marriage() {
  namespace mg = rules::marriage;
  net::Session* s = _session();
  if (!s) return;
  for (const ns::MarriageResult& r : s->poll_marriage_results()) {
    std::optional<std::string> words;
    const std::string partner = escape_markup(r.partner_name);
    if (r.code == mg::OK) words = mg::vows(partner);
    if (r.code == mg::DIVORCED_MUTUAL) words = std::string(mg::DIVORCE_MUTUAL_LINE);
    if (r.code == mg::DIVORCED_ALONE) words = mg::divorce_alone_line(partner);
    if (!words) {
      const std::string line = mg::line(r.code, r.partner_name);
      if (!line.empty()) toast_.show(line);
      continue;
    }
    // The box waits for a quiet moment (the latest result wins); a box already open
    // keeps its own choice.
    _marriage_words = std::move(words);
  }
  if (!_marriage_words || !_box_may_open()) return;
  const std::string text = *std::exchange(_marriage_words, std::nullopt);
  cw::npc::NPCRef priest;
  if (npcs) {
    for (const auto& n : npcs->npcs) {
      if (n->d->npc_id == mg::WEDDING_PRIEST) {
        priest = n->d;
        break;
      }
    }
  }
  _open_box(priest, std::nullopt, text, {Json{{"label", CLOSE_LABEL}}});
}

// ---- The crystal's roll and the pet stone answers ------------------------------------------------

void WorldScreen::_poll_pet_stones() {
  namespace pr = rules::petres;
  net::Session* s = _session();
  if (!s) return;
  for (const ns::StoneAck& a : s->poll_pet_stone_acks()) {
    if (!a.text.empty()) toast_.show(a.text, QUEST_NOTICE_HOLD);
    const bool went_through =
        a.action == pr::CHOICE_ADD || a.action == pr::CHOICE_SAVE || a.action == pr::ACTION_USE;
    if (a.code == pr::ACK_OK && went_through) obtained_item();
  }
  auto rolls = s->poll_pet_rolls();
  if (!rolls.empty()) _pet_roll = std::move(rolls.back());  // the earlier rolls of the frame are dropped
  if (_pet_roll && _box_may_open()) _open_crystal_box(*std::exchange(_pet_roll, std::nullopt));
}

void WorldScreen::_open_crystal_box(const ns::StoneRoll& rolled) {
  namespace pr = rules::petres;
  const rules::pets::Pet* pet = nullptr;
  if (const net::Session* s = _session()) {
    for (const auto& p : s->pets) {
      if (p.uid == rolled.pet_uid) {
        pet = &p;
        break;
      }
    }
  }
  std::string text = "The crystal shows:\n";
  bool first = true;
  for (const ns::StoneLine& line : rolled.lines) {
    if (line.key >= pr::LINE_KEYS.size()) continue;  // no line in this place
    if (!first) text += "\n";
    first = false;
    text += "#G" + pr::line_label(pr::LINE_KEYS[line.key], line.value) + "#E";
  }
  if (rolled.perfect != 0) text += "\n#YA perfect roll!#E";
  if (rolled.can_add == 0 && !rolled.refusal.empty()) text += "\n" + escape_markup(rolled.refusal);
  // The words never point at a choice the box does not offer.
  if (rolled.can_save == 0)
    text += "\nIt cannot be saved: that takes a blank Magical Stone and room in the bag.";
  std::vector<Json> choices;
  if (rolled.can_add != 0 && pet) {
    choices.push_back(Json{{"label", "#YAdd to " + escape_markup(pet->name) + ".#E"},
                           {"pet_stone", pr::CHOICE_ADD},
                           {"pet_uid", pet->uid}});
  }
  if (rolled.can_save != 0)
    choices.push_back(Json{{"label", "#YSave to Magical Stone.#E"}, {"pet_stone", pr::CHOICE_SAVE}});
  choices.push_back(Json{{"label", "#YDiscard it.#E"}, {"pet_stone", pr::CHOICE_DISCARD}});
  _open_box(nullptr, "Magical Crystal " + std::to_string(rolled.grade), text, std::move(choices));
  _play("Button02");
}

}  // namespace ks2::client::screens::world
