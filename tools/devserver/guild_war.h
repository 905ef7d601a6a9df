// The Guild War on the development server, worked by the war's rules on their store
// (guild_war.json in the server's state folder; KS2_GUILD_WAR_PATH, when set, names
// another). A conversation's DevWar answers the war's guild requests (the registration is
// the request layer's, server/serve/handlers/guilds.cpp): the entry into the battleground (inside a round's
// window, for a guild with a live match of that round: the character is moved to its team's prep area on map
// 250), the way into the arena (at its team's herald, once the battle began: moved to its team's arena spawn)
// and out of the war (home to town), the statues and a GM's crowns. Each is answered by the guild result (the
// rules' refusal or confirmation); a character that entered is pushed the war state (0x06/0x16) of its match,
// and one that leaves the state of no war.
//
// The statues: a click on the enemy's statue, within reach of the spot the server holds
// and inside the arena while the battle runs, begins a capture; a second click once
// CAPTURE_SECONDS have passed on the war's clock takes the point, which the capturer
// carries to its own statue, where it scores (saved at once). One fighter of a team
// captures at a time. Every fighter of the match is pushed the new state (each with its
// own side's view and whether it carries a point). A follower of a party (the scripted
// second player's) leaves the ways and the statues to its leader. The development world
// holds no fight on the battleground, so no fighter falls and the re-entry wait never
// begins.
//
// The war's clock is looked at on every request and once a second on each conversation's
// tick (catch_up_war, server/world/guild_war's): the bracket drawn at the registration's close and each later
// round formed an hour before it opens, every match settled when its battle time ends, the pairing lines of a
// round (an hour before it) and each match's result line announced to every character in play, and once the
// Finals are over the champion crowned. A fighter whose round ended, or a character left on the battleground
// outside a war, is sent home. Whether the character may ask the diplomat, the keeper or a herald at all is
// the NPC gate's (services.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rules/guilds/wire.h"
#include "server/world/guild_war.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::string_view WAR_STORE_FILE = "guild_war.json";
inline constexpr std::string_view MINE_WAR_STORE_FILE = "mine_war.json";
inline constexpr std::string_view WAR_STORE_FAILED = server::world::WAR_STORE_FAILED;
// Where a fighter who leaves the battleground, or whose round ended, is put: Amberfield,
// beside the battleground's keeper (this world's home town).
inline constexpr std::array<std::int64_t, 3> WAR_HOME{1, 1950, 1120};
// A statue clicked from beyond its reach of the spot the server holds.
inline constexpr std::string_view STATUE_FAR = "Get closer to the statue.";

// Keeps the Guild War's and the Mine War's stores in the state folder (unless
// KS2_GUILD_WAR_PATH or KS2_MINE_WAR_PATH names another file), read afresh when they were
// kept elsewhere. Any thread.
void place_war_stores(const std::filesystem::path& state);

// The war's steps due by the moment (server/world/guild_war's `catch_up_war` on the core's
// stores, its lines told to the players in play). On the core's loop; throws core::Error
// when the store cannot be read or written.
void catch_up_war(ServerCore& core, double now);

// Whether the action is one of the war's (ACTION_WAR_REGISTER to ACTION_WAR_GM).
bool is_war_action(std::uint32_t action);

// The guild result of a request: code OK or REFUSED with the text.
Reply guild_result(const rules::guilds::Request& request, bool done, std::string text);

class DevWar {
 public:
  DevWar(ServerCore& core, StoredCharacter who);
  // The character leaves the war's fighters (a capture it began is lost). Never throws.
  ~DevWar();
  DevWar(const DevWar&) = delete;
  DevWar& operator=(const DevWar&) = delete;

  // The answer to a war request (is_war_action).
  std::vector<Reply> handle(const rules::guilds::Request& request);
  // At most once a second: the war's steps due (catch_up_war), then the character's own
  // pushes: the state again when its match's phase moved on, or the state of no war and
  // the way home when its round is over. Never throws.
  std::vector<Reply> tick();

  // The spot {map, x, y} the server holds for the character; unset: unknown (no statue is
  // in reach then, and no one is sent home).
  std::function<std::array<std::int64_t, 3>()> where;
  // Whether the character follows a party's leader (unset: it leads itself): a follower
  // neither takes the party into, through or out of the battleground nor captures.
  std::function<bool()> follows;

 private:
  // On the core's loop: the refusal, or the empty text when done (`out` gains the pushes).
  std::string worked(const rules::guilds::Request& request, std::vector<Reply>& out, std::string& told);
  // A GM's test command: GM_CROWN_WAR and GM_CROWN_MINE crown the GM's own guild,
  // GM_UNCROWN clears the Guild War's champion.
  std::string gm_command(std::uint32_t code, std::string& told);
  std::string enter(std::vector<Reply>& out);
  std::string arena(std::vector<Reply>& out);
  std::string leave(std::vector<Reply>& out);
  std::string statue(std::uint32_t team, std::vector<Reply>& out, std::string& told);
  std::vector<Reply> looked(double now);
  // The character out of the war: the state of no war, and home when it stands on the
  // battleground.
  void go_home(std::vector<Reply>& out);

  ServerCore& core_;
  StoredCharacter who_;
  Clock::time_point next_look_{};
};

}  // namespace ks2::devserver
