/*
 * Hands out the starting pets and turns the stored pet page into pushes and names. StoredPets
 * keeps no pets of its own: each method reads the store afresh inside core_.call, so a change made
 * elsewhere shows at the next call.
 */
#include "tools/devserver/store_pets.h"

#include "server/accounts/pets.h"
#include "server/accounts/record.h"
#include "server/serve/entry.h"
#include "tools/devserver/pets.h"

namespace ks2::devserver {

namespace {

namespace sa = server::accounts;
using core::Json;

Reply reply(server::serve::Answer a) {
  return {a.op, a.sub, std::move(a.body)};
}

// The result points into page and is good only as long as page lives; if two entries share a uid,
// the first wins.
const Json* owned(const Json& page, std::uint32_t uid) {
  for (const Json& p : page)
    if (p.is_object() && sa::int_field(p, "uid") == uid) return &p;
  return nullptr;
}

}  // namespace

bool seed_pets(sa::CharacterStore& store, const StoredCharacter& who) {
  return sa::hand_starting_pets(store, who.identity, who.id, dev_pet_records(), DEV_HARE_UID);
}

Reply StoredPets::list() {
  return core_.call(
      [&] { return reply(server::serve::pet_table(core_.characters(), who_.identity, who_.id)); });
}

std::vector<Reply> StoredPets::entry() {
  return core_.call([&] {
    std::vector<Reply> out;
    for (server::serve::Answer& a : server::serve::pets_entry(core_.characters(), who_.identity, who_.id))
      out.push_back(reply(std::move(a)));
    return out;
  });
}

std::optional<std::string> StoredPets::name_of(std::uint32_t uid) {
  return core_.call([&]() -> std::optional<std::string> {
    const Json page = sa::pets_for(core_.characters(), who_.identity, who_.id);
    const Json* pet = owned(page, uid);
    if (!pet) return std::nullopt;
    const std::string name = sa::text_field(*pet, "name");
    // A pet without a name answers "Pet", which keeps nullopt for a pet that is not owned.
    return name.empty() ? std::string("Pet") : name;
  });
}

}  // namespace ks2::devserver
