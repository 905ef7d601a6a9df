// Seeded random runs of every membership change against the store, checking after each
// step what must always hold: no character in two guilds, no guild without its head among
// its members, and the file reading back as the document held in memory.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "rules/common/rng.h"
#include "rules/guilds/characters.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;

// A small crowd, so random picks often meet characters that already applied, joined or lead.
constexpr std::int64_t PEOPLE = 24;

// A failed ASSERT leaves just this function, which is why the caller has to look at
// HasFatalFailure afterwards.
void check_invariants(GuildStore& store, const fs::path& path) {
  std::map<std::int64_t, std::int64_t> home;
  const std::vector<Guild> all = all_guilds(store);
  for (const Guild& g : all) {
    ASSERT_FALSE(g.members.empty()) << "guild " << g.id << " has no members";
    ASSERT_NE(g.member(g.leader.id), nullptr) << "guild " << g.id << " has no head among its members";
    for (const MemberEntry& m : g.members) {
      // emplace does not overwrite: on a second sighting fresh is false and the iterator shows the
      // guild seen first.
      const auto [it, fresh] = home.emplace(m.id, g.id);
      ASSERT_TRUE(fresh) << "character " << m.id << " is in guilds " << it->second << " and " << g.id;
    }
  }
  // A second store on the same path has to load the file itself, so a change that was made in
  // memory but not written shows up here.
  GuildStore again(Settings{path, 0.0, {.sync = false}});
  ASSERT_EQ(all_guilds(again), all) << "the file reads back as the cached document";
}

TEST(GuildLifecycle, RandomRunsKeepOneGuildPerCharacterAndAHeadPerGuild) {
  for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
    SCOPED_TRACE(seed);
    Guilds g;
    // The seed fixes the whole run, so a failure can be replayed from the seed in the trace.
    rng::Pcg64Source rng(seed);
    std::map<std::int64_t, std::optional<std::int64_t>>
        field;  // each character's own `guild`, as the caller keeps it
    const auto ch = [&](std::int64_t id) { return who(id, "P" + std::to_string(id), field[id]); };
    const auto some_guild = [&]() -> std::int64_t {
      const std::vector<Guild> all = all_guilds(*g);
      // With no guild left, id 1 stands in, and the application may simply be refused.
      return all.empty() ? 1 : all[static_cast<std::size_t>(rng.below(all.size()))].id;
    };
    for (int step = 0; step < 250; ++step) {
      const std::int64_t a = rng.randint(1, PEOPLE);
      const std::int64_t b = rng.randint(1, PEOPLE);
      switch (rng.below(8)) {
        case 0: {
          // The step number makes the name unique within a run, so no founding fails over a name
          // already taken.
          const Outcome o = found(*g, ch(a), "G" + std::to_string(step), rng, T0);
          if (o.ok()) field[a] = o.guild->id;
          break;
        }
        case 1:
        // Two of the eight draws apply, so that decisions find applicants more often.
        case 2:
          apply(*g, ch(a), some_guild(), T0);
          break;
        case 3: {
          // Drawn in its own statement because the order in which call arguments are evaluated is
          // not fixed; two draws inside the call could change the run between builds.
          const bool with_record = rng.below(2) == 0;
          const Outcome o =
              decide(*g, ch(a), b, rng.below(4) != 0, with_record ? std::optional(ch(b)) : std::nullopt);
          // A rejection succeeds as well, so the membership is checked before the character's own
          // record is updated.
          if (o.ok() && o.guild->member(b)) field[b] = o.guild->id;
          break;
        }
        case 4:
          if (quit(*g, ch(a)).ok()) field[a].reset();
          break;
        case 5:
          if (remove(*g, ch(a), b).ok()) field[b].reset();
          break;
        case 6:
          transfer(*g, ch(a), b);
          break;
        case 7:
          // A deletion comes up in about one step of 32, an eighth times a quarter.
          if (rng.below(4) == 0) {
            forget_character(*g, a);
            field[a].reset();
          } else {
            // The results are ignored: many of these moves are refused, and a refusal must keep
            // the invariants too.
            promote(*g, ch(a), b);
            demote(*g, ch(b), a);
          }
          break;
      }
      check_invariants(*g, g.path());
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace ks2::rules::guilds
