// Whole rounds of a small fight driven by outside bytes: any orders on both rows, any
// statuses with any counts and figures laid on any unit, per-unit windows paused and
// released, captures that take a monster off the field mid-round. Nothing crashes, every
// round ends within one pass of its queue, HP stays within 0 and the bar, mana never goes
// below 0, and every frame is a whole number of events with its trailer.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "fuzz/check.h"
#include "fuzz/reader.h"
#include "rules/skills/skills.h"
#include "server/combat/battle.h"
#include "tests/support/battle_services.h"
#include "tests/support/combat_probe.h"

namespace {

namespace combat = ks2::server::combat;
namespace sk = ks2::rules::skills;
using ks2::core::Json;

// Every kind, side and fill, so that casts reach every path.
const char* const SKILLS = R"({"skills": [
  {"id": 1, "kind": "damage", "rank": 2, "element": "fire"},
  {"id": 2, "kind": "damage", "rank": 1, "element": "physical"},
  {"id": 3, "kind": "heal", "target": "ally", "fill": "low_hp", "rank": 2},
  {"id": 4, "kind": "cleanse", "target": "ally", "fill": "afflicted", "cleanses": 1, "rank": 4},
  {"id": 5, "kind": "drain", "rank": 1},
  {"id": 6, "kind": "disable", "rank": 2, "status": {"id": 4, "behaviour": "suppress", "rounds": 2}},
  {"id": 7, "kind": "doom", "status": {"id": 11, "behaviour": "doom"}},
  {"id": 8, "kind": "debuff", "element": "Poison", "status": {"id": 1, "behaviour": "dot", "rounds": 3}},
  {"id": 9, "kind": "buff", "target": "self", "status": {"id": 6, "behaviour": "atk_mod", "rounds": 2, "magnitude": 10}},
  {"id": 10, "kind": "debuff", "status": {"id": 2, "behaviour": "mp_drain", "rounds": 2}},
  {"id": 11, "kind": "debuff", "status": {"id": 5, "behaviour": "suppress", "rounds": 3}},
  {"id": 12, "kind": "debuff", "rank": 4, "status": {"id": 3, "behaviour": "confuse", "rounds": 2}},
  {"id": 13, "kind": "buff", "target": "ally", "fill": "attack", "status": {"id": 9, "behaviour": "reflect_phys", "rounds": 2, "magnitude": 50}}
]})";

// Picked by kind % 11 while the status id is kind % 14, so ids and behaviours come in pairs that
// the skill list does not have: kind 13 gives id 13 with "atk_mod".
const char* const BEHAVIOURS[] = {"dot",           "mp_drain", "atk_mod", "spd_mod",
                                  "def_mod",       "suppress", "confuse", "reflect_phys",
                                  "reflect_magic", "doom",     "stance"};

// Catches what it is thrown at every other time, as a capture that lands would.
struct Hooks final : combat::TurnHooks {
  // Mutable because capture is const and the hooks are used through a const object.
  mutable int n = 0;
  combat::EventRecord capture(combat::Battle& b, combat::Unit& tgt, combat::Member* m,
                              combat::Unit& actor) const override {
    // Odd calls catch, even calls go to the default: the first capture lands, the second is left
    // to TurnHooks.
    if (++n % 2 == 0) return TurnHooks::capture(b, tgt, m, actor);
    // Only the pointer leaves the row. The unit itself must stay alive, since the target's own
    // list still reads its HP after the round.
    std::erase(probe(b)._monsters(), &tgt);
    probe(b).captured().push_back(tgt.id);
    return combat::BattleSteps::_event(actor, tgt, combat::CMD_CAPTURE, 0, combat::FLAG_CAPTURED);
  }
};

// A frame is 8 bytes of head, `count` event records and a 12-byte trailer, so 20 bytes is the
// least and means no events. The count is the little-endian word at offset 4: bytes 2, 1, 0, 0
// there mean 258 events. The top byte is widened before its shift, because 24 places could
// overflow a signed int.
bool whole_frame(const ks2::core::Bytes& f) {
  if (f.size() < 20) return false;
  const std::uint32_t count = f[4] | f[5] << 8 | f[6] << 16 | std::uint32_t{f[7]} << 24;
  return f.size() == 8 + std::size_t{count} * combat::EVENT_RECORD + 12;
}

}  // namespace

