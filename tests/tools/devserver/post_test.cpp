// Sable's letters that wait for a development character at its entry: they are stored
// letters in the mailbox, posted once for the character, so the gift's gold is paid once
// however many times the character logs in; read back through the client's own session.
#include "tools/devserver/post.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/net/session.h"
#include "rules/common/data_dir.h"
#include "rules/postbox.h"
#include "rules/postbox_wire.h"
#include "server/accounts/store/record.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/session_harness.h"
#include "tests/tools/devserver/stored_play.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace pb = rules::postbox;
using core::Json;

struct EntryLetters : ::testing::Test {
  test::TempDir state;
  test::WorldTables tables;
  DevWorld w{test::world()};
  ServerCore core{test::test_core(state.path())};
  Shared shared{w, core, std::chrono::milliseconds(300)};
  std::optional<Play> play;
  test::OfflineSession o;

  void SetUp() override { open_dev_account(core); }
  std::vector<Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    auto out = play->handle(test::frame(op, sub, std::move(body)), Clock::now());
    for (const Reply& r : out) o.feed(r.opcode, r.subop, r.body);
    return out;
  }
  // A new conversation logged in and entered as ZAREDIR, the entry's mail ticked out.
  void log_in() {
    play.reset();
    play.emplace(shared);
    test::enter_dev_character(
        test::ZAREDIR, [this](std::uint16_t op, std::uint16_t sub, core::Bytes b) { send(op, sub, b); });
    for (const Reply& r : play->tick(Clock::now())) o.feed(r.opcode, r.subop, r.body);
  }
  std::int64_t stored_gold() {
    return core.call([&] {
      const auto f = core.characters().find_character_by_id(Json(test::ZAREDIR));
      return f ? server::accounts::int_field(f->record, "gold") : -1;
    });
  }
  // The letter of the box the client was told that carries gold, if any.
  std::optional<pb::ListedLetter> gold_letter() {
    for (const pb::ListedLetter& l : o.s.postbox)
      for (const pb::ListedAttachment& a : l.attachments)
        if (a.kind == pb::GOLD) return l;
    return std::nullopt;
  }
};

TEST_F(EntryLetters, TheGiftsGoldIsPaidOnceAcrossTwoLogIns) {
  log_in();
  ASSERT_EQ(o.s.postbox.size(), 2u);
  const auto gift = gold_letter();
  ASSERT_TRUE(gift);
  ASSERT_EQ(gift->attachments.at(0).kind, static_cast<std::uint32_t>(pb::GOLD));
  EXPECT_EQ(gift->attachments.at(0).qty, GIFT_GOLD);
  const std::int64_t before = stored_gold();
  send(ns::OP_WORLD, pb::SUB_POST_REQUEST, pb::request_body(pb::TAKE, gift->id, 0));
  EXPECT_EQ(stored_gold(), before + GIFT_GOLD);

  // The next log-in finds the same two letters, the gold taken off the gift.
  o.s.postbox.clear();
  log_in();
  EXPECT_EQ(o.s.postbox.size(), 2u);
  EXPECT_FALSE(gold_letter());
  send(ns::OP_WORLD, pb::SUB_POST_REQUEST, pb::request_body(pb::TAKE, gift->id, 0));  // the Mails now
  EXPECT_EQ(stored_gold(), before + GIFT_GOLD);
  pb::Postbox box(state.path() / LETTERS_FILE);
  EXPECT_EQ(box.box(test::ZAREDIR).size(), 2u);
}

}  // namespace
}  // namespace ks2::devserver

namespace ks2::devserver {
namespace {

namespace pb = rules::postbox;
using core::Json;

// Two players in play post at the same moment through one mailbox: neither letter is lost
// to the other conversation's older copy of the box, and the one in play who was written to
// is sent his box with the letter as new mail.
TEST(SharedMailbox, LettersOfTwoPlayersPostedAtOnceAreBothKept) {
  test_rig::StoredWorld w;
  test_rig::StoredPlay zar(*w.shared, test_rig::ZAREDIR);
  test_rig::StoredPlay orrin(*w.shared, test_rig::ORRIN, SECOND_ACCOUNT);
  constexpr std::int64_t PAPER = 70;
  for (const std::uint32_t id : {test_rig::ZAREDIR, test_rig::ORRIN}) {
    const StoredCharacter who = w.stored(id);
    w.edit([&](server::accounts::CharacterStore& store) {
      return store.edit(who.identity, id, [&](Json& c) {
        c["inventory"][std::to_string(PAPER)] = Json{{"type", pb::MAIL_ITEM}, {"qty", 1}};
        return true;
      });
    });
  }
  orrin.o.s.postbox_fresh = false;  // his entry's own listing told of the box as it was
  zar.send(proto::OP_WORLD, pb::SUB_POST_SEND,
           pb::send_body(PAPER, 0, "Orrin", std::nullopt, 0, "From Zar", "Hi"));
  orrin.send(proto::OP_WORLD, pb::SUB_POST_SEND,
             pb::send_body(PAPER, 0, "ZarEdir", std::nullopt, 0, "From Orrin", "Hi"));
  EXPECT_TRUE(orrin.o.s.postbox_fresh);
  EXPECT_TRUE(std::ranges::any_of(orrin.o.s.postbox,
                                  [](const pb::ListedLetter& l) { return l.subject == "From Zar"; }));
  w.core->flush();
  pb::Postbox fresh(w.state.path() / std::string(LETTERS_FILE));
  const auto subjects = [&](std::int64_t id) {
    std::vector<std::string> out;
    for (const Json& l : fresh.box(id)) out.push_back(l.value("subject", std::string()));
    return out;
  };
  EXPECT_EQ(std::ranges::count(subjects(test_rig::ORRIN), "From Zar"), 1);
  EXPECT_EQ(std::ranges::count(subjects(test_rig::ZAREDIR), "From Orrin"), 1);
}

}  // namespace
}  // namespace ks2::devserver
