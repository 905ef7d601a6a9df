// The development character's pets, as the game server keeps them: two pets of the
// development pet table (the hare fights beside the character, the fox waits), their
// point buys, renames, Battle, Follow and release commands, a skill table for each, and
// the lock behind the development Vault's PIN. Everything lives for one connection.
//
// Nothing a client sends is trusted: a uid the character does not own, points beyond the
// pet's free pool, a name the nickname rule refuses, a release of a locked pet or a wrong
// PIN is refused and nothing changes. A PIN is never logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "rules/bank.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::uint32_t DEV_HARE_UID = 1;
inline constexpr std::uint32_t DEV_FOX_UID = 2;
// The skill level every skill of a development pet stands at, and its ceiling.
inline constexpr std::uint32_t DEV_PET_SKILL_LEVEL = 3;
inline constexpr std::uint32_t DEV_PET_SKILL_CAP = 7;

struct DevSkill;
// The skills pet `uid` knows, as its table lists them: both pets know Spark, the hare
// Mend and the fox Ward.
std::vector<DevSkill> dev_pet_skills(std::uint32_t uid);

class DevPets {
 public:
  DevPets();

  // The pet table push (0x05/0x11).
  Reply list() const;
  // What the world entry sends: the pet table and the battle pet's skill table.
  std::vector<Reply> entry() const;
  // 0x05/0x12: u32 uid, then u16 points in the order vit, int, str, dex.
  std::vector<Reply> points(core::ByteView body);
  // 0x05/0x13: u32 uid, u32 command.
  std::vector<Reply> command(core::ByteView body);
  // 0x05/0x27: the rename; the table and a notice line.
  std::vector<Reply> rename(core::ByteView body);
  // 0x05/0x1D: u32 uid (0 the battle pet): its skill table (0x05/0x1E); nothing for a
  // pet the character does not own.
  std::vector<Reply> skills(core::ByteView body) const;
  // The name of pet `uid`; nothing for a pet the character does not own.
  std::optional<std::string> name_of(std::uint32_t uid) const;
  // Whether a bank request is one of the pet lock's.
  static bool is_lock(const rules::bank::Request& q);
  // The bank state code of a lock or unlock against `pin` (the PIN set at the Vault, or
  // nothing when none is set).
  std::uint32_t lock(const rules::bank::Request& q, const std::optional<std::string>& pin);

  std::vector<core::Json> pets;
  std::optional<std::uint32_t> active{DEV_HARE_UID};
  std::optional<std::uint32_t> follow;

 private:
  core::Json* find(std::uint32_t uid);
  Reply skill_table(std::uint32_t uid) const;
};

}  // namespace ks2::devserver
