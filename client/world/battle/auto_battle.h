// AUTO: the application's memory of the battle bar's two rows, one for the whole run of
// the program. Switched on, it holds the rows as they stood; every fight opened while it
// is on arms them at once. It also keeps the last orders that went out, so that pressing
// AUTO with a row unanswered answers it with what it did last.
//
// Nothing here names a unit or a bag slot: an item is kept by its type, an ally by a memo
// that still means something in the next fight (see BattleScene::_ally_memo). Never
// written to a file: a restart begins with AUTO off and nothing remembered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/shell/services.h"

namespace ks2::client::world::battle {

class AutoBattle final : public AutoBattleApi {
 public:
  using Cmd = std::optional<int>;

  bool on = false;
  // The rows as they stood when AUTO was switched on.
  Cmd cmd, pet_cmd;
  std::int64_t skill = 0, pet_skill = 0;
  std::int64_t item = 0, pet_item = 0;  // item types
  std::string item_on, pet_item_on;     // ally memos
  // The last orders that went out.
  Cmd last_cmd, last_pet_cmd;
  std::int64_t last_skill = 0, last_pet_skill = 0;
  std::int64_t last_item = 0, last_pet_item = 0;
  std::string last_item_on, last_pet_item_on;

  // The command a remembered order keeps: one-off orders (recall, change, escape) become
  // the basic attack.
  static Cmd _standing(Cmd cmd);

  // Keeps a round that went out as the last orders; a pet row with no command (none or 0)
  // leaves the pet's last order as it was.
  void remember(Cmd cmd, Cmd pet_cmd, std::int64_t skill, std::int64_t pet_skill, std::int64_t item,
                const std::string& item_on, std::int64_t pet_item, const std::string& pet_item_on);
  // Switches on holding both rows as they stand (recall and change held as the attack);
  // stays off when the character's row has no command.
  void arm(Cmd cmd, Cmd pet_cmd, std::int64_t skill, std::int64_t pet_skill, std::int64_t item,
           const std::string& item_on, std::int64_t pet_item, const std::string& pet_item_on);
  // Off; nothing forgotten.
  void clear() override { on = false; }
  // Off, and the last orders forgotten (log-off).
  void reset() override;
};

}  // namespace ks2::client::world::battle
