// The pets family: the pet table asked for (0x05/0x10), a point buy (0x05/0x12), the
// Battle, Follow and release commands (0x05/0x13), a rename (0x05/0x27) and the Defiler's
// picks (0x05/0x26, only at an NPC in reach that offers them), each worked by the
// character store's own pet operation on the stored pet the request names
// (server/accounts/pets/pets) and answered with the pet table (0x05/0x11) read from what the
// record then holds. A rename and a pick are acknowledged first (0x05/0x25, with the pet
// rules' and the Defiler rules' action), a refusal with the operation's own words; a
// refusal changes nothing. A done pick tells the gold in hand after the table.
//
// A pet's skill table asked for (0x05/0x1D, 0 naming the battle pet) is answered
// (0x05/0x1E) with the skills the battle engine fields that stored pet with; a pet the
// character does not own gets no answer.
//
// A battle pet's rebirth (0x05/0x1B, only at an NPC in reach that offers it) is the
// store's `reborn_pet` on the stored battle pet, answered (0x05/0x1C) with its reason, the
// pet's uid and its rebirth count as stored, the pet table, and the status table when it
// went through (the owner's reputation paid for it).
//
// The protocol has no refusal of its own for a point buy or a command: the table is
// answered as the store holds it, so the window shows what stands. A release is refused
// while the character fights.
#include "server/accounts/pets/pets.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/requests/status_table.h"
#include "rules/defiler/defiler.h"
#include "rules/npcgate.h"
#include "rules/pets/crystals.h"
#include "rules/pets/names.h"
#include "rules/pets/pets.h"
#include "rules/pets/record.h"
#include "server/accounts/character/status_page.h"
#include "server/accounts/pets/selectors.h"
#include "server/accounts/store/record.h"
#include "server/serve/entry.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/pets.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
namespace defiler = rules::defiler;
namespace pr = rules::petres;
namespace rq = proto::requests;
using core::Json;

constexpr std::string_view NOT_READ = "That request does not read.";

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

// The pet table of the session's stored character; inside the loop.
Answer table_on_loop(sa::CharacterStore& store, const Session& s) {
  return stored_pets(store, s.identity, *s.character);
}

void list(Session& s, Context& ctx) {
  ctx.out.send(ctx.call([&] { return table_on_loop(ctx.characters, s); }));
}

// A pet's skill table, 0 naming the battle pet: nothing for a pet the character does not own.
void skills(Session& s, Context& ctx, const rq::PetSkillsAsk& q) {
  const std::uint32_t uid = q.uid;
  const auto body =
      ctx.call([&] { return sa::pet_skill_table(ctx.characters, s.identity, *s.character, uid); });
  if (!body) {
    logger()->info("skill table of pet {} of character {} refused: {}", uid, *s.character,
                   uid == 0 ? sa::REFUSE_NO_BATTLE_PET : sa::REFUSE_NO_SUCH_PET);
    return;
  }
  ctx.out.send(ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_TABLE, *body);
}

void points(Session& s, Context& ctx, const rq::PetPoints& q) {
  const std::uint32_t uid = q.uid;
  std::array<std::int64_t, 4> counts{};
  std::ranges::copy(q.counts, counts.begin());
  ctx.out.send(ctx.call([&] {
    const sa::PetAnswer a = sa::spend_pet_points(ctx.characters, s.identity, *s.character, uid, counts);
    if (a.refusal)
      logger()->info("pet points of character {} for pet {} refused: {}", *s.character, uid, *a.refusal);
    return table_on_loop(ctx.characters, s);
  }));
}

void command(Session& s, Context& ctx, const rq::PetCommand& q) {
  const std::uint32_t uid = q.uid, cmd = q.cmd;
  ctx.out.send(ctx.call([&] {
    // A pet released in a fight would leave the fight's pay naming a pet that is gone: its
    // owner keeps it until the fight is over.
    if (cmd == proto::PET_CMD_RELEASE && (s.fight || (ctx.fights && ctx.fights->fight_of(*s.character)))) {
      logger()->info("release of pet {} by character {} refused: a fight is running", uid, *s.character);
      return table_on_loop(ctx.characters, s);
    }
    const sa::PetAnswer a = sa::command_pet(ctx.characters, s.identity, *s.character, uid, cmd);
    if (a.refusal)
      logger()->info("pet command {} of character {} for pet {} refused: {}", cmd, *s.character, uid,
                     *a.refusal);
    return table_on_loop(ctx.characters, s);
  }));
}

