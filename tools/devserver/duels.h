// Duels between the characters in play on the development server, worked by the duel
// rules (rules/pvp), fought by the battle engine and counted on the weekly Kung Fu board
// (board.h):
//
// - DuelHall, kept by the server core and reached only on its loop thread: every
//   character in play as its conversation last told it (its spot, whether it is in a
//   fight, whether it allows challenges), the duels running, the board and the week's
//   turn (checked once a minute on the server clock, and before a duel is counted).
// - DuelDesk, one per conversation in the world: a challenge (0x03/0xA0) and the
//   challenge setting (0x03/0xA2) of its character, the action frames of its duel, and
//   what the duel and the board left for it.
//
// A challenge is judged from what the server holds, never from the body beyond the
// target's id: the challenger in prison ("Not from prison."), in a fight, the target not
// in play, on another map or out of reach, in prison, in a fight, of the challenger's own
// guild, or with challenges off (unless the challenge is a player kill) is refused with the duel rules'
// notice (0x03/0xA1) and nothing changes. Otherwise the fight starts at once for both: the challenger leads,
// the challenged side is the foes (its window sees the field mirrored), on the map's duel backdrop. Each
// side's orders go through the engine's own checks; waits that run out play the round on what stands. A side
// whose connection drops fights on away. The engine settles the duel (nothing is written to the store: the
// stored bars come back), and when both fighters stood in the home town's arena as it began, each winner
// still in the fight earns its Kung Fu points (told with NOTICE_POINTS, or NOTICE_FOUGHT when it earned
// nothing) and every character in play is pushed the new board (0x03/0xA3).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/qkframe.h"
#include "rules/prison/cells.h"
#include "server/loop.h"
#include "tools/devserver/board.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

class ServerCore;
struct Duel;

// The Devil's Blood's timed effect on a character record.
inline constexpr std::string_view BLOOD_EFFECT = "encounter_boost_until";
// Where the loser of a player kill wakes: the duel square of the home town.
inline constexpr std::pair<std::int64_t, std::int64_t> HOME_SPOT{400, 300};
// Who sent down a killer whose sentence the dice granted, as its jail record says.
inline constexpr std::string_view JAILED_FOR_KILLS = "pk";

// How often the week's turn is looked for, seconds.
inline constexpr double WEEK_CHECK_EVERY = 60.0;

// What a conversation tells the hall of its character: where it stands (map, x, y) and
// whether it is in a fight of its own (a practice, wild or event fight, a watched bout).
struct DuelStanding {
  std::array<std::int64_t, 3> here{};
  bool busy = false;
  friend bool operator==(const DuelStanding&, const DuelStanding&) = default;
};

// The notice body (0x03/0xA1): u32 code, u32 value, the 16-byte name field.
Reply duel_notice(std::int64_t code, std::uint32_t value, std::string_view name = {});

class DuelHall {
 public:
  // The board on the state folder's pvp_board.json; the week's check starts on the loop.
  explicit DuelHall(ServerCore& core);
  ~DuelHall();
  DuelHall(const DuelHall&) = delete;
  DuelHall& operator=(const DuelHall&) = delete;

  DuelBoard& board() { return board_; }
  // The server clock the board's days and weeks are read on (Unix seconds).
  double now() const;

  // A character came into play, told the hall where it stands, or left it.
  void enter(const StoredCharacter& who, std::string name);
  void stand(std::int64_t id, const DuelStanding& st);
  void allow(std::int64_t id, bool allow);
  void leave(std::int64_t id);
  bool in_play(std::int64_t id) const { return seats_.count(id) != 0; }
  // Where the hall last heard the character stood; nothing out of play.
  std::optional<DuelStanding> standing_of(std::int64_t id) const;

  // A challenge of `from` to `target`: the notice of a refusal, or the duel's opening.
  std::vector<Reply> challenge(std::int64_t from, std::uint32_t target, Clock::duration wait,
                               Clock::time_point now);
  // The duel `id` fights (nothing: none).
  std::shared_ptr<Duel> duel_of(std::int64_t id) const;
  // The frames waiting for `id` (its duel's, its points, the board).
  std::vector<Reply> take(std::int64_t id);

  // The week's turn when it is due: the kings crowned, the board pushed to all in play.
  std::vector<rules::pvpboard::King> turn_week(double now);
  // The board push to every character in play.
  void push_board(double now);

  // A duel ended and is settled (by the duel itself): the points of a counted one.
  void settled(Duel& d);
  // Held while the hall stands.
  std::weak_ptr<bool> alive_token() const { return alive_; }

 private:
  struct Seat {
    StoredCharacter who;
    std::string name;
    DuelStanding st;
    bool allows = true;
    std::shared_ptr<Duel> duel;
    std::vector<Reply> inbox;
  };
  void check_week();
  // A player kill's end: the losers' toll and waking at home, the challenger's kill, its
  // title and the prison dice.
  void killed(Duel& d);

  ServerCore& core_;
  DuelBoard board_;
  std::map<std::int64_t, Seat> seats_;
  server::TimerHandle week_timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class DuelDesk {
 public:
  // Puts the character in play in the hall (on the core's loop thread) and hands over the
  // Kung Fu prizes it is owed.
  DuelDesk(ServerCore& core, StoredCharacter who, std::string name, Clock::duration wait);
  // Takes the character out of play; a duel it fights goes on with it away. Never throws.
  ~DuelDesk();
  DuelDesk(const DuelDesk&) = delete;
  DuelDesk& operator=(const DuelDesk&) = delete;

  // Whether the frame is a challenge or the challenge setting.
  static bool serves(const proto::QKFrame& f);
  // The answer; nothing for a challenge of Sable, whose refusal is her own (social.h).
  std::optional<std::vector<Reply>> handle(const proto::QKFrame& f, const DuelStanding& st,
                                           Clock::time_point now);
  // A duel runs for the character: its action frames go to frame().
  bool fighting() const { return fighting_; }
  std::vector<Reply> frame(const proto::QKFrame& f, Clock::time_point now);
  // The character's standing told to the hall, the duel's waits, and what waits for it.
  std::vector<Reply> tick(const DuelStanding& st, Clock::time_point now);
  std::optional<Clock::time_point> due() const;

  // A moderator's prison command typed as a chat line ("/prison Name minutes", "/release
  // Name"), answered with the prison rules' lines; nothing for any other line, or from a
  // character that is no moderator (the chat answers it as an ordinary line). A character
  // is sent down online or not, into a free cell where there is one.
  std::optional<std::vector<Reply>> command(core::ByteView say_body);
  // The character serves a sentence: it cannot teleport.
  bool jailed() const { return jail_.has_value(); }

 private:
  void tell(const DuelStanding& st);
  // The sentence served (prison.cpp), on the loop's thread: told, counted down by the
  // time in the world, the prisoner held in its cell and set down outside it when free.
  std::vector<Reply> serve(const DuelStanding& st, Clock::time_point now);

  ServerCore& core_;
  StoredCharacter who_;
  Clock::duration wait_;
  std::optional<DuelStanding> told_;
  bool fighting_ = false;
  std::vector<std::string> prizes_;  // the prize lines handed over at the entry
  struct Jail {
    std::int64_t cell = 0;
    std::int64_t at = 0;                         // when the sentence was handed down
    Clock::time_point since;                     // counted up to here
    std::optional<rules::prison::Cell> at_cell;  // nothing without a prison map
  };
  std::optional<Jail> jail_;  // the sentence the character serves, as last seen
  bool looked_ = false;       // the first look (at the entry) is past
};

}  // namespace ks2::devserver
