// The choice dispatch: a picked line's record, its keys tested in one fixed order.
#include "client/ui/dialog/box.h"
#include "client/world/talk/page_log.h"
#include "client/world/talk/talk.h"
#include "core/error.h"
#include "core/log.h"
#include "core/random.h"
#include "rules/quests/definitions.h"
#include "rules/quests/kinds.h"

namespace ks2::client::world::talk {

namespace {

// Runs what a picked dialogue line asks for. _dialog_picked copies the line's record and hands it
// to pick, which passes it through a chain of steps; a step that returns true has dealt with the
// record and ends the chain. Quest steps, the heal and the hand-over do not end it, so one line
// can accept a quest, heal and then open a page. Work kept elsewhere goes by name through family
// to the handlers in families_. The failure flag from _take_quest_choice reaches
// _follow_page_link, the last step.
std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.talk");
  return l;
}

// A page key: text, or a whole number written as a number.
std::string page_key(const Json& v, std::string_view what) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  // Anything else, such as 1.5, true or a list, throws with the record key named in the message;
  // _dialog_picked catches it and closes the box.
  throw core::ValueError(std::string(what) + ": not a page key: " + v.dump());
}

// A string comes back without the quotes that dump would put around it; a number 5 becomes "5".
std::string text_of(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// The value is copied out, so it can outlive the record, as a fight's outcome keys must.
std::optional<Json> optional_of(const Json& record, std::string_view key) {
  if (!present(record, key)) return std::nullopt;
  return record.at(std::string(key));
}

}  // namespace

// An index outside the choice list yields an empty record: no key matches, so pick runs through to
// _follow_page_link, which closes the box unless a gamble follow-up takes over.
void NpcTalk::_dialog_picked(int index) {
  // A copy: the handlers replace the choice list.
  const Json record = index >= 0 && static_cast<std::size_t>(index) < pages_.choices().size()
                          ? pages_.choices()[static_cast<std::size_t>(index)]
                          : Json::object();
  // The record comes from the NPC file, so a malformed value can throw anywhere below. Catching it
  // here costs the player only the box; steps that ran before the throw are not undone.
  try {
    pick(record);
  } catch (const std::exception& e) {
    page_log().warn("a choice of NPC {} does not read ({}); the talk box closes: {}", npc_id(), record.dump(),
                    e.what());
    _close_dialog();
  }
}

void NpcTalk::family(std::string_view name, const Json& record) {
  // An entry that holds an empty handler counts as missing, since calling it would throw. The
  // route that asked still returns true, so no later step of pick sees the record.
  if (const auto it = families_.find(name); it != families_.end() && it->second) {
    it->second(record);
    return;
  }
  page_log().info("the '{}' choice is not built yet; the talk box closes", name);
  _close_dialog();
}

void NpcTalk::pick(const Json& r) {
  const auto has = [&r](std::string_view k) { return present(r, k); };
  const auto set = [&r](std::string_view k) { return is_set(r, k); };

  // Social, pet and character choices.
  if (_route_social(r)) return;
  // A quest that must be done alone, asked for in a party: nothing of the record runs.
  if (_refuse_solo_in_party(r)) return;
  // A choice's own line (its notice, the page it leads to) tells of success: it shows only
  // when what the choice asked for can happen. Otherwise the player is told why not.
  const bool failed = _take_quest_choice(r);
  // Tested after the quest steps, which have already run by now, but before the heal and the
  // hand-over, which a refused solo fight therefore skips. With solo_goto the refusal is a page of
  // its own; without it, a closed box and a notice.
  if (has("start_fight") && set("solo") && pages_.link().in_party()) {
    if (set("solo_goto")) {
      _open_node(pages_.npc(), page_key(r["solo_goto"], "solo_goto"));
    } else {
      _close_dialog();
      host_.notice(LEAVE_PARTY_LINE);
    }
    return;
  }
  _heal_and_give(r);
  // Services, windows and guild; item use and stores; lottery, events and teleports; the
  // social and character choices that rank below the services.
  if (_route_service(r)) return;
  // Fights.
  if (_start_fight(r)) return;
  // The page link: not to a page that tells of what did not happen.
  _follow_page_link(r, failed);
}

// The first matching key wins and the record goes no further, so a line with both marry and
// accept_quest reaches only the wedding handler.
bool NpcTalk::_route_social(const Json& r) {
  const auto has = [&r](std::string_view k) { return present(r, k); };
  const auto set = [&r](std::string_view k) { return is_set(r, k); };
  const auto to = [this, &r](std::string_view name) {
    family(name, r);
    return true;
  };
  if (set("survival_start") || has("survival_action")) return to("survival");
  if (has("divorce")) return to("divorce");
  if (set("marry") || set("celebrate")) return to("wedding");
  if (has("rumor_vote")) return to("rumor_vote");
  if (set("rumor_then")) return to("rumor_then");
  if (has("trade_answer")) return to("trade_answer");
  if (has("pet_stone")) return to("pet_stone");
  return false;
}

