// One client's conversation with the development server: the hello, the log-in by
// password or token and the registration (accounts.h, through the account store), the
// roster and its create, rename, delete and select (characters.h, through the character
// store), the world entry (its spot held in the world record, which the request layer's
// movement rows judge the reports against: places.h reads it). It knows no
// socket: the server hands it each received frame and sends what it answers, so the fuzz
// target and the tests drive it directly.
//
// Nothing a client sends is trusted: every body is read within its length, a request
// out of its turn is dropped (and logged), a character, NPC, map or fight is checked
// against what the account and the world hold, and a frame that fails to read answers
// nothing rather than ending the conversation.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "proto/qkframe.h"
#include "server/serve/connection.h"
#include "server/serve/context.h"
#include "server/serve/router.h"
#include "server/serve/session.h"
#include "server/world/duels.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/core.h"
#include "tools/devserver/errands.h"
#include "tools/devserver/event_spawns.h"
#include "tools/devserver/guard.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/items.h"
#include "tools/devserver/market.h"
#include "tools/devserver/pets.h"
#include "tools/devserver/places.h"
#include "tools/devserver/post.h"
#include "tools/devserver/quests.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/satchel.h"
#include "tools/devserver/shop.h"
#include "tools/devserver/social.h"
#include "tools/devserver/store_bag.h"
#include "tools/devserver/trade.h"
#include "tools/devserver/visitor.h"
#include "tools/devserver/watch.h"
#include "tools/devserver/world.h"

namespace ks2::devserver {

// The refusals of the account messages that the tests name (the account store's codes
// and texts).
inline constexpr std::uint32_t REFUSE_LOGIN = 5;
inline constexpr std::string_view REFUSE_LOGIN_TEXT = "Wrong account name or password.";
inline constexpr std::uint32_t REFUSE_TOKEN = 13;
inline constexpr std::string_view REFUSE_TOKEN_TEXT = "Your saved login has expired. Please log in again.";
inline constexpr std::uint32_t REFUSE_VERSION = 14;

// The titles a development account's character holds (ids of the development titles
// table) and the one it wears at first.
inline constexpr std::array<std::uint32_t, 4> DEV_TITLES{1, 2, 3, 4};
inline constexpr std::uint32_t DEV_WORN_TITLE = 1;

// What every conversation of one server shares.
struct Shared {
  const DevWorld& world;
  ServerCore& core;  // the account and character stores
  Clock::duration round_wait;
  std::optional<Clock::duration> visitor_after;   // Sable walks in this long after entry; nothing: never
  Clock::duration mail_after{};                   // the letter and friend message come this long after entry
  std::optional<Clock::duration> trade_after{};   // Sable asks to trade this long after entry; nothing: never
  std::optional<Clock::duration> friend_after{};  // Sable adds the character as a friend then; nothing: never
  bool crystal_after_fight = false;               // a practice fight's end brings a crystal roll
  bool wild_fights = false;                       // walking the field zones meets engine fights
};

class Play {
 public:
  // `peer` is the connection's address as its socket reports it (bans and log-in notes).
  explicit Play(Shared& shared, std::string peer = "127.0.0.1");
  // Takes the character out of the players in play (the conversation's log-off). Never
  // throws.
  ~Play();
  Play(const Play&) = delete;
  Play& operator=(const Play&) = delete;

