// The no-NPC boxes of bag items (item_prompts.cpp): the Windseeker's pages, the crystal's
// and red packet's amount box, stores, containers and tickets, scrolls, an event spawn's
// challenge and a dispose's confirmation. The world screen is an ItemPrompts, so the
// Equipment window finds it on the active screen; the sack, the composer, the fight and
// the chat link the window asks about are the screen's own. Every choice or callback
// holding a bag slot holds its item type too; at the pick the slot is read again, and a
// slot emptied or holding another type sends nothing (logged).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/panels/equipment/window.h"
#include "core/json.h"

namespace ks2::client::world::npc {
class WorldNPC;
}

namespace ks2::client::screens::world {

class WorldScreen;

class ItemPrompts : public ui::panels::ItemPromptHost {
 public:
  bool use_scroll(std::int64_t slot, std::int64_t item_type, bool quick) override;
  bool _no_teleport_here();
  bool confirm_shape(std::int64_t slot, std::int64_t item_type) override;
  bool confirm_use(std::int64_t slot, std::int64_t item_type) override;
  bool pick_pet_for(std::int64_t slot, std::int64_t item_type);
  bool confirm_hero_medal(std::int64_t slot) override;
  bool confirm_medal(std::int64_t slot, std::int64_t item_type) override;
  bool confirm_windseeker(std::int64_t slot, std::int64_t item_type) override {
    return confirm_windseeker(slot, item_type, 0);
  }
  bool confirm_windseeker(std::int64_t slot, std::int64_t item_type, std::int64_t page);
  bool confirm_windseeker_spot(std::int64_t slot, std::int64_t item_type, std::int64_t n,
                               std::int64_t page = 0);
  bool confirm_crystal(std::int64_t slot, std::int64_t item_type) override;
  bool ask_packet(std::int64_t slot) override;
  bool open_store(std::int64_t slot, std::int64_t item_type) override;
  void _store_bank_box(std::int64_t slot, std::int64_t item_type);
  bool use_ticket(std::int64_t slot) override;
  bool confirm_spawn(std::int64_t event_id, std::int64_t spawn_id, const std::string& name);
  // A click on an event's spawn: its challenge asked first, or the fight asked at once.
  // An event table that does not read asks nothing (a line in the log says why).
  void _spawn_clicked(const client::world::npc::WorldNPC& spawn);
  void _spawn_clicked(std::int64_t spawn_id, const std::string& name);
  void _confirm_dispose(const std::string& words);
  // Asks the server for a teleport to a {map, x, y} spot; a spot that does not read
  // closes the box and sends nothing.
  void _request_teleport(const core::Json& spot);
  // The item type the bag slot holds now; nothing for an empty slot.
  std::optional<std::int64_t> _held_type(std::int64_t slot) const;
  // Whether the slot still holds `item_type`; logs `what` when it does not.
  bool _still_holds(std::int64_t slot, std::int64_t item_type, std::string_view what) const;
  // Opens a no-NPC box; false while another box is up.
  bool _ask_box(const std::string& title, const std::string& text, std::vector<core::Json> choices,
                bool sound);

 private:
  WorldScreen& screen();
  const WorldScreen& screen() const;
};

}  // namespace ks2::client::screens::world
