// The clock's messages of a character in play (calendar.h). Every figure is the library's:
// the time record is rules/common/servertime's, the note and the queue are the bag's, the
// reputation is the store's online time, the log-off strike is the timed effects'; the
// guild's online time, upkeep and Titan week are the guild rules' (guild_life.h); the
// Deific week's close, titles and prizes are the character store's (accounts/deific_week).
#include "server/serve/handlers/calendar.h"

#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <utility>

#include "core/log.h"
#include "proto/messages.h"
#include "rules/announcements.h"
#include "rules/chat/chat.h"
#include "rules/common/servertime.h"
#include "rules/items/seam.h"
#include "rules/mentor/titles.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/effects.h"
#include "server/accounts/character/online.h"
#include "server/accounts/character/shapes.h"
#include "server/accounts/character/status_page.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/quests/deific_week.h"
#include "server/accounts/store/services.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/guild_life.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

Answer system_line(std::string_view text) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, rules::chat::line_body(rules::chat::SYSTEM, 0, "System", text)};
}

// Whether the session's character is a Game Moderator: its identity a developer account's.
bool is_gm(const Session& s, Context& ctx) {
  return ctx.call([&] {
    // The developer character's mark counts only on a developer identity: the identity decides.
    const auto& services = ctx.characters.services();
    return services.is_gm_identity ? services.is_gm_identity(s.identity)
                                   : sa::default_is_gm_identity(s.identity);
  });
}

// The System lines of a note: what waits in the owed-item queue, what was lost.
std::vector<Answer> note_lines(std::int64_t queued, std::int64_t lost) {
  std::vector<Answer> out;
  if (queued > 0)
    out.push_back(
        system_line(std::to_string(queued) +
                    " item(s) did not fit in your bag; they wait for you and arrive when there is room."));
  if (lost > 0) out.push_back(system_line(std::string(rules::items_seam::BAG_FULL_LOST)));
  return out;
}

// The note of what grants queued or lost since the character was last told, as System
// lines, the note taken; nothing when there is none. Inside the loop.
std::vector<Answer> owed_told(sa::CharacterStore& store, const Session& s) {
  if (!sa::owed_note_pending(store, s.identity, *s.character)) return {};
  const auto [queued, lost] = sa::take_owed_note(store, s.identity, *s.character);
  logger()->info("character {} told of its owed items: {} queued, {} lost", *s.character, queued, lost);
  return note_lines(queued, lost);
}

// The titles push of the stored character, or nothing for one gone. Inside the loop.
std::vector<Answer> titles_push(sa::CharacterStore& store, const Session& s) {
  const Json* c = store.record(s.identity, *s.character);
  if (!c) return {};
  return {{ns::OP_STATUS_TABLE, ns::SUB_TITLES, rules::mentor::titles_body(*c)}};
}

// Hands over what the Deific board owes the session's character: the prize lines, then its
// purse and bag as they stand, when anything was paid. Inside the loop.
std::vector<Answer> deific_prizes(Context& ctx, const Session& s) {
  std::vector<Answer> out;
  for (const auto& t : sa::pay_deific_owed(ctx.characters, *ctx.stores.deific, s.identity, *s.character))
    out.push_back(system_line(sa::deific_prize_line(t)));
  if (out.empty()) return out;
  for (Answer& a : stored_gold(ctx.characters, s)) out.push_back(std::move(a));
  for (Answer& a : stored_bag(ctx.characters, s)) out.push_back(std::move(a));
  return out;
}

// The session of a character in play, as its stored record names it; nothing for one gone.
// Inside the loop.
std::optional<Session> in_play_session(sa::CharacterStore& store, std::int64_t char_id) {
  const auto found = store.find_character_by_id(Json(char_id));
  if (!found) return std::nullopt;
  Session s;
  s.stage = Stage::World;
  s.identity = found->identity;
  s.character = char_id;
  return s;
}

}  // namespace

std::vector<std::int64_t> deific_week(Context& ctx) {
  if (!ctx.stores.deific) return {};
  const double now = ctx.clock.now();
  return ctx.call([&]() -> std::vector<std::int64_t> {
    const auto closed = sa::turn_deific_week(ctx.characters, *ctx.stores.deific, now);
    if (!closed) return {};
    if (!ctx.players) return closed->retitled;
    for (const auto& t : closed->titled) {
      const std::string line = sa::deific_titled_line(t);
      ctx.players->push_all(system_line(line));
      logger()->info("announced to every character in play: {}", line);
    }
    std::vector<std::int64_t> told = closed->retitled;
    for (const auto& t : closed->titled) told.push_back(t.char_id);
    std::ranges::sort(told);
    told.erase(std::unique(told.begin(), told.end()), told.end());
    for (const std::int64_t id : told) {
      if (!ctx.players->in_play(id)) continue;
      const auto s = in_play_session(ctx.characters, id);
      if (!s) continue;
      for (Answer& a : deific_prizes(ctx, *s)) ctx.players->push(id, std::move(a));
      for (Answer& a : titles_push(ctx.characters, *s)) ctx.players->push(id, std::move(a));
    }
    for (const std::int64_t id : ctx.players->all())
      ctx.players->push(id, {ns::OP_WORLD, ns::SUB_DEIFIC_BOARD, ctx.stores.deific->body(id, now)});
    return closed->retitled;
  });
}

