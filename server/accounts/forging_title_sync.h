// What a change of Forging EXP asks of the forging trade: that the forger's one rank title
// follow the trade and the new balance (the old title goes, the new one comes, worn when
// the old one was worn or none was; a character without a trade is left alone).
#pragma once

#include "core/json.h"

namespace ks2::server::accounts {

class ForgingTitleSync {
 public:
  virtual ~ForgingTitleSync() = default;
  // Brings the record's rank title in line; true when anything changed. Does not save.
  virtual bool sync_forging_title(core::Json& character) = 0;
};

}  // namespace ks2::server::accounts
