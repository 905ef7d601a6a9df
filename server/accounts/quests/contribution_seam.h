// What the quest payout needs of the contribution balance: adding to it. The balance's own
// operation stands behind it when it is built; tests hand in a recording fake.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ks2::server::accounts {

class ContributionGrant {
 public:
  virtual ~ContributionGrant() = default;
  // Adds `amount` (a negative one spends, floored at 0) and saves; the new balance, or
  // nothing for no such character.
  virtual std::optional<std::int64_t> grant_contribution(std::string_view identity_hex, std::int64_t char_id,
                                                         std::int64_t amount) = 0;
};

}  // namespace ks2::server::accounts
