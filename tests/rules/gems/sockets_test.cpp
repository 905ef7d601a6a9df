// Seating slots, the pieces that take no gem, imbue and the socket bonus of a worn set.
#include "rules/gems/sockets.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::gems {
namespace {

using core::Json;

// The fixture writes one gear piece for each case the socket rules tell apart: slots that seat
// stones, slots that don't, both ends of the dreams range, and a holy piece. The tests then go
// from slot lookups to imbue, which changes a socket list, and socket_bonus, which sums it over
// the worn pieces.
class SocketsTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
    Json gear = Json::array();
    // Extra keys land at the top level of the entry, beside `equip`, which is where the holy piece
    // carries its set and tier.
    const auto piece = [&](Int id, const char* slot, Json extra = Json::object()) {
      Json e = entry(id, std::string("Piece ") + std::to_string(id));
      e["equip"] = {{"slot", slot}};
      for (auto& [k, v] : extra.items()) e[k] = v;
      gear.push_back(e);
    };
    piece(HELMET, "helmet");
    piece(ARMOR, "armor");
    piece(NECKLACE, "necklace");
    piece(WEAPON, "weapon");
    piece(BOOTS, "boots");
    piece(RING, "ring");
    piece(BANGLE, "bangle");
    piece(9100, "armor");
    piece(9199, "helmet");
    piece(HOLY, "armor", {{"set", "holy"}, {"tier", 1}});
    put_items("gear.json", gear);
    // Neither id is in gear.json. 9150 lies inside the dreams range, so it shows that the number
    // alone does not make a piece; 9099 sits just under the range.
    put_items("items.json", Json::array({entry(9150, "Not gear"), entry(9099, "Below the range")}));
  }
  void TearDown() override {
    testing::reset();
    test::ItemTablesTest::TearDown();
  }
  static constexpr Int HELMET = 700, ARMOR = 701, NECKLACE = 930, WEAPON = 702, BOOTS = 703, RING = 931,
                       BANGLE = 932, HOLY = 9200;
  static constexpr Int BLACK_GEM_3 = 34027, BLUE_DIAMOND_1 = 35001, GOLD_DIAMOND_1 = 36002,
                       PURPLE_GEM_1 = 34007;
  static Int black_gem(Int grade) { return item_for("gem", 4, grade); }
};

// Gems and diamonds share only the necklace. An item that is neither gets an empty label.
TEST_F(SocketsTest, SlotsAndLabels) {
  EXPECT_EQ(slots_label(BLACK_GEM_3), "Helmet, Armor, Necklace");
  EXPECT_EQ(slots_label(BLUE_DIAMOND_1), "Necklace, Weapon");
  EXPECT_EQ(slots_label(GOLD_DIAMOND_1), "Necklace, Boots");
  EXPECT_EQ(slots_label(36001), "Necklace, Boots");
  EXPECT_EQ(slots_label(21057), "");
  EXPECT_EQ(slots_for(PURPLE_GEM_1), (std::vector<std::string_view>{"helmet", "armor", "necklace"}));
}

