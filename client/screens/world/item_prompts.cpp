// The world screen's prompts for bag items and its other no-NPC boxes: teleport scrolls
// and the winged scroll's mark, the shape potion, ask-first items and the gods chest,
// pet items, the medals, the Windseeker's two paged boxes, the teleport crystal's and the
// red packet's amount box, sacks and convenience stores, containers, tickets, an event
// spawn's challenge and a dispose's confirmation.
//
// Nothing is predicted: a confirm sends the bag use with the player's choice as its
// target. Each choice (or amount-box callback) that names a bag slot carries the item
// type the slot held when the box opened; the dispatch reads the slot again at the pick
// and sends nothing when it is empty or holds something else. Main thread only.
#include "client/screens/world/item_prompts.h"

#include <algorithm>
#include <string>

#include "client/net/session.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/manager.h"
#include "client/ui/npc_window.h"
#include "client/world/lottery.h"
#include "client/world/npc_layer.h"
#include "client/world/scrolls.h"
#include "client/world/talk/talk.h"
#include "core/log.h"
#include "rules/events/levels.h"
#include "rules/events/table.h"
#include "rules/guildwar/arena.h"
#include "rules/items/bond.h"
#include "rules/items/catalog.h"
#include "rules/items/chests.h"
#include "rules/items/effects.h"
#include "rules/items/families.h"
#include "rules/items/grants.h"
#include "rules/items/sacks.h"
#include "rules/items/trainers.h"
#include "rules/maps/zones.h"
#include "rules/shapeshift/gifts.h"
#include "rules/shapeshift/table.h"

