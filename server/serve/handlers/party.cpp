// The party family: a party made (0x03/0x60), an application to a leader (0x03/0x61), the
// leader's verdict on an applicant (0x03/0x62: u32 applicant, u32 verdict), a kick (0x03/0x63),
// a leave or a leader's disband (0x03/0x64) and the lead handed over (0x03/0x67), on the
// parties of the players in play (server/world/parties.h). The asker is listed by its stored
// record's card; the party state and the notices of those the step concerns go through the
// players in play. A step that changes what the others see over a head (the leader's
// pennant, a member's flag) tells the fresh records of those it concerns to the others on
// their maps (the parties' `party_retold`).
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/requests/world.h"
#include "server/accounts/character/survival.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/parties.h"
#include "server/world/presence.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;
namespace sa = accounts;
using core::Json;

// The asker's card, from its stored record and its name in play; nothing (logged) for a
// character the store does not hold. Inside the loop.
std::optional<world::PartyCard> card(const Session& s, Context& ctx) {
  const auto hit = ctx.characters.record_by_id(core::Json(*s.character));
  if (!hit) {
    serve_log()->info("party request of character {}, which the store does not hold; dropped", *s.character);
    return std::nullopt;
  }
  world::PartyCard c = world::party_card(*s.character, *hit->second);
  if (const world::Player* p = ctx.players->find(*s.character); p && !p->name.empty()) c.name = p->name;
  return c;
}

// The reach of the presence records the steps tell afresh (world::party_retold). Inside the loop.
world::presence::Reach seen(Context& ctx) {
  return {ctx.characters, *ctx.players, ctx.stores.guilds, ctx.stores.friends};
}

void create(Session& s, Context& ctx) {
  if (!ctx.players) return;
  ctx.out.send(ctx.call([&]() -> std::vector<Answer> {
    const auto me = card(s, ctx);
    if (!me) return {};
    return world::party_retold(seen(ctx), {*s.character},
                               [&] { return ctx.players->parties().create(*ctx.players, *me); });
  }));
}

void apply(Session& s, Context& ctx, const rq::PartyApply& q) {
  const std::int64_t leader = q.leader;
  if (!ctx.players) return ctx.out.send(world::party_notice(ns::NOTICE_NOT_LEADER));
  ctx.out.send(ctx.call([&]() -> std::vector<Answer> {
    const auto me = card(s, ctx);
    return me ? ctx.players->parties().apply(*ctx.players, *me, leader) : std::vector<Answer>{};
  }));
}

void decide(Session& s, Context& ctx, const rq::PartyDecide& q) {
  const std::int64_t applicant = q.applicant;
  const std::uint32_t verdict = q.verdict;
  if (!ctx.players) return;
  ctx.out.send(ctx.call([&] {
    return world::party_retold(seen(ctx), {*s.character, applicant}, [&] {
      return ctx.players->parties().decide(*ctx.players, *s.character, applicant, verdict);
    });
  }));
}

void kick(Session& s, Context& ctx, const rq::PartyKick& q) {
  const std::int64_t member = q.member;
  if (!ctx.players) return;
  ctx.out.send(ctx.call([&] {
    return world::party_retold(seen(ctx), {*s.character, member}, [&] {
      return ctx.players->parties().kick(*ctx.players, *s.character, member);
    });
  }));
}

void leave(Session& s, Context& ctx) {
  if (!ctx.players) return;
  ctx.out.send(ctx.call([&] {
    return world::party_retold(seen(ctx), {*s.character},
                               [&] { return ctx.players->parties().leave(*ctx.players, *s.character); });
  }));
}

void transfer(Session& s, Context& ctx, const rq::PartyTransfer& q) {
  const std::int64_t member = q.member;
  if (!ctx.players) return;
  ctx.out.send(ctx.call([&] {
    return world::party_retold(seen(ctx), {*s.character, member}, [&] {
      // A member in a Survival Test keeps to its run: its stored record holds one.
      const auto in_survival = [&](std::int64_t who) {
        const auto found = ctx.characters.find_character_by_id(Json(who));
        return found && sa::stored_survival_run(found->record).has_value();
      };
      return ctx.players->parties().transfer(*ctx.players, *s.character, member, in_survival);
    });
  }));
}

}  // namespace

void party_left_play(Context& ctx, std::int64_t character, const std::function<void()>& leave) {
  if (!ctx.players) return leave();
  world::party_left_play(seen(ctx), character, leave);
}

std::span<const Row> party_rows() {
  // A party request refused is answered with nothing; one shorter than its whole body
  // (proto/requests/world.h) is refused before its codec reads it.
  static const Row ROWS[] = {
      {ns::OP_WORLD, ns::SUB_PARTY_CREATE, bodiless<create>, Stage::World},
      {ns::OP_WORLD, ns::SUB_PARTY_APPLY, by<rq::read_party_apply, apply>, Stage::World},
      {ns::OP_WORLD, ns::SUB_PARTY_DECIDE, by<rq::read_party_decide, decide>, Stage::World},
      {ns::OP_WORLD, ns::SUB_PARTY_KICK, by<rq::read_party_kick, kick>, Stage::World},
      {ns::OP_WORLD, ns::SUB_PARTY_LEAVE, bodiless<leave>, Stage::World},
      {ns::OP_WORLD, ns::SUB_PARTY_TRANSFER, by<rq::read_party_transfer, transfer>, Stage::World},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