// Three questions build on each other here: whether a piece is in the dreams range, whether it is
// closed to stones, and whether its slot can hold any.
TEST_F(SocketsTest, PiecesWithoutSockets) {
  EXPECT_TRUE(is_aod(9100));
  EXPECT_TRUE(is_aod(9199));
  EXPECT_FALSE(is_aod(9200));
  EXPECT_FALSE(is_aod(9099));
  EXPECT_FALSE(is_aod(9150));
  const Json struck = {{"rainbow", true}};
  EXPECT_TRUE(rainbowed(struck));
  EXPECT_TRUE(rainbowed(Json{{"holy", struck}}));
  // When `holy` holds an object, that object alone decides, so its false beats the outer true. In
  // the next case `holy` is 5, not an object, and the outer flag is read instead.
  EXPECT_FALSE(rainbowed(Json{{"holy", {{"rainbow", false}}}, {"rainbow", true}}));
  EXPECT_TRUE(rainbowed(Json{{"holy", 5}, {"rainbow", true}}));
  EXPECT_FALSE(rainbowed(nullptr));
  // A rainbow strike opens a holy piece but never a dreams piece, so the range check must not
  // depend on the lines.
  EXPECT_TRUE(no_sockets(9100, struck));
  EXPECT_TRUE(no_sockets(HOLY));
  EXPECT_FALSE(no_sockets(HOLY, struck));
  EXPECT_FALSE(no_sockets(ARMOR));
  // Int{9150} and Int{9100} give every element one type, without which the braced list would not
  // deduce.
  for (Int id : {RING, BANGLE, Int{9150}, Int{9100}, HOLY}) EXPECT_FALSE(takes_gems(id)) << id;
  for (Int id : {HELMET, ARMOR, NECKLACE, WEAPON, BOOTS}) EXPECT_TRUE(takes_gems(id)) << id;
  EXPECT_TRUE(takes_gems(HOLY, struck));
}

// A stone takes a free socket if there is one. Otherwise it must be of higher grade than the
// lowest stone seated, and it replaces the first of those. The second value of the result is the
// item pushed out.
TEST_F(SocketsTest, Imbue) {
  const Json g10 = Json::array({black_gem(10), black_gem(10), black_gem(10)});
  const struct {
    const char* what;
    Json sockets;
    Int gem, piece;
    Json lines;
    Imbued out;
  } cases[] = {
      {"first gem", nullptr, BLACK_GEM_3, ARMOR, nullptr, {{BLACK_GEM_3}, std::nullopt, std::nullopt}},
      {"replaces the first lowest",
       g10,
       black_gem(11),
       ARMOR,
       nullptr,
       {{black_gem(11), black_gem(10), black_gem(10)}, black_gem(10), std::nullopt}},
      {"no room at an equal grade",
       g10,
       black_gem(10),
       ARMOR,
       nullptr,
       {{black_gem(10), black_gem(10), black_gem(10)}, std::nullopt, REFUSE_NO_ROOM}},
      {"5, 3, 3 takes a 4",
       Json::array({black_gem(5), black_gem(3), black_gem(3)}),
       black_gem(4),
       HELMET,
       nullptr,
       {{black_gem(5), black_gem(4), black_gem(3)}, black_gem(3), std::nullopt}},
      {"a non-gem entry goes first",
       Json::array({black_gem(5), 21057, black_gem(3)}),
       black_gem(1),
       HELMET,
       nullptr,
       {{black_gem(5), black_gem(1), black_gem(3)}, 21057, std::nullopt}},
      {"not gear", nullptr, BLACK_GEM_3, 9150, nullptr, {{}, std::nullopt, REFUSE_NOT_GEAR}},
      {"armor of dreams first", nullptr, 21057, 9100, nullptr, {{}, std::nullopt, REFUSE_AOD}},
      {"holy unstruck", nullptr, BLACK_GEM_3, HOLY, nullptr, {{}, std::nullopt, REFUSE_HOLY}},
      {"holy struck",
       nullptr,
       BLACK_GEM_3,
       HOLY,
       Json{{"rainbow", true}},
       {{BLACK_GEM_3}, std::nullopt, std::nullopt}},
      {"not a gem", nullptr, 21057, ARMOR, nullptr, {{}, std::nullopt, REFUSE_NOT_GEM}},
      {"gem in a weapon", nullptr, BLACK_GEM_3, WEAPON, nullptr, {{}, std::nullopt, REFUSE_WRONG_SLOT}},
      {"diamond in an armor", nullptr, BLUE_DIAMOND_1, ARMOR, nullptr, {{}, std::nullopt, REFUSE_WRONG_SLOT}},
      {"gold diamond in boots",
       nullptr,
       GOLD_DIAMOND_1,
       BOOTS,
       nullptr,
       {{GOLD_DIAMOND_1}, std::nullopt, std::nullopt}},
  };
  // An entry that is not a gem counts as grade 0, so 21057 between a 5 and a 3 gives way even to a
  // grade-1 gem. The dreams check comes before the gem check: 21057 on piece 9100 reports
  // REFUSE_AOD.
  for (const auto& c : cases) EXPECT_EQ(imbue(c.sockets, c.gem, c.piece, c.lines), c.out) << c.what;
  // An entry that is no number raises an error instead of passing for an empty or lowest socket.
  EXPECT_THROW(imbue(Json::array({"x"}), BLACK_GEM_3, ARMOR), core::ValueError);
}

