// The figures around the player: the zone's NPCs, the other players kept in step with the
// session, the follow pet with its trail and sparkle, the party members' places in line
// behind their leader, and the crowd view.
#include <algorithm>
#include <cmath>

#include "client/screens/world/desks/answers.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/charsprite.h"
#include "client/world/npc.h"
#include "client/world/npc_layer.h"
#include "client/world/players.h"
#include "core/log.h"
#include "rules/pets/pets.h"

namespace ks2::client::screens::world {

namespace {
auto logger() {
  return core::log::get("ks2.world");
}
// Null while the app has no assets; the builders below then make nothing.
assets::loader::AssetStore* store_of(App& app) {
  return app.assets ? app.assets->store() : nullptr;
}
}  // namespace

// The place in line is the member's index in the party list, but at least 1, so nobody stands on
// the leader. With ids 7, 9, 12 and leader 7, member 9 gets 1 and 12 gets 2; with the order 9, 7,
// 12 they still get 1 and 2. The leader and strangers to the party get none.
std::optional<int> formation_slot(const std::vector<std::int64_t>& ids, std::int64_t leader,
                                  std::int64_t member) {
  if (member == leader) return std::nullopt;
  const auto it = std::find(ids.begin(), ids.end(), member);
  if (it == ids.end()) return std::nullopt;
  return std::max(1, static_cast<int>(it - ids.begin()));
}

// ---- NPCs and other players -------------------------------------------------------------------

void WorldScreen::_build_npcs() {
  // Dropped before anything can return early, so the last zone's NPCs never linger in the new one.
  npcs.reset();
  auto* store = store_of(*app);
  if (!store || !map) return;
  // The inputs the NPCs are built for, which the season poll compares with.
  _npc_events = _live_events();
  _npc_season = link->season_flags();
  _hq_gods = link->guild_gods();
  const auto defs =
      cw::npc::place_guild_gods(cw::npc::npcs_for_map(map_stem, *_npc_season, &*_npc_events), *_hq_gods);
  if (defs.empty()) {
    desks->answers.drop_held_pages(false);
    return;
  }
  std::vector<std::string> rels;
  for (const auto& d : defs) rels.push_back(d->rel());
  _prefetch_rels(rels);
  npcs = std::make_unique<cw::npc::NPCLayer>(*store, defs);
  desks->answers.drop_held_pages(false);
  // The layer can hold fewer NPCs than were defined: 12 defined and 10 held logs 2 as missing, and
  // the zone runs on with the rest.
  if (npcs->npcs.size() < defs.size()) {
    logger()->warn("{} of the {} NPCs of {} cannot be shown (see above)", defs.size() - npcs->npcs.size(),
                   defs.size(), map_stem);
  }
}

void WorldScreen::_build_players() {
  // The layer is built once and kept across zones, where it is only emptied. After a failure it
  // stays null, which the other methods take as nobody to show, and a later call tries again.
  if (players) return;
  auto* store = store_of(*app);
  if (!store) return;
  try {
    players = std::make_unique<cw::players::PlayerLayer>(*store);
    players->crowd = crowd_view();
  } catch (const std::exception& e) {
    logger()->warn("the other players cannot be shown: {}", e.what());
  }
}

void WorldScreen::_sync_players() {
  if (!players) return;
  // With no presence table the layer is left as it was, not emptied.
  if (const auto* table = link->presence()) players->sync(*table);
}

// ---- The follow pet ------------------------------------------------------------------------

void WorldScreen::_sync_follow_pet() {
  const std::optional<FollowRow> wanted = link->follow_pet();
  const std::optional<std::int64_t> uid = wanted ? std::optional(wanted->uid) : std::nullopt;
  // Also true when there was no pet and still is none. The same pet keeps its object and its
  // place; only its sparkle may have changed.
  if (uid == _pet_uid) {
    _sync_pet_shine(wanted);
    return;
  }
  // Noted before the build, so a sheet that fails to load is not tried again on each sync.
  _pet_uid = uid;
  pet.reset();
  auto* store = store_of(*app);
  if (!wanted || !store) {
    pet_trail.clear();
    return;
  }
  try {
    pet = std::make_shared<cw::petfollow::FollowPet>(
        *store, cw::petfollow::PetRecord{wanted->uid, wanted->file, wanted->name}, char_.name,
        wanted->reborn);
  } catch (const std::exception& e) {
    // Not tried again until the server names another pet.
    logger()->warn("the follow pet {} (sheet {}) cannot be shown: {}", wanted->uid, wanted->file, e.what());
    pet_trail.clear();
    return;
  }
  // Forces the sparkle to be worked out for the new object. If a pet is put away and the same one
  // called back, the key would match the old one and the fresh object would go without it.
  _pet_shine_key.reset();
  _sync_pet_shine(wanted);
  _seed_follow_pet(true);
}

// The sparkle follows from these four values, so the species is looked up only when one of them
// changes.
void WorldScreen::_sync_pet_shine(const std::optional<FollowRow>& wanted) {
  if (!pet || !wanted) return;
  auto key = std::tuple{wanted->uid, wanted->species, wanted->growth, wanted->reborn};
  if (key == _pet_shine_key) return;
  _pet_shine_key = key;
  const auto spec = rules::pets::species(wanted->species);
  pet->shiny = rules::pets::is_shiny(spec.get(), wanted->growth, wanted->reborn);
}

void WorldScreen::_seed_follow_pet(bool walk_out) {
  if (!pet) return;
  const int facing = sprite ? sprite->facing : cw::npc::DIR_SW;
  // The trail must be seeded before the station is read from it below.
  pet_trail.seed(px, py, facing);
  if (walk_out) {
    pet->walk_out(px, py, facing);
    return;
  }
  // On arrival in a zone the pet stands at once at its following distance; if the trail has no
  // such point, it stands on the player's own spot.
  const auto station = pet_trail.point_back(cw::petfollow::FOLLOW_GAP);
  pet->place(station ? station->x : px, station ? station->y : py);
  pet->facing = facing;
}

void WorldScreen::_step_pet_tick(bool moving) {
  // The trail is also the leader's path for the formation, so it grows without a pet.
  if (moving) pet_trail.push(px, py);
  if (!pet) return;
  pet->step_tick(pet_trail, MOVE_STEP);
  pet->warm(cw::petfollow::WARM_BUDGET);
}

// ---- Party formation ----------------------------------------------------------------------------

void WorldScreen::_formation_targets() {
  if (!players) return;
  const auto party = link->party();
  if (!party || party->ids.empty()) return;
  const std::int64_t lead = party->leader;
  // When the own character leads, the others line up on its own trail, otherwise on the one kept
  // for the party's leader.
  cw::petfollow::PetTrail& path = lead == char_.id ? pet_trail : party_trail;
  for (const std::int64_t id : party->ids) {
    if (id == lead || id == char_.id) continue;
    auto* rp = players->get(id);
    if (!rp) continue;
    // Slots come from the party list, not from who is in view: if the second member is not shown,
    // the third still keeps two gaps behind the leader.
    const auto slot = formation_slot(party->ids, lead, id);
    if (!slot) continue;
    const auto spot = path.point_back(MEMBER_GAP * *slot);
    if (!spot) continue;
    // The place in line replaces the reported target only when the two are close. A member farther
    // off has really gone elsewhere and keeps the reported one.
    if (std::hypot(rp->tx - spot->x, rp->ty - spot->y) <= FORMATION_TRUST) {
      rp->tx = spot->x;
      rp->ty = spot->y;
      rp->hold = 0.0;
    }
  }
}

// ---- Crowd view ------------------------------------------------------------------------------

int WorldScreen::crowd_view() const {
  return app ? app->crowd_view : cw::players::CROWD_DEFAULT;
}

int WorldScreen::cycle_crowd_view() {
  // Wraps round: with three steps the view goes 0, 1, 2 and back to 0. It is stored on the app,
  // where _build_players() finds it for a layer made later.
  const int step = (crowd_view() + 1) % cw::players::CROWD_STEPS;
  app->crowd_view = step;
  if (players) {
    players->crowd = step;
    if (step >= cw::players::CROWD_SPRITES) players->set_hover(nullptr);
  }
  return step;
}

// ---- Zone arrival ------------------------------------------------------------------------------

void WorldScreen::_zone_actors_loaded() {
  // The trails hold positions of the zone just left, so they are cleared before the pet is seeded;
  // the other way round the new trail would be lost. The emptied player layer is filled again by
  // the next _sync_players().
  _build_npcs();
  if (players) players->clear();
  pet_trail.clear();
  party_trail.clear();
  follower.seen.reset();
  _seed_follow_pet(false);
}

}  // namespace ks2::client::screens::world
