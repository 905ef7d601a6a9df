// The movement family: where the character stands, as the world record holds it
// (server/world's `Player::spot`), and the conversation with an NPC, opened only in reach
// of that spot.
//
// - The location request (0x03/0x42) is answered with the location push (0x03/0x41) of the
//   held spot.
// - The location save (0x03/0x40: u32 map, x, y) and the position tick (0x03/0x01: the
//   character's id twice, x and y as 16-bit words, a word of 0) are judged by the movement
//   rules (server/movement/reports) against the held spot; a party member's report on the
//   held map passes too as a jump onto its leader's trail. A report taken moves the world
//   record (a save also the stored saved spot, accounts/location), goes into the
//   character's trail (`Player::trail`) and is answered with nothing; a refused one changes
//   nothing and is answered with the location push of the held spot, which the client obeys.
//   A leader's taken tick has the members on its map follow it in line (world/parties).
// - A teleporter's destination (0x03/0x45: u32 map, x, y) is granted only as the NPC the
//   character talks to offers exactly it, or as a teleport scroll of the character's bag
//   reaches it (server/movement/scrolls: a town's Nurse, a zone's open ground; the scroll is
//   kept), and never to a prisoner; a grant moves the world
//   record and the saved spot and is answered with the location push of the destination, a
//   refusal with the held one (and the prison's line for a prisoner). A door into a mine asks
//   the mine's rule (world/mine_doors) too: its refusal is shown and moves nothing.
// - What the other players on the map see (server/world/presence): the location request
//   enters the character on its map (its record to the others there, theirs to it), a
//   taken save is its arrival after a zone load (shown the others again; on another map,
//   gone from the old one and entered on the new), a taken tick is a walk the others see,
//   and a teleport leaves the old map and enters the new.
// - A taken tick onto a standing Star Orb finds it for a character with a tracker with
//   room (hunt.h); one within reach of a treasure quest's spot digs there (quest_steps.h).
// - In a program that meets wild packs (`Context::wild_fight`), a taken tick of a character
//   standing in no fight walks toward the next pack on its record in play (world/wild.h);
//   the pack met is started as its fight in the registry and the fight's opening answers
//   the tick.
// - The talk (0x04/0x46: u32 NPC) opens the conversation (the session's `talk`) when that
//   NPC stands in reach of the held spot; a talk out of reach ends any conversation open.
//   It is answered with nothing.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/place.h"
#include "proto/requests/quest.h"
#include "proto/requests/world.h"
#include "rules/chat/chat.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/calendar.h"
#include "rules/items/bag.h"
#include "rules/mines/table.h"
#include "rules/npcgate.h"
#include "rules/prison/sentence.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/location.h"
#include "server/accounts/character/sentences.h"
#include "server/movement/reports.h"
#include "server/movement/scrolls.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/hunt.h"
#include "server/serve/handlers/quest_steps.h"
#include "server/talkgate.h"
#include "server/world/guild_war.h"
#include "server/world/mine_doors.h"
#include "server/world/parties.h"
#include "server/world/presence.h"
#include "server/world/wild.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;
namespace mv = movement;

Answer relocation(const world::Spot& at) {
  return {ns::OP_WORLD, ns::SUB_LOCATION_STATE, proto::place_body(at.map, at.x, at.y)};
}

// The u32 map, x and y a save or a teleport names.
world::Spot named_spot(const proto::Place& named) {
  return world::Spot{named.map, named.x, named.y};
}

// What the presence records are read from.
world::presence::Reach seen(Context& ctx) {
  return {ctx.characters, *ctx.players, ctx.stores.guilds, ctx.stores.friends};
}

// The record of the session's character in play; nothing (logged) for one out of play.
world::Player* in_play(const Session& s, Context& ctx, std::string_view what) {
  world::Player* p = ctx.players && s.character ? ctx.players->find(*s.character) : nullptr;
  if (!p) serve_log()->info("{} of a character not in play; dropped", what);
  return p;
}

void location(Session& s, Context& ctx) {
  const std::optional<world::Spot> at = ctx.call([&]() -> std::optional<world::Spot> {
    const world::Player* p = in_play(s, ctx, "a location request");
    if (!p) return std::nullopt;
    world::presence::enter_map(seen(ctx), *s.character);
    return std::optional(p->spot);
  });
  if (at) ctx.out.send(relocation(*at));
}

void save(Session& s, Context& ctx, const proto::Place& named) {
  const world::Spot to = named_spot(named);
  const double now = ctx.clock.now();
  const std::optional<Answer> refused = ctx.call([&]() -> std::optional<Answer> {
    world::Player* p = in_play(s, ctx, "a location save");
    if (!p) return std::nullopt;
    if (!mv::save_taken(*p, to, now, ctx.maps, mv::leader_trail(*ctx.players, *s.character)))
      return relocation(p->spot);
    ctx.players->move(*s.character, to, now);
    mv::note_taken(*p, now);
    p->saved = true;
    if (!accounts::set_location(ctx.characters, s.identity, *s.character, to.map, to.x, to.y))
      serve_log()->warn("the location of character {} was taken but not saved", *s.character);
    world::presence::arrived(seen(ctx), *s.character);
    return std::nullopt;
  });
  if (refused) ctx.out.send(*refused);
}

