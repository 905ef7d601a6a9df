// The fight desk: the battle scene's entry, its frames and its end.
#include "client/screens/world/desks/fight.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/audio.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/pet_page.h"
#include "client/ui/window.h"
#include "client/world/battle/texts.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "client/world/talk/talk.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {

auto logger() {
  return core::log::get("ks2.world");
}

constexpr std::array TAKERS{net::session::Taker::Fight};

}  // namespace

using net::session::FightKind;

std::span<const net::session::Taker> FightDesk::takers() const {
  return TAKERS;
}

bool FightDesk::take(net::session::Taker, double) {
  // The session said in the log why (its start found no room beside a flood).
  if (world_.link->take_fights_given_up() > 0) world_.sysmsg.say(NOT_KEPT_LINE, SYSMSG_YELLOW);
  for (auto& entry : world_.link->take_fight_events()) {
    if (entry.kind == FightKind::Watch) {
      if (entry.watch && !entry.asked) {
        // A seat at a fight the player never asked to watch: it would close his windows
        // (a running trade with them) for someone else's fight. The mark and the start
        // behind it are dropped.
        if (!std::exchange(unasked_logged_, true))
          logger()->warn(
              "a watch mark came that no watch or fight was asked for; it and the fight start "
              "behind it are dropped (and any such later)");
        watch_next = false;
        unasked_next_ = true;
        continue;
      }
      watch_next = entry.watch;
      unasked_next_ = false;
      // A mark of false while a watched fight is up: the server no longer seats us there
      // (its answer to our leave); the scene ends on it.
      if (!entry.watch && world_.battle && watching) feed_running(entry);
      continue;
    }
    // A watch mark goes with the start the server sends right behind it: any other fight
    // message first leaves it stale, and a start that names our character is our own fight.
    const bool marked = std::exchange(watch_next, false);
    const bool unasked = std::exchange(unasked_next_, false);
    const bool start = entry.kind == FightKind::Start;
    if (start) given_up_ = false;
    if (given_up_) continue;  // the given-up fight's (said when it was given up)
    if (marked && !start) logger()->info("a watch mark came with no fight start behind it; it is dropped");
    if (start) {
      const bool ours = std::any_of(entry.members.members.begin(), entry.members.members.end(),
                                    [&](const net::session::FightMember& m) {
                                      return m.type == proto::FIGHTER_CHARACTER &&
                                             static_cast<std::int64_t>(m.id) == world_.char_.id;
                                    });
      if (unasked && !ours) continue;  // the unasked watch's start (said with its mark)
      const bool spectate = marked && !ours;
      if (marked && ours)
        logger()->warn("a fight marked as watched names our character; it is fought, not watched");
      if (!world_.battle) {
        enter(entry.members, spectate);
      } else if (watching && ours) {
        // Our own fight never waits behind one we only watch: the watch ends and it opens.
        logger()->info("our own fight begins while we watch another; the watch ends");
        end_watch();
        enter(entry.members, false);
      } else if (spectate && !watching) {
        // A watch granted while we fight our own would open long after, on a fight over by
        // then: it is dropped, and the player may ask again once the fight is over.
        logger()->info("a watched fight's start came during our own fight; it is dropped");
      } else {
        // A party's next fight can start before this one's scene has closed: it opens when
        // the scene does, unless messages of this fight come after it (below).
        drop_held();  // a later start takes the place of the one held, and its messages
        pending = std::pair{std::move(entry.members), spectate};
      }
    } else if (world_.battle) {
      feed_running(entry);
    } else {
      world_.speech_boxes.fight_notice(entry);
    }
  }
  return true;
}

void FightDesk::feed_running(const net::session::FightEntry& entry) {
  // Past this fight's end a held start's fight speaks: the ended scene would drop its
  // rounds and its end, and that fight, opened after, would wait for them for ever.
  if (given_up_) return;
  if (pending && ended_) {
    hold_for_next(entry);
    return;
  }
  // A start held while this fight had not ended, and overtaken by this fight's own
  // messages, came from inside it: opened after its end it would be a fight no server
  // holds, so it is dropped. A start after the end (the party's next fight) waits on.
  if (pending && !ended_) {
    drop_held();  // what a start held past an earlier end was sent goes with it
    if (!std::exchange(overtaken_logged_, true))
      logger()->warn(
          "a fight start came inside the running fight and that fight's own messages followed it; "
          "it is dropped, not opened after the fight (and any such later in this fight)");
  }
  if (entry.kind == FightKind::End || entry.kind == FightKind::Watch) ended_ = true;
  world_.battle->feed(entry);
}