// A rename that does not read is refused as such.
void rename(Session& s, Context& ctx, const std::optional<std::pair<std::uint32_t, std::string>>& req) {
  if (!req) return ctx.out.send(pet_ack(pr::ACK_REFUSED, rules::pets::ACTION_RENAME, 0, NOT_READ));
  const auto& [uid, name] = *req;
  ctx.out.send(ctx.call([&, uid = uid, &name = name] {
    const sa::PetAnswer a = sa::rename_pet(ctx.characters, s.identity, *s.character, uid, name);
    std::vector<Answer> out;
    if (a.refusal) {
      logger()->info("rename of pet {} of character {} refused: {}", uid, *s.character, *a.refusal);
      out.push_back(pet_ack(pr::ACK_REFUSED, rules::pets::ACTION_RENAME, uid, *a.refusal));
    } else {
      out.push_back(pet_ack(pr::ACK_OK, rules::pets::ACTION_RENAME, uid,
                            "The pet is now called " + sa::text_field(*a.pet, "name") + "."));
    }
    out.push_back(table_on_loop(ctx.characters, s));
    return out;
  }));
}

// A pick that does not read is refused as such.
void defile(Session& s, Context& ctx, const std::optional<defiler::Request>& req) {
  if (!req) return ctx.out.send(pet_ack(pr::ACK_REFUSED, defiler::ACTION_DEFILE, 0, NOT_READ));
  struct Done {
    sa::PetAnswer answer;
    Answer table;
    Answer gold;
  };
  const Done d = ctx.call([&] {
    Done d{sa::set_pet_defile(ctx.characters, s.identity, *s.character, req->pet_uid, req->slot, req->row,
                              req->part),
           {}};
    if (d.answer.refusal) return d;
    d.table = table_on_loop(ctx.characters, s);
    // A pick is paid for at the rules' price: the purse as the store then holds it.
    const Json* c = ctx.characters.record(s.identity, *s.character);
    const std::int64_t gold = c ? sa::int_field(*c, "gold") : 0;
    d.gold = {ns::OP_VITALS, ns::SUB_VITALS_GOLD,
              core::ByteWriter()
                  .u32(static_cast<std::uint32_t>(
                      std::clamp<std::int64_t>(gold, 0, std::numeric_limits<std::uint32_t>::max())))
                  .take()};
    return d;
  });
  const std::int64_t uid = d.answer.pet ? sa::int_field(*d.answer.pet, "uid") : req->pet_uid;
  if (d.answer.refusal) {
    logger()->info("the Defiler pick of character {} (slot {}, row {}, part {}) refused: {}", *s.character,
                   req->slot, req->row, req->part, *d.answer.refusal);
    return ctx.out.send(pet_ack(pr::ACK_REFUSED, defiler::ACTION_DEFILE, uid, *d.answer.refusal));
  }
  const std::string words = defiler::pick_label(
      req->slot, req->row, req->part == defiler::PART_DMG ? defiler::PART_DMG : defiler::PART_RATE);
  core::log::audit(logger())->info("the Defiler gives pet {} of character {}: {}", uid, *s.character, words);
  ctx.out.send(pet_ack(pr::ACK_OK, defiler::ACTION_DEFILE, uid, words));
  ctx.out.send(d.table);
  ctx.out.send(d.gold);
}

