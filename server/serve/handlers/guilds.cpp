// The guild family: the guild request (0x06/0x13) of the roster (accept, reject, promote,
// demote, remove, quit, hand-over), a founding, an application, a donation and the list of
// guilds open to join, and the guild information request (0x06/0x10), on the guild store of
// the Context (`stores.guilds`) and the character store through `accounts/guild_desk`.
//
// A request is answered with the guild result (the rule's refusal, or done), then the guild
// state and roster read from the stores; a founding and a donation also with the gold the
// stored purse holds. Every other character in play whose state or roster the request moved
// (the member accepted, removed or moved, the rest of its guild, a head whose applicants
// changed) is left its own through the players in play, sent with its next answers.
//
// The clerk's requests (a founding, the list, an application, a donation) and the
// Secretary's (a promotion, a hand-over) are served only at an NPC in reach that offers
// them, the war's registration only at the diplomat, the battleground's entry at its keeper,
// the way into the arena and out of the war at a herald and the mines' line at the
// Secretary, a god's challenge and a god's fight, a guild quest's hand-out and give-up
// (the Quester's) and the headquarters' door, only at an NPC that offers them (guild_life.h
// works them); the roster's other moves, a blessing, a sweep (whose spot the quest names), a
// statue's click (whose reach the war checks) and a GM's test codes come from anywhere. The war's requests
// are worked on the war's store and the players in play (`world/guild_war`), the mines' line by
// `world/mine_doors`, each with the war's steps due caught up first; `war_look` takes the war's look at its
// clock for the program's tick, once a second for every connection together. The information request is
// answered with the info block before the state and roster; an application is told to the guild's approvers
// in play as a System line.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/messages.h"
#include "rules/guilds/records.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/calendar.h"
#include "rules/npcgate.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/guild_life.h"
#include "server/world/chat.h"
#include "server/world/guild_war.h"
#include "server/world/mine_doors.h"

namespace ks2::server::serve {

namespace {

namespace guilds = rules::guilds;
namespace sa = accounts;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

constexpr std::string_view NOT_READ = "That request does not read.";
constexpr std::string_view NO_ROLLS = "The guild rolls are not kept here.";
// Seconds between two looks of the Guild War at its clock.
constexpr double WAR_LOOK_EVERY = 1.0;

// What the NPC talked to must offer for an action asked at a desk.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 16> AT_DESK{{
    {guilds::ACTION_FOUND, "guild_found"},
    {guilds::ACTION_LIST, "guild_join"},
    {guilds::ACTION_APPLY, "guild_join"},
    {guilds::ACTION_DONATE, "guild_donate"},
    {guilds::ACTION_PROMOTE, "guild_manage"},
    {guilds::ACTION_TRANSFER, "guild_manage"},
    {guilds::ACTION_WAR_REGISTER, "war_register"},
    {guilds::ACTION_WAR_ENTER, "war_enter"},
    {guilds::ACTION_WAR_ARENA, "war_arena"},
    {guilds::ACTION_WAR_LEAVE, "war_leave"},
    {guilds::ACTION_MINES, "guild_mines"},
    {guilds::ACTION_CHALLENGE, "guild_challenge"},
    {guilds::ACTION_GOD_FIGHT, "guild_god_fight"},
    {guilds::ACTION_QUEST_ASSIGN, "guild_quest"},
    {guilds::ACTION_QUEST_DROP, "guild_quest_drop"},
    {guilds::ACTION_ENTER_HQ, "guild_hq"},
}};

Answer result(std::uint32_t code, std::uint32_t action, std::uint32_t arg, std::string_view text) {
  return {guilds::OP_GUILD, guilds::SUB_GUILD_RESULT,
          guilds::result_body({code, action, arg, std::string(text)})};
}

// The info block, then the state and the roster.
void info(Session& s, Context& ctx) {
  if (!ctx.stores.guilds) return;
  ctx.out.send(ctx.call([&] {
    std::vector<Answer> out{
        {guilds::OP_GUILD, guilds::SUB_GUILD_INFO, sa::guild_info(*ctx.stores.guilds, *s.character)}};
    std::ranges::move(guild_view_answers(guild_view_of(ctx, *s.character)), std::back_inserter(out));
    return out;
  }));
}

// The war's registration of the character's guild, its steps due caught up first.
void war_register(Session& s, Context& ctx, const guilds::Request& req) {
  const auto [done, text] = ctx.call([&] {
    world::Players none;
    try {
      world::catch_up_war(ctx.characters, *ctx.stores.guilds, ctx.players ? *ctx.players : none,
                          rules::guildwar::clock());
      return world::register_for_war(*ctx.stores.guilds, *s.character);
    } catch (const core::Error& e) {
      logger()->error("the war's registration of character {} failed: {}", *s.character, e.what());
      return world::WarRegistration{false, std::string(world::WAR_STORE_FAILED)};
    }
  });
  logger()->info("guild war registration of character {}: {}", *s.character, text);
  ctx.out.send(result(done ? guilds::OK : guilds::REFUSED, req.action, req.arg, text));
}

