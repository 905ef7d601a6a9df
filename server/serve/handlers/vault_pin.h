// The PIN of a character's own Vault, as the bank request (0x07/0x57) asks for it: the
// PIN an UNLOCK gives, a first PIN (SET_PIN) and a replaced one (CHANGE_PIN). The
// derivation runs on the hashing threads and the answer comes back through the loop, so a
// PIN try holds no other player's request; the wrong tries are counted on the stored
// record, and MAX_FAILURES of them lock the bank until the character enters the world
// again. The bank request's other actions (the visit, the Vault's moves, the Guild Bank,
// the pet lock) are served by the bank's own handling, which asks this first; the Guild
// Bank's PIN and the pet lock's go through the same tries below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/seam.h"
#include "rules/bank.h"
#include "server/serve/context.h"
#include "server/serve/session.h"

namespace ks2::server::serve {

// The answer code of a PIN request of the session's character's own Vault (CODE_OK for an
// UNLOCK whose PIN is right, or which needs none: the caller opens the visit); nothing for
// any other action or a Guild Bank request. A body too short for the request throws
// core::DecodeError, with nothing counted or changed.
KS2_TEST_SEAM std::optional<std::uint32_t> vault_pin(const Session& s, Context& ctx, core::ByteView body);
// The same for a request its row read already.
std::optional<std::uint32_t> vault_pin(const Session& s, Context& ctx, const rules::bank::Request& q);

// The guard's name of a guild's Guild Bank, for bank_pin_tried.
std::string guild_bank_key(std::int64_t guild);
// One PIN tried against a bank's holder: a copy of a record holding its "bank" (the
// guild's, for its Guild Bank), the guard naming that bank `bank`. The derivation runs on
// the hashing threads while the loop serves others; a wrong PIN is counted on the session's
// character's stored record, the one count every PIN try shares, and by the account store's
// guard (auth::Guesses), which outlasts the connection: each bank waits longer after each
// wrong PIN, from any address; one bank guessed wrong too often from one address is locked
// there for the character who tried (so that one player's wrong PINs never lock another's
// bank); an address that guessed at many banks waits. While the guard holds a try back, no
// PIN is tried at all. Nothing for the right PIN, or for any when the holder has none;
// else the answer code (rules/bank CODE_WRONG_PIN, or CODE_LOCKED).
std::optional<std::uint32_t> bank_pin_tried(const Session& s, Context& ctx, const std::string& bank,
                                            core::Json holder, std::optional<std::string> pin);
// The same against the session's character's own Vault as the store holds it when the try
// starts (the Vault's requests, the pet locks); CODE_NOTHING with no character chosen.
std::optional<std::uint32_t> vault_pin_tried(const Session& s, Context& ctx, std::optional<std::string> pin);
// A PIN record made of `pin` on the hashing threads, in the lane the session's account has
// its turns in as for every PIN; nothing for a text that is not a PIN.
std::optional<core::Json> bank_pin_made(const Session& s, Context& ctx, std::string pin);

}  // namespace ks2::server::serve
