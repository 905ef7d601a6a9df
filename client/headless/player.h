// A player without a window: the client's own transport and session (QKClient, Session)
// driven the way the shell drives them, through the steps a person takes: connect over
// TLS pinned to a certificate file, register or log in, pick or create a character, enter
// the world, walk a path (position ticks and location saves as the world screen sends
// them), fight what the server starts with simple orders (the first enemy standing is
// attacked, every round acknowledged), challenge another player to a duel, trade, and quit.
//
// Each step waits for the server's answer and throws PlayerError with one plain line
// when it does not come, comes as a refusal, or the connection is lost. Nothing here
// touches SDL: the transport's waker is a condition variable. One Player is used from one
// thread; any number run side by side.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "core/error.h"
#include "core/peer_log.h"
#include "core/seam.h"

namespace ks2::client::headless {

namespace fs = std::filesystem;
namespace ns = net::session;
using FightKind = ns::FightKind;

// A step that did not get the answer it waited for; what() says which and why.
KS2_DECLARE_ERROR(PlayerError, core::Error);

// The order codes the fight's command bar sends, and the end result of a win.
inline constexpr std::uint32_t ORDER_ATTACK = 1;
inline constexpr std::uint32_t END_WON = 1;
// The row of a refused order that is the pet's.
inline constexpr std::uint32_t ROW_PET = 1;
// The world screen's walking: map pixels a tick, seconds a tick, seconds between position
// ticks and between location saves while walking.
inline constexpr double WALK_STEP = 6.25;
inline constexpr double WALK_TICK = 0.03;
inline constexpr double POSITION_EVERY = 0.2;
inline constexpr double SAVE_EVERY = 5.0;

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  fs::path cert;  // the server's certificate (PEM), pinned
  std::string account;
  std::string password;
  std::string email;  // for a registration
  // The folder the account's mail lands in (the development server's outbox): a
  // registration reads its verification code there and verifies the account. Empty: the
  // account stays unverified.
  fs::path mail;
  // Seconds any one answer may take.
  double timeout = 10.0;
};

struct Spot {
  std::uint32_t x = 0, y = 0;
  friend auto operator<=>(const Spot&, const Spot&) = default;
};

// What asks the server for a fight that the walk does not start: the NPC talked to and
// the fight its choice names.
struct FightAsk {
  std::uint32_t npc = 0;
  std::uint32_t fight = 0;
};

struct FightOutcome {
  ns::FightEnd end;
  bool won() const { return end.mode == END_WON; }
  std::uint32_t rounds = 0;
  std::uint32_t refusals = 0;  // orders the server refused
  // Seconds from the start to the end, and from the last answer sent to the end's arrival
  // (the settlement, its save included).
  double seconds = 0;
  double settle_seconds = 0;
};

// The answer a trade ended with: a TRADE_ notice code (TRADE_DONE when settled).
struct TradeOutcome {
  std::uint32_t code = 0;
  bool done() const { return code == ns::TRADE_DONE; }
  double seconds = 0;
};

class Player {
 public:
  explicit Player(Options options);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Connects and waits for the hello's echo.
  void connect();
  // Registers the account (registration answered 0), verified with the code in `mail`
  // when set; the log-in is a step of its own.
  void register_account();
  // Logs in by password and waits for the roster.
  void log_in();
  // Enters the world as the character named `name` (created first when the roster has
  // none of that name), or the roster's first with no name; answers it. The spot the
  // server gives is location().
  ns::Character enter(const std::optional<std::string>& name = std::nullopt, int cls = 0, int gender = 0);
  // Walks to each spot in turn at `pace` times the world screen's speed, with its
  // position ticks and location saves; a spot the server puts the character back on is
  // walked on from, and a fight the server starts on the way is fought.
  // Answers the fights fought.
  // With `stop_at_fight`, a fight's start ends the walk there instead, left for
  // wait_fight(headless::FightKind::Start).
  std::vector<FightOutcome> walk(const std::vector<Spot>& path, double pace = 1.0,
                                 bool stop_at_fight = false);
  // Fights to its end each fight the server started that no step has taken yet, and
  // answers them: the walk sends its last position tick without waiting, so a pack met on
  // that tick reaches the player with the answers to what it asks next.
  KS2_TEST_SEAM std::vector<FightOutcome> fight_waiting();
  // Asks for a fight (nothing: waits for one the server starts) and fights it to its end.
  FightOutcome fight(const std::optional<FightAsk>& ask);
  // Challenges `partner` to a duel and fights it to its end (the partner fights the field
  // handed across: fight_started(wait_fight(headless::FightKind::Start))). A refused challenge fails with the
  // duel notice's words.
  KS2_TEST_SEAM FightOutcome duel(std::uint32_t partner);
  // Asks `partner` to trade, offers `gifts` (bag slot, quantity) and `gold`, locks, waits
  // for both locks and confirms; answers how the trade ended.
  // The partner may open the trade or ask back.
  TradeOutcome trade(std::uint32_t partner, const std::vector<ns::Gift>& gifts, std::int64_t gold = 0);
  // Waits for another player's ask, accepts it and settles the trade as trade() does.
  KS2_TEST_SEAM TradeOutcome answer_trade(const std::vector<ns::Gift>& gifts, std::int64_t gold = 0);
  // The bag as the server holds it (asked for afresh; a bag that holds something).
  KS2_TEST_SEAM std::map<std::uint32_t, ns::Stack> bag();
  // Saves where the character stands and closes the connection.
  void quit();
  // Drops the connection without a word (a player gone mid-fight).
  KS2_TEST_SEAM void vanish();

  KS2_TEST_SEAM const ns::Character& character() const { return character_; }
  std::uint32_t map() const { return map_; }
  Spot spot() const { return spot_; }
  ns::Session& session() { return session_; }
  KS2_TEST_SEAM bool connected() const { return client_.connected(); }

  // Pumps the session until `done` holds; throws PlayerError("<what>: ...") when the time
  // runs out or the connection is lost first.
  void wait_for(const std::string& what, const std::function<bool()>& done);
  // Pumps for a while (answers that should change nothing).
  void pump_for(std::chrono::milliseconds d);
  // Waits for the next fight message of `kind` ("start", "round", "end" ...), passing
  // over the others; throws PlayerError as wait_for does.
  ns::FightEntry wait_fight(FightKind kind);
  // Fights the fight whose start wait_fight took to its end.
  FightOutcome fight_started(const ns::FightEntry& start);

 private:
  void pump();
  // The fight entries received, in order, until taken.
  std::optional<ns::FightEntry> next_fight_entry();
  struct TradeTalk;
  // The trade opened (or about to): offer, lock, wait for both locks, confirm, and the end.
  TradeOutcome settle_trade(TradeTalk& talk, const std::string& with, const std::vector<ns::Gift>& gifts,
                            std::int64_t gold);
  [[noreturn]] void fail(const std::string& what) const;

  Options options_;
  // The lines that name what the server sent (the character's name), paced for this account.
  core::log::PeerLog lines_;
  client::net::QKClient client_;
  ns::Session session_;
  std::mutex wake_mu_;
  std::condition_variable woken_;
  bool news_ = false;
  std::deque<ns::FightEntry> fights_;
  ns::Character character_;
  std::uint32_t map_ = 0;
  Spot spot_;
};

}  // namespace ks2::client::headless
