/*
 * Runs a character's pet page through its life: hatching, starting pets, Battle and follow, locks
 * and releases, names, blessings, points and bars. The page is a list in the character's record,
 * beside the uid counter and the uids of the battle and follow pets, and the functions have to
 * keep these in step. Most refusal tests take a copy of a settled record, make the call, and then
 * expect the same record and no save pending. Changes that succeed are read back from the live
 * record, since the answers alone would not show what was stored.
 */
#include "server/accounts/pets/pets.h"

#include <gtest/gtest.h>

#include <array>

#include "proto/codes.h"
#include "rules/bank.h"
#include "rules/common/rng.h"
#include "rules/defiler/defiler.h"
#include "rules/pets/names.h"
#include "tests/server/accounts/pets_fixture.h"

namespace ks2::server::accounts {
namespace {

using rules::rng::Scripted;
using Pets = test_fixture::PetRig;

TEST_F(Pets, HatchDrawsGrowthThenLifeSpanAndFirstPetFights) {
  // The script answers in order, a fraction for growth and then a whole number for life span, so
  // swapped draws would fail. Here 0.5 gives growth 1.2 and 250 gives 1,000 + 250 = 1,250.
  Scripted rng{0.5, std::uint64_t{250}};
  const Json p = *add_pet(*rig, id, 2, 1, 1, false, false, &rng);
  EXPECT_EQ(rng.calls(), (std::vector<std::string>{"random()", "below(1001)"}));
  EXPECT_EQ(p["uid"], 1);
  EXPECT_EQ(p["name"], "Imp");
  EXPECT_DOUBLE_EQ(p["growth"].get<double>(), 1.2);
  EXPECT_EQ(p["lifespan"], 1250);
  EXPECT_EQ(p["unspent_points"], 4);
  // The bars are full at hatching: level 1 health is 300 + 10 = 310.
  EXPECT_EQ(p["hp"], 310);  // the store's own maxima
  EXPECT_EQ(live()["active_pet"], 1);
  EXPECT_EQ(live()["next_pet_uid"], 2);
  EXPECT_EQ(live()["follow_pet"], nullptr);
  // Stood down, a second hatch does not make itself the battle pet.
  ASSERT_TRUE(set_active_pet(*rig, id, 2, std::nullopt));
  ASSERT_TRUE(add_pet(*rig, id, 2, 3));
  EXPECT_EQ(live()["active_pet"], nullptr);
  // A capture spends its level's allowance first, one draw a point.
  Scripted capture{std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2},
                   std::uint64_t{3}, std::uint64_t{0}, std::uint64_t{0},
                   std::uint64_t{0}, std::uint64_t{0}, 0.0,
                   std::uint64_t{0}};
  const Json c = *add_pet(*rig, id, 2, 1, 2, true, false, &capture);
  EXPECT_EQ(c["allocated"], (Json{{"str", 5}, {"vit", 1}, {"dex", 1}, {"int", 1}}));
  EXPECT_EQ(c["unspent_points"], 0);
  // Nothing left over shows that exactly ten draws were made.
  EXPECT_EQ(capture.left(), 0u);
  // An unknown species and an unknown character both give no pet.
  EXPECT_FALSE(add_pet(*rig, id, 2, 99));
  EXPECT_FALSE(add_pet(*rig, id, 9, 1));
}

TEST_F(Pets, PageHoldsTenAndUidsAreNeverReused) {
  struct Case {
    int pets;
    bool hatched;
  };
  // The page ends at ten pets either way, as the tenth is let in and the eleventh is not. The
  // counter moves only with a hatch: nine pets take it from 10 to 11, while a full page leaves it
  // at 11.
  for (const Case& k : std::vector<Case>{{9, true}, {10, false}}) {
    live()["pets"] = Json::array();
    for (int i = 1; i <= k.pets; ++i) live()["pets"].push_back(plain(i));
    live()["next_pet_uid"] = k.pets + 1;
    test::LogCapture log;
    EXPECT_EQ(add_pet(*rig, id, 2, 1).has_value(), k.hatched) << k.pets;
    EXPECT_EQ(live()["pets"].size(), 10u);
    EXPECT_EQ(live()["next_pet_uid"], k.hatched ? k.pets + 2 : k.pets + 1);
    EXPECT_EQ(log.contains("add_pet: id=2 already has 10 pets", "ks2.accounts"), !k.hatched);
  }
  give_pets({plain(1), plain(2), plain(3)});
  live()["next_pet_uid"] = 4;
  // Uid 3 is free again after the release, yet the next pet gets 4, so an old reference to 3 can
  // never reach a different pet.
  ASSERT_TRUE(release_pet(*rig, id, 2, 3));
  EXPECT_EQ((*add_pet(*rig, id, 2, 1))["uid"], 4);
  // A record whose counter is missing or behind its pets never hands out a held uid.
  give_pets({plain(1), plain(2)});
  // With no counter stored, the next uid is taken from the pets themselves: the highest held is 2,
  // so 3 is handed out and 4 is stored.
  live().erase("next_pet_uid");
  EXPECT_EQ((*add_pet(*rig, id, 2, 1))["uid"], 3);
  EXPECT_EQ(live()["next_pet_uid"], 4);
}

// A starting set of pets goes onto an empty page once, its bars full; what cannot be a pet
// of the page is left out, and a page that holds pets keeps its own.
TEST_F(Pets, StartingPetsAreHandedOnce) {
  Json hare = plain(1, "Hare");
  hare["level"] = 12;
  // Only the first two can be handed. Uid 0 is no uid of a pet, the second 2 repeats the Fox's,
  // and the bare string is not a record.
  const std::vector<Json> given{hare, plain(2, "Fox"), plain(0, "No uid"), plain(2, "Taken uid"),
                                Json("pet")};
  test::LogCapture log;
  // The last argument is the uid to put in Battle. It is used only if that pet was among those
  // handed.
  ASSERT_TRUE(hand_starting_pets(*rig, id, 2, given, 1));
  ASSERT_EQ(live()["pets"].size(), 2u);
  EXPECT_EQ(pet(0)["name"], "Hare");
  // The set arrives with 1 health and 1 mana and is filled by level: at level 12, 300 + 120 = 420
  // health and 100 + 12 = 112 mana.
  EXPECT_EQ(pet(0)["hp"], 300 + 10 * 12);
  EXPECT_EQ(pet(0)["mp"], 100 + 12);
  EXPECT_EQ(pet(1)["name"], "Fox");
  EXPECT_EQ(live()["next_pet_uid"], 3);
  EXPECT_EQ(live()["active_pet"], 1);
  EXPECT_TRUE(live()["follow_pet"].is_null());
  // This mark is what makes the handing happen once; an empty page alone would let the set be
  // handed again after its pets were released.
  EXPECT_TRUE(live()[std::string(STARTING_PETS_FIELD)]);
  EXPECT_TRUE(log.contains("hand_starting_pets: char=2 leaves out the pet", "ks2.accounts"));
  EXPECT_EQ((*add_pet(*rig, id, 2, 1))["uid"], 3) << "the counter is past the pets handed";

  const Json before = settled();
  EXPECT_FALSE(hand_starting_pets(*rig, id, 2, given, 1)) << "once";
  EXPECT_EQ(settled(), before);
  EXPECT_FALSE(hand_starting_pets(*rig, id, 9, given, 1)) << "no such character";

  // A page that holds pets keeps them, and is marked all the same; a battle pet not among
  // those handed leaves Battle empty.
  Json& theirs = rig->accounts()[other][0];
  theirs["pets"] = Json::array({plain(5, "Own")});
  EXPECT_FALSE(hand_starting_pets(*rig, other, 3, given, 1));
  EXPECT_EQ(theirs["pets"], Json::array({plain(5, "Own")}));
  // The page is empty now, but the refused call above already set the mark, so the set is still
  // not handed.
  theirs["pets"] = Json::array();
  EXPECT_FALSE(hand_starting_pets(*rig, other, 3, given, 1)) << "marked at the first try";
  // Taking the mark off by hand lets the set through again, this time with a counter ahead of its
  // pets and a battle uid, 4, that it does not contain.
  theirs.erase(std::string(STARTING_PETS_FIELD));
  theirs["next_pet_uid"] = 7;
  ASSERT_TRUE(hand_starting_pets(*rig, other, 3, {plain(1)}, 4));
  EXPECT_TRUE(theirs["active_pet"].is_null());
  EXPECT_EQ(theirs["next_pet_uid"], 7) << "a counter never goes back";
}

TEST_F(Pets, FindPetReadsTheUidAsAWholeNumber) {
  // A uid stored as text is still read as a number, and a pet without one reads as 0. Neither
  // record stops the search for the others.
  Json c = Json{{"pets", Json::array({Json{{"uid", "7"}, {"name", "A"}}, Json{{"name", "B"}}})}};
  ASSERT_NE(find_pet(c, 7), nullptr);
  EXPECT_EQ((*find_pet(c, 7))["name"], "A");
  EXPECT_EQ((*find_pet(c, 0))["name"], "B");
  EXPECT_EQ(find_pet(c, 8), nullptr);
  EXPECT_TRUE(pets_for(*rig, id, 99).empty());
  give_pets({plain(1)});
  Json copy = pets_for(*rig, id, 2);
  // Growing the returned list must leave the stored page alone, because callers get a copy.
  copy.push_back(plain(2));
  EXPECT_EQ(live()["pets"].size(), 1u);
}

TEST_F(Pets, BattleAndFollow) {
  Json retired = plain(2);
  retired["lifespan"] = 0;
  give_pets({plain(1), retired});
  // The record still names the retired pet as its battle pet. The read answers with none but
  // leaves the pet on the page.
  live()["active_pet"] = 2;
  EXPECT_FALSE(active_pet(*rig, id, 2));
  EXPECT_NE(find_pet(live(), 2), nullptr);
  live()["active_pet"] = 1;
  // The refusal must keep the pet that is in Battle and not empty the place.
  EXPECT_FALSE(set_active_pet(*rig, id, 2, 2));
  EXPECT_EQ(live()["active_pet"], 1);
  EXPECT_EQ((*active_pet(*rig, id, 2))["uid"], 1);
  ASSERT_TRUE(set_follow_pet(*rig, id, 2, 2));  // a retired pet may follow
  EXPECT_FALSE(set_follow_pet(*rig, id, 2, 5));
  EXPECT_EQ((*follow_pet(*rig, id, 2))["uid"], 2);
  ASSERT_TRUE(set_follow_pet(*rig, id, 2, 1));
  // The release clears both places that named the pet; a uid left there would point at a pet no
  // longer on the page.
  ASSERT_TRUE(release_pet(*rig, id, 2, 1));  // both the battle and the follow pet
  EXPECT_EQ(live()["active_pet"], nullptr);
  EXPECT_EQ(live()["follow_pet"], nullptr);
  EXPECT_EQ(live()["pets"].size(), 1u);
}

// The unlock whose PIN the caller checked off the loop asks no PIN of its own.
TEST_F(Pets, AnUnlockAlreadyCheckedAsksNoPin) {
  give_pets({plain(1)});
  ASSERT_TRUE(set_pet_lock(*rig, id, 2, 1, true));
  live()["bank"] = Json{{"pin", rules::bank::make_pin("2468")}};
  settle();
  // The skipped PIN does not skip the search: a uid not on the page unlocks nothing, and pet 1
  // stays locked.
  EXPECT_FALSE(unlock_checked_pet(*rig, id, 2, 9));
  EXPECT_TRUE(pet(0).contains("locked"));
  ASSERT_TRUE(unlock_checked_pet(*rig, id, 2, 1));
  // An unlocked pet has no locked field at all, rather than one set to false.
  EXPECT_FALSE(pet(0).contains("locked"));
}

TEST_F(Pets, TheLockAndTheBankPin) {
  give_pets({plain(1)});
  // Locking is asked for without a PIN; only taking the lock off is guarded by one.
  ASSERT_TRUE(set_pet_lock(*rig, id, 2, 1, true));
  test::LogCapture log;
  EXPECT_FALSE(release_pet(*rig, id, 2, 1));
  EXPECT_TRUE(log.contains("release_pet: char=2 pet 1 is locked -- refused"));
  live()["bank"] = Json{{"pin", rules::bank::make_pin("2468")}};
  settle();
  const Json before = live();
  // A wrong PIN, none at all, and the right one with a digit added, which would pass if only the
  // beginning were compared. The release is tried after each to show that the failed unlock did
  // not leave the pet open.
  for (std::optional<std::string_view> pin : {std::optional<std::string_view>{"1357"}, {}, {"24680"}}) {
    EXPECT_FALSE(set_pet_lock(*rig, id, 2, 1, false, pin));
    EXPECT_FALSE(release_pet(*rig, id, 2, 1)) << "still locked";
  }
  EXPECT_EQ(live(), before);
  EXPECT_FALSE(rig->pending());
  ASSERT_TRUE(set_pet_lock(*rig, id, 2, 1, false, "2468"));
  EXPECT_FALSE(pet(0).contains("locked"));
  EXPECT_TRUE(log.contains("set_pet_lock: char=2 pet 1 unlocked"));
  // Unlocked, the pet is released without the PIN the bank still has.
  ASSERT_TRUE(release_pet(*rig, id, 2, 1));
  EXPECT_TRUE(live()["pets"].empty());
}

// No request reaches a pet its sender does not own, a retired pet for Battle, a locked
// pet's release, or points it does not have: each is refused and nothing is written.
TEST_F(Pets, OwnershipAndTrust) {
  give_pets({plain(1)});
  Json retired = plain(2);
  retired["lifespan"] = 0;
  Json locked = plain(3);
  locked["locked"] = true;
  live()["pets"].push_back(retired);
  live()["pets"].push_back(locked);
  // Pet 9 exists, but on another identity's character, so the refusals below show that the search
  // stays on the sender's own page.
  rig->accounts()[other][0]["pets"] = Json::array({plain(9)});
  const Json before = settled();
  const Json other_before = rig->accounts()[other][0];
  struct Case {
    const char* what;
    std::function<bool()> done;
  };
  // The lambdas return true when the request went through. Rename answers with a refusal instead
  // of an optional pet, so its test is turned round. Pet 1 has 4 unspent points, so a count of 5
  // is one too many.
  const std::vector<Case> cases = {
      {"battle: another character's uid", [&] { return set_active_pet(*rig, id, 2, 9).has_value(); }},
      {"follow: another character's uid", [&] { return set_follow_pet(*rig, id, 2, 9).has_value(); }},
      {"release: another character's uid", [&] { return release_pet(*rig, id, 2, 9).has_value(); }},
      {"lock: another character's uid", [&] { return set_pet_lock(*rig, id, 2, 9, true).has_value(); }},
      {"rename: another character's uid", [&] { return !rename_pet(*rig, id, 2, 9, "Rex").refusal; }},
      {"points: another character's uid",
       [&] { return allocate_pet_point(*rig, id, 2, 9, "str").has_value(); }},
      {"vitals: another character's uid", [&] { return set_pet_vitals(*rig, id, 2, 9, 1).has_value(); }},
      {"heal: another character's uid", [&] { return heal_pet(*rig, id, 2, 9).has_value(); }},
      {"battle: a retired pet", [&] { return set_active_pet(*rig, id, 2, 2).has_value(); }},
      {"release: a locked pet", [&] { return release_pet(*rig, id, 2, 3).has_value(); }},
      {"points: count 0", [&] { return allocate_pet_point(*rig, id, 2, 1, "str", 0).has_value(); }},
      {"points: count -1", [&] { return allocate_pet_point(*rig, id, 2, 1, "str", -1).has_value(); }},
      {"points: one more than unspent",
       [&] { return allocate_pet_point(*rig, id, 2, 1, "str", 5).has_value(); }},
      {"points: an unknown stat", [&] { return allocate_pet_point(*rig, id, 2, 1, "luck").has_value(); }},
      {"another identity's character", [&] { return set_active_pet(*rig, id, 3, std::nullopt).has_value(); }},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(k.done()) << k.what;
    // Both characters are compared, since a change to the wrong one would not show in the sender's
    // record. The pending check also catches a save asked for without a change.
    EXPECT_EQ(live(), before) << k.what;
    EXPECT_EQ(rig->accounts()[other][0], other_before) << k.what;
    EXPECT_FALSE(rig->pending()) << k.what;
  }
}

TEST_F(Pets, Rename) {
  Json drake = plain(1, "Thunderclap Dra");
  drake["species"] = 2;
  Json lost = plain(2, "Ghost");
  // Without a species there is no default name to compare with, but a nickname must still be
  // accepted or refused by its shape.
  lost["species"] = 77;  // a species the table does not hold
  give_pets({drake, lost});
  const std::string shape = rules::pets::NICK_SHAPE_LINE;
  struct Case {
    std::int64_t uid;
    std::string name;
    std::optional<std::string> refusal;
    bool nick;
  };
  // Three characters pass, while two, sixteen and an accented letter do not. The nick field marks
  // a name the player chose; going back to the species' own name removes it, so that row expects
  // it gone after Rex had set it.
  const std::vector<Case> cases = {
      {1, "Rex", std::nullopt, true},
      {1, "Ab", shape, true},
      {1, "Abcdefghijklmnop", shape, true},  // 16 characters
      {1, "R\u00e9x", shape, true},
      {1, "Thunderclap Dra", std::nullopt, false},  // the species' name, cut to 15
      {2, "Casper", std::nullopt, true},
      {2, "", shape, true},
  };
  for (const Case& k : cases) {
    const PetAnswer a = rename_pet(*rig, id, 2, k.uid, k.name);
    EXPECT_EQ(a.refusal, k.refusal) << k.name;
    // A refusal still carries the pet, so the caller has a record to show. The nick column is
    // compared on accepted rows only.
    ASSERT_TRUE(a.pet) << k.name;
    if (!k.refusal) {
      EXPECT_EQ((*a.pet)["name"], k.name);
      EXPECT_EQ(a.pet->contains("nick"), k.nick) << k.name;
    }
  }
  EXPECT_EQ(rename_pet(*rig, id, 2, 5, "Rex").refusal, std::string(REFUSE_NO_SUCH_PET));
}

TEST_F(Pets, DefilerPicks) {
  Json deity = plain(1);
  deity["species"] = 2;
  give_pets({deity, plain(2)});
  struct Case {
    std::int64_t uid, slot, row, part;
    std::optional<std::string> refusal;
  };
  // Slot 0 is the Major and slot 1 the Minor. The order of the rows matters: the Minor has to hold
  // row 0 before the Major can be refused for asking for the same one, and the last row shows that
  // the Minor is not held back by its own earlier pick.
  const std::vector<Case> cases = {
      {1, 2, 0, 0, "There is no such blessing."},
      {1, 0, 23, 0, "There is no such blessing."},
      {2, 0, 0, 0, "Only a Deity or Saint pet may be defiled."},
      {5, 0, 0, 0, "You have no battle pet."},
      {1, 1, 0, 1, std::nullopt},  // Minor on row 0 (a single row)
      {1, 0, 0, 0, "The Major and the Minor must be different."},
      {1, 1, 0, 0, std::nullopt},  // the Minor again replaces it
  };
  for (const Case& k : cases)
    EXPECT_EQ(set_pet_defile(*rig, id, 2, k.uid, k.slot, k.row, k.part).refusal, k.refusal);
  EXPECT_EQ(pet(0)["defiled"], (Json{{"minor", Json{{"row", "fire"}}}}));  // no part on a single row
  EXPECT_FALSE(pet(1).contains("defiled"));
  // The first row that comes as a pair is looked up, so the test does not depend on where the
  // table puts it. Row 0 is a single one, so the pick cannot clash with the Minor.
  std::size_t pair_row = 0;
  while (!rules::defiler::is_pair(static_cast<std::int64_t>(pair_row))) ++pair_row;
  // On a pair the part is stored by name: 7 ends as rate and 1 as dmg, and the second pick
  // replaces the first.
  ASSERT_FALSE(set_pet_defile(*rig, id, 2, 1, 0, static_cast<std::int64_t>(pair_row), 7).refusal);
  EXPECT_EQ(pet(0)["defiled"]["major"]["part"], "rate");
  ASSERT_FALSE(set_pet_defile(*rig, id, 2, 1, 0, static_cast<std::int64_t>(pair_row), 1).refusal);
  EXPECT_EQ(pet(0)["defiled"]["major"]["part"], "dmg");
}

TEST_F(Pets, PointsAndBars) {
  Json bare = plain(1);
  // A record without the allocated block gets a whole one on the first buy, with the three
  // untouched stats written as 0.
  bare.erase("allocated");
  give_pets({bare});
  const Json p = *allocate_pet_point(*rig, id, 2, 1, "vit", 4);
  EXPECT_EQ(p["allocated"], (Json{{"str", 0}, {"vit", 4}, {"dex", 0}, {"int", 0}}));
  EXPECT_EQ(p["unspent_points"], 0);
  // The pool is empty after the 4 points, so even the default single point is refused.
  EXPECT_FALSE(allocate_pet_point(*rig, id, 2, 1, "vit"));
  // Level 1: health 310, mana 101.
  EXPECT_EQ((*set_pet_vitals(*rig, id, 2, 1, -10, 5000))["hp"], 0);
  EXPECT_EQ(pet(0)["mp"], 101);
  EXPECT_EQ((*set_pet_vitals(*rig, id, 2, 1, 5000))["hp"], 310);
  settle();
  const Json before = pet(0);
  EXPECT_EQ(*set_pet_vitals(*rig, id, 2, 1), before);
  EXPECT_TRUE(rig->pending());  // saved though nothing changed
  pet(0)["hp"] = 1;
  EXPECT_EQ((*heal_pet(*rig, id, 2, 1))["hp"], 310);
}

// A point buy lands whole or not at all: within the free pool every count lands; beyond it,
// or of nothing, the record is left as it was.
TEST_F(Pets, APointBuyIsAllOrNone) {
  give_pets({plain(1)});
  struct Case {
    const char* what;
    // This order differs from that of the stored allocated block, so {1, 1, 0, 2} must come out as
    // vit 1, int 1 and dex 2. Mixing the two up would put points on the wrong stats.
    std::array<std::int64_t, 4> counts;  // vit, int, str, dex
    std::optional<std::string_view> refusal;
  };
  // The free pool is 4, and 3 + 2 is one over. The counts 5 and -1 add up to exactly 4, so a check
  // of the sum alone would let them pass; each count has to be looked at by itself. The good row
  // comes last because it empties the pool.
  const Case cases[] = {
      {"more than the pool", {3, 0, 0, 2}, REFUSE_POINTS_SHORT},
      {"nothing", {0, 0, 0, 0}, REFUSE_NO_PET_POINTS},
      {"a count below 0", {5, 0, 0, -1}, REFUSE_NO_PET_POINTS},
      {"the whole pool", {1, 1, 0, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Json before = settled();
    const PetAnswer a = spend_pet_points(*rig, id, 2, 1, c.counts);
    EXPECT_EQ(a.refusal, c.refusal ? std::optional(std::string(*c.refusal)) : std::nullopt) << c.what;
    if (c.refusal) {
      EXPECT_EQ(live(), before) << c.what;
    }
  }
  EXPECT_EQ(pet(0)["allocated"], (Json{{"str", 0}, {"vit", 1}, {"dex", 2}, {"int", 1}}));
  EXPECT_EQ(pet(0)["unspent_points"], 0);
  EXPECT_EQ(spend_pet_points(*rig, id, 2, 9, {1, 0, 0, 0}).refusal, std::string(REFUSE_NO_SUCH_PET));
}

TEST_F(Pets, CommandsPlaceAndReleaseOnlyWhatTheyMay) {
  Json locked = plain(2, "Rex");
  locked["locked"] = true;
  give_pets({plain(1), locked});
  live()["active_pet"] = 1;
  struct Case {
    const char* what;
    std::int64_t uid;
    std::uint32_t command;
    std::optional<std::string_view> refusal;
  };
  // Pet 1 is in Battle and none follows. Standing down pet 2 must therefore be refused and not
  // empty the place pet 1 holds, and unfollowing needs the named pet to be the one that follows.
  const Case cases[] = {
      {"standing down a pet not in Battle", 2, proto::PET_CMD_STAND_DOWN, REFUSE_NOT_IN_PLACE},
      {"unfollowing a pet not following", 1, proto::PET_CMD_UNFOLLOW, REFUSE_NOT_IN_PLACE},
      {"releasing a locked pet", 2, proto::PET_CMD_RELEASE, REFUSE_LOCKED},
      {"a command pets do not know", 1, 9, REFUSE_NO_SUCH_COMMAND},
      {"a pet not owned", 7, proto::PET_CMD_BATTLE, REFUSE_NO_SUCH_PET},
  };
  for (const Case& c : cases) {
    const Json before = settled();
    EXPECT_EQ(command_pet(*rig, id, 2, c.uid, c.command).refusal, std::string(*c.refusal)) << c.what;
    EXPECT_EQ(live(), before) << c.what;
  }
  // The lock guards against release only: the locked pet may still go to Battle, where it takes
  // the place of pet 1.
  EXPECT_FALSE(command_pet(*rig, id, 2, 2, proto::PET_CMD_BATTLE).refusal);
  EXPECT_EQ(live()["active_pet"], 2);
  EXPECT_FALSE(command_pet(*rig, id, 2, 2, proto::PET_CMD_STAND_DOWN).refusal);
  EXPECT_EQ(live()["active_pet"], nullptr);
  EXPECT_FALSE(command_pet(*rig, id, 2, 1, proto::PET_CMD_FOLLOW).refusal);
  EXPECT_EQ(live()["follow_pet"], 1);
  // Pet 1 is following when it is released, so the follow place has to be emptied with it.
  EXPECT_FALSE(command_pet(*rig, id, 2, 1, proto::PET_CMD_RELEASE).refusal);
  EXPECT_EQ(live()["pets"].size(), 1u);
  EXPECT_EQ(live()["follow_pet"], nullptr);
  // The Vault's PIN guards a locked pet only: with a PIN set, the locked pet is still refused
  // and, once unlocked, released by the command, which carries no PIN.
  live()["bank"]["pin"] = rules::bank::make_pin("2468");
  settle();
  const Json before = live();
  EXPECT_EQ(command_pet(*rig, id, 2, 2, proto::PET_CMD_RELEASE).refusal, std::string(REFUSE_LOCKED));
  EXPECT_EQ(live(), before);
  // Pet 2 is now the only one on the page and so stands at index 0. The lock is taken off in the
  // record itself, which leaves the PIN out of this step.
  pet(0).erase("locked");
  EXPECT_FALSE(command_pet(*rig, id, 2, 2, proto::PET_CMD_RELEASE).refusal);
  EXPECT_TRUE(live()["pets"].empty());
}

// Uid 0 stands for whichever pet is in Battle, and any other number must be on the page. With
// Battle empty, 0 finds nothing and the defiler refuses. With pet 4 there, 0 reaches it although
// it is second on the page, which tells the battle pet apart from the first one.
TEST_F(Pets, TheDefilerAndTheSkillsNameTheBattlePetByZero) {
  Json deity = plain(4);
  deity["species"] = 2;
  give_pets({plain(1), deity});
  EXPECT_FALSE(named_pet(*rig, id, 2, 0)) << "no battle pet";
  EXPECT_EQ(set_pet_defile(*rig, id, 2, 0, 0, 0, 0).refusal, std::string(rules::defiler::REFUSE_NO_PET));
  live()["active_pet"] = 4;
  EXPECT_EQ((*named_pet(*rig, id, 2, 0))["uid"], 4);
  EXPECT_EQ((*named_pet(*rig, id, 2, 1))["uid"], 1);
  EXPECT_FALSE(named_pet(*rig, id, 2, 3));
  const PetAnswer a = set_pet_defile(*rig, id, 2, 0, 0, 0, 0);
  ASSERT_FALSE(a.refusal);
  EXPECT_EQ((*a.pet)["uid"], 4);
  EXPECT_TRUE(pet(1).contains("defiled"));
}

}  // namespace
}  // namespace ks2::server::accounts
