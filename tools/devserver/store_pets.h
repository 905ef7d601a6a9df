// The development character's pets on the character store: the pet page, the battle and
// follow pets, point buys, renames, the Battle, Follow and release commands, the skill
// tables and the lock behind the Vault's PIN, every change made by the server library's
// pet operations (server/accounts/pets.h) on the stored record, so that it outlives the
// connection and the server. A wild fight reads the battle pet from the same record and
// its settlement writes the pet's growth back there.
//
// Nothing a client sends is trusted: a uid the character does not own, points beyond the
// pet's free pool, a name the nickname rule refuses, a release of a locked pet (or one
// the Vault's PIN guards, since the command carries none) or a wrong PIN is refused by
// the operation and nothing changes. Wrong PINs at an unlock count towards the bank's lock
// like the Vault's own, so the unlock is no way round it. A PIN is never logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "rules/bank.h"
#include "server/accounts/store.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// The record member that marks a character given its development pets.
inline constexpr std::string_view PETS_FIELD = "dev_pets";
// Writes the development pets (dev_pet_records, their bars full, the hare in Battle) onto
// the stored page of `who` once: at its first entry, or the first entry of a character
// stored before it had pets. A character whose page holds pets already keeps its own.
// False when there is no such character or it had them already. On the store's loop thread.
bool seed_pets(server::accounts::CharacterStore& store, const StoredCharacter& who);

class StoredPets {
 public:
  // `bank`, when given, is the conversation's bank: a wrong PIN at an unlock counts
  // towards its lock, and a locked bank unlocks no pet.
  StoredPets(ServerCore& core, StoredCharacter who, StoreBag* bank = nullptr)
      : core_(core), who_(std::move(who)), bank_(bank) {}

  // The pet table push (0x05/0x11) from the stored page.
  Reply list();
  // What the world entry sends: the pet table and the battle pet's skill table.
  std::vector<Reply> entry();
  // 0x05/0x12: u32 uid, then u16 points in the order vit, int, str, dex; all or none.
  std::vector<Reply> points(core::ByteView body);
  // 0x05/0x13: u32 uid, u32 command.
  std::vector<Reply> command(core::ByteView body);
  // 0x05/0x27: the rename; the table and a notice line.
  std::vector<Reply> rename(core::ByteView body);
  // 0x05/0x1D: u32 uid (0 the battle pet): its skill table (0x05/0x1E); nothing for a
  // pet the character does not own.
  std::vector<Reply> skills(core::ByteView body);
  // The name of pet `uid`; nothing for a pet the character does not own.
  std::optional<std::string> name_of(std::uint32_t uid);
  // Whether a bank request is one of the pet lock's.
  static bool is_lock(const rules::bank::Request& q);
  // The bank state code of a lock or unlock, against the stored Vault PIN.
  std::uint32_t lock(const rules::bank::Request& q);

 private:
  Reply list_on_loop();
  ServerCore& core_;
  StoredCharacter who_;
  StoreBag* bank_;
};

}  // namespace ks2::devserver
