// A development server's state without a socket, for the keepers' tests: the stores on a
// folder of the test's own (started again to stand for a restart), the development world's
// tables read by the rules, and one conversation of the development account entered as a
// character, its answers read back through the client's own session.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/json.h"
#include "rules/common/data_dir.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/play.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver::test_rig {

struct StoredWorld {
  StoredWorld() : before(rules::data_dir::get()) {
    rules::data_dir::set(test::world() / "data");
    start();
  }
  ~StoredWorld() { rules::data_dir::set(before); }
  StoredWorld(const StoredWorld&) = delete;
  StoredWorld& operator=(const StoredWorld&) = delete;
  // The server stops (the stores saved and let go) and starts again on the same folder.
  void start() {
    shared.reset();
    core.reset();
    core = std::make_unique<ServerCore>(test::test_core(state.path()));
    open_dev_account(*core);
    shared = std::make_unique<Shared>(Shared{w, *core, std::chrono::milliseconds(300)});
  }
  StoredCharacter stored(std::uint32_t id) {
    return core->call([&] {
      const auto found = core->characters().find_character_by_id(core::Json(id));
      return found ? StoredCharacter{found->identity, id} : StoredCharacter{};
    });
  }
  // `f(store)` on the loop's thread, as another connection's change.
  template <class F>
  auto edit(F&& f) {
    return core->call([&] { return f(core->characters()); });
  }
  std::filesystem::path before;
  test::TempDir state;
  DevWorld w{test::world()};
  std::unique_ptr<ServerCore> core;
  std::unique_ptr<Shared> shared;
};

// One conversation: logged in as a development account (the first by default), entered
// as `id`.
struct StoredPlay {
  StoredPlay(Shared& shared, std::uint32_t id, std::string_view account = DEV_ACCOUNT) : play(shared) {
    test::enter_dev_character(
        id, [this](std::uint16_t op, std::uint16_t sub, core::Bytes body) { send(op, sub, std::move(body)); },
        account);
  }
  std::vector<Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    auto out = play.handle(test::frame(op, sub, std::move(body)), Clock::now());
    for (const Reply& r : out) o.feed(r.opcode, r.subop, r.body);
    return out;
  }
  Play play;
  test::OfflineSession o;
};

inline constexpr std::uint32_t ZAREDIR = 1001;
inline constexpr std::uint32_t ORRIN = 1011;  // the second development account's

}  // namespace ks2::devserver::test_rig
