// The name label: line placement against the worked figures, the drop shadow, the
// setters that must not re-render, and one drawn label as a golden image.
#include "client/world/namelabel.h"

#include <gtest/gtest.h>

#include "tests/support/golden.h"

namespace ks2::client::world::namelabel {
namespace {

// One pixel a character, `height` rows, the first `ink` rows clear: a render whose cap-top
// lies `ink` rows down.
class BoxFont final : public ui::Font {
 public:
  BoxFont(int height, int ink) : height_(height), ink_(ink) {}
  ui::TextSize size(std::string_view text) override { return {static_cast<int>(text.size()), height_}; }
  ui::SurfacePtr render(std::string_view text, bool, ui::Colour colour, std::optional<ui::Colour>) override {
    ++renders;
    ui::SurfacePtr s = ui::make_surface(std::max<int>(1, static_cast<int>(text.size())), height_);
    SDL_Rect ink{0, ink_, s->w, height_ - ink_};
    SDL_FillRect(s.get(), &ink, SDL_MapRGBA(s->format, colour.r, colour.g, colour.b, 255));
    return s;
  }
  int get_height() const override { return height_; }
  int get_linesize() const override { return height_; }
  int get_ascent() const override { return height_; }
  int get_descent() const override { return 0; }
  int renders = 0;

 private:
  int height_, ink_;
};

TEST(NameLabels, WorkedFigures) {
  auto font = std::make_shared<BoxFont>(13, 3);
  NameLabel label(std::string(45, 'n'), std::string(37, 'r'), TEXT_COLOR, std::nullopt, {}, TITLE_COLOR,
                  font);
  EXPECT_EQ(label.ink_dy(), 3);
  const auto& c = label.composed();
  ASSERT_TRUE(c.surface);
  EXPECT_EQ(c.surface->w, 46);
  EXPECT_EQ(c.surface->h, 30);
  EXPECT_EQ(c.x, -23);
  EXPECT_EQ(c.y, 20);
  // The rank line's top-left ink sits at (4, 16 + 3) of the baked surface.
  EXPECT_EQ(gfx::pixel(c.surface.get(), 4, 19), (gfx::Rgba{224, 228, 224, 255}));
  EXPECT_EQ(gfx::pixel(c.surface.get(), 3, 19).a, 0);

  struct Case {
    std::string name, rank, title;
    int y;  // offset of the baked surface below the ground point, or INT_MIN for none
  };
  const Case cases[] = {
      {"", "", "", INT_MIN},     // nothing to draw
      {"", "rank", "", 23 - 3},  // the rank takes the first row
      {"", "", "title", 7 - 3},  // a lone title one pitch above the name's row
      {"n", "r", "t", 7 - 3},
  };
  for (const Case& k : cases) {
    NameLabel l(k.name, k.rank, TEXT_COLOR, std::nullopt, k.title, TITLE_COLOR, font);
    const auto& got = l.composed();
    if (k.y == INT_MIN) {
      EXPECT_FALSE(got.surface);
    } else {
      ASSERT_TRUE(got.surface) << k.name << k.rank << k.title;
      EXPECT_EQ(got.y, k.y) << k.name << k.rank << k.title;
    }
  }
  // A font whose probe shows no ink: the name surface's top edge lies 23 px down.
  NameLabel blank("abc", {}, TEXT_COLOR, std::nullopt, {}, TITLE_COLOR, std::make_shared<BoxFont>(10, 10));
  EXPECT_EQ(blank.ink_dy(), 0);
  EXPECT_EQ(blank.composed().y, 23);
}

TEST(NameLabels, DropShadowOnlyRightAndBelow) {
  NameLabel label("ab", {}, {247, 0, 0}, std::nullopt, {}, TITLE_COLOR, std::make_shared<BoxFont>(4, 0));
  gfx::Surface field = gfx::make_surface({20, 40}, false);
  gfx::fill(field.get(), {50, 50, 50, 255});
  label.draw(field.get(), 10, 0);
  // The line is 3 x 5: glyphs at (9..10, 23..26), the shadow one right and one down.
  EXPECT_EQ(gfx::pixel(field.get(), 9, 23), (gfx::Rgba{247, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 10, 26), (gfx::Rgba{247, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 11, 27), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 11, 23), (gfx::Rgba{50, 50, 50, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 11, 24), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 8, 23), (gfx::Rgba{50, 50, 50, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), 9, 22), (gfx::Rgba{50, 50, 50, 255}));
}

TEST(NameLabels, SettersCompareFirst) {
  auto font = std::make_shared<BoxFont>(8, 1);
  NameLabel label("name", "rank", NPC_COLOR, std::nullopt, {}, TITLE_COLOR, font);
  const int renders = font->renders;
  label.composed();
  label.set_text("name", "rank");
  label.set_color(NPC_COLOR);
  label.set_colors(NPC_COLOR, NPC_COLOR);
  label.set_title("");
  EXPECT_EQ(font->renders, renders);
  EXPECT_EQ(label.rebuilds(), 1);

  label.set_color(NPC_HOVER_COLOR);
  EXPECT_EQ(label.rebuilds(), 2);
  EXPECT_EQ(label.colors(), (std::pair{NPC_HOVER_COLOR, NPC_HOVER_COLOR}));
  label.set_title("Hero");
  const int titled = font->renders;
  label.set_title("Hero");
  EXPECT_EQ(font->renders, titled);
  EXPECT_EQ(label.composed().y, 23 - 1 - LINE_PITCH);
  label.set_title("");
  EXPECT_EQ(label.composed().y, 23 - 1);

  // Both texts empty: every set_text runs the rebuild again (and draws nothing).
  NameLabel empty("", {}, TEXT_COLOR, std::nullopt, {}, TITLE_COLOR, font);
  empty.set_text("", "");
  empty.set_text("", "");
  EXPECT_EQ(empty.rebuilds(), 3);
  EXPECT_FALSE(empty.composed().surface);
}

TEST(NameLabels, Golden) {
  gfx::Surface field = gfx::make_surface({160, 64}, false);
  gfx::fill(field.get(), {40, 60, 40, 255});
  NameLabel label("Ann's Pet", "Fluff", PET_OWNER_COLOR, reborn_color(2));
  label.set_title("Dragon Tamer");
  label.draw(field.get(), 80, 0);
  EXPECT_TRUE(test::matches_golden(field.get(), "namelabel_three_lines"));
}

}  // namespace
}  // namespace ks2::client::world::namelabel
