// A character store in a scratch folder, on a manual loop whose fake clock is also the
// store's monotonic clock, with plain figures for the bars so that a test can reckon them.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "core/files.h"
#include "core/json.h"
#include "server/accounts/store/store.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts::test_fixture {

// Health 1000 + 20 per level, mana 500 + 10 per level; a worn "armor" adds 100 health.
inline Maxima plain_char_stats(const Json& c) {
  const std::int64_t level = int_field(c, "level", 1);
  std::int64_t hp = 1000 + 20 * level;
  if (const Json* eq = field(c, "equipment"); eq && eq->contains("armor")) hp += 100;
  return {hp, 500 + 10 * level};
}
// A pet: health 300 + 10 per level, mana 100 + 1 per level.
inline Maxima plain_pet_stats(const Json& pet) {
  const std::int64_t level = int_field(pet, "level", 1);
  return {300 + 10 * level, 100 + level};
}

inline std::string identity(char c) {
  return std::string(136, c);
}

struct Rig {
  test::TempDir dir;
  ManualLoop loop{1000.0};
  std::set<std::string> gm_identities;
  // The store's random source (set before `open`); null: the thread's own.
  rules::rng::Source* rng = nullptr;
  std::unique_ptr<CharacterStore> store;

  explicit Rig(double save_delay = 3.0, bool open_now = true) {
    if (open_now) open(save_delay);
  }
  Settings settings(double save_delay = 3.0) {
    Settings s;
    s.path = path();
    s.save_delay = save_delay;
    s.write = {.sync = false};
    s.monotonic = [this] { return loop.clock().now(); };
    return s;
  }
  Services services() {
    return {.char_stats = plain_char_stats,
            .pet_stats = plain_pet_stats,
            .is_gm_identity = [this](std::string_view id) { return gm_identities.contains(std::string(id)); },
            .tripod_charges = [] { return std::int64_t{10}; },
            .rng = rng};
  }
  CharacterStore& open(double save_delay = 3.0) {
    store.reset();
    store = std::make_unique<CharacterStore>(settings(save_delay), loop, services());
    return *store;
  }
  CharacterStore& operator*() { return *store; }
  CharacterStore* operator->() { return store.get(); }
  fs::path path() const { return dir / "data" / "accounts.json"; }
  std::string text() const { return core::read_file(path()); }
  Json file() const { return core::parse_json(text()); }
  // Moves the fake clock and lets the writer finish what that queued.
  void advance(double seconds) {
    loop.advance(seconds);
    store->wait_for_writer();
    loop.run_posted();
  }
};

}  // namespace ks2::server::accounts::test_fixture