namespace ks2::client::screens::world {

namespace items = rules::items;
namespace talk = client::world::talk;
using core::Json;

namespace {

std::shared_ptr<spdlog::logger> log() {
  // The logger is looked up once and kept for later calls.
  static auto l = core::log::get("ks2.world.items");
  return l;
}

using rules::guildwar::NO_TELEPORT;
constexpr std::string_view NO_PETS = "You have no pets.";
constexpr std::string_view NOT_NOW = "Not now";
constexpr std::string_view CLOSE = "Close";
// Spots on one Hurricane's map the target can name: n x 100 + spot must stay within
// Hurricane n, and within 32 bits.
constexpr std::int64_t SPOTS_MAX = items::WINDSEEKER_SPOT_BASE - 1;

template <std::size_t N>
bool listed(const std::array<items::ItemType, N>& table, std::int64_t type) {
  return std::find(table.begin(), table.end(), type) != table.end();
}

std::string item_name(std::int64_t type) {
  return items::get(type)->name;
}

std::string grouped(std::int64_t n) {
  return talk::commas(n);
}

// The map's shown name from its number.
std::string map_label(std::int64_t map) {
  // Short numbers are padded to three digits because the zone labels are asked for by map stem: 7
  // becomes Map007, while 1234 stays Map1234.
  std::string digits = std::to_string(map);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return rules::zones::display_label("Map" + digits);
}

// The rows of one page of a paged box: the entries, then "Next page", "Previous page"
// (each with the page it goes to) and "Not now".
struct Paged {
  std::int64_t page = 0, first = 0, last = 0;  // entries first..last-1
  bool next = false, previous = false;
};
// Clamps the page, so a stale or negative number still gives a valid one. With 23 entries at 10
// per page there are 3 pages: asking for page 5 gives page 2 with entries 20 to 22, previous set
// and next clear. No entries give one empty page.
Paged page_of(std::int64_t count, std::int64_t page, std::int64_t per) {
  const std::int64_t pages = std::max<std::int64_t>(1, (count + per - 1) / per);
  Paged p;
  p.page = std::max<std::int64_t>(0, std::min(page, pages - 1));
  p.first = p.page * per;
  p.last = std::min(count, (p.page + 1) * per);
  p.next = p.page + 1 < pages;
  p.previous = p.page > 0;
  return p;
}

// An absent event or one that is not an object becomes an empty object, so callers can use
// contains() without testing first.
const rules::events::Entry hurricane_record() {
  auto record = rules::events::event(items::HURRICANE_EVENT);
  return record && record->is_object() ? *record : Json::object();
}

}  // namespace

// ---- Shared steps ---------------------------------------------------------------------

WorldScreen& ItemPrompts::screen() {
  // The downcast holds because the prompts are a base of WorldScreen; an ItemPrompts that is not
  // part of a WorldScreen must not call this.
  return static_cast<WorldScreen&>(*this);
}

const WorldScreen& ItemPrompts::screen() const {
  return static_cast<const WorldScreen&>(*this);
}

// Nullopt covers an empty slot as well as a missing talk or link, so callers cannot tell these
// apart.
std::optional<std::int64_t> ItemPrompts::_held_type(std::int64_t slot) const {
  const WorldScreen& w = screen();
  if (!w.talk || !w.talk->link) return std::nullopt;
  const auto bag = w.talk->link->bag();
  const auto it = bag.find(slot);
  if (it == bag.end()) return std::nullopt;
  return it->second;
}

// Compares the slot's present type with the one noted when the box opened. If slot 4 held type 900
// then and is empty or holds 901 now, the use is dropped and logged. Only the type is compared, so
// another stack of the same type passes.
bool ItemPrompts::_still_holds(std::int64_t slot, std::int64_t item_type, std::string_view what) const {
  const auto held = _held_type(slot);
  if (held && *held == item_type) return true;
  log()->info("{}: bag slot {} no longer holds item {} ({}); nothing sent", what, slot, item_type,
              held ? "it holds " + std::to_string(*held) : std::string("it is empty"));
  return false;
}

// The common way into a choice box. It refuses when a conversation is already open, so a prompt
// cannot replace a running one, and callers pass the false on. Sync runs once the question is in
// place, and the sound plays only for a box that did open.
bool ItemPrompts::_ask_box(const std::string& title, const std::string& text, std::vector<Json> choices,
                           bool sound) {
  WorldScreen& w = screen();
  if (!w.talk || !w.talk->conversation || w.talk->conversation->open()) return false;
  w.talk->conversation->ask(title, text, std::move(choices));
  w.talk->sync();
  if (sound && w.app->audio) w.app->audio->play_effect("Button02");
  return true;
}

// ---- Teleport scrolls and the winged scroll's mark -----------------------------------------

bool ItemPrompts::use_scroll(std::int64_t slot, std::int64_t item_type, bool quick) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog) return false;
  // True here means the use has been dealt with, although the player got just a toast. False is
  // kept for uses this prompt does not handle.
  if (_no_teleport_here()) return true;
  const net::Session* s = w.app->session ? w.app->session->real() : nullptr;
  auto box = client::world::scrolls::dialogue(item_type, slot, s);
  if (!box) return false;
  auto& [title, node] = *box;
  Json choices = node.contains("choices") && node["choices"].is_array() ? node["choices"] : Json::array();
  for (Json& c : choices) {
    // The mark choices name a bag slot, so they get the type for the check at the pick. Choices
    // without scroll_use are left as they are.
    if (c.is_object() && c.contains("scroll_use")) c["item_type"] = item_type;
  }
  const items::ScrollSpec* spec = items::teleport_scroll(item_type);
  // Quick use skips the box for town scrolls and takes the first choice that has a teleport. If no
  // choice has one, the normal box opens below.
  if (quick && spec && spec->kind == "town") {
    for (const Json& c : choices) {
      if (!c.is_object() || !c.contains("teleport")) continue;
      // The quick path has no box to stop a follower, so the leader rule is applied here.
      if (w.follower.on()) {
        w.toast_.show(talk::TELEPORT_LEADER_LINE);
      } else {
        _request_teleport(c["teleport"]);
      }
      return true;
    }
  }
  std::vector<Json> list(choices.begin(), choices.end());
  const std::string text =
      node.contains("text") && node["text"].is_string() ? node["text"].get<std::string>() : "";
  return _ask_box(title, text, std::move(list), true);
}

// Tests and tells at once: on the war map it shows the refusal and returns true, and the callers
// then stop and report the use as handled.
bool ItemPrompts::_no_teleport_here() {
  WorldScreen& w = screen();
  if (w.map_stem != WAR_MAP_STEM) return false;
  w.toast_.show(NO_TELEPORT);
  return true;
}

