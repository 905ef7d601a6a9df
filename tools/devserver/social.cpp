#include "tools/devserver/social.h"

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/items/bag.h"
#include "rules/petres.h"
#include "rules/pets/record.h"
#include "server/accounts/bag.h"
#include "server/accounts/record.h"
#include "server/accounts/selectors.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace pr = rules::petres;
namespace sa = server::accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// The uid a record member names (the battle or follow pet), or nothing.
std::optional<std::int64_t> named_uid(const Json* character, std::string_view key) {
  const Json* v = character ? sa::field(*character, key) : nullptr;
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<std::int64_t>();
}

// What the store holds after a pick: the pet table, or the bag.
Reply pet_table(sa::CharacterStore& chars, const FightSeat& seat) {
  const Json page = sa::pets_for(chars, seat.identity_hex, seat.char_id);
  const std::vector<Json> shown(page.begin(), page.end());
  const Json* c = chars.record(seat.identity_hex, seat.char_id);
  return {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST,
          rules::pets::list_body(shown, named_uid(c, "active_pet"), named_uid(c, "follow_pet"))};
}

// The crystal's box (SUB_STONE_ROLL) for a rolled `pair`, with what the stored battle
// pet and bag allow of it.
Reply roll_box(sa::CharacterStore& chars, const FightSeat& seat, const Json& pair) {
  pr::Roll roll;
  roll.grade = pair.value("grade", std::int64_t{1});
  roll.lines = pr::lines_of(pair);
  roll.perfect = pair.value("perfect", false);
  const std::optional<Json> pet = sa::active_pet(chars, seat.identity_hex, seat.char_id);
  const std::optional<std::string> refusal =
      pet ? pr::can_add(&*pet, pair, true) : std::optional<std::string>(pr::REFUSE_NO_PET);
  const Json* c = chars.record(seat.identity_hex, seat.char_id);
  const bool can_save = c && sa::find_blank_stone(*c).has_value();
  const std::int64_t uid = pet ? pet->value("uid", std::int64_t{0}) : 0;
  return {ns::OP_STATUS_TABLE, ns::SUB_STONE_ROLL, pr::roll_body(roll, uid, refusal, can_save)};
}

Reply stored_bag(sa::CharacterStore& chars, const FightSeat& seat) {
  const Json* c = chars.record(seat.identity_hex, seat.char_id);
  return {ns::OP_STATUS, ns::SUB_INVENTORY,
          rules::items::inventory_snapshot_body(c ? core::member(*c, "inventory") : Json(nullptr))};
}

}  // namespace

void SocialDesk::seat(ServerCore& core, FightSeat seat) {
  core_ = &core;
  seat_ = std::move(seat);
}

bool SocialDesk::serves(const proto::QKFrame& f) {
  return f.opcode == ns::OP_STATUS_TABLE && f.subop == ns::SUB_STONE_CHOICE;
}

std::vector<Reply> SocialDesk::handle(const proto::QKFrame& f) {
  const auto choice = pr::parse_choice(f.body);
  if (!choice) return {};
  return pick(choice->first, choice->second);
}

std::vector<Reply> SocialDesk::pick(std::uint32_t action, std::uint32_t uid) {
  if (!core_) return {};
  return core_->call([&]() -> std::vector<Reply> {
    auto& chars = core_->characters();
    const std::int64_t id = seat_.char_id;
    if (!sa::waiting_crystal_roll(chars, rolls_, seat_.identity_hex, id)) {
      logger()->info("char {}: a crystal pick {} with no roll waiting is not answered", id, action);
      return {};
    }
    const auto ack = [&](std::int64_t code, std::int64_t pet, std::string_view words) {
      return Reply{ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK, pr::ack_body(code, action, pet, words)};
    };
    std::vector<Reply> out;
    if (action == pr::CHOICE_ADD) {
      const std::int64_t pet =
          uid != 0 ? std::int64_t{uid}
                   : named_uid(chars.record(seat_.identity_hex, id), "active_pet").value_or(0);
      const sa::PetAnswer a = sa::add_pet_stone(chars, rolls_, seat_.identity_hex, id, pet);
      if (a.refusal) {
        out.push_back(ack(pr::ACK_REFUSED, pet, *a.refusal));
      } else {
        out.push_back(ack(pr::ACK_OK, pet, "The crystal's lines settle into your pet."));
        out.push_back(pet_table(chars, seat_));
      }
    } else if (action == pr::CHOICE_SAVE) {
      const sa::StoneSaved s = sa::save_pet_stone(chars, rolls_, seat_.identity_hex, id);
      if (s.refusal) {
        out.push_back(ack(pr::ACK_REFUSED, uid, *s.refusal));
      } else {
        out.push_back(ack(pr::ACK_OK, uid, "The lines are kept in a Magical Stone."));
        out.push_back(stored_bag(chars, seat_));
      }
    } else if (action == pr::CHOICE_DISCARD) {
      sa::drop_crystal_roll(chars, rolls_, seat_.identity_hex, id);
      out.push_back(ack(pr::ACK_OK, uid, "The crystal's lines fade away."));
    } else {
      logger()->info("char {}: crystal pick {} is no pick; the roll is kept", id, action);
      return {};
    }
    logger()->info("the crystal's roll is answered: pick {}", action);
    return out;
  });
}

std::vector<Reply> SocialDesk::tick(Clock::time_point now) {
  if (!friend_at_ || now < *friend_at_) return {};
  friend_at_.reset();
  return befriend ? befriend() : std::vector<Reply>{};
}

std::vector<Reply> SocialDesk::fight_over() {
  if (!core_) return {};
  return core_->call([&]() -> std::vector<Reply> {
    auto& chars = core_->characters();
    const std::int64_t id = seat_.char_id;
    // One roll until it is picked, kept on the stored character across connections.
    if (sa::waiting_crystal_roll(chars, rolls_, seat_.identity_hex, id)) return {};
    // The fight's end hands the crystal, which is used where it landed.
    const std::optional<sa::Added> added = sa::add_item(chars, seat_.identity_hex, id, DEV_CRYSTAL, 1, false);
    if (!added || added->landed < 1 || added->changed_slots.empty()) {
      logger()->warn("char {}: no Magical Crystal for the fight's end: the bag has no room for one", id);
      return {};
    }
    sa::BagConsumer bag(chars);
    const sa::CrystalRolled rolled = sa::roll_kept_crystal(chars, bag, rolls_, seat_.identity_hex, id,
                                                           added->changed_slots.front(), &core_->random());
    if (!rolled.pair) {
      logger()->warn("char {}: the fight's Magical Crystal does not roll: {}", id,
                     rolled.refusal.value_or("no pair"));
      return {stored_bag(chars, seat_)};
    }
    logger()->info("the practice fight's end brings a Magical Crystal's roll");
    return {stored_bag(chars, seat_), roll_box(chars, seat_, *rolled.pair)};
  });
}

std::vector<Reply> SocialDesk::entry() {
  if (!core_) return {};
  return core_->call([&]() -> std::vector<Reply> {
    auto& chars = core_->characters();
    const Json* pair = sa::waiting_crystal_roll(chars, rolls_, seat_.identity_hex, seat_.char_id);
    if (!pair) return {};
    logger()->info("char {}: the Magical Crystal's roll still waits for its pick", seat_.char_id);
    return {roll_box(chars, seat_, *pair)};
  });
}

}  // namespace ks2::devserver
