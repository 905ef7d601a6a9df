// The vitals family: the Nurse's full heal (0x0d/0x03). The character store heals the
// stored character and its battle pet (server/accounts/character/vitals, pets) inside the store's
// loop, and the answer is the health and mana pushes (0x0d/0x01, 0x0d/0x02) read from the
// record the store then holds, so that the status window, the battle bar and a restart all
// see the one pair of bars. The heal costs nothing: no gold moves.
//
// The request's body is empty for the character alone, or a u32 1 for the party too; the
// party's members are healed by their own requests here, so the word is read and logged.
// A body that is neither does not read and is answered with nothing, as is a request the
// gate stops: the protocol has no refusal for a heal.
#include "server/accounts/character/vitals.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/messages.h"
#include "proto/requests/vitals.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

core::Bytes bar_body(std::int64_t v) {
  return core::ByteWriter()
      .i32(
          static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max())))
      .take();
}

struct Bars {
  std::int64_t hp = 0;
  std::int64_t mp = 0;
};

// The heal as its codec reads it, with the body's length for the line of one that does not read.
struct HealAsked {
  std::optional<proto::requests::Heal> heal;
  std::size_t size = 0;
};

HealAsked read_heal(core::ByteView body) {
  return {proto::requests::read_heal(body), body.size()};
}

void heal(Session& s, Context& ctx, const HealAsked& asked) {
  const std::optional<bool> party = asked.heal ? std::optional(asked.heal->party) : std::nullopt;
  if (!party) {
    logger()->info("heal of character {} refused: a body of {} bytes does not read", *s.character,
                   asked.size);
    return;
  }
  const std::optional<Bars> bars = ctx.call([&]() -> std::optional<Bars> {
    sa::CharacterStore& store = ctx.characters;
    const std::optional<Json> c = sa::heal_character(store, s.identity, *s.character);
    if (!c) return std::nullopt;
    if (const std::optional<Json> pet = sa::active_pet(store, s.identity, *s.character))
      sa::heal_pet(store, s.identity, *s.character, sa::int_field(*pet, "uid"));
    const Json* held = store.record(s.identity, *s.character);
    if (!held) return std::nullopt;
    return Bars{sa::int_field(*held, "hp"), sa::int_field(*held, "mp")};
  });
  if (!bars) {
    logger()->warn("heal of character {}: the store holds no such character of {}", *s.character, s.identity);
    return;
  }
  logger()->info("the Nurse heals character {} to {} HP and {} MP{}", *s.character, bars->hp, bars->mp,
                 *party ? " (the party's members ask for their own)" : "");
  ctx.out.send(ns::OP_VITALS, ns::SUB_VITALS_HP, bar_body(bars->hp));
  ctx.out.send(ns::OP_VITALS, ns::SUB_VITALS_MP, bar_body(bars->mp));
}

std::optional<NpcAsk> heal_ask(const Request&) {
  return NpcAsk{"heal", rules::npcgate::Offer("heal"), std::nullopt};
}

// The protocol has no refusal for a heal.
std::vector<Answer> no_answer(Routed, const Request&) {
  return {};
}

}  // namespace

std::span<const Row> vitals_rows() {
  static const Row ROWS[] = {
      {ns::OP_VITALS, ns::SUB_VITALS_HEAL, by<read_heal, heal>, Stage::World, no_answer, CHANGES, heal_ask},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
