// Service and guild choices, and the service windows they open at the NPC: the give,
// shop, sale, gem, gear-making, holy-set, forge and guild windows, the forgers' join,
// the guild's requests, the bank teller, the double experience and the ingot exchange.
#include <algorithm>

#include "client/ui/window.h"
#include "client/world/talk/page_log.h"
#include "client/world/talk/talk.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/gems/wire.h"
#include "rules/guilds/gods.h"
#include "rules/items/trainers.h"

namespace ks2::client::world::talk {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.talk");
  return l;
}

// Only the key's presence is tested, so a key that holds JSON null gives an optional holding null,
// not nullopt.
std::optional<Json> optional_of(const Json& record, std::string_view key) {
  if (!present(record, key)) return std::nullopt;
  return record.at(std::string(key));
}

// A choice value as text: text as it stands, anything else as written; empty when absent.
std::string text_value(const Json& record, std::string_view key) {
  // A number 3 comes back as "3" and true as "true". A key holding null gives the text "null",
  // because present() looks for the key and not for a value.
  if (!present(record, key)) return {};
  const Json& v = record.at(std::string(key));
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// Turns the optional row number into a plain integer for packing into a request; the caller picks
// the number that stands for no match.
std::int64_t row_index(std::string_view key, std::int64_t none) {
  const std::optional<std::size_t> row = rules::guilds::row_index(key);
  return row ? static_cast<std::int64_t>(*row) : none;
}

}  // namespace

// Fills families_ with one handler per choice key. Each lambda holds this, so the map is usable
// only while this NpcTalk stays alive at the same address. Assigning a key again replaces its
// earlier handler, so the install order in the constructor decides between equal keys.
void NpcTalk::install_services() {
  families_["give_window"] = [this](const Json& r) { _open_give_window(r); };
  families_["sell"] = [this](const Json&) { _open_sell_window(); };
  families_["dispose"] = [this](const Json&) { _open_sell_window(true); };
  families_["holy"] = [this](const Json& r) { holy(r); };
  families_["forge_reforge"] = [this](const Json&) { _open_holy_window(HOLY_REFORGE); };
  families_["guild_join"] = [this](const Json&) { _open_guild_window("joinguild"); };
  families_["rename"] = [this](const Json&) { _open_guild_window("rename"); };
  families_["guild_found"] = [this](const Json&) { _open_guild_window("guildname"); };
  families_["guild_hq"] = [this](const Json&) { guild_action(ACTION_ENTER_HQ); };
  families_["guild_war"] = [this](const Json& r) { guild_war(r); };
  families_["guild_gods"] = [this](const Json& r) { guild_gods(r); };
  families_["guild_raise"] = [this](const Json&) { guild_action(ACTION_RAISE_LEVEL); };
  families_["guild_mines"] = [this](const Json&) { guild_action(ACTION_MINES); };
  families_["guild_quest"] = [this](const Json& r) {
    guild_action(is_set(r, "guild_quest_drop") ? ACTION_QUEST_DROP : ACTION_QUEST_ASSIGN);
  };
  families_["guild_manage"] = [this](const Json&) { _open_guild_window("guildmanage"); };
  families_["bank"] = [this](const Json& r) { bank(r); };
  // The request goes out while the page is still current, so npc_id() names the NPC being talked
  // to. Unlike the guild choices, this handler does not close the box.
  families_["dom_double"] = [this](const Json& r) {
    service_link_.dom_double(npc_id(), int_of(r, "dom_double"));
    host_.play_effect(CLICK);
  };
  families_["ingot_buy"] = [this](const Json& r) { ingot_buy(r); };
  families_["guild_donate"] = [this](const Json&) { _open_guild_window("guilddonate"); };
  families_["gems"] = [this](const Json& r) { _open_gem_window(r); };
  families_["shop"] = [this](const Json& r) { _open_buy_window(r); };
  families_["forge_join"] = [this](const Json& r) { _request_forge_join(r); };
  families_["forge_craft"] = [this](const Json& r) { _open_forge_window(optional_of(r, "forge_line")); };
}

// ---- Service and guild choices --------------------------------------------------------------

void NpcTalk::holy(const Json& r) {
  // When several flags are set, clean wins over rainbow and rainbow over upgrade. holy_roll counts
  // only when none of the three is set, and a record with none of the four falls through to the
  // upgrade window.
  const bool clean = is_set(r, "holy_clean"), rainbow = is_set(r, "holy_rainbow"),
             upgrade = is_set(r, "holy_upgrade");
  if (is_set(r, "holy_roll") && !clean && !rainbow && !upgrade) {
    _open_gear_making();
    return;
  }
  _open_holy_window(clean ? HOLY_CLEAN : rainbow ? HOLY_RAINBOW : HOLY_UPGRADE);
}

