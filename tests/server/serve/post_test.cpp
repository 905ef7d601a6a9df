// The letters through the router on a real character store and a real mailbox in the
// test's folder: a letter to a name or id that is no character is refused before anything
// leaves the sender's stored bag and purse, a letter by name in any case goes, and an
// attachment is taken into the stored bag or purse once (gold past the purse's cap stays on
// the letter).
#include <gtest/gtest.h>

#include "rules/items/bag.h"
#include "rules/postbox.h"
#include "rules/postbox_wire.h"
#include "rules/quests/wire.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/money/letters.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::RED;
using core::Json;
namespace ns = proto;
namespace pb = rules::postbox;

constexpr std::int64_t OTHER = 3, MAIL = pb::MAIL_ITEM;

Json stack(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

struct PostRequests : ServeRig {
  Router router;
  std::string other_id = accounts::test_fixture::identity('b');
  std::unique_ptr<pb::Postbox> box;
  void SetUp() override {
    ServeRig::SetUp();
    router.add(post_rows());
    accounts::create_character(*rig, other_id, "Ef", 0, 0);
    box = std::make_unique<pb::Postbox>(dir / "postbox.json", 0.0, core::AtomicWriteOptions{.sync = false});
    ctx->stores.postbox = box.get();
    session.talk.reset();  // the mail asks no NPC
    bag() = Json{{"0", stack(MAIL, 1)}, {"1", stack(RED, 5)}};
    live()["gold"] = 100;
  }
  std::vector<Answer> send(std::int64_t to_id, std::string_view to_name, Routed* why = nullptr) {
    return ask(router, ns::OP_WORLD, pb::SUB_POST_SEND,
               pb::send_body(0, to_id, to_name, 1, 40, "Hi", "A gift"), why);
  }
  std::vector<Answer> request(std::int64_t action, std::int64_t letter, std::int64_t index = 0) {
    return ask(router, ns::OP_WORLD, pb::SUB_POST_REQUEST, pb::request_body(action, letter, index));
  }
  static std::optional<std::pair<bool, std::string>> result_of(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_WORLD, pb::SUB_POST_RESULT);
    if (!a) return std::nullopt;
    return pb::parse_result(a->body);
  }
  std::int64_t gold() { return accounts::int_field(live(), "gold"); }
};

TEST_F(PostRequests, ALetterToNoCharacterIsRefusedAndTheStackAndGoldStayInTheStoredRecord) {
  struct Case {
    const char* what;
    std::int64_t to_id;
    const char* to_name;
  };
  const Case cases[] = {
      {"a name that is no character", 0, "Nobody"},
      {"an id that is no character", 999, ""},
      {"no name and no id", 0, ""},
  };
  for (const Case& c : cases) {
    const Json before = live();
    const auto r = result_of(send(c.to_id, c.to_name));
    ASSERT_TRUE(r) << c.what;
    EXPECT_FALSE(r->first) << c.what;
    EXPECT_EQ(r->second, accounts::LETTER_NO_CHARACTER) << c.what;
    EXPECT_EQ(live(), before) << c.what;
    EXPECT_EQ(bag()["1"], stack(RED, 5)) << c.what;
    EXPECT_EQ(gold(), 100) << c.what;
    EXPECT_TRUE(box->box(0).empty()) << c.what;
    EXPECT_TRUE(box->box(999).empty()) << c.what;
  }
  box->reload();
  EXPECT_TRUE(box->box(OTHER).empty());
}

TEST_F(PostRequests, ALetterByNameInAnyCaseGoesWithItsStackAndGold) {
  Routed why{};
  const auto out = send(0, "eF", &why);
  EXPECT_EQ(why, Routed::SERVED);
  const auto r = result_of(out);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->first) << r->second;
  EXPECT_TRUE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY));
  EXPECT_FALSE(bag().contains("0"));  // the one Mail spent
  EXPECT_FALSE(bag().contains("1"));
  EXPECT_EQ(gold(), 60);
  const auto got = box->box(OTHER);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["from_name"], "Ab");
  ASSERT_EQ(got[0]["attachments"].size(), 2u);
  EXPECT_EQ(got[0]["attachments"][0]["qty"], 5);
  EXPECT_EQ(got[0]["attachments"][1]["qty"], 40);
}

