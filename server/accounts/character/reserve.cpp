/*
 * Keeps a character's spare HP and MP as four whole numbers and moves them into the live bars.
 * Both writers and the push body start from reserve_of, so a missing or malformed record has
 * become zeros before any arithmetic. The writers change that copy, put it back whole under
 * "reserve" and then save the identity; reserve_body only reads.
 */
#include "server/accounts/character/reserve.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/log.h"
#include "proto/bodies.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

constexpr std::array<std::string_view, 4> FIELDS{"hp", "hp_cap", "mp", "mp_cap"};

std::int64_t reading(const Json& rec, std::string_view key) {
  const Json* v = field(rec, key);
  if (!v) return 0;
  const auto n = integer_of(*v);
  return n ? std::max<std::int64_t>(0, *n) : 0;
}

}  // namespace

Json reserve_of(const Json* character) {
  Json out = Json::object();
  const Json* stored = character ? field(*character, "reserve") : nullptr;
  const Json empty = Json::object();
  // Anything but an object is read through the empty one, so no later step needs its own check.
  const Json& rec = stored && stored->is_object() ? *stored : empty;
  for (std::string_view k : FIELDS) out[std::string(k)] = reading(rec, k);
  return out;
}

core::Bytes reserve_body(const Json* character) {
  const Json r = reserve_of(character);
  // The push's fields are u32: a reserve beyond them reads as the most they hold.
  const auto word = [&](const char* key) {
    // Negatives were already raised to 0 by reading, which leaves the upper end to hold:
    // 5000000000 goes out as 4294967295.
    return static_cast<std::uint32_t>(std::min<std::int64_t>(r[key].get<std::int64_t>(), 0xFFFFFFFFLL));
  };
  return proto::reserve_body({word("hp"), word("hp_cap"), word("mp"), word("mp_cap")});
}

std::optional<Json> add_reserve(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::string_view bar, std::int64_t amount) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || (bar != "hp" && bar != "mp")) return std::nullopt;
  Json r = reserve_of(c);
  const std::string key(bar);
  const std::string cap = key + "_cap";
  // A negative amount adds nothing, and the sum saturates rather than overflows. With 100 stored
  // and a cap of 300, adding 50 gives 150 and leaves the cap; adding 250 gives 350 and lifts the
  // cap to 350.
  const std::int64_t total = saturating_add(r[key].get<std::int64_t>(), std::max<std::int64_t>(0, amount));
  r[key] = total;
  r[cap] = std::max(r[cap].get<std::int64_t>(), total);
  (*c)["reserve"] = r;
  store.save(identity_hex);
  logger()->info("add_reserve: id={} {} +{} -> {} (cap {})", char_id, key, amount, total,
                 r[cap].get<std::int64_t>());
  return r;
}

std::pair<std::int64_t, std::int64_t> apply_reserve(CharacterStore& store, std::string_view identity_hex,
                                                    std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {0, 0};
  Json r = reserve_of(c);
  if (r["hp"] == 0 && r["mp"] == 0) return {0, 0};
  const Maxima full = store.services().char_stats(*c);
  std::array<std::int64_t, 2> taken{};
  const std::array<std::pair<std::string, std::int64_t>, 2> bars{{{"hp", full.max_hp}, {"mp", full.max_mp}}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& [bar, max] = bars[i];
    const bool has_bar = c->contains(bar);
    // A record without the bar counts as full: nothing is taken and no bar member is created.
    const std::int64_t have = has_bar ? int_field(*c, bar, max) : max;
    const std::int64_t need = std::max<std::int64_t>(0, max - have);
    // With a maximum of 500, 420 in the bar and 200 in reserve, 80 is taken and 120 stays. With 50
    // in reserve all of it goes, the bar reaches 470 and the cap is cleared below.
    const std::int64_t take = std::min(need, r[bar].get<std::int64_t>());
    if (take > 0) {
      (*c)[bar] = have + take;
      r[bar] = r[bar].get<std::int64_t>() - take;
    }
    if (r[bar].get<std::int64_t>() <= 0) {
      r[bar] = 0;
      r[bar + "_cap"] = 0;
    }
    taken[i] = take;
  }
  (*c)["reserve"] = r;
  store.save(identity_hex);
  if (taken[0] != 0 || taken[1] != 0)
    logger()->info("apply_reserve: id={} +{} HP +{} MP from the reserve ({} / {} left)", char_id, taken[0],
                   taken[1], r["hp"].get<std::int64_t>(), r["mp"].get<std::int64_t>());
  return {taken[0], taken[1]};
}

}  // namespace ks2::server::accounts
