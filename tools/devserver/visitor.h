// A scripted second player for the development world: once the character has entered,
// Sable walks in a little way west of the character's spot (presence pushes as she
// goes), leads a party that takes the character in (her pennant, the party push and
// "You joined the party."), walks back and forth for a while, then disbands the party
// and leaves the map (the gone push). With the account's second character the character
// leads instead: Sable joins its party, and Wren waits among the applicants until the
// leader admits, refuses or clears her. On her way she sends the server's clock and
// says something on Local, World (an item link), Party and in a whisper to the character,
// for the chat window. Nothing the client sends changes the script.
//
// Her party is a party of the players in play (server/world/parties.h), each step the server
// library's actor call (server/serve/actors.h): she leads one that takes the character in
// (`actor_party_lead`), or joins the character's and Wren applies to it (`actor_party_join`),
// and at the end, or once everyone else left, she disbands hers or leaves the character's
// (`actor_party_end`). The character's requests about it (a leave, the leader's verdicts) are
// the request layer's party rows, and what the party tells the character reaches it through
// its record in play.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/world/parties.h"
#include "server/world/players.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::uint32_t VISITOR_ID = 1900001;
inline constexpr std::string_view VISITOR_NAME = "Sable";
inline constexpr std::string_view VISITOR_GUILD = "Amber Wardens";
inline constexpr std::uint32_t VISITOR_TITLE = 3;  // "Founder", worn with the guild's name
inline constexpr std::uint32_t VISITOR_PARTY = 77;
// The script's beats after her arrival.
inline constexpr auto VISITOR_STEP = std::chrono::milliseconds(400);
inline constexpr int VISITOR_INVITE_STEP = 4;  // the party forms at this step
inline constexpr int VISITOR_STEPS = 60;       // then the party ends and she leaves

// The character she visits as the party push lists it.
struct Host {
  std::uint32_t id = 0;
  std::string name;
  int cls = 0, gender = 0, level = 1;
  std::uint32_t map = 0, x = 0, y = 0;
  // The character leads the party Sable joins, and Wren has applied to it.
  bool leads = false;
};

inline constexpr std::uint32_t APPLICANT_ID = 1900002;
inline constexpr std::string_view APPLICANT_NAME = "Wren";

// The players in play her party is kept among, and the way onto the loop that owns them.
struct VisitorWorld {
  server::world::Players* players = nullptr;
  std::function<void(const std::function<void()>&)> call;
};

class Visitor {
 public:
  // She arrives `delay` after `now`, among the players in play of `world`; with none, among
  // players of her own (the character and her), and what they tell the character comes
  // with her beats.
  Visitor(Host host, Clock::time_point now, Clock::duration delay, std::optional<VisitorWorld> world = {});

  // The beats due by `now`, in order.
  std::vector<Reply> tick(Clock::time_point now);
  // When the next beat is due; nothing once she has left.
  std::optional<Clock::time_point> due() const;
  bool gone() const { return step_ > VISITOR_STEPS; }
  // The players in play her party is kept among (her own when none was given); touched only
  // inside `on_loop`.
  server::world::Players& players() { return *world_.players; }
  void on_loop(const std::function<void()>& work) { world_.call(work); }

  // Her presence record (156 bytes) at step `step`, as her party stands. On the loop.
  core::Bytes presence(int step) const;

 private:
  std::vector<Reply> beat();
  // Her party formed, and ended, as the script says. On the loop.
  void form_party();
  void end_party();

  Host host_;
  Clock::time_point next_;
  int step_ = 0;
  std::unique_ptr<server::world::Players> own_;  // her players, when no world was given
  VisitorWorld world_;
  std::optional<std::int64_t> formed_;  // the party the script formed or joined
};

}  // namespace ks2::devserver