// A recipient in play is sent his box with the letter at once, marked as new mail; one out
// of play is sent nothing (he lists it at his next entry), and a refused letter tells nobody.
TEST_F(PostRequests, ARecipientInPlayIsSentHisBoxWithTheLetterAsNewMail) {
  players.enter({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}});
  // Out of play: nothing is left for him.
  ASSERT_TRUE(result_of(send(OTHER, ""))->first);
  EXPECT_TRUE(players.take(OTHER).empty());
  // In play: the box, fresh, with both letters, the newest first.
  players.enter({.character = OTHER, .account = 2, .name = "Ef", .spot = {1, 1660, 1250}});
  players.take(OTHER);
  bag() = Json{{"0", stack(MAIL, 1)}, {"1", stack(RED, 5)}};
  ASSERT_TRUE(result_of(send(0, "Ef"))->first);
  std::vector<world::Push> told = players.take(OTHER);
  std::erase_if(told, [](const world::Push& p) { return p.sub != pb::SUB_POST_LIST; });
  ASSERT_EQ(told.size(), 1u);
  const auto [fresh, letters] = pb::parse_box(told[0].body);
  EXPECT_TRUE(fresh);
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_EQ(letters[0].from_name, "Ab");
  // A refused letter (no Mail left) tells him nothing.
  EXPECT_FALSE(result_of(send(OTHER, ""))->first);
  std::vector<world::Push> after = players.take(OTHER);
  EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                           [](const world::Push& p) { return p.sub == pb::SUB_POST_LIST; }));
  // A box of his that cannot be written out (a damaged letter in it) costs only the
  // telling: the letter is stored and the sender is told it went.
  box->post(OTHER, -1, "Bad", "Damaged", "", Json::array());
  bag() = Json{{"0", stack(MAIL, 1)}, {"1", stack(RED, 5)}};
  live()["gold"] = 100;
  const auto sent = result_of(send(OTHER, ""));
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->first) << sent->second;
  EXPECT_EQ(box->box(OTHER).size(), 4u);
  after = players.take(OTHER);
  EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                           [](const world::Push& p) { return p.sub == pb::SUB_POST_LIST; }));
}

// A letter that leaves a full bag makes room: what the bag was owed lands at once, in the
// bag the answer tells.
TEST_F(PostRequests, ALetterFromAFullBagLandsWhatTheBagWasOwed) {
  fill(94, 2);  // with the Mail and the potions, every slot taken
  live()["owed_items"] = Json::array({stack(accounts::test_fixture::SWORD, 1)});
  const auto out = send(0, "Ef");
  const auto r = result_of(out);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->first) << r->second;
  EXPECT_FALSE(live().contains("owed_items"));
  ASSERT_TRUE(bag().contains("0"));
  EXPECT_EQ(bag()["0"], stack(accounts::test_fixture::SWORD, 1));
  const Answer* told = find(out, ns::OP_STATUS, ns::SUB_INVENTORY);
  ASSERT_TRUE(told);
  EXPECT_EQ(told->body, rules::items::inventory_snapshot_body(bag()));
}

