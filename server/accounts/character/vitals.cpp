/*
 * Writes a record's "hp" and "mp" after working out the maxima through the store's stat services.
 * The potion and food restores, for a character and for a pet, all come down to restore_bars,
 * which runs the same arithmetic once per bar and reports what each gained. set_vitals and
 * heal_character write the bars directly instead.
 */
#include "server/accounts/character/vitals.h"

#include <algorithm>
#include <limits>

#include "core/arith.h"
#include "core/error.h"

namespace ks2::server::accounts {

namespace {

// A block value: missing or false counts 0; otherwise its integer reading.
std::int64_t block_value(const Json& block, std::string_view key) {
  const Json* v = field(block, key);
  if (!v || !core::truthy(*v)) return 0;
  if (const auto n = integer_of(*v)) return *n;
  throw core::ValueError("a restore's " + std::string(key) +
                         " is not a whole number: " + log_safe(v->dump()));
}

std::int64_t restore_bar(Json& record, std::string_view bar, std::int64_t cap, const Json& block) {
  const std::string pct_key = std::string(bar) + "_pct";
  std::int64_t share = 0;
  const std::int64_t pct = block_value(block, pct_key);
  // With a maximum of 155 and 10 percent, the product 1550 floors to 15. A product too large for
  // 64 bits becomes the limit on the side its sign points to.
  if (std::int64_t product = 0; !__builtin_mul_overflow(cap, pct, &product))
    share = core::floor_div<std::int64_t>(product, 100);
  else
    share = (cap < 0) != (pct < 0) ? std::numeric_limits<std::int64_t>::min()
                                   : std::numeric_limits<std::int64_t>::max();
  const std::int64_t gain = saturating_add(block_value(block, bar), share);
  // A record without the bar counts as full. A stored value above the maximum is cut down first,
  // so the excess is not reported as a loss.
  const std::int64_t before =
      std::clamp<std::int64_t>(int_field(record, bar, cap), 0, std::max<std::int64_t>(cap, 0));
  // With maximum 200, stored 150, 20 points and 25 percent, the gain is 70, the bar stops at 200
  // and 50 is returned.
  const std::int64_t after = gain > 0 ? std::min(cap, saturating_add(before, gain)) : before;
  record[std::string(bar)] = after;
  return after - before;
}

}  // namespace

Landed restore_bars(Json& record, const Maxima& full, const Json& block) {
  Landed out;
  out.hp = restore_bar(record, "hp", full.max_hp, block);
  out.mp = restore_bar(record, "mp", full.max_mp, block);
  return out;
}

Landed apply_restore(const Services& services, Json& character, const Json& block) {
  return restore_bars(character, services.char_stats(character), block);
}

Landed apply_pet_restore(const Services& services, Json& pet, const Json& block) {
  return restore_bars(pet, services.pet_stats(pet), block);
}

const Json* set_vitals(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::optional<std::int64_t> hp, std::optional<std::int64_t> mp) {
  return store
      .edit(identity_hex, char_id,
            [&](Json& c) -> const Json* {
              const Maxima full = store.services().char_stats(c);
              // The inner max keeps the upper bound from falling below 0, since std::clamp
              // requires its lower bound not to exceed the upper.
              if (hp) c["hp"] = std::clamp<std::int64_t>(*hp, 0, std::max<std::int64_t>(full.max_hp, 0));
              if (mp) c["mp"] = std::clamp<std::int64_t>(*mp, 0, std::max<std::int64_t>(full.max_mp, 0));
              return &c;
            })
      .value_or(nullptr);
}

std::optional<Json> heal_character(CharacterStore& store, std::string_view identity_hex,
                                   std::int64_t char_id) {
  return store.edit(identity_hex, char_id, [&](Json& c) {
    const Maxima full = store.services().char_stats(c);
    c["hp"] = full.max_hp;
    c["mp"] = full.max_mp;
    // The lambda returns by value, so the caller gets a copy of the record and not the live one.
    return c;
  });
}

std::optional<Json> restore_character(CharacterStore& store, std::string_view identity_hex,
                                      std::int64_t char_id, const Json& block, Landed* landed) {
  return store.edit(identity_hex, char_id, [&](Json& c) {
    const Landed put = apply_restore(store.services(), c, block);
    if (landed) *landed = put;
    return c;
  });
}

std::optional<Json> restore_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::int64_t uid, const Json& block, Landed* landed) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  // Points into the character's own record, so the restore changes that record in place and saving
  // the character stores the pet.
  Json* pet = find_pet(*c, uid);
  if (!pet) return std::nullopt;
  const Landed put = apply_pet_restore(store.services(), *pet, block);
  if (landed) *landed = put;
  Json out = *pet;
  store.save(identity_hex);
  return out;
}

}  // namespace ks2::server::accounts
