// The round playback from any fight entries: rounds of random events (commands, flags,
// figures and unit ids, known or not), ends, joins and unit notices, played for many
// frames of random lengths. Every round reaches the scene as the session reads it off the
// wire: its body is written out (a count that sometimes promises more events than the
// body holds) and read back by the session's reader of round frames, which must answer
// the very round written, or the whole events with no trailer for a cut body. Nothing
// crashes or throws, and the queue drains.
//
// Only the playback runs for each input: its feed, its queue and every phase an event
// steps through, the end hold and the way out. The art namespace is an empty pack
// namespace, so every sheet a fighter, the portrait or the background asks for is missed
// in memory and never looked for on disk: the fighters stand as placeholder figures. The
// field is a few pixels, since the playback reads its size only to aim the camera and
// seat spectators; the only picture an input draws is the field's last one, into that
// field, when the fight ends (the exit waits for it). The interface art and its fonts are
// read once, by a first scene, and every input's scene copies them and opens without the
// entry dissolve (no first picture): an input's scene starts as a fresh one does.
#include <SDL.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/assets/decoders.h"
#include "client/assets/vfs.h"
#include "client/net/session/bodies.h"
#include "client/world/battle/scene.h"
#include "core/bytes.h"
#include "fuzz/check.h"
#include "fuzz/scratch.h"

using namespace ks2::client;
namespace nss = net::session;

namespace {

// Reads the input front to back; past its end every read is 0.
struct Bytes {
  const std::uint8_t* p;
  std::size_t n;
  std::size_t at = 0;
  bool more() const { return at < n; }
  std::uint8_t u8() { return at < n ? p[at++] : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | u8();
    return v;
  }
};

constexpr std::uint32_t IDS[] = {77, 5, 900, 901, 800, 801, 6, 4242, 0};

nss::FightMember member(std::uint32_t id, std::uint32_t slot, std::uint32_t type) {
  nss::FightMember m;
  m.id = id;
  m.slot = slot;
  m.type = type;
  m.file = 404;  // the empty art namespace holds no sheet: placeholder figures
  m.hp = m.max_hp = 30;
  m.speed = 1;
  m.name = "u" + std::to_string(id);
  return m;
}

std::uint32_t some_id(Bytes& in) {
  const std::uint8_t b = in.u8();
  return b < 240 ? IDS[b % std::size(IDS)] : in.u32();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each input's scene copies the interface art (the bar and its backing panel are a few
  // hundred KiB): the memory stays with the process instead of going back to the system
  // and faulting in again, page by page, for the next input.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static assets::loader::AssetStore store{
      assets::vfs::ArtPath(assets::vfs::PackNode(assets::vfs::PackFS::empty(fuzz_scratch() / "art"))),
      assets::sheet_and_cursor_decoders()};
  static const gfx::Size field{8, 6};
  static const gfx::Surface world = gfx::make_surface(field, false);
  static const std::vector<nss::FightMember> members{member(77, 0, 0),   member(5, 1, 2),
                                                     member(900, 10, 1), member(901, 11, 1),
                                                     member(800, 13, 0), member(801, 15, 2)};
  static const screens::PlayCharacter me{.id = 77};
  static const world::battle::BattleHost reading = [] {
    world::battle::BattleHost h;
    h.assets = &store;
    h.field_size = field;
    return h;
  }();
  static const world::battle::BattleScene art(reading, me, 0, members, world.get());
  world::battle::BattleHost host = reading;
  host.art_from = &art;
  host.entry_dissolve = false;
  world::battle::BattleScene s(host, me, 0, members, world.get());
  s.exit_pick = [](std::size_t n) { return n - 1; };
  s.playback().advance(world::battle::ScenePhase::Run);
  s.orders().set_committed(true);

  Bytes in{data, size};
  std::size_t total = 0;
  std::uint32_t round = 0;
  while (in.more() && total < 2000) {
    nss::FightEntry e;
    const std::uint8_t kind = in.u8() % 5;
    if (kind == 0 || kind == 4) {
      nss::RoundFrame sent;
      sent.round = (in.u8() & 1) ? ++round : in.u32();
      const std::uint8_t c = in.u8();
      const std::size_t count = c % 40;
      const bool cut = c >= 240;  // the count promises one event more than the body holds
      for (std::size_t i = 0; i < count; ++i) {
        nss::FightEvent ev;
        ev.src = some_id(in);
        ev.tgt = some_id(in);
        ev.cmd = in.u8() % 13;
        ev.damage = static_cast<std::int32_t>(in.u32());
        ev.flags = in.u32();
        ev.tgt_hp = static_cast<std::int32_t>(in.u32());
        ev.skill = in.u8();
        ev.status = in.u8() % 16;
        ev.status_rounds = in.u8() % 4;
        sent.events.push_back(ev);
      }
      total += count;
      sent.phase = in.u8() & 1;
      sent.unit = some_id(in);
      sent.seq = in.u8();
      ks2::core::ByteWriter body;
      body.u32(sent.round).u32(static_cast<std::uint32_t>(count + (cut ? 1 : 0)));
      for (const nss::FightEvent& ev : sent.events) {
        body.u32(ev.src).u32(ev.tgt).u32(ev.cmd).i32(ev.damage).u32(ev.flags).i32(ev.tgt_hp).u32(ev.skill);
        body.u16(ev.status).u16(ev.status_rounds);
      }
      body.u32(sent.phase).u32(sent.unit).u32(sent.seq);
      e.kind = nss::FightKind::Round;
      e.round = nss::parse_fight_round(body.data());
      if (cut) sent.phase = sent.unit = sent.seq = 0;  // a cut body reads as a complete round
      check(e.round == sent);
    } else if (kind == 1) {
      ks2::core::ByteWriter body;
      body.u32(in.u8() % 4).zeros(24);
      e.kind = nss::FightKind::End;
      e.end = nss::parse_fight_end(body.data());
    } else if (kind == 2) {
      e.kind = nss::FightKind::Join;
      e.members.members = {member(some_id(in), in.u8() % 24, in.u8() % 3)};
    } else {
      e.kind = in.u8() & 1 ? nss::FightKind::Away : nss::FightKind::Face;
      e.unit = {some_id(in), in.u8()};
    }
    s.feed(e);
    const int frames = in.u8() % 8;
    for (int f = 0; f < frames; ++f) s.update((in.u8() % 64) / 100.0);
  }
  // Played out, the queue drains: the fight ends or waits for the next round.
  for (int f = 0; f < 20000 && (s.playback().event() || !s.playback().events().empty()); ++f) s.update(0.5);
  check(s.playback().state() != world::battle::ScenePhase::Run ||
        (s.playback().events().empty() && !s.playback().event()));
  return 0;
}