TEST_F(PostRequests, AnAttachmentIsTakenOnceAndALetterGoesOnlyWhenEmpty) {
  bag() = Json::object();
  const std::int64_t letter = box->post(CHAR, OTHER, "Ef", "Spare", "Drink up.",
                                        Json::array({Json{{"kind", pb::ITEM}, {"type", RED}, {"qty", 3}},
                                                     Json{{"kind", pb::GOLD}, {"qty", 40}}}))["id"]
                                  .get<std::int64_t>();
  EXPECT_EQ(result_of(request(pb::DELETE, letter))->second, pb::NOT_EMPTY_LINE);
  const auto opened = request(pb::OPEN, letter);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(pb::parse_box(opened[0].body).letters.at(0).opened, 0u);

  EXPECT_FALSE(result_of(request(pb::TAKE, letter, 0)));  // the potions
  EXPECT_EQ(bag()["0"], stack(RED, 3));
  EXPECT_FALSE(result_of(request(pb::TAKE, letter, 0)));  // the gold, first now
  EXPECT_EQ(gold(), 140);
  const auto again = result_of(request(pb::TAKE, letter, 0));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->second, accounts::LETTER_NOTHING_TO_TAKE);
  EXPECT_EQ(gold(), 140);
  const auto gone = request(pb::DELETE, letter);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_TRUE(pb::parse_box(gone[0].body).letters.empty());
}

// A taken attachment is told: its payout receipt carries the gold (the client's gold line)
// or the item (its jingle); a take that pays nothing sends none.
TEST_F(PostRequests, ATakenAttachmentSendsThePayoutItPaid) {
  struct Case {
    const char* what;
    Json row;
    std::optional<rules::quests::Reward> told;
  };
  rules::quests::Reward gold;
  gold.gold = 40;
  rules::quests::Reward potions;
  potions.items = {{static_cast<std::uint32_t>(RED), 3u}};
  const Case cases[] = {
      {"gold", Json{{"kind", pb::GOLD}, {"qty", 40}}, gold},
      {"a stack", Json{{"kind", pb::ITEM}, {"type", RED}, {"qty", 3}}, potions},
      {"gold past the purse's cap", Json{{"kind", pb::GOLD}, {"qty", accounts::GOLD_CAP}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bag() = Json::object();
    live()["gold"] = 100;
    const std::int64_t letter =
        box->post(CHAR, OTHER, "Ef", "Gift", "", Json::array({c.row}))["id"].get<std::int64_t>();
    const auto out = request(pb::TAKE, letter, 0);
    const Answer* receipt = find(out, ns::OP_QUEST, ns::SUB_QUEST_REWARD);
    ASSERT_EQ(receipt != nullptr, c.told.has_value());
    if (receipt) {
      EXPECT_EQ(rules::quests::parse_reward(receipt->body), c.told);
    }
  }
}

TEST_F(PostRequests, GoldPastThePursesCapStaysOnTheLetter) {
  live()["gold"] = accounts::GOLD_CAP - 10;
  const std::int64_t letter =
      box->post(CHAR, OTHER, "Ef", "Gold", "", Json::array({Json{{"kind", pb::GOLD}, {"qty", 40}}}))["id"]
          .get<std::int64_t>();
  EXPECT_EQ(result_of(request(pb::TAKE, letter, 0))->second, accounts::LETTER_GOLD_FULL);
  EXPECT_EQ(gold(), accounts::GOLD_CAP - 10);
  EXPECT_EQ(box->letter(CHAR, letter)->at("attachments").size(), 1u);
}

TEST_F(PostRequests, TheRowsAreServedOnlyInTheWorldAndOnlyWholeBodies) {
  struct Case {
    const char* what;
    Stage stage;
    std::uint16_t sub;
    core::Bytes body;
    Routed why;
  };
  const Case cases[] = {
      {"a short request", Stage::World, pb::SUB_POST_REQUEST, core::Bytes(11, 0), Routed::SHORT},
      {"a short send", Stage::World, pb::SUB_POST_SEND, core::Bytes(35, 0), Routed::SHORT},
      {"a send at the roster", Stage::Roster, pb::SUB_POST_SEND, pb::send_body(0, OTHER, "", 1, 40, "a", "b"),
       Routed::STAGE},
  };
  for (const Case& c : cases) {
    session.stage = c.stage;
    const Json before = live();
    Routed why{};
    ask(router, ns::OP_WORLD, c.sub, c.body, &why);
    EXPECT_EQ(why, c.why) << c.what;
    EXPECT_EQ(live(), before) << c.what;
  }
  EXPECT_TRUE(box->box(OTHER).empty());
}

}  // namespace
}  // namespace ks2::server::serve