void ItemPrompts::_request_teleport(const Json& spot) {
  WorldScreen& w = screen();
  std::optional<std::array<std::int64_t, 3>> at;
  try {
    // The three numbers are copied out before the dialog closes, so nothing below depends on the
    // spot's Json outliving the box. If one does not read, the dialog still closes and nothing is
    // sent.
    at = std::array{talk::int_of(spot, "map"), talk::int_of(spot, "x"), talk::int_of(spot, "y")};
  } catch (const std::exception& e) {
    log()->warn("a teleport spot that does not read: {} ({})", spot.dump(), e.what());
  }
  w._close_dialog();
  if (!at) return;
  if (w.app->audio) w.app->audio->play_effect("Button02");
  net::Session* s = w.app->session ? w.app->session->real() : nullptr;
  if (!s || !s->request_teleport((*at)[0], static_cast<double>((*at)[1]), static_cast<double>((*at)[2]))) {
    log()->info("the teleport to map {} was not asked for: not connected", (*at)[0]);
  }
}

// ---- Confirm boxes for bag items ---------------------------------------------------------

bool ItemPrompts::confirm_shape(std::int64_t slot, std::int64_t item_type) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog) return false;
  const auto spec = rules::shapeshift::potion(item_type);
  // An item that is no shape potion, or one whose shape is not live, opens no box.
  if (!spec || !spec->live()) return false;
  return _ask_box(
      client::world::dialog::escape_markup(spec->form), "Do you wish to use this potion?",
      {Json{{"label", "#GYes#E"}, {"shape_use", slot}, {"item_type", item_type}}, Json{{"label", "No"}}},
      true);
}

bool ItemPrompts::confirm_use(std::int64_t slot, std::int64_t item_type) {
  WorldScreen& w = screen();
  if (w.dialog) return false;
  const std::string name = item_name(item_type);
  const auto effect = items::use_effect(item_type);
  // A life span item needs a pet as its target, so a plain yes or no would not be enough; the pet
  // list replaces this box.
  if (effect && effect->effect == items::EFFECT_PET_LIFESPAN) return pick_pet_for(slot, item_type);
  const std::string shown = client::world::dialog::escape_markup(name);
  if (item_type == items::GODS_CHEST) {
    bool key = false;
    const net::Session* s = w.app->session ? w.app->session->real() : nullptr;
    if (s) {
      // Any one master key in any slot is enough to offer the key choice. Without a session the
      // key counts as missing.
      for (const auto& [bag_slot, stack] : s->inventory) key = key || listed(items::MASTER_KEYS, stack.first);
    }
    const auto use = [&](std::string label, std::int64_t mode) {
      return Json{
          {"label", std::move(label)}, {"item_use", slot}, {"item_type", item_type}, {"pet_uid", mode}};
    };
    std::vector<Json> choices;
    std::string text;
    if (key) {
      choices = {use("#YYes, use a key#E", items::CHEST_USE_KEY),
                 use("#YYes, break it open#E", items::CHEST_BREAK)};
      text = "Do you want to open using a key or break it open?";
    } else {
      // Without a key, breaking the chest is the one way offered.
      choices = {use("#YYes#E", items::CHEST_BREAK)};
      text = "Do you want to break open the chest?";
    }
    choices.push_back(Json{{"label", "#RNot right now.#E"}});
    return _ask_box(shown, text, std::move(choices), false);
  }
  std::string text = "Do you want to use " + shown + "?";
  // Stays empty when the item has no effect or its effect has no timed field.
  std::string_view field;
  if (effect) {
    if (const auto f = items::timed_field(effect->effect)) field = *f;
  }
  if (const auto warning = items::weekend_no_stack_line(field)) {
    const net::Session* s = w.app->session ? w.app->session->real() : nullptr;
    if (s) {
      const auto it = s->events.find(items::WEEKEND_EXP_EVENT);
      // The warning goes in front of the question while the weekend event is live, so the player
      // can keep the item. The result reads as the warning, a full stop and then the usual
      // question.
      if (it != s->events.end() && it->second.live) text = std::string(*warning) + ". " + text;
    }
  }
  return _ask_box(
      shown, text,
      {Json{{"label", "#GYes#E"}, {"item_use", slot}, {"item_type", item_type}}, Json{{"label", "#RNo#E"}}},
      false);
}

