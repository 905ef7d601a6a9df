/*
 * Reads and changes one stored character's belongings for the development server's keepers. Each
 * StoreBag method that touches the store wraps its work in core_.call, and the readers return
 * values built inside it, so no pointer into a record leaves the call. The letters go through the
 * store's own operations with the postbox the caller passes in. ensure_visitor stands apart: it
 * takes the store directly and must already be on the loop thread.
 */
#include "tools/devserver/store_bag.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/bank.h"
#include "rules/gems/wire.h"
#include "rules/items/bag.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/money/bank_pin.h"
#include "server/accounts/money/vault.h"
#include "server/serve/handlers/bag.h"
#include "tools/devserver/cast.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sa = server::accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

Bag bag_of(const Json& record) {
  Bag out;
  const Json* inv = sa::field(record, "inventory");
  if (!inv || !inv->is_object()) return out;
  for (const auto& [key, entry] : inv->items()) {
    // Slots are object keys, so text: "3" with type 7006 and qty 2 becomes out[3] = {7006, 2}. A
    // key that is no integer, or an entry that is no object, is passed over and the rest still
    // read.
    const auto slot = sa::integer_of(Json(key));
    if (!slot || !entry.is_object()) continue;
    out[*slot] = {sa::number_at(entry, "type"), sa::number_at(entry, "qty")};
  }
  return out;
}

}  // namespace

StoredCharacter ensure_visitor(sa::CharacterStore& store, std::int64_t gold, const Bag& bag) {
  // Stored under the id she is in play with, so that the world's trades and letters that
  // name her reach her record (at the server's start already); her stock topped up by the
  // server library's actor call, through the store's own purse and slot writes.
  server::serve::ActorStock stock{.gold = gold, .items = {}};
  for (const auto& [slot, stack] : bag) stock.items.push_back({slot, stack.first, stack.second});
  (void)server::serve::top_up_actor_bag(store, sable_actor(), stock);
  // The top-up's result is dropped, so the returned identity and id say who she is, not that her
  // stock was filled.
  return {sable_actor().identity, VISITOR_ID};
}

Bag StoreBag::bag() {
  return core_.call([&] {
    const Json* c = core_.characters().record(who_.identity, who_.id);
    return c ? bag_of(*c) : Bag{};
  });
}

Worn StoreBag::worn() {
  return core_.call([&] {
    Worn out;
    for (auto& [slot, type] : sa::equipment_for(core_.characters(), who_.identity, who_.id)) out[slot] = type;
    return out;
  });
}

std::int64_t StoreBag::gold() {
  return core_.call([&] {
    const Json* c = core_.characters().peek(who_.identity, who_.id);
    // A character gone reads as 0 gold, the same as an empty purse.
    return c ? sa::int_field(*c, "gold") : 0;
  });
}

std::vector<Reply> StoreBag::dump(const Seated* crafted) {
  return core_.call([&] {
    std::vector<Reply> out;
    for (auto& a : server::serve::stored_bag(core_.characters(), serve_session()))
      out.push_back({a.op, a.sub, std::move(a.body)});
    const Json* c = core_.characters().record(who_.identity, who_.id);
    // Without crafted gems the stored pushes go out as they are. The empty check also guards
    // out.back() below, which has no meaning on an empty list.
    if (!crafted || crafted->empty() || !c || out.empty()) return out;
    // The gems a keeper's copy seats, over the stored ones (the pushes' last is the sockets').
    Json inv = c->contains("inventory") && (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
    for (const auto& [slot, gems] : *crafted) {
      // inv is a copy, so the seated gems show in this push and are not written to the store. The
      // bag is asked first because indexing inv with a slot it lacks would create an entry: gems
      // for an empty slot 4 are skipped.
      if (Json* entry = sa::bag_entry(*c, slot) ? &inv[std::to_string(slot)] : nullptr)
        (*entry)["gems"] = gems;
    }
    out.back() = {
        ns::OP_STATUS, ns::SUB_SOCKETS,
        rules::gems::sockets_body(inv, sa::sockets_for(core_.characters(), who_.identity, who_.id))};
    return out;
  });
}

server::serve::Session StoreBag::serve_session() const {
  // Only the identity and the character are filled in; the other members keep their defaults.
  server::serve::Session who;
  who.identity = who_.identity;
  who.character = who_.id;
  return who;
}

sa::Posted StoreBag::post(rules::postbox::Postbox& box, std::int64_t mail_slot,
                          std::optional<std::int64_t> item_slot, std::int64_t gold,
                          const sa::LetterText& letter) {
  return core_.call([&] {
    sa::Posted p =
        sa::post_letter(core_.characters(), box, who_.identity, who_.id, mail_slot, item_slot, gold, letter);
    // The refusal is logged here and still returned, since the caller has to answer the player.
    if (p.refusal) logger()->info("letter of character {} refused: {}", who_.id, *p.refusal);
    return p;
  });
}

std::optional<std::vector<std::int64_t>> StoreBag::collect(rules::postbox::Postbox& box,
                                                           std::int64_t letter_id, std::int64_t index) {
  // Whatever collect_entry returns, an empty optional included, passes through unlogged.
  return core_.call(
      [&] { return sa::collect_entry(core_.characters(), box, who_.identity, who_.id, letter_id, index); });
}

}  // namespace ks2::devserver
