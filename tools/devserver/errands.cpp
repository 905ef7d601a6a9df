#include "tools/devserver/errands.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/error.h"
#include "core/json.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/bank.h"
#include "server/accounts/bag_moves.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace rb = rules::bank;

const auto& logger() {
  static auto l = core::log::get("ks2.devserver");
  return l;
}

// The development world's item table: its Red Potion and Great Potion, the lottery
// ticket, a Scroll of Towns and the Copper Ring.
constexpr std::uint32_t RED_POTION = 7001, GREAT_POTION = 7005, COPPER_RING = 7004;
constexpr std::uint32_t TICKET = 55;
constexpr std::uint32_t TOWNS_SCROLL = 49006;
constexpr std::uint32_t GAMBLE_SLOT = 0xFFFFFFFF;

// What a potion gives back.
std::int32_t restores(std::uint32_t type) {
  if (type == RED_POTION) return 150;
  if (type == GREAT_POTION) return 400;
  return 0;
}

void record(core::ByteWriter& w, std::uint32_t slot, std::uint32_t type, std::uint32_t qty) {
  w.u32(slot).u32(0).u32(qty).u32(type).u32(0).u32(0);
}

}  // namespace

Reply lottery_answer(std::uint32_t slot, std::uint32_t tier, std::vector<std::uint32_t> faces,
                     std::string_view label) {
  core::ByteWriter w;
  w.u32(slot).u32(tier).u32(static_cast<std::uint32_t>(faces.size()));
  for (const auto f : faces) w.u32(f);
  w.u8(static_cast<std::uint8_t>(label.size()))
      .bytes(core::ByteView(reinterpret_cast<const std::uint8_t*>(label.data()), label.size()));
  return {ns::OP_STATUS, ns::SUB_LOTTERY_RESULT, w.take()};
}

std::int32_t potion_restores(std::uint32_t type) {
  return restores(type);
}

Errands::Errands(std::int32_t max_hp) : max_hp_(max_hp), hp_(max_hp * 6 / 10) {
  bag_ = {{0u, {RED_POTION, 5u}}, {1u, {GREAT_POTION, 2u}}, {2u, {TOWNS_SCROLL, 1u}}, {3u, {TICKET, 2u}}};
  for (const auto& [slot, stack] : starting_vault()) {
    vault_[static_cast<std::uint32_t>(slot)] = {static_cast<std::uint32_t>(stack.first),
                                                static_cast<std::uint32_t>(stack.second)};
  }
}

Errands::Bag Errands::starting_vault() {
  return {{0, {COPPER_RING, 1}}};
}

void Errands::load_bag(const Bag& bag) {
  bag_.clear();
  for (const auto& [slot, stack] : bag)
    bag_[static_cast<std::uint32_t>(slot)] = {static_cast<std::uint32_t>(stack.first),
                                              static_cast<std::uint32_t>(stack.second)};
}

Errands::Bag Errands::bag_map() const {
  Bag out;
  for (const auto& [slot, stack] : bag_) out[slot] = {stack.first, stack.second};
  return out;
}

bool Errands::takes_use(const proto::QKFrame& f) const {
  if (f.opcode != ns::OP_STATUS || f.subop != ns::SUB_INVENTORY_USE || f.body.size() < 8) return false;
  core::ByteReader r(f.body);
  r.u32();
  const auto it = bag_.find(r.u32());
  if (it == bag_.end()) return false;
  const std::uint32_t type = it->second.first;
  return type == TICKET || type == TOWNS_SCROLL;
}

void Errands::set_max_hp(std::int32_t max_hp) {
  if (max_hp == max_hp_) return;
  max_hp_ = max_hp;
  hp_ = max_hp * 6 / 10;
}

Reply Errands::bag() const {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(bag_.size()));
  for (const auto& [slot, stack] : bag_) record(w, slot, stack.first, stack.second);
  return {ns::OP_STATUS, ns::SUB_INVENTORY, w.take()};
}

Reply Errands::delta(std::uint32_t slot) const {
  core::ByteWriter w;
  w.u32(1);
  const auto it = bag_.find(slot);
  if (it == bag_.end())
    record(w, slot, 0, 0);
  else
    record(w, slot, it->second.first, it->second.second);
  return {ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, w.take()};
}

Reply Errands::bank_state(std::uint32_t code) const {
  core::Json items = core::Json::object();
  for (const auto& [slot, stack] : vault_)
    items[std::to_string(slot)] = {{"type", stack.first}, {"qty", stack.second}};
  const std::uint32_t flags = (pin_ ? rb::FLAG_HAS_PIN : 0) | (open_ ? rb::FLAG_OPEN : 0);
  return {ns::OP_STATUS, ns::SUB_BANK_STATE, rb::state_body(code, flags, saved_, items)};
}

