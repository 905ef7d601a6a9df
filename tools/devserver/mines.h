// The mines on the development server, worked by the mine rules on the Guild War's store
// and the Mine War's (mine_war.json in the server's state folder, placed with the war's:
// guild_war.h). The Secretary tells a guild which of the two guild mines it holds (the
// guild request ACTION_MINES, answered by the guild result carrying the line), and every
// door into a mine map by choice asks the mine rule first. Whether a Mine War runs is the
// Mine War's document's to say: one runs while it holds a live war. Both ask after the
// Guild War has caught up with its clock (its champion crowned once its Finals are over).
//
// A conversation's MineDesk works what the client sends inside a mine, on the character
// store through the server library's mine operations: the Pickaxe is handed when the
// character stands on a mine map and taken back once it is off the mines; a use of the
// Pickaxe (the item use 0x07 of its bag slot) is a swing, which beside a crystal (within
// REACH of the spot the server holds) yields its haul into the bag, at most NODE_USES
// swings a crystal until the mine's next refill mark and one swing a character each
// SWING_SECONDS; away from the crystals on a sack mine it starts or stops Gem Sack mining
// (the run counted on the store's clock, and stopped when the character leaves the map).
// Each answer's notice goes to the notice box. The client sends nothing to a Mine Manager
// but the talk: its dialogue has no choice that asks for the gems to be identified, so the
// identification is not served; nor is a refill told (no request, and the crystals are not
// drawn by the client). Of the mine maps only the Copperhill Mine's is in this world.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/qkframe.h"
#include "rules/guilds/wire.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// Whether the Mine War's document holds a war that runs now. Throws core::IoError when the
// store cannot be read for a moment.
bool mine_war_live();

// The answer to the guild mines request of the character: the guild result with the line.
std::vector<Reply> mines_answer(ServerCore& core, const StoredCharacter& who,
                                const rules::guilds::Request& request);

// The refusal of a door into the map for the character, or nothing (a map that is no mine,
// a mine it may enter). A store that cannot be read refuses the mine's door.
std::optional<std::string> mine_door_refusal(ServerCore& core, const StoredCharacter& who,
                                             std::int64_t map_no);

class StoreBag;

class MineDesk {
 public:
  explicit MineDesk(StoreBag& bag) : bag_(bag) {}

  // Whether the frame is an item use of a bag slot that holds the Pickaxe.
  bool serves(const proto::QKFrame& f);
  // A swing where the server holds the character {map, x, y}: the notice, and the bag
  // after a haul.
  std::vector<Reply> swing(const std::array<std::int64_t, 3>& here, Clock::time_point now);
  // The character's map looked at: the Pickaxe handed on a mine map and taken back off
  // the mines, a Gem Sack run stopped off its map. Never throws.
  std::vector<Reply> tick(const std::array<std::int64_t, 3>& here);

 private:
  std::vector<Reply> gem_mining(std::int64_t map_no);

  StoreBag& bag_;
  std::optional<std::int64_t> map_;      // the map last looked at
  std::optional<std::int64_t> gem_map_;  // the sack mine a Gem Sack run began on
  std::optional<Clock::time_point> swung_;
};

}  // namespace ks2::devserver
