// The Guild War on the development server, worked by the war's rules on their store
// (guild_war.json in the server's state folder; KS2_GUILD_WAR_PATH, when set, names
// another). A conversation's DevWar answers the war's guild requests: the registration of
// the character's guild (its head alone, at the diplomat, inside the week's window), the
// entry into the battleground (inside a round's window, for a guild with a live match of
// that round), the way into the arena and out of the war, the statue (which needs the
// battleground the development world does not hold) and a GM's crowns. Each is answered by
// the guild result (the rules' refusal or confirmation); a character that entered is
// pushed the war state (0x06/0x16) of its match, and one that leaves the state of no war.
// Whether the character may ask the diplomat or the battleground's keeper at all is the
// NPC gate's (services.cpp). The bracket moves on at each request (catch_up_war), as the
// war's clock has moved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rules/guilds/wire.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::string_view WAR_STORE_FILE = "guild_war.json";
inline constexpr std::string_view MINE_WAR_STORE_FILE = "mine_war.json";
inline constexpr std::string_view WAR_STORE_FAILED =
    "The Guild War's rolls cannot be read now. Try again later.";

// Keeps the Guild War's and the Mine War's stores in the state folder (unless
// KS2_GUILD_WAR_PATH or KS2_MINE_WAR_PATH names another file), read afresh when they were
// kept elsewhere. Any thread.
void place_war_stores(const std::filesystem::path& state);

// The war's steps a ticker would have taken by the moment, taken at the first request
// that needs them: the first round drawn at the registration's close (no war for fewer
// than two guilds); each later round, once it opens, formed from the one before, whose
// live matches left undecided are settled as the battle's end settles them; once the
// Finals are over, their winner crowned champion and its stored members given the
// champion's titles (every other character losing them). On the core's loop; throws
// core::Error when the store cannot be read or written.
void catch_up_war(ServerCore& core, double now);

// Whether the action is one of the war's (ACTION_WAR_REGISTER to ACTION_WAR_GM).
bool is_war_action(std::uint32_t action);

// The guild result of a request: code OK or REFUSED with the text.
Reply guild_result(const rules::guilds::Request& request, bool done, std::string text);

class DevWar {
 public:
  DevWar(ServerCore& core, StoredCharacter who);
  DevWar(const DevWar&) = delete;
  DevWar& operator=(const DevWar&) = delete;

  // The answer to a war request (is_war_action).
  std::vector<Reply> handle(const rules::guilds::Request& request);

 private:
  // Where the character fights once it entered: its guild's match of the round, its team.
  struct Fighting {
    std::int64_t round = 0;
    std::int64_t guild = 0;
    std::uint32_t team = 0;
  };
  // On the core's loop: the refusal, or the empty text when done (`out` gains the pushes).
  std::string worked(const rules::guilds::Request& request, std::vector<Reply>& out, std::string& told);
  // A GM's test command: GM_CROWN_WAR and GM_CROWN_MINE crown the GM's own guild,
  // GM_UNCROWN clears the Guild War's champion.
  std::string gm_command(std::uint32_t code, std::string& told);
  std::string enter(std::vector<Reply>& out);
  std::string arena(std::vector<Reply>& out);
  // The war state of the character's match as it stands now; the state of no war once
  // its match is gone (the week rolled on).
  Reply state_push();

  ServerCore& core_;
  StoredCharacter who_;
  std::optional<Fighting> fighting_;
};

}  // namespace ks2::devserver
