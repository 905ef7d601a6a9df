// A scripted second player for the development world: once the character has entered,
// Sable walks in a little way west of the character's spot (presence pushes as she
// goes), leads a party that takes the character in (her pennant, the party push and
// "You joined the party."), walks back and forth for a while, then disbands the party
// and leaves the map (the gone push). With the account's second character the character
// leads instead: Sable joins its party, and Wren waits among the applicants until the
// leader admits, refuses or clears her. On her way she sends the server's clock and
// says something on Local, World (an item link), Party and in a whisper to the character,
// for the chat window. Nothing the client sends changes the script,
// except leaving the party and the leader's verdicts, which are answered as the game
// server would.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/qkframe.h"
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

class Visitor {
 public:
  // She arrives `delay` after `now`.
  Visitor(Host host, Clock::time_point now, Clock::duration delay);

  // The beats due by `now`, in order.
  std::vector<Reply> tick(Clock::time_point now);
  // When the next beat is due; nothing once she has left.
  std::optional<Clock::time_point> due() const;
  // A request of the character she answers (leaving her party); empty for the others.
  std::vector<Reply> handle(const proto::QKFrame& f);
  bool gone() const { return step_ > VISITOR_STEPS; }
  // The character is in the party she leads or joined.
  bool in_party() const { return party_; }
  // The character follows her: it is in the party she leads.
  bool follows() const { return party_ && !host_.leads; }

  // Her presence record (156 bytes) at step `step`.
  core::Bytes presence(int step) const;

 private:
  std::vector<Reply> beat();
  std::vector<Reply> end_party();
  Reply party_state() const;

  Host host_;
  Clock::time_point next_;
  int step_ = 0;
  bool party_ = false;
  bool applicant_ = false;  // Wren waits
  bool joined_ = false;     // Wren was admitted
};

}  // namespace ks2::devserver
