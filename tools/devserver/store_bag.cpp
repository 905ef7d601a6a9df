#include "tools/devserver/store_bag.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/bytes.h"
#include "core/crypto.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/bank.h"
#include "rules/guilds/bank.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "rules/items/bag.h"
#include "rules/items/equip.h"
#include "rules/items/sacks.h"
#include "rules/items/seam.h"
#include "rules/items/shops.h"
#include "server/accounts/bag.h"
#include "server/accounts/bag_moves.h"
#include "server/accounts/bank_pin.h"
#include "server/accounts/gear.h"
#include "server/accounts/item_uses.h"
#include "server/accounts/lifecycle.h"
#include "server/accounts/sacks.h"
#include "server/accounts/shop.h"
#include "server/accounts/vault.h"
#include "server/serve/handlers/vault_pin.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/market.h"
#include "tools/devserver/purse.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace rb = rules::bank;
namespace sa = server::accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// Sable's login identity: a roster key of her own, apart from every client's.
const std::string& visitor_identity() {
  static const std::string key = core::crypto::sha256_hex("development visitor");
  return key;
}

Bag bag_of(const Json& record) {
  Bag out;
  const Json* inv = sa::field(record, "inventory");
  if (!inv || !inv->is_object()) return out;
  for (const auto& [key, entry] : inv->items()) {
    const auto slot = sa::integer_of(Json(key));
    if (!slot || !entry.is_object()) continue;
    out[*slot] = {sa::number_at(entry, "type"), sa::number_at(entry, "qty")};
  }
  return out;
}

// The gems seated in a record's stored pieces, by bag slot.
Seated seated_of(const Json& record) {
  Seated out;
  const Json* inv = sa::field(record, "inventory");
  if (!inv || !inv->is_object()) return out;
  for (const auto& [key, entry] : inv->items()) {
    const auto slot = sa::integer_of(Json(key));
    if (slot && entry.is_object() && sa::field(entry, "gems")) out[*slot] = sa::int_list(entry, "gems");
  }
  return out;
}

}  // namespace

bool seed_kit(sa::CharacterStore& store, const StoredCharacter& who, const StartingKit& kit) {
  Json* c = store.record(who.identity, who.id);
  if (!c) return false;
  if (sa::field(*c, KIT_FIELD)) return false;
  (*c)[std::string(KIT_FIELD)] = true;
  const auto slots = [](const Bag& bag, std::int64_t capacity) {
    Json out = Json::object();
    for (const auto& [slot, stack] : bag) {
      if (slot >= 0 && slot < capacity && stack.second > 0)
        out[std::to_string(slot)] = sa::_new_entry(stack.first, stack.second);
    }
    return out;
  };
  // Each member is written afresh: one added to the record moves the others.
  (*c)["inventory"] = slots(kit.bag, rules::items::TOTAL_SLOTS);
  if (kit.gold) (*c)["gold"] = std::clamp<std::int64_t>(*kit.gold, 0, sa::GOLD_CAP);
  Json& vault = sa::_bank(*c);
  vault["items"] = slots(kit.vault, rb::VAULT_SLOTS);
  vault["gold"] = std::max<std::int64_t>(0, kit.saved);
  if (kit.pin) vault["pin"] = rb::make_pin(*kit.pin);
  if (kit.redeem_points > 0) (*c)["redeem_points"] = kit.redeem_points;
  store.save(who.identity);
  logger()->info("character {} starts with {} stacks and a Vault of {} stacks", who.id, kit.bag.size(),
                 kit.vault.size());
  return true;
}

StoredCharacter ensure_visitor(sa::CharacterStore& store, std::int64_t gold, const Bag& bag) {
  const std::string& key = visitor_identity();
  StoredCharacter who{key, 0};
  const Json roster = store.characters_for(key);
  for (const Json& c : roster) {
    if (sa::text_field(c, "name") == VISITOR_NAME) who.id = sa::int_field(c, "id");
  }
  if (who.id == 0) {
    const Json made = sa::create_character(store, key, VISITOR_NAME, 1, 1);
    who.id = sa::int_field(made, "id");
    logger()->info("{} is stored as character {}", VISITOR_NAME, who.id);
  }
  Json* c = store.record(key, who.id);
  if (!c) return who;
  if (sa::int_field(*c, "gold") < gold) (*c)["gold"] = gold;
  Json& inv = (*c)["inventory"];
  if (!inv.is_object()) inv = Json::object();
  for (const auto& [slot, stack] : bag) {
    const Json* entry = sa::bag_entry(*c, slot);
    if (!entry || sa::number_at(*entry, "type") != stack.first ||
        sa::number_at(*entry, "qty") < stack.second) {
      inv[std::to_string(slot)] = sa::_new_entry(stack.first, stack.second);
    }
  }
  store.save(key);
  return who;
}