TEST_F(SocketsTest, SocketCountFromTheRules) {
  // A setting of 0 still leaves one socket: the first gem is seated and a second of equal grade
  // finds no room.
  put_json("gems.json", {{"sockets", 0}});
  EXPECT_EQ(imbue(nullptr, BLACK_GEM_3, ARMOR).sockets.size(), 1u);
  EXPECT_EQ(imbue(Json::array({black_gem(1)}), black_gem(1), ARMOR).refusal, REFUSE_NO_ROOM);
  put_json("gems.json", {{"sockets", 2}});
  const Json three = Json::array({black_gem(2), black_gem(2), black_gem(1)});
  // With two sockets allowed and three stones seated, the grade-3 gem replaces the only grade-1
  // stone, at index 2, and the list keeps its length.
  EXPECT_EQ(imbue(three, black_gem(3), ARMOR).sockets,
            (std::vector<Int>{black_gem(2), black_gem(2), black_gem(3)}))
      << "a longer list is never trimmed";
  put_json("gems.json", {{"sockets", 9}});
  const Json full = Json::array({black_gem(1), black_gem(1), black_gem(1)});
  // The setting of 9 is capped at three, so an equal grade is refused just as under the defaults.
  EXPECT_EQ(imbue(full, black_gem(1), ARMOR).refusal, REFUSE_NO_ROOM)
      << "no fourth socket the push cannot carry";
}

TEST_F(SocketsTest, SocketBonus) {
  const Json sockets = {
      {"armor", {black_gem(3), black_gem(3)}}, {"helmet", {black_gem(5)}}, {"weapon", {35014, 0}}};
  // Black gems add their grade in fire resistance: 3 + 3 from the armor and 5 from the helmet make
  // 11. 35014 is a grade-2 stone worth 2 crit_rate, and the 0 beside it adds nothing.
  EXPECT_EQ(socket_bonus(sockets), (std::map<std::string, Int>{{"res_fire", 11}, {"crit_rate", 2}}));
  EXPECT_TRUE(socket_bonus(nullptr).empty());
  EXPECT_TRUE(socket_bonus(Json::object()).empty());
  // Without the worn map even the Holy piece's gems count; with it, an unstruck one does not.
  const Json on_holy = {{"armor", {black_gem(3)}}};
  EXPECT_EQ(socket_bonus(on_holy), (std::map<std::string, Int>{{"res_fire", 3}}));
  EXPECT_TRUE(socket_bonus(on_holy, {{"armor", HOLY}}).empty());
  // The third argument holds each slot's lines, and the strike found there makes the holy piece
  // count again.
  EXPECT_EQ(socket_bonus(on_holy, {{"armor", HOLY}}, {{"armor", {{"rainbow", true}}}}),
            (std::map<std::string, Int>{{"res_fire", 3}}));
  // An empty worn map behaves like none at all: a slot it does not name is still counted.
  EXPECT_EQ(socket_bonus(on_holy, Json::object()), (std::map<std::string, Int>{{"res_fire", 3}}));
  EXPECT_TRUE(socket_bonus({{"armor", {black_gem(3)}}}, {{"armor", 9100}}).empty());
  // Only the gems a push carries count, so both sides sum the same bonus.
  EXPECT_EQ(socket_bonus({{"armor", {black_gem(1), black_gem(1), black_gem(1), black_gem(13)}}}),
            (std::map<std::string, Int>{{"res_fire", 3}}));
}

}  // namespace
}  // namespace ks2::rules::gems