  // Answers one received frame. Never throws. Called off the loop, its change is settled
  // (`settle`) before it answers; on the loop, the caller settles the pass once it ends.
  std::vector<Reply> handle(const proto::QKFrame& f, Clock::time_point now);
  // The same for a frame `read` has read, so that its row is found once.
  std::vector<Reply> handle(const proto::QKFrame& f, const server::serve::Incoming& in,
                            Clock::time_point now);
  // A received frame's row and request, read once (the conversation's `read`).
  server::serve::Incoming read(const proto::QKFrame& f) const { return conv_.read(f); }
  // The answers of one frame of a pass: where they lie in the pass's replies and how many
  // changing requests were routed before it (`changes_routed`).
  using Answered = server::serve::Connection::Answered;
  std::size_t changes_routed() const { return conv_.changes_routed(); }
  // Once the loop's pass that served `answered` ended: a frame whose change could not be
  // written (and was put back) is answered with its refusal in place of what it answered
  // (the conversation's `settle`).
  std::vector<Reply> settle(std::vector<Reply> out, const std::vector<Answered>& answered) {
    return conv_.settle(
        std::move(out), answered, [](server::serve::Answer a) { return replies({std::move(a)})[0]; },
        [](const Reply& r) { return r.waiting; });
  }
  // Whether `handle(f, in)` runs whole on the loop (the conversation's `served_on_loop`): the server
  // then answers it inside the hand-off it runs the tick in.
  bool on_loop(const server::serve::Incoming& in) const { return conv_.served_on_loop(in); }
  // From now on the frames other players left for the character keep the bytes they share
  // with other connections (Reply::shared) rather than a copy: the server's sending reads
  // Reply::bytes.
  void share_world_bodies() { share_world_ = true; }
  // How the character seated from now on has its connection woken when a presence flush
  // left it frames (the conversation's `wake_with`), and those frames taken then.
  void wake_with(std::function<void()> wake) { conv_.wake_with(std::move(wake)); }
  // Called from any thread once the connection is gone: its waiting hashes are dropped.
  std::function<void()> when_gone() const { return conv_.when_gone(); }
  // From now on a request that waits off the loop (a log-in's hash) is parked rather than
  // waited for, `wake` called once its answer came (the conversation's `park_with`): `handle`
  // answers what it answered so far, and no frame is handled until `resume` took it up.
  void park_with(std::function<void()> wake) { conv_.park_with(std::move(wake)); }
  bool parked() const { return conv_.parked(); }
  // What the parked request answers once its answer came; nothing while it waits. Never
  // throws.
  std::optional<std::vector<Reply>> resume();
  std::vector<Reply> waiting();
  // What the fight's waits run out into by `now`.
  std::vector<Reply> tick(Clock::time_point now);
  // When tick() next has something to do.
  std::optional<Clock::time_point> due() const;

  // Keeps the character's bag, worn set, purse, Vault, trade, letters and pets on the
  // character store from now on, its starting kit and pets written at its first entry
  // (play_store.cpp). The
  // entry into the world attaches the character chosen.
  void attach_store(ServerCore& core, StoredCharacter who);

  using Stage = server::serve::Stage;
  Stage stage() const { return session_.stage; }
  // Who the conversation is: its stage, account, character, talk and address.
  const server::serve::Session& session() const { return session_; }
  std::optional<std::uint32_t> hero() const { return hero_; }
  // Whether a request asked for the connection to close once its answers are sent (a rename
  // or a rebirth that went through: the player logs in again).
  bool closing() const { return conv_.closing(); }

 private:
  std::vector<Reply> dispatch(const proto::QKFrame& f, const server::serve::Incoming& in,
                              Clock::time_point now);
  // The character's record among the players in play (server/world): put there at its
  // entry, taken out when another is chosen or the conversation ends (the conversation's).
  void seat(std::int64_t character, std::string name, server::world::Spot at);
  // What other players' requests left waiting for the character.
  std::vector<Reply> from_world();
  std::vector<Reply> replies_of(std::vector<server::world::Push> taken) const;
  // The request layer's answer (server/serve/router.h) to the frame its row read once, with
  // what the development world adds to it, or nothing for a pair it has no row for.
  std::optional<std::vector<Reply>> route(const proto::QKFrame& f, const server::serve::Incoming& in);
  // What the request layer answered since its outbox was last emptied, as replies.
  std::vector<Reply> request_answers();
  static std::vector<Reply> replies(std::vector<server::serve::Answer> answers);
  std::vector<Reply> ticked(Clock::time_point now);
  // The part of `ticked` that reaches the stores and the players in play, run on the core's
  // loop thread as one piece of its work.
  std::vector<Reply> ticked_on_loop(Clock::time_point now);
  // The development world's part of a character's entry once the request layer chose it:
  // its saved spot (the spawn for a map the world lacks), its desks made afresh and its
  // stored kit attached.
  void enter(std::uint32_t id);
  // The development world's part of the location request, once the request layer answered
  // it with the held spot: the scripted company's desks and the entry's pushes.
  std::vector<Reply> location(Clock::time_point now);
  // What follows the request layer's answer `out` to a frame of the movement rows: the
  // entry's desks after the location request, Marlo's watch of her stall browsed, the
  // company's note of the talk and a hint of the NPC talked to (`request`: the frame as its
  // row read it).
  std::vector<Reply> after_move(const proto::QKFrame& f, const server::serve::Request& request,
                                std::vector<Reply> out, Clock::time_point now);
  // The NPC the character talks to in reach now (or nobody) kept on its world record, which
  // the wedding priest and the enlist officer read as its company (company.h).
  void keep_talk();
  // What a settled wild or dialogue fight's end brings (the registry's waits run on the
  // world's timer): the fight's end, the conversation's `fight_settled`, and the development
  // world's part of a dialogue fight's end.
  std::vector<Reply> field_tick();
  std::optional<Hero> me();
  // The development world's part of the end (`end`, its mode; 0 cancelled) of a dialogue
  // fight the request layer's row started (guard_fight.cpp): a win's firework. The
  // crystal's roll, when the server deals one, is the fight's prize the row hands each
  // fighter who stayed (the `prize` of its terms).
  std::vector<Reply> dialogue_fight_over(std::uint32_t end);
  // What the end of dialogue fight `fight` runs on the loop's thread, after the engine's
  // settlement and the row's own end (guard_fight.cpp): it is logged and its mode left in
  // `end` for the next tick (`field_tick`). It holds nothing of the connection's.
  static std::function<void(std::uint32_t)> dialogue_ended(std::int64_t fight,
                                                           std::shared_ptr<std::atomic<std::int64_t>> end);
  // What follows the stored status table (the request layer's): the titles push with the
  // first, and after a won practice fight (the client asks for the table as it leaves the
  // field) a firework show lit near the spawn (firework.cpp).
  std::vector<Reply> status_after_fight();
  std::vector<Reply> status();
  std::vector<Reply> titles();
  // Sable's letters posted once, once the desks are made.
  void hook_store();

