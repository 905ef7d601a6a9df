// The install's packs: the ZIP packs of its "Data" folder, the top folders of the art
// tree each base pack carries, the names of their overlays and info member, and the case
// mapping member names are matched with. The client's art namespace reads the packs by
// these names; the development world writes its members into the pack these name.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ks2::rules::install::packs {

struct PackKind {
  std::string_view name;
  std::array<std::string_view, 3> top_folders;  // unused slots are empty
};
// The base packs and the top folders of the art tree each carries.
inline constexpr std::array<PackKind, 6> PACKS = {{
    {"Interface", {"system", "mda", "download"}},
    {"Characters", {"npc", "", ""}},
    {"Maps", {"map", "winter", ""}},
    {"Effects", {"ani", "", ""}},
    {"Sounds", {"efc", "", ""}},
    {"Music", {"music", "", ""}},
}};
inline constexpr std::string_view PACK_SUFFIX = ".pak";
// "Characters" is overlaid by "Characters2".
inline constexpr std::string_view OVERLAY_SUFFIX = "2";
// The install's folder of packs.
inline constexpr std::string_view DATA_DIR_NAME = "Data";
inline constexpr std::string_view INFO_MEMBER = "__pack__.json";

// The case mapping of member names and art keys: Unicode lower case (plain ASCII
// lowering for the install's ASCII names, without a trip through ICU).
std::string lower(std::string_view s);

}  // namespace ks2::rules::install::packs
