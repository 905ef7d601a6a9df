// The pet card: its detail lines as (text, colour) rows, its layout figures, the sprite
// kept by (sheet, box) with a failure kept too, and a golden card.
#include "client/ui/tooltip/pet.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "client/gfx/surface.h"
#include "client/ui/text.h"
#include "tests/support/golden.h"

namespace ks2::client::ui::tooltip {
namespace {

// The base record the tests change. Figures above 999 show which rows group their digits: 1500 is
// printed as "1500" for loyalty but "1,500" for attack and intimacy.
rules::pets::Pet a_pet() {
  rules::pets::Pet p;
  p.uid = 9;
  p.species = 999999;  // no such species: no species line, no Resistances block
  p.name = "Pip";
  p.level = 12;
  p.growth = 1.0;
  p.max_hp = 12345;
  p.max_mp = 80;
  p.atk = 1500;
  p.spd = 40;
  p.vit = 1;
  p.int_ = 2;
  p.str_ = 3;
  p.dex = 4;
  p.loyalty = 1500;
  p.intimacy = 1500;
  p.lifespan = 2000;
  return p;
}

TEST(PetRows, DetailLines) {
  text::reset();
  rules::pets::Pet p = a_pet();
  const std::vector<Row> want{
      {"Pip", {0, 247, 0}, {}},
      {"Level 12", WHITE, {}},
      {"Growth 1.000", GREEN, {}},
      {"HP 12,345   MP 80", WHITE, {}},
      {"Attack 1,500   Speed 40", WHITE, {}},
      {"STA 1  INT 2  STR 3  AGI 4", WHITE, {}},
      {"Loyalty 1500   Intimacy 1,500", WHITE, {}},
      {"Life span 2,000", WHITE, {}},
  };
  // With an unknown species and no further changes the record gives only the eight lines; the
  // combat and element tables stay empty.
  const PetRows rows = pet_rows(p);
  EXPECT_EQ(rows.lines, want);
  EXPECT_TRUE(rows.combat.empty());
  EXPECT_TRUE(rows.elements.empty());
  // Rebirths colour the name; stones, didori dazs, dragon bones and the lock add lines.
  struct Case {
    std::uint32_t reborn;
    Colour name;
    std::string level;
  };
  // The name's colour depends on the number of rebirths: green at none, and different colours at 2
  // and 6. The level row gains the count as a suffix.
  for (const Case& c :
       {Case{2, {176, 0, 247}, "Level 12   Reborn 2"}, Case{6, {112, 212, 247}, "Level 12   Reborn 6"}}) {
    p.reborn = c.reborn;
    const PetRows r = pet_rows(p);
    EXPECT_EQ(r.lines[0].colour, c.name);
    EXPECT_EQ(r.lines[1].text, c.level);
  }
  // Two empty objects are enough, because the row shows how many stones there are.
  p.stones = {core::Json::object(), core::Json::object()};
  p.dragon_eyes = 3;
  p.dragon_bones = 1;
  p.flags = rules::pets::FLAG_LOCKED;
  // Printed with three decimals, so 1.2504 becomes "1.250".
  p.growth = 1.2504;
  const PetRows r = pet_rows(p);
  // The eight base lines plus one each for stones, dragon eyes, dragon bones and the lock. It has
  // to stop the test on failure, since the checks below index up to 11.
  ASSERT_EQ(r.lines.size(), 12u);
  EXPECT_EQ(r.lines[2].text, "Growth 1.250");
  EXPECT_EQ(r.lines[8], (Row{"Magical Crystals 2", GREEN, {}}));
  EXPECT_EQ(r.lines[9], (Row{"Didori Daz 3", GREEN, {}}));
  EXPECT_EQ(r.lines[10], (Row{"Dragon Bone 1", GREEN, {}}));
  EXPECT_EQ(r.lines[11], (Row{"Locked", ORANGE, {}}));
}

TEST(PetCard, LayoutFigures) {
  text::reset();
  // Filled by hand instead of from a pet, so the card's size follows from the row counts alone.
  PetRows rows;
  for (int i = 0; i < 10; ++i) rows.lines.push_back({"x", WHITE, {}});
  gfx::Surface plain = build_pet_card(rows, nullptr);
  EXPECT_EQ(plain->w, 290);       // 120 + TEXT_W
  EXPECT_EQ(plain->h, 160 + 24);  // ten lines, no Resistances block
  for (int i = 0; i < 14; ++i) rows.combat.emplace_back("Hit", "5");
  rows.elements.emplace_back("Fire", "10");
  gfx::Surface full = build_pet_card(rows, nullptr);
  // Ten lines take 160 and fourteen combat rows take 14 * 13 = 182, which with the gaps and
  // heading makes 382. The single element row adds no height beside the fourteen.
  EXPECT_EQ(full->h, 8 + 160 + 8 + 16 + 14 * 13 + 8);
  // A 40 by 50 picture sits with its top-left corner at (36, 31).
  gfx::Surface pic = gfx::make_surface({40, 50}, true);
  gfx::fill(pic.get(), {250, 10, 10, 255});
  gfx::Surface with = build_pet_card(PetRows{}, pic.get());
  // At (36, 31) a 40 by 50 picture has its centre at (56, 56). The pixel one to the left must
  // still be background, which pins the edge exactly.
  EXPECT_EQ(gfx::pixel(with.get(), 36, 31), (gfx::Rgba{250, 10, 10, 255}));
  EXPECT_EQ(gfx::pixel(with.get(), 35, 31), BG);
}

TEST(PetCard, SpritesKeptBySheetAndBoxAndAFailureToo) {
  text::reset();
  gfx::Surface frame = gfx::make_surface({192, 120}, true);
  gfx::fill(frame.get(), {10, 200, 10, 255});
  int loads = 0;
  Sources s;
  // Counts the calls so the test can tell a kept sprite from a reloaded one. The returned surface
  // stays owned by the test and is declared before the cards, so it outlives them.
  s.pet_frame = [&](std::int64_t sheet) -> SDL_Surface* {
    ++loads;
    if (sheet == 13) throw std::runtime_error("no such sheet");
    return frame.get();
  };
  Cards cards(std::move(s));
  rules::pets::Pet p = a_pet();
  p.file = 7;
  SDL_Surface* fitted = cards.pet_sprite(p, 96);
  ASSERT_NE(fitted, nullptr);
  // 192 by 120 is halved to fit 96 wide, keeping its proportions: 96 by 60.
  EXPECT_EQ(fitted->w, 96);
  EXPECT_EQ(fitted->h, 60);
  EXPECT_EQ(cards.pet_sprite(p, 96), fitted);
  EXPECT_EQ(cards.pet_sprite(p, 300)->w, 192);  // never enlarged
  // One load for box 96 and one for box 300; the repeated request for 96 returned the same surface
  // without loading.
  EXPECT_EQ(loads, 2);
  p.file = 13;
  EXPECT_EQ(cards.pet_sprite(p, 96), nullptr);
  EXPECT_EQ(cards.pet_sprite(p, 96), nullptr);
  // Only the first request for sheet 13 reached the loader. The throw became a null sprite, and
  // that null was kept, so the second request did not try again.
  EXPECT_EQ(loads, 3);
  // The card is built once per record; a changed field builds another.
  SDL_Surface* card = cards.pet_card(p);
  EXPECT_EQ(cards.pet_card(p), card);
  p.loyalty += 1;
  EXPECT_NE(cards.pet_card(p), card);
  // The sheet number is padded with zeros to three digits, and longer numbers are kept whole.
  EXPECT_EQ(pet_sheet_path(7), "npc/Npc007a.mda");
  EXPECT_EQ(pet_sheet_path(1234), "npc/Npc1234a.mda");
}

TEST(PetCard, Golden) {
  text::reset();
  gfx::Surface frame = gfx::make_surface({60, 80}, true);
  gfx::fill(frame.get(), {0, 0, 0, 0});
  // An opaque 40 by 60 block with a clear margin of 10 all round, so the golden also shows how
  // transparent edges are laid over the card.
  for (int y = 10; y < 70; ++y)
    for (int x = 10; x < 50; ++x) gfx::set_pixel(frame.get(), x, y, {220, 160, 40, 255});
  Sources s;
  s.pet_frame = [&](std::int64_t) -> SDL_Surface* { return frame.get(); };
  Cards cards(std::move(s));
  rules::pets::Pet p = a_pet();
  p.reborn = 1;
  p.flags = rules::pets::FLAG_LOCKED;
  EXPECT_TRUE(test::matches_golden(cards.pet_card(p), "tooltip_pet_card"));
}

}  // namespace
}  // namespace ks2::client::ui::tooltip
