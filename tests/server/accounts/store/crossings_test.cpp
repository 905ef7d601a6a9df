#include "server/accounts/store/crossings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/files.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "rules/items/effects.h"
#include "rules/items/grants.h"
#include "rules/postbox.h"
#include "server/accounts/bag/hero_medals.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/money/letters.h"
#include "server/accounts/money/vault.h"
#include "server/loop.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace gf = rules::guilds::test_fixture;
namespace postbox = rules::postbox;

constexpr std::int64_t GUILD = 7;
constexpr std::int64_t OTHER = 3;
constexpr std::int64_t PURSE = 1000;
constexpr std::int64_t MEDAL = rules::items::HERO_MEDALS[1];

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

// What the disk holds at one moment of a crossing: both folders as a kill there leaves them.
struct Disk {
  std::string moment;
  std::unique_ptr<test::TempDir> chars = std::make_unique<test::TempDir>();
  std::unique_ptr<test::TempDir> others = std::make_unique<test::TempDir>();
};

// What the world holds of the gold and the stack a crossing moves: on the character, in the
// guild (its gold and its bank) and on letters to the other character.
struct Held {
  std::int64_t gold = 0;
  std::int64_t red = 0;
  bool notes = false;
};

struct Crossings : BagRig, testing::WithParamInterface<int> {
  gf::Guilds guilds{gf::guild_json(GUILD, "Ours", {{CHAR, "Ab", 1}})};
  std::unique_ptr<postbox::Postbox> box;
  std::string other_id = identity('b');
  std::vector<Disk> disks;
  std::vector<std::function<void()>> pass_end;

  void SetUp() override {
    BagRig::SetUp();
    create_character(*rig, other_id, "Ef", 0, 0);
    live()["gold"] = PURSE;
    live()["guild"] = GUILD;
    bag() = Json{{"0", plain(postbox::MAIL_ITEM, 1)}, {"4", plain(RED, 30)}};
    rig->flush();
    // The stores again, each step of each write kept as a kill there would leave the disk.
    Settings s = rig.settings();
    s.before_journal_sync = [this] { keep("a journal record appended"); };
    s.crossing_step = [this](std::string_view step) { keep("crossing " + std::string(step)); };
    rig.store.reset();
    rig.store = std::make_unique<CharacterStore>(s, rig.loop, rig.services());
    const core::AtomicWriteOptions stepping{
        .sync = false, .on_step = [this](core::WriteStep step) {
          keep("another store's write, step " + std::to_string(static_cast<int>(step)));
        }};
    // As on the server: what a pass answers for is written at the pass's end (or a flush).
    guilds.store = std::make_unique<rules::guilds::GuildStore>(
        rules::guilds::Settings{.path = guilds.path(),
                                .save_delay = 0,
                                .write = stepping,
                                .commit = {.at_pass_end = [this](std::function<void()> write) {
                                  pass_end.push_back(std::move(write));
                                  return true;
                                }}});
    box = std::make_unique<postbox::Postbox>(guilds.dir / "postbox.json", 0.0, stepping);
  }
  // The guild's bank holds gold and a stack, on disk before the kills are kept.
  void stock_the_bank() {
    guilds->edit([](Json& doc, bool& changed) {
      Json& bank = doc["guilds"][std::to_string(GUILD)]["bank"];
      bank["items"] = Json{{"0", plain(RED, 20)}};
      bank["gold"] = 500;
      changed = true;
    });
    for (auto& write : std::exchange(pass_end, {})) write();
    guilds->flush();
    disks.clear();
    before = held(*rig, *guilds, *box, id);
  }
  Held before;
  void keep(std::string moment) {
    Disk d{std::move(moment)};
    fs::copy(rig.dir.path(), d.chars->path(), fs::copy_options::recursive);
    fs::copy(guilds.dir.path(), d.others->path(), fs::copy_options::recursive);
    disks.push_back(std::move(d));
  }
  static Held held(CharacterStore& chars, rules::guilds::GuildStore& g, postbox::Postbox& mail,
                   const std::string& identity_hex) {
    Held h;
    const Json* c = chars.peek(identity_hex, CHAR);
    h.gold = int_field(*c, "gold");
    h.notes = c->contains(CROSSINGS);
    const Json bag = c->value("inventory", Json::object());
    for (const auto& [slot, e] : bag.items()) {
      if (number_at(e, "type") == RED) h.red += number_at(e, "qty");
      // A Hero Medal is the gold it gives its guild.
      if (const auto use = rules::items::use_effect(number_at(e, "type"));
          use && use->effect == rules::items::EFFECT_HERO_MEDAL)
        h.gold += number_at(e, "qty") * std::get<std::int64_t>(use->amount);
    }
    g.read([&](const Json& doc) {
      const Json& guild = doc["guilds"][std::to_string(GUILD)];
      h.gold += guild.value("gold", std::int64_t{0});
      if (const Json* bank = field(guild, "bank")) {
        h.gold += bank->value("gold", std::int64_t{0});
        const Json items = bank->value("items", Json::object());
        for (const auto& [slot, e] : items.items())
          if (number_at(e, "type") == RED) h.red += number_at(e, "qty");
      }
    });
    for (const Json& letter : mail.box(OTHER)) {
      const Json rows = letter.value("attachments", Json::array());
      for (const Json& row : rows) {
        if (number_at(row, "kind") == postbox::GOLD) h.gold += number_at(row, "qty");
        if (number_at(row, "kind") == postbox::ITEM && number_at(row, "type") == RED)
          h.red += number_at(row, "qty");
      }
    }
    return h;
  }
};

