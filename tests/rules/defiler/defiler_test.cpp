/*
 * Checks the two picks, Major and Minor, that a pet can carry: what they give, when they are
 * refused and how they are sent. The picks live as JSON under the pet's `defiled` and name their
 * rows by text; the wire uses row numbers and part bytes, and pack and unpack turn one into the
 * other. install hooks this into the pet rules, which hold the hooks as shared state, so the last
 * test takes them out again.
 */
#include "rules/defiler/defiler.h"

#include <gtest/gtest.h>

#include "rules/pets/fight.h"
#include "rules/pets/record.h"
#include "tests/support/hex_bytes.h"

namespace ks2::rules::defiler {
namespace {

using core::Json;
using Bonus = std::vector<std::pair<std::string, Int>>;

Json pet_with(const char* defiled) {
  return Json{{"uid", 7}, {"defiled", Json::parse(defiled)}};
}

TEST(DefilerPicks, FiguresAndLabelsOfEveryKindOfRow) {
  struct Case {
    Int slot, row, part;
    const char* key;
    Int figure;
    const char* label;
  };
  // On a pair row the part chooses between two keys. The Major gives 30 and the Minor 15, save for
  // the combo count, where they give 3 and 2.
  const Case cases[] = {
      {MAJOR, 0, PART_RATE, "fire", 30, "+30 Fire Resistance"},
      {MINOR, 0, PART_DMG, "fire", 15, "+15 Fire Resistance"},  // a single row ignores the part
      {MINOR, 10, PART_RATE, "death", 15, "+15 Death Resist"},
      {MAJOR, 12, PART_RATE, "crit", 30, "+30 Crit Resist"},
      {MAJOR, 13, PART_RATE, "pierce", 30, "+30 Pierce Resist"},
      {MAJOR, 14, PART_DMG, "hit", 30, "+30% Hit Rate"},
      {MAJOR, 15, PART_RATE, "dodge", 30, "+30% Dodge"},
      {MAJOR, 16, PART_DMG, "berserk_dmg", 30, "+30 Berserk Dmg"},
      {MAJOR, 17, PART_RATE, "crit_rate", 30, "+30% Critical Rate"},
      {MINOR, 17, PART_DMG, "crit_dmg", 15, "+15 Critical Dmg"},
      {MAJOR, 20, PART_RATE, "combo_rate", 30, "+30% Combo Rate"},
      {MAJOR, 20, PART_DMG, "combo_count", 3, "+3 Combo Count"},
      {MINOR, 20, PART_DMG, "combo_count", 2, "+2 Combo Count"},
      {MAJOR, 21, PART_RATE, "melee_reflect_rate", 30, "+30% Melee Reflect Rate"},
      {MINOR, 22, PART_DMG, "magic_reflect_dmg", 15, "+15 Magic Reflect Dmg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_figure(c.slot, c.row, c.part), (std::pair<std::string, Int>{c.key, c.figure})) << c.label;
    EXPECT_EQ(pick_label(c.slot, c.row, c.part), c.label);
  }
  EXPECT_EQ(part_label(21, PART_DMG), "Melee Reflect Dmg");
  EXPECT_EQ(part_label(20, PART_RATE), "Combo Rate");
  EXPECT_EQ(part_label(14, PART_DMG), "Hit Rate");
  // -1, 23 and 255 lie outside the table and are simply no pair; 15 is the single row just before
  // the first pair.
  for (const Int row : {-1, 23, 255, 15}) EXPECT_FALSE(is_pair(row)) << row;
  for (const Int row : {16, 22}) EXPECT_TRUE(is_pair(row)) << row;
  const Json deity{{"tier", "deity"}}, saint{{"tier", "saint"}}, plain{{"tier", "rare"}}, none{{"id", 1}};
  EXPECT_TRUE(eligible(&deity));
  EXPECT_TRUE(eligible(&saint));
  EXPECT_FALSE(eligible(&plain));
  EXPECT_FALSE(eligible(&none));
  EXPECT_FALSE(eligible(nullptr));
}

TEST(DefilerPicks, BonusReadsOnlyWhatNamesARow) {
  struct Case {
    const char* defiled;
    Bonus bonus;
  };
  // A pair row without a part reads as its rate. An unknown row is passed over while the other
  // slot still counts, and one row in both slots gives a single entry: 30 + 15 = 45. The row
  // "crit_res" gives the key "crit", which is apart from the keys of the row "critical".
  const Case cases[] = {
      {R"({"major": {"row": "combo", "part": "dmg"}, "minor": {"row": "critical", "part": "dmg"}})",
       {{"combo_count", 3}, {"crit_dmg", 15}}},
      {R"({"major": {"row": "critical"}, "minor": {"row": "berserk", "part": "rate"}})",
       {{"crit_rate", 30}, {"berserk_rate", 15}}},
      {R"({"major": {"row": "crit_res"}, "minor": {"row": "fire", "part": "dmg"}})",
       {{"crit", 30}, {"fire", 15}}},
      {R"({"major": {"row": "gone"}, "minor": {"row": "dodge"}})", {{"dodge", 15}}},
      {R"({"major": {"part": "dmg"}, "minor": {}})", {}},
      {R"({"major": {"row": "fire"}, "minor": {"row": "fire"}})", {{"fire", 45}}},
      {R"(null)", {}},
      {R"([1, 2])", {}},
  };
  for (const Case& c : cases) {
    const Json pet = pet_with(c.defiled);
    EXPECT_EQ(bonus_of(&pet), c.bonus) << c.defiled;
  }
  EXPECT_TRUE(bonus_of(nullptr).empty());
  // picks_of hands out a copy.
  Json pet = pet_with(R"({"major": {"row": "fire"}})");
  Json picks = picks_of(&pet);
  picks["minor"] = Json{{"row", "water"}};
  EXPECT_FALSE(pet["defiled"].contains("minor"));
}

TEST(DefilerPicks, RefusalChecksPetTierSlotRowAndPart) {
  const Json saint{{"tier", "saint"}}, plain{{"tier", "rare"}};
  const Json pet = pet_with(R"({"major": {"row": "critical", "part": "rate"}})");
  struct Case {
    const char* what;
    const Json* spec;
    const Json* pet;
    Int slot, row, part;
    std::optional<std::string_view> refusal;
  };
  // The first case fails on pet and tier at once, which settles that the pet is looked at first.
  // The stored Major is critical, row 17, so the Minor may not take row 17 even with the other
  // part, while the Major may choose it again. A part of 7 matters only on a pair row.
  const Case cases[] = {
      {"no pet, no tier", &plain, nullptr, 0, 0, 0, REFUSE_NO_PET},
      {"a plain pet", &plain, &pet, 0, 0, 0, REFUSE_TIER},
      {"no species", nullptr, &pet, 0, 0, 0, REFUSE_TIER},
      {"slot 2", &saint, &pet, 2, 0, 0, REFUSE_ROW},
      {"slot -1", &saint, &pet, -1, 0, 0, REFUSE_ROW},
      {"the client's no-row", &saint, &pet, 0, NO_ROW, 0, REFUSE_ROW},
      {"a row from four bytes FF", &saint, &pet, 0, 4294967295LL, 0, REFUSE_ROW},
      {"part 7 on a pair row", &saint, &pet, 0, 16, 7, REFUSE_ROW},
      {"part 7 on a single row", &saint, &pet, 1, 3, 7, std::nullopt},
      {"the other half of the Major's row", &saint, &pet, 1, 17, 1, REFUSE_SAME},
      {"the Major again, other half", &saint, &pet, 0, 17, 1, std::nullopt},
      {"another row for the Minor", &saint, &pet, 1, 16, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.spec, c.pet, c.slot, c.row, c.part), c.refusal) << c.what;
}

TEST(DefilerWire, RequestBytes) {
  // Each number takes four bytes, lowest first, so row 17 (0x11) comes out as 11000000.
  EXPECT_EQ(test::hex_of(request_body(0, 1, 17, 1)), "00000000010000001100000001000000");
  // Twenty bytes: 15 are too few for a request, 16 are enough and the rest is ignored. The row
  // ffffffff is read as unsigned and not turned down here; refusal does that.
  const core::Bytes body = test::bytes_of("0700000001000000ffffffff01000000aabbccdd");
  EXPECT_EQ(parse_request(core::ByteView(body).first(15)), std::nullopt);
  EXPECT_EQ(parse_request(core::ByteView(body).first(16)), (Request{7, 1, 4294967295u, 1}));
  EXPECT_EQ(parse_request(body), (Request{7, 1, 4294967295u, 1}));
}

TEST(DefilerWire, TailBothWays) {
  struct Case {
    const char* defiled;  // stored picks ("" for a pet without the field)
    const char* tail;
    const char* back;  // unpack of the tail
  };
  // Two bytes for the Major, then two for the Minor: row and part, with ff as the row of an empty
  // slot. 11010000 is row 17 with part 1 (dmg), then row 0 with part 0. A single row keeps its
  // part byte in the tail, but unpack leaves the part out, so the Major "fire" comes back without
  // it.
  const Case cases[] = {
      {"", "ff00ff00", "{}"},
      {R"({"major": {"row": "critical", "part": "dmg"}, "minor": {"row": "fire"}})", "11010000",
       R"({"major": {"row": "critical", "part": "dmg"}, "minor": {"row": "fire"}})"},
      {R"({"minor": {"row": "combo", "part": "dmg"}})", "ff001401",
       R"({"minor": {"row": "combo", "part": "dmg"}})"},
      {R"({"major": {"row": "fire", "part": "dmg"}, "minor": {"row": "nowhere"}})", "0001ff00",
       R"({"major": {"row": "fire"}})"},
  };
  for (const Case& c : cases) {
    Json pet{{"uid", 1}};
    if (*c.defiled) pet["defiled"] = Json::parse(c.defiled);
    const auto tail = pack(&pet);
    EXPECT_EQ(test::hex_of(core::Bytes(tail.begin(), tail.end())), c.tail) << c.defiled;
    EXPECT_EQ(unpack(tail), Json::parse(c.back)) << c.tail;
  }
  struct Read {
    std::array<std::uint8_t, TAIL> tail;
    const char* picks;
  };
  // 0x17 is 23, one past the last row, and reads as no pick. Part 7 on the pair row 16 reads as
  // rate, and part 9 on a single row is dropped.
  const Read reads[] = {
      {{0x17, 0x00, 0x05, 0x09}, R"({"minor": {"row": "poison"}})"},
      {{0x10, 0x07, 0xff, 0x00}, R"({"major": {"row": "berserk", "part": "rate"}})"},
      {{0x11, 0x01, 0xff, 0x00}, R"({"major": {"row": "critical", "part": "dmg"}})"},
  };
  for (const Read& r : reads) EXPECT_EQ(unpack(r.tail), Json::parse(r.picks)) << r.picks;
}

TEST(DefilerWire, InstalledIntoThePetRules) {
  install();
  const Json pet{{"uid", 3},
                 {"species", 1},
                 {"name", "Kit"},
                 {"level", 1},
                 {"defiled", Json::parse(R"({"major": {"row": "critical", "part": "dmg"}})")}};
  const core::Bytes row = pets::record(pet);
  ASSERT_EQ(row.size(), pets::PET_RECORD);
  EXPECT_EQ(test::hex_of(core::Bytes(row.end() - 4, row.end())), "1101ff00");
  const auto read = pets::read_record(row);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->defiled, Json::parse(R"({"major": {"row": "critical", "part": "dmg"}})"));
  // The hooks would outlive this test, so they are cleared for whatever runs next in the same
  // process.
  pets::set_defiler_pack(nullptr);
  pets::set_defiler_unpack(nullptr);
  pets::set_defiler_bonus(nullptr);
}

}  // namespace
}  // namespace ks2::rules::defiler
