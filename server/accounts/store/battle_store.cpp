/*
 * Answers a fight's reads and writes by passing them to the account functions over one shared
 * character store, so the class keeps no character state itself. Reads come back as pointers into
 * the store or as copies, and the single writes are forwarded as they stand. Only pay joins many
 * steps: need turns a refused step into a throw, and one catch puts the copied record back.
 * Between steps pay looks the record up anew by identity and id instead of relying on its first
 * pointer.
 */
#include "server/accounts/store/battle_store.h"

#include <spdlog/spdlog.h>

#include "core/error.h"
#include "core/log.h"
#include "rules/pets/pets.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/effects.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/reserve.h"
#include "server/accounts/character/rumors.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/character/vitals.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/migrations.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/services.h"

namespace ks2::server::accounts {

namespace {
std::shared_ptr<spdlog::logger> log() {
  return core::log::get("ks2.accounts");
}
// A part of a pay the store refused.
void need(bool ok, const char* what) {
  // The throw gives every refused step the same way out of pay; `what` ends up in the error that
  // pay logs.
  if (!ok) throw core::Error(std::string("the store refused ") + what);
}
}  // namespace

const Json* fight_record(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  const Json* c = store.peek(identity_hex, char_id);
  // A character that is not stored leaves here too, as null, so the marking lookup below runs only
  // for a stored record without its level fields.
  if (c == nullptr || has_level_fields(*c, store.services())) return c;
  return store.record(identity_hex, char_id);
}

const Json* AccountsBattleStore::peek_character(const std::string& identity_hex, std::int64_t char_id) {
  return fight_record(store_, identity_hex, char_id);
}

std::optional<Json> AccountsBattleStore::find_character(const std::string& identity_hex,
                                                        std::int64_t char_id) {
  return store_.find_character(identity_hex, char_id);
}

std::optional<combat::BagEntry> AccountsBattleStore::bag_entry(const std::string& identity_hex,
                                                               std::int64_t char_id, std::int64_t slot) {
  const std::map<std::int64_t, Json> inv = inventory_for(store_, identity_hex, char_id);
  auto it = inv.find(slot);
  // An absent slot and a slot holding something other than an object both read as no entry.
  if (it == inv.end() || !it->second.is_object()) return std::nullopt;
  return combat::BagEntry{number_at(it->second, "type"), stack_qty(it->second)};
}

bool AccountsBattleStore::consume_item(const std::string& identity_hex, std::int64_t char_id,
                                       std::int64_t slot, std::int64_t count, std::int64_t item_type) {
  // The accounts:: prefix matters here and in the methods below: inside the class the bare name
  // finds the member of the same name, which hides the free function.
  const Outcome o = accounts::consume_item(store_, identity_hex, char_id, slot, item_type, count);
  // An outcome without a refusal but also without a record still counts as not consumed.
  return !o.refusal && o.record;
}

std::optional<Json> AccountsBattleStore::find_pet(const std::string& identity_hex, std::int64_t char_id,
                                                  std::int64_t uid) {
  Json* rec = store_.record(identity_hex, char_id);
  if (rec == nullptr) return std::nullopt;
  const Json* pet = accounts::find_pet(*rec, uid);
  if (pet == nullptr) return std::nullopt;
  // Returned by value, so the fight's pet does not change when the stored one does.
  return *pet;
}

std::int64_t AccountsBattleStore::pet_count(const std::string& identity_hex, std::int64_t char_id) {
  return static_cast<std::int64_t>(pets_for(store_, identity_hex, char_id).size());
}

std::optional<Json> AccountsBattleStore::add_pet(const std::string& identity_hex, std::int64_t char_id,
                                                 std::int64_t species, std::int64_t level, bool roll_points) {
  return accounts::add_pet(store_, identity_hex, char_id, species, level, roll_points, false, rng_);
}

void AccountsBattleStore::set_active_pet(const std::string& identity_hex, std::int64_t char_id,
                                         std::int64_t uid) {
  accounts::set_active_pet(store_, identity_hex, char_id, uid);
}

void AccountsBattleStore::note_feat(const std::string& identity_hex, std::int64_t char_id,
                                    const std::string& key) {
  accounts::note_feat(store_, identity_hex, char_id, key);
}

double AccountsBattleStore::effect_left(const Json& character, const std::string& key) {
  // Measured against the store's own clock.
  return accounts::effect_left(character, key, store_.now());
}

std::optional<std::int64_t> AccountsBattleStore::rumor_left(const std::string& identity_hex,
                                                            std::int64_t char_id, const Json& rumor) {
  // Only looks, through peek; the win itself is spent in pay.
  return rumor_fights_after(store_.peek(identity_hex, char_id), number_at(rumor, "id"));
}

std::optional<combat::MemberPaid> AccountsBattleStore::pay(const combat::MemberPay& p) {
  Json* rec = store_.record(p.identity_hex, p.char_id);
  if (rec == nullptr) return std::nullopt;
  // A full copy, taken before the first step because the steps write to the stored record; the
  // catch below depends on it.
  const Json before = *rec;
  const std::string& id = p.identity_hex;
  try {
    combat::MemberPaid out;
    // The doubled win spends its rumour first: a pay whose rumour is gone writes nothing.
    if (p.rumor)
      need(spend_rumor_fight(store_, id, p.char_id, number_at(*p.rumor, "id")).has_value(), "the rumour");
    // A talent or gold share of 0 or less is skipped, so it cannot count as a refusal and undo the
    // rest.
    if (p.talent > 0) need(grant_talent(store_, id, p.char_id, p.talent).has_value(), "the talent");
    if (p.gold > 0) need(grant_gold(store_, id, p.char_id, p.gold).has_value(), "the gold");
    // Decided by the flag and not by the amount, so an exp of 0 still goes through the grant when
    // the flag is set.
    if (p.grant_exp) {
      const std::optional<std::int64_t> levels = grant_exp_levels(store_, id, p.char_id, p.exp);
      need(levels.has_value(), "the exp");
      out.levels = *levels;
    }
    // The fight's final bars are written only when no level was gained. A member who ends on 12 hp
    // and gains a level keeps the bars the exp grant left, not the 12.
    if (p.vitals && out.levels == 0)
      need(set_vitals(store_, id, p.char_id, p.hp, p.mp) != nullptr, "the bars");
    apply_reserve(store_, id, p.char_id);  // the reserve tops the bars up after every fight
    for (const combat::PetPay& pet : p.pets) {
      // Starts with 0 levels and no record, which is how a pet that is gone from the page is
      // reported while the pay still succeeds.
      combat::PetPaid got{pet.uid, 0, std::nullopt};
      // A pet gone from the page since it fought loses its own share, nothing more: the
      // end then tells it from its fight unit.
      if (Json* now = store_.record(id, p.char_id); !now || !accounts::find_pet(*now, pet.uid)) {
        log()->warn("char {}: pet {} fought but is no longer on its page: its share is not paid", p.char_id,
                    pet.uid);
        out.pets.push_back(std::move(got));
        continue;
      }
      if (pet.grant) {
        const std::optional<ExpGain> g = grant_pet_exp(store_, id, p.char_id, pet.uid, pet.exp);
        need(g.has_value(), "the pet's exp");
        got.levels = g->levels;
      }
      // Same rule as for the character: after a level gain the fight's hp and mp are not written
      // over the pet's.
      if (got.levels == 0)
        need(set_pet_vitals(store_, id, p.char_id, pet.uid, pet.hp, pet.mp).has_value(), "pet bars");
      need(spend_pet_lifespan(store_, id, p.char_id, pet.uid).has_value(), "the life span");
      need(grant_pet_intimacy(store_, id, p.char_id, pet.uid, rules::pets::INTIMACY_PER_BATTLE).has_value(),
           "the intimacy");
      if (pet.deaths > 0)
        need(pet_died(store_, id, p.char_id, pet.uid, pet.deaths, true).has_value(), "the death");
      // Read after the pet's last step, so the copy handed back carries its new levels, bars,
      // intimacy and deaths.
      got.record = find_pet(id, p.char_id, pet.uid);
      out.pets.push_back(std::move(got));
    }
    // What the end tells of the record as the pay left it; the rest stays in the store.
    if (const Json* after = store_.peek(id, p.char_id)) {
      // A member the record lacks is left out of the answer.
      Json told = Json::object();
      for (const char* key : {"name", "level", "reborn", "hp", "mp", "unspent_points"})
        if (const Json* v = field(*after, key)) told[key] = *v;
      out.character = std::move(told);
    }
    return out;
  } catch (const std::exception& e) {
    // The whole copy goes back, so a rumour spent or gold granted by earlier steps is undone
    // together with the step that failed.
    if (Json* now = store_.record(id, p.char_id)) *now = before;
    store_.touch(id);
    log()->error("char {}: the fight's pay was not written, the record is as before: {}", p.char_id,
                 e.what());
    return std::nullopt;
  }
}

void AccountsBattleStore::save_then(combat::StoreSaved done) {
  store_.save_then(std::move(done));
}

}  // namespace ks2::server::accounts
