// The clock's messages of a character in play (calendar.h). Every figure is the library's:
// the time record is rules/common/servertime's, the note and the queue are the bag's, the
// reputation is the store's online time, the log-off strike is the timed effects'; the
// guild's online time, upkeep and Titan week are the guild rules' (guild_life.h).
#include "server/serve/handlers/calendar.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <utility>

#include "core/log.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/common/servertime.h"
#include "rules/gm.h"
#include "server/accounts/bag.h"
#include "server/accounts/effects.h"
#include "server/accounts/online.h"
#include "server/accounts/services.h"
#include "server/accounts/status_page.h"
#include "server/serve/handlers/guild_life.h"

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

// Whether the session's character is a Game Moderator: its record's mark or its identity's.
bool is_gm(const Session& s, Context& ctx) {
  return ctx.call([&] {
    const Json* c = s.character ? ctx.characters.record(s.identity, *s.character) : nullptr;
    if (c && rules::gm::is_gm_char(*c)) return true;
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
  if (lost > 0)
    out.push_back(
        system_line(std::to_string(lost) + " item(s) were lost: the queue of items owed to you was full."));
  return out;
}

}  // namespace

void time_told(Session& s, Context& ctx) {
  ctx.out.send(ns::OP_CHAT, ns::SUB_CHAT_TIME, rules::servertime::body(is_gm(s, ctx)));
}

void calendar_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  time_told(s, ctx);
  const auto [queued, lost] =
      ctx.call([&] { return sa::take_owed_note(ctx.characters, s.identity, *s.character); });
  if (queued > 0 || lost > 0)
    logger()->info("character {} told of its owed items at entry: {} queued, {} lost", *s.character, queued,
                   lost);
  ctx.out.send(note_lines(queued, lost));
  // The guild's copy of the member matched and its sighting stamped (a purse under the
  // upkeep's floor warned of), then the reset day's upkeep and the Titan week a server
  // that was down at the reset has not yet worked.
  if (auto warned = ctx.call([&] { return guild_entry_seen(ctx, s.identity, *s.character); }))
    ctx.out.send(std::move(*warned));
  guild_days(ctx);
}

double seconds_to_time_record() {
  return rules::servertime::seconds_to_next_hour();
}

std::int64_t online_report_seconds(Context& ctx) {
  return ctx.call([&] { return sa::reputation_tick(ctx.characters.settings()); });
}

void online_report(Session& s, Context& ctx, std::int64_t seconds) {
  if (!s.character || seconds <= 0) return;
  std::optional<Answer> status = ctx.call([&]() -> std::optional<Answer> {
    guild_online(ctx, s.identity, *s.character, seconds);
    if (sa::tick_online(ctx.characters, s.identity, *s.character, seconds) == 0) return std::nullopt;
    const Json* c = ctx.characters.record(s.identity, *s.character);
    if (!c) return std::nullopt;
    return Answer{ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE,
                  sa::status_table_body(sa::status_figures(ctx.characters, *c))};
  });
  if (status) ctx.out.send(std::move(*status));
}

void logged_off(Context& ctx, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t online_seconds) {
  ctx.call([&] {
    const std::vector<std::string> ended = sa::clear_logout_effects(ctx.characters, identity_hex, char_id);
    if (!ended.empty())
      logger()->info("character {} logged off: {} timed effect(s) ended with the session", char_id,
                     ended.size());
    guild_online(ctx, identity_hex, char_id, online_seconds);
    sa::tick_online(ctx.characters, identity_hex, char_id, std::max<std::int64_t>(0, online_seconds));
  });
}

}  // namespace ks2::server::serve
