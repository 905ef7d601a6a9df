// The items family: an item used from the bag (0x07/0x05), a stack dropped (0x07/0x45) and
// a quest item thrown away at a Buyer (0x0A/0x02 with its step byte), each worked by the
// character store's own operation on the stored character (server/accounts/bag/item_uses, and
// through it the pet operations for a pet item; shop, quest_items) and answered from what the record then
// holds: the changed slots, the bag and the worn set, then what the use moved (the health and mana pushes of
// a restorative or a Source, a Source's reserve, the scroll marks, the character's new place: a Teleport
// Crystal's is beside the player in play it names, read from the world record). A container of potion vials
// (a flask) is worked by the store's container operations (server/accounts/character/shapes): a use without a
// choice states what it still holds (0x07/0x52), a use naming a row draws one potion out of it, the counts
// kept on its stored entry. A Red Packet used with an amount seals that gold from the purse into it, and a
// Sealed Red Packet opens into the purse (server/accounts/money/packets). A timed item (a Double EXP roll, a
// Devil's Tear ...) starts or lengthens its timer (server/accounts/character/effects); a Shapeshifting Potion
// puts its shape on, the Reductive Potion takes it off and a shape gift opens into potions (server/accounts/
// shapes), answered with the shape push too; a Gem Sack used at a Mine Manager has its gems identified
// (mine_manager.cpp); a Gem Tracker tells where the nearest Star Orb lies, or, full, buys the dragon's wish
// (hunt.cpp); the Sweeper sweeps the spot a guild sweep quest names (guild_hq.cpp). A Magical Crystal rolls
// its pair, kept on the stored character, and shows the crystal's box, whose pick stones.cpp serves. A
// crystal's refusal, and a saved Magical Stone, a growth item, a reset, life span or loyalty stone used on a
// pet, are answered on the pet-stone answer (0x05/0x25, its action naming the item's kind; none of them works
// in a fight). A pet item, the pet food, a hatched egg or a restorative used on a pet is answered with the
// pet table too, and a stat refund or a portrait with the status page, so that an open window shows the
// change. On the Guild War's battleground no teleport item works: its use is refused with the battleground's
// line and the item stays.
//
// An item no operation gives a use is refused and kept (the operation's own refusal), and a
// plain sale at the Buyer goes to the shop family (shop.cpp). A refusal is the
// operation's own, answered with the bag's refusal line (the Buyer's answer for a
// disposal); nothing has moved.
#include "server/accounts/quests/items.h"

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
#include "proto/bodies.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/place.h"
#include "proto/requests/bag.h"
#include "proto/requests/shop.h"
#include "rules/common/table_value.h"
#include "rules/friends/bonds.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/arena.h"
#include "rules/items/bag.h"
#include "rules/items/bond.h"
#include "rules/items/catalog.h"
#include "rules/items/chests.h"
#include "rules/items/effects.h"
#include "rules/items/named.h"
#include "rules/items/seam.h"
#include "rules/npcgate.h"
#include "rules/pets/crystals.h"
#include "rules/shapeshift/gifts.h"
#include "rules/shapeshift/shape.h"
#include "rules/shapeshift/table.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/bag/item_uses.h"
#include "server/accounts/bag/scroll_marks.h"
#include "server/accounts/character/effects.h"
#include "server/accounts/character/reserve.h"
#include "server/accounts/character/shapes.h"
#include "server/accounts/character/status_page.h"
#include "server/accounts/money/packets.h"
#include "server/accounts/money/shop.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/quests/items.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/events.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/guild_life.h"
#include "server/serve/handlers/hunt.h"
#include "server/serve/handlers/pets.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
namespace rq = proto::requests;
using core::Json;

constexpr std::string_view NOT_BOUGHT_HERE = "Nobody here buys that.";

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The bag's refusal: the line the notice box shows (0x07/0x44).
Answer bag_refusal(std::string_view why) {
  return {ns::OP_STATUS, ns::SUB_EQUIP_REFUSE, proto::code_text_body({0, std::string(why)}, true)};
}