std::optional<std::vector<Reply>> Errands::handle(const proto::QKFrame& f) {
  try {
    if (f.opcode == ns::OP_STATUS && f.subop == ns::SUB_INVENTORY) return std::vector<Reply>{bag()};
    if (f.opcode == ns::OP_STATUS && f.subop == ns::SUB_BANK_REQUEST) return bank(f);
    if (f.opcode == ns::OP_STATUS && f.subop == ns::SUB_INVENTORY_USE) return use(f);
    if (f.opcode == ns::OP_STATUS && f.subop == ns::SUB_GAMBLE) return gamble();
    if (f.opcode == ns::OP_STATUS && f.subop == ns::SUB_LOTTERY_CLAIM) {
      purse_ += 50;
      return std::vector<Reply>{};
    }
    if (f.opcode == ns::OP_WORLD && f.subop == ns::SUB_TELEPORT_REQUEST) {
      core::ByteReader r(f.body);
      const std::uint32_t map = r.u32(), x = r.u32(), y = r.u32();
      logger()->info("teleport to map {} ({}, {})", map, x, y);
      core::ByteWriter w;
      w.u32(map).u32(x).u32(y);
      return std::vector<Reply>{{ns::OP_WORLD, ns::SUB_LOCATION_STATE, w.take()}};
    }
  } catch (const std::exception& e) {
    logger()->warn("0x{:02x}/0x{:02x} does not read ({}); nothing answered", f.opcode, f.subop, e.what());
    return std::vector<Reply>{};
  }
  return std::nullopt;
}

std::vector<Reply> Errands::bank(const proto::QKFrame& f) {
  const rb::Request q = rb::parse_request(f.body);  // its PINs are never logged
  const auto answer = [&](std::uint32_t code) { return std::vector<Reply>{bank_state(code)}; };
  logger()->info("bank action {}", q.action);
  switch (q.action) {
    case rb::ACTION_UNLOCK:
      if (pin_ && q.pin.empty()) return answer(rb::CODE_NEED_PIN);
      if (pin_ && q.pin != *pin_) return answer(rb::CODE_WRONG_PIN);
      open_ = true;
      return answer(rb::CODE_OK);
    case rb::ACTION_CLOSE:
      open_ = false;
      return answer(rb::CODE_OK);
    case rb::ACTION_SET_PIN:
      if (pin_) return answer(rb::CODE_HAS_PIN);
      if (!rb::valid_pin(q.new_pin)) return answer(rb::CODE_BAD_PIN);
      pin_ = q.new_pin;
      return answer(rb::CODE_PIN_SET);
    case rb::ACTION_CHANGE_PIN:
      if (!pin_) return answer(rb::CODE_NO_PIN);
      if (q.pin != *pin_) return answer(rb::CODE_WRONG_PIN);
      if (!rb::valid_pin(q.new_pin)) return answer(rb::CODE_BAD_PIN);
      pin_ = q.new_pin;
      return answer(rb::CODE_PIN_SET);
    default:
      break;
  }
  if (!open_) return answer(rb::CODE_CLOSED);
  switch (q.action) {
    case rb::ACTION_DEPOSIT:
      if (q.a == 0 || q.a > purse_) return answer(rb::CODE_NO_GOLD);
      purse_ -= q.a, saved_ += q.a;
      return answer(rb::CODE_OK);
    case rb::ACTION_WITHDRAW:
      if (q.a == 0 || q.a > saved_) return answer(rb::CODE_NO_SAVINGS);
      purse_ += q.a, saved_ -= q.a;
      return answer(rb::CODE_OK);
    case rb::ACTION_PUT:
    case rb::ACTION_TAKE: {
      auto& from = q.action == rb::ACTION_PUT ? bag_ : vault_;
      auto& to = q.action == rb::ACTION_PUT ? vault_ : bag_;
      const auto it = from.find(q.a);
      if (it == from.end() || q.b == 0 || q.b > it->second.second) return answer(rb::CODE_NOTHING);
      std::uint32_t slot = 0;
      while (to.contains(slot)) ++slot;
      to[slot] = {it->second.first, q.b};
      if ((it->second.second -= q.b) == 0) from.erase(it);
      std::vector<Reply> out{bank_state(rb::CODE_OK)};
      out.push_back(delta(q.action == rb::ACTION_PUT ? q.a : slot));
      return out;
    }
    case rb::ACTION_SORT: {
      // The store's own Sort: plain stacks merged to their limit, in the bag Sort's order.
      core::Json items = core::Json::object();
      for (const auto& [slot, stack] : vault_)
        items[std::to_string(slot)] = {{"type", stack.first}, {"qty", stack.second}};
      const auto layout = server::accounts::_sorted_layout(items, rb::VAULT_SLOTS);
      if (!layout) return answer(rb::CODE_NOTHING);
      vault_.clear();
      for (std::size_t k = 0; k < layout->size(); ++k)
        vault_[static_cast<std::uint32_t>(k)] = {(*layout)[k]["type"].get<std::uint32_t>(),
                                                 (*layout)[k]["qty"].get<std::uint32_t>()};
      return answer(rb::CODE_OK);
    }
    default:
      return answer(rb::CODE_NOTHING);
  }
}

std::vector<Reply> Errands::use(const proto::QKFrame& f) {
  core::ByteReader r(f.body);
  r.u32();
  const std::uint32_t slot = r.u32();
  const auto it = bag_.find(slot);
  if (it == bag_.end()) return {};
  const std::uint32_t type = it->second.first;
  std::vector<Reply> out;
  if (type == TICKET) {
    out.push_back(lottery_answer(slot, 2, {3, 3, 3, 5, 5, 5, 7, 2, 9}, "50 gold"));
  } else {
    return {};  // scrolls open their box; their teleport comes on its own
  }
  if (--it->second.second == 0) bag_.erase(it);
  out.push_back(delta(slot));
  return out;
}

std::vector<Reply> Errands::gamble() {
  if (purse_ < 100) return {lottery_answer(GAMBLE_SLOT, 255, {}, "You cannot cover the stake.")};
  purse_ -= 100;
  return {lottery_answer(GAMBLE_SLOT, 1, {4, 4, 4, 1, 6, 2, 8, 3, 5}, "200 gold")};
}

}  // namespace ks2::devserver
