#include "server/serve/actors.h"

#include "core/error.h"
#include "core/log.h"
#include "server/accounts/lifecycle.h"
#include "server/accounts/renames.h"

namespace ks2::server::serve {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

}  // namespace

void store_actor(accounts::CharacterStore& store, const Actor& actor) {
  if (actor.name.empty() || actor.id <= 0 || actor.identity.empty())
    throw core::ValueError("an actor needs a name, an identity and an id");
  if (store.record(actor.identity, actor.id)) return;
  if (const auto refusal = accounts::new_name_refusal(store, actor.name)) {
    logger()->error(
        "the world's character {} is stored as {}, but a player's character holds the name already ({}): "
        "rename that character to let {} be told apart",
        actor.name, actor.id, *refusal, actor.name);
  }
  (void)accounts::create_character(store, actor.identity, actor.name, actor.cls, actor.gender,
                                   core::Json(actor.id));
  logger()->info("{} is stored as character {}", actor.name, actor.id);
}

std::vector<std::int64_t> store_actors(accounts::CharacterStore& store, std::span<const Actor> actors) {
  std::vector<std::int64_t> stored;
  for (const Actor& a : actors) {
    const bool had = !a.identity.empty() && a.id > 0 && store.record(a.identity, a.id) != nullptr;
    store_actor(store, a);
    if (!had) stored.push_back(a.id);
  }
  return stored;
}

}  // namespace ks2::server::serve
