/*
 * Stores and strikes bank PINs, counts wrong tries and moves the slow hashing off the store's
 * loop. The plain functions change the live record and save it. The asynchronous ones hand the
 * hashing pool owned copies, and the job posts its result back to the loop, where the callback
 * runs. No worker therefore touches the store. A full queue is answered with nothing instead of a
 * result, so that callers can tell "not tried" from "wrong".
 */
#include "server/accounts/money/bank_pin.h"

#include <algorithm>
#include <memory>

#include "core/log.h"
#include "rules/bank.h"
#include "rules/charnames.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/money/vault.h"
#include "server/auth/hasher.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

}  // namespace

bool set_bank_pin(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  const Json& pin_record) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  _bank(*c)["pin"] = pin_record;
  store.save(identity_hex);
  logger()->info("bank: id={} PIN set", char_id);
  return true;
}

// Strikes "pin" alone. The "failures" count stays, so a character locked by wrong PINs is still
// locked until clear_pin_failures runs.
std::optional<Json> clear_bank_pin(CharacterStore& store, std::string_view name) {
  const std::string want = rules::charnames::fold(name);
  const Json& accounts = store.accounts_view();
  for (auto it = accounts.begin(); it != accounts.end(); ++it) {
    if (!it.value().is_array()) continue;
    for (std::size_t i = 0; i < it.value().size(); ++i) {
      const Json& seen = it.value()[i];
      if (!seen.is_object() || !rules::charnames::folds_to(text_field(seen, "name"), want)) continue;
      // Only this roster changes: the store's own look marks it, the others stay as encoded.
      const std::string& identity = it.key();
      // The index found through the read-only view is used again on the writable roster, so
      // nothing may add or remove a character between the two.
      Json& c = (*store.roster(identity))[i];
      if (Json* b = field(c, "bank"); b && b->is_object()) b->erase("pin");
      // Copied after the erase, so the record answered no longer carries the PIN.
      const Json out = c;
      store.save(identity);
      core::log::audit(logger())->warn("bank: '{}' PIN cleared by a GM", log_safe(text_field(out, "name")));
      return out;
    }
  }
  return std::nullopt;
}

std::int64_t pin_failures(const Json& character) {
  const Json* b = field(character, "bank");
  if (!b || !b->is_object()) return 0;
  // A negative stored count reads as 0: with -3 on the record the next wrong PIN counts as 1, not
  // -2, and the lock comes no later than it should.
  return std::max<std::int64_t>(0, number_at(*b, "failures"));
}

bool pin_locked(const Json& character) {
  return pin_failures(character) >= rules::bank::MAX_FAILURES;
}

std::int64_t count_pin_failure(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  const std::int64_t n = pin_failures(*c) + 1;
  _bank(*c)["failures"] = n;
  store.save(identity_hex);
  // Equality, not "at least": the count keeps growing past the limit, and the lock is to be warned
  // of once. Later tries take the info line.
  if (n == rules::bank::MAX_FAILURES)
    logger()->warn("bank: id={} locked after {} wrong PINs", char_id, n);
  else
    logger()->info("bank: id={} wrong PIN {}", char_id, n);
  return n;
}

void clear_pin_failures(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  // Leaves before the save, so clearing a character with nothing counted costs no write.
  if (!c || pin_failures(*c) == 0) return;
  _bank(*c).erase("failures");
  store.save(identity_hex);
}

// Each outcome, the early refusal included, reaches `done` through loop.post, so a caller handles
// them all in the same way.
void make_pin_async(EventLoop& loop, auth::HashPool& pool, std::string pin,
                    std::function<void(std::optional<Json>)> done, auth::HashPool::Lane lane) {
  if (!rules::bank::valid_pin(pin)) {
    loop.post([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  // The job keeps the answer until it runs: a full queue hands it back here unrun.
  auto answer = std::make_shared<std::function<void(std::optional<Json>)>>(std::move(done));
  // The job holds `loop` by reference, so the loop must outlive whatever is queued. `pin` is moved
  // into the job and is of no use after this call.
  const bool taken = pool.submit(
      [&loop, pin = std::move(pin), answer] {
        Json record = rules::bank::make_pin(pin);
        // `mutable` lets the record be moved out of the closure; a const capture would be copied.
        loop.post([record = std::move(record), answer]() mutable { (*answer)(std::move(record)); });
      },
      lane);
  if (!taken) {
    logger()->warn("bank: a new PIN was not made: the hashing queue is full");
    loop.post([answer] { (*answer)(std::nullopt); });
  }
}

void check_pin_async(EventLoop& loop, auth::HashPool& pool, Json holder, std::optional<std::string> candidate,
                     PinChecked done, auth::HashPool::Lane lane) {
  // Shared because two paths may need the callback: the job once it runs, or the refusal below
  // when the queue takes no job.
  auto answer = std::make_shared<PinChecked>(std::move(done));
  const bool taken = pool.submit(
      [&loop, holder = std::move(holder), candidate = std::move(candidate), answer] {
        const bool ok = rules::bank::check_pin(holder, candidate);
        loop.post([ok, answer] { (*answer)(ok); });
      },
      lane);
  if (!taken) {
    logger()->warn("bank: a PIN was not tried: the hashing queue is full");
    loop.post([answer] { (*answer)(std::nullopt); });
  }
}

void set_bank_pin_async(CharacterStore& store, auth::HashPool& pool, std::string identity_hex,
                        std::int64_t char_id, std::string pin, std::function<void(bool)> done,
                        auth::HashPool::Lane lane) {
  // The closure owns the identity text, since a view could end before the hash is done, but holds
  // the store by reference. Without a record the `&&` stops short: the store is not touched and
  // the answer is false.
  make_pin_async(
      store.loop(), pool, std::move(pin),
      [&store, identity = std::move(identity_hex), char_id, done = std::move(done)](
          std::optional<Json> record) { done(record && set_bank_pin(store, identity, char_id, *record)); },
      lane);
}

void check_bank_pin_async(CharacterStore& store, auth::HashPool& pool, std::string_view identity_hex,
                          std::int64_t char_id, std::optional<std::string> candidate, PinChecked done,
                          auth::HashPool::Lane lane) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c) {
    store.loop().post([done = std::move(done)] { done(false); });
    return;
  }
  // A copy of the vault record goes to the worker, never the live record.
  Json holder = Json::object();
  if (const Json* b = field(*c, "bank")) holder["bank"] = *b;
  check_pin_async(store.loop(), pool, std::move(holder), std::move(candidate), std::move(done), lane);
}

}  // namespace ks2::server::accounts
