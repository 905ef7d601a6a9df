/*
 * Posts letters from one character to another and takes their attachments out again, with bags and
 * purses in the character store and the letters in a Postbox file. The receiver is a second
 * character on another identity, so both ends of a letter can be checked. Later tests copy both
 * stores in the middle of a take, reopen the copies and settle them, because the gold and the
 * letter's row live in two files written one after the other. The character record goes first and
 * carries a LETTER_CLAIMS note until the row is gone.
 */
#include "server/accounts/money/letters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "core/files.h"
#include "rules/items/catalog.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/crossings.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace postbox = rules::postbox;

constexpr std::int64_t MAIL = postbox::MAIL_ITEM;
constexpr std::int64_t OTHER = 3;

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

struct Letters : BagRig {
  std::string other_id = identity('b');
  std::unique_ptr<postbox::Postbox> box;
  void SetUp() override {
    BagRig::SetUp();
    create_character(*rig, other_id, "Ef", 0, 0);
    // A delay of 0 puts a letter into postbox.json as it is posted. Later tests depend on that
    // when they copy the file or open a second Postbox over it without flushing this one.
    box = std::make_unique<postbox::Postbox>(dir / "postbox.json", 0.0,
                                             core::AtomicWriteOptions{.sync = false});
  }
  Json& other() { return *rig->record(other_id, OTHER); }
  Posted post(std::int64_t mail_slot, std::optional<std::int64_t> item_slot, std::int64_t gold) {
    return post_letter(*rig, *box, id, CHAR, mail_slot, item_slot, gold, {OTHER, "Hi", "A gift"});
  }
};

