// The development server's stores against a damaged file and a disk that takes no writes:
// a store of players' things that does not read stops the start, naming the file and the
// place, unless the operator asks for it to be set aside; a stop that cannot write its
// stores says which and answers the exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/audit.h"
#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/bank.h"
#include "rules/common/store.h"
#include "rules/friends/lists.h"
#include "rules/friends/store.h"
#include "rules/guilds/store.h"
#include "rules/postbox.h"
#include "rules/postbox_wire.h"
#include "server/accounts/money/shop.h"
#include "server/accounts/store/crossings.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/store.h"
#include "server/combat/config.h"
#include "server/serve/handlers/common.h"
#include "server/serve/world_jobs.h"
#include "tests/support/immutable_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/core.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
using wire::u16s;
namespace sa = server::accounts;

bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::vector<fs::path> set_aside(const fs::path& state, std::string_view file) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(state))
    if (e.path().filename().string().starts_with(std::string(file) + ".bad-")) out.push_back(e.path());
  return out;
}

TEST(DevServerStores, ADamagedStoreOfPlayersThingsStopsTheStartUnlessSetAsideOnPurpose) {
  // One changed byte: the colon after the first key.
  const std::string damaged = "{\"kept\"; \"5000 gold on a letter\"}\n";
  for (const std::string_view file :
       {"letters.json", "guilds.json", "friends.json", "guild_war.json", "mine_war.json",
        "daily_blessings.json", "starorbs.json", "pvp_board.json"}) {
    SCOPED_TRACE(file);
    TempDir state;
    const fs::path path = state.write(fs::path(file), damaged);
    std::string why;
    try {
      devserver::ServerCore server(test_core(state.path()));
    } catch (const core::Error& e) {
      why = e.what();
    }
    EXPECT_TRUE(holds(why, path.string())) << why;
    EXPECT_TRUE(holds(why, "line 1, column 8")) << why;
    EXPECT_EQ(core::read_file(path), damaged);  // left as it was
    EXPECT_TRUE(set_aside(state.path(), file).empty());

    devserver::CoreOptions on_purpose = test_core(state.path());
    on_purpose.set_aside_damaged = true;
    { devserver::ServerCore server(on_purpose); }
    const std::vector<fs::path> aside = set_aside(state.path(), file);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(core::read_file(aside[0]), damaged);
  }
}

TEST(DevServerStores, ALevelGapFactorThatIsNotANumberStopsTheStart) {
  TempDir state;
  for (const char* bad : {"fast", ""}) {
    SCOPED_TRACE(bad);
    ::setenv("KS2_LEVEL_GAP_PER_LEVEL", bad, 1);
    std::string why;
    try {
      devserver::ServerCore server(test_core(state.path()));
    } catch (const core::Error& e) {
      why = e.what();
    }
    ::unsetenv("KS2_LEVEL_GAP_PER_LEVEL");
    EXPECT_TRUE(holds(why, "KS2_LEVEL_GAP_PER_LEVEL")) << why;
  }
  server::combat::use_config(server::combat::Config{});
}

TEST(DevServerStores, AStopThatCannotWriteItsStoresSaysWhichAndFails) {
  TempDir state;
  devserver::CoreOptions options = test_core(state.path());
  options.save_delay = 60;  // the changes wait for the stop's write
  devserver::ServerCore server(options);
  devserver::open_dev_account(server);
  ASSERT_TRUE(devserver::place_dev_character(server, ZAREDIR, 1, 900, 950));
  std::ostringstream err;
  {
    core::WriteFault full(state.path(), ENOSPC);
    EXPECT_EQ(devserver::flush_at_stop(server, err), 1);
  }
  EXPECT_TRUE(holds(err.str(), (state.path() / "accounts.json").string())) << err.str();
  EXPECT_TRUE(holds(err.str(), "No space left on device")) << err.str();
  std::ostringstream again;
  EXPECT_EQ(devserver::flush_at_stop(server, again), 0);  // the disk takes writes again
  EXPECT_EQ(again.str(), "");
}

// A change of each store of players' things that a player is answered for, made as one
// piece of the loop's work, marked with `tag`; and whether a state folder (as a start after
// a kill reads it) holds the change of that tag.
struct AnsweredChange {
  std::string_view file;
  std::function<void(devserver::ServerCore&, const std::string& tag)> make;
  std::function<bool(const fs::path& state, const std::string& tag)> kept;
};

