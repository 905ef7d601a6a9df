// The session's states and its mirror of what the server has said, one struct per
// message family. `Session` holds every struct as a base, so each field keeps its own
// name (`session.account`, `session.characters`); the families that join later (items,
// status and pets, quests and guilds, the world, chat, fights) add their own structs.
//
// Conventions: a field named ..._version is a counter raised by one on every store; a
// poll list is handed out whole by its poll operation, which leaves an empty one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/session/consts.h"
#include "client/net/session/social.h"
#include "client/net/session/wire.h"
#include "core/capped_list.h"
#include "rules/npcsync.h"

namespace ks2::client::net::session {

// The connection states, compared by identity.
enum class State : int {
  DISCONNECTED = 1,    // built, not yet started
  HANDSHAKING = 2,     // hello sent; the echo is awaited
  AWAITING_LOGIN = 3,  // the hello was echoed; a log-in may be submitted
  AUTHENTICATING = 4,  // an account frame was sent; its acknowledgement is awaited
  LOGGING_IN = 5,      // the account was accepted and the identity frame sent
  LOADING_LIST = 6,    // the character list was asked for
  CHAR_LIST = 7,       // the character list is held
  ERROR = 8,           // the transport reported an error
};
// "DISCONNECTED" ..., for logs.
std::string_view state_name(State s);
// The state in words, for the log lines a maintainer reads ("cut off by a connection
// error" rather than ERROR).
std::string_view state_words(State s);
std::ostream& operator<<(std::ostream& out, State s);

// ---- Connection and account -------------------------------------------------------

// The answer to a registration: (code, account id, reason).
struct RegisterResult {
  std::int64_t code = 0;  // the wire's u32, or -1 for a body too short to hold one
  std::uint32_t account_id = 0;
  std::string reason;
  friend bool operator==(const RegisterResult&, const RegisterResult&) = default;
};

// The answer to a verification, a resend or a reset: (code, reason).
struct AuthResult {
  std::int64_t code = 0;
  std::string reason;
  friend bool operator==(const AuthResult&, const AuthResult&) = default;
};

struct ConnectionState {
  Identity identity = DEV_IDENTITY;  // the login identity blob
  std::string account;               // the trimmed account name of the last log-in
  bool developer = false;            // the server marked the account a developer account
  State state = State::DISCONNECTED;
  std::string status = "disconnected";                           // the last status text
  core::CappedList<std::string, LOG_MAX, STATE_LIST_BYTES> log;  // the status texts, oldest first
};

struct AccountState {
  std::optional<std::string> login_error;  // the refusal text for the login form
  std::int64_t login_error_code = 0;       // the refusal's code (-1 for a short answer)
  std::optional<RegisterResult> register_result;
  std::optional<AuthResult> verify_result;
  std::optional<AuthResult> resend_result;
  std::optional<AuthResult> reset_request_result;
  std::optional<AuthResult> reset_result;
  bool remember_me = false;  // the running log-in asked to be remembered
  bool token_login = false;  // the running log-in uses a saved token
  // The account a token request went out for; the token answer is saved under it once.
  std::optional<std::string> _token_account;
};

// ---- Characters ---------------------------------------------------------------------

// The class names by class number.
inline constexpr std::array<std::string_view, 4> CLASS_NAMES = {"Human", "Centaur", "Mage", "Rode"};
// CLASS_NAMES' text, or "class" and the number for a class it does not hold.
std::string class_name_of(int cls);

// One (class, gender) pick.
using Pick = std::pair<int, int>;

// One entry of the character list.
struct Character {
  std::uint32_t id = 0;
  std::string name;
  int cls = 0;
  int gender = 0;  // 0 male, 1 female
  int level = 1;
  int reborn = 0;
  std::vector<Pick> path;  // the pick of every tier lived, the current one last

  // The pick before the current one, or nothing with fewer than two tiers.
  std::optional<Pick> prev_pick() const;
  std::string class_name() const { return class_name_of(cls); }
  // The portrait and body index: cls * 2 + gender.
  int role() const { return cls * 2 + gender; }