void FightDesk::hold_for_next(const net::session::FightEntry& entry) {
  const std::size_t cost = net::session::entry_bytes(entry);
  if (held_ended_) {
    // What the scene would still play after the end: kept while there is room.
    if (pending_feed_.fits(1, cost)) {
      pending_feed_.push(entry);
    } else if (!std::exchange(past_end_logged_, true)) {
      logger()->warn(
          "the fight held behind the running one sent more than can be kept after its end; "
          "the rest is dropped and its end kept (said once for this fight)");
    }
    return;
  }
  const bool end = entry.kind == FightKind::End || entry.kind == FightKind::Watch;
  // Room for the end is kept back: whatever came before it, the end is held.
  const net::session::FightEntry end_entry{.kind = FightKind::End};
  const bool room =
      end ? pending_feed_.fits(1, cost) : pending_feed_.fits(2, cost + net::session::entry_bytes(end_entry));
  if (!room) return give_up_held();
  pending_feed_.push(entry);
  if (end) held_ended_ = true;
}

void FightDesk::drop_held() {
  pending.reset();
  pending_feed_.clear();
  held_ended_ = false;
  past_end_logged_ = false;
}

void FightDesk::give_up_held() {
  logger()->warn(
      "the fight held behind the running one sent {} messages ({} bytes) and more before its end; it is "
      "given up, not opened half kept, and what it sends up to the next fight start is dropped",
      pending_feed_.size(), pending_feed_.bytes());
  world_.sysmsg.say(GIVEN_UP_LINE, SYSMSG_YELLOW);
  drop_held();
  given_up_ = true;
}

void FightDesk::enter(const net::session::FightMembers& start, bool spectate) {
  world_.wipe.reset();  // a running zone dissolve ends at once
  world_._wipe_new.reset();
  const auto& make = battle_maker();
  if (!make) {
    logger()->warn("a fight started (background {}, {} fighters) but this build has no battle scene",
                   start.head, start.members.size());
    return;
  }
  gfx::Surface snapshot = gfx::make_surface({world_.fw, world_.fh}, false);
  world_._draw_world(snapshot.get());
  world_.battle = make(*world_.app, world_.char_, start.head, start.members, std::move(snapshot),
                       world_.hud.get(), spectate, &world_.speech_boxes.layer);
  if (!world_.battle) return;
  watching = spectate;
  ended_ = false;
  overtaken_logged_ = false;
  against_players = !spectate && std::any_of(start.members.begin(), start.members.end(), [](const auto& m) {
    return m.type == proto::FIGHTER_CHARACTER && m.slot >= 10;
  });
  logger()->info("the fight begins: {} fighters{}", start.members.size(), spectate ? ", watched" : "");
  world_.link->hold_spoils();
  world_.battle->set_open_window([this](const std::string& face) { open_resistance(face); });
  if (world_.windows) world_.windows->close_all();
  if (world_.hud) world_.hud->cancel_press();
  // The click modes end through their own exits (the flag pick stays open).
  world_.modes.leave_all();
  world_._set_pointer("default");
  world_._clear_target();
  world_._mouse_held = false;
  if (world_.marker) world_.marker->release();
  // A member that follows its leader starts the fight on the leader's spot, here and on
  // the server.
  if (world_.follower.on()) world_.follower.snap_to_leader("combat");
  if (const auto track = rules::zones::battle_music_for_map(world_.map_stem)) {
    if (auto* audio = world_.app->audio ? world_.app->audio->layer() : nullptr) audio->play_music(*track);
  }
}

void FightDesk::frame(double dt) {
  world_.battle->update(dt);
  if (world_.battle->wants_world_frame()) {
    // A lost fight moves the character first, so the exit wipe reveals where it wakes.
    if (world_.battle->result_mode() == END_DEFEAT) world_.desks->exits.relocate(false);
    gfx::Surface shot = gfx::make_surface({world_.fw, world_.fh}, false);
    world_._draw_world(shot.get());
    world_.battle->provide_world_frame(std::move(shot));
  }
  if (world_.battle->finished()) finish();
}