// The wild walk of `p` (the session's character, in play) on from `from` to the spot it
// was just moved to: the opening of the wild fight it walked into, or nothing. No walk
// counts while it stands in a fight, watches one or plays one of the program's own (the
// session's fight). Inside the loop.
std::vector<Answer> walk_on(Session& s, Context& ctx, world::Player& p, const world::Spot& from) {
  if (!ctx.wild_fight || !ctx.fights || s.fight || p.fight || ctx.fights->watched_by(*s.character)) return {};
  const world::Fighter who{s.identity, *s.character};
  const world::Spot to = p.spot;
  std::optional<combat::Party> party;
  try {
    const auto fighters = static_cast<std::int64_t>(ctx.fights->company(who).size());
    party = world::wild_step(ctx.characters, ctx.random, p.walk, who, from, to, fighters);
  } catch (const std::exception& e) {
    serve_log()->error("char {}: the wild roll on map {} failed: {}", who.character, to.map, e.what());
    return {};
  }
  if (!party) return {};
  world::FightTerms terms;
  // The end may come after the connection is gone: it holds the world's parts only.
  terms.settled = [&store = ctx.characters, players = ctx.players, &random = ctx.random, who, map = to.map,
                   ended = ctx.wild_fight(s, to.map)](std::uint32_t end) {
    if (end == combat::END_VICTORY && players) world::wild_won(store, *players, random, who, map);
    if (ended) ended(end);
  };
  try {
    const world::Fights::Started started =
        ctx.fights->start(who, std::move(*party), std::move(terms), world::FightClock::now(), ctx.fight_wait);
    s.fight = started.id;
    serve_log()->info("char {} walks into a wild pack on map {}: fight {}", who.character, to.map,
                      started.id);
    return started.opening;
  } catch (const std::exception& e) {
    serve_log()->error("char {}: the wild fight on map {} does not build: {}", who.character, to.map,
                       e.what());
    return {};
  }
}

void tick(Session& s, Context& ctx, const rq::PositionTick& q) {
  const std::uint32_t id = q.character;
  const std::int64_t x = q.x, y = q.y;
  if (!s.character || id != *s.character) {
    serve_log()->info("a position tick for character {} is not the one in play; dropped", id);
    return;
  }
  const double now = ctx.clock.now();
  std::vector<Answer> found, dug, wild;
  const std::optional<Answer> refused = ctx.call([&]() -> std::optional<Answer> {
    world::Player* p = in_play(s, ctx, "a position tick");
    if (!p) return std::nullopt;
    if (!mv::tick_taken(*p, x, y, now, ctx.maps, mv::leader_trail(*ctx.players, *s.character)))
      return relocation(p->spot);
    const world::Spot from = p->spot;
    ctx.players->move(*s.character, {p->spot.map, x, y}, now);
    mv::note_taken(*p, now);
    world::presence::walked(seen(ctx), *s.character);
    // A leader's party follows it in line.
    ctx.players->parties().follow(*ctx.players, *s.character, now,
                                  [&](std::int64_t m) { world::presence::walked(seen(ctx), m); });
    // A Star Orb walked onto is found (hunt.h).
    found = ball_underfoot(s, ctx, {p->spot.map, x, y});
    dug = treasure_dig(s, ctx, *p);  // a treasure quest's spot reached (quest_steps.h)
    wild = walk_on(s, ctx, *p, from);
    return std::nullopt;
  });
  if (refused) ctx.out.send(*refused);
  if (!found.empty()) ctx.out.send(std::move(found));
  if (!dug.empty()) ctx.out.send(std::move(dug));
  if (!wild.empty()) ctx.out.send(std::move(wild));
}

// The teleport scroll in the character's bag whose destination `to` is, or nothing. Inside
// the loop.
std::optional<std::int64_t> scroll_to(const Session& s, Context& ctx, const world::Spot& to) {
  const core::Json* c = ctx.characters.record(s.identity, *s.character);
  if (!c) return std::nullopt;
  const mv::ScrollSpot spot{to.map, to.x, to.y};
  std::set<std::int64_t> judged;  // each type once, however many stacks of it the bag holds
  try {
    for (std::int64_t slot = 0; slot < rules::items::TOTAL_SLOTS; ++slot) {
      const core::Json* e = accounts::bag_entry(*c, slot);
      const std::int64_t type = e ? accounts::number_at(*e, "type") : 0;
      if (type <= 0 || !judged.insert(type).second) continue;
      if (mv::scroll_reaches(type, spot, ctx.maps)) return type;
    }
  } catch (const core::Error& e) {
    serve_log()->error("the teleport scrolls of character {} cannot be judged: {}", *s.character, e.what());
  }
  return std::nullopt;
}

