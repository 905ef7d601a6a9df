/*
 * Compares the quest packers with hand-written hex and feeds their output, and damaged bodies, to
 * the parsers. Bodies are little-endian 32-bit words; the tables open with a record count, while a
 * reward and the forging state are single records. Packers throw ValueError for numbers that do
 * not fit, and parsers keep the whole records they find. Quest definitions and the installed body
 * seams are shared state that changes what gets packed, so the tests that set them also put them
 * back.
 */
#include "rules/quests/wire.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/quests/definitions.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::quests {
namespace {

using core::Json;
using test::bytes_of;
using test::hex_of;

// Several callers pass a temporary, which lives to the end of the full expression, so the parse
// has to happen inside that same expression.
core::ByteView view(const core::Bytes& b) {
  return core::ByteView(b);
}

TEST(QuestWire, EmptyTablesAreACountOfZero) {
  for (const Json& t : {Json::object(), Json()}) {
    EXPECT_EQ(hex_of(snapshot_body(t)), "00000000");
    EXPECT_EQ(hex_of(picks_body(t)), "00000000");
    EXPECT_EQ(hex_of(treasure_body(t)), "00000000");
  }
}

TEST(QuestWire, SnapshotInIdOrder) {
  // Records go out by number, so 12 comes last although the text "12" sorts before "3". Each is
  // id, state code and one value: the stage when active, the round when done. Quest 6, done with a
  // stage but no round, therefore sends 0; 7 and 8 are neither active nor done and are not
  // counted.
  const Json table = Json::parse(R"({"12": {"state": "active", "stage": 2}, "3": {"state": "done"},
      "5": {"state": "done", "round": 4}, "6": {"state": "done", "stage": 5}, "7": {"state": "given up"}, "8": {}})");
  const core::Bytes body = snapshot_body(table);
  EXPECT_EQ(hex_of(body),
            "04000000"
            "03000000"
            "02000000"
            "00000000"
            "05000000"
            "02000000"
            "04000000"
            "06000000"
            "02000000"
            "00000000"
            "0c000000"
            "01000000"
            "02000000");
  const auto back = parse_snapshot(view(body));
  EXPECT_EQ(back.size(), 4u);
  EXPECT_EQ(back.at(12), (StateRecord{STATE_ACTIVE, 2}));
  EXPECT_EQ(back.at(5), (StateRecord{STATE_DONE, 4}));
  EXPECT_THROW(snapshot_body(Json::parse(R"({"1": {"state": "active", "stage": -1}})")), core::ValueError);
  EXPECT_THROW(snapshot_body(Json::parse(R"({"x": {"state": "active"}})")), core::ValueError);
}

