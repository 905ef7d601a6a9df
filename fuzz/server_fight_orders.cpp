// A fight driven by outside bytes: action frames of any words from any character id, round
// and pause acknowledgements of any numbers, dropped connections, escapes, pauses, and
// swings between any two units. Nothing crashes; a refused or unfiled frame changes no
// order, a filed one is its first eight words, HP never goes below 0, every gate holds
// after the acknowledgement clock gives up, and the records always write.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "fuzz/reader.h"
#include "server/combat/battle.h"
#include "tests/support/battle_services.h"
#include "tests/support/combat_probe.h"

namespace {

namespace combat = ks2::server::combat;
using ks2::core::Json;

}  // namespace

// Sets up a fixed fight of two members, a pet and two monsters, then plays the input as a script:
// one byte picks the operation, one the character, and the operation takes what further bytes it
// needs. The battle carries over from step to step, so operations meet whatever state the earlier
// ones left, such as a frame filed after its member fled.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ks2::test::PlainBattleServices services = [] {
    ks2::test::PlainBattleServices s;
    s.character.level = 10;
    s.character.max_hp = 300;
    s.character.max_mp = 40;
    s.character.atk = 50;
    s.character.spd = 20;
    s.pet.max_hp = 200;
    s.pet.max_mp = 20;
    s.pet.atk = 30;
    s.pet.spd = 15;
    s.flat_gaps = true;
    return s;
  }();
  // The seed is the input's length, so the dice take no bytes from the script and the same input
  // gets the same seed.
  ks2::rules::rng::Pcg64Source rng(size);
  combat::BattleSetup setup;
  setup.identity_hex = "aa";
  setup.character = {{"id", 1}, {"name", "Hero"}, {"class", 0}};
  setup.pet = Json{{"uid", 9}, {"name", "Pup"}, {"species", 1}, {"level", 5}};
  setup.others = {{"bb", {{"id", 2}, {"name", "Mate"}, {"class", 0}}, std::nullopt}};
  setup.monsters = {{{"id", 1}, {"name", "Wolf"}, {"hp", 90}, {"atk", 20}, {"spd", 5}, {"file", 3}},
                    {{"id", 2}, {"name", "Bat"}, {"hp", 60}, {"atk", 15}, {"spd", 9}, {"file", 4}}};
  combat::Battle b(services, rng, setup);
  for (const auto& m : b.members()) b.windows().seat(m->char_id, std::make_shared<combat::ConnView>());
  b.windows().admit(7, combat::Watcher(std::make_shared<combat::ConnView>(), "cc", {{"id", 7}}, 5));
  std::vector<combat::Unit*> units = b.allies();
  for (combat::Unit* u : b.enemies()) units.push_back(u);
  // The modulo turns any byte into a valid index; the list was filled once above and must not be
  // empty.
  auto unit = [&](std::uint8_t k) { return units[k % units.size()]; };
  std::vector<combat::EventRecord> events;

  FuzzBytes in{data, size};
  // A step takes at least one byte, and 256 steps cap a long input. A step begun on the last byte
  // still finishes, as the reader hands out zeros.
  for (int step = 0; step < 256 && in.n > 0; ++step) {
    const std::uint8_t op = in.u8();
    const std::int64_t who = in.u8() % 9;  // 1 and 2 fight, 7 watches, the rest are strangers
    switch (op % 10) {
      case 0: {
        // Gives 0 to 11 words, so frames come shorter than an order, exactly as long, and longer.
        std::vector<std::uint32_t> words(in.u8() % 12);
        for (auto& w : words) w = in.u32();
        combat::Member* m = b.member_for(who);
        // Copies, not references, so the comparison after file_action sees the old orders. A
        // stranger has no member and gets two empty orders.
        const auto before =
            m ? std::make_pair(m->order, m->latest)
              : std::make_pair(std::optional<combat::Order>{}, std::optional<combat::Order>{});
        const combat::Filing f = b.file_action(who, words, in.u8() & 1);
        if (!f.filed) check(!m || std::make_pair(m->order, m->latest) == before);
        if (f.filed) check(m->latest == combat::order_of(words) && !probe(b).check_rows(*m->latest));
        break;
      }
      case 1:
        (void)b.ack_pause(who, static_cast<std::int32_t>(in.u32()), static_cast<std::int32_t>(in.u32()));
        break;
      case 2:
        (void)b.ack_round(who, static_cast<std::int32_t>(in.u32()));
        break;
      case 3:
        if (combat::Member* m = b.member_for(who)) b.go_away(*m);
        break;
      case 4:
        if (combat::Member* m = b.member_for(who)) check(b.flee(*m).size() == 40);
        break;
      // Opens a round by hand instead of through the battle's own round start: the queue is lined
      // up first, then paused on some unit, then moved to a new segment, which gives later pause
      // acknowledgements something to match.
      case 5: {
        probe(b).round() += 1;
        probe(b).round_state().line_up(units);
        probe(b).round_state().pause(unit(in.u8()));
        probe(b).round_state().next_segment();
        break;
      }
      // Whoever the round waits on is let go before the round is closed.
      case 6:
        b.release(b.round_state().waiting());
        probe(b).round_state().close();
        break;
      case 7:
        (void)probe(b)._attack_event(*unit(in.u8()), *unit(in.u8()), (in.u8() & 1) ? &events : nullptr);
        break;
      case 8:
        probe(b)._set_stance(*unit(in.u8()), in.u8() % 11, in.u32());
        break;
      case 9: {
        (void)b.give_up_acks();
        check(b.all_played() && b.end_waiting().empty());
        break;
      }
    }
    // Checked after each step, so a failure points at the operation just run.
    for (combat::Unit* u : units) check(u->hp >= 0);
    check(b.ready() == b.waiting_on().empty());
  }
  try {
    (void)b.start_body();
    (void)b.start_body(true);
    (void)b.join_body();
    (void)b.watchers_body();
  } catch (const std::exception&) {
    // The bodies are built from whatever state the script left, and an exception while building
    // them counts as a failure.
    check(false);
  }
  return 0;
}
