// What the in-world windows ask of the world screen (asks.cpp): the Item Mall's currency
// box, count box and purchase, the confirm box of a quest given up. The world screen is a
// WorldAsksDesk, so the windows find it on the active screen; the skill level-up report
// (sysmsg.cpp) and the add-friend mode (modes.cpp) are the screen's own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/panels/world_asks.h"
#include "core/json.h"

namespace ks2::client::screens::world {

class WorldScreen;

// A currency the mall may be paid in: its code and its name.
using MallCurrency = std::pair<std::int64_t, std::string_view>;
// The currency box's choices for the mall row of `item_type` on `tab`: one per currency
// of `currencies` (in that order) that prices the row, its label the name and the price
// of one with grouped thousands in green ("#GGold Ingots: 12,000 each#E"), its pick a
// mall_buy {tab, type, currency}. Empty for a row missing, not yet sold or unpriced.
std::vector<core::Json> mall_currency_choices(std::int64_t tab, std::int64_t item_type,
                                              std::span<const MallCurrency> currencies);

// A mall purchase asked for: the row (its tab and item type) and the currency that pays.
struct MallAsk {
  std::int64_t tab = 0, type = 0, currency = 0;
};

class WorldAsksDesk : public ui::WorldAsks {
 public:
  // The mall's Buy, over the mall's currencies.
  bool ask_mall_currency(std::int64_t tab, std::int64_t item_type) override;
  // The same over `currencies`: nothing priced opens nothing (false); one currency goes
  // straight to the count box; two or more open the box "Pay with which ingots?" with a
  // choice each and Cancel.
  bool _ask_mall_currency(std::int64_t tab, std::int64_t item_type, std::span<const MallCurrency> currencies);
  // The count box "How many?" for the row in its currency, for the mall's Buy and for a
  // currency picked in the box alike; false when there is no box.
  bool _ask_mall_count(const MallAsk& buy);
  bool confirm_quit_quest(std::int64_t quest_id, const std::string& name) override;
  // The count box's confirm: the row looked up again (still sold in that currency), the
  // count checked, then the buy; a toast says why nothing went out.
  void _buy_mall_row(const MallAsk& buy, std::int64_t count);
  // The confirm box's Yes: the quest looked up again in the log, then the quit.
  void _give_up_quest(std::int64_t quest_id);

 private:
  WorldScreen& screen();
};

}  // namespace ks2::client::screens::world
