// The Mine War's document, data/mine_war.json (KS2_MINE_WAR_PATH when set and not empty),
// on rules::store::Store: the last war's winner ("champion") and the war that runs now
// ("live": its start and the guilds' scores). The server runs the war and changes the
// document through war_store(); the mine rule reads the winner. Written whole and
// atomically after each change; a file that does not read is kept aside, never written over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/store.h"
#include "rules/mines/table.h"

namespace ks2::rules::mines {

inline constexpr std::string_view WAR_EVENT = "mine_war";
inline constexpr double LEAD_SECONDS = 300;
inline constexpr std::string_view KILL_LINE = "Mine War: a kill for #G{guild}#E ({kills} so far).";
inline constexpr std::string_view NO_GUILD_KILL = "Mine War: your kill counts for no guild.";

// The store (made at first use; its path fixed then). The design's war_doc() is its
// read (the document, loaded at the first call) and save_war() the save its edit asks for.
store::Store& war_store();
// Forgets the store and its path (tests, a tool that moved the file).
KS2_TEST_SEAM void reload_war();
// Keeps the store at `path` (nothing: the data folder's file) unless KS2_MINE_WAR_PATH
// names another; read afresh when the place changes.
void place_war(std::optional<std::filesystem::path> path);
// What is wrong with a document read from the file, or the empty text.
std::string check_war_document(const core::Json& doc);
// What is wrong with the store file as the store reads it, or the empty text when it reads
// or is not there. Throws core::IoError when it cannot be read just now.
std::string war_file_fault();

// The last Mine War's winner, or nothing (before the first war, after one nobody scored).
std::optional<MineChampion> war_champion();

// The guild in the lead of a scores object (guild id text to {name, kills, at}): the most
// kills above 0, then the earlier "at", then the first in order; nothing when no guild has a
// kill. Answers the key and a copy of its entry.
std::optional<std::pair<std::string, core::Json>> leader(const core::Json& scores);

}  // namespace ks2::rules::mines