// Common path of the plain guild choices: close the box, click, send. The request carries no NPC
// id, so nothing has to be saved from the page before it closes.
void NpcTalk::guild_action(std::int64_t action, std::int64_t arg) {
  _close_dialog();
  host_.play_effect(CLICK);
  service_link_.guild_request(action, arg);
}

void NpcTalk::guild_war(const Json& r) {
  // The first set key in this order wins. If none is set, the loop ends with nothing sent and the
  // box left as it was.
  for (const auto& [key, action] :
       {std::pair{"war_register", ACTION_WAR_REGISTER}, std::pair{"war_enter", ACTION_WAR_ENTER},
        std::pair{"war_arena", ACTION_WAR_ARENA}, std::pair{"war_leave", ACTION_WAR_LEAVE}}) {
    if (is_set(r, key)) return guild_action(action);
  }
}

void NpcTalk::guild_gods(const Json& r) {
  _close_dialog();
  host_.play_effect(CLICK);
  if (is_set(r, "guild_challenge")) {
    // The challenge counts gods from 1: index 0 is sent as 1, and an unknown name becomes -1 + 1 =
    // 0. The god fight below sends the index unshifted, with 65535 for an unknown name, so the two
    // forms must not be mixed.
    service_link_.guild_request(ACTION_CHALLENGE,
                                rules::guilds::god_index(text_value(r, "guild_challenge")).value_or(-1) + 1);
  } else if (is_set(r, "guild_god_fight")) {
    service_link_.guild_request(ACTION_GOD_FIGHT,
                                rules::guilds::god_index(text_value(r, "guild_god_fight")).value_or(65535));
  } else {
    // The value reads god:row. The views below point into this string, so it has to stay alive
    // until the request is sent. Without a colon the whole text is the god and the row is empty.
    const std::string text = text_value(r, "guild_bless");
    const std::size_t at = text.find(':');
    const std::string_view god = std::string_view(text).substr(0, at);
    const std::string_view row =
        at == std::string::npos ? std::string_view() : std::string_view(text).substr(at + 1);
    // Any god text other than "minor", an empty one included, selects the major slot.
    const std::int64_t slot = god == "minor" ? GUILD_MINOR : GUILD_MAJOR;
    // The slot sits above bit 16 and the row below it: slot 1 with row 3 gives 65536 + 3 = 65539.
    // A row number must fit in 16 bits or it would spill into the slot.
    service_link_.guild_request(ACTION_BLESS, (slot << 16) | row_index(row, GUILD_NO_ROW));
  }
}

void NpcTalk::bank(const Json& r) {
  // The id and the kind are copied out before the box closes, so the later call does not depend on
  // the page.
  const std::int64_t id = npc_id();
  const std::string kind = text_value(r, "bank");
  _close_dialog();
  host_.play_effect(CLICK);
  host_.bank_start(kind, id);
}

void NpcTalk::ingot_buy(const Json&) {
  const std::int64_t id = npc_id();
  _close_dialog();
  host_.play_effect(CLICK);
  ui::Window* window = host_.open_window("bankamount");
  if (!window) return;
  if (auto* box = dynamic_cast<ui::AmountWindow*>(window)) {
    // The callback runs later, when the amount is entered. It takes the link's address and the NPC
    // id by value, because the page is closed by then; the link must outlive the window's
    // callback.
    ServiceLink* link = &service_link_;
    box->open_for("Gold Ingots at " + commas(rules::items::GOLD_INGOT_PRICE) + " each: how many?",
                  [link, id](std::int64_t n) { link->buy_gold_ingots(id, n); });
  } else {
    log()->warn("the '{}' window takes no amount: no gold ingots can be asked for", window->key());
  }
}

// ---- Service windows ----------------------------------------------------------------------

void NpcTalk::open_service_window(std::string_view key, ui::NpcService service, bool tell) {
  // The page closes before the window opens, so callers fill the service record beforehand. With
  // tell false the window opens without being given its NPC.
  _close_dialog();
  ui::Window* window = host_.open_window(key);
  if (!window || !tell) return;
  if (auto* served = dynamic_cast<ui::NpcWindow*>(window)) {
    served->open_for(service);
  } else {
    page_log().info("the '{}' window is not built yet: it is not told its NPC", key);
  }
}

