// The development server's stores against a damaged file and a disk that takes no writes:
// a store of players' things that does not read stops the start, naming the file and the
// place, unless the operator asks for it to be set aside; a stop that cannot write its
// stores says which and answers the exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "server/serve/world_jobs.h"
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
        "daily_blessings.json", "dragonballs.json", "pvp_board.json"}) {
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

// The inventory the store holds for the development character of the rig's session.
core::Json stored_bag(devserver::ServerCore& core, const std::string& identity) {
  return core.call([&] { return core.characters().record(identity, ZAREDIR)->at("inventory"); });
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

}  // namespace
}  // namespace ks2::test
