// The gem window (key "gems"): the Give window whose three plates take roles by the
// gem NPC's service: Imbue (a socketed piece and a gem), Combine and the rookie's Combine
// (two gems and an optional stardust) and Convert (one gem). A bag click puts the stack
// on the first free plate whose role takes it (a stack once per item it holds), a second
// click past that takes it back; Confirm sends the plates' bag slots in role order and
// every answer empties the plates. The window shows no price and takes no keys.
//
// A plate keeps the item type its slot held; on every frame and at Confirm a plate whose
// slot now holds something else is emptied, so the request never names a stack the player
// did not stage; a Confirm that empties a plate, or finds a required plate empty, sends
// nothing and says why in the notice box.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "client/ui/panels/exchange/give.h"
#include "core/json.h"

namespace ks2::client::ui::panels {

class GemWindow : public GiveWindow, public AnsweredWindow {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = GiveWindow::TRAITS;
    t.key = "gems";
    t.content_right = false;
    return t;
  }();
  // The roles of the plates by service, plate 1 first; a plate past its service's list
  // has no role (design name: ROLES, a table by service).
  static std::span<const std::string_view> roles_of(std::int64_t service);
  // The word shown for a service (design name: WORDS).
  static std::string_view word_of(std::int64_t service);
  // What a role takes: "gear" a piece with sockets (a Holy piece once struck by a Stone of
  // Rainbow), "gem" a gem or a diamond, "stardust" a stardust; nothing else.
  static bool accepts(std::string_view role, std::int64_t item_type, const core::Json& lines = nullptr);
  // Whether a role's plate may stay empty (design name: OPTIONAL, the set {"stardust"}).
  static bool optional_role(std::string_view role) { return role == "stardust"; }
  // The word a plate without an item shows under it.
  static std::string_view role_word(std::string_view role);
  // What a Confirm with a needed plate empty says (nothing is sent).
  static constexpr std::string_view MISSING_COMBINE =
      "A combine takes two gems of one grade: put a second gem on its plate (a stack gives both).";
  static constexpr std::string_view MISSING_IMBUE = "Put a piece with sockets and a gem on the plates first.";
  static constexpr std::string_view MISSING_CONVERT = "Put the gem to convert on its plate first.";
  static std::string_view missing_line(std::int64_t service);

  using GiveWindow::GiveWindow;
  const WindowTraits& traits() const override { return TRAITS; }

  void open_for(std::int64_t npc, std::string name, std::int64_t service);
  void open_for(const NpcService& s) override { open_for(s.npc_id, s.npc_name, s.service); }
  void answered(const ServiceAnswer& answer) override;
  std::span<const std::string_view> roles() const { return roles_of(service); }

  int _times_staged(std::uint32_t slot) const;
  void _stage(std::uint32_t slot) override;
  void _unstage(int index);
  std::optional<int> _qty_at(Point) const override { return std::nullopt; }
  void _confirm() override;
  bool wants_keys() const override { return false; }

  std::int64_t service = 1;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event&) override { return false; }
  void draw_content(SDL_Surface* surface) override;
};

}  // namespace ks2::client::ui::panels
