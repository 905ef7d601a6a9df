// The Quest window: the character's quest log by its Main and Branch tabs, the list of
// the tab's quests and, for the selected quest, its Intro, Requirement and Reward, all read again
// from the quest log every frame with every markup code taken out. Quit gives up a side
// quest through the world's confirm box; Main quests and finished ones are refused on the
// spot with a line in the notice box. Help puts the selected quest's Requirement in the
// notice box; with no quest selected, both buttons say to select one first. The world's Yes looks the quest
// up again before it sends, so a quest gone meanwhile is not quit. Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/shell/services.h"
#include "client/ui/window.h"

namespace ks2::client::ui::panels {

// A quest row with every text markup-free.
QuestRow plain_row(const QuestRow& row);

class QuestWindow final : public Window {
 public:
  struct Tab {
    std::string_view name;
    Rect hit;
    std::array<int, 3> frames;
  };
  static constexpr std::array<Action, 2> ACTIONS{
      {{"quit", {55, 359}, {153, 154}}, {"help", {275, 358}, {155, 156}}}};
  static constexpr WindowTraits TRAITS{.frame = 8,
                                       .key = "quest",
                                       .pos = {155, 70},
                                       .close = {406, 5, 32, 32},
                                       .drag_h = 44,
                                       .up = Rect{195, 298, 20, 20},
                                       .down = Rect{195, 322, 20, 20},
                                       .actions = ACTIONS};
  static constexpr std::string_view TAB_SHEET = "system/MapButton.MDA";
  static constexpr std::array<Tab, 2> TABS{
      {{"Main", {21, 73, 48, 23}, {160, 161, 162}}, {"Branch", {71, 73, 48, 23}, {157, 158, 159}}}};
  static constexpr std::array<std::string_view, 2> CATEGORIES{"main", "branch"};
  static constexpr Rect LIST{18, 92, 173, 253};
  static constexpr int ROW_H = 18;
  static constexpr int ROW_TOP = 96;
  static constexpr int ROW_W = 173;
  static constexpr int NAME_W = 163;
  static constexpr Point EMPTY_AT{34, 99};
  static constexpr Rect INTRO{227, 85, 205, 140};
  static constexpr Rect REQUIREMENT{227, 248, 205, 45};
  static constexpr Rect REWARD{227, 315, 205, 36};
  static constexpr int LINE_PITCH = 15;
  static constexpr std::string_view EMPTY_LINE = "No quests in this tab.";
  static constexpr std::string_view MAIN_LINE = "Main story quests cannot be given up.";
  static constexpr std::string_view DONE_LINE = "That quest is already complete.";
  static constexpr std::string_view PICK_LINE = "Select a quest in the list first.";

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void _refresh();
  void _quit();
  void _help();
  Colour row_colour(const QuestRow& row) const;
  static constexpr int _rows_visible() { return LIST.h / ROW_H; }
  std::pair<int, int> scroll_extent() const override {
    return {static_cast<int>(current().size()), _rows_visible()};
  }
  const std::vector<QuestRow>& current() const { return quests[static_cast<std::size_t>(tab)]; }

  int tab = 0;
  std::array<std::vector<QuestRow>, 2> quests;
  std::optional<int> selected;
  std::optional<int> hot_tab;
  std::vector<TabArt> tab_art;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  // The selected row of the current tab, or nothing (and the pick line said) without one.
  const QuestRow* _picked();
  // The wrapped lines of a well's text, kept while the text is the same.
  const std::vector<std::string>& wrapped(int well, const std::string& s);
  std::array<std::pair<std::string, std::vector<std::string>>, 3> wraps_;
  std::array<std::vector<QuestRow>, 2> raw_;  // the log's rows as last read
};

}  // namespace ks2::client::ui::panels
