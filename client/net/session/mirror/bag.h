// The mirror of the bag, item and shop families (0x07, 0x0a): stacks, worn pieces and
// their gems, holy-set lines and stones, shops, containers, sacks, the vaults, ingots,
// lotteries, effects and the active form. Filled by bag.cpp; items.cpp sends the requests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/net/session/mirror/caps.h"
#include "core/json.h"
#include "proto/bodies.h"
#include "rules/common/service_result.h"
#include "rules/events/lottery.h"
#include "rules/pets/crystals.h"

namespace ks2::client::net::session {

using Stack = std::pair<std::uint32_t, std::uint32_t>;  // (item type, quantity)

struct PendingUse {
  std::uint32_t slot = 0;
  std::uint32_t held = 0;
  std::uint32_t item_type = 0;
  std::uint32_t target = 0;  // 0: the character, else a pet's uid
  friend bool operator==(const PendingUse&, const PendingUse&) = default;
};

struct UsedItem {
  std::uint32_t target = 0;
  std::uint32_t item_type = 0;
  friend bool operator==(const UsedItem&, const UsedItem&) = default;
};

struct ShopRow {
  std::uint32_t slot = 0;
  std::uint32_t type = 0;
  std::uint32_t price = 0;
  friend bool operator==(const ShopRow&, const ShopRow&) = default;
};

// A container's state (0x07/0x52), the layout both sides share (proto/bodies.h): rows of
// (key, count) in body order.
using Container = proto::Container;

// The active form; `file` 0 is the empty record (no form).
struct Shape {
  std::uint32_t file = 0;
  std::uint32_t item = 0;
  double until = 0;  // monotonic seconds
  bool reduced = false;
  friend bool operator==(const Shape&, const Shape&) = default;
};

struct Sack {
  std::uint32_t slot = 0;
  std::uint32_t capacity = 0;
  std::uint32_t code = 0;
  std::map<std::uint32_t, Stack> rows;
  friend bool operator==(const Sack&, const Sack&) = default;
};

// One line of a pet-resistance stone: (key, value).
struct StoneLine {
  std::uint32_t key = 0;
  std::int32_t value = 0;
  friend bool operator==(const StoneLine&, const StoneLine&) = default;
};

// A saved stone of the bag-stones block: grade, perfect and its two lines.
using SavedStone = rules::petres::StoneRow;

// Gem item types seated in each piece, by slot.
using GemsBySlot = std::map<std::uint32_t, std::vector<std::uint32_t>>;

// Holy-set lines records by slot, as the holy-set rules read them.
using HolyBySlot = std::map<std::uint32_t, core::Json>;

// The three bodies behind a list of pieces, each read by the rules that own it.
struct PieceTail {
  GemsBySlot gems;
  HolyBySlot holy;
  std::map<std::uint32_t, SavedStone> stones;
  friend bool operator==(const PieceTail&, const PieceTail&) = default;
};

struct Vault {
  std::uint32_t code = 0;
  bool has_pin = false;
  bool open = false;
  std::uint64_t gold = 0;
  std::uint32_t capacity = 0;
  std::map<std::uint32_t, Stack> rows;
  GemsBySlot gems;  // seated gems by vault slot
  HolyBySlot holy;  // holy-set lines by vault slot
  std::map<std::uint32_t, SavedStone> stones;
  friend bool operator==(const Vault&, const Vault&) = default;
};

// The HP and MP reserve and their caps, as the reserve push carries them.
using Reserve = proto::Reserve;

struct Ingots {
  std::uint32_t silver = 0, gold = 0;
  friend bool operator==(const Ingots&, const Ingots&) = default;
};

using Lottery = rules::events::Lottery;

// The answer of a gem, holy-set or forge service, as the crafting rules read it.
using ServiceResult = rules::service_result::Result;

struct Notice {
  std::uint32_t code = 0;
  std::string text;
  friend bool operator==(const Notice&, const Notice&) = default;
};

// The entries of poll lists that hold texts or rows count them too (a container's state
// beside its type, proto/bodies.h).
inline std::size_t entry_bytes(const Notice& n) {
  return sizeof(n) + n.text.size();
}

struct BagState {
  std::map<std::uint32_t, Stack> inventory;
  // The bag's slots in the order they came: a full bag push's order, then each slot a delta
  // adds, last (what picks among equal stacks "first met").
  std::vector<std::uint32_t> inventory_order;
  std::map<std::string, std::uint32_t> equipment;
  PollList<std::string> equip_notices;
  GemsBySlot bag_gems;                                          // bag slot -> seated gem types
  std::map<std::string, std::vector<std::uint32_t>> worn_gems;  // worn-slot name -> the same
  std::uint64_t sockets_version = 0;
  PollList<ServiceResult> gem_results;
  HolyBySlot bag_holy;                          // bag slot -> the piece's lines record
  std::map<std::string, core::Json> worn_holy;  // worn-slot name -> the same
  std::uint64_t holy_version = 0;
  std::map<std::uint32_t, SavedStone> bag_stones;
  std::uint64_t stones_version = 0;
  std::vector<PendingUse> _pending_uses;
  PollList<UsedItem> used_items;
  std::uint32_t shop_id = 0;
  std::vector<ShopRow> shop_stock;
  PollList<Notice> shop_notices;
  PollList<Notice> sell_notices;
  // The last dispose sent without confirmation: (bag slot, quantity).
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dispose_pending;
  PollList<Container> containers;
  std::optional<Reserve> reserve;  // nothing before the first push (the empty map)
  std::optional<Sack> sack;
  std::uint64_t sack_version = 0;
  std::optional<Vault> bank;
  std::uint64_t bank_version = 0;
  std::optional<Vault> guild_bank;
  std::uint64_t guild_bank_version = 0;
  // Every state push's answer code, oldest first, per store: two pushes handled in one
  // frame (a refused deposit and the CLOSE behind it) both reach the bank flow.
  PollList<std::uint32_t> bank_codes;
  PollList<std::uint32_t> guild_bank_codes;
  Ingots ingots;
  std::optional<Lottery> lottery;
  std::uint64_t lottery_version = 0;
  std::map<std::uint32_t, double> effects;  // effect id -> monotonic end
  std::uint64_t effects_version = 0;
  Shape shape;
  std::uint64_t shape_version = 0;

  std::vector<UsedItem> poll_used_items() { return take_all(used_items); }
  std::vector<Container> poll_containers() { return take_all(containers); }
  std::vector<ServiceResult> poll_gem_results() { return take_all(gem_results); }
  std::vector<Notice> poll_shop_notices() { return take_all(shop_notices); }
  std::vector<Notice> poll_sell_notices() { return take_all(sell_notices); }
  std::vector<std::string> poll_equip_notices() { return take_all(equip_notices); }
};

}  // namespace ks2::client::net::session

// The crafting services' answers, a type of the rules, count their texts too (found beside
// their type by the capped lists).
namespace ks2::rules::service_result {
inline std::size_t entry_bytes(const Result& r) {
  return sizeof(r) + r.text.size();
}
}  // namespace ks2::rules::service_result