// The Buyer's answer to a disposal step (0x0A/0x03).
Answer buyer_answer(std::uint32_t code, std::string_view words) {
  return {ns::OP_SHOP, ns::SUB_SELL_RESULT, proto::code_text_body({code, std::string(words)})};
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
  proto::ScrollMarks shown{.by_slot = std::vector<std::pair<std::uint32_t, proto::Mark>>{}};
  for (const auto& [slot, mark] : sa::scroll_marks(&character))
    shown.by_slot->emplace_back(word(slot),
                                proto::Mark{word(sa::number_at(mark, "map")), word(sa::number_at(mark, "x")),
                                            word(sa::number_at(mark, "y"))});
  return {ns::OP_WORLD, ns::SUB_SCROLL_MARK, proto::scroll_marks_body(shown)};
}

Answer place_push(const sa::Place& p) {
  return {ns::OP_WORLD, ns::SUB_LOCATION_STATE, proto::place_body(p.map, p.x, p.y)};
}

// What the stored record holds after a change, read inside the loop (what the owed-item
// queue has room for landed first): the changed slots first (the client reads a use's
// outcome from them), then the bag dump and the worn set.
std::vector<Answer> bag_pushes(sa::CharacterStore& store, const Session& s,
                               const std::vector<std::int64_t>& changed) {
  std::vector<Answer> a;
  // What a full bag left owed lands as soon as there is room, before the bag is told.
  for (const auto& [type, qty] : sa::deliver_owed_items(store, s.identity, *s.character))
    logger()->info("{} of item {} owed to character {} land in its bag", qty, type, *s.character);
  const Json* c = store.record(s.identity, *s.character);
  if (!c) return a;
  if (!changed.empty()) {
    std::vector<core::Bytes> records;
    for (const std::int64_t slot : changed) {
      const Json* e = sa::bag_entry(*c, slot);
      records.push_back(e ? rules::items::occupancy_record(slot, sa::number_at(*e, "type"), sa::shown_qty(*e))
                          : rules::items::empty_record(slot));
    }
    a.push_back({ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, rules::items::occupancy_frame_body(records)});
  }
  const Json inv =
      c->contains("inventory") && (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
  std::map<std::string, std::int64_t, std::less<>> worn;
  for (const auto& [slot, type] : sa::equipment_for(store, s.identity, *s.character)) worn[slot] = type;
  a.push_back(
      {ns::OP_STATUS, ns::SUB_INVENTORY, rules::items::inventory_snapshot_body(sa::counted_bag(inv))});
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
// An item use: the slot, and the target (0 when left out).
std::optional<UseRequest> read_use(core::ByteView body) {
  const auto q = rq::read_item_use(body);
  if (!q) return std::nullopt;
  return UseRequest{q->slot, q->target};
}

// Whether the item is a teleport scroll that offers its places without a mark (a Scroll of
// Towns): never spent, and nothing of it changes on the record.
bool town_scroll(std::int64_t type) {
  const auto effect = rules::items::use_effect(type);
  return effect && effect->effect == rules::items::EFFECT_TELEPORT_SCROLL;
}

// Whether the item carries its user elsewhere (a teleport mark, a town scroll, a
// Windseeker, a summons to another player or to the spouse): none works on the Guild War's battleground.
bool teleport_item(std::int64_t type) {
  namespace ri = rules::items;
  const auto effect = ri::use_effect(type);
  return effect && (effect->effect == ri::EFFECT_TELEPORT_MARK ||
                    effect->effect == ri::EFFECT_TELEPORT_SCROLL || effect->effect == ri::EFFECT_WINDSEEKER ||
                    effect->effect == ri::EFFECT_TELEPORT_PLAYER || effect->effect == ri::EFFECT_SPOUSE_RING);
}

// ---- a Red Packet sealed, a Sealed Red Packet opened

Answer gold_push(const Json& c) {
  return {ns::OP_VITALS, ns::SUB_VITALS_GOLD, core::ByteWriter().u32(word(sa::number_at(c, "gold"))).take()};
}

// A Red Packet used with the gold to seal as its target, or a Sealed Red Packet opened into
// the purse; answered with the bag and the gold as stored.
void use_packet(Session& s, Context& ctx, const UseRequest& q, std::int64_t type) {
  struct Done {
    std::optional<std::string> refusal;
    std::int64_t gold = 0;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    sa::CharacterStore& store = ctx.characters;
    std::vector<std::int64_t> changed{q.slot};
    if (type == rules::items::RED_PACKET) {
      const sa::Sealed sealed = sa::seal_packet(store, s.identity, *s.character, q.slot, q.target);
      if (!sealed.refusal.empty()) {
        d.refusal = sealed.refusal;
        return d;
      }
      if (sealed.slot && *sealed.slot != q.slot) changed.push_back(*sealed.slot);
    } else {
      const sa::Opened opened = sa::open_packet(store, s.identity, *s.character, q.slot);
      if (!opened.gold) {
        d.refusal = opened.refusal.value_or(std::string(sa::PACKET_NONE));
        return d;
      }
      d.gold = *opened.gold;
    }
    d.out = bag_pushes(store, s, changed);
    if (const Json* c = store.record(s.identity, *s.character)) d.out.push_back(gold_push(*c));
    return d;
  });
  if (d.refusal) {
    logger()->info("the packet in bag slot {} of character {} refused: {}", q.slot, *s.character, *d.refusal);
    return ctx.out.send(bag_refusal(*d.refusal));
  }
  if (type == rules::items::RED_PACKET)
    logger()->info("character {} seals {} gold in the packet of bag slot {}", *s.character, q.target, q.slot);
  else
    logger()->info("character {} opens {} gold from the packet of bag slot {}", *s.character, d.gold, q.slot);
  ctx.out.send(std::move(d.out));
}

bool packet(std::int64_t type) {
  return type == rules::items::RED_PACKET || type == rules::items::SEALED_PACKET;
}

// ---- a container of vials

// The container push (0x07/0x52): the slot, the item, the row count, then each row's choice
// and what is left of it.
Answer container_push(std::int64_t slot, std::int64_t type, const rules::shapeshift::Held& held) {
  proto::Container shown{.slot = word(slot), .item = word(type)};
  for (const auto& row : rules::shapeshift::container_rows(type, held))
    shown.rows.emplace_back(word(row.choice), word(row.remaining));
  return {ns::OP_STATUS, ns::SUB_CONTAINER, proto::container_body(shown)};
}

// A use of the container in the request's slot: its state for no choice, else one draw.
void use_container(Session& s, Context& ctx, const UseRequest& q) {
  struct Done {
    std::optional<std::string> refusal;
    std::optional<std::int64_t> potion;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    sa::CharacterStore& store = ctx.characters;
    const Json* c = store.record(s.identity, *s.character);
    const auto state = c ? sa::container_state(*c, q.slot) : std::nullopt;
    if (!state) {
      d.refusal = std::string(sa::REFUSE_NO_USE);
      return d;
    }
    if (q.target == 0) {
      d.out.push_back(container_push(q.slot, state->first, state->second));
      return d;
    }
    const auto [potion, why] = sa::take_from_container(store, s.identity, *s.character, q.slot, q.target);
    if (!potion) {
      logger()->info("the container in bag slot {} of character {} gives nothing: {}", q.slot, *s.character,
                     why.value_or("refused"));
      d.refusal = std::string(why && *why == "no room" ? sa::REFUSE_NO_ROOM : sa::REFUSE_NO_USE);
      return d;
    }
    d.potion = potion;
    d.out = bag_pushes(store, s, {q.slot});
    return d;
  });
  if (d.refusal) {
    logger()->info("use of the container in bag slot {} by character {} refused: {}", q.slot, *s.character,
                   *d.refusal);
    return ctx.out.send(bag_refusal(*d.refusal));
  }
  if (d.potion)
    logger()->info("character {} draws item {} from the container in bag slot {}", *s.character, *d.potion,
                   q.slot);
  ctx.out.send(std::move(d.out));
}

