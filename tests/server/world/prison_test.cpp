// A sentence served by a player in play, on a small generated prison: told, counted only
// while in the world, the prisoner held in its cell, and set down outside it once free.
#include "server/world/prison.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/text.h"
#include "proto/wire.h"
#include "rules/prison/sentence.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/sentences.h"
#include "server/world/chat.h"
#include "server/world/duels.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::world {
namespace {

namespace pr = rules::prison;
using accounts::test_fixture::identity;
using accounts::test_fixture::Rig;
using core::Json;

constexpr std::int64_t CHAR = 2;
// A floor of the halls, outside every cell.
constexpr Spot IN_HALLS{pr::PRISON_MAP, 88, 44};

// Halls on grid rows 0-9, walls on rows 10-11, two pockets of 20 x 10 grid cells below.
std::shared_ptr<const pr::Prison> small_prison() {
  constexpr int cols = 45, rows = 24;
  std::vector<std::uint16_t> cells(cols * rows, rules::walkmap::BLOCKED);
  const auto floor = [&](int c0, int r0, int c1, int r1) {
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) cells[static_cast<std::size_t>(r * cols + c)] = 0;
  };
  floor(0, 0, cols - 1, 9);
  floor(0, 12, 19, 21);
  floor(22, 12, 41, 21);
  return std::make_shared<const pr::Prison>(
      std::make_shared<const rules::walkmap::WalkMap>(16, 8, cols, rows, std::move(cells)));
}

Push put(std::pair<std::int64_t, std::int64_t> at) {
  return {proto::OP_WORLD, proto::SUB_LOCATION_STATE,
          core::ByteWriter()
              .u32(static_cast<std::uint32_t>(pr::PRISON_MAP))
              .u32(static_cast<std::uint32_t>(at.first))
              .u32(static_cast<std::uint32_t>(at.second))
              .take()};
}

Push line(std::string_view words, std::int64_t seconds = 0) {
  return chat::system_line(
      core::text::replace_all(words, "{time}", pr::duration_label(static_cast<double>(seconds))));
}

struct Prison : ::testing::Test {
  std::shared_ptr<const pr::Prison> prison = small_prison();
  Rig rig{3.0, false};
  std::string id = identity('a');
  Players players;
  void SetUp() override {
    ASSERT_EQ(prison->cells().size(), 2u);
    accounts::Services s = rig.services();
    s.prison_cell = [p = prison](std::int64_t index) { return p->cell(index); };
    rig.store = std::make_unique<accounts::CharacterStore>(rig.settings(), rig.loop, s);
    accounts::create_character(*rig, id, "Ab", 0, 0);
  }
  void enter(Spot at = IN_HALLS) { players.enter({.character = CHAR, .name = "Ab", .spot = at}); }
  std::vector<Push> look(double now) { return serve_sentence(*rig, players, id, CHAR, now, prison.get()); }
  std::int64_t left() { return accounts::number_at(*accounts::jail_of(rig->record(id, CHAR)), "left"); }
  Spot held() { return players.find(CHAR)->spot; }
  const pr::Cell& cell(std::size_t i) const { return prison->cells()[i]; }
};

TEST_F(Prison, CountedOnlyWhileInTheWorldAndSetDownOutsideWhenServed) {
  accounts::jail_character(*rig, id, CHAR, 10, 1, "GM Sable");
  enter();
  // Found at the entry: what is left is told, and the prisoner in the halls is set in its cell.
  EXPECT_EQ(look(500.0), (std::vector<Push>{line(pr::TIME_LEFT, 10), put(cell(1).spot)}));
  EXPECT_EQ(held(), (Spot{pr::PRISON_MAP, cell(1).spot.first, cell(1).spot.second}));
  EXPECT_TRUE(look(500.9).empty());  // in its cell, no whole second yet
  EXPECT_EQ(left(), 10);
  EXPECT_TRUE(look(503.5).empty());
  EXPECT_EQ(left(), 7);
  // Out of the world for an hour, back in: only its time in the world counts.
  players.leave(CHAR);
  enter({pr::PRISON_MAP, cell(1).spot.first, cell(1).spot.second});
  EXPECT_EQ(look(4000.0), (std::vector<Push>{line(pr::TIME_LEFT, 7)}));
  EXPECT_TRUE(look(4006.0).empty());
  EXPECT_EQ(left(), 1);
  EXPECT_EQ(look(4007.0), (std::vector<Push>{line(pr::RELEASED), put(cell(1).out)}));
  EXPECT_EQ(accounts::jail_of(rig->record(id, CHAR)), nullptr);
  EXPECT_EQ(held(), (Spot{pr::PRISON_MAP, cell(1).out.first, cell(1).out.second}));
  const Json& saved = (*rig->record(id, CHAR))["location"];
  EXPECT_EQ(saved, (Json{{"map", pr::PRISON_MAP}, {"x", cell(1).out.first}, {"y", cell(1).out.second}}));
  EXPECT_TRUE(look(4100.0).empty());  // free: nothing more
}

TEST_F(Prison, ASentenceHandedDownInTheWorldIsToldAsHandedDown) {
  struct Case {
    std::string by;
    std::string_view words;
  };
  for (const Case& c :
       {Case{"GM Sable", pr::JAILED_BY_GM}, Case{std::string(JAILED_FOR_KILLS), pr::JAILED}}) {
    SCOPED_TRACE(c.by);
    players.leave(CHAR);
    enter();
    EXPECT_TRUE(look(10.0).empty());  // free at the entry
    accounts::jail_character(*rig, id, CHAR, 3600, 0, c.by);
    EXPECT_EQ(look(11.0), (std::vector<Push>{line(c.words, 3600), put(cell(0).spot)}));
    // A new sentence replacing the one running is told again.
    rig.advance(5.0);
    accounts::jail_character(*rig, id, CHAR, 60, 0, c.by);
    EXPECT_EQ(look(12.0), (std::vector<Push>{line(c.words, 60)}));
    accounts::release_character(*rig, id, CHAR);
    look(13.0);
  }
}

TEST_F(Prison, AModeratorsReleaseIsTold) {
  accounts::jail_character(*rig, id, CHAR, 600, 0, "GM Sable");
  enter({pr::PRISON_MAP, cell(0).spot.first, cell(0).spot.second});
  look(1.0);
  accounts::release_character(*rig, id, CHAR);
  EXPECT_EQ(look(2.0), (std::vector<Push>{line(pr::RELEASED_BY_GM), put(cell(0).out)}));
  EXPECT_TRUE(look(3.0).empty());
  // Released off the prison map: told, left where it stands.
  accounts::jail_character(*rig, id, CHAR, 600, 0, "GM Sable");
  look(4.0);
  players.move(CHAR, {1, 500, 500}, 0.0);
  accounts::release_character(*rig, id, CHAR);
  EXPECT_EQ(look(5.0), (std::vector<Push>{line(pr::RELEASED_BY_GM)}));
  EXPECT_EQ(held(), (Spot{1, 500, 500}));
}

TEST_F(Prison, NothingForOneOutOfPlayOrNotStored) {
  accounts::jail_character(*rig, id, CHAR, 600, 0, "GM Sable");
  EXPECT_TRUE(look(1.0).empty());
  players.enter({.character = 77, .name = "Zz", .spot = IN_HALLS});
  EXPECT_TRUE(serve_sentence(*rig, players, id, 77, 1.0, prison.get()).empty());
}

}  // namespace
}  // namespace ks2::server::world
