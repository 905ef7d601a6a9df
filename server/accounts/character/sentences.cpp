/*
 * Applies the penalties for killing players: a loss of experience, a kill count, and a prison
 * sentence with its cell. A sentence is the "jail" object on the record; jail_character creates
 * it, serve_jail counts it down and release_character removes it. Serving to 0 does not free
 * anyone by itself, so a release must follow. Each change ends by saving the identity.
 */
#include "server/accounts/character/sentences.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "rules/common/table_value.h"
#include "rules/prison/cells.h"
#include "rules/prison/sentence.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/gear.h"

namespace ks2::server::accounts {

namespace {

void set_spot(Json& c, std::pair<std::int64_t, std::int64_t> at) {
  c["location"] = Json{{"map", rules::prison::PRISON_MAP}, {"x", at.first}, {"y", at.second}};
}

}  // namespace

std::int64_t pk_toll_of(std::int64_t bar) {
  const double toll = static_cast<double>(bar) * rules::prison::EXP_SHARE;
  // The fraction is dropped, so a small enough bar costs nothing.
  return static_cast<std::int64_t>(std::trunc(toll));
}

const Json* jail_of(const Json* character) {
  if (!character) return nullptr;
  const Json* j = field(*character, "jail");
  return j && j->is_object() ? j : nullptr;
}

std::set<std::int64_t> held_cells(CharacterStore& store, std::int64_t char_id) {
  std::set<std::int64_t> held;
  store.each_record([&](const std::string&, Json& c) {
    // The character's own cell is left out, so a prisoner being placed again does not find that
    // cell taken by themselves.
    if (const Json* j = jail_of(&c); j != nullptr && number_at(c, "id") != char_id) {
      held.insert(number_at(*j, "cell"));
    }
  });
  return held;
}

std::pair<std::optional<Json>, std::int64_t> pk_toll(CharacterStore& store, std::string_view identity_hex,
                                                     std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, 0};
  // A missing level counts as 1, and one below 1 is raised to it before the experience bar is
  // looked up.
  const std::int64_t level = std::max<std::int64_t>(1, c->contains("level") ? number_at(*c, "level") : 1);
  const std::int64_t bar = rules::stats::exp_to_next(level, number_at(*c, "reborn"));
  const std::int64_t struck = strike_exp(*c, pk_toll_of(bar));
  (*c)["hp"] = 1;
  store.save(identity_hex);
  return {*c, struck};
}

std::int64_t note_pk_kill(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  // Saturates, so the count stays at its highest value instead of wrapping to a negative one.
  const std::int64_t kills = saturating_add(number_at(*c, "pk_kills"), 1);
  (*c)["pk_kills"] = kills;
  store.save(identity_hex);
  return kills;
}

std::optional<Json> jail_character(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::int64_t seconds, std::int64_t cell, std::string_view by) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const auto at = store.services().prison_cell(cell);
  (*c)["jail"] = Json{{"left", std::max<std::int64_t>(1, seconds)},
                      {"cell", cell},
                      {"by", std::string(by)},
                      {"at", static_cast<std::int64_t>(std::floor(store.now()))}};
  // A cell the services do not know still jails the character, who then stays at the stored
  // location.
  if (at) set_spot(*c, at->spot);
  store.save(identity_hex);
  return *c;
}

std::optional<std::int64_t> serve_jail(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t seconds) {
  Json* c = store.record(identity_hex, char_id);
  Json* j = c ? field(*c, "jail") : nullptr;
  if (!j || !j->is_object()) return std::nullopt;
  const std::int64_t left =
      std::max<std::int64_t>(0, number_at(*j, "left") - std::max<std::int64_t>(0, seconds));
  (*j)["left"] = left;
  store.save(identity_hex);
  return left;
}

std::optional<Json> release_character(CharacterStore& store, std::string_view identity_hex,
                                      std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  const Json* j = jail_of(c);
  if (!j) return std::nullopt;
  // Copied out before the erase, because j points into the member being removed.
  const Json cell = j->contains("cell") ? (*j)["cell"] : Json();
  c->erase("jail");
  std::optional<rules::prison::Cell> at;
  if (!cell.is_null()) at = store.services().prison_cell(rules::table_value::stored_integer(cell));
  const Json* spot = field(*c, "location");
  // Only a character still on the prison map is moved to the cell's way out; one stored elsewhere
  // keeps its place, as does one whose cell is missing or unknown.
  if (at && spot && number_at(*spot, "map") == rules::prison::PRISON_MAP) set_spot(*c, at->out);
  store.save(identity_hex);
  return *c;
}

}  // namespace ks2::server::accounts