Bag StoreBag::bag() {
  return core_.call([&] {
    const Json* c = core_.characters().record(who_.identity, who_.id);
    return c ? bag_of(*c) : Bag{};
  });
}

Seated StoreBag::seated() {
  return core_.call([&] {
    const Json* c = core_.characters().record(who_.identity, who_.id);
    return c ? seated_of(*c) : Seated{};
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
    const Json* c = core_.characters().record(who_.identity, who_.id);
    return c ? sa::int_field(*c, "gold") : 0;
  });
}

std::vector<Reply> StoreBag::dump(const Seated* crafted) {
  return core_.call([&] {
    Json inv = Json::object();
    const Json* c = core_.characters().record(who_.identity, who_.id);
    if (const Json* held = c ? sa::field(*c, "inventory") : nullptr; held && held->is_object()) inv = *held;
    const Bag bag = c ? bag_of(*c) : Bag{};
    // The gems seated in the stored pieces, beside those a keeper of a copy passes.
    Seated seated = crafted ? *crafted : Seated{};
    if (c)
      for (auto& [slot, gems] : seated_of(*c)) seated[slot] = std::move(gems);
    Worn worn;
    for (auto& [slot, type] : sa::equipment_for(core_.characters(), who_.identity, who_.id))
      worn[slot] = type;
    std::vector<Reply> out{{ns::OP_STATUS, ns::SUB_INVENTORY, rules::items::inventory_snapshot_body(inv)},
                           {ns::OP_STATUS, ns::SUB_EQUIPMENT, rules::items::equipment_frame_body(worn)}};
    out.push_back(seated_gems(bag, &seated));
    return out;
  });
}

std::vector<Reply> StoreBag::bag_answer(std::optional<std::string> refusal, const Seated* crafted) {
  if (refusal) {
    logger()->info("bag request of character {} refused: {}", who_.id, *refusal);
    return {bag_refusal(*refusal)};
  }
  return dump(crafted);
}

std::vector<Reply> StoreBag::handle(const proto::QKFrame& f, const Seated* crafted) {
  core::ByteReader r(f.body);
  auto& store = core_.characters();
  const std::string& id = who_.identity;
  const std::int64_t me = who_.id;
  switch (f.subop) {
    case ns::SUB_INVENTORY:
      return dump(crafted);
    case ns::SUB_INVENTORY_USE: {
      // The last stop of an item use: nothing before it knew the item, so it stays.
      if (!r.has(8)) return {bag_refusal(sa::REFUSE_NOT_IN_BAG)};
      r.u32();
      const std::int64_t slot = r.u32();
      const std::int64_t type = core_.call([&]() -> std::int64_t {
        const Json* c = store.record(id, me);
        const Json* entry = c ? sa::bag_entry(*c, slot) : nullptr;
        return entry ? sa::number_at(*entry, "type") : 0;
      });
      if (type == 0) return bag_answer(std::string(sa::REFUSE_NOT_IN_BAG), crafted);
      logger()->warn("character {} used item {} from bag slot {}, which nothing serves: kept", me, type,
                     slot);
      return {bag_refusal(sa::REFUSE_NO_USE)};
    }
    case ns::SUB_EQUIP: {
      if (!r.has(4)) return {bag_refusal(sa::REFUSE_EMPTY_SLOT)};
      const std::int64_t slot = r.u32();
      return bag_answer(core_.call([&] { return sa::equip_from_slot(store, id, me, slot).refusal; }),
                        crafted);
    }
    case ns::SUB_UNEQUIP: {
      if (!r.has(4)) return {bag_refusal(sa::REFUSE_NOTHING_WORN)};
      const std::uint32_t index = r.u32();
      if (index >= rules::items::EQUIP_SLOTS.size())
        return bag_answer(std::string(sa::REFUSE_NOTHING_WORN), crafted);
      const std::string_view box = rules::items::EQUIP_SLOTS[index];
      return bag_answer(core_.call([&] { return sa::unequip(store, id, me, box).refusal; }), crafted);
    }
    case ns::SUB_SPLIT_STACK: {
      if (!r.has(12)) return {bag_refusal(sa::REFUSE_SPLIT_GONE)};
      const std::int64_t slot = r.u32(), qty = r.u32(), type = r.u32();
      return bag_answer(core_.call([&] { return sa::split_stack(store, id, me, slot, qty, type).refusal; }),
                        crafted);
    }
    case ns::SUB_SORT_BAG:
      core_.call([&] { sa::sort_bag(store, id, me); });
      return dump(crafted);
    case ns::SUB_INVENTORY_DELTA: {
      if (!r.has(4)) return {bag_refusal(sa::REFUSE_NOT_IN_BAG)};
      const std::int64_t dst = r.u16(), src = r.u16();
      const bool moved = core_.call([&] { return sa::move_slot(store, id, me, src, dst).has_value(); });
      return bag_answer(moved ? std::nullopt : std::optional<std::string>(sa::REFUSE_NOT_IN_BAG), crafted);
    }
    default:
      return {};
  }
}