// ---- a shape potion, the Reductive Potion and a shape gift

bool shape_item(std::int64_t type) {
  return rules::shapeshift::is_potion(type) || type == rules::items::REDUCTIVE_POTION ||
         rules::shapeshift::gift(type) != nullptr;
}

// The shape push (0x07/0x51): the worn form's sheet (0: none), its potion, the seconds it
// has left and the reduced look, as the record holds them.
Answer shape_push(const sa::CharacterStore& store, const Json& c) {
  const Json shape = c.value("shape", Json::object());
  const std::int64_t file = shape.is_object() ? sa::number_at(shape, "file") : 0;
  const proto::Shape worn{word(file), word(file != 0 ? sa::number_at(shape, "item") : 0),
                          word(file != 0 ? static_cast<std::int64_t>(sa::shape_left(store, &c)) : 0),
                          c.value("reduced", false)};
  return {ns::OP_STATUS, ns::SUB_SHAPE, proto::shape_body(worn)};
}

// The shape item in the request's slot worked by the store's shape operation: a potion puts
// its shape on, the Reductive Potion takes a shape (or the reborn look) off, a gift opens
// into potions; answered with the bag and the shape as stored.
void use_shape_item(Session& s, Context& ctx, const UseRequest& q, std::int64_t type) {
  struct Done {
    std::optional<std::string> refusal;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    sa::CharacterStore& store = ctx.characters;
    bool done = false;
    if (rules::shapeshift::is_potion(type)) {
      done = sa::set_shape(store, s.identity, *s.character, q.slot).spec != nullptr;
    } else if (type == rules::items::REDUCTIVE_POTION) {
      done = sa::reduce_shape(store, s.identity, *s.character, q.slot).what.has_value();
    } else {
      const auto rows = sa::grant_shape_gift(store, s.identity, *s.character, q.slot);
      if (!rows) {
        d.refusal = std::string(sa::REFUSE_NO_ROOM);
        return d;
      }
      done = !rows->empty();
    }
    const Json* c = store.record(s.identity, *s.character);
    if (!done || !c) {
      d.refusal = std::string(sa::REFUSE_NO_USE);
      return d;
    }
    d.out = bag_pushes(store, s, {q.slot});
    d.out.push_back(shape_push(store, *store.record(s.identity, *s.character)));
    return d;
  });
  if (d.refusal) {
    logger()->info("use of shape item {} in bag slot {} by character {} refused: {}", type, q.slot,
                   *s.character, *d.refusal);
    return ctx.out.send(bag_refusal(*d.refusal));
  }
  logger()->info("character {} uses shape item {} from bag slot {}", *s.character, type, q.slot);
  ctx.out.send(std::move(d.out));
}

