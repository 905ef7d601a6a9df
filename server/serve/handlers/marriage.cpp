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

void marry(Session& s, Context& ctx, const rq::Marry&) {
  const bool fighting = s.fight.has_value();
  with_church(s, ctx, [&](const wm::Reach& r, std::int64_t me) { return wm::marry(r, me, fighting); });
}

void celebrate(Session& s, Context& ctx, const rq::Celebrate&) {
  with_church(s, ctx, [&](const wm::Reach& r, std::int64_t me) { return wm::celebrate(r, me); });
}

void divorce(Session& s, Context& ctx, const rq::Divorce& q) {
  const std::uint32_t kind = q.kind;
  with_church(s, ctx, [&](const wm::Reach& r, std::int64_t me) { return wm::divorce(r, me, kind); });
}

// The request names the NPC whose dialogue offered it: the one talked to.
NpcAsk at_npc(const char* offer, std::uint32_t npc) {
  return NpcAsk{std::string("a ") + offer + " request", rules::npcgate::Offer(offer), std::int64_t{npc}};
}
std::optional<NpcAsk> marry_ask(const rq::Marry& q) {
  return at_npc("marry", q.npc);
}
std::optional<NpcAsk> celebrate_ask(const rq::Celebrate& q) {
  return at_npc("celebrate", q.npc);
}
std::optional<NpcAsk> divorce_ask(const rq::Divorce& q) {
  return at_npc("divorce", q.npc);
}

// Refused at the wrong NPC, the church says so; every other refusal answers nothing.
std::vector<Answer> church_refusal(Routed why, const Request&) {
  if (why != Routed::NPC) return {};
  return {{ns::OP_WORLD, ns::SUB_MARRY_RESULT, mr::result_body({mr::WRONG_NPC, 0, ""})}};
}

}  // namespace

std::span<const Row> marriage_rows() {
  static const Row ROWS[] = {
      {ns::OP_WORLD, ns::SUB_MARRY, by<rq::read_marry, marry>, Stage::World, church_refusal, CHANGES,
       asks<marry_ask>},
      {ns::OP_WORLD, ns::SUB_CELEBRATE, by<rq::read_celebrate, celebrate>, Stage::World, church_refusal,
       CHANGES, asks<celebrate_ask>},
      {ns::OP_WORLD, ns::SUB_DIVORCE, by<rq::read_divorce, divorce>, Stage::World, church_refusal, CHANGES,
       asks<divorce_ask>},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
