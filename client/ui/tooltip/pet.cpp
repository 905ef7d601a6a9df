/*
 * Turns a pet into its hover card: text rows, resistance columns, a picture and the key the card
 * is kept under. pet_card ties the steps together: it looks up pet_key in the cache shared with
 * the other cards, and on a miss passes the rows of pet_rows and the picture of pet_sprite to
 * build_pet_card, then stores the result. Sprites have a map of their own, so pets with the same
 * sheet and box size share one picture even when their cards differ. An unknown species or a sheet
 * that cannot be shown leaves parts out but still gives a card.
 */
#include "client/ui/tooltip/pet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "client/ui/text.h"
#include "core/log.h"
#include "rules/pets/fight.h"
#include "rules/pets/pets.h"
#include "rules/rank_colors.h"

namespace ks2::client::ui::tooltip {

namespace {

std::string grouped(std::int64_t n) {
  const bool negative = n < 0;
  // Adding 1 before negating keeps the lowest 64-bit value from overflowing; the 1 is put back
  // once the number is unsigned. For -1500 this is 1499 + 1 = 1500.
  const unsigned long long m =
      negative ? static_cast<unsigned long long>(-(n + 1)) + 1ull : static_cast<unsigned long long>(n);
  const std::string digits = std::to_string(m);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    out += digits[i];
    // A comma follows a digit when a multiple of three digits remains, except after the last:
    // 1234567 gets one with 6 and with 3 left, giving "1,234,567".
    if ((digits.size() - i - 1) % 3 == 0 && i + 1 != digits.size()) out += ',';
  }
  return negative ? "-" + out : out;
}

std::string n(std::int64_t v) {
  return std::to_string(v);
}

// The species record of a pet; an empty record for an unknown one (or a table that
// cannot be read, logged once).
core::Json species_of(const rules::pets::Pet& pet) {
  try {
    if (const auto spec = rules::pets::species(pet.species); spec && spec->is_object()) return *spec;
  } catch (const std::exception& e) {
    // The table is asked again on each call, but the flag lives as long as the program, so a
    // lasting failure does not fill the log on every hover.
    static bool said = false;
    if (!std::exchange(said, true))
      core::log::get("ks2.ui")->warn("the pet table cannot be read: {}", e.what());
  }
  return core::Json::object();
}

}  // namespace

// One picker serves the whole program, made on the first call; what one caller changes in it, the
// others see.
StandPicker& pet_stand_picker() {
  static StandPicker picker;
  return picker;
}

PetRows pet_rows(const rules::pets::Pet& pet) {
  PetRows out;
  const auto c = rules::rank_colors::reborn_color(pet.reborn);
  out.lines.push_back({pet.name, Colour{c.r, c.g, c.b}, {}});
  const core::Json spec = species_of(pet);
  const std::string species = spec.value("name", std::string());
  // The species gets a row of its own only when it tells something new: not when it is unknown or
  // the pet still bears the species' name.
  if (!species.empty() && species != pet.name) out.lines.push_back({species, WHITE, {}});
  out.lines.push_back(
      {"Level " + n(pet.level) + (pet.reborn != 0 ? "   Reborn " + n(pet.reborn) : ""), WHITE, {}});
  char growth[32];
  std::snprintf(growth, sizeof growth, "%.3f", pet.growth);
  out.lines.push_back({std::string("Growth ") + growth, GREEN, {}});
  out.lines.push_back({"HP " + grouped(pet.max_hp) + "   MP " + grouped(pet.max_mp), WHITE, {}});
  out.lines.push_back({"Attack " + grouped(pet.atk) + "   Speed " + grouped(pet.spd), WHITE, {}});
  out.lines.push_back(
      {"STA " + n(pet.vit) + "  INT " + n(pet.int_) + "  STR " + n(pet.str_) + "  AGI " + n(pet.dex),
       WHITE,
       {}});
  out.lines.push_back({"Loyalty " + n(pet.loyalty) + "   Intimacy " + grouped(pet.intimacy), WHITE, {}});
  out.lines.push_back({"Life span " + grouped(pet.lifespan), WHITE, {}});
  if (!pet.stones.empty())
    out.lines.push_back({"Magical Crystals " + n(static_cast<std::int64_t>(pet.stones.size())), GREEN, {}});
  if (pet.dragon_eyes != 0) out.lines.push_back({"Didori Daz " + n(pet.dragon_eyes), GREEN, {}});
  if (pet.dragon_bones != 0) out.lines.push_back({"Dragon Bone " + n(pet.dragon_bones), GREEN, {}});
  if (pet.locked()) out.lines.push_back({"Locked", ORANGE, {}});
  // Resistances are worked out from the species record together with the pet's own. Without either
  // a species or a page from shown_rows, both lists stay empty and build_pet_card leaves the whole
  // block out.
  if (!spec.empty()) {
    const core::Json record = pet.as_record();
    if (const auto page = rules::pets::shown_rows(&spec, &record)) {
      for (const auto& r : page->combat) out.combat.emplace_back(r.label, r.value);
      for (const auto& r : page->elements) out.elements.emplace_back(r.label, r.value);
    }
  }
  return out;
}

