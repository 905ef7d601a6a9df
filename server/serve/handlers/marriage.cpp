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
#include "rules/marriage/rules.h"
#include "rules/marriage/wire.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/marriages.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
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

void marry(Session& s, Context& ctx, const Request&) {
  const bool fighting = s.fight.has_value();
  with_church(s, ctx, [&](const wm::Reach& r, std::int64_t me) { return wm::marry(r, me, fighting); });
}

void celebrate(Session& s, Context& ctx, const Request&) {
  with_church(s, ctx, [&](const wm::Reach& r, std::int64_t me) { return wm::celebrate(r, me); });
}

void divorce(Session& s, Context& ctx, const Request& got) {
  const std::uint32_t kind = asked<TwoWords>(got).second;
  with_church(s, ctx, [&](const wm::Reach& r, std::int64_t me) { return wm::divorce(r, me, kind); });
}

}  // namespace

std::vector<Row> marriage_rows() {
  const auto row = [](std::uint16_t sub, std::size_t min_body, const char* offer, Serve serve) {
    return Row{.op = ns::OP_WORLD,
               .sub = sub,
               .min_body = min_body,
               .stage = Stage::World,
               // The request names the NPC whose dialogue offered it: the one talked to.
               .npc = [offer](const Request& got) -> std::optional<NpcAsk> {
                 return NpcAsk{std::string("a ") + offer + " request", rules::npcgate::Offer(offer),
                               std::int64_t{asked<TwoWords>(got).first}};
               },
               .refuse = [](Routed why, const Request&) -> std::vector<Answer> {
                 if (why != Routed::NPC) return {};
                 return {{ns::OP_WORLD, ns::SUB_MARRY_RESULT, mr::result_body({mr::WRONG_NPC, 0, ""})}};
               },
               .read = read_two_words,
               .serve = serve};
  };
  return {row(ns::SUB_MARRY, 4, "marry", marry), row(ns::SUB_CELEBRATE, 4, "celebrate", celebrate),
          row(ns::SUB_DIVORCE, 8, "divorce", divorce)};
}

}  // namespace ks2::server::serve
