// The Guild War's one document, data/guild_war.json (KS2_GUILD_WAR_PATH when set and not
// empty), on rules::store::Store: the war week it holds, the guilds registered for it, the
// bracket, the steps done, the champion, the last 8 weeks' history and the week's reward
// claims. Written whole and atomically after each change (indented by two, ASCII).
//
// A file that reads but is not an object, or whose members have the wrong types, is kept
// aside and logged; one that cannot be opened for a moment refuses the operation
// (core::IoError) and changes nothing, and a change whose write fails is put back before
// the operation throws core::IoError. The document only ever rolls forward onto a later
// war week: a moment earlier than the stored week (a stale caller, a clock file stepped
// back) is logged and reads the stored week as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/store.h"

namespace ks2::rules::guilds {
struct Guild;
}

namespace ks2::rules::guildwar {

inline constexpr std::size_t SLOTS = 16;
inline constexpr std::size_t HISTORY_KEPT = 8;

inline constexpr std::string_view REFUSE_NO_GUILD = "You are not in a guild.";
inline constexpr std::string_view REFUSE_NOT_HEAD = "Only the head of a guild can register it for Guild War.";
inline constexpr std::string_view REFUSE_REG_CLOSED =
    "Guild War registration is open from Friday 3:00 PM to Saturday 5:00 PM.";
inline constexpr std::string_view REFUSE_REGISTERED =
    "Your guild is already registered for this week's Guild War.";
inline constexpr std::string_view REFUSE_FULL = "The Guild War bracket is full (16 guilds).";

struct Champion {
  std::int64_t guild = 0;
  std::string name;
  std::string week;
  friend bool operator==(const Champion&, const Champion&) = default;
};

// The store (made at first use; its path fixed then: design name WAR_PATH, its path()).
store::Store& war_store();
// Forgets the store and its path: the next operation reads KS2_GUILD_WAR_PATH and the file
// again (a tool that rewrote or moved the file, tests).
KS2_TEST_SEAM void reload();
// Keeps the store at `path` (nothing: the data folder's file) unless KS2_GUILD_WAR_PATH
// names another; read afresh when the place changes.
void place(std::optional<std::filesystem::path> path);
// What is wrong with a document read from the file, or the empty text.
std::string check_document(const core::Json& doc);
// What is wrong with the store file as the store reads it, or the empty text when it reads
// or is not there. Throws core::IoError when it cannot be read just now.
std::string file_fault();

// A copy of the document rolled onto the war week of the moment (the war's present when
// nothing), saved when it rolled.
core::Json doc(std::optional<double> epoch = std::nullopt);
// Calls `f` with a copy of the document rolled onto the war week of the moment, inside the
// store's lock; the copy takes the document's place, and is saved, when `f` answers true.
// A throw from `f` changes nothing but the roll (which is saved) and goes on to the caller.
void edit_doc(std::optional<double> epoch, const std::function<bool(core::Json&)>& f);
// Whether the document holds that week and it was called off; never rolls.
bool is_off(std::string_view week);
// The reigning champion; never rolls.
std::optional<Champion> champion();
// Makes the guild the champion, stamped with the week of the moment; never rolls.
Champion crown(std::int64_t guild_id, std::string_view name, std::optional<double> epoch = std::nullopt);
void uncrown();
// Whether the guild is registered for the war week of the moment (rolling first).
KS2_TEST_SEAM bool registered(std::int64_t guild_id, std::optional<double> epoch = std::nullopt);
// Registers the guild for the war week of the moment: (true, the confirmation) or (false,
// the refusal). The store rolls first, also for a refusal.
std::pair<bool, std::string> register_guild(const guilds::Guild& guild,
                                            std::optional<double> epoch = std::nullopt);
// 1st, 2nd, 3rd, 11th, 21st ...
std::string ordinal(std::int64_t n);

}  // namespace ks2::rules::guildwar