// ---- a timed item used

// A timer started or lengthened by the item in the request's slot; answered with the bag
// and the timers.
void use_timed(Session& s, Context& ctx, const UseRequest& q, std::int64_t type) {
  struct Done {
    sa::TimedUse use;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    d.use = sa::use_timed_item(ctx.characters, s.identity, *s.character, q.slot, type);
    if (!d.use.refusal) {
      d.out = bag_pushes(ctx.characters, s, {q.slot});
      // The timers as they now run.
      if (const Json* c = ctx.characters.record(s.identity, *s.character))
        d.out.push_back({ns::OP_STATUS, ns::SUB_EFFECTS, sa::timers_body(*c, ctx.characters.now())});
    }
    return d;
  });
  if (d.use.refusal) {
    logger()->info("use of timed item {} in bag slot {} by character {} refused: {}", type, q.slot,
                   *s.character, *d.use.refusal);
    return ctx.out.send(bag_refusal(*d.use.refusal));
  }
  logger()->info("character {} uses item {} from bag slot {}: {} runs until {:.0f}", *s.character, type,
                 q.slot, d.use.field, d.use.until);
  ctx.out.send(std::move(d.out));
}

// ---- a Magical Crystal used

// The crystal in the request's slot rolled and spent, its pair kept on the stored character
// for the pick and its box shown; while a roll still waits for its pick the crystal stays
// and that roll's box is shown again.
void use_crystal(Session& s, Context& ctx, std::int64_t slot) {
  struct Done {
    std::optional<std::string> refusal;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    sa::CharacterStore& store = ctx.characters;
    sa::CrystalRolls rolls;
    if (const Json* waiting = sa::waiting_crystal_roll(store, rolls, s.identity, *s.character)) {
      d.out.push_back(crystal_box(store, s.identity, *s.character, *waiting));
      return d;
    }
    sa::BagConsumer bag(store);
    const sa::CrystalRolled rolled =
        sa::roll_kept_crystal(store, bag, rolls, s.identity, *s.character, slot, &ctx.random);
    if (!rolled.pair) {
      d.refusal = rolled.refusal.value_or(std::string(sa::REFUSE_NO_USE));
      return d;
    }
    d.out = bag_pushes(store, s, {slot});
    d.out.push_back(crystal_box(store, s.identity, *s.character, *rolled.pair));
    return d;
  });
  if (d.refusal) {
    logger()->info("use of the Magical Crystal in bag slot {} by character {} refused: {}", slot,
                   *s.character, *d.refusal);
    return ctx.out.send(pet_ack(rules::petres::ACK_REFUSED, rules::petres::ACTION_ROLL, 0, *d.refusal));
  }
  logger()->info("character {} rolls the Magical Crystal of bag slot {}", *s.character, slot);
  ctx.out.send(std::move(d.out));
}

