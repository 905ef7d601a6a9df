/*
 * Builds the binary row of one pet and joins such rows into the pet list body. record() reads the
 * stored JSON through helpers that give a missing or null member a default, has the stats
 * functions work out the derived figures, and range-checks numbers as it narrows them, throwing
 * when one does not fit. list_body() catches that throw per pet, so a bad record costs one row and
 * not the list. The one piece of shared state is the hook that supplies the last four bytes, held
 * behind a mutex.
 */
#include "rules/pets_record.h"

#include <limits>
#include <mutex>

#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/pets_stats.h"
#include "rules/table_value.h"

namespace ks2::rules::pets {

namespace {

constexpr Int U32_MAX = std::numeric_limits<std::uint32_t>::max();

std::mutex g_defiler_mu;
DefilerPack g_defiler;

std::array<std::uint8_t, 4> defiler_bytes(const Json& pet) {
  DefilerPack pack;
  {
    // The lock covers only the copy. The hook runs after it is released, so a slow hook holds up
    // nobody, and one that calls set_defiler_pack does not deadlock on this non-recursive mutex.
    std::lock_guard lock(g_defiler_mu);
    pack = g_defiler;
  }
  return pack ? pack(pet) : std::array<std::uint8_t, 4>{255, 0, 255, 0};
}

const Json* field(const Json& pet, const char* key) {
  if (!pet.is_object()) return nullptr;
  auto it = pet.find(key);
  return it == pet.end() || it->is_null() ? nullptr : &*it;
}

Int whole(const Json& pet, const char* key, Int absent) {
  const Json* v = field(pet, key);
  return v ? int_of(*v, key) : absent;
}

std::uint32_t u32(Int v, const char* what) {
  // The check has to come before the cast, which would wrap silently: 4294967296 would turn into 0
  // and -1 into 4294967295.
  if (v < 0 || v > U32_MAX) throw core::ValueError(std::string(what) + " does not fit a u32: " + std::to_string(v));
  return static_cast<std::uint32_t>(v);
}

std::int32_t i32(Int v, const char* what) {
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    throw core::ValueError(std::string(what) + " does not fit an i32: " + std::to_string(v));
  }
  return static_cast<std::int32_t>(v);
}

std::uint64_t u64(Int v, const char* what) {
  if (v < 0) throw core::ValueError(std::string(what) + " is negative: " + std::to_string(v));
  return static_cast<std::uint64_t>(v);
}

}  // namespace

bool is_locked(const Json* pet) {
  if (!pet || !pet->is_object() || pet->empty()) return false;
  const Json* locked = field(*pet, "locked");
  return locked && core::truthy(*locked);
}

bool is_retired(const Json& pet) {
  // A record without a life span reads as 0 and so counts as retired.
  return whole(pet, "lifespan", 0) <= 0;
}

