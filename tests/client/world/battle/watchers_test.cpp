// Spectators and chat bubbles: the row of watchers kept from one list to the next, and
// the speech boxes standing on each figure's steady top, against a golden picture.
#include <gtest/gtest.h>

#include "tests/client/world/battle/battle_fixture.h"
#include "tests/support/golden.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

net::session::Watcher watcher(std::uint32_t id, std::uint32_t sheet = HERO_SHEET) {
  return {id, sheet, 0, "w" + std::to_string(id)};
}

FightEntry watchers_entry(std::vector<net::session::Watcher> rows) {
  FightEntry e;
  e.kind = net::session::FightKind::Watchers;
  e.watchers = std::move(rows);
  return e;
}

// Draws a plain box for each live line, with its tail point at (x, top).
class Boxes : public SpeechBubbles {
 public:
  void draw(SDL_Surface* surface, std::int64_t who, int x, int top) override {
    calls.push_back({who, x, top});
    SDL_Rect box{x - 20, top - 22, 40, 18};
    SDL_FillRect(surface, &box, SDL_MapRGBA(surface->format, 250, 250, 235, 255));
  }
  bool active(std::int64_t who) const override { return who != 13; }
  struct Call {
    std::int64_t who;
    int x, top;
  };
  std::vector<Call> calls;
};

class WatchersTest : public BattleFixture {};

TEST_F(WatchersTest, TheRowFollowsEachList) {
  auto s = scene();
  s->feed(watchers_entry({watcher(1), watcher(2), watcher(3), watcher(4), watcher(5), watcher(6)}));
  ASSERT_EQ(probe(*s).watchers().size(), 4u) << "only the first four stand";
  // The 889 x 667 field of the 0.9 zoom: the row at 6% across and 19% down.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(probe(*s).watchers()[i].first, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(probe(*s).watchers()[i].second->home, (Point{53 + 80 * static_cast<int>(i), 126}));
  }
  Unit* two = probe(*s).watchers()[1].second.get();
  Unit* three = probe(*s).watchers()[2].second.get();
  s->feed(watchers_entry({watcher(3), watcher(2, PET_SHEET), watcher(9)}));
  ASSERT_EQ(probe(*s).watchers().size(), 3u);
  EXPECT_EQ(probe(*s).watchers()[0].second.get(), three) << "a spectator who stays keeps its figure";
  EXPECT_EQ(probe(*s).watchers()[0].second->home, (Point{53, 126}));
  EXPECT_EQ(probe(*s).watchers()[0].second->pos, (std::array<double, 2>{53.0, 126.0}));
  EXPECT_NE(probe(*s).watchers()[1].second.get(), two) << "a new sheet builds a new figure";
  EXPECT_EQ(probe(*s).watchers()[1].second->m.file, PET_SHEET);
  s->feed(watchers_entry({}));
  EXPECT_TRUE(probe(*s).watchers().empty());
}

TEST_F(WatchersTest, SpectatorsWithBubbles) {
  auto s = scene(solo(), true);
  Boxes boxes;
  s->bubbles = &boxes;
  s->feed(watchers_entry({watcher(11), watcher(12, PET_SHEET), watcher(13)}));
  gfx::Surface out = gfx::make_surface({800, 600}, false);
  s->draw_field(out.get());
  EXPECT_TRUE(ks2::test::matches_golden(out.get(), "battle_spectators_bubbles"));
  // The steady top is found once per figure and kept as it moves; the camera moves the box.
  const std::size_t tops = probe(*s)._face_tops().size();
  probe(*s).watchers()[0].second->pos[0] += 10;
  boxes.calls.clear();
  probe(*s)._draw_bubble(out.get(), 11, *probe(*s).watchers()[0].second, 4);
  EXPECT_EQ(probe(*s)._face_tops().size(), tops);
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].x, 53 + 10 - 4);
  boxes.calls.clear();
  probe(*s)._draw_bubble(out.get(), 13, *probe(*s).watchers()[2].second, 0);
  EXPECT_TRUE(boxes.calls.empty()) << "no live line, no box";
}

}  // namespace
}  // namespace ks2::client::world::battle
