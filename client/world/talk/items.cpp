// Item use and store choices (mall purchases, confirmed disposals, shape and medal items,
// bag-slot uses, an NPC taking an item, spot-teleport pages, store items, containers,
// scrolls), and lottery, event and teleport choices (gambles, tickets, timed events,
// event spawns, teleports and the gamble's follow-up page).
#include "client/ui/dialog/box.h"
#include "client/ui/window.h"
#include "client/world/talk/page_log.h"
#include "client/world/talk/talk.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/items/chests.h"
#include "rules/items/grants.h"

namespace ks2::client::world::talk {

namespace {

// A list member of a choice value as an integer.
std::int64_t member_int(const Json& list, std::size_t i, std::string_view key) {
  return rules::table_value::require_integer_part(list[i], key);
}

// The value of `key` as a list of exactly `n` integers.
std::vector<std::int64_t> tuple_of(const Json& record, std::string_view key, std::size_t n) {
  // A missing key throws in at(), and a value of the wrong shape throws below, so callers may
  // index the result up to n - 1 without further checks.
  const Json& v = record.at(std::string(key));
  if (!v.is_array() || v.size() != n) {
    throw core::ValueError(std::string(key) + ": not " + std::to_string(n) + " values: " + v.dump());
  }
  std::vector<std::int64_t> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(member_int(v, i, key));
  return out;
}

}  // namespace

// Fills the table of choice handlers, keyed by the member that marks a choice. Handlers that spend
// a bag item compare the slot with the item the box was opened for before they send, because the
// bag can change while the box is up.
void NpcTalk::install_items() {
  families_["mall_buy"] = [this](const Json& r) {
    const Json& buy = r.at("mall_buy");
    // The shape is checked before the box closes, so a malformed purchase throws with the page
    // still standing.
    if (!buy.is_object()) throw core::ValueError("mall_buy: not a purchase: " + buy.dump());
    _close_dialog();
    host_.play_effect(CLICK);
    host_.ask_mall_count(buy);
  };
  families_["dispose_go"] = [this](const Json& r) {
    const Json& go = r.at("dispose_go");
    const std::int64_t slot = int_of(go, "slot"), qty = int_of(go, "qty");
    _close_dialog();
    // The box is already closed here, so a slot that changed meanwhile ends the flow without a
    // sound or a request.
    if (!still_held(r, slot, "throw-away")) return;
    host_.play_effect(CLICK);
    item_link_.dispose(slot, qty, true);
  };
  families_["shape_use"] = [this](const Json& r) {
    // The handler reads either of two members: a record without shape_use is taken as a Hero
    // Medal, and its slot comes from hero_medal_use.
    const std::int64_t slot = int_of(r, present(r, "shape_use") ? "shape_use" : "hero_medal_use");
    _close_dialog();
    if (!still_held(r, slot, present(r, "shape_use") ? "shape potion" : "Hero Medal")) return;
    host_.play_effect(CLICK);
    item_link_.use_item(slot);
  };
  families_["item_use"] = [this](const Json& r) {
    _close_dialog();
    host_.play_effect(CLICK);
    const std::int64_t slot = int_of(r, "item_use");
    const auto bag = item_link_.bag();
    const auto held = bag.find(slot);
    // The box went up for the item the slot held then: a slot emptied or refilled since
    // sends nothing.
    const Json& wanted = present(r, "item_type") ? r.at("item_type") : Json();
    // A record that names no item type sends nothing either, since there is nothing to compare the
    // slot with.
    if (held == bag.end() || wanted.is_null() || wanted != Json(held->second)) return;
    // The second argument is the pet the item is meant for, or 0 when the choice names none.
    item_link_.use_item(slot, present(r, "pet_uid") ? int_of(r, "pet_uid") : 0);
  };
  families_["use_item"] = [this](const Json& r) { use_wanted(r); };
  families_["windseeker_page"] = [this](const Json& r) {
    const auto t = tuple_of(r, "windseeker_page", 3);
    _close_dialog();
    host_.confirm_windseeker(t[0], t[1], t[2]);
  };
  families_["windseeker_pick"] = [this](const Json& r) {
    const auto t = tuple_of(r, "windseeker_pick", 3);
    _close_dialog();
    host_.play_effect(CLICK);
    // A pick starts without a page of spots, while windseeker_spot_page passes the page as its
    // fourth figure.
    host_.confirm_windseeker_spot(t[0], t[1], t[2], std::nullopt);
  };
  families_["windseeker_spot_page"] = [this](const Json& r) {
    const auto t = tuple_of(r, "windseeker_spot_page", 4);
    _close_dialog();
    host_.confirm_windseeker_spot(t[0], t[1], t[2], t[3]);
  };
  families_["windseeker_spot"] = [this](const Json& r) {
    const auto t = tuple_of(r, "windseeker_spot", 3);
    _close_dialog();
    // The target names spot `spot` of Hurricane n only while the spot is 1 to 99 and the
    // packed figure stays within 32 bits.
    if (t[1] < 0 || t[1] >= WINDSEEKER_N_LIMIT || t[2] < 1 || t[2] >= rules::items::WINDSEEKER_SPOT_BASE) {
      core::log::get("ks2.talk")
          ->warn("Windseeker spot {} of Hurricane {} cannot be named; nothing sent", t[2], t[1]);
      return;
    }
    if (!still_held(r, t[0], "Windseeker")) return;
    host_.play_effect(CLICK);
    item_link_.use_item(t[0], rules::items::windseeker_target(t[1], t[2]));
  };
  // Builds one handler for choices that carry a slot and a target. The key is kept as a view, so
  // it must outlive the handler, as the string literals below do.
  const auto slot_and_target = [this](std::string_view key) {
    return [this, key](const Json& r) {
      const auto t = tuple_of(r, key, 2);
      _close_dialog();
      if (!still_held(r, t[0], key)) return;
      host_.play_effect(CLICK);
      item_link_.use_item(t[0], t[1]);
    };
  };
  families_["medal_pick"] = slot_and_target("medal_pick");
  families_["container_pick"] = slot_and_target("container_pick");
  families_["store_pick"] = [this](const Json& r) { store_pick(r); };
  families_["store_bank"] = [this](const Json& r) {
    const Json& v = r.at("store_bank");
    // tuple_of does not fit here because the second member is a word naming the bank job, not a
    // number.
    if (!v.is_array() || v.size() != 2) throw core::ValueError("store_bank: not a pair: " + v.dump());
    const std::int64_t slot = member_int(v, 0, "store_bank");
    const std::string job = v[1].is_string() ? v[1].get<std::string>() : v[1].dump();
    _close_dialog();
    if (!still_held(r, slot, "store's bank")) return;
    // The bank job starts only when the use of the store item was accepted for sending. The 0
    // below stands where a teller's NPC id would go.
    if (!item_link_.use_item(slot, rules::items::CONVENIENCE_BANK)) return;
    host_.play_effect(CLICK);
    host_.bank_start(job, 0);
  };
  families_["scroll_use"] = [this](const Json& r) {
    const std::int64_t slot = int_of(r, "scroll_use");
    _close_dialog();
    if (!still_held(r, slot, "winged scroll")) return;
    host_.play_effect(CLICK);
    item_link_.use_item(slot);
  };

  // Lottery, events and teleports.
  families_["spawn_fight"] = [this](const Json& r) {
    const auto t = tuple_of(r, "spawn_fight", 2);
    _close_dialog();
    host_.play_effect(CLICK);
    // The walk goal is dropped before the fight is asked for, so the player does not keep walking
    // towards it.
    host_.clear_target();
    item_link_.event_fight(t[0], t[1]);
  };
  families_["gamble"] = [this](const Json& r) {
    // The NPC is copied now because show_lottery sets a page without one.
    const NPCRef npc = pages_.npc();
    const std::int64_t stake = int_of(r, "gamble");
    host_.play_effect(CLICK);
    item_link_.gamble(stake, npc ? npc->npc_id : 0);
    // Pages left from an earlier gamble are dropped first, so they cannot follow this one when it
    // names none of its own.
    answers_.gamble_ctx().drop();
    if (npc && (is_set(r, "win_goto") || is_set(r, "lose_goto"))) {
      answers_.gamble_ctx().hold(
          GambleContext{npc, present(r, "win_goto") ? std::optional<Json>(r.at("win_goto")) : std::nullopt,
                        present(r, "lose_goto") ? std::optional<Json>(r.at("lose_goto")) : std::nullopt});
    }
    if (!show_lottery(GAMBLE_SLOT, GAMBLE_TITLE)) {
      core::log::get("ks2.talk")->info("the lottery box is not built yet: the gamble's roll is not shown");
      // The stake is already sent at this point. Without a box to finish, gamble_follow_up would
      // never use the context, so it is dropped.
      answers_.gamble_ctx().drop();
      _close_dialog();
    }
  };
  families_["lottery_open"] = [this](const Json& r) {
    const std::int64_t slot = int_of(r, "lottery_open");
    host_.play_effect(CLICK);
    host_.open_ticket(slot);
  };
  families_["lottery_next"] = [this](const Json&) { lottery_next(); };
  families_["teleport_refused"] = [this](const Json&) {
    _close_dialog();
    host_.notice(TELEPORT_LEADER_LINE);
  };
  families_["event"] = [this](const Json& r) { timed_event(r); };
  families_["teleport"] = [this](const Json& r) {
    const Json& spot = r.at("teleport");
    _close_dialog();
    host_.request_teleport(spot);
  };
}

bool NpcTalk::still_held(const Json& r, std::int64_t slot, std::string_view what) const {
  // A choice without an item_type gives null here, which fails the integer test below, so such a
  // choice never counts as held.
  const Json& wanted = present(r, "item_type") ? r.at("item_type") : Json();
  const auto bag = item_link_.bag();
  const auto held = bag.find(slot);
  // Both the slot and the type must match. If the box was opened for item 500 in slot 3 and slot 3
  // now holds 501, the answer is false, even if 500 lies in another slot.
  if (held != bag.end() && (wanted.is_number_integer() || wanted.is_number_unsigned()) &&
      wanted.get<std::int64_t>() == held->second) {
    return true;
  }
  page_log().info("{}: bag slot {} no longer holds item {} ({}); nothing sent", what, slot, wanted.dump(),
                  held == bag.end() ? std::string("empty") : "holds " + std::to_string(held->second));
  return false;
}

void NpcTalk::use_wanted(const Json& r) {
  const Json& v = r.at("use_item");
  std::vector<std::int64_t> want;
  // The choice may name one item type or a list of types that serve equally well.
  if (v.is_array()) {
    for (std::size_t i = 0; i < v.size(); ++i) want.push_back(member_int(v, i, "use_item"));
  } else {
    want.push_back(int_of(r, "use_item"));
  }
  // The NPC is copied before the box closes, as it is needed afterwards for the target and the
  // Messenger.
  const NPCRef npc = pages_.npc();
  _close_dialog();
  std::optional<std::int64_t> slot;
  for (const auto& [s, type] : item_link_.bag()) {  // ascending slots: the lowest wins
    // The bag's order decides, not the list's. With types 7 and 5 wanted, 5 in slot 2 and 7 in
    // slot 4, slot 2 is used.
    if (std::find(want.begin(), want.end(), type) != want.end()) {
      slot = s;
      break;
    }
  }
  if (!slot) {
    host_.notice(NONE_OF_THAT_LINE);
    return;
  }
  host_.play_effect(CLICK);
  // An explicit use_pick is the target if set, then the NPC of the page, then 0 when the box had
  // no NPC.
  const std::int64_t target = is_set(r, "use_pick") ? int_of(r, "use_pick") : npc ? npc->npc_id : 0;
  // The Messenger and the time are noted before the item is sent, so they are in place when an
  // answer arrives.
  if (npc && npc->npc_id == MESSENGER_NPC) answers_.rumor_give_npc().hold(std::pair{npc, _now_s()});
  item_link_.use_item(*slot, target);
}

void NpcTalk::store_pick(const Json& r) {
  const auto t = tuple_of(r, "store_pick", 2);
  const std::int64_t slot = t[0], pick = t[1];
  _close_dialog();
  if (!still_held(r, slot, "convenience store")) return;
  // The bank pick only opens a second box here. The item itself is used later, by the store_bank
  // choice of that box.
  if (pick == rules::items::CONVENIENCE_BANK) {
    host_.store_bank_box(slot, int_of(r, "item_type"));
    return;
  }
  std::optional<std::int64_t> shop;
  std::string name;
  // Two tables share the pick as their key: this one gives the shop to open, and the next gives
  // the window's title.
  for (const auto& [p, s] : rules::items::CONVENIENCE_SHOPS) {
    if (p == pick) shop = s;
  }
  for (const auto& [p, n] : rules::items::CONVENIENCE_PICKS) {
    if (p == pick) name = n;
  }
  // A pick without a shop sends nothing, and a use that was not sent opens no window.
  if (!shop || !item_link_.use_item(slot, pick)) return;
  host_.play_effect(CLICK);
  ui::Window* window = host_.open_window("buy");
  if (!window) return;
  if (auto* buy = dynamic_cast<ui::NpcWindow*>(window)) {
    ui::NpcService s{0, name};
    s.shop = *shop;
    buy->open_for(s);
  }
}

bool NpcTalk::show_lottery(std::int64_t slot, std::string_view title) {
  auto box = host_.make_lottery_box(slot, title);
  // The plain pointer reads the choices before the box is moved into the pages. A host that builds
  // no lottery box, or another kind of box, gives false and leaves the current page as it was.
  auto* lottery = dynamic_cast<LotteryBox*>(box.get());
  if (!lottery) return false;
  pages_.set_page(nullptr, {}, lottery->choices(), {});
  pages_.show(std::move(box));
  return true;
}

void NpcTalk::lottery_next() {
  auto* box = dynamic_cast<LotteryBox*>(pages_.box());
  if (!box) return;
  // Read before next() changes it. Only the pick that brings out the last row goes from not done
  // to done, so further picks do not claim the ticket again.
  const bool was_done = box->done();
  if (box->next()) {
    host_.play_effect(CLICK);
    pages_.set_choices(box->choices());
    // A refused ticket is never claimed, and the jingle needs a win on top of the claim.
    if (box->done() && !was_done && box->answer() && box->tier() != LOTTERY_REFUSED) {
      item_link_.claim_ticket(box->slot());
      if (box->won()) host_.obtained_item();
    }
  }
  // This runs even when next() refused because the answer has not landed.
  box->clear_result();
}

void NpcTalk::timed_event(const Json& r) {
  std::string key;
  std::int64_t action = EVENT_CLOSE;
  // The order matters when a choice carries several of these members: entering wins over opening,
  // and opening over closing.
  for (const auto& [name, code] : {std::pair{"event_enter", EVENT_ENTER}, std::pair{"event_open", EVENT_OPEN},
                                   std::pair{"event_close", EVENT_CLOSE}}) {
    if (is_set(r, name)) {
      const Json& v = r.at(name);
      key = v.is_string() ? v.get<std::string>() : v.dump();
      action = code;
      break;
    }
  }
  const auto state = item_link_.event_state(key);
  if (!state) {
    host_.notice(EVENT_UNKNOWN_LINE);
  } else if (action == EVENT_ENTER && host_.following()) {
    host_.notice(EVENT_LEADER_LINE);
  } else {
    item_link_.event_request(int_of(*state, "id"), action);  // a state without an id is a fault of the push
  }
  _close_dialog();
}

bool NpcTalk::gamble_follow_up() {
  auto* box = dynamic_cast<LotteryBox*>(pages_.box());
  // False leaves the context held, so this can be asked again until the box is done. Without a
  // held gamble or a lottery box on screen it is false as well.
  if (!answers_.gamble_ctx() || !box || !box->done()) return false;
  // The context is taken out before a page opens, so one gamble leads to one follow-up.
  const GambleContext ctx = *answers_.gamble_ctx().take();
  std::optional<Json> page;
  // A refused gamble counts as neither won nor lost. It has no page, so the box just closes, and
  // the result is still true because the choice was handled.
  if (box->tier() != LOTTERY_REFUSED) page = box->won() ? ctx.win_goto : ctx.lose_goto;
  if (page && !page->is_null()) {
    _open_node(ctx.npc, page->is_string() ? page->get<std::string>() : page->dump());
  } else {
    _close_dialog();
  }
  return true;
}

}  // namespace ks2::client::world::talk
