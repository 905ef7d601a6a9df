// A practice bout the character only watches: Recruit Ada, a stored character of the
// development world whom the server plays, against the world's Scarecrow fight, fought by
// the battle engine in the server's registry of fights (server/world/fights:
// `Fights::start_bout`), the character one of its watchers as on the duel's watch path
// (`Fights::watch`). Its rounds go at the pace of the watchers' acknowledgements, which are
// the request layer's fight rows; its end is the engine's settlement of Ada, the watcher
// told the end and paid nothing. A bout of Ada's still running is watched rather than a
// second one started.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// The fight the guard offers to let the character watch.
inline constexpr std::uint32_t WATCH_FIGHT = 2;
// Recruit Ada, stored under this id with her own identity, and the level she fights at.
inline constexpr std::uint32_t ADA_ID = 700001;
inline constexpr std::string_view ADA_NAME = "Recruit Ada";
inline constexpr std::int64_t ADA_LEVEL = 12;
// The world's authored fight (encounters.json) she is matched against: one Scarecrow.
inline constexpr std::int64_t WATCH_PACK = 9201;

// Ada as a stored character, made on first use (her script brings her to her level and her
// full bars before each bout). On the loop's thread.
StoredCharacter bout_fighter(server::accounts::CharacterStore& store);

class WatchedFight {
 public:
  // Starts Ada's bout (or finds hers running) and seats `me` as its watcher; the bout's
  // first round comes a moment after (once the client's entry dissolve has played), each
  // later one on the watchers' acknowledgements or `wait` after the round before.
  WatchedFight(ServerCore& core, StoredCharacter me, Clock::time_point now, Clock::duration wait);

  // The watch mark, the bout's start and its watchers; nothing when it could not start.
  std::vector<Reply> start() { return std::move(opening_); }
  // The character watches the bout no more (its end went out, or it left).
  bool over() const;

 private:
  ServerCore& core_;
  StoredCharacter me_;
  std::optional<std::int64_t> fight_;
  std::vector<Reply> opening_;
};

}  // namespace ks2::devserver
