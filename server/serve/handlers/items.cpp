// The items family: an item used from the bag (0x07/0x05), a stack dropped (0x07/0x45) and
// a quest item thrown away at a Buyer (0x0A/0x02 with its step byte), each worked by the
// character store's own operation on the stored character (server/accounts/item_uses, and
// through it the pet operations for a pet item; shop, quest_items) and answered from what the record then
// holds: the changed slots, the bag and the worn set, then what the use moved (the health and mana pushes of
// a restorative, the scroll marks, the character's new place).
//
// An item use whose item the store's operation does not know yet (a chest, a ticket, the
// Pickaxe ...) and a plain sale at the Buyer are passed on to older code. A refusal is the
// operation's own, answered with the bag's refusal line (the Buyer's answer for a
// disposal); nothing has moved.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/common/table_value.h"
#include "rules/items/bag.h"
#include "rules/items/seam.h"
#include "rules/npcgate.h"
#include "server/accounts/bag.h"
#include "server/accounts/gear.h"
#include "server/accounts/item_uses.h"
#include "server/accounts/quest_items.h"
#include "server/accounts/record.h"
#include "server/accounts/scroll_marks.h"
#include "server/accounts/shop.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
using core::Json;

constexpr std::string_view NOT_TAKEN_HERE = "Nobody here takes quest items.";

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The bag's refusal: the line the notice box shows (0x07/0x44).
Answer bag_refusal(std::string_view why) {
  core::ByteWriter w;
  w.u32(0);
  for (const char c : why) w.u8(static_cast<std::uint8_t>(c));
  w.u8(0);
  return {ns::OP_STATUS, ns::SUB_EQUIP_REFUSE, w.take()};
}

// The Buyer's answer to a disposal step (0x0A/0x03).
Answer buyer_answer(std::uint32_t code, std::string_view words) {
  core::ByteWriter w;
  w.u32(code).bytes(words);
  return {ns::OP_SHOP, ns::SUB_SELL_RESULT, w.take()};
}

Answer bar(std::uint16_t sub, std::int64_t v) {
  return {ns::OP_VITALS, sub,
          core::ByteWriter()
              .i32(static_cast<std::int32_t>(
                  std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max())))
              .take()};
}

// The scroll marks push (0x03/0x46): no single mark, then each marked scroll by slot.
Answer marks_push(const Json& character) {
  const auto marks = sa::scroll_marks(&character);
  core::ByteWriter w;
  w.u32(0).u32(0).u32(0);
  w.u32(static_cast<std::uint32_t>(marks.size()));
  for (const auto& [slot, mark] : marks)
    w.u32(word(slot))
        .u32(word(sa::number_at(mark, "map")))
        .u32(word(sa::number_at(mark, "x")))
        .u32(word(sa::number_at(mark, "y")));
  return {ns::OP_WORLD, ns::SUB_SCROLL_MARK, w.take()};
}

Answer place_push(const sa::Place& p) {
  return {ns::OP_WORLD, ns::SUB_LOCATION_STATE,
          core::ByteWriter().u32(word(p.map)).u32(word(p.x)).u32(word(p.y)).take()};
}