TEST(QuestWire, PicksChooseOneSourcePerEntry) {
  test::TempDir dir;
  // The directory is switched before the reset, so definitions are next read from here. Quest 20
  // buys on its way, 21 does not, and 30, used by the cases, has no definition.
  data_dir::set(dir.path());
  testing::reset();
  core::write_atomic(dir / "quests.json",
                     R"({"quests": [{"id": 20, "errand": {"buy": [501]}}, {"id": 21, "errand": {}}]})",
                     {.sync = false});
  struct Case {
    const char* what;
    const char* entry;
    std::optional<std::string> record;  // nothing: not sent
  };
  // A record is the target, the number of suspects and the suspects. Fetch job n is sent as n + 1,
  // so job 0 differs from a target of 0; a hunt sends its map and not the floor. Fetch goes before
  // pick, and a deific block shuts out the pick even when nothing is installed to pack it.
  const Case cases[] = {
      {"a pick", R"({"state": "active", "pick": {"target": 44, "suspects": [44, 45]}})",
       "2c000000"
       "02000000"
       "2c000000"
       "2d000000"},
      {"an empty-valued pick is still sent", R"({"state": "active", "pick": {"target": 0, "suspects": []}})",
       "00000000"
       "00000000"},
      {"an empty pick is not", R"({"state": "active", "pick": {}})", std::nullopt},
      {"a done entry", R"({"state": "done", "pick": {"target": 1}})", std::nullopt},
      {"a fetch job before a pick", R"({"state": "active", "pick": {"target": 9}, "fetch": {"job": 2}})",
       "03000000"
       "00000000"},
      {"fetch job 0", R"({"state": "active", "fetch": {"job": 0}})",
       "01000000"
       "00000000"},
      {"a hunt", R"({"state": "active", "hunt": {"map": 12, "floor": 900}})",
       "0c000000"
       "00000000"},
      {"a Deific round without a pick code",
       R"({"state": "active", "pick": {"target": 1}, "deific": {"kind": "x"}})", std::nullopt},
  };
  for (const Case& c : cases) {
    const Json table{{"30", Json::parse(c.entry)}};
    const std::string body = hex_of(picks_body(table));
    if (c.record) {
      EXPECT_EQ(body,
                "01000000"
                "1e000000" +
                    *c.record)
          << c.what;
    } else {
      EXPECT_EQ(body, "00000000") << c.what;
    }
  }
  // Errands: the current stop, every stop, then the parcels when the quest buys on its way.
  const Json errand =
      Json::parse(R"({"state": "active", "stage": 1, "route": [8, 9, 10], "parcels": [501, 502, 503]})");
  // Stage 1 selects route[1], so the target is 9, followed by the three stops. Quest 21 has no
  // "buy" in its definition, so the parcels stay out.
  EXPECT_EQ(hex_of(picks_body(Json{{"21", errand}})),
            "01000000"
            "15000000"
            "09000000"
            "03000000"
            "08000000"
            "09000000"
            "0a000000");
  Json past = errand;
  past["stage"] = 3;
  // Sixteen hex digits skip the count and the id, 4 bytes each; the next eight are the target.
  EXPECT_EQ(hex_of(picks_body(Json{{"21", past}})).substr(16, 8), "00000000") << "past the route: target 0";
  const auto buys = parse_picks(view(picks_body(Json{{"20", errand}})));
  EXPECT_EQ(buys.at(20).suspects, (std::vector<std::uint32_t>{8, 9, 10, 501, 502, 503}));

  // Once a packer is installed the deific round is sent, and a suspect of 0 is kept.
  install_body_seams({.deific_pick = [](const Json&) -> std::optional<Json> {
    return Json{{"target", 2}, {"suspects", {7, 0}}};
  }});
  EXPECT_EQ(parse_picks(view(picks_body(
                            Json{{"30", Json::parse(R"({"state": "active", "deific": {"kind": "pet"}})")}})))
                .at(30),
            (Pick{2, {7, 0}}));
  install_body_seams({});
  data_dir::reset();
  testing::reset();
}

TEST(QuestWire, TreasureAndRewards) {
  const Json table = Json::parse(R"({"9": {"state": "active", "treasure": {"map": 3, "col": 40, "row": 7}},
      "4": {"state": "done", "treasure": {"map": 1}}, "5": {"state": "active", "treasure": {}},
      "6": {"state": "active", "treasure": {"map": 2}}})");
  // Records are 16 bytes: id, map, col and row. Quest 6 lacks col and row and sends 0 for both;
  // the done quest and the empty treasure are left out.
  EXPECT_EQ(hex_of(treasure_body(table)),
            "02000000"
            "06000000"
            "02000000"
            "00000000"
            "00000000"
            "09000000"
            "03000000"
            "28000000"
            "07000000");
  EXPECT_EQ(parse_treasure(view(treasure_body(table))).at(9), (Spot{3, 40, 7}));

  // Six words of head, the last being the item count, and a four-word tail make 40 bytes. Each
  // item adds two words, so two items make 56 and move the tail from offset 24 to 40, which is hex
  // digit 80.
  const core::Bytes none = reward_body(12, Json::object());
  EXPECT_EQ(none.size(), 40u);
  const core::Bytes two = reward_body(12, Json::parse(R"({"exp": 500, "gold": 20, "levels": 1, "level": 31,
      "items": [[20001, 3], [30001, 1]], "pet_exp": 7, "pet_levels": 0, "pet_level": 9, "forging_exp": 60})"));
  EXPECT_EQ(two.size(), 56u);
  EXPECT_EQ(hex_of(two).substr(80),
            "07000000"
            "00000000"
            "09000000"
            "3c000000")
      << "the tail at offset 40";
  const auto r = parse_reward(view(two));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->items, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{20001, 3}, {30001, 1}}));
  EXPECT_EQ(r->forging_exp, 60u);
  // The tail may end early: 4 bytes short loses only forging_exp, and a cut right after the items,
  // at 40, loses all of it. With less than the 24-byte head there is no reward at all.
  core::Bytes short_tail(two.begin(), two.end() - 4);
  EXPECT_EQ(parse_reward(view(short_tail))->pet_level, 9u);
  EXPECT_EQ(parse_reward(view(short_tail))->forging_exp, 0u);
  core::Bytes items_only(two.begin(), two.begin() + 40);
  EXPECT_EQ(parse_reward(view(items_only))->pet_exp, 0u);
  EXPECT_FALSE(parse_reward(view(core::Bytes(23, 0))));
  EXPECT_THROW(reward_body(1, Json::parse(R"({"items": [[1]]})")), core::ValueError);
  EXPECT_THROW(reward_body(-1, Json::object()), core::ValueError);
}

