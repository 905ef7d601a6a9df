// The answers desk: the NPC answer flows. An enlist or a redeem roll holds its page while
// the server decides, and the answer names the page that opens; the rebirth is asked in
// the confirm box and answered by the server; the mentor feed tells a new master and a
// disciple's graduation. A held page belongs to its NPC on its map: a zone load drops
// every one, an NPC rebuild those whose NPC left. The client predicts nothing here.
#pragma once

#include <cstdint>
#include <optional>

#include "client/net/session/mirror.h"
#include "client/screens/world/desks/desk.h"
#include "client/world/talk/answers.h"
#include "core/json.h"

namespace ks2::client::screens::world {

class WorldScreen;

class AnswersDesk final : public Desk {
 public:
  explicit AnswersDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  bool take(net::session::Taker taker, double dt) override;

  // A page's enlist or redeem choice: the page held, the request sent (a redeem with an
  // amount asks for it first).
  void request_enlist(const core::Json& choice);
  void request_redeem(const core::Json& choice);
  // A page's rebirth choice: the confirm box with the new look; its Yes sends the request.
  void ask_reborn(const core::Json& choice);
  void confirm_reborn();
  // Lets the held pages go: every one (`all`), or those whose NPC left.
  void drop_held_pages(bool all);

  client::world::talk::Held<client::world::talk::PageContext> enlist_ctx, redeem_ctx, reborn_ctx;
  std::int64_t reborn_pick = 0;  // the pick code of `reborn_ctx`
  bool reborn_asked = false;     // a rebirth request went out and waits for its answer
  // The mentor version handled last; the first real push (a version above 0) is the
  // silent baseline `mentor_last` holds.
  std::int64_t mentor_seen = -1;
  std::optional<net::session::MentorState> mentor_last;

 private:
  void take_enlist();
  void take_redeem();
  void take_reborn();
  void take_mentor();
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