// The purse holds 100 in each case, so 101 is the first sum too large. The Mail carrying itself
// has a count of 2, which shows that a spare Mail in the same stack doesn't help. In the last case
// the answer comes from the gold, and the comparison with before shows that 2.5 was not rounded on
// the way.
TEST_F(Letters, RefusalsInTheirOrder) {
  struct Case {
    const char* name;
    Json bag;
    std::int64_t mail_slot;
    std::optional<std::int64_t> item_slot;
    std::int64_t gold;
    std::string_view why;
  };
  const std::vector<Case> cases{
      {"no Mail there", Json{{"0", plain(RED, 1)}}, 0, std::nullopt, 0, LETTER_NO_MAIL},
      {"the Mail carrying itself", Json{{"0", plain(MAIL, 2)}}, 0, 0, 0, LETTER_SELF},
      {"an empty item slot", Json{{"0", plain(MAIL, 1)}}, 0, 4, 0, LETTER_EMPTY_SLOT},
      {"a quest item", Json{{"0", plain(MAIL, 1)}, {"4", plain(23001, 1)}}, 0, 4, 0, LETTER_QUEST_ITEM},
      {"more gold than the purse", Json{{"0", plain(MAIL, 1)}}, 0, std::nullopt, 101, LETTER_NO_GOLD},
      {"negative gold", Json{{"0", plain(MAIL, 1)}}, 0, std::nullopt, -1, LETTER_NOT_MAILABLE},
      {"a stack without its count", Json{{"0", plain(MAIL, 1)}, {"4", Json{{"type", RED}, {"qty", 0}}}}, 0, 4,
       0, LETTER_NOT_MAILABLE},
      {"a Mail stack of none", Json{{"0", plain(MAIL, 0)}}, 0, std::nullopt, 0, LETTER_NO_MAIL},
      // A refusal leaves a damaged count as it was read, too.
      {"a stack stored at 2.5 with more gold than the purse",
       Json{{"0", plain(MAIL, 1)}, {"4", Json{{"type", RED}, {"qty", 2.5}}}}, 0, 4, 101, LETTER_NO_GOLD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag;
    live()["gold"] = 100;
    const Json before = live();
    const auto saves_before = saves();
    const Posted got = post(c.mail_slot, c.item_slot, c.gold);
    EXPECT_EQ(got.refusal, std::string(c.why));
    EXPECT_FALSE(got.entry);
    EXPECT_EQ(live(), before);
    // Equal JSON alone would also fit a charge that was saved and then undone; the save count
    // rules that out.
    EXPECT_EQ(saves(), saves_before);
    EXPECT_TRUE(box->box(OTHER).empty());
  }
  EXPECT_EQ(post_letter(*rig, *box, id, 42, 0, std::nullopt, 0, {OTHER, "", ""}).refusal,
            std::string(LETTER_NO_CHARACTER));
}

TEST_F(Letters, AFullMailboxTakesNothingFromTheSender) {
  for (std::size_t i = 0; i < postbox::MAX_LETTERS; ++i)
    box->post(OTHER, 1, "GM", "s", "t", Json::array({Json{{"kind", postbox::GOLD}, {"qty", 1}}}));
  bag() = Json{{"0", plain(MAIL, 1)}, {"1", plain(RED, 5)}};
  live()["gold"] = 100;
  const Json before = live();
  // The Mail, the five potions and the 50 gold leave the sender before the box is tried, so
  // BOX_FULL_LINE comes with a give-back that restores both slots and the purse to 100.
  const Posted got = post(0, 1, 50);
  EXPECT_EQ(got.refusal, std::string(postbox::BOX_FULL_LINE));
  EXPECT_EQ(live(), before);
  // The sender's record went to disk first; the give-back is written by the next save.
  rig->flush();
  EXPECT_EQ(rig.file()["accounts"][id][0]["inventory"], before["inventory"]);
  EXPECT_EQ(rig.file()["accounts"][id][0]["gold"], 100);
}

TEST_F(Letters, PostingSpendsOneMailAndSendsTheWholeStack) {
  // The fields beyond type and qty must travel too; a letter rebuilt from those two alone would
  // lose the gems and the holy lines.
  const Json holy{{"type", SWORD}, {"qty", 1}, {"holy", {{"lines", {1, 2}}}}, {"gems", {34001}}};
  bag() = Json{{"0", plain(MAIL, 5)}, {"3", holy}};
  live()["gold"] = 100;
  const Posted got = post(0, 3, 100);
  ASSERT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(got.entry, holy);
  EXPECT_EQ(bag(), (Json{{"0", plain(MAIL, 4)}}));
  EXPECT_EQ(live()["gold"], 0);
  const auto letters = box->box(OTHER);
  ASSERT_EQ(letters.size(), 1u);
  // The item is row 0 and the gold row 1, an order the claims further down depend on.
  EXPECT_EQ(letters[0]["attachments"][0]["entry"], holy);
  EXPECT_EQ(letters[0]["attachments"][1]["qty"], 100);
  // Both stores were written as the letter went (the sender's side and the crossing's note
  // dropped on the journal): a start over the folder as it is finds the sender paid.
  EXPECT_TRUE(rig->journal_synced());
  {
    // The second rig is filled before open() is called, so that it loads the copied files.
    Rig again(3.0, false);
    fs::copy(rig.dir.path(), again.dir.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    again.open();
    EXPECT_EQ((*again->peek(id, CHAR))["inventory"], bag());
  }
  EXPECT_FALSE(live().contains(CROSSINGS));

  // The receiver claims the piece: it lands whole, once.
  const std::int64_t letter_id = letters[0]["id"].get<std::int64_t>();
  const auto slots = collect_entry(*rig, *box, other_id, OTHER, letter_id, 0);
  ASSERT_TRUE(slots);
  EXPECT_EQ(*slots, std::vector<std::int64_t>{0});
  EXPECT_EQ(other()["inventory"]["0"], holy);
  // The sword's row has left the letter, so index 0 now names what was row 1, the gold.
  EXPECT_FALSE(collect_entry(*rig, *box, other_id, OTHER, letter_id, 0));
  EXPECT_EQ(other()["inventory"].size(), 1u);
  // The gold row is not an item: the mail handler grants it, not the bag.
  EXPECT_FALSE(collect_entry(*rig, *box, other_id, OTHER, letter_id, 0));
}

// A letter carries its stack at the count the bag shows it with: one stored without a count
// goes as one, one stored as a fraction as its whole part, one past the wire's largest as
// that largest; the row leaves the bag and the letter's row and entry say the same count.
TEST_F(Letters, ALetterCarriesTheCountTheBagShows) {
  struct Case {
    const char* name;
    Json stack;
    std::int64_t carried;
  };
  const Case cases[] = {
      {"no count", Json{{"type", SWORD}}, 1},
      {"a null count", Json{{"type", SWORD}, {"qty", nullptr}}, 1},
      {"2.5", Json{{"type", SWORD}, {"qty", 2.5}}, 2},
      {"2^40", Json{{"type", SWORD}, {"qty", std::int64_t{1} << 40}}, rules::items::WIRE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json{{"0", plain(MAIL, 1)}, {"4", c.stack}};
    const Posted got = post(0, 4, 0);
    ASSERT_EQ(got.refusal, std::nullopt);
    ASSERT_TRUE(got.entry);
    // The first two stacks had no usable count, so the 1 checked here was written into the entry
    // by the posting.
    EXPECT_EQ((*got.entry)["qty"], c.carried);
    EXPECT_TRUE(bag().empty()) << bag().dump();
    const auto letters = box->box(OTHER);
    // The box is not emptied between cases, so the letter just sent is the one with the highest
    // id, in whatever order box() lists them.
    const auto sent =
        std::ranges::max_element(letters, {}, [](const Json& l) { return l["id"].get<std::int64_t>(); });
    ASSERT_NE(sent, letters.end());
    EXPECT_EQ((*sent)["attachments"][0]["qty"], c.carried);
    EXPECT_EQ((*sent)["attachments"][0]["entry"]["qty"], c.carried);
  }
}

TEST_F(Letters, GoldOnlyAndEmptyLettersStillSpendAMail) {
  // A sum of 25 empties the purse exactly, 25 - 25 = 0; a sum of 0 leaves it at 25 and sends a
  // letter with nothing attached.
  for (std::int64_t gold : {25, 0}) {
    SCOPED_TRACE(gold);
    bag() = Json{{"0", plain(MAIL, 1)}};
    live()["gold"] = 25;
    const Posted got = post(0, std::nullopt, gold);
    EXPECT_EQ(got.refusal, std::nullopt);
    EXPECT_FALSE(got.entry);
    EXPECT_EQ(bag(), Json::object());
    EXPECT_EQ(live()["gold"], 25 - gold);
  }
}

TEST_F(Letters, CollectingTopsUpOrWaitsForRoom) {
  bag() = Json{{"0", plain(MAIL, 1)}, {"1", plain(RED, 50)}};
  live()["gold"] = 0;
  ASSERT_EQ(post(0, 1, 0).refusal, std::nullopt);
  const std::int64_t letter_id = box->box(OTHER)[0]["id"].get<std::int64_t>();
  // All 96 slots are taken, and slot 7 has room for 9 more potions because a stack stops at 99.
  // The letter brings 50, so 41 would be left without a slot.
  for (int s = 0; s < 96; ++s) other()["inventory"][std::to_string(s)] = plain(SWORD, 1);
  other()["inventory"]["7"] = plain(RED, 90);
  const Json full = other()["inventory"];
  // Nothing is placed in part: even the 9 that would fit stay on the letter until all 50 have
  // room.
  EXPECT_FALSE(collect_entry(*rig, *box, other_id, OTHER, letter_id, 0));
  EXPECT_EQ(other()["inventory"], full);
  EXPECT_EQ(box->letter(OTHER, letter_id)->at("attachments").size(), 1u);

  // One free slot is enough: 90 + 9 = 99 fills slot 7, and the other 50 - 9 = 41 start a stack in
  // slot 9.
  other()["inventory"].erase("9");
  const auto slots = collect_entry(*rig, *box, other_id, OTHER, letter_id, 0);
  ASSERT_TRUE(slots);
  EXPECT_EQ(*slots, (std::vector<std::int64_t>{7, 9}));
  EXPECT_EQ(other()["inventory"]["7"], plain(RED, 99));
  EXPECT_EQ(other()["inventory"]["9"], plain(RED, 41));
  EXPECT_TRUE(box->letter(OTHER, letter_id)->at("attachments").empty());
}

// What the disk holds at one moment: the character store's folder and the mailbox's file.
struct Disk {
  std::string moment;
  // Held by pointer so that a Disk can move into the vector while its folder stays where it is.
  std::unique_ptr<test::TempDir> copy = std::make_unique<test::TempDir>();
};

// A stop is imitated by copying both stores while the take runs. Each copy is then opened as after
// a restart, settled, and must end at 5128 + 5012 = 10140 gold with the row gone, whichever of the
// two files had changed by then.
TEST_F(Letters, TakenGoldIsPaidOnceWhereverAStopFalls) {
  live()["gold"] = 5128;
  // The copies are made from files, so the 5128 must be on disk first; a change to live() alone
  // would not be in them.
  rig->save(id);
  const Json gold_row{{"kind", postbox::GOLD}, {"qty", 5012}};
  const auto letter_id =
      box->post(CHAR, OTHER, "Ef", "s", "t", Json::array({gold_row}))["id"].get<std::int64_t>();
  std::vector<Disk> disks;
  auto keep = [&](std::string moment) {
    Disk d{std::move(moment)};
    fs::copy(rig.path().parent_path(), *d.copy / "data", fs::copy_options::recursive);
    fs::copy(dir / "postbox.json", *d.copy / "postbox.json");
    disks.push_back(std::move(d));
  };
  keep("before the take");
  {
    // A second Postbox reads the same file and calls back from inside its own atomic write, which
    // lets copies be made between the steps of that write.
    postbox::Postbox stepping(
        dir / "postbox.json", 0.0,
        core::AtomicWriteOptions{.sync = false, .on_step = [&](core::WriteStep step) {
                                   keep("mailbox write step " + std::to_string(static_cast<int>(step)));
                                 }});
    ASSERT_EQ(take_attachment(*rig, stepping, id, CHAR, letter_id, 0), std::nullopt);
  }
  keep("after the take");
  EXPECT_EQ(live()["gold"], 10140);
  // One copy from before, three from the mailbox write's steps and one from after.
  ASSERT_EQ(disks.size(), 5u);
  for (Disk& d : disks) {
    SCOPED_TRACE(d.moment);
    Rig again(3.0, false);
    fs::copy(*d.copy / "data", again.path().parent_path(), fs::copy_options::recursive);
    again.open();
    postbox::Postbox reread(*d.copy / "postbox.json", 0.0, core::AtomicWriteOptions{.sync = false});
    // Settling must come before the rows are read. A copy made after the record was saved but
    // before postbox.json was replaced holds both the paid gold and the row, and the note in the
    // record tells which row to strike.
    settle_letter_claims(*again, reread, id, CHAR);
    const auto rows = reread.letter(CHAR, letter_id)->at("attachments");
    const auto purse = again->record(id, CHAR)->at("gold").get<std::int64_t>();
    if (!rows.empty()) {
      EXPECT_EQ(purse, 5128);  // not paid: it is still on the letter
      EXPECT_EQ(take_attachment(*again, reread, id, CHAR, letter_id, 0), std::nullopt);
    }
    // By now the row is gone in each copy, either settled or just taken, so one more take finds
    // nothing and the purse can't grow twice.
    EXPECT_EQ(take_attachment(*again, reread, id, CHAR, letter_id, 0), std::string(LETTER_NOTHING_TO_TAKE));
    EXPECT_EQ(again->record(id, CHAR)->at("gold"), 10140);
    EXPECT_TRUE(reread.letter(CHAR, letter_id)->at("attachments").empty());
    EXPECT_FALSE(again->record(id, CHAR)->contains(LETTER_CLAIMS));
  }
}

// The start settles a take a stop cut between its two writes, before anyone lists a mailbox.
TEST_F(Letters, TheStartTakesAPaidRowOffItsLetter) {
  live()["gold"] = 5128;
  rig->save(id);
  const Json gold_row{{"kind", postbox::GOLD}, {"qty", 5012}};
  const auto letter_id =
      box->post(CHAR, OTHER, "Ef", "s", "t", Json::array({gold_row}))["id"].get<std::int64_t>();
  Disk cut;
  {
    bool kept = false;
    postbox::Postbox stepping(
        dir / "postbox.json", 0.0,
        core::AtomicWriteOptions{.sync = false, .on_step = [&](core::WriteStep) {
                                   // Keeps the first step alone, when the record is saved and the
                                   // mailbox is not yet. A second fs::copy into the same folder
                                   // would throw, since no overwrite option is given.
                                   if (std::exchange(kept, true)) return;
                                   fs::copy(rig.path().parent_path(), *cut.copy / "data",
                                            fs::copy_options::recursive);
                                   fs::copy(dir / "postbox.json", *cut.copy / "postbox.json");
                                 }});
    ASSERT_EQ(take_attachment(*rig, stepping, id, CHAR, letter_id, 0), std::nullopt);
    ASSERT_TRUE(kept);
  }
  Rig again(3.0, false);
  fs::copy(*cut.copy / "data", again.path().parent_path(), fs::copy_options::recursive);
  again.open();
  postbox::Postbox reread(*cut.copy / "postbox.json", 0.0, core::AtomicWriteOptions{.sync = false});
  // This check and the next make sure the copy caught the gap: the row still on the letter, the
  // note already in the record. Without them the settling could have nothing to do.
  ASSERT_EQ(reread.letter(CHAR, letter_id)->at("attachments").size(), 1u) << "the mailbox write was cut";
  ASSERT_TRUE(again->peek(id, CHAR)->contains(LETTER_CLAIMS));
  // No character is named here, unlike in settle_letter_claims; the start has to find the record
  // with the note by itself.
  const Settled settled = settle_crossings(*again, nullptr, &reread);
  EXPECT_EQ(settled.claims, 1u);
  EXPECT_TRUE(reread.letter(CHAR, letter_id)->at("attachments").empty());
  EXPECT_FALSE(again->peek(id, CHAR)->contains(LETTER_CLAIMS));
  EXPECT_EQ(again->peek(id, CHAR)->at("gold"), 10140);
  // Read afresh from the file, so the row's removal is proved on disk and not just in the memory
  // of reread.
  postbox::Postbox on_disk(*cut.copy / "postbox.json", 0.0, core::AtomicWriteOptions{.sync = false});
  EXPECT_TRUE(on_disk.letter(CHAR, letter_id)->at("attachments").empty());
}

TEST_F(Letters, ATakeThatCannotBeWrittenLeavesItOnTheLetter) {
  live()["gold"] = 100;
  bag() = Json::object();
  rig->save(id);
  const auto letter_id =
      box->post(CHAR, OTHER, "Ef", "s", "t",
                Json::array({Json{{"kind", postbox::GOLD}, {"qty", 50}},
                             Json{{"kind", postbox::ITEM}, {"type", RED}, {"qty", 3}}}))["id"]
          .get<std::int64_t>();
  {
    // Writes under the character store's folder fail with ENOSPC while this object lives; the end
    // of the block lifts the fault.
    core::WriteFault full(rig.path().parent_path(), ENOSPC);
    for (std::int64_t row : {0, 1}) {
      SCOPED_TRACE(row);
      EXPECT_EQ(take_attachment(*rig, *box, id, CHAR, letter_id, row), std::string(LETTER_NOT_TAKEN));
      // The record can't be saved, so neither purse nor bag may keep the gain and both rows must
      // stay for a later try.
      EXPECT_EQ(live()["gold"], 100);
      EXPECT_TRUE(bag().empty());
      EXPECT_EQ(box->letter(CHAR, letter_id)->at("attachments").size(), 2u);
    }
  }
  // Row 1 goes first, because removing row 0 would move the potions to index 0.
  EXPECT_EQ(take_attachment(*rig, *box, id, CHAR, letter_id, 1), std::nullopt);
  EXPECT_EQ(take_attachment(*rig, *box, id, CHAR, letter_id, 0), std::nullopt);
  EXPECT_EQ(live()["gold"], 150);
  EXPECT_EQ(bag()["0"], plain(RED, 3));
}

}  // namespace
}  // namespace ks2::server::accounts
