// A Magical Crystal's roll picked (0x05/0x24): its pair added to a pet, saved into a blank
// Magical Stone of the bag or thrown away, on the pair the server rolled and keeps on the
// stored character (`accounts/pets`' `add_pet_stone`, `save_pet_stone`, `drop_crystal_roll`);
// a pick with no roll waiting is not answered. The crystal's box (0x05/0x23) is built here
// too, for a roll just made and for one that still waits at the entry, and a dialogue
// fight's prize crystal is dealt here to a fighter. The pair is read from
// the stored record on every request: a connection holds none of it.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/log.h"
#include "proto/messages.h"
#include "rules/pets/crystals.h"
#include "rules/pets/record.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/pets/selectors.h"
#include "server/accounts/prizes/prize_crystal.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/pets.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace pr = rules::petres;
namespace sa = accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

// The uid a record member names (the battle or follow pet), or nothing.
std::optional<std::int64_t> named_uid(const Json* character, std::string_view key) {
  const Json* v = character ? sa::field(*character, key) : nullptr;
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<std::int64_t>();
}

Answer pet_table(sa::CharacterStore& chars, const std::string& identity, std::int64_t id) {
  return stored_pets(chars, identity, id);
}

// A pick that does not read is not answered.
void pick(Session& s, Context& ctx, const std::optional<std::pair<std::uint32_t, std::uint32_t>>& choice) {
  if (!choice) return;
  const std::uint32_t action = choice->first, uid = choice->second;
  ctx.out.send(ctx.call([&]() -> std::vector<Answer> {
    sa::CharacterStore& chars = ctx.characters;
    const std::int64_t id = *s.character;
    // The pair is the stored character's: read afresh for this request alone.
    sa::CrystalRolls rolls;
    if (!sa::waiting_crystal_roll(chars, rolls, s.identity, id)) {
      logger()->info("character {}: a crystal pick {} with no roll waiting is not answered", id, action);
      return {};
    }
    const auto ack = [&](std::int64_t code, std::int64_t pet, std::string_view words) {
      return pet_ack(code, action, pet, words);
    };
    if (action == pr::CHOICE_ADD) {
      const std::int64_t pet =
          uid != 0 ? std::int64_t{uid} : named_uid(chars.record(s.identity, id), "active_pet").value_or(0);
      const sa::PetAnswer a = sa::add_pet_stone(chars, rolls, s.identity, id, pet);
      if (a.refusal) return {ack(pr::ACK_REFUSED, pet, *a.refusal)};
      return {ack(pr::ACK_OK, pet, "The crystal's lines settle into your pet."),
              pet_table(chars, s.identity, id)};
    }
    if (action == pr::CHOICE_SAVE) {
      const sa::StoneSaved saved = sa::save_pet_stone(chars, rolls, s.identity, id);
      if (saved.refusal) return {ack(pr::ACK_REFUSED, uid, *saved.refusal)};
      std::vector<Answer> out{ack(pr::ACK_OK, uid, "The lines are kept in a Magical Stone.")};
      std::ranges::move(stored_bag(chars, s), std::back_inserter(out));
      return out;
    }
    if (action == pr::CHOICE_DISCARD) {
      sa::drop_crystal_roll(chars, rolls, s.identity, id);
      return {ack(pr::ACK_OK, uid, "The crystal's lines fade away.")};
    }
    logger()->info("character {}: crystal pick {} is no pick; the roll is kept", id, action);
    return {};
  }));
}

}  // namespace

Answer crystal_box(accounts::CharacterStore& chars, const std::string& identity, std::int64_t char_id,
                   const Json& pair) {
  pr::Roll roll;
  roll.grade = pair.value("grade", std::int64_t{1});
  roll.lines = pr::lines_of(pair);
  roll.perfect = pair.value("perfect", false);
  const std::optional<Json> pet = sa::active_pet(chars, identity, char_id);
  const Json* c = chars.record(identity, char_id);
  const bool can_save = c && sa::find_blank_stone(*c).has_value();
  std::optional<std::string> refusal =
      pet ? pr::can_add(&*pet, pair, true) : std::optional<std::string>(pr::REFUSE_NO_PET);
  // The box says only what it offers: no save without a blank stone.
  if (refusal) refusal = pr::box_refusal(std::move(*refusal), can_save);
  const std::int64_t uid = pet ? pet->value("uid", std::int64_t{0}) : 0;
  return {pr::OP_TABLE_05, ns::SUB_STONE_ROLL, pr::roll_body(roll, uid, refusal, can_save)};
}

Context::Prize crystal_prize(std::int64_t crystal_type) {
  return [crystal_type](sa::CharacterStore& chars, const Session& fighter,
                        rules::rng::Source& rng) -> std::vector<Answer> {
    if (!fighter.character) return {};
    const sa::PrizeCrystal dealt =
        sa::deal_prize_crystal(chars, fighter.identity, *fighter.character, crystal_type, &rng);
    std::vector<Answer> out;
    if (dealt.bag_changed) out = stored_bag(chars, fighter);
    if (dealt.pair) out.push_back(crystal_box(chars, fighter.identity, *fighter.character, *dealt.pair));
    if (dealt.no_room) out.push_back(world::chat::system_line(sa::PRIZE_NO_ROOM_LINE));
    return out;
  };
}

void crystal_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  const std::optional<Answer> box = ctx.call([&]() -> std::optional<Answer> {
    sa::CrystalRolls rolls;
    const Json* pair = sa::waiting_crystal_roll(ctx.characters, rolls, s.identity, *s.character);
    if (!pair) return std::nullopt;
    logger()->info("character {}: the Magical Crystal's roll still waits for its pick", *s.character);
    return crystal_box(ctx.characters, s.identity, *s.character, *pair);
  });
  if (box) ctx.out.send(*box);
}

// A pick refused has no answer of its own: the box stays open.
std::span<const Row> stone_rows() {
  static const Row ROWS[] = {
      {pr::OP_TABLE_05, ns::SUB_STONE_CHOICE, by<pr::parse_choice, pick>, Stage::World},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