std::vector<Reply> StoreBag::sack(const proto::QKFrame& f, const Seated* crafted) {
  namespace items = rules::items;
  const auto ask = parse_sack(f.body);
  if (!ask) return {};
  struct Answer {
    std::int64_t slot = 0, code = items::SACK_OK;
    Json rows = Json::object();
    bool moved = false;
  };
  auto& store = core_.characters();
  const Answer a = core_.call([&] {
    Answer out{.slot = ask->slot};
    const Json* c = store.record(who_.identity, who_.id);
    const Json* entry = c ? sa::bag_entry(*c, ask->slot) : nullptr;
    if (!entry || !items::is_sack(sa::number_at(*entry, "type"))) {
      out.code = items::SACK_NOT_A_SACK;
      return out;
    }
    if (ask->action == items::SACK_PUT) {
      const Json* source = sa::bag_entry(*c, ask->other);
      const std::int64_t held = source && source->contains("qty") && !(*source)["qty"].is_null()
                                    ? sa::number_at(*source, "qty")
                                    : 1;
      if (source && ask->qty > held) {
        out.code = items::SACK_NOT_ACCEPTED;
      } else {
        const sa::SackPut p = sa::sack_put(store, who_.identity, who_.id, ask->slot, ask->other, ask->qty);
        out.code = p.code;
        out.slot = p.sack_slot;
      }
      out.moved = out.code == items::SACK_OK;
    } else if (ask->action == items::SACK_TAKE) {
      out.code = sa::sack_take(store, who_.identity, who_.id, ask->slot, ask->other, ask->qty).code;
      out.moved = out.code == items::SACK_OK;
    }
    if (const Json* after = store.record(who_.identity, who_.id))
      out.rows = sa::sack_rows(sa::bag_entry(*after, out.slot));
    return out;
  });
  if (a.code != items::SACK_OK) {
    logger()->info("sack request {} of character {} on slot {} refused: code {}", ask->action, who_.id,
                   ask->slot, a.code);
  }
  std::vector<Reply> out{sack_reply(a.slot, a.code, a.rows)};
  if (a.moved) std::ranges::move(dump(crafted), std::back_inserter(out));
  return out;
}

std::vector<Reply> StoreBag::buy(core::ByteView body, std::optional<std::int64_t> shop_id) {
  if (body.size() < 4) return {};
  const std::int64_t qty = core::load_u16(body.data()), row = core::load_u16(body.data() + 2);
  const auto refuse = [&](std::string_view why) {
    logger()->info("purchase of character {} refused: {}", who_.id, why);
    return std::vector<Reply>{shop_answer(ns::SUB_BUY_RESULT, 1, why)};
  };
  const auto shop = shop_id ? rules::items::shop(*shop_id) : nullptr;
  if (!shop || row >= static_cast<std::int64_t>(shop->items.size())) return refuse(sa::REFUSE_NOTHING_TO_BUY);
  if (shop->war) return refuse(sa::REFUSE_NO_SERVICE);
  const auto& stock = shop->items[static_cast<std::size_t>(row)];
  const sa::Bought b = core_.call(
      [&] { return sa::buy_item(core_.characters(), who_.identity, who_.id, stock.type, qty, stock.price); });
  if (b.refusal) return refuse(*b.refusal);
  const std::int64_t left = gold();
  logger()->info("bought {} x {} from shop {} for {} gold; {} left", qty, rules::items_seam::name(stock.type),
                 shop->id, stock.price * qty, left);
  return {shop_answer(ns::SUB_BUY_RESULT, ns::BUY_OK, ""), gold_push(left)};
}

