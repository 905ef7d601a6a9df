// A friend store in a scratch folder, written at every change unless told otherwise.
#pragma once

#include <memory>
#include <string>

#include "core/files.h"
#include "core/json.h"
#include "rules/friends/store.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::friends::test_fixture {

using core::Json;

// 2026-09-09 12:00 UTC, a plain day far from any clock change.
inline constexpr double T0 = 1788955200.0;

struct Friends {
  test::TempDir dir;
  std::unique_ptr<FriendStore> store;

  explicit Friends(const std::string& text = {}, double delay = 0.0, double hot = 0.0) {
    if (!text.empty()) dir.write("friends.json", text);
    open(delay, hot);
  }
  void open(double delay = 0.0, double hot = 0.0, core::AtomicWriteOptions write = {.sync = false}) {
    store.reset();
    store = std::make_unique<FriendStore>(Settings{path(), delay, hot, std::move(write)});
  }
  fs::path path() const { return dir / "friends.json"; }
  std::string bytes() const { return core::read_file(path()); }
  Json file() const { return core::parse_json(bytes()); }
  FriendStore& operator*() { return *store; }
  FriendStore* operator->() { return store.get(); }
};

}  // namespace ks2::rules::friends::test_fixture
