// The enlist officer's ENLIST (0x04/0x39) at an NPC that offers it, on `accounts/mentors`'
// `enlist_disciples`: the asker's party is its party in play (`Players::parties()`), every
// other member in party order, wherever it stands; whoever else talks to the officer is no
// part of it. A refusal changes nothing; a pact answers
// the asker with its MENTOR STATE and titles read from the store, and leaves each bound
// Disciple its own in the players in play.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/mentor/pact.h"
#include "rules/mentor/titles.h"
#include "server/accounts/character/mentors.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/parties.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;

// What a pact move tells a side, from the store: its MENTOR STATE and its titles.
std::vector<Answer> moved(sa::CharacterStore& store, const std::string& identity, std::int64_t id) {
  std::vector<Answer> out;
  if (auto body = sa::mentor_state_body(store, identity, id))
    out.push_back({rules::mentor::OP_DIALOG, ns::SUB_MENTOR_STATE, *body});
  if (const core::Json* c = store.record(identity, id))
    out.push_back({ns::OP_STATUS_TABLE, ns::SUB_TITLES, rules::mentor::titles_body(*c)});
  return out;
}

void enlist(Session& s, Context& ctx) {
  if (!s.character) return;
  const std::int64_t me = *s.character;
  ctx.out.send(ctx.call([&] {
    sa::CharacterStore& store = ctx.characters;
    std::vector<sa::PartyMember> party;
    if (ctx.players) {
      for (const std::int64_t id : ctx.players->parties().members(me)) {
        if (id == me) continue;
        if (const auto hit = store.find_character_by_id(core::Json(id)))
          party.emplace_back(hit->identity, id);
      }
    }
    const sa::Enlisted got = sa::enlist_disciples(store, s.identity, me, party);
    std::vector<std::string> names;
    for (const core::Json& d : got.disciples) names.push_back(sa::text_field(d, "name"));
    serve_log()->info("character {}: enlist at the officer with {} beside it: {}", me, party.size(),
                      sa::enlist_word(got.reason));
    std::vector<Answer> out{{rules::mentor::OP_DIALOG, ns::SUB_ENLIST_ACK,
                             rules::mentor::enlist_ack_body(static_cast<std::uint32_t>(got.reason), names)}};
    if (got.reason != sa::EnlistCode::ok) return out;
    for (Answer& a : moved(store, s.identity, me)) out.push_back(std::move(a));
    for (const core::Json& d : got.disciples) {
      const std::int64_t id = sa::int_field(d, "id");
      const auto hit = store.find_character_by_id(core::Json(id));
      if (!hit || !ctx.players) continue;
      for (Answer& a : moved(store, hit->identity, id)) ctx.players->push(id, std::move(a));
    }
    return out;
  }));
}

// The officer the character talks to must offer the enlist.
std::optional<NpcAsk> enlist_offered(const Request&) {
  return NpcAsk{"an enlist", rules::npcgate::Offer("enlist"), std::nullopt};
}

// The enlist answer has no refusal for an officer not there: nothing goes.
std::vector<Answer> nothing(Routed, const Request&) {
  return {};
}

}  // namespace

std::span<const Row> mentor_rows() {
  static const Row ROWS[] = {
      {rules::mentor::OP_DIALOG, ns::SUB_ENLIST, bodiless<enlist>, Stage::World, nothing, CHANGES,
       asks<enlist_offered>},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
