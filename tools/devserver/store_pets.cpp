#include "tools/devserver/store_pets.h"

#include "proto/wire.h"
#include "rules/pets/record.h"
#include "server/accounts/pets.h"
#include "server/accounts/record.h"
#include "tools/devserver/pets.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sa = server::accounts;
using core::Json;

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
  return sa::hand_starting_pets(store, who.identity, who.id, dev_pet_records(), DEV_HARE_UID);
}

Reply StoredPets::list_on_loop() {
  auto& store = core_.characters();
  const Json page = sa::pets_for(store, who_.identity, who_.id);
  std::vector<Json> shown(page.begin(), page.end());
  std::optional<rules::pets::Int> active, follow;
  if (const Json* c = store.peek(who_.identity, who_.id)) {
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