// The start's line of the crossing it settled: kept or given back, naming the character and
// the change's own words (`what`).
bool settled_line(const test::LogCapture& log, bool landed, std::string_view what) {
  const std::string head = "character " + std::to_string(CHAR) + ": crossing ";
  for (const auto& l : log.lines())
    if (l.text.starts_with(head) && l.text.find(what) != std::string::npos &&
        l.text.find(landed ? "was whole on disk and stands" : "what it moved is back on the character") !=
            std::string::npos)
      return true;
  return false;
}

// A kill at every step of each change between the character store and another: after the
// start's settling, the gold and the stack are each in one place, never lost, never twice, and
// the start's line says what moved, from whom and to whom, whether it kept it or gave it back.
TEST_P(Crossings, AKillAtEveryStepLeavesTheChangeWholeOrNotAtAll) {
  const struct Case {
    const char* what;
    std::function<bool(Crossings&)> move;
    std::int64_t gold_moved, red_moved;
    std::string line;  // the words of the start's line about it
  } cases[] = {
      {"a letter with gold and a stack",
       [](Crossings& t) {
         return !post_letter(*t.rig, *t.box, t.id, CHAR, 0, 4, 200, {OTHER, "Hi", "A gift"}).refusal;
       },
       200, 30, " and 200 gold to character 3"},
      {"a guild donation",
       [](Crossings& t) {
         rules::rng::Scripted rng(std::vector<rules::rng::Scripted::Value>{});
         return guild_request(*t.rig, *t.guilds, t.id, CHAR, {rules::guilds::ACTION_DONATE, 300, ""}, rng)
             .done();
       },
       300, 0, "guild request donate of character 2: 300 gold to guild 7"},
      {"a Guild Bank deposit",
       [](Crossings& t) {
         return bank_gold(*t.rig, t.id, CHAR, 400, true, GuildVault{*t.guilds, GUILD}) == 0;
       },
       400, 0, "bank_gold: id=2 deposit 400 (purse 600, saved 400) in the Guild Vault of guild 7"},
      {"a stack put in the Guild Bank",
       [](Crossings& t) {
         return bank_put(*t.rig, t.id, CHAR, 4, 10, GuildVault{*t.guilds, GUILD}).code == 0;
       },
       0, 10, "bank_put: id=2 10 x " + std::to_string(RED) + " into the Guild Vault of guild 7"},
      {"a stack taken from the Guild Bank",
       [](Crossings& t) {
         t.stock_the_bank();
         return bank_take(*t.rig, t.id, CHAR, 0, 5, GuildVault{*t.guilds, GUILD}).code == 0;
       },
       0, 5, "bank_take: id=2 5 x " + std::to_string(RED) + " out of the Guild Vault of guild 7"},
      {"a Guild Bank withdrawal",
       [](Crossings& t) {
         t.stock_the_bank();
         return bank_gold(*t.rig, t.id, CHAR, 250, false, GuildVault{*t.guilds, GUILD}) == 0;
       },
       250, 0, "bank_gold: id=2 withdraw 250 (purse 1250, saved 250) in the Guild Vault of guild 7"},
      {"a Hero Medal bestowed on the guild",
       [](Crossings& t) {
         t.bag()["5"] = plain(MEDAL, 1);
         t.rig->flush();
         t.disks.clear();
         t.before = held(*t.rig, *t.guilds, *t.box, t.id);
         return !bestow_hero_medal(*t.rig, *t.guilds, t.id, CHAR, 5).refusal;
       },
       0, 0, "character 2 bestows the Hero Medal of slot 5 on guild 7"},
  };
  {
    const Case& c = cases[GetParam()];
    SCOPED_TRACE(c.what);
    disks.clear();
    before = held(*rig, *guilds, *box, id);
    ASSERT_TRUE(c.move(*this));
    for (auto& write : std::exchange(pass_end, {})) write();
    const Held after = held(*rig, *guilds, *box, id);
    EXPECT_EQ(after.gold, before.gold);
    EXPECT_EQ(after.red, before.red);
    EXPECT_FALSE(after.notes);
    ASSERT_GE(disks.size(), 4u);
    bool given_back = false, landed = false;
    for (Disk& d : disks) {
      SCOPED_TRACE(d.moment);
      Rig again(3.0, false);
      fs::copy(d.chars->path(), again.dir.path(),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      again.open();
      rules::guilds::GuildStore g(
          {.path = d.others->path() / "guilds.json", .save_delay = 0, .write = {.sync = false}});
      postbox::Postbox mail(d.others->path() / "postbox.json", 0.0, {.sync = false});
      test::LogCapture log;
      const Settled settled = settle_crossings(*again, &g, &mail);
      EXPECT_EQ(settled.kept, 0u);
      given_back = given_back || settled.undone > 0;
      landed = landed || settled.landed > 0;
      if (settled.landed > 0) {
        EXPECT_TRUE(settled_line(log, true, c.line)) << "the start's line of what it kept";
      }
      if (settled.undone > 0) {
        EXPECT_TRUE(settled_line(log, false, c.line)) << "the start's line of what it gave back";
      }
      const Held now = held(*again, g, mail, id);
      EXPECT_EQ(now.gold, before.gold);
      EXPECT_EQ(now.red, before.red);
      EXPECT_FALSE(now.notes);
      // A second start finds nothing more to settle.
      const Settled again_settled = settle_crossings(*again, &g, &mail);
      EXPECT_EQ(again_settled.undone + again_settled.landed, 0u);
    }
    // The kills fell on both sides of the other store's write.
    EXPECT_TRUE(given_back);
    EXPECT_TRUE(landed);
  }
}

INSTANTIATE_TEST_SUITE_P(, Crossings, testing::Range(0, 7));

// A note whose record moved past it (which no kill leaves) is kept for the operator, and
// nothing is given back twice.
struct CrossingNotes : Crossings {};

// A founding killed at any step: after the start's settling the founder is either paid and
// leading the guild his record names, or unpaid with no guild on either store.
TEST_F(CrossingNotes, AFoundingCutAnywhereLeavesFounderAndGuildTogetherOrNeither) {
  namespace g = rules::guilds;
  guilds->edit([](Json& doc, bool& changed) {
    doc["guilds"][std::to_string(GUILD)]["members"] = Json::object();
    changed = true;
  });
  for (auto& write : std::exchange(pass_end, {})) write();
  guilds->flush();
  live().erase("guild");
  live()["gold"] = g::FOUND_GOLD + PURSE;
  live()["level"] = g::FOUND_LEVEL;
  rig->flush();
  disks.clear();
  rules::rng::Scripted rng{std::uint64_t{0}};
  ASSERT_TRUE(guild_request(*rig, *guilds, id, CHAR, {g::ACTION_FOUND, 0, "Lamps"}, rng).done());
  for (auto& write : std::exchange(pass_end, {})) write();
  ASSERT_GE(disks.size(), 4u);
  bool founded = false, given_back = false;
  for (Disk& d : disks) {
    SCOPED_TRACE(d.moment);
    Rig again(3.0, false);
    fs::copy(d.chars->path(), again.dir.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    again.open();
    g::GuildStore gs({.path = d.others->path() / "guilds.json", .save_delay = 0, .write = {.sync = false}});
    postbox::Postbox mail(d.others->path() / "postbox.json", 0.0, {.sync = false});
    test::LogCapture log;
    const Settled settled = settle_crossings(*again, &gs, &mail);
    EXPECT_EQ(settled.kept, 0u);
    const Json& c = *again->peek(id, CHAR);
    const auto leads = guild_of_member(gs, CHAR);
    if (settled.landed + settled.undone > 0) {
      EXPECT_TRUE(settled_line(
          log, settled.landed > 0,
          "guild request found of character 2: " + std::to_string(g::FOUND_GOLD) + " gold to guild "));
    }
    EXPECT_FALSE(c.contains(CROSSINGS));
    if (leads) {
      founded = true;
      EXPECT_EQ(number_at(c, "guild"), *leads);
      EXPECT_EQ(number_at(c, "gold"), PURSE);
      EXPECT_NE(number_at(c, "title"), 0) << "the Guild Master's title";
    } else {
      given_back = true;
      EXPECT_FALSE(c.contains("guild"));
      EXPECT_EQ(number_at(c, "gold"), g::FOUND_GOLD + PURSE);
      EXPECT_EQ(number_at(c, "title"), 0);
    }
  }
  EXPECT_TRUE(founded);
  EXPECT_TRUE(given_back);
}

TEST_F(CrossingNotes, ANoteTheRecordMovedPastIsKept) {
  Json& c = live();
  c["gold"] = 100;
  open_crossing(c, {.to = CROSS_TO_GUILD,
                    .gold = -50,
                    .bag_before = Json{{"0", plain(postbox::MAIL_ITEM, 1)}, {"4", plain(RED, 40)}}});
  bag()["4"] = plain(RED, 5);  // neither what the crossing left nor what it found
  const Settled s = settle_crossings(*rig, &*guilds, box.get());
  EXPECT_EQ(s.kept, 1u);
  EXPECT_EQ(live()["gold"], 100);
  EXPECT_TRUE(live().contains(CROSSINGS));
}

// A letter the mailbox took, whose pass's journal record then cannot be appended (the
// folder filled between the two writes): the pass is put back no further than the sender
// paying with the crossing's note, so the gold and the stack are on the letter only, and
// the next start finds the letter and drops the note.
TEST_F(CrossingNotes, ALetterTakenStaysPaidWhenItsPassIsPutBack) {
  before = held(*rig, *guilds, *box, id);
  rig->flush();
  rig.store.reset();
  std::optional<core::WriteFault> full;
  Settings s = rig.settings();
  s.crossing_step = [&](std::string_view step) {
    if (step == "taken") full.emplace(rig.path().parent_path(), ENOSPC);
  };
  ThreadLoop loop;
  std::unique_ptr<CharacterStore> store;
  std::optional<Held> then;
  bool sent = false;
  loop.post([&] { store = std::make_unique<CharacterStore>(s, loop, rig.services()); });
  loop.post([&] {
    store->keep_before(id);
    sent = !post_letter(*store, *box, id, CHAR, 0, 4, 200, {OTHER, "Hi", "A gift"}).refusal;
    loop.at_batch_end(EventLoop::AtEnd::Answer, [&] {
      loop.post([&] {
        then = held(*store, *guilds, *box, id);
        full.reset();
        store->flush();
        loop.stop();
      });
    });
  });
  std::jthread([&] { loop.run(); }).join();
  store.reset();
  ASSERT_TRUE(sent);
  ASSERT_TRUE(then);
  EXPECT_EQ(then->gold, before.gold);
  EXPECT_EQ(then->red, before.red);
  rig.open();
  const Settled settled = settle_crossings(*rig, &*guilds, box.get());
  EXPECT_EQ(settled.undone, 0u);
  const Held now = held(*rig, *guilds, *box, id);
  EXPECT_EQ(now.gold, before.gold);
  EXPECT_EQ(now.red, before.red);
  EXPECT_FALSE(now.notes);
}

}  // namespace
}  // namespace ks2::server::accounts
