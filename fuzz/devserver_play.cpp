// The development server's frame handler fed what a hostile client could send: bytes cut
// into frames by the server's own frame buffer (garbage ends the stream as it ends the
// connection), then frames as (u8 operation choice, u16 sub-operation, u16 body length,
// body) handed to one conversation, with the fight's waits run out between them. No
// crash, no hang, and every answer a frame the codec can build.
//
// Input: one byte picks how many leading bytes go through the frame buffer, then the
// frames. A small world (a guard offering the practice fight and a heal, a priest who
// weds, divorces, celebrates and enlists, one zone) and
// the stores (hashing at one iteration, so that a log-in costs nothing) live in a scratch
// folder made once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/net/session/consts.h"
#include "core/error.h"
#include "fuzz/frame_feed.h"
#include "fuzz/scratch.h"
#include "proto/qkframe.h"
#include "rules/npcsync.h"
#include "server/host/link.h"
#include "tools/devserver/play.h"

namespace {

namespace ds = ks2::devserver;
namespace ns = ks2::client::net::session;

ds::Shared& shared() {
  static ds::Shared* s = [] {
    const std::filesystem::path dir = fuzz_scratch() / "devserver";
    ks2::core::write_atomic(
        dir / "world" / "data" / "npcs.json",
        R"({"npcs": [{"id": 9002, "name": "Guard", "map": "Map001", "dialogue": {"nodes": {"post":
                                {"choices": [{"label": "Fight", "start_fight": 1}, {"label": "Heal", "heal": true}]}}}},
                               {"id": 320, "name": "Priest", "map": "Map001", "dialogue": {"nodes": {"desk":
                                {"choices": [{"label": "Wed", "marry": true}, {"label": "Part", "divorce": "mutual"},
                                             {"label": "Cheer", "celebrate": true}, {"label": "Enlist", "enlist": true}]}}}}]})",
        {.sync = false});
    ks2::core::write_atomic(dir / "world" / "data" / "stall.json",
                            R"({"items": [{"type": 7001, "qty": 2, "price": 5}]})", {.sync = false});
    ks2::core::write_atomic(dir / "world" / "map" / "Map001.map", "", {.sync = false});
    auto* world = new ds::DevWorld(dir / "world");
    auto* core =
        new ds::ServerCore(ds::CoreOptions{.state = dir / "state", .save_delay = 60, .iterations = 1});
    ds::open_dev_account(*core);
    // The core's threads stop before the program's statics go, never beside their teardown.
    static ds::ServerCore* held = core;
    std::atexit([] { delete held; });
    return new ds::Shared{*world, *core, std::chrono::milliseconds(1)};
  }();
  return *s;
}

// The operations the server serves, so that most frames reach a handler.
std::uint16_t op_of(std::uint8_t choice) {
  static constexpr std::uint16_t OPS[] = {
      ns::OP_HELLO,  ns::OP_LOGIN,  ns::OP_WORLD,  ns::OP_QUEST, ns::OP_STATUS_TABLE,
      ns::OP_STATUS, ns::OP_ACTION, ns::OP_VITALS, ns::OP_AUTH,  ks2::rules::npcsync::OP_CONTENT,
      ns::OP_SHOP};
  return choice < 200 ? OPS[choice % std::size(OPS)] : choice;
}

void check(const std::vector<ds::Reply>& replies) {
  for (const ds::Reply& r : replies) {
    if (r.body.size() > ks2::proto::MAX_BODY) std::abort();
    (void)ks2::proto::build(r.opcode, r.subop, r.body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  ds::Play play(shared());
  auto now = ds::Clock::now();
  // Raw bytes through the frame buffer first.
  const std::size_t raw = std::min<std::size_t>(data[0] % 64, size - 1);
  ks2::host::FrameBuffer buffer;
  try {
    for (const auto& f : buffer.feed({data + 1, raw})) check(play.handle(f, now));
  } catch (const ks2::core::DecodeError&) {
  }
  if (buffer.held() > ks2::proto::HEADER_LEN + ks2::proto::MAX_BODY) std::abort();
  // Then frames as chosen.
  for (const auto& f : frame_feed(data + raw, size - raw, op_of)) {
    check(play.handle(f, now));
    now += std::chrono::milliseconds(2);
    check(play.tick(now));
  }
  return 0;
}
