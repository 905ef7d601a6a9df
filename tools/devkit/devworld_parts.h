// The pieces of the development world, each filling the members of its packs.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace ks2::devkit::world::detail {

using Members = std::map<std::string, std::string>;  // member name -> bytes

// Interface: the front screens, windows, item icons, pointers, the click marker, objects.
void interface_members(Members& out);
// Interface: the HUD chrome, its button overlays (with the windows' tick mark) and the
// sun dial, the Settings window and the Exit Game menu.
void hud_members(Members& out);
// Interface: the login screen and the character selection.
void account_members(Members& out);
// Sounds and music: effect and ambient waves, music tracks (made with ffmpeg, through
// files in `scratch`).
void sound_members(Members& out, const std::filesystem::path& scratch);
// Characters: the player sheets and a few NPC sheets.
void character_members(Members& out);
// Maps: the zones' map files; `covers` gets each zone's cover sidecar text by stem.
void zone_members(Members& out, std::map<std::string, std::string>& covers);

}  // namespace ks2::devkit::world::detail
