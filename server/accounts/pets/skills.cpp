// A pet's skill table: the skills the battle engine fields the pet with, as the pet skill
// window and the fight's pet list show them.
#include "rules/skills/skills.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"
#include "rules/pets/pets.h"
#include "rules/pets/stats.h"
#include "rules/skills/row.h"
#include "server/accounts/pets/internal.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts {

namespace {

namespace skills = rules::skills;
using pets_detail::logger;

std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The bar a cast's MP is a share of: what a fight bills the pet's casts against.
std::int64_t billed_bar(const Json& pet) {
  const rules::pets::PetStats d = rules::pets::stats_for(pet);
  try {
    return skills::bill_mp(d.max_mp, d.mp_ref);
  } catch (const core::ValueError&) {
    return d.max_mp;
  }
}

}  // namespace

core::Bytes pet_skill_body(const Json& pet) {
  const std::shared_ptr<const Json> found = rules::pets::species(pets_detail::pet_int(pet, "species"));
  const Json species = found ? *found : Json::object();
  const std::int64_t level = skills::pet_skill_level(pet);
  const std::int64_t reborn = rules::pets::reborn_of(pet);
  const std::int64_t bar = billed_bar(pet);
  std::vector<core::Bytes> rows;
  for (const std::int64_t sid : skills::pet_rows(pet, species)) {
    try {
      rows.push_back(skills::pack_row(sid, level, 0, 0, bar));
    } catch (const std::exception& e) {
      logger()->warn("pet skill table of pet {}: skill {} left out ({})", pets_detail::pet_int(pet, "uid"),
                     sid, e.what());
    }
  }
  core::ByteWriter w;
  w.u32(word(pets_detail::pet_int(pet, "uid")))
      .u32(word(level))
      .u32(word(skills::skill_level_cap(reborn)))
      .u32(word(reborn))
      .u32(word(std::ssize(rows)));
  for (const core::Bytes& r : rows) w.bytes(r);
  return w.take();
}

std::optional<core::Bytes> pet_skill_table(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, std::int64_t uid) {
  const std::optional<Json> pet = named_pet(store, identity_hex, char_id, uid);
  if (!pet) return std::nullopt;
  return pet_skill_body(*pet);
}

std::optional<std::vector<skills::SkillRow>> pet_skill_rows(CharacterStore& store,
                                                            std::string_view identity_hex,
                                                            std::int64_t char_id, std::int64_t uid) {
  const std::optional<core::Bytes> body = pet_skill_table(store, identity_hex, char_id, uid);
  if (!body) return std::nullopt;
  // The head: uid, skill level, level ceiling, rebirths, then the count of rows.
  constexpr std::size_t HEAD = 20;
  core::ByteReader r(*body);
  r.skip(HEAD - 4);
  return skills::unpack_rows(*body, HEAD, r.u32());
}

}  // namespace ks2::server::accounts
