// The trade offer bodies over arbitrary bytes, through the cleaners the server applies to
// them. The cleaned offer keeps its limits whatever the cells say. The give to a player reads
// nothing under its body and never throws.
#include <cstdint>
#include <set>

#include "core/bytes.h"
#include "core/error.h"
#include "fuzz/check.h"
#include "rules/items/seam.h"
#include "rules/trade.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto give = trade::read_give(core::ByteView(data, size));
  check(!give == (size < trade::GIVE_BODY));
  if (give) check(give->offer.items.size() == trade::MAX_ITEMS);
  trade::OfferCells cells;
  try {
    cells = trade::parse_offer(core::ByteView(data, size));
  } catch (const core::DecodeError&) {
    check(size < trade::OFFER_BODY);
    return 0;
  }
  const auto items = trade::clean_items(cells.items);
  check(items.size() <= trade::MAX_ITEMS);
  std::set<std::int64_t> slots;
  for (const auto& [slot, qty] : items) {
    check(slot >= 0 && slot < items_seam::TOTAL_SLOTS && qty >= 1);
    check(slots.insert(slot).second);
  }
  const auto pets = trade::clean_pets(cells.pets);
  check(pets.size() <= trade::MAX_PETS);
  for (std::int64_t uid : pets) check(uid > 0 && uid != trade::EMPTY_SLOT);
  // The cleaned offer builds a body that reads back to itself.
  const core::Bytes again = trade::trade_offer_body(cells.gold, items, pets);
  const trade::OfferCells back = trade::parse_offer(core::ByteView(again));
  check(trade::clean_items(back.items) == items && trade::clean_pets(back.pets) == pets);
  return 0;
}