bool crystal(std::int64_t type) {
  const auto use = rules::items::use_effect(type);
  return use && use->effect == rules::items::EFFECT_PET_CRYSTAL;
}

// ---- an item used

bool spouse_ring(std::int64_t type) {
  const auto effect = rules::items::use_effect(type);
  return effect && effect->effect == rules::items::EFFECT_SPOUSE_RING;
}

// The player a use goes to: a spouse ring's is the spouse on the friend records (0: none),
// whatever the request says; any other item's, the request's target. Read inside the loop.
std::int64_t use_target(const Context& ctx, const Session& s, std::int64_t type, std::int64_t asked) {
  if (!spouse_ring(type)) return asked;
  if (!ctx.stores.friends) return 0;
  return rules::friends::spouse_of(*ctx.stores.friends, *s.character).value_or(0);
}

// Where the player a Teleport Crystal or a spouse ring goes to stands in play, or nothing
// (another item, or nobody of that id in play); read inside the loop.
std::optional<sa::Place> named_player(const Context& ctx, std::int64_t type, std::int64_t target) {
  const auto effect = rules::items::use_effect(type);
  if (!effect || !ctx.players ||
      (effect->effect != rules::items::EFFECT_TELEPORT_PLAYER &&
       effect->effect != rules::items::EFFECT_SPOUSE_RING))
    return std::nullopt;
  const world::Player* p = ctx.players->find(target);
  if (!p) return std::nullopt;
  return sa::Place{p->spot.map, p->spot.x, p->spot.y};
}