bool ItemPrompts::pick_pet_for(std::int64_t slot, std::int64_t item_type) {
  WorldScreen& w = screen();
  if (w.dialog) return false;
  const net::Session* s = w.app->session ? w.app->session->real() : nullptr;
  // With no pets there is nothing to pick, so a toast takes the place of the box and the result is
  // false.
  if (!s || s->pets.empty()) {
    w.toast_.show(NO_PETS);
    return false;
  }
  const std::string name = client::world::dialog::escape_markup(item_name(item_type));
  std::vector<Json> choices;
  for (const auto& pet : s->pets) {
    // Active is tested before retired for the tag, while the colour follows retired alone. An
    // active pet reads like "Rex (life span 950) - Battle" in green; retired pets are listed too,
    // in red.
    const std::string tag = pet.active() ? " - Battle" : pet.retired() ? " - Retired" : "";
    choices.push_back(Json{
        {"label", std::string(pet.retired() ? "#R" : "#G") + client::world::dialog::escape_markup(pet.name) +
                      " (life span " + grouped(pet.lifespan) + ")" + tag + "#E"},
        {"item_use", slot},
        {"item_type", item_type},
        {"pet_uid", static_cast<std::int64_t>(pet.uid)}});
  }
  choices.push_back(Json{{"label", CLOSE}});
  return _ask_box(name, "Which pet should the " + name + " go to?", std::move(choices), false);
}

bool ItemPrompts::confirm_hero_medal(std::int64_t slot) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog) return false;
  // The caller passes no type, so it is read from the slot now. If the slot is empty the choice
  // carries null in place of a type.
  const auto held = _held_type(slot);
  // Integer division drops the remainder: 5,000,000 gold shows as 5m, and 2,500,000 would show as
  // 2m.
  const std::string millions = std::to_string(items::HERO_MEDAL_GOLD / 1'000'000);
  return _ask_box(
      "Hero Medal",
      "Do you want to use the Hero Medal (Adds " + millions +
          "m gold contribution to Guild, maximizing Guild resist.)",
      {Json{{"label", "#YYes#E"}, {"hero_medal_use", slot}, {"item_type", held ? Json(*held) : Json()}},
       Json{{"label", "#RNot yet.#E"}}},
      true);
}

bool ItemPrompts::confirm_medal(std::int64_t slot, std::int64_t item_type) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog) return false;
  // The two point choices below fit the dragon medal alone, so other medals are turned away.
  if (item_type != items::DRAGON_MEDAL) return false;
  const std::string points = grouped(items::DRAGON_MEDAL_POINTS);
  return _ask_box(client::world::dialog::escape_markup(item_name(item_type)),
                  "Which points does the medal redeem?",
                  {Json{{"label", "#G" + points + " Contribution points#E"},
                        {"medal_pick", Json::array({slot, items::MEDAL_CONTRIBUTION})},
                        {"item_type", item_type}},
                   Json{{"label", "#G" + points + " Redeem Points#E"},
                        {"medal_pick", Json::array({slot, items::MEDAL_REDEEM})},
                        {"item_type", item_type}},
                   Json{{"label", NOT_NOW}}},
                  true);
}

// ---- The Windseeker, the teleport crystal and the red packet --------------------------