void teleport(Session& s, Context& ctx, const proto::Place& named) {
  const world::Spot to = named_spot(named);
  const double now = ctx.clock.now();
  const bool offered = ctx.gate.allowed(ctx.view(s), rules::npcgate::Offer("teleport", {to.map, to.x, to.y}));
  std::vector<Answer> out = ctx.call([&]() -> std::vector<Answer> {
    world::Player* p = in_play(s, ctx, "a teleport");
    if (!p) return {};
    // Not an NPC's destination: a scroll in the bag may carry the character there (kept).
    const std::optional<std::int64_t> scroll = offered ? std::nullopt : scroll_to(s, ctx, to);
    if (!offered && !scroll) {
      serve_log()->info(
          "teleport to map {} ({}, {}) refused: no NPC the character talks to offers it, nor a scroll it "
          "holds",
          to.map, to.x, to.y);
      return {relocation(p->spot)};
    }
    if (scroll && p->spot.map == rules::guildwar::WAR_MAP) {
      serve_log()->info("character {} may not read teleport scroll {} on the battleground", *s.character,
                        *scroll);
      return {bag_refusal_line(rules::guildwar::NO_TELEPORT), relocation(p->spot)};
    }
    if (scroll) serve_log()->info("character {} reads the teleport scroll {}", *s.character, *scroll);
    if (accounts::jail_of(ctx.characters.record(s.identity, *s.character)) != nullptr) {
      serve_log()->info("teleport of character {} refused: it serves a prison sentence", *s.character);
      return {{ns::OP_CHAT, ns::SUB_CHAT_LINE,
               rules::chat::line_body(rules::chat::SYSTEM, 0, "System", rules::prison::NO_TELEPORT)},
              relocation(p->spot)};
    }
    // A door into a mine asks the mine's rule; a refusal stays where it is and is shown.
    if (const auto no = mine_refusal(s, ctx, to.map)) {
      serve_log()->info("teleport of character {} to mine map {} refused: {}", *s.character, to.map, *no);
      return {bag_refusal_line(*no), relocation(p->spot)};
    }
    ctx.players->move(*s.character, to, now);
    if (!accounts::set_location(ctx.characters, s.identity, *s.character, to.map, to.x, to.y))
      serve_log()->warn("the teleport of character {} was made but not saved", *s.character);
    serve_log()->info("teleport of character {} to map {} ({}, {})", *s.character, to.map, to.x, to.y);
    world::presence::enter_map(seen(ctx), *s.character);
    return {relocation(to)};
  });
  ctx.out.send(std::move(out));
}

// The NPC the talk names, read as the talk the owning program's scripts watch for.
Request read_talk(core::ByteView body) {
  const auto asked = proto::requests::read_talk(body);
  if (!asked) throw core::DecodeError("the NPC talk does not read");
  return NpcTalk{asked->npc};
}

void talk(Session& s, Context& ctx, const NpcTalk& q) {
  const std::int64_t npc = q.npc;
  s.talk.reset();
  const combat::ConnView view = ctx.view(s);
  const auto record = rules::npcgate::npc(npc);
  if (!ctx.gate.within_reach(record.get(), npc, view.enc_map, view.position)) {
    serve_log()->info("talk with NPC {} refused: not in reach of the character's spot", npc);
    return;
  }
  s.talk = npc;
  serve_log()->info("talk with NPC {} ({})", npc, record->name);
}

std::vector<Answer> nothing(Routed, const Request&) {
  return {};
}

}  // namespace

std::optional<std::string> mine_refusal(const Session& s, Context& ctx, std::int64_t map) {
  if (!ctx.stores.guilds)
    return rules::mines::by_map(map) ? std::optional(std::string(world::WAR_STORE_FAILED)) : std::nullopt;
  return world::mine_door_refusal(ctx.characters, *ctx.stores.guilds, *ctx.players, s.identity, *s.character,
                                  map, rules::guildwar::clock());
}

std::span<const Row> movement_rows() {
  static const Row ROWS[] = {
      // The location request enters the world and writes nothing: a player still enters while
      // the state folder takes no writes (and is told why nothing saves, Connection::entered).
      {ns::OP_WORLD, ns::SUB_LOCATION_REQUEST, bodiless<location>, Stage::World, nothing, READS_ONLY},
      {ns::OP_WORLD, ns::SUB_LOCATION_SAVE, by<proto::read_place, save>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_POSITION_TICK, by<rq::read_position_tick, tick>, Stage::World, nothing},
      {ns::OP_WORLD, ns::SUB_TELEPORT_REQUEST, by<proto::read_place, teleport>, Stage::World, nothing},
      {ns::OP_QUEST, ns::SUB_TALK, by<read_talk, talk>, Stage::World, nothing},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