void use(Session& s, Context& ctx, const UseRequest& asked) {
  const UseRequest* q = &asked;
  const std::int64_t held = ctx.call([&] { return type_in(ctx.characters, s, q->slot); });
  if (teleport_item(held) && ctx.view(s).enc_map == rules::guildwar::WAR_MAP) {
    logger()->info("character {} may not use teleport item {} on the battleground", *s.character, held);
    return ctx.out.send(bag_refusal(rules::guildwar::NO_TELEPORT));
  }
  if (mine_manager_use(held, q->target)) return identify_at_manager(s, ctx, q->slot, q->target);
  if (rules::shapeshift::is_container(held)) return use_container(s, ctx, *q);
  if (packet(held)) return use_packet(s, ctx, *q, held);
  if (event_item(held)) return event_use(s, ctx, q->slot, held, q->target);
  if (hunt_item(held)) return hunt_use(s, ctx, q->slot, held, q->target);
  if (christmas_piece(held)) return christmas_use(s, ctx, q->slot);
  if (carnelian(held)) return carnelian_combine(s, ctx, held);
  if (mine_tool(held)) return mine_swing(s, ctx);
  if (hero_medal(held)) return hero_medal_use(s, ctx, q->slot);
  if (firework_item(held)) return firework_use(s, ctx, q->slot);
  if (pack_item(held)) return pack_use(s, ctx, q->slot);
  // The Guild HQ's broom sweeps the spot the character's sweep quest names; it is kept.
  if (held == rules::items::SWEEPER) return ctx.out.send(hq_answers(s, ctx, rules::guilds::ACTION_SWEEP, 0));
  if (sa::timed_item(held)) return use_timed(s, ctx, *q, held);
  // A crystal or a pet item is answered on the pet-stone answer; none works while a fight runs.
  const std::optional<std::uint32_t> pet_action = sa::pet_action(held);
  if (pet_action && s.fight) {
    logger()->info("character {} may not use pet item {} in fight {}", *s.character, held, *s.fight);
    return ctx.out.send(
        pet_ack(rules::petres::ACK_REFUSED, *pet_action, q->target, rules::petres::REFUSE_FIGHT));
  }
  if (crystal(held)) return use_crystal(s, ctx, q->slot);
  if (shape_item(held)) return use_shape_item(s, ctx, *q, held);
  if (town_scroll(held)) {
    // Its choice box is the client's; the move it picks is a teleport request of its own.
    logger()->info("character {} opens the scroll in bag slot {}", *s.character, q->slot);
    return;
  }
  const combat::ConnView at = ctx.view(s);
  std::optional<sa::Place> here;
  if (at.position && at.enc_map && *at.enc_map > 0)
    here = sa::Place{*at.enc_map, static_cast<std::int64_t>(at.position->first),
                     static_cast<std::int64_t>(at.position->second)};
  struct Done {
    sa::ItemUse use;
    std::int64_t type = 0;
    std::vector<Answer> out;
    bool handed = false;  // handed over at an NPC
  };
  Done d = ctx.call([&] {
    Done d;
    sa::CharacterStore& store = ctx.characters;
    d.type = type_in(store, s, q->slot);
    const std::int64_t target = use_target(ctx, s, d.type, q->target);
    // An item handed over in an NPC's dialogue names that NPC: it counts only while the
    // character talks to it in reach and its dialogue takes the item.
    const std::optional<std::int64_t> given_to =
        q->target > 0 && ctx.gate.allowed_from(at, q->target, rules::npcgate::Offer("use_item", {d.type}))
            ? std::optional(std::int64_t{q->target})
            : std::nullopt;
    // A use that carries the character into a map passes that map's door as a teleport does.
    const sa::DoorCheck door = [&](std::int64_t map) { return mine_refusal(s, ctx, map); };
    d.use = sa::use_bag_item(store, s.identity, *s.character, q->slot, d.type, target, here,
                             named_player(ctx, d.type, target), given_to, door);
    d.handed = given_to.has_value();
    if (d.use.refusal) return d;
    std::vector<std::int64_t> changed{q->slot};
    for (const auto& other : {d.use.marked_slot, d.use.landed_slot})
      if (other && *other != q->slot) changed.push_back(*other);
    d.out = bag_pushes(store, s, changed);
    const Json* c = store.record(s.identity, *s.character);
    if (!c) return d;
    if (d.use.bars) {
      d.out.push_back(bar(ns::SUB_VITALS_HP, sa::int_field(*c, "hp")));
      d.out.push_back(bar(ns::SUB_VITALS_MP, sa::int_field(*c, "mp")));
    }
    if (d.use.reserve) d.out.push_back({ns::OP_STATUS, ns::SUB_RESERVE, sa::reserve_body(c)});
    if (d.use.mark || d.use.place) d.out.push_back(marks_push(*c));
    // A Dispel Potion's or a Tome's growth, a portrait's reputation and a stat refund move
    // the status page; a gold grant, the purse; a pet item, a fruit, the apple, a hatched egg
    // or a restorative on a pet, the pet table: an open window reads the push.
    if (d.use.grown || d.use.moved > 0)
      d.out.push_back(
          {ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, sa::status_table_body(sa::status_figures(store, *c))});
    if (d.use.gold > 0) d.out.push_back(gold_push(*c));
    if (d.use.pet) d.out.push_back(stored_pets(store, s.identity, *s.character));
    if (d.use.place) {
      // The world record holds the character where the item carried it from now on.
      if (ctx.players)
        ctx.players->move(*s.character, {d.use.place->map, d.use.place->x, d.use.place->y}, ctx.clock.now());
      d.out.push_back(place_push(*d.use.place));
    }
    return d;
  });
  if (d.use.refusal) {
    logger()->info("use of item {} in bag slot {} by character {} refused: {}", d.type, q->slot, *s.character,
                   *d.use.refusal);
    if (const auto action = sa::pet_action(d.type))
      return ctx.out.send(pet_ack(rules::petres::ACK_REFUSED, *action, q->target, *d.use.refusal));
    return ctx.out.send(bag_refusal(*d.use.refusal));
  }
  if (const auto action = sa::pet_action(d.type); action && d.use.pet_record)
    d.out.insert(d.out.begin(), pet_ack(rules::petres::ACK_OK, *action, q->target,
                                        sa::pet_action_line(*action, *d.use.pet_record)));
  // A hatched egg says what came out of it, on the chat, where it can be read again.
  if (const auto line = sa::hatch_line(d.use)) d.out.push_back(world::chat::system_line(*line));
  // A hand-over at an NPC says what it gave.
  if (d.handed) {
    if (auto line = sa::hand_over_line(rules::items::get(d.type)->name, d.use))
      d.out.push_back(world::chat::system_line(*line));
  }
  if (d.use.store_pick) {
    // The pick's shop or teller serves the character wherever it stands, for a while.
    s.store_visit = Session::StoreVisit{
        *d.use.store_pick, ctx.clock.now() + static_cast<double>(rules::items::CONVENIENCE_GRANT_SECONDS)};
    logger()->info("character {} opens pick {} of the convenience store in bag slot {}", *s.character,
                   *d.use.store_pick, q->slot);
  }
  if (d.use.place)
    logger()->info("item {} from bag slot {} carries character {} to map {} ({}, {})", d.type, q->slot,
                   *s.character, d.use.place->map, d.use.place->x, d.use.place->y);
  else if (d.use.mark)
    logger()->info("item {} from bag slot {} marks map {} for character {}", d.type, q->slot,
                   sa::number_at(*d.use.mark, "map"), *s.character);
  else if (d.use.grown && d.use.reputation == 0)
    logger()->info("character {} uses item {} from bag slot {}: {} exp and {} Talent Points", *s.character,
                   d.type, q->slot, d.use.exp, d.use.talent);
  else if (d.use.gold > 0 || d.use.reputation > 0 || d.use.contribution > 0 || d.use.redeem > 0)
    logger()->info(
        "character {} uses item {} from bag slot {}: {} gold, {} reputation, {} Contribution, {} Redeem "
        "Points",
        *s.character, d.type, q->slot, d.use.gold, d.use.reputation, d.use.contribution, d.use.redeem);
  else if (d.use.opened > 0)
    logger()->info("character {} opens item {} from bag slot {} into item {}", *s.character, d.type, q->slot,
                   d.use.opened);
  else
    logger()->info("character {} uses item {} from bag slot {} ({} HP, {} MP{}{})", *s.character, d.type,
                   q->slot, d.use.hp, d.use.mp,
                   d.use.pet ? fmt::format(", pet {}", *d.use.pet) : std::string(),
                   d.use.pet_exp > 0 ? fmt::format(", {} pet exp", d.use.pet_exp) : std::string());
  ctx.out.send(std::move(d.out));
}

