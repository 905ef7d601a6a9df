// The hover card of a pet: its own world sprite in the picture box, its detail lines to
// the right and, below both, a "Resistances" block of two columns (the combat figures and
// the element resistances). The trade and stall windows set a pet tip; the chat window
// takes the card of a pet link directly, and the pet windows draw the card's sprite.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/tooltip.h"
#include "rules/pets/record.h"

namespace ks2::client::assets::loader {
class AssetStore;
}

namespace ks2::client::ui::tooltip {

inline constexpr int PET_SPRITE = 96;  // side of the picture box
inline constexpr int CARD_FACING = 3;  // the SE facing's stand frame
inline constexpr Colour DIM{150, 150, 160};
inline constexpr int PET_SHEETS_MAX = 128;  // sprites the cards keep

struct PetRows {
  std::vector<Row> lines;                                   // detail lines, each in its colour
  std::vector<std::pair<std::string, std::string>> combat;  // (label, value)
  std::vector<std::pair<std::string, std::string>> elements;
};

// What the card reads of a pet: its detail lines and the two columns (empty for an
// unknown species).
PetRows pet_rows(const rules::pets::Pet& pet);
// The sheet a pet is drawn from: its own, else its species' (0 when neither names one).
std::int64_t pet_sheet(const rules::pets::Pet& pet);
// The sheet's path: npc/Npc, the number with at least three digits, a.mda.
std::string pet_sheet_path(std::int64_t sheet);
// A text form of every field of the record (the card's cache key).
std::string pet_key(const rules::pets::Pet& pet);
// The card's surface for a pet laid out from its rows and picture (null: the box stays
// black). Sizes and places as the card's layout rules say.
gfx::Surface build_pet_card(const PetRows& rows, SDL_Surface* picture);

// Which frame of a pet sheet the card shows: the first frame of the SE facing's stand.
// The world's sheet rules install it at start-up; until then the sheet's first frame.
using StandPicker = std::function<int(assets::loader::AssetStore& store, const std::string& rel)>;
StandPicker& pet_stand_picker();

}  // namespace ks2::client::ui::tooltip