// The fuzzer calls this once before the first input, so the skill file and the variable naming it
// are in place before any battle is built. The process id in the folder name keeps parallel runs
// from sharing or deleting each other's file.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ks2_fuzz_rounds_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string text = SKILLS;
  ks2::core::write_atomic(dir / "skills.json", text);
  ::setenv("KS2_SKILLS_PATH", (dir / "skills.json").c_str(), 1);
  // Static because atexit takes a plain function, which cannot capture. It is built before the
  // handler is registered, so at exit the handler runs before the path is destroyed.
  static const std::filesystem::path scratch = dir;
  std::atexit([] {
    // The error code form does not throw on a file system error; an exception leaving an exit
    // handler would end the process.
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ks2::test::PlainBattleServices services = [] {
    ks2::test::PlainBattleServices s;
    s.character.level = 10;
    s.character.max_hp = 300;
    s.character.max_mp = 400;
    s.character.atk = 50;
    s.character.spd = 20;
    s.pet.max_hp = 200;
    s.pet.max_mp = 100;
    s.pet.atk = 30;
    s.pet.spd = 15;
    return s;
  }();
  static const Hooks hooks;
  FuzzBytes in{data, size};
  // The first four bytes seed the dice; the next two choose a wild fight and countdowns, and the
  // rest drive the rounds.
  ks2::rules::rng::Pcg64Source rng(in.u32());
  combat::BattleSetup setup;
  setup.identity_hex = "aa";
  setup.character = {{"id", 1}, {"name", "Hero"}, {"class", 0}};
  setup.pet = Json{{"uid", 9}, {"name", "Pup"}, {"species", 1}, {"level", 5}};
  setup.others = {{"bb", {{"id", 2}, {"name", "Mate"}, {"class", 0}}, Json{{"uid", 8}, {"name", "Kit"}}}};
  setup.wild = (in.u8() & 1) != 0;
  for (int i = 0; i < 3; ++i) {
    Json m{{"id", i + 1},
           {"name", "Wolf"},
           {"hp", 150 + 40 * i},
           {"atk", 20},
           {"spd", 5 + 4 * i},
           {"file", 3},
           {"skills", Json::array({1, 3, 6, 8, 10, 12})},
           {"skill_chance", 0.5}};
    // Only the middle monster has weights, one zero and one negative, so the skill choice meets
    // both kinds beside monsters that have none.
    if (i == 1) m["skill_weights"] = {{"1", 0}, {"3", -2}};
    setup.monsters.push_back(m);
  }
  combat::Battle b(services, rng, setup);
  b.set_hooks(&hooks);
  b.mark({.countdowns = (in.u8() & 1) != 0});
  std::vector<combat::Unit*> units = b.allies();
  for (combat::Unit* u : b.enemies()) units.push_back(u);
  for (const auto& m : b.members()) {
    m->unit->skills = {{1, 3}, {2, 5}, {3, 10}, {4, 2},  {5, 7},  {6, 4}, {7, 10},
                       {8, 1}, {9, 6}, {10, 2}, {11, 9}, {12, 3}, {13, 1}};
    if (m->pet) m->pet->skills = m->unit->skills;
  }
  // Mixes in bad targets: one value of k in eight gives 0, one gives an id that is not taken from
  // the list, and the rest give a real unit. With seven units, k = 10 gives units[3].
  auto target = [&](std::uint8_t k) -> std::uint32_t {
    if (k % 8 == 0) return 0;
    if (k % 8 == 1) return 0x12345;
    return units[k % units.size()]->id;
  };

  for (int round = 0; round < 40 && in.n > 0; ++round) {
    // Statuses laid anywhere, with any count and figure.
    for (int k = in.u8() % 4; k > 0; --k) {
      combat::Unit* u = units[in.u8() % units.size()];
      const std::uint8_t kind = in.u8();
      // The count and the figure are any signed 32-bit numbers, negative and extreme ones
      // included.
      u->apply(combat::Status{.id = kind % 14,
                              .behaviour = BEHAVIOURS[kind % std::size(BEHAVIOURS)],
                              .rounds = static_cast<std::int32_t>(in.u32()),
                              .magnitude = static_cast<std::int32_t>(in.u32()),
                              .skill_id = in.u8()});
    }
    for (const auto& m : b.members()) {
      if (m->out()) continue;
      const std::uint8_t c = in.u8();
      // A braced list is evaluated left to right, so each word's byte is fixed. The first byte
      // does double duty: c = 0x61 gives command 9 (97 % 11), and its bits 0x40 and 0x20 are used
      // below.
      combat::Order o{c % 11u,       target(in.u8()), in.u8() % 11u, target(in.u8()),
                      in.u8() % 15u, in.u8() % 15u,   in.u8() % 4u,  in.u8() % 4u};
      // Fleeing needs the top bit too, otherwise more fights would end before their later rounds.
      if (o[combat::O_CMD] == combat::CMD_FLEE && (c & 0x80) == 0) o[combat::O_CMD] = combat::CMD_ATTACK;
      (void)b.file_action(m->char_id, o, (c & 0x40) != 0);
      if (c & 0x20) b.windows().seat(m->char_id, std::make_shared<combat::ConnView>());
      if (o[combat::O_CMD] == combat::CMD_FLEE) (void)b.flee(*m);
    }
    b.begin_round();
    // Taken before the first continue_round, while the queue is still whole; the limits on the
    // loop below rest on it.
    const std::size_t queued = b.round_state().turn_queue()->size();
    combat::RoundStep step = b.continue_round();
    std::size_t calls = 1;
    // Each pass answers one paused window. With 7 units queued, release is forced from the 15th
    // call on, and the round must be over by the 24th. It is forced as well once the input is used
    // up, because the reader then gives only zeros, which alone would never release.
    while (step.waiting != nullptr) {
      check(whole_frame(step.frame) && step.end == 0);
      // A window that never answers is let go once the round has asked twice per unit.
      if ((in.u8() & 3) != 0 || in.n == 0 || calls > 2 * queued) b.release(step.waiting);
      // About one byte in eight drops the connection of the member whose window is waited on, even
      // if it was just released. Zeros from a spent input never do.
      if ((in.u8() & 7) == 1) {
        if (combat::Member* m = probe(b)._member_of(step.waiting)) b.go_away(*m);
      }
      step = b.continue_round();
      check(++calls <= 3 * queued + 3);
    }
    check(whole_frame(step.frame) && !b.in_round());
    // Covers captured monsters too, since `units` was filled before the first round.
    for (combat::Unit* u : units) check(u->hp >= 0 && u->hp <= u->max_hp && u->mp >= 0);
    if (step.end != 0) break;
  }
  return 0;
}
