// Stand-in art for the toolbar's list windows (made here, never taken from an install):
// "system/MapMenu.MDA" with the party panel (5, 330 x 232), the quest panel (8,
// 450 x 400), the two party titles (17, 18), the skill panel (21, 370 x 440) and the
// one-line prompt (35, 279 x 105); "system/MapButton.MDA" with the action buttons and
// tabs those windows name (each a box of its own colour, hover frames lighter); and
// "system/c1meu031.mda", the item mall's 513 x 390 frame (0) and its tab art (1 to 25).
// Every other frame is an 8 x 8 pad. Written into a KitArt folder over any earlier sheets.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/ui/panels/world_asks.h"
#include "client/ui/toast.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"

namespace ks2::test {

void write_panel_art(KitArt& art);

// A world that records what the windows ask of it and answers `open` (true: a box opened).
class PanelWorld final : public TestWorld, public client::ui::WorldAsks {
 public:
  PanelWorld() : TestWorld({}, {}) {}
  client::ui::Toast* toast() override { return &notices; }
  bool ask_mall_currency(std::int64_t tab, std::int64_t item_type) override {
    mall_asks.emplace_back(tab, item_type);
    return open;
  }
  bool confirm_quit_quest(std::int64_t quest_id, const std::string& name) override {
    quit_asks.emplace_back(quest_id, name);
    return open;
  }
  void msg_skill_level(const std::string& name, std::int64_t level, std::int64_t talent) override {
    level_lines.emplace_back(name, level, talent);
  }

  bool open = true;
  client::ui::Toast notices;
  std::vector<std::pair<std::int64_t, std::int64_t>> mall_asks;
  std::vector<std::pair<std::int64_t, std::string>> quit_asks;
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> level_lines;
};

}  // namespace ks2::test
