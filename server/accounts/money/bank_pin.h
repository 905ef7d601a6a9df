// A character's bank PIN on its vault record ("bank"."pin": salt and salted hash, made by
// rules/bank's make_pin): storing one, a moderator's reset by character name, and the
// count of wrong PINs tried ("bank"."failures") that locks the bank at MAX_FAILURES. The
// hash costs 100,000 PBKDF2 rounds, so the asynchronous forms run it on the hashing pool
// and apply the answer back on the store's loop, where the character is looked up again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store/store.h"
#include "server/auth/hasher.h"

namespace ks2::server::accounts {

// Stores a copy of `pin_record` as the vault's PIN, replacing any; false (nothing changed)
// for a missing character.
bool set_bank_pin(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  const Json& pin_record);
// Strikes the PIN of the first character, in the store's order, whose name folds (as the
// character-name rules fold) to `name`'s fold; marks every roster, saves and warns. The
// record; nothing (nothing changed) when no character bears the name.
std::optional<Json> clear_bank_pin(CharacterStore& store, std::string_view name);

// The wrong PINs counted on the character's vault record ("bank"."failures") since the
// count was last cleared; 0 for a missing character or none counted.
std::int64_t pin_failures(const Json& character);
// Counts one wrong PIN on the stored record and saves; the new count (0 for a missing
// character). The count reaching rules/bank's MAX_FAILURES is logged as the bank's lock.
std::int64_t count_pin_failure(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// True once the record holds MAX_FAILURES wrong PINs or more.
bool pin_locked(const Json& character);
// Strikes the count (a new connection's character starts with its bank open to a PIN).
void clear_pin_failures(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

// make_pin on the pool (in `lane`, as each below), answered on `loop`: nothing (with no
// hashing) for a text that is not a PIN, or when the pool's queue is full. A Guild Bank's
// new PIN is made so too; the PIN never reaches a log.
void make_pin_async(EventLoop& loop, auth::HashPool& pool, std::string pin,
                    std::function<void(std::optional<Json>)> done,
                    auth::HashPool::Lane lane = auth::HashPool::Lane::Known);
// check_pin of `holder` on the pool, answered on `loop`: a copy of a record holding its
// "bank" (a character's, or a guild's for its Guild Bank), never a live record. Nothing
// (no try was made, and none may be counted) when the pool's queue is full.
using PinChecked = std::function<void(std::optional<bool>)>;
void check_pin_async(EventLoop& loop, auth::HashPool& pool, Json holder, std::optional<std::string> candidate,
                     PinChecked done, auth::HashPool::Lane lane = auth::HashPool::Lane::Known);

// make_pin on the pool, then set_bank_pin on the loop; `done(false)` (nothing changed) for
// a text that is not a PIN, a full queue or a character gone meanwhile. The PIN never
// reaches a log.
void set_bank_pin_async(CharacterStore& store, auth::HashPool& pool, std::string identity_hex,
                        std::int64_t char_id, std::string pin, std::function<void(bool)> done,
                        auth::HashPool::Lane lane = auth::HashPool::Lane::Known);
// check_pin of the character's own vault as it stands now (on the loop), on the pool,
// answered on the loop; false for a missing character, nothing for a full queue.
void check_bank_pin_async(CharacterStore& store, auth::HashPool& pool, std::string_view identity_hex,
                          std::int64_t char_id, std::optional<std::string> candidate, PinChecked done,
                          auth::HashPool::Lane lane = auth::HashPool::Lane::Known);

}  // namespace ks2::server::accounts