bool ItemPrompts::confirm_windseeker(std::int64_t slot, std::int64_t item_type, std::int64_t page) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog) return false;
  if (!listed(items::WINDSEEKERS, item_type)) return false;
  if (_no_teleport_here()) return true;
  const auto record = hurricane_record();
  std::vector<rules::events::Level> levels;
  try {
    // If the levels do not read, the list stays empty and the box still opens, with "Not now" as
    // its single row.
    levels = rules::events::levels(record);
  } catch (const std::exception& e) {
    log()->warn("the Hurricane's levels do not read: {}", e.what());
  }
  const std::string name = record.contains("name") && record["name"].is_string()
                               ? client::world::dialog::escape_markup(record["name"].get<std::string>())
                               : "Hurricane";
  const Paged p = page_of(static_cast<std::int64_t>(levels.size()), page, WorldScreen::WINDSEEKER_PAGE);
  std::vector<Json> rows;
  for (std::int64_t i = p.first; i < p.last; ++i) {
    const auto& level = levels[static_cast<std::size_t>(i)];
    rows.push_back(
        Json{{"label", "#G" + name + " " + std::to_string(level.n) + "#E (" + map_label(level.map) + ")"},
             {"windseeker_pick", Json::array({slot, item_type, level.n})}});
  }
  if (p.next)
    rows.push_back(
        Json{{"label", "Next page"}, {"windseeker_page", Json::array({slot, item_type, p.page + 1})}});
  if (p.previous) {
    rows.push_back(
        Json{{"label", "Previous page"}, {"windseeker_page", Json::array({slot, item_type, p.page - 1})}});
  }
  rows.push_back(Json{{"label", NOT_NOW}});
  return _ask_box(client::world::dialog::escape_markup(item_name(item_type)), "Which hurricane do you seek?",
                  std::move(rows), true);
}

bool ItemPrompts::confirm_windseeker_spot(std::int64_t slot, std::int64_t item_type, std::int64_t n,
                                          std::int64_t page) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog) return false;
  // The number becomes part of the use's target together with the spot, so one outside the range
  // is stopped before a target is made from it.
  if (n < 0 || n >= talk::WINDSEEKER_N_LIMIT) {
    log()->warn("Hurricane {} cannot be named in a use's target; nothing sent", n);
    return false;
  }
  std::optional<rules::events::Level> level;
  try {
    level = rules::events::level_of(hurricane_record(), n);
  } catch (const std::exception& e) {
    log()->warn("the Hurricane's levels do not read: {}", e.what());
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> spots;
  // A level that is missing or does not read leaves the spots empty and so takes the path without
  // a spot choice below.
  if (level) spots = rules::events::hurricane_spots(level->map);
  if (static_cast<std::int64_t>(spots.size()) > SPOTS_MAX) {
    log()->warn("map {} lists {} Hurricane spots; only the first {} can be picked", level->map, spots.size(),
                SPOTS_MAX);
    // Spots beyond the limit are cut off, because their numbers would run into the next
    // Hurricane's targets.
    spots.resize(SPOTS_MAX);
  }
  if (spots.empty()) {
    // With no spots to choose from, the use goes out at once with spot 0. No box stood in between
    // here, but the pick in the level box did, so the slot is checked first. True is returned even
    // when nothing was sent.
    if (!_still_holds(slot, item_type, "Windseeker")) return true;
    if (w.talk && w.talk->link) w.talk->link->use_item(slot, items::windseeker_target(n, 0));
    return true;
  }
  const Paged p = page_of(static_cast<std::int64_t>(spots.size()), page, WorldScreen::WINDSEEKER_PAGE);
  std::vector<Json> rows;
  for (std::int64_t i = p.first; i < p.last; ++i) {
    rows.push_back(Json{{"label", "#GSpot " + std::to_string(i + 1) + "#E"},
                        {"windseeker_spot", Json::array({slot, n, i + 1})},
                        {"item_type", item_type}});
  }
  if (p.next) {
    rows.push_back(Json{{"label", "Next page"},
                        {"windseeker_spot_page", Json::array({slot, item_type, n, p.page + 1})}});
  }
  if (p.previous) {
    rows.push_back(Json{{"label", "Previous page"},
                        {"windseeker_spot_page", Json::array({slot, item_type, n, p.page - 1})}});
  }
  rows.push_back(Json{{"label", NOT_NOW}});
  // The level can be read here because the spots are not empty, and they are filled only when a
  // level was found.
  return _ask_box(client::world::dialog::escape_markup(item_name(item_type)),
                  "Where in " + map_label(level->map) + "?", std::move(rows), true);
}