  friend bool operator==(const Character&, const Character&) = default;
};

// A spot on a map, in map pixels.
struct Location {
  std::uint32_t map = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  friend bool operator==(const Location&, const Location&) = default;
};

struct RenameAnswer {
  bool accepted = false;
  std::string text;
  friend bool operator==(const RenameAnswer&, const RenameAnswer&) = default;
};
inline std::size_t entry_bytes(const RenameAnswer& a) {
  return sizeof(RenameAnswer) + a.text.size();
}

struct RosterState {
  std::vector<Character> characters;  // the roster in the server's order
  std::uint64_t char_lists = 0;       // rosters received so far
  std::optional<std::string> create_refusal;
  std::optional<std::string> select_refusal;
  core::CappedList<RenameAnswer, RENAME_ANSWERS_MAX, STATE_LIST_BYTES> rename_answers;  // drained by polls
  std::optional<bool> deleted;         // the answer to deleting the character in play
  std::optional<Location> location;    // the spot as the server holds it
  std::optional<Location> relocation;  // a spot the server moved the character to
  bool _location_asked = false;        // the select's location request is unanswered
  // The order in which the select's answers arrived: each of the two is stamped from one
  // running count, so a screen that finds both in one frame can tell which came first.
  std::uint64_t _answers = 0;
  std::uint64_t location_at = 0;        // the stamp of `location` (0: none since the count began)
  std::uint64_t select_refusal_at = 0;  // the stamp of `select_refusal`
  std::string selected_name;
  std::uint32_t my_char_id = 0;  // set by the world screen when the character enters
};

// ---- Content sync -------------------------------------------------------------------

struct SyncState {
  // One budget for every collection of the connection.
  std::shared_ptr<rules::npcsync::SharedBudget> _sync_budget =
      std::make_shared<rules::npcsync::SharedBudget>();
  std::optional<rules::npcsync::Assembler> _npc_parts;           // the NPC file's parts
  std::map<std::string, rules::npcsync::Assembler> _file_parts;  // per served file name
  // The served names the server sent though this client keeps none of them (another
  // language's overlays): each is said once a connection, never assembled.
  std::set<std::string, std::less<>> _sync_unwanted;
  bool _sync_told = false;  // the player has been told that a file was not kept for room
};

// ---- Fields of later families that a selection resets -------------------------------
// Their families fill them; a selection starts them afresh for the new character.

// One chat line as the chat push gives it.
struct ChatLine {
  std::uint32_t channel = 0;
  std::uint32_t from_id = 0;  // 0: the server
  std::string from_name;
  std::uint32_t to_id = 0;
  std::uint32_t stamp = 0;  // epoch seconds
  std::uint32_t flags = 0;
  std::string text;
  // The line's identity: set by append_chat from one count of the whole run, never
  // reused, so two lines of the same text stay two lines (0 until appended).
  std::uint64_t seq = 0;
  bool bare = false;  // a client-made line drawn without channel tag or speaker
  bool main = false;  // a client-made System line shown in the chat window's main view
};

// A chat line counts its texts.
inline std::size_t entry_bytes(const ChatLine& line) {
  return sizeof(ChatLine) + line.from_name.size() + line.text.size();
}

// Chat lines, oldest first: at most CHAT_MAX_LINES lines and CHAT_BYTES bytes.
using ChatLines = core::CappedList<ChatLine, CHAT_MAX_LINES, CHAT_BYTES>;

struct ChatState {
  ChatLines chat_lines;       // oldest first
  std::size_t chat_from = 0;  // the first line since the character was selected
  std::uint64_t chat_version = 0;
};

// Appends lines to the chat, each with a new sequence number, drops the oldest past its
// caps (moving chat_from with them) and raises chat_version. Every line, the client's
// own included, goes through here.
void append_chat(ChatState& s, std::vector<ChatLine> lines);

struct GoldState {
  std::uint32_t gold = 0;
  std::uint64_t gold_moves = 0;  // gold pushes that changed the purse since the last poll
  bool _gold_seen = false;       // a gold push has arrived since the selection
};

// The party (social.h). `party` has two empty forms: nothing before the first
// push and after a character select, and the id-0 state the server sends when the
// character leaves or the party ends. The predicates (`in_party`, `party_leader_id`,
// `is_party_leader`, `follow_target_id`) answer both as no party; so do the world link's
// `party()` and `in_party()`, the talk link's `in_party()` and the HUD's party column,
// which see nothing for either. Ask `in_party`, never whether `party` holds a value.
struct PartyFields {
  std::optional<PartyState> party;
  std::uint64_t party_version = 0;
};

}  // namespace ks2::client::net::session
