// The battle sheets' tables: the sheet of a fighter is "npc/Npc" + its number as three
// digits + "b.mda", and its own directory ("MainCommand" n: window n div 4, facing n mod
// 4) says which frame group plays which bank. The art is irregular, so these tables
// complete or correct that directory for particular sheets; beside them stand the
// facings each side looks in, the player characters' sheets, their hurt and down frames
// and the patterns that recognise a sheet's embedded sounds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rules/install/battle_poses.h"

namespace ks2::client::world::battle {

// Art files the battle reads: the bar sheet and the backgrounds.
inline constexpr std::string_view FIGHTMENU = "system/fightmenu.mda";
inline constexpr std::string_view FIGHTBACK = "system/fightback.mda";

// ---- Directory windows ------------------------------------------------------------------
inline constexpr int STANCE_WIN = 0;
inline constexpr int ATTACK_WIN = 2;
inline constexpr int NPC_CAST_WIN = 3;
inline constexpr int DOWN_WIN = 4;
inline constexpr int CAST_WIN = 5;
inline constexpr int ITEM_WIN = 6;

// ---- Facings: 0 NE, 1 SW, 2 NW, 3 SE ------------------------------------------------------
inline constexpr int PLAYER_FACING = 2;
inline constexpr int ENEMY_FACING = 3;
// A pet on the player's side, and a character whose sheet is not a player sheet.
inline constexpr int PET_FACING = 1;
inline constexpr std::array<int, 2> _WEST_FACINGS{1, 2};
inline constexpr std::array<int, 4> _MIRROR{1, 0, 3, 2};  // by facing
// Sheets whose art looks the other way (a sprite on one swaps its facing through _MIRROR).
inline constexpr std::span<const std::int64_t> MIRRORED_SHEETS{};
constexpr bool is_west(int facing) {
  return std::ranges::find(_WEST_FACINGS, facing) != _WEST_FACINGS.end();
}

// ---- Player sheets ------------------------------------------------------------------------
// Every base + 10 x tier for base 1 to 8 and tier 0 to 2: 1-8, 11-18, 21-28.
constexpr std::array<std::int64_t, 24> player_sheets() {
  std::array<std::int64_t, 24> out{};
  std::size_t n = 0;
  for (std::int64_t base = 1; base <= 8; ++base) {
    for (std::int64_t tier = 0; tier <= 2; ++tier) out[n++] = base + 10 * tier;
  }
  std::sort(out.begin(), out.end());
  return out;
}
inline constexpr std::array<std::int64_t, 24> PLAYER_SHEETS = player_sheets();

constexpr bool is_player_sheet(std::int64_t file) {
  return std::binary_search(PLAYER_SHEETS.begin(), PLAYER_SHEETS.end(), file);
}
// The window a sprite casts from: CAST_WIN on a player sheet, else NPC_CAST_WIN.
constexpr int cast_window(std::int64_t file) {
  return is_player_sheet(file) ? CAST_WIN : NPC_CAST_WIN;
}

// ---- Directory repairs ----------------------------------------------------------------------
// For a (sheet, window): the group a facing uses where the directory does not anchor it
// (-1: no repair for that facing).
struct AnchorFix {
  std::int64_t sheet = 0;
  int window = 0;
  std::array<int, 4> group{-1, -1, -1, -1};
};
inline constexpr std::array<AnchorFix, 8> ANCHOR_FIXES{{
    {202, STANCE_WIN, {-1, 1, -1, 9}},
    {412, STANCE_WIN, {-1, 1, -1, 0}},
    {411, STANCE_WIN, {-1, 1, -1, -1}},
    {202, DOWN_WIN, {-1, 7, -1, 15}},
    {479, STANCE_WIN, {-1, 1, -1, 9}},
    {479, DOWN_WIN, {-1, 7, -1, 15}},
    {27, CAST_WIN, {-1, 6, 6, 7}},
    {27, ITEM_WIN, {9, -1, -1, -1}},
}};
constexpr std::optional<int> anchor_fix(std::int64_t sheet, int window, int facing) {
  if (facing < 0 || facing > 3) return std::nullopt;
  for (const auto& fix : ANCHOR_FIXES) {
    if (fix.sheet == sheet && fix.window == window && fix.group[facing] >= 0) return fix.group[facing];
  }
  return std::nullopt;
}

// For a (sheet, window) whose directory anchors no facing at all: facing f plays group
// base + offsets[f]. Without an entry such a window has no bank.
struct UnanchoredBank {
  std::int64_t sheet = 0;
  int window = 0;
  int base = 0;
  std::array<int, 4> offsets{};
};
inline constexpr std::array<UnanchoredBank, 4> UNANCHORED_BANKS{{
    {6, CAST_WIN, 5, {1, 0, 0, 1}},
    {18, CAST_WIN, 6, {0, 1, 1, 0}},
    {12, ITEM_WIN, 8, {1, 0, 0, 1}},
    {251, NPC_CAST_WIN, 14, {0, 1, 2, 3}},
}};
constexpr std::optional<int> unanchored_group(std::int64_t sheet, int window, int facing) {
  if (facing < 0 || facing > 3) return std::nullopt;
  for (const auto& bank : UNANCHORED_BANKS) {
    if (bank.sheet == sheet && bank.window == window) return bank.base + bank.offsets[facing];
  }
  return std::nullopt;
}

// ---- Player sheets' hurt and down frames ----------------------------------------------------
// The poses' table is the install's (rules/install/battle_poses.h).
using rules::install::battle::player_pose;
using rules::install::battle::PLAYER_POSES;
using rules::install::battle::PlayerPoses;
using rules::install::battle::PoseFrame;
using rules::install::battle::PoseFrames;
// The frame a two-entry pose shows at `facing` (west facings take the first entry); for
// a four-entry pose, the entry of `slot` (the facing's place in the sheet's slot order).
constexpr std::optional<PoseFrame> pose_frame(const PoseFrames& pose, int facing, int slot) {
  if (pose.count == 2) return is_west(facing) ? pose.frames[0] : pose.frames[1];
  if (pose.count == 4 && slot >= 0 && slot < 4) return pose.frames[static_cast<std::size_t>(slot)];
  return std::nullopt;
}

// ---- Sound and directory patterns ------------------------------------------------------------
// Patterns exactly as the sheets' labels are matched, always against the whole text.
inline constexpr std::string_view _MC_RE = R"(MainCommand(\d+))";
inline constexpr std::string_view _SOUND_RE =
    R"((?:[A-Za-z]*\d{3,}[A-Za-z]*[-_]?|mc)?(\d{1,2})\D+(\d{1,2})(?:\D+(\d{1,2}))?)";
inline constexpr std::string_view _OWN_SOUND_RE = R"(npc\d+b?[-_]?(\d*))";

// A directory key "MainCommand<n>" (case counts) -> n; nothing for any other key or an n
// past the int range.
std::optional<int> match_main_command(std::string_view key);
// A sound named after a window ("MC8-11-1", "20-24"), any case: the first and last window
// index and the optional 1-based cue frame.
struct WindowSound {
  int lo = 0;
  int hi = 0;
  std::optional<int> cue;
  friend bool operator==(const WindowSound&, const WindowSound&) = default;
};
std::optional<WindowSound> match_window_sound(std::string_view stem);
// A sound named after its sheet ("Npc222b1", "npc254b"), any case: its 1-based bank index,
// 0 when it carries none (the digits read as a number; nothing past the int range).
std::optional<int> match_own_sound(std::string_view stem);

// ---- Exit wipes ----------------------------------------------------------------------------------
// The transitions a fight's exit wipe is picked from (the mosaic is the zone change's).
enum class ExitWipe { Diamond, Mosaic, Speckle };
inline constexpr std::array<ExitWipe, 3> EXIT_WIPES{ExitWipe::Diamond, ExitWipe::Mosaic, ExitWipe::Speckle};

}  // namespace ks2::client::world::battle