const AnsweredChange ANSWERED[] = {
    {"friends.json",
     [](devserver::ServerCore& core, const std::string& tag) {
       rules::friends::set_mark(core.friends().store(), "answered", ZAREDIR, tag);
     },
     [](const fs::path& state, const std::string& tag) {
       rules::friends::FriendStore store({.path = state / "friends.json", .save_delay = 0});
       return rules::friends::has_mark(store, "answered", ZAREDIR, tag);
     }},
    {"guilds.json",
     [](devserver::ServerCore& core, const std::string& tag) {
       core.guilds().edit(
           [&](core::Json& doc, bool& changed) { doc["answered_" + tag] = true, changed = true; });
     },
     [](const fs::path& state, const std::string& tag) {
       const fs::path file = state / "guilds.json";
       return fs::exists(file) && core::parse_json(core::read_file(file)).contains("answered_" + tag);
     }},
    {"letters.json",
     [](devserver::ServerCore& core, const std::string& tag) {
       core.postbox().post(1002, ZAREDIR, "ZarEdir", tag, "Sent.");
     },
     [](const fs::path& state, const std::string& tag) {
       rules::postbox::Postbox box(state / "letters.json");
       return std::ranges::any_of(box.box(1002),
                                  [&](const core::Json& l) { return l.value("subject", "") == tag; });
     }},
};

// What a kill leaves of `state` now, read by a start: a copy of it.
struct Killed {
  explicit Killed(const fs::path& state) { fs::copy(state, copy.path(), fs::copy_options::recursive); }
  TempDir copy;
};

// The friend, guild and mail stores write what a player is answered for before the answer
// goes (a save delay of a minute leaves the pass's own write the only one); a write that
// fails puts the change back, tells the caller it was undone, makes the character store
// refuse changes, and nothing of it is written later.
TEST(DevServerStores, AnAnsweredChangeIsOnDiskBeforeItsAnswerAndOneNotWrittenIsRefusedForGood) {
  TempDir state;
  devserver::CoreOptions options = test_core(state.path());
  options.save_delay = 60;
  devserver::ServerCore core(options);
  for (const AnsweredChange& c : ANSWERED) {
    SCOPED_TRACE(c.file);
    rules::store::Answered kept;
    core.call([&] {
      const rules::store::Recording noted(kept);
      c.make(core, "kept");
    });
    EXPECT_FALSE(kept.empty());
    EXPECT_FALSE(kept.undone());
    EXPECT_TRUE(c.kept(Killed(state.path()).copy.path(), "kept")) << "on disk when the answer came";

    rules::store::Answered refused;
    {
      core::WriteFault full(state.path() / c.file, ENOSPC);
      core.call([&] {
        const rules::store::Recording noted(refused);
        c.make(core, "refused");
      });
      EXPECT_TRUE(refused.undone());
      EXPECT_FALSE(core.call([&] { return core.characters().writable(); }))
          << "changing requests are refused while the folder takes no writes";
      EXPECT_FALSE(c.kept(Killed(state.path()).copy.path(), "refused"));
    }
    std::ostringstream err;
    EXPECT_EQ(devserver::flush_at_stop(core, err), 0) << err.str();
    EXPECT_TRUE(core.call([&] { return core.characters().writable(); }));
    EXPECT_FALSE(c.kept(state.path(), "refused")) << "nothing refused is written by a later save";
    EXPECT_TRUE(c.kept(state.path(), "kept"));
  }
}