std::vector<Reply> StoreBag::sell(core::ByteView body) {
  if (body.size() < 4) return {};
  const std::int64_t qty = core::load_u16(body.data()), slot = core::load_u16(body.data() + 2);
  const auto refuse = [&](std::string_view why) {
    logger()->info("sale of character {} refused: {}", who_.id, why);
    return std::vector<Reply>{shop_answer(ns::SUB_SELL_RESULT, 1, why)};
  };
  auto& store = core_.characters();
  // A count the stack does not hold is refused before the sale: the Buyer's sale would
  // otherwise sell what there is.
  const auto [sold_type, held] = core_.call([&]() -> std::pair<std::int64_t, std::int64_t> {
    const Json* c = store.record(who_.identity, who_.id);
    const Json* entry = c ? sa::bag_entry(*c, slot) : nullptr;
    if (!entry) return {0, 0};
    return {sa::number_at(*entry, "type"), sa::number_at(*entry, "qty")};
  });
  if (held <= 0) return refuse(sa::REFUSE_NOT_IN_BAG);
  if (qty < 1 || qty > held) return refuse(sa::REFUSE_BAD_COUNT);
  const sa::Sold s = core_.call([&] { return sa::sell_item(store, who_.identity, who_.id, slot, qty); });
  if (s.refusal) return refuse(*s.refusal);
  const std::int64_t now_held = gold();
  logger()->info("sold {} x {} for {} gold; {} held", s.sold, rules::items_seam::name(sold_type), s.paid,
                 now_held);
  return {shop_answer(ns::SUB_SELL_RESULT, ns::BUY_OK, ""), gold_push(now_held)};
}

Reply StoreBag::bank_state(std::uint32_t code) {
  return core_.call([&] {
    const Json* c = core_.characters().record(who_.identity, who_.id);
    const Json holder = c ? *c : Json::object();
    const std::uint32_t flags =
        (rb::has_pin(holder) ? rb::FLAG_HAS_PIN : 0) | (vault_open_ ? rb::FLAG_OPEN : 0);
    return Reply{ns::OP_STATUS, ns::SUB_BANK_STATE,
                 rb::state_body(code, flags, rb::saved_gold(holder), rb::vault_of(holder))};
  });
}

bool StoreBag::bank_locked() const {
  return core_.call([&] {
    const Json* c = core_.characters().record(who_.identity, who_.id);
    return c && sa::pin_locked(*c);
  });
}

server::serve::Session StoreBag::serve_session() const {
  server::serve::Session who;
  who.identity = who_.identity;
  who.character = who_.id;
  return who;
}

