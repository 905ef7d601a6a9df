// The session's core: the state names, the dispatch table and its filling, the send and
// request paths, and the hooks other modules install (seams.h, readers.h).
#include "client/net/session.h"

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "client/net/session/families.h"
#include "client/net/session/readers.h"
#include "client/net/session/seams.h"
#include "client/platform/paths.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/messages.h"
#include "rules/lang/lang.h"

namespace ks2::client::net::session {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.session");
}

}  // namespace

// Built on the first call and shared by _handle, which warns through it, and dispatch, which
// writes debug lines.
const core::log::PeerLog& dropped_frames() {
  static const core::log::PeerLog log("ks2.session", "dropped frames");
  return log;
}

std::filesystem::path skills_path() {
  return paths::table_dir() / "skills.json";
}

std::string_view state_name(State s) {
  switch (s) {
    case State::DISCONNECTED:
      return "DISCONNECTED";
    case State::HANDSHAKING:
      return "HANDSHAKING";
    case State::AWAITING_LOGIN:
      return "AWAITING_LOGIN";
    case State::AUTHENTICATING:
      return "AUTHENTICATING";
    case State::LOGGING_IN:
      return "LOGGING_IN";
    case State::LOADING_LIST:
      return "LOADING_LIST";
    case State::CHAR_LIST:
      return "CHAR_LIST";
    case State::ERROR:
      return "ERROR";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return "?";
}

std::string_view state_words(State s) {
  switch (s) {
    case State::DISCONNECTED:
      return "not connected";
    case State::HANDSHAKING:
      return "greeting the server";
    case State::AWAITING_LOGIN:
      return "waiting for a log-in";
    case State::AUTHENTICATING:
      return "checking the account";
    case State::LOGGING_IN:
      return "logging in";
    case State::LOADING_LIST:
      return "loading the character list";
    case State::CHAR_LIST:
      return "at the character list";
    case State::ERROR:
      return "cut off by a connection error";
  }
  return "in an unknown state";
}

std::ostream& operator<<(std::ostream& out, State s) {
  return out << state_name(s);
}

// Fills the dispatch tables before any frame can arrive. Registering a pair twice replaces the
// earlier handler, so the order of these calls decides which one stays.
Session::Session(QKClient& client_, const Identity& identity_) : client(client_) {
  identity = identity_;
  register_login_frames();
  register_account_frames();
  register_char_frames();
  register_mirror_frames();
}

// Every family of the mirror fills its branches (families.h).
void Session::register_mirror_frames() {
  register_bag_frames(*this);
  register_status_frames(*this);
  register_quest_frames(*this);
  register_guild_frames(*this);
  register_world_frames(*this);
  register_fight_frames(*this);
  register_chat_frames(*this);
  register_presence_frames(*this);
  register_party_frames(*this);
  register_trade_frames(*this);
  register_event_frames(*this);
  register_friend_frames(*this);
}

// Takes the minimum body length from the protocol table. A pair the table does not list gets 0, so
// even an empty body reaches its handler.
void Session::register_branch(std::uint16_t opcode, std::uint16_t subop, Handler handler) {
  const proto::Message* m = proto::find_message(opcode, subop);
  branches_[{opcode, subop}] = Branch{std::move(handler), m ? std::size_t{m->min_body} : 0};
}

// For a handler that states the length it relies on. If the table says 8 and the caller 12, this
// throws and stores nothing; a pair the table lacks is accepted with the caller's figure.
void Session::register_branch(std::uint16_t opcode, std::uint16_t subop, Handler handler,
                              std::size_t min_len) {
  if (const proto::Message* m = proto::find_message(opcode, subop); m && m->min_body != min_len)
    throw core::ValueError(fmt::format("a branch for {} takes {} bytes, the protocol table says {}",
                                       proto::describe_pair(opcode, subop), min_len, m->min_body));
  branches_[{opcode, subop}] = Branch{std::move(handler), min_len};
}

std::vector<Session::BranchLength> Session::branch_lengths() const {
  std::vector<BranchLength> out;
  out.reserve(branches_.size());
  for (const auto& [pair, branch] : branches_) out.push_back({pair.first, pair.second, branch.min_len});
  return out;
}

// The handler sees the frames of its operation that have no branch of their own. No minimum length
// is kept for it, so it must check the body size itself.
void Session::register_family(std::uint16_t opcode, Handler handler) {
  families_[opcode] = std::move(handler);
}

// Empties the list before looking at the flag, so a take after an overflow discards the pairs
// gathered and the next one starts clean.
std::optional<std::vector<Session::Pair>> Session::take_arrivals() {
  std::vector<Pair> pairs = std::exchange(arrived_, {});
  if (std::exchange(arrivals_lost_, false)) return std::nullopt;
  return pairs;
}

std::vector<Session::Pair> Session::branch_pairs() const {
  std::vector<Pair> pairs;
  pairs.reserve(branches_.size());
  for (const auto& [pair, branch] : branches_) pairs.push_back(pair);
  return pairs;
}

std::vector<std::uint16_t> Session::family_ops() const {
  std::vector<std::uint16_t> ops;
  ops.reserve(families_.size());
  for (const auto& [op, handler] : families_) ops.push_back(op);
  return ops;
}

void Session::start() {
  // Lets pump() drain the queue even if the connection closes before its first pass.
  seen_live_ = true;  // the shell starts the session once the connection is up
  state = State::HANDSHAKING;
  _note("handshaking\u2026");
  _send(OP_HELLO, SUB_HELLO, HELLO_BODY);
}

// The state test keeps a lasting error from being noted on every pass. Frames are still handled
// after an error, since they may have been queued before it.
void Session::update(const std::vector<QKFrame>& frames) {
  if (const auto err = client.error(); err && state != State::ERROR) {
    state = State::ERROR;
    _note("connection error: " + *err);
  }
  for (const QKFrame& f : frames) _handle(f);
}

// Before the connection has been seen up or failed, a pass does nothing, so the single drain after
// a close is not spent while still connecting.
void Session::pump() {
  if (client.connected() || client.error()) {
    seen_live_ = true;
    update(client.poll());
    return;
  }
  // Closed cleanly by the server: the reader queued everything before it stopped, so one
  // more pass hands on what arrived since the last one.
  if (seen_live_ && !drained_after_close_) {
    drained_after_close_ = true;
    update(client.poll());
  }
}

bool Session::_send(std::uint16_t opcode, std::uint16_t subop, core::ByteView body) {
  const auto kind = std::pair{opcode, subop};
  // insert reports true only for a kind not yet in the set, which is what limits the warning to
  // one per kind.
  const auto offline = [&] {
    // A client without a connection tries on every tick (position reports, polls):
    // one line per kind says so.
    if (offline_logged_.insert(kind).second) {
      logger()->warn("could not send 0x{:02x}/0x{:02x}: not connected (logged once until a send goes out)",
                     opcode, subop);
    }
    return false;
  };
  if (!client.connected()) return offline();
  // build throws for a body over MAX_BODY; that and a failing send both end here as a logged
  // false.
  try {
    client.send(build(opcode, subop, body));
    // Forgetting the kinds after a successful send means a later loss of the connection is logged
    // afresh.
    offline_logged_.clear();
    return true;
  } catch (const std::exception& e) {
    logger()->warn("could not send 0x{:02x}/0x{:02x}: {}", opcode, subop, e.what());
    return false;
  }
}

// The body callback runs only while connected, so offline its arguments are not checked and any
// side effect in it does not happen. Only core::Error counts as a bad argument; another exception
// from the callback passes to the caller.
bool Session::_request(std::string_view what, std::uint16_t opcode, std::uint16_t subop,
                       const std::function<core::Bytes()>& body) {
  if (!client.connected()) return _send(opcode, subop);  // logs once per kind, sends nothing
  core::Bytes bytes;
  try {
    bytes = body();
  } catch (const core::Error& e) {
    logger()->warn("{} not sent: {}", what, e.what());
    return false;
  }
  return _send(opcode, subop, bytes);
}

void Session::_note(std::string msg) {
  // The copy comes first because the next line moves msg away.
  status = msg;
  log.push(std::move(msg));
}

bool Session::is_developer_account() const {
  return developer || is_gm_account(account);
}

// Only frames a handler accepted are recorded as arrivals. A handler that throws costs its own
// frame alone, but the fields it changed before throwing stay changed.
void Session::_handle(const QKFrame& f) {
  try {
    if (!dispatch(f)) return;
    if (arrived_.size() < ARRIVALS_MAX) {
      arrived_.push_back(f.key());
    } else {
      // With the list full at 4096 pairs, the next accepted frame is handled as usual but only
      // sets this flag, and take_arrivals then answers nothing.
      arrivals_lost_ = true;
    }
  } catch (const std::exception& e) {
    dropped_frames().warn("dropped frame {} ({} bytes): {}", proto::describe_pair(f.opcode, f.subop),
                          f.body.size(), e.what());
  }
}

// An exact pair wins over its operation's family handler. A body shorter than the branch's minimum
// is turned away here, and the family handler is not tried in its place.
bool Session::dispatch(const QKFrame& f) {
  if (const auto it = branches_.find(f.key()); it != branches_.end()) {
    if (f.body.size() < it->second.min_len) return false;
    return it->second.handler(*this, f);
  }
  if (const auto it = families_.find(f.opcode); it != families_.end()) return it->second(*this, f);
  dropped_frames().debug("no branch takes frame {} ({} bytes)", proto::describe_pair(f.opcode, f.subop),
                         f.body.size());
  return false;
}

// ---- What other modules install: the hooks of seams.h and the readers of readers.h ----

namespace {

// The static lives inside the function so that it exists on first use, even when a hook is
// installed during another module's static initialisation. It is returned by reference because the
// setter assigns through it.
std::function<std::string()>& language_source() {
  static std::function<std::string()> source;
  return source;
}

std::function<bool(std::string_view)>& gm_list() {
  static std::function<bool(std::string_view)> check;
  return check;
}

}  // namespace

// Asks the source on each call, so a changed setting takes effect at once. Until a source is
// installed the default is used, and either value goes through normalise.
std::string language() {
  const auto& source = language_source();
  return rules::lang::normalise(source ? source() : std::string(rules::lang::DEFAULT));
}

void set_language_source(std::function<std::string()> source) {
  language_source() = std::move(source);
}

// With no list installed no name counts; calling an empty std::function would throw instead.
bool is_gm_account(std::string_view name) {
  const auto& check = gm_list();
  return check ? check(name) : false;
}

void set_gm_list(std::function<bool(std::string_view)> check) {
  gm_list() = std::move(check);
}

// One instance for the whole process, handed out by reference so that modules install into the
// same object the session reads.
Readers& readers() {
  static Readers installed;
  return installed;
}

}  // namespace ks2::client::net::session
