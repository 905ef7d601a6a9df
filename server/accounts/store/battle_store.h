// The character store as a fight writes it (combat::BattleStore) over the accounts: the
// bag, the pet page, feats and the settlement's pay. A member's pay is one change: its
// record is copied first and put back whole when any part of the pay is refused or
// throws. The store's saves are deferred on the loop (Settings::save_delay), so no write
// lands between the parts of one settlement; with a delay of 0 each part writes at once.
#pragma once

#include "server/accounts/store/store.h"
#include "server/combat/battle.h"

namespace ks2::server::accounts {

// A stored character's record as a fight reads it, in place and marking nothing for the save
// (the store's peek); an older record still without the members the store backfills is
// backfilled first, through the lookup that marks it. Null when not stored. Good only within
// the call, as the store's live records are: a fight copies what it keeps.
const Json* fight_record(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

class AccountsBattleStore final : public combat::BattleStore {
 public:
  // `store` and `rng` (the capture's point rolls; null: the thread's own) outlive this.
  explicit AccountsBattleStore(CharacterStore& store, rules::rng::Source* rng = nullptr)
      : store_(store), rng_(rng) {}

  std::optional<Json> find_character(const std::string& identity_hex, std::int64_t char_id) override;
  // The record in place (fight_record).
  const Json* peek_character(const std::string& identity_hex, std::int64_t char_id) override;
  std::optional<combat::BagEntry> bag_entry(const std::string& identity_hex, std::int64_t char_id,
                                            std::int64_t slot) override;
  bool consume_item(const std::string& identity_hex, std::int64_t char_id, std::int64_t slot,
                    std::int64_t count, std::int64_t item_type) override;
  std::optional<Json> find_pet(const std::string& identity_hex, std::int64_t char_id,
                               std::int64_t uid) override;
  std::int64_t pet_count(const std::string& identity_hex, std::int64_t char_id) override;
  std::optional<Json> add_pet(const std::string& identity_hex, std::int64_t char_id, std::int64_t species,
                              std::int64_t level, bool roll_points) override;
  void set_active_pet(const std::string& identity_hex, std::int64_t char_id, std::int64_t uid) override;
  void note_feat(const std::string& identity_hex, std::int64_t char_id, const std::string& key) override;
  double effect_left(const Json& character, const std::string& key) override;
  // The believed fight rumour's wins left after one more doubled (accounts/rumors).
  std::optional<std::int64_t> rumor_left(const std::string& identity_hex, std::int64_t char_id,
                                         const Json& rumor) override;
  std::optional<combat::MemberPaid> pay(const combat::MemberPay& pay) override;
  void save_then(combat::StoreSaved done) override;

 private:
  CharacterStore& store_;
  rules::rng::Source* rng_;
};

}  // namespace ks2::server::accounts
