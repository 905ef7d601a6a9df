// How a stored character grows: experience and its climb through levels, a single level,
// the game masters' level and experience settings (for characters and their pets), the
// gold purse and the reputation balance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/seam.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

struct ExpGain {
  Json record;  // the character, or the pet for the pet forms
  std::int64_t levels = 0;
};

// An answer that can be refused: the record, and the refusal text (nothing on success).
// A missing character gives neither.
struct Outcome {
  std::optional<Json> record;
  std::optional<std::string> refusal;
};

// One level up with its free points, the experience and the bars as they are; nothing when
// the character is missing or already at its level cap (logged, nothing saved). The
// operator's level order sets a level outright (admin_set_level), so nothing calls this.
KS2_BY_DESIGN std::optional<Json> level_up_character(CharacterStore& store, std::string_view identity_hex,
                                                     std::int64_t char_id);
// A negative amount adds nothing. At the level cap experience parks one point short.
std::optional<ExpGain> grant_exp(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                 std::int64_t amount);
// As `grant_exp`, answering only the levels gained (no copy of the record).
std::optional<std::int64_t> grant_exp_levels(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, std::int64_t amount);
std::optional<Json> admin_set_level(CharacterStore& store, std::string_view identity_hex,
                                    std::int64_t char_id, std::int64_t level);
std::optional<Json> admin_adjust_exp(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id, std::int64_t amount);
// The pet forms; nothing when the character or the pet is missing.
std::optional<ExpGain> grant_pet_exp(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id, std::int64_t uid, std::int64_t amount);
std::optional<Json> admin_set_pet_level(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id, std::int64_t uid, std::int64_t level);
std::optional<Json> admin_adjust_pet_exp(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::int64_t uid, std::int64_t amount);

// The purse; 0 when the character is missing.
std::int64_t gold_for(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// The new balance, held within 0 and GOLD_CAP (a spend larger than the purse empties it).
std::optional<std::int64_t> grant_gold(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t amount);
// Takes `amount` (0 or more) only when the purse holds it; otherwise REFUSE_NO_GOLD and
// nothing changes.
Outcome try_spend_gold(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t amount);
// The new balance, held within 0 and REPUTATION_CAP.
std::optional<std::int64_t> grant_reputation(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, std::int64_t amount);

}  // namespace ks2::server::accounts
