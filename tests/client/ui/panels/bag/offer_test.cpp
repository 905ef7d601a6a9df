// The offer rows of the give and trade windows: the lookups, the staging a window does
// with them, the counts at sending, and the re-read of the bag that drops a row whose
// stack changed since it was staged.
#include "client/ui/panels/bag/offer.h"

#include <gtest/gtest.h>

namespace ks2::client::ui::panels::bag {
namespace {

using Row = std::optional<std::pair<std::uint32_t, std::string>>;

// Rows go in through put with the bag, so each also remembers the stack it was staged from, which
// recheck compares later. An empty entry is skipped and leaves the row at that index free.
OfferRows rows_of(std::vector<Row> rows, const Bag& held) {
  OfferRows r;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i]) r.put(static_cast<int>(i), rows[i]->first, rows[i]->second, held);
  }
  return r;
}

TEST(OfferRows, Lookups) {
  const Bag held{{0, {1, 1}}, {3, {2, 20}}, {7, {3, 5}}};
  struct Case {
    std::vector<Row> rows;
    std::uint32_t slot;
    std::optional<int> staged, first_free;
    int count;
  };
  const std::pair<std::uint32_t, std::string> s7{7, "1"}, s3{3, "12"}, s0{0, "1"}, empty_text{3, ""};
  // With slots 7 and 3 in rows 0 and 2, slot 3 is found at row 2, row 1 is the first free one and
  // the count is 2. Once the three rows are full there is no free row.
  const Case cases[] = {
      {{{}, {}, {}}, 3, std::nullopt, 0, 0}, {{s7, {}, s3}, 3, 2, 1, 2},
      {{s7, {}, s3}, 5, std::nullopt, 1, 2}, {{s7, s0, s3}, 0, 1, std::nullopt, 3},  // slot 0 is a slot
      {{empty_text, {}, {}}, 3, 0, 1, 1},  // an empty count text is still staged
  };
  for (const Case& c : cases) {
    const OfferRows r = rows_of(c.rows, held);
    EXPECT_EQ(r.staged(c.slot), c.staged) << c.slot;
    EXPECT_EQ(r.first_free(), c.first_free);
    EXPECT_EQ(r.count(), c.count);
  }
}

TEST(OfferRows, BoxUnderAPoint) {
  // The plates are given relative to the lower panel, while the points are relative to the window.
  // Plate 0 therefore starts at (21 + 2, 9 + 217) = (23, 226), and its last column is 23 + 34 - 1
  // = 56.
  constexpr std::array<Rect, 3> plates{{{21, 9, 34, 34}, {61, 9, 34, 34}, {101, 9, 34, 34}}};
  const std::pair<Point, std::optional<int>> cases[] = {{{23, 226}, 0},
                                                        {{56, 226}, 0},
                                                        {{57, 226}, std::nullopt},
                                                        {{63, 226}, 1},
                                                        {{136, 259}, 2},
                                                        {{137, 226}, std::nullopt},
                                                        {{23, 260}, std::nullopt},
                                                        {{0, 0}, std::nullopt}};
  for (const auto& [p, want] : cases) EXPECT_EQ(box_at(plates, p), want) << p.x << "," << p.y;
}

TEST(OfferRows, CountsAtSending) {
  // The typed count is held between 1 and what the stack has: "40" of 25 sends 25, and an empty
  // text or "0" sends 1.
  const std::tuple<std::string_view, std::int64_t, std::int64_t> cases[] = {
      {"", 3, 1}, {"40", 25, 25}, {"0", 9, 1}, {"99", 1, 1}, {"12", 50, 12}, {"7", 7, 7}};
  for (const auto& [text, held, want] : cases) EXPECT_EQ(offer_count(text, held), want) << text;
  // The plain reading has no such floor: empty text is 0 here, and only offer_count lifts it to 1.
  EXPECT_EQ(digits_value(""), 0);
  EXPECT_EQ(digits_value("999999999"), 999999999);
}