bool NpcTalk::_refuse_solo_in_party(const Json& r) {
  const auto has = [&r](std::string_view k) { return present(r, k); };
  if (pages_.link().in_party()) {
    // A line may carry both keys, so each is looked up in turn. A quest id with no definition is
    // not refused here and goes on to rules_.accept or rules_.advance.
    for (const std::string_view key : {"accept_quest", "advance_quest"}) {
      if (!has(key)) continue;
      const auto def = rules::quests::quest_def(int_of(r, key));
      if (def && rules::quests::is_solo(*def)) {
        _close_dialog();
        host_.notice(rules::quests::SOLO_LINE, QUEST_NOTICE_HOLD);
        return true;
      }
    }
  }
  return false;
}

// Returns whether anything the line asked for cannot happen. A refused accept does not stop the
// advance from being tried, so a line with both can bring up both refusal notices.
bool NpcTalk::_take_quest_choice(const Json& r) {
  const auto has = [&r](std::string_view k) { return present(r, k); };
  const auto set = [&r](std::string_view k) { return is_set(r, k); };
  bool failed = false;
  if (has("accept_quest") && !rules_.accept(int_of(r, "accept_quest"))) {
    failed = true;
    host_.notice(QUEST_NOT_TAKEN_LINE, QUEST_NOTICE_HOLD);
  }
  // A line without an answer passes 0 as the answer.
  if (has("advance_quest") &&
      !rules_.advance(int_of(r, "advance_quest"), set("answer") ? int_of(r, "answer") : 0)) {
    failed = true;
    host_.notice(QUEST_NOT_ADVANCED_LINE, QUEST_NOTICE_HOLD);
  }
  // Offline, the heal or hand-over would send nothing, so the line's own success notice is held
  // back and its page link is not followed. _heal_and_give tells the player about the heal.
  if ((set("heal") || has("give_item")) && !pages_.link().connected()) failed = true;
  if (set("notice") && !failed) {
    host_.notice(text_of(r["notice"]), QUEST_NOTICE_HOLD);
  }
  // Logged only when the whole line succeeded: an accept that was taken beside a refused advance
  // leaves no entry.
  if (has("accept_quest") && !failed) {
    // A quest taken is logged, named as the quest table names it; the box shows only the
    // line's own notice.
    const std::int64_t quest = int_of(r, "accept_quest");
    const auto def = rules::quests::quest_def(quest);
    const std::string name = def && def->is_object() && def->contains("name") && (*def)["name"].is_string()
                                 ? (*def)["name"].get<std::string>()
                                 : "quest " + std::to_string(quest);
    log()->info("NPC {}: quest {} taken ({})", npc_id(), quest, name);
  }
  return failed;
}

void NpcTalk::_heal_and_give(const Json& r) {
  const auto has = [&r](std::string_view k) { return present(r, k); };
  const auto set = [&r](std::string_view k) { return is_set(r, k); };
  if (set("heal") && !pages_.link().connected()) {
    log()->info("NPC {}: a heal was asked for while not connected", npc_id());
    host_.notice(HEAL_OFFLINE_LINE);
  } else if (set("heal")) {
    quest_link_.request_heal(set("heal_party"));
    // The request is already sent and the sparkle is only decoration. An exception let through
    // here would reach _dialog_picked, close the box and skip the hand-over and the page link.
    try {
      host_.heal_effect();
    } catch (const std::exception& e) {
      log()->debug("the heal sparkle cannot be shown: {}", e.what());
    }
  }
  if (has("give_item")) _give_item(r["give_item"]);
}