// What the stored record holds after a change, read inside the loop: the changed slots
// first (the client reads a use's outcome from them), then the bag dump and the worn set.
std::vector<Answer> bag_pushes(sa::CharacterStore& store, const Session& s,
                               const std::vector<std::int64_t>& changed) {
  std::vector<Answer> a;
  const Json* c = store.record(s.identity, *s.character);
  if (!c) return a;
  if (!changed.empty()) {
    std::vector<core::Bytes> records;
    for (const std::int64_t slot : changed) {
      const Json* e = sa::bag_entry(*c, slot);
      records.push_back(
          e ? rules::items::occupancy_record(slot, sa::number_at(*e, "type"), sa::number_at(*e, "qty"))
            : rules::items::empty_record(slot));
    }
    a.push_back({ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, rules::items::occupancy_frame_body(records)});
  }
  const Json inv =
      c->contains("inventory") && (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
  std::map<std::string, std::int64_t, std::less<>> worn;
  for (const auto& [slot, type] : sa::equipment_for(store, s.identity, *s.character)) worn[slot] = type;
  a.push_back({ns::OP_STATUS, ns::SUB_INVENTORY, rules::items::inventory_snapshot_body(inv)});
  a.push_back({ns::OP_STATUS, ns::SUB_EQUIPMENT, rules::items::equipment_frame_body(worn)});
  return a;
}

// The type the stored bag holds in a slot; 0 for none. Inside the loop.
std::int64_t type_in(sa::CharacterStore& store, const Session& s, std::int64_t slot) {
  const Json* c = s.character ? store.record(s.identity, *s.character) : nullptr;
  const Json* e = c ? sa::bag_entry(*c, slot) : nullptr;
  return e ? rules::table_value::stored_member(*e, "type") : 0;
}

struct UseRequest {
  std::int64_t slot = 0;
  std::int64_t target = 0;
};
// An item use: a word the server does not read, the slot, and the target (0 when left out).
std::optional<UseRequest> read_use(core::ByteView body) {
  if (body.size() < 8) return std::nullopt;
  core::ByteReader r(body);
  r.u32();
  UseRequest q;
  q.slot = r.u32();
  q.target = r.has(4) ? std::int64_t{r.u32()} : 0;
  return q;
}

// ---- an item used

void use(Session& s, Context& ctx, const proto::QKFrame& f) {
  const auto q = read_use(f.body);
  if (!q) return ctx.out.send(bag_refusal(sa::REFUSE_NOT_IN_BAG));
  const combat::ConnView at = ctx.view(s);
  std::optional<sa::Place> here;
  if (at.position && at.enc_map && *at.enc_map > 0)
    here = sa::Place{*at.enc_map, static_cast<std::int64_t>(at.position->first),
                     static_cast<std::int64_t>(at.position->second)};
  struct Done {
    sa::ItemUse use;
    std::int64_t type = 0;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    sa::CharacterStore& store = ctx.characters;
    d.type = type_in(store, s, q->slot);
    d.use = sa::use_bag_item(store, s.identity, *s.character, q->slot, d.type, q->target, here);
    if (d.use.refusal) return d;
    std::vector<std::int64_t> changed{q->slot};
    if (d.use.marked_slot && *d.use.marked_slot != q->slot) changed.push_back(*d.use.marked_slot);
    d.out = bag_pushes(store, s, changed);
    const Json* c = store.record(s.identity, *s.character);
    if (!c) return d;
    if (d.use.bars) {
      d.out.push_back(bar(ns::SUB_VITALS_HP, sa::int_field(*c, "hp")));
      d.out.push_back(bar(ns::SUB_VITALS_MP, sa::int_field(*c, "mp")));
    }
    if (d.use.mark || d.use.place) d.out.push_back(marks_push(*c));
    if (d.use.place) d.out.push_back(place_push(*d.use.place));
    return d;
  });
  if (d.use.refusal) {
    logger()->info("use of item {} in bag slot {} by character {} refused: {}", d.type, q->slot, *s.character,
                   *d.use.refusal);
    return ctx.out.send(bag_refusal(*d.use.refusal));
  }
  if (d.use.place)
    logger()->info("item {} from bag slot {} carries character {} to map {} ({}, {})", d.type, q->slot,
                   *s.character, d.use.place->map, d.use.place->x, d.use.place->y);
  else if (d.use.mark)
    logger()->info("item {} from bag slot {} marks map {} for character {}", d.type, q->slot,
                   sa::number_at(*d.use.mark, "map"), *s.character);
  else
    logger()->info("character {} uses item {} from bag slot {} ({} HP, {} MP{})", *s.character, d.type,
                   q->slot, d.use.hp, d.use.mp,
                   d.use.pet ? fmt::format(", pet {}", *d.use.pet) : std::string());
  ctx.out.send(std::move(d.out));
}

// The row serves the uses the store's operation knows; another item (or none stored in the
// slot) goes to older code.
bool use_passes(const Session& s, Context& ctx, core::ByteView body) {
  const auto q = read_use(body);
  if (!q || !s.character) return false;
  return !ctx.call([&] { return sa::bag_use_known(type_in(ctx.characters, s, q->slot)); });
}

// ---- a stack dropped

void drop(Session& s, Context& ctx, const proto::QKFrame& f) {
  core::ByteReader r(f.body);
  const std::int64_t slot = r.u32();
  struct Done {
    std::optional<std::string> refusal;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    d.refusal = sa::drop_item(ctx.characters, s.identity, *s.character, slot).refusal;
    if (!d.refusal) d.out = bag_pushes(ctx.characters, s, {});
    return d;
  });
  if (d.refusal) {
    logger()->info("drop of bag slot {} by character {} refused: {}", slot, *s.character, *d.refusal);
    return ctx.out.send(bag_refusal(*d.refusal));
  }
  logger()->info("character {} drops the stack in bag slot {}", *s.character, slot);
  ctx.out.send(std::move(d.out));
}

