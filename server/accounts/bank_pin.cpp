/*
 * Stores, clears and checks the PIN kept under `bank` in a character's record. The two async calls
 * do the PIN hashing on the pool and come back through the store's loop, where the record is
 * written and `done` is run. The store is captured by reference, so it must outlive the queued
 * work.
 */
#include "server/accounts/bank_pin.h"

#include <memory>

#include "core/log.h"
#include "rules/bank.h"
#include "rules/charnames.h"
#include "server/accounts/vault.h"
#include "server/auth/hasher.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

}  // namespace

// Takes the finished PIN record, not the typed PIN: set_bank_pin_async makes it first. False means
// no such character, and nothing is saved.
bool set_bank_pin(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  const Json& pin_record) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  _bank(*c)["pin"] = pin_record;
  store.save(identity_hex);
  logger()->info("bank: id={} PIN set", char_id);
  return true;
}

// Walks every account and stops at the first character whose folded name matches. A character with
// no PIN still counts as found; the copy returned is taken after the erase.
std::optional<Json> clear_bank_pin(CharacterStore& store, std::string_view name) {
  const std::string want = rules::charnames::fold(name);
  Json& accounts = store.accounts();
  for (auto it = accounts.begin(); it != accounts.end(); ++it) {
    if (!it.value().is_array()) continue;
    for (Json& c : it.value()) {
      if (!c.is_object() || rules::charnames::fold(text_field(c, "name")) != want) continue;
      if (Json* b = field(c, "bank"); b && b->is_object()) b->erase("pin");
      const Json out = c;
      store.touch_all();
      store.save();
      logger()->warn("bank: '{}' PIN cleared by a GM", log_safe(text_field(out, "name")));
      return out;
    }
  }
  return std::nullopt;
}

void set_bank_pin_async(CharacterStore& store, auth::HashPool& pool, std::string identity_hex,
                        std::int64_t char_id, std::string pin, std::function<void(bool)> done) {
  // A malformed PIN never reaches the pool; its refusal is posted to the loop, as the other
  // outcomes are.
  if (!rules::bank::valid_pin(pin)) {
    store.loop().post([done = std::move(done)] { done(false); });
    return;
  }
  pool.submit([&store, identity = std::move(identity_hex), char_id, pin = std::move(pin),
               done = std::move(done)]() mutable {
    Json record = rules::bank::make_pin(pin);
    // set_bank_pin looks the character up again, so one removed during the hashing gives false.
    store.loop().post([&store, identity = std::move(identity), char_id, record = std::move(record),
                       done = std::move(done)] { done(set_bank_pin(store, identity, char_id, record)); });
  });
}

void check_bank_pin_async(CharacterStore& store, auth::HashPool& pool, std::string_view identity_hex,
                          std::int64_t char_id, std::optional<std::string> candidate,
                          std::function<void(bool)> done) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c) {
    store.loop().post([done = std::move(done)] { done(false); });
    return;
  }
  // A copy of the vault record goes to the worker, never the live record.
  Json holder = Json::object();
  // With no `bank` the holder stays empty, and check_pin settles the answer.
  if (const Json* b = field(*c, "bank")) holder["bank"] = *b;
  pool.submit([&store, holder = std::move(holder), candidate = std::move(candidate),
               done = std::move(done)]() mutable {
    const bool ok = rules::bank::check_pin(holder, candidate);
    store.loop().post([ok, done = std::move(done)] { done(ok); });
  });
}

}  // namespace ks2::server::accounts