std::int64_t pet_sheet(const rules::pets::Pet& pet) {
  // The pet's own sheet number wins over its species'; 0 means none was given, and is also the
  // answer when the species has no whole number there.
  if (pet.file != 0) return pet.file;
  const core::Json spec = species_of(pet);
  const auto it = spec.find("file");
  return it != spec.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string pet_sheet_path(std::int64_t sheet) {
  std::string digits = std::to_string(sheet);
  // Pads to at least three digits and never cuts: 7 gives "npc/Npc007a.mda", 1234 gives
  // "npc/Npc1234a.mda".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "npc/Npc" + digits + "a.mda";
}

std::string pet_key(const rules::pets::Pet& pet) {
  core::Json r = pet.as_record();
  r["_name"] = pet.name;
  // A change in any of these figures makes a new key and so a new card, even for one that pet_rows
  // does not print, such as exp. A figure newly shown on the card must be in the key, or an old
  // card would keep coming back.
  r["_figures"] = core::Json::array(
      {pet.uid,    pet.species,     pet.level,        pet.file,    pet.hp,        pet.max_hp,   pet.mp,
       pet.max_mp, pet.atk,         pet.spd,          pet.exp,     pet.level_exp, pet.lifespan, pet.loyalty,
       pet.points, pet.vit,         pet.int_,         pet.str_,    pet.dex,       pet.flags,    pet.growth,
       pet.reborn, pet.dragon_eyes, pet.dragon_bones, pet.intimacy});
  r["_stones"] = pet.stones;
  r["_defiled"] = pet.defiled;
  return "pet:" + r.dump();
}

gfx::Surface build_pet_card(const PetRows& rows, SDL_Surface* picture) {
  const int small = LINE - 3;
  int col_w = 120;
  bool any = false;
  for (const auto* list : {&rows.combat, &rows.elements}) {
    for (const auto& [label, value] : *list) {
      any = true;
      col_w = std::max(col_w, text::text_width(label + "  " + value, text::SIZE_SMALL));
    }
  }
  // Both columns take the width of the widest label and value, at least 120, plus a gap of 12. The
  // card is therefore never narrower than 8 + 2 * 132 + 8 = 280, even without resistances.
  col_w += 12;
  int top_w = TEXT_W;
  for (const auto& line : rows.lines) top_w = std::max(top_w, text::text_width(line.text, text::SIZE_BODY));
  const int w = std::max(PAD + PET_SPRITE + PAD + top_w + PAD, PAD + 2 * col_w + PAD);
  const int top_h = std::max(PET_SPRITE, static_cast<int>(rows.lines.size()) * LINE);
  // One heading line, then as many small lines as the longer list has: 4 combat and 5 element rows
  // take 16 + 5 * 13 = 81.
  const int res_h =
      any ? LINE + static_cast<int>(std::max(rows.combat.size(), rows.elements.size())) * small : 0;
  const int h = PAD + top_h + PAD + res_h + PAD;
  gfx::Surface card = gfx::make_surface({w, h}, true);
  gfx::fill(card.get(), BG);
  for (int x = 0; x < w; ++x) {
    gfx::set_pixel(card.get(), x, 0, BORDER);
    gfx::set_pixel(card.get(), x, h - 1, BORDER);
  }
  for (int y = 0; y < h; ++y) {
    gfx::set_pixel(card.get(), 0, y, BORDER);
    gfx::set_pixel(card.get(), w - 1, y, BORDER);
  }
  if (picture) {
    // The picture box starts at PAD on both axes, so one number is its centre across and down; a
    // sprite smaller than the box is centred in it.
    const int c = PAD + PET_SPRITE / 2;
    gfx::blit_blend(picture, card.get(), c - picture->w / 2, c - picture->h / 2);
  }
  int y = PAD;
  for (const auto& line : rows.lines) {
    text::blit(card.get(), PAD + PET_SPRITE + PAD, y, line.text, line.colour, text::SIZE_BODY);
    y += LINE;
  }
  if (any) {
    y = PAD + top_h + PAD;
    text::blit(card.get(), PAD, y, "Resistances", YELLOW, text::SIZE_BODY);
    y += LINE;
    int column = 0;
    for (const auto* list : {&rows.combat, &rows.elements}) {
      const int cx = PAD + column * col_w;
      int i = 0;
      for (const auto& [label, value] : *list) {
        const int ry = y + i * small;
        text::blit(card.get(), cx, ry, label, DIM, text::SIZE_SMALL);
        // Values are aligned right, their ends 12 short of the next column, which keeps the gap
        // free.
        text::blit(card.get(), cx + col_w - 12 - text::text_width(value, text::SIZE_SMALL), ry, value, WHITE,
                   text::SIZE_SMALL);
        ++i;
      }
      // The column advances even past an empty list, so the elements always stand on the right.
      ++column;
    }
  }
  return card;
}

SDL_Surface* Cards::pet_sprite(const rules::pets::Pet& pet, int box) {
  const std::int64_t sheet = pet_sheet(pet);
  const std::pair key{sheet, box};
  if (const auto it = sprites_.find(key); it != sprites_.end()) return it->second.get();
  // Emptying the map frees every sprite handed out before, so a caller must not hold on to an
  // earlier pointer across this call.
  if (sprites_.size() >= static_cast<std::size_t>(PET_SHEETS_MAX)) sprites_.clear();
  gfx::Surface made;
  try {
    SDL_Surface* frame = sources_.pet_frame ? sources_.pet_frame(sheet) : nullptr;
    if (frame) {
      // The smaller ratio keeps the proportions and 1.0 prevents enlarging: a frame 128 x 64 in a
      // box of 64 becomes 64 x 32. The floor can reach 0 for a very flat frame (1000 x 2 gives a
      // height of 0.128), hence the minimum of 1 below.
      const double f = std::min({1.0, static_cast<double>(box) / std::max(1, frame->w),
                                 static_cast<double>(box) / std::max(1, frame->h)});
      const int w = std::max(1, static_cast<int>(std::floor(frame->w * f)));
      const int h = std::max(1, static_cast<int>(std::floor(frame->h * f)));
      made = (w == frame->w && h == frame->h) ? gfx::copy_surface(frame) : gfx::scale_smooth(frame, {w, h});
    }
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->info("pet sheet {} cannot be shown: {}", pet_sheet_path(sheet), e.what());
    made.reset();
  }
  // A null sprite is stored as well, so a sheet that failed is neither tried nor logged again
  // while its entry is kept.
  return sprites_.emplace(key, std::move(made)).first->second.get();
}

SDL_Surface* Cards::pet_card(const rules::pets::Pet& pet) {
  const std::string key = pet_key(pet);
  if (SDL_Surface* card = cache_.find(key)) return card;
  PetRows rows;
  try {
    rows = pet_rows(pet);
  } catch (const std::exception& e) {
    note_once(key, e);
    // A throw leaves `rows` empty, so the card shows the name alone, with the picture if there is
    // one, and is cached in that form.
    rows.lines = {{pet.name, WHITE, {}}};
  }
  return cache_.store(key, build_pet_card(rows, pet_sprite(pet, PET_SPRITE)));
}

}  // namespace ks2::client::ui::tooltip