std::vector<Reply> StoreBag::bank(const proto::QKFrame& f, std::int64_t map, Clock::time_point now) {
  const rb::Request q = rb::parse_request(f.body);  // its PINs are never logged
  auto& store = core_.characters();
  const auto answer = [&](std::uint32_t code) { return std::vector<Reply>{bank_state(code)}; };
  logger()->info("bank action {} of character {}", q.action, who_.id);
  if (vault_open_ && (map != visit_map_ || now - visit_at_ > std::chrono::seconds(rb::VISIT_SECONDS))) {
    vault_open_ = false;
    logger()->info("the Vault visit of character {} is over: {}", who_.id,
                   map != visit_map_ ? "it left the map" : "its time ran out");
  }
  // A Guild Bank request never reaches the character's own Vault.
  if (q.guild()) return guild_bank(q, map, now);
  if (bank_locked()) {
    vault_open_ = false;
    return answer(rb::CODE_LOCKED);
  }
  // The PIN's requests are the request layer's, hashing off the loop.
  server::serve::Context ctx = core_.serve_context({});
  if (const auto code = server::serve::vault_pin(serve_session(), ctx, f.body)) {
    if (q.action == rb::ACTION_UNLOCK && *code == rb::CODE_OK) {
      vault_open_ = true;
      visit_map_ = map;
      visit_at_ = now;
    }
    return answer(*code);
  }
  if (q.action == rb::ACTION_CLOSE) {
    vault_open_ = false;
    return answer(rb::CODE_OK);
  }
  if (!vault_open_) return answer(rb::CODE_CLOSED);
  const std::string& id = who_.identity;
  const std::int64_t me = who_.id;
  switch (q.action) {
    case rb::ACTION_DEPOSIT:
    case rb::ACTION_WITHDRAW:
      return answer(
          core_.call([&] { return sa::bank_gold(store, id, me, q.a, q.action == rb::ACTION_DEPOSIT); }));
    case rb::ACTION_PUT:
    case rb::ACTION_TAKE: {
      const sa::BankMoved moved = core_.call([&] {
        return q.action == rb::ACTION_PUT ? sa::bank_put(store, id, me, q.a, q.b)
                                          : sa::bank_take(store, id, me, q.a, q.b);
      });
      std::vector<Reply> out = answer(moved.code);
      if (moved.code == rb::CODE_OK) std::ranges::move(dump(), std::back_inserter(out));
      return out;
    }
    case rb::ACTION_SORT:
      return answer(core_.call([&] { return sa::bank_sort(store, id, me); }));
    default:
      return answer(rb::CODE_NOTHING);
  }
}

Reply StoreBag::guild_bank_state(std::uint32_t code) {
  return core_.call(
      [&] { return guild_bank_push(core_, member_guild(core_.guilds(), who_.id), code, guild_open_); });
}

void StoreBag::end_guild_visit() {
  if (!guild_open_) return;
  guild_open_ = false;
  core_.call([&] {
    auto& visits = core_.guild_bank_visits();
    const auto it = visits.find(guild_visit_guild_);
    if (it != visits.end() && it->second.member == who_.id) visits.erase(it);
  });
}

