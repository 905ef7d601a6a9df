/*
 * Recognises the use of a Christmas piece in a stored bag, carries it out and tells the outcome as
 * a System line. A conversation asks `takes` first and then `use`, which reads the slot again and
 * spends or combines the piece before any gift is rolled. Gifts and the drops of a won wild fight
 * go through the same `pay`, which rolls the loot, hands over each prize and returns the names of
 * those that arrived.
 */
#include "tools/devserver/christmas.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/common/seasonal.h"
#include "rules/common/seasonal_christmas.h"
#include "rules/items/catalog.h"
#include "server/accounts/bag.h"
#include "server/accounts/pools.h"
#include "server/accounts/record.h"
#include "server/accounts/xmas.h"
#include "tools/devserver/chat.h"

namespace ks2::devserver {

namespace ns = proto;
namespace sa = server::accounts;
namespace seasonal = rules::seasonal;
using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

enum class Piece { none, letter, map, token, greetings };

Piece piece_of(std::int64_t type) {
  if (std::ranges::any_of(seasonal::LETTER_PIECES, [&](const auto& l) { return l.second == type; }))
    return Piece::letter;
  if (type == seasonal::TREASURE_MAP) return Piece::map;
  if (std::ranges::find(seasonal::XMAS_TOKENS, type) != seasonal::XMAS_TOKENS.end()) return Piece::token;
  if (type == seasonal::XMAS_GREETINGS) return Piece::greetings;
  return Piece::none;
}

std::string item_name(std::int64_t type) {
  const auto entry = rules::items::get(type);
  return entry && !entry->name.empty() ? entry->name : fmt::format("item {}", type);
}

// The bag slot a use names: its body is u32 0, u32 slot, u32 target.
std::optional<std::int64_t> used_slot(const proto::QKFrame& f) {
  // Eight bytes are enough to reach the end of the slot; the target after it is not read here.
  if (f.opcode != ns::OP_STATUS || f.subop != ns::SUB_INVENTORY_USE || f.body.size() < 8) return std::nullopt;
  return core::load_u32(f.body.data() + 4);
}

// Joins the prizes with commas, as in "A, B"; an empty list gives a word so that the sentence
// around it still reads.
std::string said(const std::vector<std::string>& prizes) {
  if (prizes.empty()) return "nothing";
  std::string out = prizes.front();
  for (std::size_t i = 1; i < prizes.size(); ++i) out += ", " + prizes[i];
  return out;
}

}  // namespace

std::optional<std::int64_t> ChristmasDesk::type_in(std::int64_t slot) {
  return core_.call([&]() -> std::optional<std::int64_t> {
    const Json* c = core_.characters().record(who_.identity, who_.id);
    const Json* entry = c ? sa::bag_entry(*c, slot) : nullptr;
    if (!entry) return std::nullopt;
    return sa::number_at(*entry, "type");
  });
}

// False for another frame, a missing character or an empty slot, as well as for an item that is no
// Christmas piece.
bool ChristmasDesk::takes(const proto::QKFrame& f) {
  const auto slot = used_slot(f);
  const auto type = slot ? type_in(*slot) : std::nullopt;
  return type && piece_of(*type) != Piece::none;
}

// Returns only what was really handed over, worded for the player. It calls the store directly, so
// the caller must already be inside the core's loop call.
std::vector<std::string> ChristmasDesk::pay(const Json& loot) {
  auto& store = core_.characters();
  const Json* c = store.record(who_.identity, who_.id);
  if (!c) return {};
  // The whole loot is rolled before anything is handed over, so a refused roll pays no part of it.
  const sa::LootRoll roll = sa::roll_loot(*c, loot, store.services().rng);
  if (roll.refused) {
    logger()->error("a Christmas loot block does not roll ({}); nothing is paid to character {}",
                    *roll.refused, who_.id);
    return {};
  }
  // Copied before the first add_item, so that the announcements need not read the record through
  // `c` after the store has changed.
  const std::string name = sa::text_field(*c, "name");
  std::vector<std::string> paid;
  for (const auto& prize : roll.prizes) {
    // A prize that fails is logged and skipped: it is neither told nor announced, and the ones
    // after it are still paid.
    if (!sa::handed(sa::add_item(store, who_.identity, who_.id, prize.item, prize.qty))) {
      logger()->error("Christmas prize {} x{} of character {} could not be handed over", prize.item,
                      prize.qty, who_.id);
      continue;
    }
    const std::string what =
        prize.qty > 1 ? fmt::format("{} x {}", prize.qty, item_name(prize.item)) : item_name(prize.item);
    logger()->info("character {} is paid a Christmas prize: {}", who_.id, what);
    paid.push_back(what);
    if (prize.announce)
      announce(core_.friends(), fmt::format("{} found {} in a Christmas gift!", name, what));
  }
  return paid;
}

