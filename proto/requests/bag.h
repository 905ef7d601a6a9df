// The requests of the bag and item family (0x07) whose bodies are plain figures, one
// struct, one writer and one reader each, so that the client that asks and the server that
// serves share one layout. Little-endian throughout.
//
//   0x07/0x04 INVENTORY_DELTA  u16 the destination slot, u16 the source slot (a move)
//   0x07/0x05 INVENTORY_USE    u32 a word nobody reads (0), u32 bag slot, u32 the target
//                              (read as 0 when the body ends before it)
//   0x07/0x0D ITEM_DESCRIPTOR  u32 bag slot
//   0x07/0x0E SHOP_STOCK       u32 the shop
//   0x07/0x40 ADMIN_GRANT      u32 item type, u32 count, u32 bag slot (SLOT_ANY first-fits)
//   0x07/0x41 EQUIP            u32 bag slot
//   0x07/0x42 UNEQUIP          u32 the worn slot's index
//   0x07/0x45 INVENTORY_DROP   u32 bag slot
//   0x07/0x49 LOTTERY_CLAIM    u32 the ticket's bag slot (or the gamble's)
//   0x07/0x4A GAMBLE           u32 the stake, u32 the gambler NPC
//   0x07/0x55 SACK_REQUEST     u32 action, u32 the sack's slot, u32 the other slot or row,
//                              u32 count
//   0x07/0x59 INGOT_BUY        u32 NPC, u32 count
//   0x07/0x5A MALL_BUY         u32 tab, u32 item type, u32 count, u32 currency
//   0x07/0x5B DOM_DOUBLE       u32 NPC (0: the one talked to), u32 hours
//   0x07/0x5D SPLIT_STACK      u32 bag slot, u32 count, u32 item type
//
// The asks for the bag (0x07/0x01) and the Sort (0x07/0x5C) carry no body. The gem
// services (rules/gems), the holy-set roll (rules/holy) and the bank (rules/bank) are their
// rules modules' wire.
//
// Every reader answers nothing for a body shorter than its size (the shortest its router row
// takes), reads nothing past it (but the use's target) and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "core/seam.h"

namespace ks2::proto::requests {

struct ItemMove {
  std::uint16_t to = 0, from = 0;
  friend bool operator==(const ItemMove&, const ItemMove&) = default;
};
inline constexpr std::size_t ITEM_MOVE_SIZE = 4;
core::Bytes item_move_body(const ItemMove& move);
std::optional<ItemMove> read_item_move(core::ByteView body);

struct ItemUse {
  std::uint32_t slot = 0, target = 0;
  friend bool operator==(const ItemUse&, const ItemUse&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t ITEM_USE_SIZE = 8;  // the target may be left out
core::Bytes item_use_body(const ItemUse& use);
std::optional<ItemUse> read_item_use(core::ByteView body);

struct ItemAsk {
  std::uint32_t slot = 0;
  friend bool operator==(const ItemAsk&, const ItemAsk&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t ITEM_ASK_SIZE = 4;
// The client asks for no descriptor; the tests write the ask as one would.
KS2_TEST_SEAM core::Bytes item_ask_body(const ItemAsk& ask);
std::optional<ItemAsk> read_item_ask(core::ByteView body);

struct StockAsk {
  std::uint32_t shop = 0;
  friend bool operator==(const StockAsk&, const StockAsk&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t STOCK_ASK_SIZE = 4;
core::Bytes stock_ask_body(const StockAsk& ask);
std::optional<StockAsk> read_stock_ask(core::ByteView body);

struct ItemGrant {
  std::uint32_t type = 0, qty = 0, slot = 0;
  friend bool operator==(const ItemGrant&, const ItemGrant&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t ITEM_GRANT_SIZE = 12;
// An administration tool's request: the client writes it only for its tests.
KS2_TEST_SEAM core::Bytes item_grant_body(const ItemGrant& grant);
std::optional<ItemGrant> read_item_grant(core::ByteView body);

struct Equip {
  std::uint32_t slot = 0;
  friend bool operator==(const Equip&, const Equip&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t EQUIP_SIZE = 4;
core::Bytes equip_body(const Equip& equip);
std::optional<Equip> read_equip(core::ByteView body);

struct Unequip {
  std::uint32_t index = 0;  // in EQUIP_SLOTS order (rules/items/equip)
  friend bool operator==(const Unequip&, const Unequip&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t UNEQUIP_SIZE = 4;
core::Bytes unequip_body(const Unequip& unequip);
std::optional<Unequip> read_unequip(core::ByteView body);

struct ItemDrop {
  std::uint32_t slot = 0;
  friend bool operator==(const ItemDrop&, const ItemDrop&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t ITEM_DROP_SIZE = 4;
core::Bytes item_drop_body(const ItemDrop& drop);
std::optional<ItemDrop> read_item_drop(core::ByteView body);

struct PrizeClaim {
  std::uint32_t slot = 0;
  friend bool operator==(const PrizeClaim&, const PrizeClaim&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PRIZE_CLAIM_SIZE = 4;
core::Bytes prize_claim_body(const PrizeClaim& claim);
std::optional<PrizeClaim> read_prize_claim(core::ByteView body);

struct Gamble {
  std::uint32_t stake = 0, npc = 0;
  friend bool operator==(const Gamble&, const Gamble&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t GAMBLE_SIZE = 8;
core::Bytes gamble_body(const Gamble& gamble);
std::optional<Gamble> read_gamble(core::ByteView body);

struct SackAsk {
  std::uint32_t action = 0, sack_slot = 0, other = 0, qty = 0;
  friend bool operator==(const SackAsk&, const SackAsk&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t SACK_ASK_SIZE = 16;
core::Bytes sack_ask_body(const SackAsk& ask);
std::optional<SackAsk> read_sack_ask(core::ByteView body);

struct IngotBuy {
  std::uint32_t npc = 0, count = 0;
  friend bool operator==(const IngotBuy&, const IngotBuy&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t INGOT_BUY_SIZE = 8;
core::Bytes ingot_buy_body(const IngotBuy& buy);
std::optional<IngotBuy> read_ingot_buy(core::ByteView body);

struct MallBuy {
  std::uint32_t tab = 0, item = 0, qty = 0, currency = 0;
  friend bool operator==(const MallBuy&, const MallBuy&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t MALL_BUY_SIZE = 16;
core::Bytes mall_buy_body(const MallBuy& buy);
std::optional<MallBuy> read_mall_buy(core::ByteView body);

struct MasterHours {
  std::uint32_t npc = 0, hours = 0;
  friend bool operator==(const MasterHours&, const MasterHours&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t MASTER_HOURS_SIZE = 8;
core::Bytes master_hours_body(const MasterHours& ask);
std::optional<MasterHours> read_master_hours(core::ByteView body);

struct StackSplit {
  std::uint32_t slot = 0, qty = 0, type = 0;
  friend bool operator==(const StackSplit&, const StackSplit&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t STACK_SPLIT_SIZE = 12;
core::Bytes stack_split_body(const StackSplit& split);
std::optional<StackSplit> read_stack_split(core::ByteView body);

}  // namespace ks2::proto::requests
