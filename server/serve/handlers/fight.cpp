// The fight family: a fight a dialogue starts (0x0c/0x20), an order (0x0c/0x22) and a
// round's acknowledgement (0x0c/0x26) of the fight the session's character stands in, when
// it is one the battle engine runs (server/world/fights).
//
// A dialogue's fight is asked for by its id alone: the NPC talked to in reach must offer it
// (the row's gate), the character must stand in no fight and watch none, and the fight is
// the authored fight of the world's fight table (the owning program may name the authored
// fight its own dialogue fight is fought against, name a bout of its own the character
// watches, or hand a script of its own that plays it). Its pack is rolled by the
// encounter rules at the character's stored level and fought by the engine in the registry
// (a party in play taken along); its end is the engine's settlement, and a win is marked on
// the quest log of every fighter whose quest it advances, for the advance it lets on
// (accounts/quest_desk), and the program's prize for the fight is dealt to each fighter who
// stayed to its end. A watched bout is the owning program's scripted fighter's, found
// running or started in the registry, and the character is seated as its watcher
// (`Fights::watch`), as on the duel's watch (a bout with the most watchers it admits answers
// the watch's notice). A scripted one is held by the registry for the
// character as well (`Fights::start_scripted`): its orders and acknowledgements are served
// by the rows below, its end is the engine's settlement of the pack named, and what follows
// it is every dialogue fight's. A refusal answers nothing: the protocol has none
// for the request, and the client's dialogue stays open.
//
// The registry files an order or counts an acknowledgement as the session's character
// (never a figure of the body; a watcher's order files nothing) and its round driver answers
// with the frames for it; what the round brings the other fighters goes to them through the
// players in play. A session in no fight of the registry's is answered nothing (logged).
//
// An order needs its command word and an acknowledgement its round word; a body shorter
// answers nothing, as the protocol has no refusal for a frame that does not read.
#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/requests/battle.h"
#include "rules/npcgate.h"
#include "rules/pvp/pvp.h"
#include "server/accounts/quests/desk.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/duels.h"
#include "server/world/fights.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;

// A request `what` of a session whose character stands in no fight of the registry's.
void dropped(const Session& s, const char* what) {
  serve_log()->info("{} of character {} dropped: it stands in no fight", what, s.character.value_or(0));
}

// Whether the session stands in a fight for a request `what`, as the connection found it for
// this request (Session::fight); logged when not. Whether the character still fights (or
// watches) it is the registry's one look, in its `order` and `ack`.
bool seated(const Session& s, Context& ctx, const char* what) {
  if (s.fight && s.character && ctx.fights != nullptr) return true;
  dropped(s, what);
  return false;
}

// What the registry answered a request `what` of the session's fight: nothing (logged) when
// the character fights (or watches) it no longer.
void answered(const Session& s, Context& ctx, const char* what, std::optional<std::vector<Answer>> out) {
  if (!out) return dropped(s, what);
  ctx.out.send(std::move(*out));
}

void order(Session& s, Context& ctx, const rq::FightOrder& q) {
  if (!seated(s, ctx, "an order")) return;
  answered(s, ctx, "an order",
           ctx.call([&] { return ctx.fights->order(*s.fight, *s.character, q, world::FightClock::now()); }));
}

void ack(Session& s, Context& ctx, const rq::FightAck& q) {
  if (!seated(s, ctx, "an acknowledgement")) return;
  answered(s, ctx, "an acknowledgement",
           ctx.call([&] { return ctx.fights->ack(*s.fight, *s.character, q, world::FightClock::now()); }));
}

std::vector<Answer> nothing(Routed, const Request&) {
  return {};
}

// ---- a fight a dialogue starts

// What the owning program fights the dialogue fight `id` as; nothing for one it does not fight.
std::optional<Context::DialogueFight> fought_as(const Session& s, Context& ctx, std::int64_t id) {
  if (!ctx.dialogue_fight) return Context::DialogueFight{};
  return ctx.dialogue_fight(s, id);
}

