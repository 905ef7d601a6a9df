/*
 * Produces two timed pushes of the development world: Sable's friend add once its time has come,
 * and a Magical Crystal's roll when a practice fight ends. tick works from friend_at_ alone, while
 * fight_over needs seat to have given it the core and the character. Its store work runs as one
 * core call, so the check, the added crystal and the roll belong to one step.
 */
#include "tools/devserver/social.h"

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/items/bag.h"
#include "server/accounts/bag.h"
#include "server/accounts/record.h"
#include "server/accounts/selectors.h"
#include "server/serve/handlers/families.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sa = server::accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

Reply stored_bag(sa::CharacterStore& chars, const FightSeat& seat) {
  // A character gone yields a null inventory here, and counted_bag takes it from there.
  const Json* c = chars.record(seat.identity_hex, seat.char_id);
  return {ns::OP_STATUS, ns::SUB_INVENTORY,
          rules::items::inventory_snapshot_body(
              sa::counted_bag(c ? core::member(*c, "inventory") : Json(nullptr)))};
}

}  // namespace

void SocialDesk::seat(ServerCore& core, FightSeat seat) {
  core_ = &core;
  seat_ = std::move(seat);
}

std::vector<Reply> SocialDesk::tick(Clock::time_point now) {
  if (!friend_at_ || now < *friend_at_) return {};
  // Cleared before the call, so the add runs once and due() reports nothing more to wait for; an
  // unset befriend uses up the time and answers nothing.
  friend_at_.reset();
  return befriend ? befriend() : std::vector<Reply>{};
}

std::vector<Reply> SocialDesk::fight_over() {
  if (!core_) return {};
  return core_->call([&]() -> std::vector<Reply> {
    auto& chars = core_->characters();
    const std::int64_t id = seat_.char_id;
    // One roll until it is picked, kept on the stored character across connections (the
    // request layer's stone row answers the pick).
    sa::CrystalRolls rolls;
    if (sa::waiting_crystal_roll(chars, rolls, seat_.identity_hex, id)) return {};
    // The fight's end hands the crystal, which is used where it landed.
    const std::optional<sa::Added> added = sa::add_item(chars, seat_.identity_hex, id, DEV_CRYSTAL, 1, false);
    // The roll below takes the first changed slot, so an empty list has to end here.
    if (!added || added->landed < 1 || added->changed_slots.empty()) {
      logger()->warn("char {}: no Magical Crystal for the fight's end: the bag has no room for one", id);
      return {};
    }
    sa::BagConsumer bag(chars);
    const sa::CrystalRolled rolled = sa::roll_kept_crystal(chars, bag, rolls, seat_.identity_hex, id,
                                                           added->changed_slots.front(), &core_->random());
    if (!rolled.pair) {
      logger()->warn("char {}: the fight's Magical Crystal does not roll: {}", id,
                     rolled.refusal.value_or("no pair"));
      // The crystal was added before the roll failed, so the bag is pushed all the same to keep
      // the client in step with the store.
      return {stored_bag(chars, seat_)};
    }
    logger()->info("the practice fight's end brings a Magical Crystal's roll");
    server::serve::Answer box = server::serve::crystal_box(chars, seat_.identity_hex, id, *rolled.pair);
    return {stored_bag(chars, seat_), Reply{box.op, box.sub, std::move(box.body)}};
  });
}

}  // namespace ks2::devserver