std::vector<Reply> ChristmasDesk::use(const proto::QKFrame& f, std::optional<std::int64_t> talking_to) {
  const auto slot = used_slot(f);
  if (!slot) return {};
  // Reading the slot, spending the piece and paying the gift share one loop call, so no other work
  // on the loop comes between them.
  const std::string line = core_.call([&]() -> std::string {
    auto& store = core_.characters();
    const Json* c = store.record(who_.identity, who_.id);
    const Json* entry = c ? sa::bag_entry(*c, *slot) : nullptr;
    const std::int64_t type = entry ? sa::number_at(*entry, "type") : 0;
    switch (piece_of(type)) {
      case Piece::letter: {
        // An empty string means the map was made; otherwise the text is the reason, told to the
        // player as it stands.
        const std::string why = sa::combine_xmas_map(store, who_.identity, who_.id);
        return why.empty() ? std::string(MAP_MADE) : why;
      }
      case Piece::map: {
        // Spent before the gift is rolled: a refusal returns here with nothing paid.
        const auto spent = sa::consume_item(store, who_.identity, who_.id, *slot, type, 1);
        if (spent.refusal) return *spent.refusal;
        return "The map leads you to a Christmas gift: " + said(pay(seasonal::MAP_GIFT())) + ".";
      }
      // An empty `talking_to` is unequal to any NPC, so a character talking to nobody is turned
      // away before the set is touched.
      case Piece::token:
        // The set is handed to Xmas Dodez alone, standing with him.
        if (talking_to != seasonal::DODEZ_NPC) return std::string(ONLY_AT_DODEZ);
        if (!sa::take_xmas_set(store, who_.identity, who_.id)) return std::string(NO_TOKEN_SET);
        return "Xmas Dodez hands you a Christmas gift: " + said(pay(seasonal::DODEZ_GIFT())) + ".";
      case Piece::greetings: {
        const auto spent = sa::consume_item(store, who_.identity, who_.id, *slot, type, 1);
        if (spent.refusal) return *spent.refusal;
        // The end is counted from now and replaces the stored one: a second use with 20 minutes
        // left gives the full LUCK_SECONDS again, not 20 minutes more.
        const double until = store.now() + static_cast<double>(seasonal::LUCK_SECONDS);
        store.edit(who_.identity, who_.id,
                   [&](Json& r) { return r[std::string(seasonal::LUCK_FIELD)] = until; });
        return std::string(LUCK_STARTED);
      }
      case Piece::none:
        break;
    }
    return {};
  });
  // No text means the slot held no Christmas piece, so nothing is sent or logged.
  if (line.empty()) return {};
  logger()->info("Christmas use of slot {} by character {}: {}", *slot, who_.id, line);
  return {system_line(line)};
}

std::vector<Reply> ChristmasDesk::wild_win() {
  const std::vector<std::string> paid = core_.call([&]() -> std::vector<std::string> {
    auto& store = core_.characters();
    const Json* c = store.record(who_.identity, who_.id);
    // The season is judged by the store's clock, the same one that sets the end of the luck.
    if (!c || !seasonal::active("christmas", store.now())) return {};
    return pay(seasonal::wild_loot(*c));
  });
  // Unlike a gift, which says "nothing", a fight without a drop stays silent.
  if (paid.empty()) return {};
  return {system_line("A Christmas find drops: " + said(paid) + ".")};
}

}  // namespace ks2::devserver