// ---- a stack dropped

void drop(Session& s, Context& ctx, const rq::ItemDrop& q) {
  const std::int64_t slot = q.slot;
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

// The sale's body with its step byte (its absence: a sale, not a disposal).
void dispose(Session& s, Context& ctx, const rq::Sell* q) {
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

// A plain sale (no step byte) is the shop's; with its step byte, a quest item thrown away.
void sell_or_dispose(Session& s, Context& ctx, const rq::Sell& q) {
  if (!q.step) return shop_sale(s, ctx, q.qty, q.slot);
  dispose(s, ctx, &q);
}

// A use or a drop refused: the slot holds nothing of it, or the change is not kept.
std::vector<Answer> bag_slot_refusal(Routed why, const Request&) {
  return {bag_refusal(why == Routed::UNSAVED ? sa::REFUSE_NOT_WRITTEN : sa::REFUSE_NOT_IN_BAG)};
}

// A plain sale (no step byte) is the shop's (shop.cpp), at an NPC that buys.
std::optional<NpcAsk> sell_ask(const rq::Sell& q) {
  if (!q.step) return NpcAsk{"a sale", rules::npcgate::Offer("sell"), std::nullopt};
  return NpcAsk{"a quest item thrown away", rules::npcgate::Offer("dispose"), std::nullopt};
}

std::vector<Answer> sell_refusal(Routed why, const Request& got) {
  const rq::Sell* q = asked_if<rq::Sell>(got);
  if (why == Routed::UNSAVED) return {buyer_answer(1, sa::REFUSE_NOT_WRITTEN)};
  if (q && !q->step && why == Routed::NPC) return {buyer_answer(1, NOT_BOUGHT_HERE)};
  return {buyer_answer(1, why == Routed::NPC ? NOT_TAKEN_HERE : sa::REFUSE_NOT_QUEST_ITEM)};
}

}  // namespace

void reserve_shape_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  ctx.out.send(ctx.call([&] {
    std::vector<Answer> out;
    const sa::CharacterStore& store = ctx.characters;
    if (const Json* c = store.peek(s.identity, *s.character)) {
      out.push_back({ns::OP_STATUS, ns::SUB_RESERVE, sa::reserve_body(c)});
      out.push_back(shape_push(store, *c));
    }
    return out;
  }));
}

