// What the in-world windows ask of the world screen (asks.cpp): the Item Mall's count box
// and the purchase, the confirm box of a quest given up. The world screen is a
// WorldAsksDesk, so the windows find it on the active screen; the skill level-up report
// (sysmsg.cpp) and the add-friend mode (modes.cpp) are the screen's own.
#pragma once

#include <cstdint>
#include <string>

#include "client/ui/panels/world_asks.h"

namespace ks2::client::screens::world {

class WorldScreen;

class WorldAsksDesk : public ui::WorldAsks {
 public:
  bool ask_mall_currency(std::int64_t tab, std::int64_t item_type) override;
  bool confirm_quit_quest(std::int64_t quest_id, const std::string& name) override;
  // The count box's confirm: the row looked up again, the count checked, then the buy.
  void _buy_mall_row(std::int64_t tab, std::int64_t item_type, std::int64_t count);
  // The confirm box's Yes: the quest looked up again in the log, then the quit.
  void _give_up_quest(std::int64_t quest_id);

 private:
  WorldScreen& screen();
};

}  // namespace ks2::client::screens::world
