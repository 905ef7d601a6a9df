// What a character's name label shows of its figures: the name line's colour by reborn
// count, the rank line's colour by the sum of its skill levels, the fixed rank ladder,
// and the rank a level and reborn count hold in the stat rules' chart. The label never
// asks these itself; its owners do (the other players' sprites, the world screen, the
// status window, the battle's name tags) and hand it the results. No drawing here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/seam.h"

namespace ks2::rules::rank_colors {

// An RGB triple of 8-bit channels.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard white of label text.
inline constexpr Rgb TEXT_COLOR{224, 228, 224};

// The fixed rank ladder, index 0 to 16.
KS2_BY_DESIGN inline constexpr std::array<std::string_view, 17> RANKS{
    "Recruit",
    "Private",
    "Lance Corporal",
    "Corporal",
    "Sergeant",
    "Staff Sergeant",
    "Second Lieutenant",
    "Lieutenant",
    "Captain",
    "Major",
    "Lieutenant Colonel",
    "Colonel",
    "Brigadier General",
    "Major General",
    "Lieutenant General",
    "General",
    "General of the Army",
};

// The name line's colour by reborn count (0 or fewer first, 3 or more last).
inline constexpr std::array<Rgb, 4> REBORN_COLORS{{
    {0, 247, 0},
    {247, 140, 0},
    {176, 0, 247},
    {112, 212, 247},
}};

// The rank line's ladder: (least sum of skill levels, colour), ascending; below the
// first rung the rank line is TEXT_COLOR.
inline constexpr std::array<std::pair<std::int64_t, Rgb>, 7> SKILL_COLORS{{
    {32, {247, 0, 0}},
    {64, {247, 140, 0}},
    {96, {247, 243, 0}},
    {112, {0, 247, 0}},
    {128, {112, 212, 247}},
    {144, {0, 80, 247}},
    {160, {128, 0, 208}},
}};

// The colour of the highest rung the total reaches, TEXT_COLOR below them all.
Rgb skill_color(std::int64_t total);
// The reborn count clamped to 0 .. 3, and that colour.
Rgb reborn_color(std::int64_t reborn);
// The index clamped to 0 .. 16, and that rank.
KS2_BY_DESIGN std::string_view rank_name(std::int64_t index);
// The stat rules' rank for the level and reborn count (its names need not be in RANKS:
// the chart has "Master Sergeant" and "First Lieutenant").
std::string_view rank_for(std::int64_t level, std::int64_t reborn = 0);

}  // namespace ks2::rules::rank_colors