bool ItemPrompts::confirm_crystal(std::int64_t slot, std::int64_t item_type) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog) return false;
  if (!listed(items::TELEPORT_CRYSTALS, item_type)) return false;
  if (_no_teleport_here()) return true;
  if (!w.windows) return false;
  w.windows->open("redeemamount");
  // The amount window is shared with the red packet. Each prompt sets its own question and
  // callback through open_for, so the cast must succeed before the box is of use.
  auto* box = dynamic_cast<ui::AmountWindow*>(w.windows->get("redeemamount"));
  if (!box) return false;
  // The callback runs later, when the bag may have changed, so slot and type are captured by value
  // and checked again. The screen must outlive the callback, as it holds this.
  box->open_for("Which player's ID?", [this, slot, item_type](std::int64_t id) {
    if (!_still_holds(slot, item_type, "teleport crystal")) return;
    // The talk is fetched again at the pick and not captured, since it may be gone by then.
    const auto& talk = screen().talk;
    if (talk && talk->link) talk->link->use_item(slot, id);
  });
  if (w.app->audio) w.app->audio->play_effect("Button02");
  return true;
}

bool ItemPrompts::ask_packet(std::int64_t slot) {
  WorldScreen& w = screen();
  if (w.battle || w.dialog || !w.windows) return false;
  w.windows->open("redeemamount");
  auto* box = dynamic_cast<ui::AmountWindow*>(w.windows->get("redeemamount"));
  if (!box) return false;
  // If the slot cannot be read, the red packet's type is assumed, and the check in the callback
  // then sends nothing unless the slot holds one.
  const std::int64_t item_type = _held_type(slot).value_or(items::RED_PACKET);
  box->open_for("How much gold to seal inside?", [this, slot, item_type](std::int64_t amount) {
    // Zero or a negative amount ends the prompt without a message or a use.
    if (amount <= 0 || !_still_holds(slot, item_type, "red packet")) return;
    const auto& talk = screen().talk;
    if (talk && talk->link) talk->link->use_item(slot, amount);
  });
  if (w.app->audio) w.app->audio->play_effect("Button02");
  return true;
}

// ---- Sacks and convenience stores ----------------------------------------------------------

bool ItemPrompts::open_store(std::int64_t slot, std::int64_t item_type) {
  WorldScreen& w = screen();
  if (w.battle || !w.windows || w.dialog) return false;
  if (!listed(items::CONVENIENCE_STORES, item_type)) return false;
  std::vector<Json> rows;
  for (const auto& [pick, name] : items::CONVENIENCE_PICKS) {
    rows.push_back(Json{{"label", "#G" + std::string(name) + "#E"},
                        {"store_pick", Json::array({slot, pick})},
                        {"item_type", item_type}});
  }
  rows.push_back(Json{{"label", CLOSE}});
  return _ask_box(client::world::dialog::escape_markup(item_name(item_type)), "Where would you like to go?",
                  std::move(rows), true);
}

void ItemPrompts::_store_bank_box(std::int64_t slot, std::int64_t item_type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> JOBS{
      {{"vault", "Vault"}, {"deposit", "Deposit gold"}, {"withdraw", "Withdraw gold"}}};
  std::vector<Json> rows;
  for (const auto& [job, label] : JOBS) {
    rows.push_back(Json{{"label", "#G" + std::string(label) + "#E"},
                        {"store_bank", Json::array({slot, job})},
                        {"item_type", item_type}});
  }
  rows.push_back(Json{{"label", CLOSE}});
  _ask_box("Bank", "What would you like to do at the bank?", std::move(rows), true);
}

// ---- Tickets ------------------------------------------------------------

bool ItemPrompts::use_ticket(std::int64_t slot) {
  WorldScreen& w = screen();
  // False when there is no talk to hand the ticket to; otherwise the talk's own answer.
  return w.talk && w.talk->use_ticket(slot);
}

// ---- Event spawns and disposals ------------------------------------------------------------