// A crossing's note that a pass put back left on a record whose letter the mailbox holds
// (the folder filled between the two writes) is settled as soon as the folder takes writes
// again: the note goes and the sender stays paid, so that no later start gives the gold back
// beside a letter its receiver may have emptied or deleted meanwhile.
TEST(DevServerStores, ACrossingLeftOpenByAPutBackIsSettledOnceWritesReturn) {
  namespace ns = client::net::session;
  PlayRig rig(60);
  rig.enter(ZAREDIR);
  const std::string identity = rig.play.session().identity;
  const auto open_notes = [&] {
    return rig.core.call(
        [&] { return rig.core.characters().peek(identity, ZAREDIR)->contains(sa::CROSSINGS); });
  };
  rig.core.call([&] {
    sa::CharacterStore& chars = rig.core.characters();
    rules::postbox::Postbox& box = rig.core.postbox();
    std::int64_t after = 0;
    for (const core::Json& held : box.box(ZAREDIR)) after = std::max(after, sa::number_at(held, "id"));
    const auto sent = static_cast<std::int64_t>(chars.now());
    box.post(ZAREDIR, ZAREDIR, "Zaredir", "Kept", "Paid once",
             core::Json::array({core::Json{{"kind", rules::postbox::GOLD}, {"qty", 50}}}),
             static_cast<double>(sent));
    box.flush();
    core::Json* c = chars.record(identity, ZAREDIR);
    (*c)["gold"] = 450;
    sa::open_crossing(
        *c,
        {.to = sa::CROSS_TO_LETTER,
         .gold = -50,
         .letter = core::Json{
             {"to", ZAREDIR}, {"after", after}, {"sent", sent}, {"subject", "Kept"}, {"text", "Paid once"}}});
    chars.save(identity);
    chars.commit();
  });
  ASSERT_TRUE(open_notes());
  {
    core::WriteFault full(rig.state.path(), ENOSPC);
    rig.send(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, u32s({1, 960, 1000}));
    ASSERT_FALSE(rig.core.call([&] { return rig.core.characters().writable(); }));
  }
  for (int i = 0;
       i < 300 && (open_notes() || !rig.core.call([&] { return rig.core.characters().writable(); })); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(open_notes());
  EXPECT_EQ(
      rig.core.call([&] { return sa::int_field(*rig.core.characters().peek(identity, ZAREDIR), "gold"); }),
      450);
}

// How many of the replies carry `line`.
std::size_t told(const std::vector<devserver::Reply>& replies, std::string_view line) {
  std::size_t n = 0;
  for (const devserver::Reply& r : replies)
    if (holds(std::string_view(reinterpret_cast<const char*>(r.body.data()), r.body.size()), line)) ++n;
  return n;
}

TEST(DevServerStores, WhileTheStateFolderTakesNoWritesTheWorldIsRefusedAndToldOnce) {
  namespace ns = client::net::session;
  PlayRig rig;
  rig.enter(ZAREDIR);
  std::vector<devserver::Reply> seen;
  const auto send = [&](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    for (devserver::Reply& r : rig.send(op, sub, std::move(body))) seen.push_back(std::move(r));
  };
  {
    core::WriteFault full(rig.state.path(), ENOSPC);
    for (std::uint32_t step = 0; step < 3; ++step)
      send(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, u32s({1, 960 + step * 10, 1000}));
    EXPECT_FALSE(rig.core.call([&] { return rig.core.characters().writable(); }));
    EXPECT_EQ(told(seen, server::serve::NOT_SAVING_LINE), 1u);
  }
  // Tried again by the store itself: served again without a request.
  for (int i = 0; i < 300 && !rig.core.call([&] { return rig.core.characters().writable(); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  send(ns::OP_WORLD, ns::SUB_LOCATION_SAVE, u32s({1, 990, 1000}));
  EXPECT_EQ(told(seen, server::serve::SAVING_AGAIN_LINE), 1u);
  EXPECT_EQ(told(seen, server::serve::NOT_SAVING_LINE), 1u);
}

// A friend or mail request whose store cannot write its change is answered with its
// family's refusal in place of what it answered, the store holds nothing of it, and what a
// kill leaves holds nothing of it either.
TEST(DevServerStores, ARequestWhoseStoreCannotWriteIsAnsweredWithItsFamilysRefusal) {
  PlayRig rig(60);
  rig.enter(ZAREDIR);
  const std::int64_t letter = rig.core.call([&] {
    return rig.core.postbox().post(ZAREDIR, 1002, "Tomlin", "Kept", "Read me.").value("id", std::int64_t{0});
  });
  const struct Case {
    std::string_view file;
    std::uint16_t sub;
    core::Bytes body;
    std::function<bool(const fs::path& state)> changed;
  } cases[] = {
      {"friends.json", proto::SUB_FRIEND_BLOCK, u32s({1002, 1}),
       [](const fs::path& state) {
         rules::friends::FriendStore store({.path = state / "friends.json", .save_delay = 0});
         return rules::friends::blocks(store, ZAREDIR, 1002);
       }},
      {"letters.json", rules::postbox::SUB_POST_REQUEST,
       u32s({static_cast<std::uint32_t>(rules::postbox::DELETE), static_cast<std::uint32_t>(letter), 0}),
       [&](const fs::path& state) {
         rules::postbox::Postbox box(state / "letters.json");
         return !box.letter(ZAREDIR, letter).has_value();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<devserver::Reply> out;
    {
      core::WriteFault full(rig.state.path() / c.file, ENOSPC);
      out = rig.send(proto::OP_WORLD, c.sub, c.body);
      EXPECT_EQ(told(out, server::serve::NOT_KEPT_LINE), 1u);
      EXPECT_FALSE(c.changed(Killed(rig.state.path()).copy.path()));
    }
    std::ostringstream err;
    ASSERT_EQ(devserver::flush_at_stop(rig.core, err), 0) << err.str();
    EXPECT_FALSE(c.changed(rig.state.path())) << "nothing refused is written later";
    // Served again once the folder takes writes: the same request is kept.
    out = rig.send(proto::OP_WORLD, c.sub, c.body);
    EXPECT_EQ(told(out, server::serve::NOT_KEPT_LINE), 0u);
    EXPECT_TRUE(c.changed(Killed(rig.state.path()).copy.path()));
  }
}

// The inventory the store holds for the development character of the rig's session.
core::Json stored_bag(devserver::ServerCore& core, const std::string& identity) {
  return core.call([&] { return core.characters().record(identity, ZAREDIR)->at("inventory"); });
}

// While the state folder takes no writes, every changing request is answered with the save
// failure, whatever its family: in its own refusal's text where it has one, else on System
// chat beside the refusal that lets its window go; the requests differ only in their frame.
// The first player whose own change met the failed write is told the System line too.
TEST(DevServerStores, WhileWritesFailEveryChangingRequestIsToldTheSaveFailure) {
  namespace ns = client::net::session;
  namespace rb = rules::bank;
  PlayRig rig(60);
  // Beside the general store's keeper, talking to him.
  constexpr std::uint32_t SHOPKEEPER = 9020;
  ASSERT_TRUE(devserver::place_dev_character(rig.core, ZAREDIR, 1, 680, 860));
  rig.enter(ZAREDIR);
  rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({SHOPKEEPER}));
  const std::string identity = rig.play.session().identity;
  const core::Json before = stored_bag(rig.core, identity);
  const auto from = static_cast<std::uint16_t>(std::stoi(before.begin().key()));
  const auto buy = [] {
    core::ByteWriter w;
    w.u16(1).u16(0);  // one of the shop's first goods
    return w.take();
  };
  core::WriteFault full(rig.state.path(), ENOSPC);
  // The purchase meets the full disk at its record: put back, and told so, with the System
  // line every player in play hears.
  std::vector<devserver::Reply> first = rig.send(ns::OP_SHOP, ns::SUB_BUY, buy());
  ASSERT_FALSE(rig.core.call([&] { return rig.core.characters().writable(); }));
  EXPECT_EQ(told(first, server::serve::NOT_KEPT_LINE), 1u);
  EXPECT_EQ(told(first, server::serve::NOT_SAVING_LINE), 1u) << "the one who met it first is told too";
  EXPECT_EQ(stored_bag(rig.core, identity), before);

  const struct Case {
    const char* name;
    std::uint16_t op, sub;
    core::Bytes body;
    std::uint16_t answer;  // the family's answer that lets its window go (0: none of its own)
  } cases[] = {
      {"a purchase", ns::OP_SHOP, ns::SUB_BUY, buy(), ns::SUB_BUY_RESULT},
      {"a move in the bag", ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, u16s({40, from}), ns::SUB_EQUIP_REFUSE},
      {"a sale", ns::OP_SHOP, ns::SUB_SELL, u16s({1, from}), ns::SUB_SELL_RESULT},
      {"a talk to an NPC", ns::OP_QUEST, ns::SUB_TALK, u32s({SHOPKEEPER}), 0},
      {"an ask to trade", ns::OP_WORLD, ns::SUB_TRADE_ASK, u32s({1002}), 0},
      {"the Vault's unlock", ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(rb::ACTION_UNLOCK),
       ns::SUB_BANK_STATE},
      {"a deposit in the Vault", ns::OP_STATUS, ns::SUB_BANK_REQUEST,
       rb::request_body(rb::ACTION_DEPOSIT, 10), ns::SUB_BANK_STATE},
      {"a withdrawal from the Vault", ns::OP_STATUS, ns::SUB_BANK_REQUEST,
       rb::request_body(rb::ACTION_WITHDRAW, 10), ns::SUB_BANK_STATE},
      {"the Guild Bank's unlock", ns::OP_STATUS, ns::SUB_BANK_REQUEST,
       rb::request_body(rb::ACTION_UNLOCK, 0, 0, {}, {}, true), ns::SUB_BANK_STATE},
      {"a deposit in the Guild Bank", ns::OP_STATUS, ns::SUB_BANK_REQUEST,
       rb::request_body(rb::ACTION_DEPOSIT, 10, 0, {}, {}, true), ns::SUB_BANK_STATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<devserver::Reply> out = rig.send(c.op, c.sub, c.body);
    EXPECT_EQ(told(out, server::serve::NOT_KEPT_LINE), 1u) << "one answer tells the save failure";
    if (c.answer != 0) {
      EXPECT_TRUE(std::ranges::any_of(out, [&](const devserver::Reply& r) { return r.subop == c.answer; }));
    }
    for (const std::string_view other :
         {sa::REFUSE_NOTHING_TO_BUY, sa::REFUSE_NOT_IN_BAG, sa::REFUSE_NOT_QUEST_ITEM})
      EXPECT_EQ(told(out, other), 0u) << other;
    EXPECT_EQ(told(out, server::serve::NOT_SAVING_LINE), 0u) << "told once";
  }
  EXPECT_EQ(stored_bag(rig.core, identity), before);
}

TEST(DevServerStores, AChangeWhoseRecordIsNotWrittenIsPutBackAndRefusedWhileReadsAreServed) {
  namespace ns = client::net::session;
  PlayRig rig(60);  // each change on the journal before its answer, the whole write much later
  rig.enter(ZAREDIR);
  const std::string identity = rig.play.session().identity;
  const core::Json before = stored_bag(rig.core, identity);
  ASSERT_FALSE(before.empty());
  const auto from = static_cast<std::uint16_t>(std::stoi(before.begin().key()));
  const auto has = [](const std::vector<devserver::Reply>& out, std::uint16_t sub) {
    return std::ranges::any_of(out, [&](const devserver::Reply& r) { return r.subop == sub; });
  };
  {
    core::WriteFault full(rig.state.path(), ENOSPC);
    // The first change meets the full disk at its record: put back, and answered as refused.
    std::vector<devserver::Reply> out = rig.send(ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, u16s({40, from}));
    EXPECT_TRUE(has(out, ns::SUB_EQUIP_REFUSE));
    EXPECT_FALSE(has(out, ns::SUB_INVENTORY));
    EXPECT_EQ(stored_bag(rig.core, identity), before);
    EXPECT_FALSE(rig.core.call([&] { return rig.core.characters().writable(); }));
    // The next change is refused before it is served; a look at the bag is served.
    out = rig.send(ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, u16s({41, from}));
    EXPECT_TRUE(has(out, ns::SUB_EQUIP_REFUSE));
    out = rig.send(ns::OP_STATUS, ns::SUB_INVENTORY);
    EXPECT_TRUE(has(out, ns::SUB_INVENTORY));
    EXPECT_EQ(stored_bag(rig.core, identity), before);
    // What a kill leaves now: the bag as it was.
    TempDir killed;
    fs::copy(rig.state.path(), killed.path(), fs::copy_options::recursive);
    devserver::ServerCore after(test_core(killed.path()));
    EXPECT_EQ(stored_bag(after, identity), before);
  }
  // Served again once the folder takes writes (the store tries by itself).
  for (int i = 0; i < 300 && !rig.core.call([&] { return rig.core.characters().writable(); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(stored_bag(rig.core, identity), before);
  const std::vector<devserver::Reply> out =
      rig.send(ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, u16s({40, from}));
  EXPECT_FALSE(has(out, ns::SUB_EQUIP_REFUSE));
  EXPECT_NE(stored_bag(rig.core, identity), before);
}

// What the store holds of the development character that a purchase or a Vault move changes.
core::Json stored_things(devserver::ServerCore& core, const std::string& identity) {
  return core.call([&] {
    const core::Json* c = core.characters().peek(identity, ZAREDIR);
    return core::Json{{"gold", c->value("gold", core::Json())},
                      {"inventory", c->value("inventory", core::Json())},
                      {"bank", c->value("bank", core::Json())}};
  });
}

// A request a player changes his things with, beside the NPC it needs, and its line's words.
struct Request {
  std::uint16_t op = 0, sub = 0;  // none when 0
  core::Bytes body;
};
struct PlayerChange {
  const char* name;
  std::uint32_t npc, x, y;
  Request opening;  // sent after the talk, while the disk takes writes
  Request change;
  std::string line;
};

std::vector<PlayerChange> player_changes() {
  namespace ns = client::net::session;
  namespace rb = rules::bank;
  core::ByteWriter one_good;
  one_good.u16(1).u16(0);  // one of the shop's first goods
  return {
      {"a purchase",
       9020,
       680,
       860,
       {},
       {ns::OP_SHOP, ns::SUB_BUY, one_good.take()},
       "character 1001 bought 1 x "},
      {"a deposit in the Vault",
       216,
       940,
       1050,
       {ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(rb::ACTION_UNLOCK, 216)},
       {ns::OP_STATUS, ns::SUB_BANK_REQUEST, rb::request_body(rb::ACTION_DEPOSIT, 1)},
       "bank_gold: id=1001 deposit 1 "},
  };
}

std::size_t lines_with(const fs::path& file, std::string_view words) {
  if (!fs::is_regular_file(file)) return 0;
  std::size_t n = 0;
  std::istringstream in(core::read_file(file));
  for (std::string l; std::getline(in, l);) n += holds(l, words) ? 1 : 0;
  return n;
}

// A Vault move is one piece of the loop's work too: when its pass's record cannot be written,
// the move is put back and its answer is the refusal with the save failure, not the Vault
// answered as done.
TEST(DevServerStores, AVaultMoveWhoseRecordIsNotWrittenIsPutBackAndRefused) {
  namespace ns = client::net::session;
  const PlayerChange deposit = player_changes()[1];
  PlayRig rig(60);
  ASSERT_TRUE(devserver::place_dev_character(rig.core, ZAREDIR, 1, deposit.x, deposit.y));
  rig.enter(ZAREDIR);
  rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({deposit.npc}));
  const auto again = [&](const Request& r) { return rig.send(r.op, r.sub, r.body); };
  const auto done = [](const std::vector<devserver::Reply>& out) {
    return std::ranges::any_of(out, [](const devserver::Reply& r) {
      if (r.subop != ns::SUB_BANK_STATE) return false;
      const auto st = rules::bank::parse_state(r.body);
      return st && st->code == rules::bank::CODE_OK;
    });
  };
  ASSERT_TRUE(done(again(deposit.opening))) << "the Vault opens";
  const std::string identity = rig.play.session().identity;
  const core::Json before = stored_things(rig.core, identity);
  {
    core::WriteFault full(rig.state.path(), ENOSPC);
    const std::vector<devserver::Reply> out = again(deposit.change);
    EXPECT_FALSE(done(out));
    EXPECT_EQ(told(out, server::serve::NOT_KEPT_LINE), 1u);
    EXPECT_EQ(stored_things(rig.core, identity), before);
    EXPECT_FALSE(rig.core.call([&] { return rig.core.characters().writable(); }));
    TempDir killed;
    fs::copy(rig.state.path(), killed.path(), fs::copy_options::recursive);
    devserver::ServerCore after(test_core(killed.path()));
    EXPECT_EQ(stored_things(after, identity), before) << "what a kill leaves holds nothing of it";
  }
  for (int i = 0; i < 300 && !rig.core.call([&] { return rig.core.characters().writable(); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(done(again(deposit.change))) << "served again once the folder takes writes";
  EXPECT_NE(stored_things(rig.core, identity), before);
}

// While the audit file cannot keep the lines of the changes (its disk is full, or it does not
// open), a change is refused as one whose store's write failed, with the same words, and the
// store holds nothing of it; once the file keeps lines again (the store tries by itself) the
// change is served and its line is in the file. A change let in while the file held room for
// its line is kept whole with its line: the room is held ahead of the lines, never behind.
TEST(DevServerStores, WhileTheAuditFileKeepsNoLinesAChangeIsRefusedWithTheFullDisksWords) {
  namespace ns = client::net::session;
  const struct Fault {
    const char* name;
    bool opens;  // the file opens at the start; its disk fills later
  } faults[] = {{"the audit file's disk fills", true}, {"the audit file does not open", false}};
  for (const Fault& fault : faults) {
    for (const PlayerChange& c : player_changes()) {
      SCOPED_TRACE(std::string(fault.name) + ", " + c.name);
      TempDir audit;
      const fs::path file = audit.path() / "audit.log";
      if (!fault.opens) fs::create_directories(file);  // a folder where the file would be
      core::log::audit_to_file(file, 0, 0);
      const struct Stop {
        ~Stop() { core::log::stop_audit_file(); }
      } stop;
      {
        PlayRig rig(60);
        ASSERT_TRUE(devserver::place_dev_character(rig.core, ZAREDIR, 1, c.x, c.y));
        rig.core.call([&] {
          const std::string identity =
              rig.core.characters().find_character_by_id(core::Json(ZAREDIR))->identity;
          rig.core.characters().edit(identity, ZAREDIR, [](core::Json& ch) {
            ch["gold"] = 100000;
            return true;
          });
        });
        rig.enter(ZAREDIR);
        const auto send = [&](const Request& r) { return rig.send(r.op, r.sub, r.body); };
        // The talk and the opening are changes too: refused while no line can be kept.
        const auto open_up = [&] {
          rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({c.npc}));
          if (c.opening.op != 0) send(c.opening);
        };
        open_up();
        const std::string identity = rig.play.session().identity;
        std::optional<core::WriteFault> full;
        std::size_t kept = 0;
        if (fault.opens) {
          ASSERT_EQ(told(send(c.change), server::serve::NOT_KEPT_LINE), 0u);
          ASSERT_EQ(lines_with(file, c.line), ++kept) << "the file takes lines";
          full.emplace(audit.path(), ENOSPC);
          // Let in while the file held room for its line: kept whole, its line with it.
          const core::Json before = stored_things(rig.core, identity);
          EXPECT_EQ(told(send(c.change), server::serve::NOT_KEPT_LINE), 0u);
          EXPECT_NE(stored_things(rig.core, identity), before);
          EXPECT_EQ(lines_with(file, c.line), ++kept);
        }
        const core::Json before = stored_things(rig.core, identity);
        for (int i = 0; i < 2; ++i) {
          const std::vector<devserver::Reply> out = send(c.change);
          EXPECT_EQ(told(out, server::serve::NOT_KEPT_LINE), 1u) << i;
        }
        EXPECT_FALSE(rig.core.call([&] { return rig.core.characters().writable(); }));
        EXPECT_EQ(stored_things(rig.core, identity), before);
        EXPECT_EQ(lines_with(file, c.line), kept) << "no line of a change refused";
        // Mended: the store finds it by itself, and serves the change again.
        full.reset();
        if (!fault.opens) fs::remove(file);
        for (int i = 0; i < 300 && !rig.core.call([&] { return rig.core.characters().writable(); }); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        open_up();
        EXPECT_EQ(told(send(c.change), server::serve::NOT_KEPT_LINE), 0u);
        EXPECT_NE(stored_things(rig.core, identity), before);
        EXPECT_EQ(lines_with(file, c.line), kept + 1);
      }
    }
  }
}

// The audit file and the development character before the shop (player_changes' purchase),
// with gold for many purchases, in the world and talking to its keeper.
struct ShopRig {
  explicit ShopRig(const fs::path& audit_file) {
    core::log::audit_to_file(audit_file, 0, 0);
    rig.emplace(60);
    const PlayerChange c = player_changes()[0];
    buy = c.change;
    line = c.line;
    EXPECT_TRUE(devserver::place_dev_character(rig->core, ZAREDIR, 1, c.x, c.y));
    rig->core.call([&] {
      const std::string who = rig->core.characters().find_character_by_id(core::Json(ZAREDIR))->identity;
      rig->core.characters().edit(who, ZAREDIR, [](core::Json& ch) {
        ch["gold"] = 100000;
        return true;
      });
    });
    rig->enter(ZAREDIR);
    identity = rig->play.session().identity;
    npc = c.npc;
    talk();
  }
  ~ShopRig() {
    rig.reset();
    core::log::stop_audit_file();
  }
  ShopRig(const ShopRig&) = delete;
  ShopRig& operator=(const ShopRig&) = delete;
  void talk() {
    namespace ns = client::net::session;
    rig->send(ns::OP_QUEST, ns::SUB_TALK, u32s({npc}));
  }
  // Whether the purchase was answered as done (else it was refused with the save failure).
  bool bought() {
    const std::vector<devserver::Reply> out = rig->send(buy.op, buy.sub, buy.body);
    const std::size_t refused = told(out, server::serve::NOT_KEPT_LINE);
    EXPECT_LE(refused, 1u);
    return refused == 0;
  }
  std::int64_t gold() { return stored_things(rig->core, identity)["gold"].get<std::int64_t>(); }
  bool writable() {
    return rig->core.call([&] { return rig->core.characters().writable(); });
  }
  void wait_writable() {
    for (int i = 0; i < 300 && !writable(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  std::optional<PlayRig> rig;
  Request buy;
  std::string line;
  std::string identity;
  std::uint32_t npc = 0;
};

// A burst of purchases whose audit file turns unwritable midway (`chattr +i`, where the
// system lets the test set it, and the tests' stand-in for it): every purchase answered as
// done is stored, and has its line in the file; every one refused is stored nowhere.
TEST(DevServerStores, APurchaseBurstWhoseAuditFileTurnsUnwritableStoresWhatItAnsweredDoneAlone) {
  for (const bool real : {true, false}) {
    SCOPED_TRACE(real ? "made immutable" : "the stand-in");
    TempDir audit;
    const fs::path file = audit.path() / "audit.log";
    ShopRig shop(file);
    const std::int64_t start = shop.gold();
    ASSERT_TRUE(shop.bought());
    const std::int64_t price = start - shop.gold();
    ASSERT_GT(price, 0);
    std::size_t done = 1, refused = 0;
    std::optional<Immutable> immutable;
    std::optional<core::WriteFault> unwritable;
    for (int i = 0; i < 40; ++i) {
      if (i == 15 && real) {
        immutable.emplace(file);
        if (!immutable->set) {
          std::cout << "the immutable flag cannot be set here; that case is left to the stand-in\n";
          break;
        }
      }
      if (i == 15 && !real) unwritable.emplace(audit.path(), EPERM);
      (shop.bought() ? done : refused) += 1;
    }
    if (real && !immutable->set) continue;
    EXPECT_GT(refused, 0u);
    EXPECT_EQ(static_cast<std::size_t>((start - shop.gold()) / price), done) << "stored as answered";
    EXPECT_EQ(lines_with(file, shop.line), done) << "each one answered as done has its line";
    EXPECT_FALSE(shop.writable());
    immutable.reset();
    unwritable.reset();
    shop.wait_writable();
    shop.talk();
    EXPECT_TRUE(shop.bought()) << "served again once the file takes lines";
    EXPECT_EQ(lines_with(file, shop.line), done + 1);
  }
}

// A burst of purchases whose disk fills midway, the audit file on it beside the state: the
// first purchase that meets it has its line kept (the file holds room ahead) and its record
// refused, so it is put back and its line is followed by its put-back line. Each purchase
// answered as done is stored and has its line; the file's purchase lines less its put-back
// lines are those.
TEST(DevServerStores, APurchaseBurstOnAFullDiskFollowsTheLineOfEachOnePutBackWithItsPutBackLine) {
  TempDir first;
  ShopRig shop(first.path() / "audit.log");
  const fs::path file = shop.rig->state.path() / "audit.log";
  core::log::audit_to_file(file, 0, 0);  // on the state's disk
  const std::int64_t start = shop.gold();
  ASSERT_TRUE(shop.bought());
  const std::int64_t price = start - shop.gold();
  ASSERT_GT(price, 0);
  std::size_t done = 1, refused = 0;
  {
    std::optional<core::WriteFault> full;
    for (int i = 0; i < 20; ++i) {
      if (i == 8) full.emplace(shop.rig->state.path(), ENOSPC);
      (shop.bought() ? done : refused) += 1;
    }
    EXPECT_GT(refused, 0u);
    EXPECT_FALSE(shop.writable());
    EXPECT_EQ(static_cast<std::size_t>((start - shop.gold()) / price), done) << "stored as answered";
    const std::size_t put_back = lines_with(file, server::accounts::PUT_BACK_WORDS);
    EXPECT_EQ(put_back, 1u) << core::read_file(file);
    EXPECT_EQ(lines_with(file, shop.line) - put_back, done) << core::read_file(file);
    TempDir killed;
    fs::copy(shop.rig->state.path(), killed.path(), fs::copy_options::recursive);
    devserver::ServerCore after(test_core(killed.path()));
    EXPECT_EQ(stored_things(after, shop.identity), stored_things(shop.rig->core, shop.identity))
        << "what a kill leaves holds nothing of the purchases put back";
  }
  shop.wait_writable();
  shop.talk();
  EXPECT_TRUE(shop.bought()) << "served again once the disk has room";
  EXPECT_EQ(lines_with(file, shop.line) - lines_with(file, server::accounts::PUT_BACK_WORDS), done + 1);
}

// The audit file removed, or a folder put in its place, while the server runs: the next
// change is refused (its line would be in no file a reader finds) and the log says why; once
// the path takes a file again the store finds it by itself and the change is served, its
// line in the new file.
TEST(DevServerStores, AnAuditFileRemovedOrReplacedByAFolderRefusesChangesUntilItsPathIsGood) {
  const struct Case {
    const char* name;
    bool folder;
  } cases[] = {{"removed", false}, {"replaced by a folder", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir audit;
    const fs::path file = audit.path() / "audit.log";
    ShopRig shop(file);
    ASSERT_TRUE(shop.bought());
    ASSERT_EQ(lines_with(file, shop.line), 1u);
    test::LogCapture log;
    fs::remove(file);
    if (c.folder) fs::create_directories(file);
    const std::int64_t before = shop.gold();
    EXPECT_FALSE(shop.bought());
    EXPECT_EQ(shop.gold(), before) << "the refused purchase stands nowhere";
    EXPECT_TRUE(log.contains("was removed or replaced"));
    EXPECT_TRUE(log.contains("the changes' lines cannot be kept"))
        << "the store names the audit file's fault";
    EXPECT_FALSE(log.contains("a full or failing disk?")) << "not the state folder's";
    EXPECT_FALSE(shop.writable());
    if (c.folder) {
      EXPECT_FALSE(shop.bought()) << "still refused while a folder stands there";
      fs::remove(file);
    }
    shop.wait_writable();
    shop.talk();
    EXPECT_TRUE(shop.bought());
    EXPECT_LT(shop.gold(), before);
    EXPECT_EQ(lines_with(file, shop.line), 1u) << "its line in the new file";
  }
}

// While the store takes no writes (here: an audit file that does not open), a player still
// enters the world, and is told why nothing he does is saved.
TEST(DevServerStores, WhileWritesAreHeldAPlayerEntersTheWorldAndIsToldWhy) {
  namespace ns = client::net::session;
  TempDir audit;
  const fs::path file = audit.path() / "audit.log";
  fs::create_directories(file);  // a folder where the file would be
  core::log::audit_to_file(file, 0, 0);
  const struct Stop {
    ~Stop() { core::log::stop_audit_file(); }
  } stop;
  PlayRig rig(60);
  ASSERT_FALSE(rig.core.call([&] { return rig.core.characters().writable(); }));
  const std::vector<devserver::Reply> entry = rig.enter(ZAREDIR);
  EXPECT_TRUE(std::ranges::any_of(entry, [](const devserver::Reply& r) {
    return r.opcode == ns::OP_WORLD && r.subop == ns::SUB_LOCATION_STATE;
  })) << "in the world";
  EXPECT_EQ(rig.play.stage(), devserver::Play::Stage::World);
  EXPECT_EQ(told(entry, server::serve::NOT_SAVING_LINE), 1u);
}

}  // namespace
}  // namespace ks2::test