// ---- a quest item thrown away at a Buyer

struct Disposing {
  std::int64_t qty = 0;
  std::int64_t slot = 0;
  std::uint8_t step = 0;
};
// u16 count, u16 bag slot, and the step byte (its absence: a sale, not a disposal).
std::optional<Disposing> read_dispose(core::ByteView body) {
  if (body.size() < 5) return std::nullopt;
  core::ByteReader r(body);
  Disposing q;
  q.qty = r.u16();
  q.slot = r.u16();
  q.step = r.u8();
  return q;
}

void dispose(Session& s, Context& ctx, const proto::QKFrame& f) {
  const auto q = read_dispose(f.body);
  if (!q) return ctx.out.send(buyer_answer(1, sa::REFUSE_NOT_QUEST_ITEM));
  if (q->step != ns::DISPOSE_ASK && q->step != ns::DISPOSE_GO)
    return ctx.out.send(buyer_answer(1, sa::REFUSE_NOT_QUEST_ITEM));
  const bool go = q->step == ns::DISPOSE_GO;
  struct Done {
    sa::Disposal d;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    sa::CharacterStore& store = ctx.characters;
    d.d = sa::dispose_item(store, s.identity, *s.character, q->slot, q->qty, false);
    // The confirm is decided afresh on what the slot holds now: the ask's answer is the
    // client's, and nothing of it is kept between the two requests.
    if (go && !d.d.refusal)
      d.d = sa::dispose_item(store, s.identity, *s.character, q->slot, q->qty, true, d.d.slot);
    if (go && !d.d.refusal) d.out = bag_pushes(store, s, {q->slot});
    return d;
  });
  if (d.d.refusal) {
    logger()->info("disposal of bag slot {} by character {} refused: {}", q->slot, *s.character,
                   *d.d.refusal);
    return ctx.out.send(buyer_answer(1, *d.d.refusal));
  }
  if (!go) return ctx.out.send(buyer_answer(ns::SELL_CONFIRM, d.d.warning));
  for (const sa::QuestMove& m : d.d.moves)
    logger()->info("quest {} of character {} goes back from stage {} to {}", m.quest_id, *s.character, m.from,
                   m.to);
  const std::string name = d.d.slot ? rules::items_seam::name(d.d.slot->type) : std::string("item");
  logger()->info("character {} throws away {} x {} from bag slot {}", *s.character, d.d.destroyed, name,
                 q->slot);
  ctx.out.send(buyer_answer(ns::BUY_OK, "Threw away " + std::to_string(d.d.destroyed) + " x " + name + "."));
  ctx.out.send(std::move(d.out));
}

}  // namespace

std::vector<Row> item_rows() {
  std::vector<Row> rows;
  rows.push_back(Row{
      .op = ns::OP_STATUS,
      .sub = ns::SUB_INVENTORY_USE,
      .min_body = 8,
      .stage = Stage::World,
      .npc = {},
      .refuse = [](Routed, core::ByteView) -> std::vector<Answer> {
        return {bag_refusal(sa::REFUSE_NOT_IN_BAG)};
      },
      .handler = use,
      .passes = use_passes,
  });
  rows.push_back(Row{
      .op = ns::OP_STATUS,
      .sub = ns::SUB_INVENTORY_DROP,
      .min_body = 4,
      .stage = Stage::World,
      .npc = {},
      .refuse = [](Routed, core::ByteView) -> std::vector<Answer> {
        return {bag_refusal(sa::REFUSE_NOT_IN_BAG)};
      },
      .handler = drop,
  });
  rows.push_back(Row{
      .op = ns::OP_SHOP,
      .sub = ns::SUB_SELL,
      .min_body = 5,
      .stage = Stage::World,
      .npc = [](core::ByteView) -> std::optional<NpcAsk> {
        return NpcAsk{"a quest item thrown away", rules::npcgate::Offer("dispose"), std::nullopt};
      },
      .refuse = [](Routed why, core::ByteView) -> std::vector<Answer> {
        return {buyer_answer(1, why == Routed::NPC ? NOT_TAKEN_HERE : sa::REFUSE_NOT_QUEST_ITEM)};
      },
      .handler = dispose,
      // A plain sale (no step byte) is the shop's.
      .passes = [](const Session&, Context&, core::ByteView body) { return body.size() < 5; },
  });
  return rows;
}

}  // namespace ks2::server::serve