TEST(QuestWire, ForgingState) {
  struct Case {
    Json character;
    const char* hex;
  };
  // The words are experience, type code and level. 499 is level 1 and 500, even as text, is level
  // 2. "Helmet" with a capital, an empty type and a number as type all give code 0; null
  // experience counts as 0.
  const Case cases[] = {
      {nullptr,
       "00000000"
       "00000000"
       "01000000"},
      {Json::parse(R"({"forging_exp": 499, "forging_type": "weapon"})"),
       "f3010000"
       "01000000"
       "01000000"},
      {Json::parse(R"({"forging_exp": "500", "forging_type": "boots"})"),
       "f4010000"
       "04000000"
       "02000000"},
      {Json::parse(R"({"forging_exp": 24000, "forging_type": "Helmet"})"),
       "c05d0000"
       "00000000"
       "0b000000"},
      {Json::parse(R"({"forging_exp": 4000000000, "forging_type": ""})"),
       "00286bee"
       "00000000"
       "0d000000"},
      {Json::parse(R"({"forging_exp": null, "forging_type": 2})"),
       "00000000"
       "00000000"
       "01000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_of(forging_body(c.character)), c.hex) << c.character;
  // 4294967296 is 2^32, one more than the word holds, while 4000000000 above still fits.
  for (const char* bad :
       {R"({"forging_exp": -1})", R"({"forging_exp": 4294967296})", R"({"forging_exp": "lots"})"})
    EXPECT_THROW(forging_body(Json::parse(bad)), core::ValueError) << bad;

  install_body_seams({.forging_state = [](const Json&) { return core::Bytes{1, 2, 3}; }});
  EXPECT_EQ(forging_body(Json::object()), (core::Bytes{1, 2, 3})) << "the forging rules' packer, unchanged";
  install_body_seams({});
}

TEST(QuestWire, HostileBodiesReadOnlyWhatIsThere) {
  EXPECT_TRUE(parse_snapshot(view(bytes_of("010000"))).empty());
  EXPECT_TRUE(parse_snapshot(view(bytes_of("ffffffff"
                                           "01000000"
                                           "01000000")))
                  .empty())
      << "a record cut short";
  // The count claims 4294967295 records, but the bytes present decide: 12 make one record, where
  // the 8 above made none.
  EXPECT_EQ(parse_snapshot(view(bytes_of("ffffffff"
                                         "01000000"
                                         "01000000"
                                         "00000000")))
                .size(),
            1u);
  EXPECT_TRUE(parse_snapshot(view(bytes_of("01000000"
                                           "01000000"
                                           "07000000"
                                           "00000000")))
                  .empty())
      << "other state codes are left out";
  // The second pick claims more suspects than the body holds: only the first is read.
  const core::Bytes picks = bytes_of(
      "02000000"
      "01000000"
      "05000000"
      "00000000"
      "02000000"
      "05000000"
      "ffffffff"
      "01000000");
  const auto p = parse_picks(view(picks));
  EXPECT_EQ(p.size(), 1u);
  EXPECT_EQ(p.at(1).target, 5u);
  EXPECT_EQ(parse_treasure(view(bytes_of("05000000"
                                         "01000000"
                                         "02000000"
                                         "03000000"
                                         "04000000"
                                         "0500")))
                .size(),
            1u);
  // The head is complete, so a reward comes back, but none of the claimed items follow and the
  // list stays empty.
  EXPECT_EQ(parse_reward(view(bytes_of("01000000"
                                       "00000000"
                                       "00000000"
                                       "00000000"
                                       "00000000"
                                       "ffffffff")))
                ->items.size(),
            0u);
}

}  // namespace
}  // namespace ks2::rules::quests