void shape_expired(Session& s, Context& ctx) {
  if (!s.character) return;
  std::optional<Answer> push;
  ctx.call([&] {
    sa::CharacterStore& store = ctx.characters;
    // Looked at as the clock runs: a shape with minutes left marks nothing for a save.
    const Json* seen = store.peek(s.identity, *s.character);
    if (!seen || !rules::shapeshift::expired(*seen, store.now())) return;
    if (!sa::expire_shape(store, s.identity, *s.character)) return;
    if (const Json* c = store.peek(s.identity, *s.character)) push = shape_push(store, *c);
  });
  if (!push) return;
  logger()->info("character {}'s shape came off: its minutes are over", *s.character);
  ctx.out.send(std::move(*push));
}

std::span<const Row> item_rows() {
  static const Row ROWS[] = {
      {ns::OP_STATUS, ns::SUB_INVENTORY_USE, by<read_use, use>, Stage::World, bag_slot_refusal,
       TELLS_UNSAVED},
      {ns::OP_STATUS, ns::SUB_INVENTORY_DROP, by<rq::read_item_drop, drop>, Stage::World, bag_slot_refusal,
       TELLS_UNSAVED},
      {ns::OP_SHOP, ns::SUB_SELL, by<rq::read_sell, sell_or_dispose>, Stage::World, sell_refusal,
       TELLS_UNSAVED, asks<sell_ask>},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
