#include "tools/devserver/store_pets.h"

#include <algorithm>

#include "core/log.h"
#include "proto/wire.h"
#include "rules/pets/record.h"
#include "server/accounts/pets.h"
#include "server/accounts/record.h"
#include "server/accounts/services.h"
#include "tools/devserver/pets.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sa = server::accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// The uid a record member names (the battle or follow pet), or nothing.
std::optional<std::int64_t> named_uid(const Json& character, std::string_view key) {
  const Json* v = sa::field(character, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<std::int64_t>();
}

const Json* owned(const Json& page, std::uint32_t uid) {
  for (const Json& p : page)
    if (p.is_object() && sa::int_field(p, "uid") == uid) return &p;
  return nullptr;
}

}  // namespace

bool seed_pets(sa::CharacterStore& store, const StoredCharacter& who) {
  Json* c = store.record(who.identity, who.id);
  if (!c || sa::field(*c, PETS_FIELD)) return false;
  (*c)[std::string(PETS_FIELD)] = true;
  const Json* page = sa::field(*c, "pets");
  if (page && page->is_array() && !page->empty()) {
    store.save(who.identity);
    return false;
  }
  Json pets = Json::array();
  std::int64_t next = 1;
  for (Json pet : dev_pet_records()) {
    const sa::Maxima full = store.services().pet_stats(pet);
    pet["hp"] = full.max_hp;
    pet["mp"] = full.max_mp;
    next = std::max(next, sa::int_field(pet, "uid") + 1);
    pets.push_back(std::move(pet));
  }
  // Each member is written afresh: one added to the record moves the others.
  (*c)["pets"] = std::move(pets);
  (*c)["next_pet_uid"] = next;
  (*c)["active_pet"] = DEV_HARE_UID;
  (*c)["follow_pet"] = nullptr;
  store.save(who.identity);
  logger()->info("character {} starts with its two pets", who.id);
  return true;
}

Reply StoredPets::list_on_loop() {
  auto& store = core_.characters();
  const Json page = sa::pets_for(store, who_.identity, who_.id);
  std::vector<Json> shown(page.begin(), page.end());
  std::optional<rules::pets::Int> active, follow;
  if (const Json* c = store.record(who_.identity, who_.id)) {
    active = named_uid(*c, "active_pet");
    follow = named_uid(*c, "follow_pet");
  }
  return {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST, rules::pets::list_body(shown, active, follow)};
}

Reply StoredPets::list() {
  return core_.call([&] { return list_on_loop(); });
}

std::vector<Reply> StoredPets::entry() {
  return core_.call([&] {
    std::vector<Reply> out{list_on_loop()};
    // The battle pet's skill table, as the request layer answers it (0 names that pet).
    if (auto body = sa::pet_skill_table(core_.characters(), who_.identity, who_.id, 0))
      out.push_back({ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_TABLE, std::move(*body)});
    return out;
  });
}

std::optional<std::string> StoredPets::name_of(std::uint32_t uid) {
  return core_.call([&]() -> std::optional<std::string> {
    const Json page = sa::pets_for(core_.characters(), who_.identity, who_.id);
    const Json* pet = owned(page, uid);
    if (!pet) return std::nullopt;
    const std::string name = sa::text_field(*pet, "name");
    return name.empty() ? std::string("Pet") : name;
  });
}

}  // namespace ks2::devserver
