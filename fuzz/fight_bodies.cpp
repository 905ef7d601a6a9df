// The fight's bodies as the client reads them (rules/fight_wire.h) over arbitrary bytes:
// the fighters and round readers never throw and read no more records than the body holds,
// the end's throws only a DecodeError under its base, and what each reads builds again
// into a body that reads the same.
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "proto/fight.h"
#include "rules/fight_wire.h"

using namespace ks2;
namespace rf = ks2::rules::fight;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const rf::Fighters fighters = rf::read_fighters(body);
  check(size >= rf::FIGHTERS_HEAD || fighters == rf::Fighters{});
  check(fighters.fighters.size() * proto::FIGHT_MEMBER_RECORD <= size);
  std::vector<core::Bytes> records;
  for (const rf::Fighter& f : fighters.fighters) {
    check(core::text::valid_utf8(f.name));
    records.push_back(rf::fighter_record(f));
    check(records.back().size() == proto::FIGHT_MEMBER_RECORD);
  }
  const rf::Fighters again = rf::read_fighters(core::ByteView(rf::fighters_body(fighters.head, records)));
  check(again.head == fighters.head && again.fighters.size() == fighters.fighters.size());

  const rf::Round round = rf::read_round(body);
  check(round.events.size() * proto::FIGHT_EVENT_RECORD <= size);
  std::vector<rf::EventRecord> events;
  for (const rf::Event& e : round.events) events.push_back(rf::event_record(e));
  check(rf::read_round(core::ByteView(
            rf::round_body(round.round, events, round.phase, round.unit, round.seq))) == round);

  try {
    const rf::End end = rf::read_end(body);
    check(size >= proto::FIGHT_END_BASE);
    const rf::End back = rf::read_end(core::ByteView(rf::end_body(end)));
    check(back.mode == end.mode && back.exp == end.exp && back.level == end.level && back.hp == end.hp &&
          back.pet.value_or(rf::PetOutcome{}) == end.pet.value_or(rf::PetOutcome{}) &&
          back.gold == end.gold && back.talent == end.talent);
  } catch (const core::DecodeError&) {
    check(size < proto::FIGHT_END_BASE);
  }
  return 0;
}
