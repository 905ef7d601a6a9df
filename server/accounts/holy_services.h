// The Holy Enchanter's services on a Holy piece in the bag (the Carnelians' roll, the Big
// Diamond's clean, the Stone of Rainbow's strike), the Armor of Dreams' upgrade roll, and
// the lines a held piece is owed and lacks, drawn the first time it is read. What a draw,
// roll, clean or strike yields is the Holy rules' (rules/holy); here are who may do what to
// which piece, the order of the checks, what is spent and what is saved. Every check runs
// before anything changes.
//
// The upgrade's roll comes from the given source or the store's: tests force an outcome
// through a scripted source, never through the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/common/rng.h"
#include "server/accounts/store.h"

namespace ks2::server::accounts {

// (record, refusal or outcome, item id, count).
struct HolyAnswer {
  std::optional<Json> record;
  std::optional<std::string> text;
  std::int64_t item = 0;
  std::int64_t count = 0;
};

// Draws the lines every piece held (bag, worn set, Vault) is owed and lacks; saves once
// when anything was drawn. True when something was.
bool ensure_melee_lines(CharacterStore& store, std::string_view identity_hex, Json& character);

HolyAnswer roll_holy(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t piece_slot, const std::vector<std::int64_t>& carnelian_slots);
HolyAnswer clean_holy(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t piece_slot, std::int64_t diamond_slot);
HolyAnswer rainbow_holy(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t piece_slot, std::int64_t stone_slot);
// The outcome "win", "fail" or "max"; no outcome for a slot without an Armor of Dreams
// piece or no character.
HolyAnswer upgrade_aod(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t slot, rules::rng::Source* rng = nullptr);

}  // namespace ks2::server::accounts
