// The fight family: an order (0x0c/0x22) and a round's acknowledgement (0x0c/0x26) of the
// fight the session's character stands in, when it is one the battle engine runs
// (server/world/fights): the registry files the order or counts the acknowledgement as that
// character (never a figure of the body; a watcher's order files nothing) and its round
// driver answers with the frames for it; what the round brings the other fighters goes to them through the
// players in play. A session whose fight is not one of the registry's (a scripted one the owning program
// plays) passes the request on to it.
//
// An order needs its command word and an acknowledgement its round word; a body shorter
// answers nothing, as the protocol has no refusal for a frame that does not read.
#include <chrono>
#include <optional>
#include <vector>

#include "proto/messages.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;

// The session's fight, when the registry runs it and the session's character fights or
// watches it.
std::optional<std::int64_t> registry_fight(const Session& s, Context& ctx) {
  if (!s.fight || !s.character || ctx.fights == nullptr) return std::nullopt;
  const bool in = ctx.call([&] {
    return ctx.fights->fights_in(*s.fight, *s.character) || ctx.fights->watches(*s.fight, *s.character);
  });
  return in ? s.fight : std::nullopt;
}

bool passes(const Session& s, Context& ctx, core::ByteView) {
  return !registry_fight(s, ctx);
}

void order(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::optional<std::int64_t> fight = registry_fight(s, ctx);
  if (!fight) return;
  ctx.out.send(
      ctx.call([&] { return ctx.fights->order(*fight, *s.character, f.body, world::FightClock::now()); }));
}

void ack(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::optional<std::int64_t> fight = registry_fight(s, ctx);
  if (!fight) return;
  ctx.out.send(
      ctx.call([&] { return ctx.fights->ack(*fight, *s.character, f.body, world::FightClock::now()); }));
}

std::vector<Answer> nothing(Routed, core::ByteView) {
  return {};
}

}  // namespace

std::vector<Row> fight_rows() {
  std::vector<Row> rows;
  rows.push_back(Row{.op = ns::OP_ACTION,
                     .sub = ns::SUB_FIGHT_ACTION,
                     .min_body = 4,
                     .stage = Stage::World,
                     .npc = {},
                     .refuse = nothing,
                     .handler = order,
                     .passes = passes});
  rows.push_back(Row{.op = ns::OP_ACTION,
                     .sub = ns::SUB_FIGHT_ACK,
                     .min_body = 4,
                     .stage = Stage::World,
                     .npc = {},
                     .refuse = nothing,
                     .handler = ack,
                     .passes = passes});
  return rows;
}

}  // namespace ks2::server::serve
