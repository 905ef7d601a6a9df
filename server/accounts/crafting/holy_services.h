// The Holy Enchanter's services on a Holy piece in the bag (the Carnelians' roll, the Big
// Diamond's clean, the Stone of Rainbow's strike), the Armor of Dreams' upgrade roll, and
// the lines a held piece is owed and lacks, drawn the first time it is read. What a draw,
// roll, clean or strike yields is the Holy rules' (rules/holy); here are who may do what to
// which piece, the order of the checks, what is spent and what is saved. Every check runs
// before anything changes.
//
// The upgrade's roll comes from the given source or the store's, unless the harness switch
// KS2_AOD_FORCE forces it: its comma-separated words ("win" or "fail", read once, the first
// time an upgrade is asked) decide the process's next rolls in turn, one word a roll; any
// other word is used up and the dice decide.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/seam.h"
#include "rules/common/rng.h"
#include "server/accounts/store/store.h"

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

// The forced outcomes still to come, built from KS2_AOD_FORCE the first time it is asked:
// its value split at every ",", each word trimmed and lower-cased, empty words dropped.
// design name: _AOD_FORCE
std::deque<std::string>& aod_force();
// Builds the forced outcomes again from the environment (a harness that sets it anew).
KS2_TEST_SEAM void reload_aod_force();

}  // namespace ks2::server::accounts
