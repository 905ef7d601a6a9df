// Quest items a won wild fight drops: the item of an active collect stage whose drop
// belongs to the fight's map (capped at the stage's count, the owed queue counted, unless
// uncapped), and the missing honor fragment of a Deific fragment round on that map. One
// roll per active quest, through the store's random source (tests script it); an item that
// can be neither placed nor queued is lost and logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

struct QuestDrop {
  std::int64_t quest_id = 0;
  std::int64_t item = 0;
  std::int64_t landed = 0;  // 1 in the bag, 0 waiting in the owed queue
  friend bool operator==(const QuestDrop&, const QuestDrop&) = default;
};

// What dropped, in the log's order; empty for a missing character or no map.
std::vector<QuestDrop> roll_quest_drops(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id, std::optional<std::int64_t> map_no);

}  // namespace ks2::server::accounts
