// The Survival Test (0x03/0x74) on the stored run, worked by the character store's survival
// operation (server/accounts/character/survival): a start at the warden the NPC gate finds talked to in
// reach, going on into the next round, and the claim of the run's bank. Every request is
// answered with the run's state (0x03/0x75), the lines the character is told (the notice
// box), the bag when a scroll left it, the move beside the next tier's warden, and the gold
// as the store holds it after. A round begun is a fight of the registry (server/world/fights):
// its opening goes with the answer, and its end, on the loop's thread, stores what the round
// came to and leaves the state for the character among the players in play. The leader's
// party on its map takes its gates and shares its claim: each member paid is told in play.
// The milestone rounds and claims are told to everyone in play.
//
// A body under its action word answers nothing; a start away from its warden is answered
// with the state's CODE_ELSEWHERE; any other refusal is the operation's, with the run as it
// stands.
#include "server/accounts/character/survival.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/place.h"
#include "rules/chat/chat.h"
#include "rules/survival/wire.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sv = rules::survival;
namespace sa = accounts;

// The backdrop of the rounds' fights: the field's.
constexpr std::int64_t SURVIVAL_FIGHT_BG = 1;

Answer state(const sa::SurvivalAnswer& a) {
  return {sv::OP_WORLD, sv::SUB_SURVIVAL_STATE, sv::state_body(a.run, a.flags, a.code)};
}

Answer system_line(std::string_view text) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, rules::chat::line_body(rules::chat::SYSTEM, 0, "System", text)};
}

// Tells everyone in play. Inside the loop.
void announce(Context& ctx, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (ctx.players) ctx.players->push_all(system_line(line));
    serve_log()->info("announced to every character in play: {}", line);
  }
}

// The character follows a party another leads. Inside the loop.
bool follower(const Context& ctx, std::int64_t character) {
  const world::Player* p = ctx.players ? ctx.players->find(character) : nullptr;
  return p && p->party && *p->party != character;
}

// The other members of the party the character leads that stand on its map, stored: they
// fight its rounds beside it, take its gates and share its claim. Inside the loop.
std::vector<sa::SurvivalMember> on_its_map(Context& ctx, std::int64_t character) {
  std::vector<sa::SurvivalMember> out;
  const world::Player* p = ctx.players ? ctx.players->find(character) : nullptr;
  if (!p || !p->party) return out;
  for (const std::int64_t other : ctx.players->in_party(*p->party)) {
    const world::Player* o = ctx.players->find(other);
    if (other == character || !o || o->spot.map != p->spot.map) continue;
    if (const auto found = ctx.characters.peek_by_id(other)) out.push_back({found->first, other});
  }
  return out;
}

// A fight holds the character: one of its own, or its held round's, fought on away after
// an earlier connection dropped. Inside the loop.
bool fought(const Context& ctx, const Session& s) {
  if (!ctx.fights) return false;
  if (ctx.fights->fight_of(*s.character)) return true;
  const core::Json* c = ctx.characters.record(s.identity, *s.character);
  const auto held = c ? sa::survival_round_fight(*c) : std::nullopt;
  if (!held || !ctx.fights->running(*held)) return false;
  const std::vector<std::int64_t> in = ctx.fights->fighters(*held);
  return std::ranges::find(in, *s.character) != in.end();
}

// The action and the NPC it names (sv::parse_request); nothing for a body that does not read.
using SurvivalAsk = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

