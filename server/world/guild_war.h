// The Guild War's steps on the stores: the war's own store (rules/guildwar, placed by the
// program), the guild store and the character store, with its lines told to the players in
// play. On the stores' loop thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts/store/store.h"
#include "server/world/players.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::world {

// What a war request is answered when the war's store cannot be read or written now.
inline constexpr std::string_view WAR_STORE_FAILED =
    "The Guild War's rolls cannot be read now. Try again later.";

// The war's steps due by `now` (the war's clock), each taken once: the first round drawn at
// the registration's close (with fewer than two guilds the week is called off instead, and
// that told to every character in play); each later round formed from the one before an
// hour before it opens; every live match of a round whose battle time is
// over settled (points, the first point, then the seed) with its result line told to every
// character in play; the pairing lines of each formed round told from an hour before it
// until it ends; once the Finals are over, their winner crowned champion and the champion's
// titles brought in line (`mark_war_champions`). Throws core::Error when the war's store
// cannot be read or written.
void catch_up_war(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds, Players& players,
                  double now);

// The champion's titles in line with the reigning guild on every stored character: its
// members hold them, every other character loses them.
void mark_war_champions(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds);

// The character's guild registered for the week's war (its head alone, inside the week's
// window): whether it was, and the confirmation or the refusal. Throws core::Error as
// `catch_up_war` does.
struct WarRegistration {
  bool done = false;
  std::string text;
};
WarRegistration register_for_war(rules::guilds::GuildStore& guilds, std::int64_t char_id);

// A statue clicked from beyond its reach of the spot the server holds.
inline constexpr std::string_view STATUE_FAR = "Get closer to the statue.";
// Where a fighter who leaves the battleground, or whose round ended, is put: the war's home
// town spot (rules::guildwar::HOME) as a spot of the players in play.
Spot war_home();

// The answer to one of the war's requests in play: done (with the confirmation) or the
// refusal, and the frames for the asker (its war state, the location push of a move).
struct WarAnswer {
  bool done = false;
  std::string text;
  std::vector<Push> out;
};

// One of the war's requests (rules/guilds' ACTION_WAR_ENTER to ACTION_WAR_GM, `arg` the
// statue's team or the GM's code) of character `char_id` in play, the war's steps due by
// `now` (the war's clock) caught up first; `moved_at` is the movement rules' clock, which a
// move the war makes is stamped with.
//
// - The entry, inside a round's window for a guild with a live match of that round, for one
//   in no fight whose fall (`war_fell`) is REENTRY_SECONDS past: the side is noted on the
//   match, the player seated in the war (`Player::war`) and moved to its team's prep area.
//   A party's leader takes along the members in play on its map, each judged the same (of
//   the guild, in no fight: REFUSE_PARTY; its fall past: REFUSE_REENTRY_PARTY), or nobody
//   enters. Each match is fought on its own copy of the battleground (`instance`).
// - The arena, for a fighter on the battleground once the battle began: moved to its team's
//   arena spawn. The way out: home (`war_home`), also for one left on the battleground outside
//   a war. The leader's party members seated in its match go along both ways.
// - A fighter standing in a fight takes neither the entry, the arena nor a statue
//   (REFUSE_FIGHT).
// - A statue, within reach of the held spot inside the arena while the battle runs: the
//   enemy's begins a capture and, CAPTURE_SECONDS later, takes the point; one's own scores a
//   point carried there (saved at once). One fighter of a team captures at a time. Every
//   fighter of the match in play is pushed its own view of the new state.
// - A GM's test codes: the Guild War's crown or the Contested Mine to its own guild, or the
//   Guild War's champion cleared; TEST_INSTANCE seats the GM on the test battleground (the
//   copy TEST_INSTANCE, its sides named TEST_NAMES) at the prep spawn of the side with fewer
//   on it, at any hour: its arena and statues are open while it stands there, it keeps no
//   score, the war's look leaves it be and a fall there keeps nobody from the week's war.
//   Anyone but a GM is refused with REFUSE_NOT_GM.
//
// A follower of a party (a `Player::party` that is not its own id) leaves the ways and the
// statues to its leader. A move is saved as the character's spot. A store that cannot be
// read or written answers WAR_STORE_FAILED with nothing changed but what was saved.
WarAnswer war_request(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds,
                      Players& players, std::string_view identity, std::int64_t char_id, std::uint32_t action,
                      std::uint32_t arg, double now, double moved_at);

// The war's look at its clock (once a second is enough): its steps due caught up, then for
// each player in play its own pushes: the war state again when its match's phase moved on,
// or the state of no war when its round or match is over, and the way home for one on the
// battleground outside a war; then the Mine War's run takes its step (`mine_war_look`), and
// a character standing in a guild mine it may no longer enter is put out at the mine's home,
// told the mine's refusal. Throws core::Error as `catch_up_war` does.
void war_look(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds, Players& players,
              double now, double moved_at);

// Whether two players in play see each other as far as the battleground goes: off it, or
// both seated in one match (its own copy of the battleground: the same war week, round and
// match), or both seated in none. Players of two matches share the map, never the copy.
bool same_battleground_copy(const Player& a, const Player& b);
// Whether `other` stands on the copy of the battleground a player of seat `seat` (none: none)
// stood on when it was there: `same_battleground_copy` for one who has left play since.
bool on_battleground_copy(const std::optional<WarSeat>& seat, const Player& other);

// A fighter who fell on the battleground (a fight there lost): out of the war (the point it
// carried lost), its state of no war pushed, and sent home (`war_home`); the fall is noted
// on the war's store, and the battleground lets it (and a party that would take it along)
// in again only REENTRY_SECONDS later, also after a restart. Nothing for a character in no
// war and off the battleground. Throws core::Error when the war's store cannot be written.
void war_fell(accounts::CharacterStore& characters, Players& players, std::int64_t char_id, double now,
              double moved_at);

}  // namespace ks2::server::world
