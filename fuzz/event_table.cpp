// The event table's reader over any text, and every rule that reads an entry over what it
// kept: each answers or throws the library's error, never anything else, and never hangs on
// huge counts, cycles or offsets.
#include <cstdint>
#include <string>

#include "core/error.h"
#include "fuzz/check.h"
#include "rules/events/bands.h"
#include "rules/events/calendar.h"
#include "rules/events/levels.h"
#include "rules/events/places.h"
#include "rules/events/rewards.h"

using namespace ks2;
using namespace ks2::rules;

namespace {

template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const core::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  events::Table table;
  try {
    table = events::parse_events(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const core::Error&) {
    return 0;
  }
  check(table.is_object());
  const double moment = 1'790'000'000.0;  // October 2026
  for (const auto& item : table.items()) {
    const core::Json& spec = item.value();
    check(spec.at("key") == item.key());
    guarded([&] {
      if (const auto w = events::window(spec, moment)) check(w->first <= moment && moment < w->second);
    });
    guarded([&] {
      if (const auto n = events::next_start(spec, moment)) check(*n > moment);
    });
    guarded([&] { check(events::respawn_seconds(spec) >= 60.0); });
    guarded([&] { (void)events::period_window(spec, moment); });
    guarded([&] { (void)events::levels(spec); });
    guarded([&] {
      for (const auto& t : events::towns(spec)) check(t.count.first <= t.count.second);
    });
    guarded([&] { (void)events::spread_groups(spec); });
    guarded([&] {
      const std::int64_t n = events::roll_count(spec);
      check(n >= 0 && n <= events::MAX_SPAWN_COUNT);
    });
    guarded([&] { (void)events::forms(spec); });
    guarded([&] { (void)events::band_for(spec, 50); });
    guarded([&] { (void)events::scaled_rewards(spec, core::Json{{"level", 50}}); });
    guarded([&] { (void)events::announce_before(spec); });
    guarded([&] { (void)events::min_level(spec); });
  }
  return 0;
}
