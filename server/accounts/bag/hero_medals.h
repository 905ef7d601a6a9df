// A Hero Medal used from the bag: its gold donated to the user's guild, on the guild store
// and the character store together. The medal is the gold: the purse is neither tested nor
// charged, and the guild's purse and the donor's donation balance (the roster's Contribute)
// grow by the medal's figure, as a donation at the Treasurer does. The medal leaves the bag
// in the same change, written giving side first before the answer (guild_desk's
// `written_giver_first`). Runs on the stores' loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/guilds/record.h"
#include "server/accounts/store/store.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::accounts {

// Whether `item_type` is a Hero Medal (its use effect donates to the user's guild).
bool is_hero_medal(std::int64_t item_type);

struct Bestowed {
  std::optional<std::string> refusal;
  std::optional<rules::guilds::Guild> guild;  // the guild after the donation
  std::int64_t gold = 0;                      // what the medal donated
  std::string donor;                          // the user's name
};
// Spends the Hero Medal in `slot` of the stored character and donates its gold to the
// guild whose members hold the character. Refused, nothing changed: no such character, a
// slot that holds no Hero Medal (REFUSE_NOT_IN_BAG for an empty one), a character in no guild
// (the guild rules' NOT_IN_GUILD), a change that cannot be written (REFUSE_NOT_WRITTEN).
Bestowed bestow_hero_medal(CharacterStore& characters, rules::guilds::GuildStore& guilds,
                           std::string_view identity_hex, std::int64_t char_id, std::int64_t slot);

}  // namespace ks2::server::accounts
