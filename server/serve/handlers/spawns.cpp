// A click on a timed event's spawn (0x03/0x73) on the world's one board of spawns
// (server/world/spawns): the board claims the spawn for the session's character standing
// where the server holds it (one claimer, the first; the spawn gone from every player's
// push), from its stored record, never a figure of the body. A fight's claim begins the
// authored fight in the registry (server/world/fights) for the character and the members of
// its party the fight takes along (the highest level among them chooses a banded fight),
// whose end pays the win into the store for each of them who fought it to its end and puts
// a lost spawn back; a prize's claim pays it at once and answers its line. Every
// player in play on a map whose spawns moved is pushed them (`Players::push`), the world's
// lines go to everyone; a refusal is answered with what stands on the character's map. A
// prize is answered with its line, the map's spawns and the stored bag and gold; a fight's end
// leaves the stored gold for the winner in play, and a Miner of the Mine War's event brought
// down counts as the winner's kill in the war (server/world/mine_doors).
//
// `spawns_look`, which the owning program asks about once a tick, brings the board to the
// calendar and pushes every player in play the spawns of its map when it changed map or the
// board moved since it was told.
//
// A body under its event and spawn words answers nothing.
#include "server/world/spawns.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "proto/messages.h"
#include "proto/requests/world.h"
#include "rules/guildwar/calendar.h"
#include "server/combat/constants.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"
#include "server/world/mine_doors.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;

// The spot the server holds for the character.
world::Spot held_at(const Session& s, const Context& ctx) {
  const combat::ConnView v = ctx.view(s);
  const auto xy = v.position.value_or(std::pair{0.0, 0.0});
  return {v.enc_map.value_or(0), static_cast<std::int64_t>(xy.first), static_cast<std::int64_t>(xy.second)};
}

void click(Session& s, Context& ctx, const rq::EventFight& asked) {
  if (!ctx.spawns) return;
  const std::int64_t event_id = asked.event, spawn_id = asked.spawn;
  const world::Spot here = held_at(s, ctx);
  const world::Fighter who{s.identity, *s.character};
  std::vector<Answer> out = ctx.call([&] {
    world::EventSpawns& board = *ctx.spawns;
    const bool busy = s.fight.has_value() || (ctx.fights && ctx.fights->fight_of(*s.character));
    // The fighters its fight takes along: their highest level chooses a banded fight.
    const std::vector<world::Fighter> side =
        ctx.fights ? ctx.fights->company(who) : std::vector<world::Fighter>{who};
    world::SpawnClick t =
        world::click_spawn(board, ctx.characters, ctx.random, who, here, event_id, spawn_id, busy, side);
    const auto told = [&](std::vector<Answer> out) {
      for (const std::string& line : t.announced) {
        if (ctx.players) ctx.players->push_all(world::spawn_line(line));
        serve_log()->info("announced to every character in play: {}", line);
      }
      // The spawn claimed is gone for everyone on its map.
      if (ctx.players) world::tell_spawns(board, *ctx.players);
      return out;
    };
    const auto map_pushes = [&] {
      std::vector<Answer> a;
      for (world::Push& p : board.pushes_for(here.map, *s.character)) a.push_back(std::move(p));
      if (ctx.players)
        if (world::Player* me = ctx.players->find(*s.character)) {
          me->spawns_map = here.map;
          me->spawns_told = board.version();
        }
      return a;
    };
    if (t.prize) {
      core::log::audit(serve_log())
          ->info("char {}: spawn {} of event \"{}\" found, its prize paid", *s.character, spawn_id,
                 t.claim->key);
      std::vector<Answer> a;
      for (const std::string& line : t.lines) a.push_back(world::spawn_line(line));
      for (Answer& p : map_pushes()) a.push_back(std::move(p));
      for (Answer& b : stored_bag(ctx.characters, s)) a.push_back(std::move(b));
      for (Answer& g : stored_gold(ctx.characters, s)) a.push_back(std::move(g));
      return told(std::move(a));
    }
    if (!t.claim) {
      serve_log()->info("char {}: the fight at spawn {} of event {} is refused: {}", *s.character, spawn_id,
                        event_id, t.why);
      return map_pushes();
    }
    if (!ctx.fights) {
      serve_log()->error("char {}: spawn {} of event {}: this program runs no fights", *s.character, spawn_id,
                         event_id);
      board.released(*t.claim);
      return map_pushes();
    }
    serve_log()->info("char {}: spawn {} of event \"{}\" taken for fight {}", *s.character, spawn_id,
                      t.claim->key, t.claim->spawn.fight);
    world::FightTerms terms;
    terms.wild = false;
    terms.fight_bg = t.claim->fight_bg;
    // The end may come after the connection is gone: it holds the world's parts only, and
    // the fight's id once it is known (who fled it is asked of the registry).
    auto fight_id = std::make_shared<std::int64_t>(0);
    terms.settled = [&board, &store = ctx.characters, players = ctx.players, fights = ctx.fights,
                     guilds = ctx.stores.guilds, who, side, fight_id, c = *t.claim](std::uint32_t end) {
      // Those who fought it to its end are paid, each its own.
      const std::vector<std::int64_t> fled = fights->fled(*fight_id);
      std::vector<world::Fighter> stood;
      for (const world::Fighter& f : side)
        if (std::ranges::find(fled, f.character) == fled.end()) stood.push_back(f);
      world::spawn_fight_ended(board, store, players, stood, c, end);
      if (!players) return;
      // A Miner brought down counts in the Mine War (mine_doors.h).
      if (end == combat::END_VICTORY && guilds)
        world::miner_beaten(*guilds, *players, who.character, c.key, rules::guildwar::clock());
      // The settlement's and the win's pay, as the store holds it.
      for (const world::Fighter& f : side) {
        const Session s{.stage = Stage::World, .identity = f.identity, .character = f.character};
        for (Answer& g : stored_gold(store, s)) players->push(f.character, std::move(g));
      }
    };
    std::vector<Answer> a;
    try {
      const world::Fights::Started started = ctx.fights->start_party(
          side, std::move(t.party), std::move(terms), world::FightClock::now(), ctx.fight_wait);
      *fight_id = started.id;
      s.fight = started.id;
      for (const world::Push& p : started.opening) a.push_back(p);
    } catch (const std::exception& e) {
      serve_log()->error("char {}: the fight at spawn {} does not start: {}", *s.character, spawn_id,
                         e.what());
      board.released(*t.claim);
      return map_pushes();
    }
    return told(std::move(a));
  });
  ctx.out.send(std::move(out));
}

std::vector<Answer> nothing(Routed, const Request&) {
  return {};
}

}  // namespace

void spawns_look(Session& s, Context& ctx) {
  if (!s.character || !ctx.spawns || !ctx.players) return;
  ctx.call([&] { world::tell_spawns(*ctx.spawns, *ctx.players, *s.character); });
}

std::span<const Row> spawn_rows() {
  static const Row ROWS[] = {
      {ns::OP_WORLD, ns::SUB_EVENT_FIGHT, by<rq::read_event_fight, click>, Stage::World, nothing},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
