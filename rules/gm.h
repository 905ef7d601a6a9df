// The developer accounts and the developer's character: the account names listed under
// `accounts` in gms.json, the one stored character record that carries the member `gm`,
// and the fixed skills it fights with.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "core/seam.h"
#include "rules/charnames.h"
#include "rules/rank_colors.h"
#include "rules/stats/stats.h"

namespace ks2::rules::gm {

// True when a character record is given (not null, not empty) and its member `gm` is
// truthy (true, 1, "yes" ...; absent, false, null, 0 and empty texts or lists are not).
bool is_gm_char(const core::Json& character);

// The moderators' file both lists are read from: the path KS2_GMS_PATH names when it is set
// and not empty, else gms.json in the data folder (the chat rules' settled paths).
std::filesystem::path gms_path();  // design name: GMS_PATH

// The developer account names: the `accounts` list of gms.json (gms_path()), each entry in
// its text form (the number 7 is the name "7"), trimmed and in lower case, an empty one
// dropped; read again when the file has changed, looked at no more than once a second. A
// missing file gives none (nothing logged); one that does not read is logged once
// ("gms.json unreadable") and gives none. The set is shared and never changed: a reload
// hands out a new one.
std::shared_ptr<const std::set<std::string>> accounts();
// Is a log-in name a developer account's: false for an empty name, else whether the name,
// trimmed and in lower case, is listed.
bool is_gm_account(std::string_view name);
// The login identity (lower-case hex of the identity blob) of every developer account,
// derived once for each reading of the file, so that it follows the file.
KS2_TEST_SEAM std::set<std::string> identity_hexes();
// Whether a connection's login identity is a developer account's: exact, so an identity in
// capital hex digits is not one; false for an empty text. With an account check installed
// (the server's account store installs its own), that check alone answers: a listed name is
// not enough, the account must be one the server made as a developer's.
bool is_gm_identity(std::string_view identity_hex);
// Installs the account check is_gm_identity asks (the latest installed answers); the handle
// given back takes that one away again (clear_identity_check), the others staying.
using IdentityCheck = std::function<bool(std::string_view identity_hex)>;
std::uint64_t set_identity_check(IdentityCheck check);
void clear_identity_check(std::uint64_t handle);

// Whether a name (an account's or a character's) is one that the developer accounts' list or
// the moderators' names list of gms.json holds, compared as character names are (case and
// separators aside): no player may take it.
bool listed_name(std::string_view name);

// The developer character's skills: skill id and level, in this order.
inline constexpr std::array<std::pair<std::int64_t, std::int64_t>, 16> SKILLS{{
    {1, 10},
    {2, 10},
    {3, 10},
    {4, 10},
    {21, 10},
    {22, 10},
    {23, 10},
    {24, 10},
    {53, 10},
    {54, 10},
    {55, 10},
    {56, 10},
    {61, 10},
    {62, 10},
    {63, 10},
    {64, 10},
}};

// The roster column of one of the developer character's skills: its skills are those of
// four classes, a line of four ranks each in SKILLS' order, and each line stands in a
// column of its own (1 to 4) where their entries would all name the same one; 0 for a
// skill that is not among them.
constexpr std::int64_t skill_column(std::int64_t sid) {
  for (std::size_t i = 0; i < SKILLS.size(); ++i)
    if (SKILLS[i].first == sid) return static_cast<std::int64_t>(i / 4) + 1;
  return 0;
}

// The developer character's name (compared without regard to case by its readers).
inline constexpr std::string_view NAME = charnames::DEVELOPER_NAME;
// The developer character's class, gender, level, rebirth and the title it holds and wears.
inline constexpr std::int64_t CLASS = 0;
inline constexpr std::int64_t GENDER = 0;
inline constexpr std::int64_t LEVEL = 160;
inline constexpr std::int64_t REBORN = 3;
inline constexpr std::int64_t TITLE_ID = 5;

// The developer character's fixed figures: they replace the class formula's everywhere.
struct FixedStats {
  std::int64_t max_hp, max_mp, atk, spd;
};
inline constexpr FixedStats STATS{1000000, 1000000, 1000000, 50000};

// The sheet the developer character draws with, in the world and in a fight.
inline constexpr std::int64_t SPRITE = 159;
// The developer character's unit figure under every resistance key.
inline constexpr std::int64_t RESIST = 150;
// The swing figures the developer character's unit takes in place of its own, in order.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 8> FIGHT{{
    {"crit_rate", 100},
    {"crit_dmg", 100},
    {"berserk_rate", 100},
    {"berserk_dmg", 100},
    {"combo_rate", 100},
    {"combo_count", 7},
    {"counter_rate", 100},
    {"counter_dmg", 100},
}};

// The developer character's rank line and the colours of its name and rank.
inline constexpr std::string_view RANK = "Field Marshal";
inline constexpr rank_colors::Rgb RANK_COLOR{112, 212, 247};
inline constexpr rank_colors::Rgb NAME_COLOR{176, 0, 247};

// The sheet number any character draws with, in the world and in a fight: SPRITE for the
// developer character (also while shaped), else an active shape's or the Reductive look's
// sheet, else the race's (class, gender and rebirth, 0 when absent).
std::int64_t sprite_of(const core::Json& character);

// The developer character's Resistance page: the stat rules' two columns for a bare
// level-1 character of its class, with the rows the fight gives the developer's unit
// (RESIST and FIGHT) in place of the base texts.
stats::ResistanceRows resistance_rows();

}  // namespace ks2::rules::gm
