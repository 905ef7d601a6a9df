// Duels between players in play, side against side, fought in the fights registry
// (fights.h): the judging of a challenge from what the server holds (the players in play and
// their parties, the stored records, the guild store), its start, and what its end runs once
// the registry's settlement is in (the Kung Fu board's points of a counted duel, a player
// kill's toll, kill and sentence, and on the battleground the losers' fall in the Guild War,
// guild_war.h's `war_fell`).
//
// Nothing of the challenge body is trusted beyond the target's id. A challenge is refused
// with the duel rules' notice (0x03/0xA1) and nothing changes when the challenger serves a
// sentence, stands in a fight or is a party member that does not lead it, the target is not
// in play (or is the challenger), stands on another map, in another match's copy of the
// battleground or out of reach, is of the challenger's party, serves a sentence, stands in a
// fight, is of the challenger's own guild, or allows no challenges (unless the challenge is
// a player kill: under the Devil's Blood on a wild map); a player in play that is not stored
// (a scripted character of the world) refuses every challenge.
//
// The challenger's side is it and the members of its party a fight of its takes along
// (fights.h's `company`); the challenged side the clicked player's party, its leader first
// when it stands in (else the clicked player), each member beside it on the map, stored,
// out of prison and of any fight, not of the challenger's guild and allowing challenges (in
// a player kill whatever its setting); one that does not only stays out. The duel is drawn
// on the backdrop the map's encounter table names, else its town's. A counted duel's every
// winner still in the fight earns its points over each character of the losing side (its
// lead at the lead's figures, the others at a member's). A player kill's losers are told
// they were slain, and each fighter of either side who fled that it fled; both pay the toll
// and wake in the home town, and each challenger that won under the Devil's Blood has its
// kill counted.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/pvpboard/board.h"
#include "server/accounts/store/store.h"
#include "server/world/fights.h"
#include "server/world/players.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::world {

// The Devil's Blood's timed effect on a character record.
inline constexpr std::string_view BLOOD_EFFECT = "encounter_boost_until";
// Where the loser of a player kill wakes: the duel square of the home town.
inline constexpr std::pair<std::int64_t, std::int64_t> HOME_SPOT{400, 300};
// Who sent down a killer whose sentence the dice granted, as its jail record says.
inline constexpr std::string_view JAILED_FOR_KILLS = "pk";

// The Kung Fu board's week closed when the loop's clock `now` lies in a later week than the
// board's: each king crowned told to everyone in play, a king in play handed its prizes at
// once (one out of play at its next entry), and the board sent again to everyone in play.
// The kings, none while the week stands. On the loop's thread.
std::vector<rules::pvpboard::King> close_kung_fu_week(accounts::CharacterStore& characters,
                                                      rules::pvpboard::Board& board, Players& players,
                                                      double now);

// The duel notice body (0x03/0xA1): u32 code, u32 value, the 16-byte name field.
Push duel_notice(std::int64_t code, std::uint32_t value, std::string_view name = {});

// What a duel reaches: all of it lives as long as the server (the end runs after the
// challenging request is answered). `guilds` and `board` may be empty (no guild check, no
// points).
struct DuelHall {
  accounts::CharacterStore& chars;
  Players& players;
  Fights& fights;
  rules::rng::Source& random;
  rules::guilds::GuildStore* guilds = nullptr;
  rules::pvpboard::Board* board = nullptr;
};

// A challenge of `from` (stored under `identity`) to `target`: the refusal notice, or the
// duel's opening for the challenger (the challenged side's is left for it in play). Its
// rounds wait `wait` for orders. Loop thread only.
std::vector<Push> challenge(const DuelHall& hall, std::string_view identity, std::int64_t from,
                            std::int64_t target, FightClock::time_point now, FightClock::duration wait);

// Where a character in play stands as its conversation last told the duels (map, x, y),
// and whether a fight holds it.
struct DuelStanding {
  std::array<std::int64_t, 3> here{};
  bool busy = false;
  friend bool operator==(const DuelStanding&, const DuelStanding&) = default;
};

// The duels' hall: the weekly Kung Fu board on its store (the file given, written whole at
// each change), whose week the world jobs close (server/serve/world_jobs), and the
// characters in play as the duels last heard of them. Loop thread only.
class KungFuHall {
 public:
  explicit KungFuHall(const std::filesystem::path& board_file) : board_(board_file) {}
  KungFuHall(const KungFuHall&) = delete;
  KungFuHall& operator=(const KungFuHall&) = delete;

  rules::pvpboard::Board& board() { return board_; }

  // `who` comes into play as `name`: seated in the hall and handed the Kung Fu prizes it is
  // owed (claimed on the store first, kept owed without room); the System lines that tell it
  // so. A prize that cannot be handed over is logged and stays owed.
  std::vector<std::string> enter(accounts::CharacterStore& chars, const Fighter& who, std::string name);
  // The character told the hall where it stands, or left play.
  void stand(std::int64_t id, const DuelStanding& st);
  void leave(std::int64_t id);
  // Where the hall last heard the character stood; nothing out of play.
  KS2_TEST_SEAM std::optional<DuelStanding> standing_of(std::int64_t id) const;

 private:
  struct Seat {
    Fighter who;
    std::string name;
    DuelStanding st;
  };
  rules::pvpboard::Board board_;
  std::map<std::int64_t, Seat> seats_;
};

}  // namespace ks2::server::world