  // What the members below keep is the conversation's own: what was already sent on this
  // connection, the waits of the world's scripted people (Marlo, Sable, the guard), and
  // views of the stores. Nothing a player would lose or gain by connecting again is kept
  // here: the walk toward the next wild pack is the record in play's (server/world/wild.h),
  // a sentence's count is the record in play's (server/world/prison.h), the Kung Fu prizes
  // are paid on the store as the desk is made, a crystal's roll waits on the stored record,
  // and the online time is banked on the store at least once a minute and at the log-off.
  Shared& shared_;
  // The connection's life in the server library: who the conversation is, what the request
  // layer's handlers reach, the account's hold, the character in play and its clock. First
  // of the parts, so destroyed last: the account is let go for the next log-in only once
  // everything else has left (a running fight of the character's fought out away and
  // settled into the store).
  server::serve::Connection conv_;
  server::serve::Session& session_ = conv_.session();
  server::serve::Context& ctx_ = conv_.context();
  std::unique_ptr<CharacterDesk> desk_;  // the account's characters, once one is chosen
  Places places_;
  std::optional<std::uint32_t> hero_;
  bool firework_due_ = false;  // a won fight's firework waits for the way back
  // The end mode the engine settled the last dialogue fight the request layer's row started
  // with (0: cancelled), written on the core's loop thread; NOT_ENDED once read.
  static constexpr std::int64_t NOT_ENDED = -1;
  std::shared_ptr<std::atomic<std::int64_t>> dialogue_end_ =
      std::make_shared<std::atomic<std::int64_t>>(NOT_ENDED);
  // A wild fight the movement row started for the character was settled (written on the
  // core's loop thread); the walk toward it is the character's record in play's
  // (server/world/wild.h), never the connection's.
  std::shared_ptr<std::atomic<bool>> wild_end_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<Visitor> visitor_;
  std::unique_ptr<TradeDesk> trade_;    // Sable's trade script (her side of a trade)
  std::unique_ptr<SocialDesk> social_;  // Sable's friend notices, the duel refusal
  std::unique_ptr<PostDesk> post_;      // the world's people on the friend tabs, Sable's letters
  bool titles_sent_ = false;            // the stored titles' push goes once, with the first status table
  Market market_;                       // Marlo's arrival and her stall's other buyer (her script)
  std::unique_ptr<StoreBag> stored_;    // the bag, purse and Vault on the character store
  bool share_world_ = false;            // the world's frames keep their shared bytes
};

// One line about a frame for the server's log: its direction, numbers, name and length,
// and the harmless details of its body (never a password or a token).
std::string describe(const proto::QKFrame& f, bool received);

// The crafting stock a development character starts with, from the bag's second page (slot
// 24): a Holy Blade, Carnelians, Big Diamonds, a Stone of Rainbow, gems and a stardust, the
// ores and dragon stones, a +10 sword, an Iron Plate with sockets, a Holy Helm and a blank
// Magical Stone (a crystal's roll may be saved to it); and the weapon forger's level a
// development account's character starts at (a Holy tier-1 piece may be rolled, cleaned
// and struck).
inline constexpr std::int64_t DEV_CRAFTING_SLOT = 24;
inline constexpr std::int64_t DEV_FORGING_LEVEL = 11;

// The Redeem Points a development character starts with, for the redeem clerk's pools.
inline constexpr std::int64_t DEV_REDEEM_POINTS = 120;
// The bag, gold, Vault, Vault PIN and Redeem Points a development character starts with in
// the store.
StartingKit dev_starting_kit();

}  // namespace ks2::devserver