std::vector<Reply> StoreBag::guild_bank(const rb::Request& q, std::int64_t map, Clock::time_point now) {
  namespace guilds = rules::guilds;
  auto& store = core_.characters();
  const auto refused = [&](std::uint32_t code) {
    logger()->info("Guild Bank action {} of character {} refused: code {}", q.action, who_.id, code);
    return std::vector<Reply>{guild_bank_state(code)};
  };
  const auto answer = [&](std::uint32_t code) { return std::vector<Reply>{guild_bank_state(code)}; };
  struct Standing {
    std::optional<std::int64_t> guild;
    bool head = false;
    bool has_pin = false;
  };
  const Standing st = core_.call([&] {
    Standing out{member_guild(core_.guilds(), who_.id)};
    const auto g = guilds::get(core_.guilds(), out.guild);
    out.head = g && guilds::is_head(&*g, who_.id);
    out.has_pin = out.guild && core_.guilds().read([&](const Json& doc) {
      const Json* r = guilds::doc::find(doc, *out.guild);
      return r && rb::has_pin(*r);
    });
    return out;
  });
  if (guild_open_ && (!st.guild || *st.guild != guild_visit_guild_ || map != guild_visit_map_ ||
                      now - guild_visit_at_ > std::chrono::seconds(rb::GUILD_VISIT_SECONDS))) {
    end_guild_visit();
    logger()->info("the Guild Bank visit of character {} is over", who_.id);
  }
  if (q.action == rb::ACTION_CLOSE) {
    end_guild_visit();
    return answer(rb::CODE_OK);
  }
  // The jobs begun at an NPC name it: only a guild banker serves them, whoever asks.
  static constexpr std::array<std::uint32_t, 5> AT_BANKER{
      rb::ACTION_UNLOCK, rb::ACTION_SET_PIN, rb::ACTION_CHANGE_PIN, rb::ACTION_CLEAR_PIN, rb::ACTION_LOG};
  if (std::ranges::find(AT_BANKER, q.action) != AT_BANKER.end() &&
      std::ranges::find(rb::GUILD_BANKERS, std::int64_t{q.a}) == rb::GUILD_BANKERS.end()) {
    return refused(rb::CODE_NOT_GUILD_BANKER);
  }
  if (!st.guild) return refused(rb::CODE_NOT_MEMBER);
  const std::int64_t gid = *st.guild;
  switch (q.action) {
    case rb::ACTION_UNLOCK: {
      if (bank_locked()) return refused(rb::CODE_LOCKED);
      // Another member's visit that has not run out holds the guild's bank.
      const bool in_use = core_.call([&] {
        const auto& visits = core_.guild_bank_visits();
        const auto it = visits.find(gid);
        return it != visits.end() && it->second.member != who_.id && it->second.until >= now;
      });
      if (in_use) return refused(rb::CODE_IN_USE);
      if (st.has_pin && q.pin.empty()) return answer(rb::CODE_NEED_PIN);
      // A copy of the guild's bank, its PIN tried off the loop and a wrong one counted.
      const Json holder = core_.call([&] {
        return core_.guilds().read([&](const Json& doc) {
          const Json* r = guilds::doc::find(doc, gid);
          Json out = Json::object();
          if (r && r->contains("bank")) out["bank"] = r->at("bank");
          return out;
        });
      });
      server::serve::Context ctx = core_.serve_context({});
      if (!server::serve::bank_pin_tried(serve_session(), ctx, holder, q.pin))
        return refused(rb::CODE_WRONG_PIN);
      guild_open_ = true;
      guild_visit_guild_ = gid;
      guild_visit_map_ = map;
      guild_visit_at_ = now;
      core_.call([&] {
        core_.guild_bank_visits()[gid] = {who_.id, now + std::chrono::seconds(rb::GUILD_VISIT_SECONDS)};
      });
      logger()->info("character {} opens the Guild Bank of guild {}", who_.id, gid);
      return answer(rb::CODE_OK);
    }
    case rb::ACTION_SET_PIN:
    case rb::ACTION_CHANGE_PIN:
    case rb::ACTION_CLEAR_PIN:
    case rb::ACTION_LOG: {
      // The head's, asking no old PIN.
      if (!st.head) return refused(rb::CODE_NOT_HEAD);
      if (q.action == rb::ACTION_LOG) {
        const auto lines = core_.call([&] {
          return core_.guilds().read([&](const Json& doc) {
            const Json* r = guilds::doc::find(doc, gid);
            return r && r->contains("bank") ? rb::log_lines((*r)["bank"]) : std::vector<std::string>{};
          });
        });
        if (lines.empty()) return answer(rb::CODE_LOG_EMPTY);
        std::vector<Reply> out;
        for (const std::string& l : lines) out.push_back(system_line(l));
        return out;
      }
      if (q.action == rb::ACTION_CLEAR_PIN) {
        core_.call([&] { return guilds::set_bank_pin(core_.guilds(), gid, std::nullopt); });
        logger()->info("character {} removes the Guild Bank PIN of guild {}", who_.id, gid);
        return answer(rb::CODE_GUILD_PIN_CLEARED);
      }
      server::serve::Context ctx = core_.serve_context({});
      const std::optional<Json> record = server::serve::bank_pin_made(ctx, q.new_pin);
      if (!record) return refused(rb::CODE_BAD_PIN);
      core_.call([&] { return guilds::set_bank_pin(core_.guilds(), gid, *record); });
      logger()->info("character {} sets the Guild Bank PIN of guild {}", who_.id, gid);
      return answer(rb::CODE_GUILD_PIN_SET);
    }
    default:
      break;
  }
  if (!guild_open_) return refused(rb::CODE_CLOSED);
  const sa::GuildVault vault{core_.guilds(), gid};
  const std::string& id = who_.identity;
  const std::int64_t me = who_.id;
  // The other members in play see the guild's bank as the move left it.
  const auto tell = [&] { core_.call([&] { tell_guild_bank(core_, gid, me, now); }); };
  switch (q.action) {
    case rb::ACTION_DEPOSIT:
    case rb::ACTION_WITHDRAW: {
      const std::uint32_t code = core_.call(
          [&] { return sa::bank_gold(store, id, me, q.a, q.action == rb::ACTION_DEPOSIT, vault); });
      if (code != rb::CODE_OK) return refused(code);
      tell();
      std::vector<Reply> out = answer(code);
      out.push_back(gold_push(gold()));
      return out;
    }
    case rb::ACTION_PUT:
    case rb::ACTION_TAKE: {
      const sa::BankMoved moved = core_.call([&] {
        return q.action == rb::ACTION_PUT ? sa::bank_put(store, id, me, q.a, q.b, vault)
                                          : sa::bank_take(store, id, me, q.a, q.b, vault);
      });
      if (moved.code != rb::CODE_OK) return refused(moved.code);
      tell();
      std::vector<Reply> out = answer(moved.code);
      std::ranges::move(dump(), std::back_inserter(out));
      return out;
    }
    case rb::ACTION_SORT: {
      const std::uint32_t code = core_.call([&] { return sa::bank_sort(store, id, me, vault); });
      if (code == rb::CODE_OK) tell();
      return answer(code);
    }
    default:
      return refused(rb::CODE_NOTHING);
  }
}

