// The duel family: a challenge (0x03/0xA0), the "Allow Challenge" setting (0x03/0xA2) and
// a watch (0x03/0xA6) of a player in play.
//
// A challenge is judged and started by the world's duels (server/world/duels.h) from what
// the server holds of both players, never from the body beyond the target's id; a refusal
// answers the duel rules' notice (0x03/0xA1), a duel the challenger's opening (the
// challenged player's opening is left for it among the players in play). The duel is a
// fight of the registry (server/world/fights.h): each side files its own orders through the
// fight rows (fight.cpp), and its end is the registry's one settlement.
//
// A watch names a player whose fight the character watches (0: it stops watching): granted,
// the watch mark, the fight's start and its watchers list; refused with its notice when the
// player is not in play on the character's map, fights nothing, the fight has the most
// watchers it admits, or the character stands in a fight itself. The setting is kept on the character's
// record in play; it answers nothing.
#include <chrono>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/messages.h"
#include "proto/requests/world.h"
#include "rules/pvp/pvp.h"
#include "server/serve/handlers/families.h"
#include "server/world/duels.h"
#include "server/world/fights.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;
namespace pvp = rules::pvp;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

bool in_world(const Session& s, const Context& ctx) {
  return s.character && ctx.players != nullptr && ctx.fights != nullptr;
}

void challenge(Session& s, Context& ctx, const rq::PvpChallenge& q) {
  if (!in_world(s, ctx)) return;
  const std::int64_t target = q.target;
  ctx.out.send(ctx.call([&] {
    const world::DuelHall hall{.chars = ctx.characters,
                               .players = *ctx.players,
                               .fights = *ctx.fights,
                               .random = ctx.random,
                               .guilds = ctx.stores.guilds,
                               .board = ctx.stores.kung_fu};
    return world::challenge(hall, s.identity, *s.character, target, world::FightClock::now(),
                            ctx.fights->round_wait());
  }));
}

void setting(Session& s, Context& ctx, const rq::PvpSetting& q) {
  if (!in_world(s, ctx)) return;
  const bool allow = q.allow;
  ctx.call([&] {
    if (world::Player* p = ctx.players->find(*s.character)) p->challenges = allow;
  });
  logger()->info("char {}: challenges {}", *s.character, allow ? "allowed" : "refused");
}

void watch(Session& s, Context& ctx, const rq::PvpWatch& q) {
  if (!in_world(s, ctx)) return;
  const std::int64_t target = q.target;
  const std::int64_t me = *s.character;
  ctx.out.send(ctx.call([&]() -> std::vector<Answer> {
    const auto notice = [&](std::int64_t code) {
      logger()->info("char {}: its watch of {} is refused ({})", me, target, pvp::line(code));
      return std::vector<Answer>{world::duel_notice(code, static_cast<std::uint32_t>(target))};
    };
    if (target == 0) {
      ctx.fights->unwatch(me);
      return ctx.players->take(me);
    }
    const world::Player* mine = ctx.players->find(me);
    const world::Player* theirs = target == me ? nullptr : ctx.players->find(target);
    if (mine == nullptr) return {};
    if (ctx.fights->fight_of(me) || ctx.fights->watched_by(me)) return notice(pvp::NOTICE_SELF_BUSY);
    if (theirs == nullptr || theirs->spot.map != mine->spot.map) return notice(pvp::NOTICE_NOT_HERE);
    const std::optional<std::int64_t> fight = ctx.fights->fight_of(target);
    if (!fight) return notice(pvp::NOTICE_WATCH_NO_FIGHT);
    try {
      return ctx.fights->watch(*fight, {s.identity, me});
    } catch (const world::WatchersFull&) {
      return notice(pvp::NOTICE_WATCH_FULL);
    } catch (const std::exception& e) {
      logger()->warn("char {}: it cannot watch fight {}: {}", me, *fight, e.what());
      return notice(pvp::NOTICE_WATCH_NO_FIGHT);
    }
  }));
}

std::vector<Answer> nothing(Routed, const Request&) {
  return {};
}

}  // namespace

std::span<const Row> duel_rows() {
  // A refusal answers nothing: the duel rules' notices are the serves' own.
  static const Row ROWS[] = {
      {ns::OP_WORLD, ns::SUB_PVP_CHALLENGE, by<rq::read_pvp_challenge, challenge>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_PVP_SETTING, by<rq::read_pvp_setting, setting>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_PVP_WATCH, by<rq::read_pvp_watch, watch>, Stage::World, nothing},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