namespace {

// The question and the answers of an event's spawn. A table whose walk fails on the way
// (an entry's id that does not read) answers as a table that holds no such event: no
// question, "Yes" and "No"; the log says why.
struct Challenge {
  // No line means the spawn asks nothing, which _spawn_clicked takes as leave to start the fight
  // directly.
  std::optional<std::string> line;
  std::pair<std::string, std::string> choices{"Yes", "No"};
};

Challenge challenge_of(std::int64_t event_id) {
  Challenge out;
  try {
    out.line = rules::events::challenge_line(Json(event_id));
    if (out.line) out.choices = rules::events::challenge_choices(Json(event_id));
  } catch (const std::exception& e) {
    log()->warn("event {}: the event table does not read ({}); its spawn asks nothing", event_id, e.what());
    // The line may already be set when reading the choices throws, so the whole answer is reset;
    // otherwise a question would remain with the default answers.
    out = Challenge{};
  }
  return out;
}

}  // namespace

bool ItemPrompts::confirm_spawn(std::int64_t event_id, std::int64_t spawn_id, const std::string& name) {
  WorldScreen& w = screen();
  const Challenge asked = challenge_of(event_id);
  // False tells the caller that no question was put, either because the event has none or because
  // a battle or a dialog is in the way.
  if (!asked.line || w.battle || w.dialog) return false;
  const auto& [yes, no] = asked.choices;
  return _ask_box(client::world::dialog::escape_markup(name), *asked.line,
                  {Json{{"label", "#G" + yes + "#E"}, {"spawn_fight", Json::array({event_id, spawn_id})}},
                   Json{{"label", "#Y" + no + "#E"}}},
                  true);
}

void ItemPrompts::_spawn_clicked(const cw::npc::WorldNPC& spawn) {
  // A spawn without data is passed on as id 0 with an empty name.
  _spawn_clicked(spawn.d ? spawn.d->npc_id : 0, spawn.d ? spawn.d->name : std::string());
}

void ItemPrompts::_spawn_clicked(std::int64_t spawn_id, const std::string& name) {
  WorldScreen& w = screen();
  const auto it = w._spawn_events.find(spawn_id);
  // A spawn that is not in the map gets event id 0 and goes through the same steps.
  const std::int64_t event_id = it == w._spawn_events.end() ? 0 : it->second;
  bool prize = false;
  try {
    const auto record = rules::events::event_by_id(Json(event_id));
    // If the event does not read, prize stays false, so a follower is refused as for an ordinary
    // spawn.
    prize = record && rules::events::is_prize(*record);
  } catch (const std::exception& e) {
    log()->warn("event {} does not read: {}", event_id, e.what());
  }
  // Followers may click prizes themselves; any other spawn is left to the leader.
  if (!prize && w.follower.on()) {
    w.toast_.show(talk::LEADER_ONLY_LINE);
    return;
  }
  // Events with a question go through the box, and the function ends here even if the box could
  // not open. The rest go straight to the fight.
  if (challenge_of(event_id).line) {
    confirm_spawn(event_id, spawn_id, name);
    return;
  }
  if (w.app->audio) w.app->audio->play_effect("Button02");
  // The walking target is dropped before the fight is asked for, so the character does not keep
  // heading for an earlier click.
  w._clear_target();
  if (w.talk && w.talk->link) w.talk->link->event_fight(event_id, spawn_id);
}

void ItemPrompts::_confirm_dispose(const std::string& words) {
  WorldScreen& w = screen();
  const net::Session* s = w.app->session ? w.app->session->real() : nullptr;
  if (!s || !s->dispose_pending || w.battle || w.dialog) return;
  // Slot and quantity are copied out of the pending request, so the choice keeps these values even
  // if the session's request changes while the box is open.
  const auto [slot, qty] = *s->dispose_pending;
  // The type is noted as the box opens, or null if the slot is already empty, and goes with the
  // confirmation.
  const auto held = _held_type(slot);
  _ask_box("Throw away", client::world::dialog::escape_markup(words),
           {Json{{"label", "#GYes#E"},
                 {"dispose_go", Json{{"slot", slot}, {"qty", qty}}},
                 {"item_type", held ? Json(*held) : Json()}},
            Json{{"label", "No"}}},
           true);
}

}  // namespace ks2::client::screens::world
