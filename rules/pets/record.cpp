/*
 * Turns a stored pet record into its fixed wire row and back, and wraps rows into the pet list
 * body. The writing side takes figures from the pet and stat rules, checks that each fits its
 * field, and appends them in one set order; the reading side walks the same order, so a change to
 * one needs the same change in the other. Both directions reach the pick bytes through two
 * replaceable hooks that share one mutex. The list functions handle each row on its own, so an
 * exception from one row costs that row and not the list.
 */
#include "rules/pets/record.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "core/arith.h"
#include "core/codec.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/pets/stats.h"

namespace ks2::rules::pets {

namespace {

// Held as Int so that range checks and clamps on Int figures stay signed comparisons; against an
// unsigned limit, a negative figure could convert to a huge one.
constexpr Int U32_MAX = std::numeric_limits<std::uint32_t>::max();

// Guards both hooks, g_defiler and g_defiler_unpack. Users copy the hook under the lock and call
// the copy after releasing it, so a slow hook blocks nobody and a hook that calls a setter does
// not deadlock on this non-recursive mutex.
std::mutex g_defiler_mu;
DefilerPack g_defiler;

DefilerUnpack g_defiler_unpack;

// Whatever the hook returns, the result is a JSON object: a null or an array from it becomes the
// empty map, so code reading Pet::defiled can look up keys without checking the type.
Json defiler_picks(const std::array<std::uint8_t, 4>& bytes) {
  DefilerUnpack unpack;
  {
    std::lock_guard lock(g_defiler_mu);
    unpack = g_defiler_unpack;
  }
  if (!unpack) return Json::object();
  Json picks = unpack(bytes);
  return picks.is_object() ? picks : Json::object();
}

std::array<std::uint8_t, 4> defiler_bytes(const Json& pet) {
  DefilerPack pack;
  {
    std::lock_guard lock(g_defiler_mu);
    pack = g_defiler;
  }
  return pack ? pack(pet) : std::array<std::uint8_t, 4>{255, 0, 255, 0};
}

// A missing key, a stored null and a pet that is not an object all give nullptr, so callers treat
// them alike. The pointer refers into the given record and is good only while that record lives
// unchanged.
const Json* field(const Json& pet, const char* key) {
  if (!pet.is_object()) return nullptr;
  auto it = pet.find(key);
  return it == pet.end() || it->is_null() ? nullptr : &*it;
}

// The absent value stands in only for a missing or null field; a value that is present but of the
// wrong type still goes to int_of.
Int whole(const Json& pet, const char* key, Int absent) {
  const Json* v = field(pet, key);
  return v ? int_of(*v, key) : absent;
}

// Checks before the cast because the cast would wrap silently: -1 would go out as 4294967295.
std::uint32_t u32(Int v, const char* what) {
  if (v < 0 || v > U32_MAX)
    throw core::ValueError(std::string(what) + " does not fit a u32: " + std::to_string(v));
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

// A record without a lifespan reads as 0 and so counts as retired; 1 is the lowest value that does
// not.
bool is_retired(const Json& pet) {
  return whole(pet, "lifespan", 0) <= 0;
}

WalkerLook walker_look(const Json& pet) {
  WalkerLook look;
  try {
    const auto spec = species(whole(pet, "species", 0));
    const Int reborn = std::max<Int>(0, reborn_of(pet));
    look.reborn = static_cast<std::uint32_t>(std::min<Int>(reborn, U32_MAX));
    if (spec) {
      if (const Json* file = field(*spec, "file")) {
        look.file = static_cast<std::uint32_t>(std::clamp<Int>(int_of(*file, "file"), 0, U32_MAX));
      }
      const Json* growth = field(pet, "growth");
      look.shiny = growth && growth->is_number() && is_shiny(spec.get(), growth->get<double>(), reborn);
    }
  } catch (const core::Error&) {
    // Drops everything gathered so far, so a bad growth or species figure never leaves a
    // half-filled look. The name is read after this block and survives such a failure.
    look = {};
  }
  if (const Json* name = field(pet, "name"); name && name->is_string()) look.name = name->get<std::string>();
  return look;
}

// Gathers the figures first, then writes them; the order of the write calls is the row layout that
// read_record expects.
core::Bytes record(const Json& pet, bool active, bool following) {
  const Int species_id = whole(pet, "species", 0);
  const auto entry = species(species_id);
  static const Json empty = Json::object();
  // An unknown species falls back to an empty object, so its row is still built, with file 0.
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
  // Must follow the same fallback as growth_of in the stat rules, so that the growth shown is the
  // one max_hp, atk and the others were computed with.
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
  // A name stored as something other than text is shown as its compact JSON: the number 42 becomes
  // "42".
  const auto name = name_field(!name_value               ? std::string()
                               : name_value->is_string() ? name_value->get<std::string>()
                                                         : core::dump_json(*name_value, {.indent = -1}));
  w.bytes(core::ByteView(name.data(), name.size()));
  w.u32(u32(level, "level")).u32(u32(file ? int_of(*file, "file") : 0, "file"));
  w.i32(i32(whole(pet, "hp", 0), "hp")).i32(i32(figures.max_hp, "max_hp"));
  w.i32(i32(whole(pet, "mp", 0), "mp")).i32(i32(figures.max_mp, "max_mp"));
  w.u32(u32(figures.atk, "atk")).u32(u32(figures.spd, "spd"));
  // Only the top is clamped. An exp of 5000000000 goes out here as 4294967295 and in full in the
  // u64 pair below, while a negative exp still throws.
  w.u32(u32(std::min(exp, U32_MAX), "exp")).u32(u32(std::min(level_exp, U32_MAX), "level_exp"));
  w.u32(u32(std::max<Int>(0, whole(pet, "lifespan", 0)), "lifespan"));
  w.u32(u32(loyalty_of(pet), "loyalty")).u32(u32(whole(pet, "unspent_points", 0), "points"));
  // The attributes are fetched by key because the row's order (vit, int, str, dex) differs from
  // the order of the stat tables.
  w.u32(u32(attrs["vit"], "sta")).u32(u32(attrs["int"], "int")).u32(u32(attrs["str"], "str"));
  w.u32(u32(attrs["dex"], "agi"));
  w.u32(flags);
  // Growth travels in thousandths: 1.234 is sent as 1234, and finer digits are lost.
  w.u32(u32(core::round_to<Int>(g * 1000.0), "growth"));
  w.u32(u32(reborn, "reborn"));
  w.u64(u64(exp, "exp")).u64(u64(level_exp, "level_exp"));
  w.bytes(petres::pack_pet_stones(&pet));
  w.u32(u32(counts.eye, "eyes")).u32(u32(counts.bone, "bones"));
  w.u32(u32(intimacy_of(pet), "intimacy"));
  const auto defiler = defiler_bytes(pet);
  w.bytes(core::ByteView(defiler.data(), defiler.size()));
  core::Bytes out = w.take();
  // Readers find row i by multiplying i by PET_RECORD, so one row of another length would shift
  // every row after it.
  if (out.size() != PET_RECORD)
    throw core::Error("a pet row came out " + std::to_string(out.size()) + " bytes");
  return out;
}

// Rows go into their own writer because the count stands before them in the body and is known only
// once each pet has been tried.
core::Bytes list_body(const std::vector<Json>& pets, std::optional<Int> active_uid,
                      std::optional<Int> follow_uid) {
  core::ByteWriter rows;
  std::uint32_t count = 0;
  for (const Json& pet : pets) {
    const Json* uid = field(pet, "uid");
    // An absent wanted uid matches nothing, and neither does a pet without a uid, even though its
    // row carries uid 0.
    auto is = [&](const std::optional<Int>& want) {
      if (!want || !uid) return false;
      const auto n = table_value::integer_part(*uid);
      return n && *n == *want;
    };
    try {
      // record either returns a whole row or throws before anything is appended, so count, raised
      // only afterwards, stays equal to the rows written.
      rows.bytes(record(pet, is(active_uid), is(follow_uid)));
      ++count;
    } catch (const std::exception& e) {
      core::log::get("ks2.pets")
          ->error("pet {} left out of the pet list: {}", uid ? uid->dump() : "without a uid", e.what());
    }
  }
  std::uint32_t active = 0;
  if (active_uid && (*active_uid < 0 || *active_uid > U32_MAX)) {
    core::log::get("ks2.pets")
        ->error("battle pet uid {} does not fit the pet list; sent as no battle pet", *active_uid);
  } else if (active_uid) {
    active = static_cast<std::uint32_t>(*active_uid);
  }
  core::ByteWriter w;
  w.u32(active).u32(count);
  w.bytes(rows.take());
  return w.take();
}

// A call already under way finishes with the copy it took; an empty function brings back the
// default bytes.
void set_defiler_pack(DefilerPack pack) {
  std::lock_guard lock(g_defiler_mu);
  g_defiler = std::move(pack);
}

}  // namespace ks2::rules::pets

namespace ks2::rules::pets {

void set_defiler_unpack(DefilerUnpack unpack) {
  std::lock_guard lock(g_defiler_mu);
  g_defiler_unpack = std::move(unpack);
}

std::uint32_t Pet::attr(std::string_view stat) const {
  if (stat == "vit") return vit;
  if (stat == "int") return int_;
  if (stat == "str") return str_;
  if (stat == "dex") return dex;
  throw core::NotFoundError("no displayed attribute " + std::string(stat));
}

// Carries no lifespan, exp or locked key, so is_retired on the result answers yes whatever the row
// said. Use the flag methods of Pet for those states.
Json Pet::as_record() const {
  // Starts as an array so that a pet without stones gives an empty list and not null.
  Json stones_json = Json::array();
  for (const Json& stone : stones) stones_json.push_back(stone);
  return Json{{"uid", uid},
              {"species", species},
              {"name", name},
              {"level", level},
              {"reborn", reborn},
              {"growth", growth},
              {"stones", stones_json},
              {"growth_items", {{"eye", dragon_eyes}, {"bone", dragon_bones}}},
              {"intimacy", intimacy},
              {"defiled", defiled}};
}

std::optional<Pet> read_record(core::ByteView record) {
  if (record.size() < PET_RECORD) return std::nullopt;
  // Bytes past the first PET_RECORD are ignored. From here each read advances the reader, so
  // fields must be taken in the order record wrote them.
  core::ByteReader r(record.first(PET_RECORD));
  Pet p;
  p.uid = r.u32();
  p.species = r.u32();
  const core::ByteView name = r.bytes(NAME_FIELD);
  // With no NUL in the field, end is the field's end and the whole width is the name.
  const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
  p.name = core::codec::from_latin1(std::string_view(reinterpret_cast<const char*>(name.data()),
                                                     static_cast<std::size_t>(end - name.begin())));
  p.level = r.u32();
  p.file = r.u32();
  p.hp = r.i32();
  p.max_hp = r.i32();
  p.mp = r.i32();
  p.max_mp = r.i32();
  p.atk = r.u32();
  p.spd = r.u32();
  r.u32();  // the clamped copies of exp and level_exp: the u64 pair supersedes them
  r.u32();
  p.lifespan = r.u32();
  p.loyalty = r.u32();
  p.points = r.u32();
  p.vit = r.u32();
  p.int_ = r.u32();
  p.str_ = r.u32();
  p.dex = r.u32();
  p.flags = r.u32();
  p.growth = static_cast<double>(r.u32()) / 1000.0;
  p.reborn = r.u32();
  p.exp = r.u64();
  p.level_exp = r.u64();
  // The stones are read by absolute offset, 104 + 16 = 120, and not through the reader, so the
  // next line must skip the same bytes for the counts after them to line up.
  p.stones = petres::unpack_pet_stones(record, EXP_TAIL + 16);
  r.bytes(petres::STONES_TAIL);
  p.dragon_eyes = r.u32();
  p.dragon_bones = r.u32();
  p.intimacy = r.u32();
  std::array<std::uint8_t, 4> picks{};
  for (std::uint8_t& b : picks) b = r.u8();
  p.defiled = defiler_picks(picks);
  return p;
}

std::pair<std::uint32_t, std::vector<Pet>> read_list_body(core::ByteView body) {
  std::pair<std::uint32_t, std::vector<Pet>> out{0, {}};
  if (body.size() < 8) return out;
  out.first = core::load_u32(body.data());
  // The claimed count is capped by the whole rows present, which also bounds the reserve below. A
  // 532-byte body claiming 5 rows yields (532 - 8) / 212 = 2. The size check above keeps the
  // unsigned subtraction from wrapping.
  const std::uint64_t n =
      std::min<std::uint64_t>(core::load_u32(body.data() + 4), (body.size() - 8) / PET_RECORD);
  out.second.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const core::ByteView row = body.subspan(8 + i * PET_RECORD, PET_RECORD);
    try {
      if (auto pet = read_record(row)) out.second.push_back(std::move(*pet));
    } catch (const std::exception& e) {
      core::log::get("ks2.pets")->error("pet row {} of the pet list left out: {}", i, e.what());
    }
  }
  return out;
}

}  // namespace ks2::rules::pets