// One of the war's other requests of the character in play: the guild result, then what
// the war pushed to it (its war state, the location push of a move).
void war_play(Session& s, Context& ctx, const guilds::Request& req) {
  const double moved_at = ctx.clock.now();
  world::WarAnswer a = ctx.call([&] {
    world::Players none;
    return world::war_request(ctx.characters, *ctx.stores.guilds, ctx.players ? *ctx.players : none,
                              s.identity, *s.character, req.action, req.arg, rules::guildwar::clock(),
                              moved_at);
  });
  ctx.out.send(result(a.done ? guilds::OK : guilds::REFUSED, req.action, req.arg, a.text));
  ctx.out.send(std::move(a.out));
}

// The Secretary's line on the guild mines.
void mines_line(Session& s, Context& ctx, const guilds::Request& req) {
  const auto [told, line] = ctx.call([&] {
    world::Players none;
    return world::guild_mines_line(ctx.characters, *ctx.stores.guilds, ctx.players ? *ctx.players : none,
                                   s.identity, *s.character, rules::guildwar::clock());
  });
  ctx.out.send(result(told ? guilds::OK : guilds::REFUSED, req.action, req.arg, line));
}

// A god's challenge or fight, or a guild quest handed out or given up (guild_life.h): the
// guild result, then the fight's opening or the quest table.
void gods(Session& s, Context& ctx, const guilds::Request& req) {
  GodAnswer a = req.action == guilds::ACTION_CHALLENGE   ? god_challenge(s, ctx, req.arg)
                : req.action == guilds::ACTION_GOD_FIGHT ? god_fight_request(s, ctx, req.arg)
                                                         : guild_quest_request(s, ctx, req.action);
  logger()->info("guild request {} ({}) of character {}: {}", guilds::action_name(req.action), req.arg,
                 *s.character, a.done() ? "done" : a.refusal);
  ctx.out.send(a.done() ? result(guilds::OK, req.action, req.arg, "Done.")
                        : result(guilds::REFUSED, req.action, req.arg, a.refusal));
  ctx.out.send(std::move(a.out));
}

// A donation at the Treasurer told to the donor's guild in play by the Guild Announcer.
void announce_donation(Context& ctx, const Session& s, std::int64_t gold) {
  const auto guild = sa::guild_of_member(*ctx.stores.guilds, *s.character);
  const core::Json* c = ctx.characters.record(s.identity, *s.character);
  if (!guild || !c) return;
  tell_guild(ctx, *guild, "announcer_donate",
             {{"name", sa::text_field(*c, "name")}, {"gold", core::text::grouped(gold)}});
}

void request(Session& s, Context& ctx, const std::optional<guilds::Request>& got) {
  const guilds::Request* req = got ? &*got : nullptr;
  if (!req) return ctx.out.send(result(guilds::REFUSED, 0, 0, NOT_READ));
  if (!ctx.stores.guilds) return ctx.out.send(result(guilds::REFUSED, req->action, req->arg, NO_ROLLS));
  const std::int64_t me = *s.character;
  if (req->action == guilds::ACTION_LIST) {
    ctx.out.send(guilds::OP_GUILD, guilds::SUB_GUILD_LIST,
                 ctx.call([&] { return sa::guild_list(*ctx.stores.guilds, me); }));
    return;
  }
  if (req->action == guilds::ACTION_WAR_REGISTER) return war_register(s, ctx, *req);
  if (std::ranges::find(guilds::WAR_ACTIONS, req->action) != guilds::WAR_ACTIONS.end())
    return war_play(s, ctx, *req);
  if (req->action == guilds::ACTION_MINES) return mines_line(s, ctx, *req);
  if (req->action == guilds::ACTION_CHALLENGE || req->action == guilds::ACTION_GOD_FIGHT ||
      req->action == guilds::ACTION_QUEST_ASSIGN || req->action == guilds::ACTION_QUEST_DROP)
    return gods(s, ctx, *req);
  if (req->action == guilds::ACTION_ENTER_HQ || req->action == guilds::ACTION_SWEEP)
    return ctx.out.send(hq_answers(s, ctx, req->action, req->arg));
  if (!sa::is_desk_action(req->action)) {
    logger()->info("guild request {} ({}) of character {} is not served", req->action, req->arg, me);
    return;
  }
  ctx.out.send(ctx.call([&] {
    // What the others in play see before the request: those whose view it moves are told.
    const auto before = guild_views_in_play(ctx, me);
    const sa::GuildWork w =
        sa::guild_request(ctx.characters, *ctx.stores.guilds, s.identity, me, *req, ctx.random);
    // A change made is never held back (core::log::audit); a refusal counts in the pace.
    (w.done() ? core::log::audit(logger()) : logger())
        ->info("guild request {} ({}) of character {}: {}", guilds::action_name(req->action), req->arg, me,
               w.done() ? "done" : w.refusal);
    if (w.done()) tell_guild_views_moved(ctx, me, before);
    if (w.done() && req->action == guilds::ACTION_DONATE) announce_donation(ctx, s, req->arg);
    if (ctx.players)
      for (const std::int64_t id : w.notify)
        if (id != me && ctx.players->find(id)) ctx.players->push(id, world::chat::system_line(w.notice));
    std::vector<Answer> out{w.done() ? result(guilds::OK, req->action, req->arg, "Done.")
                                     : result(guilds::REFUSED, req->action, req->arg, w.refusal)};
    std::ranges::move(guild_view_answers(guild_view_of(ctx, me)), std::back_inserter(out));
    if (req->action == guilds::ACTION_DONATE || req->action == guilds::ACTION_FOUND)
      std::ranges::move(stored_gold(ctx.characters, s), std::back_inserter(out));
    return out;
  }));
}

