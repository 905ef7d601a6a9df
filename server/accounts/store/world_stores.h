// The world's stores of players' things kept in the server's state folder beside the
// character store, each under the rules that keep it: the Guild War's and the Mine War's
// (guild_war.json, mine_war.json; KS2_GUILD_WAR_PATH or KS2_MINE_WAR_PATH, when set, names
// another), the Daily Blessings' climbs (daily_blessings.json, carried once from a folder
// an older server kept it in), the star-orb hunt's standing balls (starorbs.json, or the
// older name it stands under; KS2_STARORBS_PATH still wins) and the Kung Fu board
// (pvp_board.json; KS2_PVP_BOARD_PATH,
// when set and not empty, names another); the Deific board's file is placed the same way
// (deific_board.json; KS2_DEIFIC_BOARD_PATH). Each is written
// by its own store through core::write_atomic.
//
// A file among them that its own store's reader refuses (not JSON, not an object, or a
// content its store's checks find wrong: a member of the wrong type, a count below 0) stops
// the start (`check_world_stores` throws core::DecodeError naming the file and the place),
// as the account stores do, so that no player's things start empty; an operator who asks
// for it (`set_aside`) has the stores set it aside and start empty on purpose. Each store
// writes a change at once and synced; all but the Kung Fu board put back a change whose
// write failed (the board keeps a duel's points for its next save).
#pragma once

#include <filesystem>
#include <string_view>

#include "rules/pvpboard/board.h"

namespace ks2::server::accounts {

inline constexpr std::string_view WAR_STORE_FILE = "guild_war.json";
inline constexpr std::string_view MINE_WAR_STORE_FILE = "mine_war.json";
inline constexpr std::string_view BLESSINGS_FILE = "daily_blessings.json";
inline constexpr std::string_view STARORBS_FILE = "starorbs.json";
// The name an older server gave the hunt's file. A state folder that holds it and no
// STARORBS_FILE keeps the hunt in it: the older server, started again on the folder, finds
// the balls where this one left them.
inline constexpr std::string_view EARLIER_HUNT_FILE = "dragonballs.json";
inline constexpr std::string_view PVP_BOARD_FILE = rules::pvpboard::FILE_NAME;
// What an older store carried into the state folder is renamed to (its name and this).
inline constexpr std::string_view CARRIED_SUFFIX = ".migrated";

// Keeps the Guild War's and the Mine War's stores in the state folder (unless the
// environment names other files), read afresh when they were kept elsewhere. Any thread.
void place_war_stores(const std::filesystem::path& state);
// Keeps the Daily Blessings' store in the state folder `state`. A store the folder `before`
// held (and the state folder has none yet) is carried into it first, the old file renamed
// aside with CARRIED_SUFFIX so that it is read once; a carry that fails is logged and the
// old file stays in use, so that no claim is lost. An empty `before` carries nothing.
void keep_blessings_in(const std::filesystem::path& state, const std::filesystem::path& before);
// The Kung Fu board's file: KS2_PVP_BOARD_PATH when set and not empty, else PVP_BOARD_FILE
// in the state folder.
std::filesystem::path pvp_board_path(const std::filesystem::path& state);
// The Deific weekly board's file: KS2_DEIFIC_BOARD_PATH when set and not empty, else
// deific_board.json in the state folder.
std::filesystem::path deific_board_path(const std::filesystem::path& state);
// Keeps the star-orb hunt's store in the state folder: STARORBS_FILE, or EARLIER_HUNT_FILE
// when the folder holds that one alone (logged).
void keep_hunt_in(const std::filesystem::path& state);

// Reads each of the world's stores the state folder holds (the war's, the Mine War's, the
// blessings', the hunt's, the Kung Fu board's, wherever they are placed) before any is
// used, each with its own store's reader. A file that does not read throws core::DecodeError naming it and
// what is wrong, and telling the operator how to go on; with `set_aside` it is moved aside ("<name>.bad- <UTC
// date and time>") and logged, and its store starts empty.
void check_world_stores(const std::filesystem::path& state, bool set_aside);

}  // namespace ks2::server::accounts