// The end of a dialogue fight, after the engine's settlement, for the `fighters` who stayed
// in it: a win marked on each one's quests it advances (the win page's items handed over),
// the fight's `prize` dealt to each when the end brings it, each fighter in play told its
// gold as the store holds it (and its bag after a marked win) and what its prize brought;
// then the owning program's own end. It may run after the connection is gone: it holds the
// stores and the players in play only.
void dialogue_fight_ended(accounts::CharacterStore& store, rules::rng::Source& rng, world::Players* players,
                          std::int64_t fight, const Context::Prize& prize,
                          const std::vector<std::int64_t>& fighters, std::uint32_t end) {
  // A fight cancelled (end 0) came to no end that brings a prize.
  const bool prized = prize && end != 0 && combat::end_brings_prize(end);
  for (const std::int64_t id : fighters) {
    // One fighter's failure (a store that cannot write) costs the others nothing.
    try {
      const auto found = store.find_character_by_id(core::Json(id));
      if (!found) continue;
      const bool marked = end == combat::END_VICTORY &&
                          !accounts::note_dialogue_win(store, found->identity, id, fight).empty();
      const Session who{.stage = Stage::World, .identity = found->identity, .character = id};
      std::vector<Answer> won = prized ? prize(store, who, rng) : std::vector<Answer>{};
      if (!players) continue;
      for (Answer& g : stored_gold(store, who)) players->push(id, std::move(g));
      if (marked)  // the win page's items, when it hands any
        for (Answer& b : stored_bag(store, who)) players->push(id, std::move(b));
      for (Answer& w : won) players->push(id, std::move(w));
    } catch (const std::exception& e) {
      serve_log()->error("dialogue fight {}: the end of character {} could not be settled: {}", fight, id,
                         e.what());
    }
  }
}

// Whether the session's character fights or watches a fight of the registry already (logged
// as the refusal of fight `id`). On the loop.
bool busy(const Session& s, Context& ctx, std::int64_t id) {
  if (!ctx.fights->fight_of(*s.character) && !ctx.fights->watched_by(*s.character)) return false;
  serve_log()->info("fight {} of character {} refused: a fight is running", id, *s.character);
  return true;
}

// The dialogue fight `id` watched: the owning program's bout, found or started, with the
// session's character seated as its watcher; the watch mark, the bout's start and its
// watchers, the duel rules' notice when the bout has the most watchers it admits, or
// nothing when it could not be watched.
std::vector<Answer> watch_bout(Session& s, Context& ctx, std::int64_t id,
                               const std::function<std::optional<std::int64_t>()>& bout) {
  return ctx.call([&]() -> std::vector<Answer> {
    if (busy(s, ctx, id)) return {};
    try {
      const std::optional<std::int64_t> fight = bout();
      if (!fight) {
        serve_log()->error("fight {} of character {} refused: its bout does not start", id, *s.character);
        return {};
      }
      std::vector<Answer> out = ctx.fights->watch(*fight, {s.identity, *s.character});
      s.fight = *fight;
      serve_log()->info("character {} watches the bout {} of dialogue fight {}", *s.character, *fight, id);
      return out;
    } catch (const world::WatchersFull& e) {
      serve_log()->info("fight {} of character {} refused: {}", id, *s.character, e.what());
      return {world::duel_notice(rules::pvp::NOTICE_WATCH_FULL, 0)};
    } catch (const std::exception& e) {
      serve_log()->error("fight {} of character {} is not watched: {}", id, *s.character, e.what());
      return {};
    }
  });
}

// The terms of dialogue fight `id` asked by `asker`, fought as `as`, paid as the authored
// fight `pack`: its end is `dialogue_fight_ended` for `fighters` (filled once the fight
// stands; one who escapes leaves them, and takes neither the win nor the prize), then the
// program's own.
world::FightTerms dialogue_terms(Context& ctx, std::int64_t id, std::int64_t pack,
                                 const Context::DialogueFight& as,
                                 std::shared_ptr<std::vector<std::int64_t>> fighters, std::int64_t asker) {
  world::FightTerms terms;
  terms.wild = false;
  // A fight whose win a quest's stage asks for is that quest's step: its monsters lie crossed.
  terms.quest_fight = !rules::npcgate::fight_wins(id).empty();
  terms.fight_bg = as.background;
  terms.fight_id = pack;
  // One who fled is no longer among the fighters its end pays and marks; the asker who fled
  // takes the program's end as fled, whatever the party fought on to.
  auto asker_fled = std::make_shared<bool>(false);
  terms.fled = [fighters, asker, asker_fled](std::int64_t character) {
    std::erase(*fighters, character);
    if (character == asker) *asker_fled = true;
  };
  terms.settled = [&store = ctx.characters, &rng = ctx.random, players = ctx.players, id,
                   fighters = std::move(fighters), asker_fled, ended = as.ended,
                   prize = as.prize](std::uint32_t end) {
    dialogue_fight_ended(store, rng, players, id, prize, *fighters, end);
    if (ended) ended(*asker_fled && end != 0 ? combat::END_FLED : end);
  };
  return terms;
}

