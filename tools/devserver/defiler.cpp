/*
 * Turns one request body into the replies for a pet pick: it parses the body, stores the pick in a
 * single job on the loop's thread, then builds the answer on the calling thread. An unreadable
 * body gets no reply, a refusal gets the acknowledgement alone, and a stored pick gets the
 * acknowledgement followed by the caller's table.
 */
#include "tools/devserver/defiler.h"

#include <string>

#include "core/log.h"
#include "proto/wire.h"
#include "rules/defiler/defiler.h"
#include "rules/petres.h"
#include "server/accounts/pets.h"
#include "server/accounts/record.h"

namespace ks2::devserver {

namespace ns = proto;
namespace sa = server::accounts;
namespace defiler = rules::defiler;
namespace pr = rules::petres;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

std::vector<Reply> defile(ServerCore& core, const StoredCharacter& who, core::ByteView body,
                          const std::function<Reply()>& table) {
  const auto req = defiler::parse_request(body);
  if (!req) {
    logger()->info("a Defiler pick of character {} does not read ({} bytes); nothing answers it", who.id,
                   body.size());
    return {};
  }
  // Finding the battle pet and storing the pick share one call, so no other work on the loop can
  // change the active pet between the two.
  const sa::PetAnswer a = core.call([&] {
    auto& store = core.characters();
    std::int64_t uid = req->pet_uid;
    if (uid == 0) {
      // 0 names the battle pet; a character without one has no pet to pick for.
      const auto pet = sa::active_pet(store, who.identity, who.id);
      uid = pet ? sa::int_field(*pet, "uid") : 0;
    }
    if (uid == 0) return sa::PetAnswer{std::string(defiler::REFUSE_NO_PET), std::nullopt};
    return sa::set_pet_defile(store, who.identity, who.id, uid, req->slot, req->row, req->part);
  });
  // Without a pet in the answer the acknowledgement repeats the requested uid, which is 0 when the
  // battle pet was meant.
  const std::int64_t uid = a.pet ? sa::int_field(*a.pet, "uid") : req->pet_uid;
  if (a.refusal) {
    logger()->info("the Defiler pick of character {} (slot {}, row {}, part {}) refused: {}", who.id,
                   req->slot, req->row, req->part, *a.refusal);
    return {{ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK,
             pr::ack_body(pr::ACK_REFUSED, defiler::ACTION_DEFILE, uid, *a.refusal)}};
  }
  const std::string words = defiler::pick_label(
      req->slot, req->row, req->part == defiler::PART_DMG ? defiler::PART_DMG : defiler::PART_RATE);
  logger()->info("the Defiler gives pet {} of character {}: {}", uid, who.id, words);
  // The table is built only now, after the pick is stored.
  return {
      {ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK, pr::ack_body(pr::ACK_OK, defiler::ACTION_DEFILE, uid, words)},
      table()};
}

}  // namespace ks2::devserver