core::Bytes record(const Json& pet, bool active, bool following) {
  const Int species_id = whole(pet, "species", 0);
  const auto entry = species(species_id);
  static const Json empty = Json::object();
  const Json& spec = entry ? *entry : empty;
  const Int level = whole(pet, "level", 1);
  const Json* allocated_field = field(pet, "allocated");
  const Json allocated = allocated_field ? *allocated_field : Json(nullptr);
  const Json* growth_field = field(pet, "growth");
  const std::optional<double> growth =
      growth_field ? std::optional<double>(table_value::require_real(*growth_field, "growth")) : std::nullopt;
  const PetStats figures = compute_stats(spec, level, allocated, growth);
  const stats::Attributes attrs = total_attributes(level, allocated);
  const Int reborn = reborn_of(pet);
  const Int exp = whole(pet, "exp", 0);
  const Int level_exp = exp_to_next(level, reborn);
  // A stored growth of 0 is treated here like a missing one and replaced by the first bound of the
  // species' range. The row carries thousandths, so 1.25 is written as 1250.
  const double g = growth && *growth != 0.0 ? *growth : growth_range(spec).first;
  std::uint32_t flags = 0;
  if (active) flags |= FLAG_ACTIVE;
  if (is_retired(pet)) flags |= FLAG_RETIRED;
  if (following) flags |= FLAG_FOLLOW;
  if (is_locked(&pet)) flags |= FLAG_LOCKED;
  const Json* file = spec.is_object() ? field(spec, "file") : nullptr;
  const GrowthCounts counts = growth_item_counts(pet);

  core::ByteWriter w;
  w.u32(u32(whole(pet, "uid", 0), "uid")).u32(u32(species_id, "species"));
  const Json* name_value = field(pet, "name");
  const auto name = name_field(!name_value          ? std::string()
                               : name_value->is_string() ? name_value->get<std::string>()
                                                         : core::dump_json(*name_value, {.indent = -1}));
  w.bytes(core::ByteView(name.data(), name.size()));
  w.u32(u32(level, "level")).u32(u32(file ? int_of(*file, "file") : 0, "file"));
  w.i32(i32(whole(pet, "hp", 0), "hp")).i32(i32(figures.max_hp, "max_hp"));
  w.i32(i32(whole(pet, "mp", 0), "mp")).i32(i32(figures.max_mp, "max_mp"));
  w.u32(u32(figures.atk, "atk")).u32(u32(figures.spd, "spd"));
  // Exp goes out twice: clamped here and in full in the u64 pair below. An exp of 5000000000 is
  // 4294967295 in this field. A negative one is not clamped and throws.
  w.u32(u32(std::min(exp, U32_MAX), "exp")).u32(u32(std::min(level_exp, U32_MAX), "level_exp"));
  w.u32(u32(std::max<Int>(0, whole(pet, "lifespan", 0)), "lifespan"));
  w.u32(u32(loyalty_of(pet), "loyalty")).u32(u32(whole(pet, "unspent_points", 0), "points"));
  // The last argument only names the figure in the error text, so a vit out of range is reported
  // as "sta".
  w.u32(u32(attrs["vit"], "sta")).u32(u32(attrs["int"], "int")).u32(u32(attrs["str"], "str"));
  w.u32(u32(attrs["dex"], "agi"));
  w.u32(flags);
  w.u32(u32(core::round_to<Int>(g * 1000.0), "growth"));
  w.u32(u32(reborn, "reborn"));
  w.u64(u64(exp, "exp")).u64(u64(level_exp, "level_exp"));
  w.bytes(petres::pack_pet_stones(&pet));
  w.u32(u32(counts.eye, "eyes")).u32(u32(counts.bone, "bones"));
  w.u32(u32(intimacy_of(pet), "intimacy"));
  const auto defiler = defiler_bytes(pet);
  w.bytes(core::ByteView(defiler.data(), defiler.size()));
  core::Bytes out = w.take();
  // Rows follow each other in the list body without a length or separator, so a row of another
  // size would shift all the rows behind it.
  if (out.size() != PET_RECORD) throw core::Error("a pet row came out " + std::to_string(out.size()) + " bytes");
  return out;
}

core::Bytes list_body(const std::vector<Json>& pets, std::optional<Int> active_uid, std::optional<Int> follow_uid) {
  // The rows get their own writer because the count stands before them and is known only after
  // each pet has been tried.
  core::ByteWriter rows;
  std::uint32_t count = 0;
  for (const Json& pet : pets) {
    const Json* uid = field(pet, "uid");
    auto is = [&](const std::optional<Int>& want) {
      if (!want || !uid) return false;
      const auto n = table_value::integer_part(*uid);
      return n && *n == *want;
    };
    try {
      // record() finishes the row before anything is appended, so a throw leaves neither half a
      // row in the buffer nor a wrong count.
      rows.bytes(record(pet, is(active_uid), is(follow_uid)));
      ++count;
    } catch (const std::exception& e) {
      core::log::get("ks2.pets")->error("pet {} left out of the pet list: {}", uid ? uid->dump() : "without a uid",
                                        e.what());
    }
  }
  std::uint32_t active = 0;
  if (active_uid && (*active_uid < 0 || *active_uid > U32_MAX)) {
    core::log::get("ks2.pets")->error("battle pet uid {} does not fit the pet list; sent as no battle pet", *active_uid);
  } else if (active_uid) {
    active = static_cast<std::uint32_t>(*active_uid);
  }
  core::ByteWriter w;
  w.u32(active).u32(count);
  w.bytes(rows.take());
  return w.take();
}

void set_defiler_pack(DefilerPack pack) {
  std::lock_guard lock(g_defiler_mu);
  g_defiler = std::move(pack);
}

}  // namespace ks2::rules::pets
