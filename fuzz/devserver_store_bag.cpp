// The development server's stored character fed what a hostile client could send: bag,
// shop and Vault requests of any body, answered through the request layer's rows by the
// store operations on one stored character. No crash, no hang, every answer a frame the
// codec can build, and the stored bag never holds a slot outside the bag nor a stack of no
// count.
//
// Input: frames as (u8 operation choice, u16 sub-operation, u16 body length, body) after a
// first byte that is not read. The stores (hashing at one iteration) live in a scratch
// folder made once; the character is given its starting kit afresh at the start of each
// input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/net/session/consts.h"
#include "core/error.h"
#include "fuzz/frame_feed.h"
#include "fuzz/scratch.h"
#include "proto/qkframe.h"
#include "server/accounts/character/lifecycle.h"
#include "server/serve/router.h"
#include "tools/devserver/play.h"
#include "tools/devserver/store_bag.h"

namespace {

namespace ds = ks2::devserver;
namespace ns = ks2::client::net::session;

struct Rig {
  ds::ServerCore* core = nullptr;
  ds::StoredCharacter who;
  ds::StartingKit kit = ds::dev_starting_kit();
};

Rig& rig() {
  static Rig* r = [] {
    auto* out = new Rig;
    out->core = new ds::ServerCore(
        ds::CoreOptions{.state = fuzz_scratch() / "devserver_store_bag", .save_delay = 60, .iterations = 1});
    out->who = out->core->call([&] {
      const std::string identity(64, 'f');
      const auto made =
          ks2::server::accounts::create_character(out->core->characters(), identity, "Fuzz", 0, 0);
      return ds::StoredCharacter{identity, made["id"].get<std::int64_t>()};
    });
    // The core's threads stop before the program's statics go, never beside their teardown.
    static ds::ServerCore* held = out->core;
    std::atexit([] { delete held; });
    return out;
  }();
  return *r;
}

void check(const std::vector<ks2::server::serve::Answer>& answers) {
  for (const auto& a : answers) {
    if (a.body.size() > ks2::proto::MAX_BODY) std::abort();
    (void)ks2::proto::build(a.op, a.sub, a.body);
  }
}

std::uint16_t op_of(std::uint8_t choice) {
  static constexpr std::uint16_t OPS[] = {ns::OP_STATUS, ns::OP_SHOP};
  return OPS[choice % std::size(OPS)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig& r = rig();
  // Each input starts from the kit: it is handed again, every member written afresh.
  r.core->call([&] {
    auto& store = r.core->characters();
    if (auto* c = store.record(r.who.identity, r.who.id))
      c->erase(std::string(ks2::server::accounts::KIT_FIELD));
    ks2::server::accounts::hand_starting_kit(store, r.who.identity, r.who.id, r.kit);
  });
  ks2::server::serve::Session session;
  session.stage = ks2::server::serve::Stage::World;
  session.identity = r.who.identity;
  session.character = r.who.id;
  ks2::server::serve::Context ctx = r.core->serve_context({});
  for (const auto& f : frame_feed(data, size, op_of)) {
    try {
      ks2::server::serve::default_router().dispatch(session, ctx, f);
    } catch (const ks2::core::DecodeError&) {
      // A request whose head is short: the connection drops it.
    }
    check(ctx.out.take());
  }
  ds::StoreBag bag(*r.core, r.who);
  for (const auto& [slot, stack] : bag.bag()) {
    if (slot < 0 || slot >= 96 || stack.second <= 0) std::abort();
  }
  return 0;
}