sa::TradeAnswer StoreBag::settle(const StoredCharacter& other, std::int64_t my_gold,
                                 const std::vector<rules::trade::Pair>& mine, std::int64_t their_gold,
                                 const std::vector<rules::trade::Pair>& theirs) {
  return core_.call([&] {
    const std::vector<sa::TradeSide> sides{{who_.identity, who_.id, my_gold, mine, {}},
                                           {other.identity, other.id, their_gold, theirs, {}}};
    sa::TradeAnswer a = sa::settle_trade(core_.characters(), sides);
    if (a.why) {
      logger()->info("trade of character {} with {} refused: notice {} (side {})", who_.id, other.id, *a.why,
                     a.who);
    } else {
      logger()->info("trade of character {} with {} settled", who_.id, other.id);
    }
    return a;
  });
}

sa::Posted StoreBag::post(rules::postbox::Postbox& box, std::int64_t mail_slot,
                          std::optional<std::int64_t> item_slot, std::int64_t gold,
                          const sa::LetterText& letter) {
  return core_.call([&] {
    sa::Posted p =
        sa::post_letter(core_.characters(), box, who_.identity, who_.id, mail_slot, item_slot, gold, letter);
    if (p.refusal) logger()->info("letter of character {} refused: {}", who_.id, *p.refusal);
    return p;
  });
}

std::optional<std::vector<std::int64_t>> StoreBag::collect(rules::postbox::Postbox& box,
                                                           std::int64_t letter_id, std::int64_t index) {
  return core_.call(
      [&] { return sa::collect_entry(core_.characters(), box, who_.identity, who_.id, letter_id, index); });
}

void StoreBag::write_back(const Bag& bag, const Bag& base, std::int64_t gold_delta) {
  core_.call([&] {
    auto& store = core_.characters();
    Json* c = store.record(who_.identity, who_.id);
    if (!c) return;
    Json& inv = (*c)["inventory"];
    if (!inv.is_object()) inv = Json::object();
    bool changed = false;
    for (std::int64_t slot = 0; slot < rules::items::TOTAL_SLOTS; ++slot) {
      const std::string key = std::to_string(slot);
      const auto held = bag.find(slot), was = base.find(slot);
      const bool same =
          held == bag.end() ? was == base.end() : was != base.end() && was->second == held->second;
      if (same) continue;
      Json* entry = sa::bag_entry(*c, slot);
      if (held == bag.end() || held->second.second <= 0) {
        changed = inv.erase(key) > 0 || changed;
        continue;
      }
      const auto [type, qty] = held->second;
      if (entry && sa::number_at(*entry, "type") == type) {
        if (sa::number_at(*entry, "qty") != qty) {
          (*entry)["qty"] = qty;
          changed = true;
        }
        continue;
      }
      inv[key] = sa::_new_entry(type, qty);
      changed = true;
    }
    const std::int64_t held = sa::int_field(*c, "gold");
    std::int64_t moved = 0;
    if (__builtin_add_overflow(held, gold_delta, &moved)) moved = gold_delta > 0 ? sa::GOLD_CAP : 0;
    const std::int64_t purse = std::clamp<std::int64_t>(moved, 0, sa::GOLD_CAP);
    if (held != purse) {
      (*c)["gold"] = purse;
      changed = true;
    }
    if (changed) store.save(who_.identity);
  });
}

std::vector<std::pair<std::int64_t, std::int64_t>> StoreBag::deliver_owed() {
  return core_.call([&] { return sa::deliver_owed_items(core_.characters(), who_.identity, who_.id); });
}

}  // namespace ks2::devserver
