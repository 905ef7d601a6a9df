// Christmas on the development server, on the stored bag: the uses of the Christmas pieces
// the character store holds in the slot a use names.
//
// - A letter piece puts the Christmas Treasure Map together once all fourteen letters of
//   MERRY CHRISTMAS are held (the store's mover takes them and hands the map over), else
//   says which letters are still missing.
// - The Treasure Map is spent for one draw of the map's gift.
// - A token, used while the character talks to Xmas Dodez in reach, hands him one of each
//   of the five tokens for one draw of the set gift; anywhere else, or without the whole
//   set, nothing is taken.
// - Xmas Greetings is spent for an hour of Christmas luck, written on the stored record
//   (the field the wild drops read).
//
// A won wild fight while the Christmas season runs rolls once for a token and once for a
// letter piece at the season's chances (doubled in luck). Every prize lands in the bag or
// waits in the owed queue; a prize the gift tables mark rare is announced to every
// character in play. Each outcome is told on the System line. On the core's loop thread
// through ServerCore::call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "proto/qkframe.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::string_view ONLY_AT_DODEZ = "Only Xmas Dodez takes the Xmas tokens.";
inline constexpr std::string_view NO_TOKEN_SET = "Xmas Dodez asks for one of each of the five Xmas tokens.";
inline constexpr std::string_view MAP_MADE =
    "The letters come together: the Christmas Treasure Map is yours.";
inline constexpr std::string_view LUCK_STARTED = "Christmas luck is with you for an hour.";

class ChristmasDesk {
 public:
  ChristmasDesk(ServerCore& core, StoredCharacter who) : core_(core), who_(std::move(who)) {}

  // Whether the frame is the use of a Christmas piece (0x07/0x05) that the stored bag holds
  // in the slot it names.
  bool takes(const proto::QKFrame& f);
  // Its answer: the System lines that say what came of it. `talking_to`: the NPC the
  // character talks to in reach.
  std::vector<Reply> use(const proto::QKFrame& f, std::optional<std::int64_t> talking_to);
  // A won wild fight: the season's drops, told; nothing out of the season or when nothing
  // dropped.
  std::vector<Reply> wild_win();

 private:
  // The stored bag's item type in `slot`; nothing for an empty slot.
  std::optional<std::int64_t> type_in(std::int64_t slot);
  // Pays the draws of `loot`, and announces its rare prizes. On the core's loop.
  std::vector<std::string> pay(const core::Json& loot);

  ServerCore& core_;
  StoredCharacter who_;
};

}  // namespace ks2::devserver