// The desk a request is served at: the NPC in reach must keep the guild rolls for it. A
// request that does not read asks nothing (its serve refuses it).
std::optional<NpcAsk> desk_ask(const std::optional<guilds::Request>& q) {
  if (!q) return std::nullopt;
  const auto it = std::ranges::find(AT_DESK, q->action, &std::pair<std::uint32_t, std::string_view>::first);
  if (it == AT_DESK.end()) return std::nullopt;
  // A founding names the NPC whose box sent it.
  return NpcAsk{fmt::format("guild request {}", guilds::action_name(q->action)),
                rules::npcgate::Offer(std::string(it->second)),
                q->action == guilds::ACTION_FOUND ? std::optional<std::int64_t>(q->arg) : std::nullopt};
}

std::vector<Answer> request_refusal(Routed why, const Request& got) {
  const auto* q = parsed<guilds::Request>(got);
  return {result(guilds::REFUSED, q ? q->action : 0, q ? q->arg : 0,
                 why == Routed::NPC       ? NO_GUILD_DESK_HERE
                 : why == Routed::UNSAVED ? NOT_KEPT_LINE
                                          : NOT_READ)};
}

// The information has no refusal.
std::vector<Answer> no_answer(Routed, const Request&) {
  return {};
}

}  // namespace

std::vector<Answer> guild_view_answers(sa::GuildView v) {
  return {{guilds::OP_GUILD, guilds::SUB_GUILD_STATE, std::move(v.state)},
          {guilds::OP_GUILD, guilds::SUB_GUILD_ROSTER, std::move(v.roster)}};
}

std::map<std::int64_t, sa::GuildView> guild_views_in_play(Context& ctx, std::int64_t except) {
  std::map<std::int64_t, sa::GuildView> out;
  if (!ctx.players || !ctx.stores.guilds) return out;
  for (const std::int64_t id : ctx.players->all())
    if (id != except) out.emplace(id, guild_view_of(ctx, id));
  return out;
}

void tell_guild_views_moved(Context& ctx, std::int64_t except,
                            const std::map<std::int64_t, sa::GuildView>& before) {
  for (auto& [id, now] : guild_views_in_play(ctx, except)) {
    const auto was = before.find(id);
    if (was != before.end() && was->second == now) continue;
    logger()->info("character {} is left its guild state and roster as they stand now", id);
    for (Answer& a : guild_view_answers(std::move(now))) ctx.players->push(id, std::move(a));
  }
}

void war_look(Session&, Context& ctx) {
  if (!ctx.stores.guilds || !ctx.players) return;
  ctx.call([&] {
    // One walk of the players in play a second, whichever connection's tick comes first:
    // each player's pushes wait for its own connection.
    const double moved_at = ctx.clock.now();
    if (moved_at < ctx.players->war_looked + WAR_LOOK_EVERY) return;
    ctx.players->war_looked = moved_at;
    try {
      world::war_look(ctx.characters, *ctx.stores.guilds, *ctx.players, rules::guildwar::clock(), moved_at);
    } catch (const core::Error& e) {
      logger()->warn("the Guild War's look waits for the next one: {}", e.what());
    }
  });
}

std::span<const Row> guild_rows() {
  static const Row ROWS[] = {
      {guilds::OP_GUILD, guilds::SUB_GUILD_REQUEST, by<guilds::parse_request, request>, Stage::World,
       request_refusal, TELLS_UNSAVED, asks<desk_ask>},
      {guilds::OP_GUILD, guilds::SUB_GUILD_INFO, bodiless<info>, Stage::World, no_answer, READS_ONLY},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