// The bag as it was at staging, then as it is when the rows are sent.
TEST(OfferRows, ARowWhoseStackChangedIsDropped) {
  const Bag then{{5, {100, 3}}, {7, {101, 25}}, {9, {102, 4}}};
  struct Case {
    const char* what;
    Bag now;
    std::vector<std::pair<std::int64_t, std::int64_t>> gifts;
    std::vector<std::uint32_t> dropped;
  };
  // A row survives only if its slot still has the same item and at least as many as when it was
  // staged. A stack down from 25 to 24 is dropped rather than sent short. One that grew to 30
  // stays, and its typed 40 is now cut to 30, so the cap comes from the bag at sending.
  const Case cases[] = {
      {"unchanged", then, {{5, 1}, {7, 25}, {9, 4}}, {}},
      {"emptied", {{7, {101, 25}}, {9, {102, 4}}}, {{7, 25}, {9, 4}}, {5}},
      {"another item pushed in", {{5, {100, 3}}, {7, {555, 25}}, {9, {102, 4}}}, {{5, 1}, {9, 4}}, {7}},
      {"holds less", {{5, {100, 3}}, {7, {101, 24}}, {9, {102, 4}}}, {{5, 1}, {9, 4}}, {7}},
      {"holds more", {{5, {100, 3}}, {7, {101, 30}}, {9, {102, 4}}}, {{5, 1}, {7, 30}, {9, 4}}, {}},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, since recheck empties the rows it drops.
    OfferRows r =
        rows_of({std::pair<std::uint32_t, std::string>{5, ""}, std::pair<std::uint32_t, std::string>{7, "40"},
                 std::pair<std::uint32_t, std::string>{9, "4"}},
                then);
    const auto checked = r.recheck(c.now);
    EXPECT_EQ(checked.gifts, c.gifts) << c.what;
    EXPECT_EQ(checked.dropped, c.dropped) << c.what;
    EXPECT_EQ(r.count(), static_cast<int>(c.gifts.size())) << c.what;  // dropped rows are emptied
  }
}

TEST(OfferRows, CountStepsRememberWhatTheyStaged) {
  const Bag held{{1, {100, 80}}, {2, {101, 2}}};
  OfferRows r;
  // stage_whole writes only the row's slot and text, so note must follow to record the stack
  // behind it; recheck has nothing to compare with otherwise.
  ASSERT_TRUE(stage_whole(r.rows, 1, held));
  r.note(held);
  EXPECT_EQ(r.held[0], (Held{100, 80}));
  EXPECT_EQ(r.rows[0]->second, "80");
  // Emptying a row also forgets its remembered stack, so a later row at this index can't be
  // compared with the old one.
  r.empty(0);
  EXPECT_FALSE(r.held[0]);
  // Typing only reaches a staged row.
  std::string gold;
  r.put(1, 2, "1", held);
  // The text goes from "1" to "", "4" and "45", where the limit of 2 digits stops it. Slot 2 holds
  // only 2, yet "45" stands: typing is not capped by the bag, the count is cut at sending.
  EXPECT_TRUE(type_offer_key(r, gold, 1, -1, SDLK_BACKSPACE, "", 2, 9));
  EXPECT_TRUE(type_offer_key(r, gold, 1, -1, SDLK_4, "4", 2, 9));
  EXPECT_TRUE(type_offer_key(r, gold, 1, -1, SDLK_5, "5", 2, 9));
  EXPECT_FALSE(type_offer_key(r, gold, 1, -1, SDLK_6, "6", 2, 9));  // full: falls through
  EXPECT_EQ(r.rows[1]->second, "45");
  // Row 0 was emptied above, so the key is not taken, and neither is one typed with no box in
  // focus.
  EXPECT_FALSE(type_offer_key(r, gold, 0, -1, SDLK_1, "1", 2, 9));  // an empty row
  EXPECT_FALSE(type_offer_key(r, gold, std::nullopt, -1, SDLK_1, "1", 2, 9));
  // The focus equals the index given for the gold box, here -1, so the digit goes to the gold text
  // and not to a row.
  EXPECT_TRUE(type_offer_key(r, gold, -1, -1, SDLK_1, "1", 2, 9));
  EXPECT_EQ(gold, "1");
  EXPECT_FALSE(type_offer_key(r, gold, -1, -1, SDLK_ESCAPE, "", 2, 9));
}

}  // namespace
}  // namespace ks2::client::ui::panels::bag
