// The church's requests (family 0x03): a wedding asked at the wedding priest (0xBB), a
// celebration at the Priestess (0xBD) and a divorce at the priest (0xC0), each at the NPC
// its request names, talked to in reach and offering it (the row's gate, refused with
// WRONG_NPC), worked by server/world/marriages over the Context's friend store
// (`stores.friends`), the character store and the players in play. What a request tells the
// other of the couple, or everyone on the map or in play, waits for them there.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/requests/world.h"
#include "rules/marriage/rules.h"
#include "rules/marriage/wire.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/marriages.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;
namespace mr = rules::marriage;
namespace wm = world::marriages;

// Runs `work` on the stores with the marriages' reach and sends what it answers; a program
// that keeps no friend store (or no players) answers nothing.
template <class F>
void with_church(Session& s, Context& ctx, F&& work) {
  if (!ctx.stores.friends || !ctx.players || !s.character) {
    serve_log()->info("a marriage request of character {} finds no friend store here",
                      s.character.value_or(0));
    return;
  }
  ctx.out.send(ctx.call([&]() -> std::vector<Answer> {
    const wm::Reach r{ctx.characters, *ctx.stores.friends, *ctx.players, ctx.clock.now()};
    return work(r, *s.character);
  }));
}

// What a request names, read by its codec: the NPC and, for a divorce, its kind. A body that
// does not read reads as nothing, which the router refuses as it does a short one.
struct AtNpc {
  std::uint32_t npc = 0, kind = 0;
};
Request read_marry(core::ByteView body) {
  const auto q = rq::read_marry(body);
  return q ? read_as(AtNpc{q->npc, 0}) : Request{};
}
Request read_celebrate(core::ByteView body) {
  const auto q = rq::read_celebrate(body);
  return q ? read_as(AtNpc{q->npc, 0}) : Request{};
}
Request read_divorce(core::ByteView body) {
  const auto q = rq::read_divorce(body);
  return q ? read_as(AtNpc{q->npc, q->kind}) : Request{};
}

void marry(Session& s, Context& ctx, const Request&) {
  const bool fighting = s.fight.has_value();
  with_church(s, ctx, [&](const wm::Reach& r, std::int64_t me) { return wm::marry(r, me, fighting); });
}

void celebrate(Session& s, Context& ctx, const Request&) {
  with_church(s, ctx, [&](const wm::Reach& r, std::int64_t me) { return wm::celebrate(r, me); });
}

void divorce(Session& s, Context& ctx, const Request& got) {
  const std::uint32_t kind = asked<AtNpc>(got).kind;
  with_church(s, ctx, [&](const wm::Reach& r, std::int64_t me) { return wm::divorce(r, me, kind); });
}

}  // namespace

std::vector<LegacyRow> marriage_rows() {
  const auto row = [](std::uint16_t sub, std::size_t min_body, const char* offer, Reader read, Serve serve) {
    return LegacyRow{.op = ns::OP_WORLD,
               .sub = sub,
               .min_body = min_body,
               .stage = Stage::World,
               // The request names the NPC whose dialogue offered it: the one talked to.
               .npc = [offer](const Request& got) -> std::optional<NpcAsk> {
                 return NpcAsk{std::string("a ") + offer + " request", rules::npcgate::Offer(offer),
                               std::int64_t{asked<AtNpc>(got).npc}};
               },
               .refuse = [](Routed why, const Request&) -> std::vector<Answer> {
                 if (why != Routed::NPC) return {};
                 return {{ns::OP_WORLD, ns::SUB_MARRY_RESULT, mr::result_body({mr::WRONG_NPC, 0, ""})}};
               },
               .read = read,
               .serve = serve};
  };
  return {row(ns::SUB_MARRY, rq::MARRY_BODY, "marry", read_marry, marry),
          row(ns::SUB_CELEBRATE, rq::CELEBRATE_BODY, "celebrate", read_celebrate, celebrate),
          row(ns::SUB_DIVORCE, rq::DIVORCE_BODY, "divorce", read_divorce, divorce)};
}

}  // namespace ks2::server::serve