// The dialogue fight `id` played by the program's script `as.scripted`, held by the registry
// for the session's character; its opening, or nothing when it could not start.
std::vector<Answer> start_scripted(Session& s, Context& ctx, std::int64_t id,
                                   const Context::DialogueFight& as) {
  return ctx.call([&]() -> std::vector<Answer> {
    if (busy(s, ctx, id)) return {};
    try {
      const world::FightClock::time_point now = world::FightClock::now();
      std::unique_ptr<world::ScriptedFight> script = as.scripted(s, now);
      if (!script) {
        serve_log()->error("fight {} of character {} refused: its script does not start", id, *s.character);
        return {};
      }
      auto fighters = std::make_shared<std::vector<std::int64_t>>(1, *s.character);
      const world::Fights::Started started = ctx.fights->start_scripted(
          {s.identity, *s.character}, std::move(script),
          dialogue_terms(ctx, id, as.pack != 0 ? as.pack : id, as, fighters, *s.character), now);
      s.fight = started.id;
      serve_log()->info("dialogue fight {} of character {} starts as the program's script", id, *s.character);
      return started.opening;
    } catch (const std::exception& e) {
      serve_log()->error("fight {} of character {} does not start: {}", id, *s.character, e.what());
      return {};
    }
  });
}

void start_dialogue_fight(Session& s, Context& ctx, const rq::FightAsk& got) {
  const std::int64_t id = std::int64_t{got.fight};
  if (!s.character || ctx.fights == nullptr) {
    serve_log()->error("fight {} refused: this program runs no fights", id);
    return;
  }
  if (s.fight) {
    serve_log()->info("fight {} of character {} refused: a fight is running", id, *s.character);
    return;
  }
  const std::optional<Context::DialogueFight> as = fought_as(s, ctx, id);
  if (!as) {
    serve_log()->info("fight {} of character {} refused: this program fights no such fight", id,
                      *s.character);
    return;
  }
  if (as->bout) return ctx.out.send(watch_bout(s, ctx, id, as->bout));
  if (as->scripted) return ctx.out.send(start_scripted(s, ctx, id, *as));
  const std::int64_t pack = as->pack != 0 ? as->pack : id;
  std::vector<Answer> out = ctx.call([&]() -> std::vector<Answer> {
    if (busy(s, ctx, id)) return {};
    const auto stored = ctx.characters.find_character(s.identity, *s.character);
    const std::int64_t level = stored ? stored->value("level", std::int64_t{1}) : 1;
    combat::Party party;
    try {
      party = combat::roll_scripted_fight(pack, level, &ctx.random);
    } catch (const std::exception& e) {
      serve_log()->error("fight {}: the pack {} does not roll: {}", id, pack, e.what());
    }
    if (party.empty()) {
      serve_log()->error("fight {} refused: the world's fight table holds no pack {}", id, pack);
      return {};
    }
    // The fighters are known once the fight stands (a party in play comes along).
    auto fighters = std::make_shared<std::vector<std::int64_t>>();
    try {
      const world::Fights::Started started =
          ctx.fights->start({s.identity, *s.character}, std::move(party),
                            dialogue_terms(ctx, id, pack, *as, fighters, *s.character),
                            world::FightClock::now(), ctx.fight_wait);
      *fighters = ctx.fights->fighters(started.id);
      s.fight = started.id;
      serve_log()->info("dialogue fight {} of character {} against pack {} starts", id, *s.character, pack);
      return started.opening;
    } catch (const std::exception& e) {
      serve_log()->error("fight {} of character {} does not start: {}", id, *s.character, e.what());
      return {};
    }
  });
  ctx.out.send(std::move(out));
}

std::optional<NpcAsk> fight_offered(const rq::FightAsk& got) {
  const std::int64_t id = std::int64_t{got.fight};
  return NpcAsk{fmt::format("fight {}", id), rules::npcgate::Offer("fight", {id}), std::nullopt};
}

}  // namespace

std::span<const Row> fight_rows() {
  // A refusal answers nothing: the protocol has none for these requests.
  static const Row ROWS[] = {
      {ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, by<rq::read_fight_ask, start_dialogue_fight>, Stage::World,
       nothing, CHANGES, asks<fight_offered>},
      {ns::OP_ACTION, ns::SUB_FIGHT_ACTION, by<rq::read_fight_order, order>, Stage::World, nothing},
      {ns::OP_ACTION, ns::SUB_FIGHT_ACK, by<rq::read_fight_ack, ack>, Stage::World, nothing},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
