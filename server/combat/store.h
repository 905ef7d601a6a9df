// The character store as a fight writes it, and the pay settlement hands it: one member's
// whole pay computed and checked before anything is written, then written as one change.
// The store's own implementation lives with the accounts; tests pass an in-memory one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace ks2::server::combat {

using core::Json;

// The three kinds of payout-free or paying FightEnd a single member can get.
enum class EndKind { war, pvp, monsters };

// A bag slot as the store holds it: the item type and the count in the stack.
struct BagEntry {
  std::int64_t type = 0;
  std::int64_t qty = 0;
};

// What settlement writes for one member, computed and checked before anything is written,
// and written by the store as one change.
struct PetPay {
  std::int64_t uid = 0;
  bool grant = false;  // the exp below is granted (the pet out at a victory, not capped)
  std::int64_t exp = 0;
  std::int32_t hp = 1;  // the bars, written unless the grant gained a level
  std::int32_t mp = 0;
  std::int64_t deaths = 0;  // a death toll written when above 0
};
struct MemberPay {
  std::string identity_hex;
  std::int64_t char_id = 0;
  std::int64_t talent = 0;  // granted when above 0
  std::int64_t gold = 0;    // granted when above 0
  bool grant_exp = false;
  std::int64_t exp = 0;
  bool vitals = true;  // the bars below are written (unless the exp grant gained a level)
  std::int32_t hp = 1;
  std::int32_t mp = 0;
  std::optional<Json> rumor;  // a fight rumour whose doubled win this pay spends
  std::vector<PetPay> pets;   // in the order they took the field
};
struct PetPaid {
  std::int64_t uid = 0;
  std::int64_t levels = 0;
  std::optional<Json> record;  // the pet as stored after the pay
};
struct MemberPaid {
  // The character as stored after the pay: at least the members its end tells (its name,
  // level, rebirth, bars and unspent points).
  std::optional<Json> character;
  std::int64_t levels = 0;
  std::vector<PetPaid> pets;
};
// A save's acknowledgement: nothing when a write holding the state is on disk, else why not.
using StoreSaved = std::function<void(std::optional<std::string> error)>;

// The character store as a fight writes it: the bag, the pet page and the lifetime
// counts. Every call names the character by its login identity and id. The store's own
// implementation lives with the accounts; tests pass an in-memory one.
class BattleStore {
 public:
  virtual ~BattleStore() = default;
  // The stored character record, or nothing.
  virtual std::optional<Json> find_character(const std::string& identity_hex, std::int64_t char_id) = 0;
  // The stored character record for a read only, good until the store next writes or is
  // next asked for a record; null when not stored. A store that holds its records in place
  // hands its own; this one holds `find_character`'s copy.
  virtual const Json* peek_character(const std::string& identity_hex, std::int64_t char_id) {
    peeked_ = find_character(identity_hex, char_id);
    return peeked_ ? &*peeked_ : nullptr;
  }
  // The entry of one bag slot, or nothing for an empty slot or an unknown character.
  virtual std::optional<BagEntry> bag_entry(const std::string& identity_hex, std::int64_t char_id,
                                            std::int64_t slot) = 0;
  // Takes `count` of `item_type` from `slot` (clearing it at 0); false, and nothing taken,
  // when the slot does not hold that many of that type.
  virtual bool consume_item(const std::string& identity_hex, std::int64_t char_id, std::int64_t slot,
                            std::int64_t count, std::int64_t item_type) = 0;
  // One pet of the character's page as stored now, or nothing.
  virtual std::optional<Json> find_pet(const std::string& identity_hex, std::int64_t char_id,
                                       std::int64_t uid) = 0;
  // How many pets the character's page holds.
  virtual std::int64_t pet_count(const std::string& identity_hex, std::int64_t char_id) = 0;
  // Hatches a pet of `species` at `level` on the character's page, its point allowance
  // spent when `roll_points`; nothing when the page is full or the species is unknown.
  virtual std::optional<Json> add_pet(const std::string& identity_hex, std::int64_t char_id,
                                      std::int64_t species, std::int64_t level, bool roll_points) = 0;
  // The character's stored battle pet becomes `uid`.
  virtual void set_active_pet(const std::string& identity_hex, std::int64_t char_id, std::int64_t uid) = 0;
  // One more on the character's lifetime count `key`.
  virtual void note_feat(const std::string& identity_hex, std::int64_t char_id, const std::string& key) = 0;
  // Seconds left on a timed effect of a stored record (`key` its "..._until" field).
  virtual double effect_left(const Json& character, const std::string& key) = 0;
  // The doubled wins a fight rumour would leave the character once one is spent; nothing
  // when it has none left.
  virtual std::optional<std::int64_t> rumor_left(const std::string& identity_hex, std::int64_t char_id,
                                                 const Json& rumor) = 0;
  // Writes one member's settlement as one change: talent, gold, the exp grant with its
  // level-ups, the bars, the rumour, then each pet (exp, bars, life span, intimacy, death
  // toll); sums saturate at the store's caps. Nothing, and nothing written, when any part
  // of it cannot be.
  virtual std::optional<MemberPaid> pay(const MemberPay& pay) = 0;
  // Asks for one save holding everything written so far; `done` runs once that write is on
  // disk (or with its error).
  virtual void save_then(StoreSaved done) = 0;

 private:
  std::optional<Json> peeked_;
};

}  // namespace ks2::server::combat
