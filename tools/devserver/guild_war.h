// The Guild War's and the Mine War's stores on the development server: guild_war.json and
// mine_war.json in the server's state folder (KS2_GUILD_WAR_PATH or KS2_MINE_WAR_PATH, when
// set, names another). The war itself, its registration, entry, arena, statues, crowns and
// the look at its clock, and the mines' doors and line, are the request layer's
// (server/serve/handlers/guilds.cpp, movement.cpp) on server/world's `guild_war` and
// `mine_doors`; the war's clock is the rules' (KS2_GUILD_WAR_CLOCK).
#pragma once

#include <filesystem>
#include <string_view>

namespace ks2::devserver {

inline constexpr std::string_view WAR_STORE_FILE = "guild_war.json";
inline constexpr std::string_view MINE_WAR_STORE_FILE = "mine_war.json";

// Keeps the Guild War's and the Mine War's stores in the state folder (unless
// KS2_GUILD_WAR_PATH or KS2_MINE_WAR_PATH names another file), read afresh when they were
// kept elsewhere. Any thread.
void place_war_stores(const std::filesystem::path& state);

}  // namespace ks2::devserver