void request(Session& s, Context& ctx, const SurvivalAsk& q) {
  if (!q) return;
  const std::uint32_t action = q->first;
  const std::int64_t npc = q->second;
  std::vector<Answer> out = ctx.call([&] {
    std::vector<Answer> out;
    const bool busy = s.fight.has_value() || fought(ctx, s);
    const sa::SurvivalAsker who{
        s.identity, *s.character, s.peer, busy, follower(ctx, *s.character), on_its_map(ctx, *s.character)};
    std::optional<sa::SurvivalAnswer> a = sa::survival_request(ctx.characters, who, action, npc, &ctx.random);
    if (!a) return out;
    std::optional<world::Fights::Started> started;
    if (a->round) {
      if (!ctx.fights) {
        serve_log()->error("Survival round {} of character {}: this program runs no fights", *a->round,
                           *s.character);
        const auto stood = sa::stored_survival_run(*ctx.characters.record(s.identity, *s.character));
        a = sa::SurvivalAnswer{stood, sa::survival_box_flags(stood), sv::CODE_BUSY};
      } else {
        world::FightTerms terms;
        terms.wild = false;
        terms.survival = true;
        terms.fight_bg = SURVIVAL_FIGHT_BG;
        // The round's end may come after the connection is gone: it holds the stores only.
        terms.settled = [&store = ctx.characters, players = ctx.players, identity = s.identity,
                         id = *s.character, run = *a->run, round = *a->round,
                         beside = who.party](std::uint32_t end) {
          const auto told = sa::survival_round_ended(store, identity, id, run, round, end, beside);
          if (!told || !players) return;
          players->push(id, state(*told));
          // The settlement's pay, as the store holds it.
          const Session who{.stage = Stage::World, .identity = identity, .character = id};
          for (Answer& g : stored_gold(store, who)) players->push(id, std::move(g));
        };
        const std::int64_t round = *a->round;
        try {
          started = ctx.fights->start({s.identity, *s.character}, std::move(a->party), std::move(terms),
                                      world::FightClock::now(), ctx.fight_wait);
          // Held from the answer on, so that no other request of the character comes between.
          sa::hold_survival_round(ctx.characters, s.identity, *s.character, round, started->id);
          announce(ctx, a->announced);
        } catch (const std::exception& e) {
          // The round is let go and the run stands as it was.
          serve_log()->error("Survival round {} of character {} does not start: {}", round, *s.character,
                             e.what());
          const auto stood = sa::stored_survival_run(*ctx.characters.record(s.identity, *s.character));
          a = sa::SurvivalAnswer{stood, sa::survival_box_flags(stood), sv::CODE_BUSY};
        }
      }
    } else {
      announce(ctx, a->announced);
    }
    out.push_back(state(*a));
    for (const std::string& line : a->lines) out.push_back(bag_refusal_line(line));
    if (a->bag)
      for (Answer& b : stored_bag(ctx.characters, s)) out.push_back(std::move(b));
    if (a->moved) {
      const auto [map, x, y] = *a->moved;
      // The world record holds the character where the run set it down from now on.
      if (ctx.players) ctx.players->move(*s.character, {map, x, y}, ctx.clock.now());
      out.push_back({ns::OP_WORLD, ns::SUB_LOCATION_STATE, proto::place_body(map, x, y)});
    }
    if (started) {
      s.fight = started->id;
      for (world::Push& p : started->opening) out.push_back(std::move(p));
    }
    for (Answer& g : stored_gold(ctx.characters, s)) out.push_back(std::move(g));
    // The members a claim paid or told hear it in play: their lines, bags and gold.
    for (const sa::SurvivalAnswer::Member& m : a->members) {
      if (!ctx.players) break;
      const Session them{.stage = Stage::World, .identity = m.identity, .character = m.character};
      for (const std::string& line : m.lines) ctx.players->push(m.character, bag_refusal_line(line));
      if (m.bag)
        for (Answer& b : stored_bag(ctx.characters, them)) ctx.players->push(m.character, std::move(b));
      for (Answer& g : stored_gold(ctx.characters, them)) ctx.players->push(m.character, std::move(g));
    }
    return out;
  });
  ctx.out.send(std::move(out));
}

// A start names the warden spoken to; going on and the claim are no NPC's.
std::optional<NpcAsk> start_offered(const SurvivalAsk& q) {
  if (!q || q->first != sv::ACTION_START) return std::nullopt;
  return NpcAsk{"a Survival start", rules::npcgate::Offer("survival_start"), std::int64_t{q->second}};
}

// A start away from its warden is told CODE_ELSEWHERE; nothing else is answered.
std::vector<Answer> refusal(Routed why, const Request&) {
  if (why != Routed::NPC) return {};
  return {{sv::OP_WORLD, sv::SUB_SURVIVAL_STATE, sv::state_body(std::nullopt, 0, sv::CODE_ELSEWHERE)}};
}

}  // namespace

void survival_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  const auto run = ctx.call([&]() -> std::optional<sv::Run> {
    const core::Json* c = ctx.characters.record(s.identity, *s.character);
    return c ? sa::stored_survival_run(*c) : std::nullopt;
  });
  if (run) ctx.out.send(state(sa::SurvivalAnswer{run, sa::survival_box_flags(run)}));
}

std::span<const Row> survival_rows() {
  // The action; a request without its NPC names none.
  static const Row ROWS[] = {
      {sv::OP_WORLD, sv::SUB_SURVIVAL_REQUEST, by<sv::parse_request, request>, Stage::World, refusal, CHANGES,
       asks<start_offered>},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
