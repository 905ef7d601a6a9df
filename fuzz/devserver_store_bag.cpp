// The development server's stored bag fed what a hostile client could send: bag, shop and
// Vault requests of any body, answered by the store operations on one stored character. No
// crash, no hang, every answer a frame the codec can build, and the stored bag never holds
// a slot outside the bag nor a stack of no count.
//
// Input: frames as (u8 operation choice, u16 sub-operation, u16 body length, body) after a
// first byte that is not read. The stores (hashing at one iteration) live in a scratch
// folder made once; the character's bag and purse are put back at the start of each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/net/session/consts.h"
#include "core/error.h"
#include "fuzz/frame_feed.h"
#include "fuzz/scratch.h"
#include "proto/qkframe.h"
#include "server/accounts/lifecycle.h"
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
    out->kit.pin.reset();  // a PIN's derivation is slow; its checks are the bank rules' own
    out->who = out->core->call([&] {
      const std::string identity(64, 'f');
      const auto made =
          ks2::server::accounts::create_character(out->core->characters(), identity, "Fuzz", 0, 0);
      const ds::StoredCharacter who{identity, made["id"].get<std::int64_t>()};
      ds::seed_kit(out->core->characters(), who, out->kit);
      return who;
    });
    return out;
  }();
  return *r;
}

void check(const std::vector<ds::Reply>& replies) {
  for (const ds::Reply& r : replies) {
    if (r.body.size() > ks2::proto::MAX_BODY) std::abort();
    (void)ks2::proto::build(r.opcode, r.subop, r.body);
  }
}

std::uint16_t op_of(std::uint8_t choice) {
  static constexpr std::uint16_t OPS[] = {ns::OP_STATUS, ns::OP_SHOP};
  return OPS[choice % std::size(OPS)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig& r = rig();
  ds::StoreBag bag(*r.core, r.who);
  bag.write_back(r.kit.bag, bag.bag(), ds::DEV_GOLD - bag.gold());  // each input starts from the kit
  for (const auto& f : frame_feed(data, size, op_of)) {
    try {
      if (f.opcode == ns::OP_SHOP) {
        check(f.subop % 2 == 0 ? bag.buy(f.body, f.subop % 4) : bag.sell(f.body));
      } else if (f.subop == ns::SUB_BANK_REQUEST) {
        check(bag.bank(f));
      } else {
        check(bag.handle(f));
      }
    } catch (const ks2::core::DecodeError&) {
      // A Vault request whose head is short: the caller drops it.
    }
  }
  for (const auto& [slot, stack] : bag.bag()) {
    if (slot < 0 || slot >= 96 || stack.second <= 0) std::abort();
  }
  return 0;
}