void time_told(Session& s, Context& ctx) {
  ctx.out.send(ns::OP_CHAT, ns::SUB_CHAT_TIME, rules::servertime::body(is_gm(s, ctx)));
}

void hour_told(Session& s, Context& ctx) {
  std::vector<Answer> out{world::chat::system_line(
      rules::announcements::line("server_time", {{"time", rules::servertime::label()}}))};
  out.push_back({ns::OP_CHAT, ns::SUB_CHAT_TIME, rules::servertime::body(is_gm(s, ctx))});
  ctx.out.send(std::move(out));
}

void calendar_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  time_told(s, ctx);
  // The timed effects that still run (an exp Master's hours, a potion's), each with its
  // seconds left, so that the client's timers count down from the stored ends.
  ctx.out.send(ctx.call([&] {
    const Json* c = ctx.characters.record(s.identity, *s.character);
    return c ? std::vector<Answer>{{ns::OP_STATUS, ns::SUB_EFFECTS,
                                    sa::timers_body(*c, ctx.characters.now())}}
             : std::vector<Answer>{};
  }));
  ctx.out.send(ctx.call([&] { return owed_told(ctx.characters, s); }));
  // The achievement titles the character's counts have earned since it was last told.
  ctx.out.send(ctx.call([&] {
    const std::vector<std::int64_t> earned = sa::sync_feat_titles(ctx.characters, s.identity, *s.character);
    if (earned.empty()) return std::vector<Answer>{};
    const Json* c = ctx.characters.record(s.identity, *s.character);
    if (ctx.players && c) world::chat::tell_top_tiers(*ctx.players, *c, earned);
    return titles_push(ctx.characters, s);
  }));
  // The guild's copy of the member matched and its sighting stamped (a purse under the
  // upkeep's floor warned of), then the reset day's upkeep and the Titan week a server
  // that was down at the reset has not yet worked.
  if (auto warned = ctx.call([&] { return guild_entry_seen(ctx, s.identity, *s.character); }))
    ctx.out.send(std::move(*warned));
  guild_days(ctx);
  // The Deific week a server that was down at its turn has not closed, then what the board
  // still owes the character (a prize that waited for room in the bag, or for its entry).
  const std::vector<std::int64_t> retitled = deific_week(ctx);
  if (ctx.stores.deific)
    ctx.out.send(ctx.call([&] {
      std::vector<Answer> out = deific_prizes(ctx, s);
      if (std::ranges::find(retitled, *s.character) != retitled.end())
        for (Answer& a : titles_push(ctx.characters, s)) out.push_back(std::move(a));
      return out;
    }));
}

double seconds_to_time_record() {
  return rules::servertime::seconds_to_next_hour();
}

std::int64_t online_report_seconds(Context& ctx) {
  return ctx.call([&] { return sa::reputation_tick(ctx.characters.settings()); });
}

void online_report(Session& s, Context& ctx, std::int64_t seconds) {
  if (!s.character || seconds <= 0) return;
  ctx.out.send(ctx.call([&] {
    guild_online(ctx, s.identity, *s.character, seconds);
    // What a grant in play queued or lost is told on the tick, not only at the next entry.
    std::vector<Answer> out = owed_told(ctx.characters, s);
    if (sa::tick_online(ctx.characters, s.identity, *s.character, seconds) == 0) return out;
    if (const Json* c = ctx.characters.record(s.identity, *s.character))
      out.push_back({ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE,
                     sa::status_table_body(sa::status_figures(ctx.characters, *c))});
    return out;
  }));
}

void logged_off(Context& ctx, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t online_seconds) {
  ctx.call([&] {
    const std::vector<std::string> ended = sa::clear_logout_effects(ctx.characters, identity_hex, char_id);
    if (!ended.empty())
      logger()->info("character {} logged off: {} timed effect(s) ended with the session", char_id,
                     ended.size());
    // The reduced look, and a shape whose minutes are over, end with the session.
    if (const auto off = sa::end_shape_session(ctx.characters, identity_hex, char_id); !off.empty())
      logger()->info("character {} logged off: its {} came off", char_id, fmt::join(off, " and "));
    guild_online(ctx, identity_hex, char_id, online_seconds);
    sa::tick_online(ctx.characters, identity_hex, char_id, std::max<std::int64_t>(0, online_seconds));
  });
}

}  // namespace ks2::server::serve