void FightDesk::finish() {
  const std::optional<net::session::FightEnd> end =
      world_.battle ? world_.battle->end_record() : std::nullopt;
  const std::vector<std::string> captured =
      world_.battle ? world_.battle->captured() : std::vector<std::string>{};
  world_.battle.reset();
  world_.link->release_spoils();
  if (auto* audio = world_.app->audio ? world_.app->audio->layer() : nullptr) {
    const auto track = world_._zone_music();
    audio->play_music(track ? std::optional<std::string_view>(*track) : std::nullopt);
  }
  for (const auto& name : captured) world_.sysmsg.capture(name);
  const std::int64_t mode = end ? end->mode : 0;
  // A duel pays nothing: its result is the line that stays after the banner.
  const bool duel = std::exchange(against_players, false);
  if (const auto line = cw::battle::duel_result_line(mode); duel && end && line) world_.sysmsg.say(*line);
  // An escape pays nothing either: the notice box tells it.
  const bool watched = std::exchange(watching, false);
  if (end && mode == cw::battle::END_FLED && !watched) {
    logger()->info("the character got away from the fight");
    world_.toast_.show(ESCAPED_LINE);
  }
  if (end && mode == cw::battle::END_VICTORY) {
    if (end->gold != 0) world_.obtained_gold(end->gold);
    world_.sysmsg.exp(end->exp);
    if (end->talent != 0) world_.sysmsg.say("Gained " + std::to_string(end->talent) + " Talent!");
    if (end->levels != 0) world_.msg_level(end->level);
    if (end->pet && end->pet->exp != 0) {
      world_.sysmsg.pet_exp(end->pet->exp);
      if (end->pet->levels != 0) world_.sysmsg.pet_level(end->pet->level);
    }
  }
  world_.link->request_status();
  if (world_.autopot) world_.autopot->request(*world_.app);
  if (mode == END_DEFEAT) world_.desks->exits.relocate(true);
  // A scripted fight carries on its NPC's dialogue: a win opens the NPC's page for a win,
  // any other end (a defeat, an escape, no end at all) its page for a fight not won. One
  // who fled has the notice box's word that he got away beside it.
  if (world_.talk && world_.talk->conversation) {
    auto ctx = world_.talk->conversation->answers().fight_ctx().take();
    if (ctx) carry_on_dialogue(*ctx, mode == cw::battle::END_VICTORY);
  }
  logger()->info("the fight is over: back in {}", world_.zone_name);
  if (pending) {
    auto [start, spectate] = std::move(*pending);
    const std::vector<net::session::FightEntry> held = pending_feed_.take_all();
    drop_held();
    enter(start, spectate);
    if (world_.battle)
      for (const auto& entry : held) feed_running(entry);
  }
}

void FightDesk::end_watch() {
  world_.battle.reset();
  watching = false;
  against_players = false;
  world_.link->release_spoils();
}

void FightDesk::carry_on_dialogue(const client::world::talk::FightContext& ctx, bool won) {
  const auto key_of = [](const std::optional<core::Json>& v) -> std::optional<std::string> {
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string())
      return v->get<std::string>().empty() ? std::nullopt : std::optional(v->get<std::string>());
    return v->dump();
  };
  auto& conv = *world_.talk->conversation;
  if (won) {
    if (ctx.win_advance_quest && !ctx.win_advance_quest->is_null() && world_.app->quest_log) {
      try {
        world_.app->quest_log->advance(
            client::world::talk::int_of(core::Json{{"q", *ctx.win_advance_quest}}, "q"), ctx.fight);
      } catch (const std::exception& e) {
        logger()->warn("a fight's quest to advance does not read: {} ({})", ctx.win_advance_quest->dump(),
                       e.what());
      }
    }
    if (const auto key = key_of(ctx.win_goto); key && ctx.npc) conv._open_node(ctx.npc, *key);
  } else if (const auto key = key_of(ctx.lose_goto); key && ctx.npc) {
    conv._open_node(ctx.npc, *key);
  }
  world_.talk->sync();
}

void FightDesk::open_resistance(const std::string& face) {
  if (!world_.windows) return;
  if (face != "pet") {
    world_.windows->toggle("resistance");
    return;
  }
  const std::uint32_t uid = world_.link->active_pet_uid();
  if (uid == 0) return;
  constexpr std::string_view KEY = "petresistance";
  auto* page = dynamic_cast<ui::panels::PetPage*>(world_.windows->get(KEY));
  if (world_.windows->is_open(KEY) && page && page->uid() == static_cast<std::int64_t>(uid)) {
    world_.windows->close(KEY);
    return;
  }
  if (page) page->open_for(uid);
  world_.windows->open(KEY);
}

}  // namespace ks2::client::screens::world
