// The battle's player-facing texts, the Ani Off setting (F10 in the world: the art of
// rank II and IV skill casts skipped) and the name-tag font.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/world/battle/codes.h"

namespace ks2::client {
class App;
}

namespace ks2::client::world::battle {

inline constexpr std::string_view COUNTDOWN_TEXT = "Battle is about to start. Choose your command.";
inline constexpr std::string_view SELECT_ITEM_TEXT = "Select Item...";
// The tips beside the pointer while a row aims, whatever the aim is for.
inline constexpr std::string_view AIM_PLAYER_TIP = "Select player action";
inline constexpr std::string_view AIM_PET_TIP = "Select pet action";
// The pet's guard aim names what it waits for, and a click on the pet itself says why it
// is not taken and what is.
inline constexpr std::string_view AIM_GUARD_TIP = "Select whom the pet guards";
inline constexpr std::string_view GUARD_SELF_LINE =
    "A pet cannot guard itself: click the character or the ally it should guard.";
inline constexpr std::string_view CAPTURED_LINE = "Captured pet successfully.";
inline constexpr std::string_view NOT_CAPTURABLE_LINE = "Pet not capturable.";
inline constexpr std::string_view CAPTURE_FAILED_LINE = "Attempt failed.";
inline constexpr std::string_view PETS_FULL_LINE = "You cannot carry another pet.";
// The banner line that ends a fight against other players, by its end mode (a win or a
// loss; nothing for a flight or another mode).
constexpr std::optional<std::string_view> duel_result_line(std::int64_t mode) {
  if (mode == END_VICTORY) return "You won the duel.";
  if (mode == END_DEFEAT) return "You lost the duel.";
  return std::nullopt;
}
// The notice when a quick bottle finds nothing in the bag that restores its bar.
constexpr std::string_view quick_pot_none(std::string_view bar) {
  return bar == "mp" ? "You have no items that restore MP." : "You have no items that restore HP.";
}
// The world's notice after F10, keyed by the setting's new value.
constexpr std::string_view ani_off_text(bool off) {
  return off ? "Skill II and IV animations off." : "Skill II and IV animations on.";
}

// The settings key whose true value skips the art of rank II and IV casts.
inline constexpr std::string_view ANI_OFF_SETTING = "ani_off";
// Whether Ani Off is on (no settings, or no key, means off).
bool ani_off(const App& app);
// Stores the opposite value in the app's settings and in the settings file (a change laid
// over what the file holds); returns the new value. A failed write is logged by the
// settings module and the run keeps the new value.
bool toggle_ani_off(App& app);

// The scene's name-tag font: the system font list and its size.
inline constexpr std::string_view TAG_FONT = "simsun,nsimsun,arial";
inline constexpr int TAG_SIZE = 12;

}  // namespace ks2::client::world::battle