void NpcTalk::_open_give_window(const Json& choice) {
  // The page's NPC and its follow-up page keys are held before the window opens, so the answer can
  // still find its way after the box has gone. Without an NPC there is nothing to return to, and
  // no window opens.
  if (!pages_.npc()) return;
  answers_.give_ctx().hold(GiveContext{pages_.npc(), optional_of(choice, "accept_goto"),
                                       optional_of(choice, "refuse_goto"), optional_of(choice, "full_goto"),
                                       optional_of(choice, "outcome_goto")});
  open_service_window("give", {npc_id(), pages_.npc()->name});
}

void NpcTalk::_open_buy_window(const Json& choice) {
  ui::NpcService s{npc_id(), pages_.npc() ? pages_.npc()->name : ""};
  s.shop = int_of(choice, "shop");
  open_service_window("buy", s);
}

void NpcTalk::_open_sell_window(bool dispose) {
  // Selling and throwing away share one window; the dispose flag tells it which of the two it
  // serves.
  ui::NpcService s{npc_id(), pages_.npc() ? pages_.npc()->name : ""};
  s.dispose = dispose;
  open_service_window("sell", s);
}

void NpcTalk::_open_gem_window(const Json& choice) {
  // The choice is lowered before the comparison, so the names in SERVICE_NAMES match only if they
  // are lower case themselves.
  const std::string name = core::text::lower(text_value(choice, "gems"));
  std::optional<std::int64_t> code;
  for (const auto& [key, value] : rules::gems::SERVICE_NAMES) {
    if (key == name) code = value;
  }
  ui::NpcService s{npc_id(), pages_.npc() ? pages_.npc()->name : ""};
  // An unknown service still closes the box, but the player gets a notice in place of a window.
  if (!code) {
    _close_dialog();
    host_.notice(UNKNOWN_SERVICE_LINE);
    return;
  }
  s.service = *code;
  open_service_window("gems", s);
}

void NpcTalk::_open_gear_making() {
  open_service_window("gearmaking", {npc_id(), pages_.npc() ? pages_.npc()->name : ""});
}

void NpcTalk::_open_holy_window(std::int64_t service) {
  ui::NpcService s{npc_id(), pages_.npc() ? pages_.npc()->name : ""};
  s.service = service;
  open_service_window("holy", s);
}

void NpcTalk::_open_forge_window(std::optional<Json> line) {
  ui::NpcService s{npc_id(), pages_.npc() ? pages_.npc()->name : ""};
  s.line = std::move(line);
  open_service_window("forge", s);
}

void NpcTalk::_open_guild_window(std::string_view key) {
  ui::NpcService s{npc_id(), pages_.npc() ? pages_.npc()->name : ""};
  if (key != "joinguild") s.npc_name.clear();  // the prompts take the NPC id alone
  // The management window is opened without being told its NPC; the other guild windows receive
  // the record.
  open_service_window(key, s, key != "guildmanage");
}

// Saves the page for an answer that comes later, then closes the box. Without an NPC it returns
// false and leaves both the slot and the box untouched.
bool NpcTalk::_hold_page(Held<PageContext>& slot, const Json& choice) {
  if (!pages_.npc()) return false;
  PageContext ctx{pages_.npc(), optional_of(choice, "accept_goto"), optional_of(choice, "refuse_goto"),
                  Json::object()};
  // A reason_goto that is not an object is ignored, so the held value is an object in every case
  // and can be searched by key.
  if (const auto reasons = optional_of(choice, "reason_goto"); reasons && reasons->is_object())
    ctx.reason_goto = *reasons;
  slot.hold(std::move(ctx));
  _close_dialog();
  return true;
}

std::int64_t NpcTalk::_held_npc_id(const Held<PageContext>& ctx) {
  return ctx && ctx->npc ? ctx->npc->npc_id : 0;
}

void NpcTalk::_request_forge_join(const Json& choice) {
  const std::string trade = text_value(choice, "forge_join");
  // A trade not found in TYPE_CODES is still sent, as code 0.
  std::int64_t code = 0;
  for (const auto& [key, value] : TYPE_CODES) {
    if (key == trade) code = value;
  }
  if (!_hold_page(answers_.forge_ctx(), choice)) return;
  // The box is closed by now, so the NPC id comes from the held context. The context is stored
  // before the request so that it is ready for the answer, and dropped when the request fails so
  // that no stale page waits.
  if (!service_link_.forge_request(FORGE_JOIN, _held_npc_id(answers_.forge_ctx()), code))
    answers_.forge_ctx().drop();
}

}  // namespace ks2::client::world::talk