void reborn(Session& s, Context& ctx, const rq::PetReborn& q) {
  const std::uint32_t uid = q.uid;
  ctx.out.send(ctx.call([&] {
    std::vector<Answer> out;
    sa::CharacterStore& store = ctx.characters;
    // 0 names the battle pet; none fielded is no pet to reborn.
    std::int64_t named = uid;
    if (uid == 0)
      if (const std::optional<Json> battle = sa::active_pet(store, s.identity, *s.character))
        named = sa::int_field(*battle, "uid");
    const sa::RebornAnswer a = sa::reborn_pet(store, s.identity, *s.character, named);
    const std::int64_t pet_uid = a.pet ? sa::int_field(*a.pet, "uid") : named;
    const std::int64_t reborn = a.pet ? rules::pets::reborn_of(*a.pet) : 0;
    if (a.reason != rules::pets::REBORN_OK)
      logger()->info("rebirth of pet {} of character {} refused: {}", uid, *s.character,
                     rules::pets::REBORN_REASONS[static_cast<std::size_t>(a.reason)]);
    else
      logger()->info("pet {} of character {} is reborn ({})", pet_uid, *s.character, reborn);
    out.push_back({ns::OP_STATUS_TABLE, ns::SUB_PET_REBORN_ACK,
                   core::ByteWriter()
                       .u32(static_cast<std::uint32_t>(a.reason))
                       .u32(static_cast<std::uint32_t>(
                           std::clamp<std::int64_t>(pet_uid, 0, std::numeric_limits<std::uint32_t>::max())))
                       .u32(static_cast<std::uint32_t>(reborn))
                       .take()});
    out.push_back(table_on_loop(store, s));
    const Json* c = store.record(s.identity, *s.character);
    if (a.reason == rules::pets::REBORN_OK && c)
      out.push_back(
          {ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, sa::status_table_body(sa::status_figures(store, *c))});
    return out;
  }));
}

// The Defiler's picks and a pet's rebirth are asked of the NPC talked to, in reach.
std::optional<NpcAsk> defile_ask(const Request&) {
  return NpcAsk{"a Defiler pick", rules::npcgate::Offer("pet_defile"), std::nullopt};
}
std::optional<NpcAsk> reborn_ask(const Request&) {
  return NpcAsk{"a pet rebirth", rules::npcgate::Offer("pet_reborn"), std::nullopt};
}

// A rename or a pick refused before the store was asked: the answer of one that does not
// read, or (a pick away from the Defiler) of nobody here doing that work.
std::vector<Answer> rename_refusal(Routed, const Request&) {
  return {pet_ack(pr::ACK_REFUSED, rules::pets::ACTION_RENAME, 0, NOT_READ)};
}
std::vector<Answer> defile_refusal(Routed why, const Request& got) {
  const auto* q = parsed<defiler::Request>(got);
  return {pet_ack(pr::ACK_REFUSED, defiler::ACTION_DEFILE, q ? q->pet_uid : 0,
                  why == Routed::NPC ? NOT_WORKED_HERE : NOT_READ)};
}

}  // namespace

Answer stored_pets(sa::CharacterStore& store, std::string_view identity, std::int64_t char_id) {
  return pet_table(store, identity, char_id);
}

Answer pet_ack(std::int64_t code, std::int64_t action, std::int64_t uid, std::string_view text) {
  return {ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK, pr::ack_body(code, action, uid, text)};
}

// The protocol has no refusal of its own for the table, a point buy, a command or a
// rebirth: nothing is answered.
std::span<const Row> pet_rows() {
  static const Row ROWS[] = {
      {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST_REQUEST, bodiless<list>, Stage::World, nullptr, READS_ONLY},
      {ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_REQUEST, by<rq::read_pet_skills_ask, skills>, Stage::World,
       nullptr, READS_ONLY},
      {ns::OP_STATUS_TABLE, ns::SUB_PET_POINTS, by<rq::read_pet_points, points>, Stage::World},
      {ns::OP_STATUS_TABLE, ns::SUB_PET_COMMAND, by<rq::read_pet_command, command>, Stage::World},
      {ns::OP_STATUS_TABLE, ns::SUB_PET_RENAME, by<rules::pets::parse_rename, rename>, Stage::World,
       rename_refusal},
      {ns::OP_STATUS_TABLE, ns::SUB_DEFILE, by<defiler::parse_request, defile>, Stage::World, defile_refusal,
       CHANGES, defile_ask},
      {ns::OP_STATUS_TABLE, ns::SUB_PET_REBORN, by<rq::read_pet_reborn, reborn>, Stage::World, nullptr,
       CHANGES, reborn_ask},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