// The order of tests is the priority between keys that share a record. Where several keys lead to
// one family, the handler gets the whole record and can tell them apart by it.
bool NpcTalk::_route_service(const Json& r) {
  const auto has = [&r](std::string_view k) { return present(r, k); };
  const auto set = [&r](std::string_view k) { return is_set(r, k); };
  const auto to = [this, &r](std::string_view name) {
    family(name, r);
    return true;
  };
  // Services, windows and guild.
  if (set("give_window")) return to("give_window");
  if (set("sell")) return to("sell");
  if (set("dispose")) return to("dispose");
  if (set("holy_roll") || set("holy_clean") || set("holy_rainbow") || set("holy_upgrade")) return to("holy");
  if (set("forge_reforge")) return to("forge_reforge");
  if (set("guild_join")) return to("guild_join");
  if (set("rename")) return to("rename");
  if (set("guild_found")) return to("guild_found");
  if (set("guild_hq")) return to("guild_hq");
  if (set("war_register") || set("war_enter") || set("war_arena") || set("war_leave")) return to("guild_war");
  if (set("guild_challenge") || set("guild_god_fight") || set("guild_bless")) return to("guild_gods");
  if (set("guild_raise")) return to("guild_raise");
  if (set("guild_mines")) return to("guild_mines");
  if (set("guild_quest") || set("guild_quest_drop")) return to("guild_quest");
  if (set("guild_manage")) return to("guild_manage");
  if (set("bank")) return to("bank");
  // Looked up here rather than through family, which would close the box when there is no handler.
  // Without a return, the tests below still run, so the same line can also follow its goto.
  if (set("dom_double")) {
    // Acts and lets the tests go on.
    if (const auto it = families_.find("dom_double"); it != families_.end() && it->second) {
      it->second(r);
    } else {
      log()->info("the 'dom_double' choice is not built yet");
    }
  }
  if (set("ingot_buy")) return to("ingot_buy");
  if (set("guild_donate")) return to("guild_donate");
  if (has("gems")) return to("gems");
  if (has("shop")) return to("shop");

  // Item use and stores (the quest quit among them).
  if (has("mall_buy")) return to("mall_buy");
  if (has("dispose_go")) return to("dispose_go");
  if (has("quest_give_up")) return to("quest_give_up");
  if (has("quest_quit")) {
    const std::int64_t quest = int_of(r, "quest_quit");
    _close_dialog();
    host_.play_effect(CLICK);
    quest_link_.quit_quest(quest);
    return true;
  }
  if (has("spawn_fight")) return to("spawn_fight");
  if (has("shape_use") || has("hero_medal_use")) return to("shape_use");
  if (has("item_use")) return to("item_use");
  if (has("use_item")) return to("use_item");
  if (has("windseeker_page")) return to("windseeker_page");
  if (has("windseeker_pick")) return to("windseeker_pick");
  if (has("windseeker_spot_page")) return to("windseeker_spot_page");
  if (has("windseeker_spot")) return to("windseeker_spot");
  if (has("medal_pick")) return to("medal_pick");
  if (has("store_pick")) return to("store_pick");
  if (has("store_bank")) return to("store_bank");
  if (has("container_pick")) return to("container_pick");
  if (has("scroll_use")) return to("scroll_use");

  // Lottery, events and teleports.
  if (has("gamble")) return to("gamble");
  if (has("lottery_open")) return to("lottery_open");
  if (set("lottery_next")) return to("lottery_next");
  // A follower is refused before the event keys are tested, so an event line that also carries
  // teleport is refused too. For anyone else the event test comes first, and a record with both
  // goes to event, not to teleport.
  if (has("teleport") && host_.following()) return to("teleport_refused");
  if (set("event_enter") || set("event_open") || set("event_close")) return to("event");
  if (has("teleport")) return to("teleport");

  // Social and character choices that rank below the services.
  if (set("enlist")) return to("enlist");
  if (has("redeem")) return to("redeem");
  if (set("unmute")) return to("unmute");
  if (has("forge_join")) return to("forge_join");
  if (set("forge_craft")) return to("forge_craft");
  if (set("pet_defile")) return to("pet_defile");
  if (set("pet_reborn")) return to("pet_reborn");
  if (set("delete_character")) return to("delete_character");
  if (has("reborn")) return to("reborn");
  return false;
}

bool NpcTalk::_start_fight(const Json& r) {
  const auto has = [&r](std::string_view k) { return present(r, k); };
  // Tested before the connection, so a follower who is offline is told that the leader must start
  // the fight.
  if (has("start_fight") && host_.following()) {
    _close_dialog();
    host_.notice(LEADER_ONLY_LINE);
    return true;
  }
  if (has("start_fight") && !pages_.link().connected()) {
    log()->info("NPC {}: fight {} asked for while not connected", npc_id(), int_of(r, "start_fight"));
    _close_dialog();
    host_.notice(FIGHT_OFFLINE_LINE);
    return true;
  }
  if (has("start_fight")) {
    // Built while the page is still open, because closing it clears the speaker that the context
    // copies.
    FightContext ctx{pages_.npc(), int_of(r, "start_fight"), optional_of(r, "win_advance_quest"),
                     optional_of(r, "win_goto"), optional_of(r, "lose_goto")};
    // The id is read before ctx is moved from. The context is held before the request goes out, so
    // it is in place by the time an answer can arrive.
    const std::int64_t fight = ctx.fight;
    answers_.fight_ctx().hold(std::move(ctx));
    _close_dialog();
    quest_link_.request_fight(fight);
    return true;
  }
  return false;
}

void NpcTalk::_follow_page_link(const Json& r, bool failed) {
  const auto set = [&r](std::string_view k) { return is_set(r, k); };
  // A failed line closes the box even when it has a goto.
  if (failed) {
    _close_dialog();
    return;
  }
  std::optional<std::string> key;
  if (set("goto")) {
    key = page_key(r["goto"], "goto");
  } else if (set("goto_random")) {
    // goto is preferred when both keys are set. For a list of three pages the bounds drawn from
    // are 0 and 2; the chosen entry may be text or a whole number, as for goto.
    const Json& pages = r["goto_random"];
    if (!pages.is_array()) throw core::ValueError("goto_random: not a list of page keys: " + pages.dump());
    const auto n = static_cast<std::int64_t>(pages.size());
    key = page_key(pages[static_cast<std::size_t>(core::shared_rng().integers(0, n - 1))], "goto_random");
  }
  if (key) {
    _open_node(pages_.npc(), *key);
    return;
  }
  // Reached only by a line that links to no page; a follow-up that takes over keeps the box from
  // being closed here.
  if (gamble_follow_up()) return;
  _close_dialog();
}

}  // namespace ks2::client::world::talk
