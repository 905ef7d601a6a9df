// The door family: the hello (0x00/0x02) that opens the conversation, the log-in by
// password (0x02/0x03, the hash on the hashing threads) or by a saved token (0x02/0x0D),
// the registration (0x02/0x01, its verification code mailed at once), the e-mail codes
// (0x02/0x05 verify, 0x02/0x07 send the code again, 0x02/0x09 ask for a reset code,
// 0x02/0x0B a new password with it; mailed through the Context's `door.mail`), the token a
// remembered log-in asks for (0x02/0x0E, once after each log-in by password) and the
// identity frame (0x01/0x00) that opens the roster. Every check is the account store's
// (server/auth): the client's version, the address, device and account bans, the password
// or token, the guard against guessing passwords that outlasts the connection
// (auth::Guesses), the one connection an account may have (the Context's
// `door.hold`); the stage, the account and the roster key are the session's.
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/messages.h"
#include "proto/requests/hello.h"
#include "proto/version.h"
#include "rules/account/wire.h"
#include "server/auth/accounts.h"
#include "server/auth/addresses.h"
#include "server/auth/ask_budget.h"
#include "server/auth/bans.h"
#include "server/auth/codes.h"
#include "server/auth/devices.h"
#include "server/auth/guesses.h"
#include "server/auth/hasher.h"
#include "server/auth/passwords.h"
#include "server/auth/rules.h"
#include "server/auth/tokens.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
using core::Json;

std::string reason_text(int code) {
  return std::string(auth::reason(code).value_or(""));
}

// An account answer: the code, the account id, the text.
Answer ack(std::uint16_t sub, int code, std::int64_t account, std::string_view text) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(code)).u32(static_cast<std::uint32_t>(account));
  rules::account::put_str(w, text);
  return {ns::OP_AUTH, sub, w.take()};
}

auth::Accounts& accounts_of(Context& ctx) {
  if (!ctx.door.accounts) throw std::logic_error("no account store is reached here");
  return *ctx.door.accounts;
}

// A refusal a peer that has not logged in can ask for as often as it likes: logged at most
// once a minute for its address (on the server's clock), that line telling how many were
// held back since the last, so that a flood of refusals writes a line a minute.
template <class... A>
void refusal_line(Context& ctx, const Session& s, spdlog::level::level_enum level,
                  fmt::format_string<A...> text, A&&... args) {
  using LineClock = core::LineLimit::Clock;
  const auto at = LineClock::time_point(std::chrono::milliseconds(std::llround(ctx.clock.now() * 1000.0)));
  const auto held = accounts_of(ctx).refusal_lines().let(auth::normal_ip(s.peer), at);
  if (!held) return;
  std::string line = fmt::format(text, std::forward<A>(args)...);
  if (*held > 0) line += fmt::format(" ({} more refusal(s) from {} since the last line)", *held, s.peer);
  serve_log()->log(level, "{}", line);
}
constexpr auto INFO = spdlog::level::info;
constexpr auto WARN = spdlog::level::warn;

// The refusal of a banned address or device, or nothing; inside `call`.
std::optional<std::pair<int, std::string>> barred(auth::Accounts& a, const Session& s,
                                                  const std::string& device) {
  if (const auto ban = auth::ip_ban_of(a, auth::PeerAddress(s.peer)))
    return std::pair{static_cast<int>(auth::REFUSE_BANNED), auth::ip_ban_line(*ban)};
  if (const auto ban = auth::device_ban_of(a, auth::parse_device(device)))
    return std::pair{static_cast<int>(auth::REFUSE_BANNED), auth::device_ban_line(*ban)};
  return std::nullopt;
}

// A hashing operation's answer (an auth::Answer, or a bare code) or what it threw.
template <class R = auth::Answer, class Start>
R hashed(Context& ctx, Start&& start) {
  using Got = std::pair<R, std::exception_ptr>;
  Got got = ctx.call_async<Got>([&](std::function<void(Got)> done) {
    start(
        [done](R a) {
          done({std::move(a), nullptr});
        },
        [done](std::exception_ptr e) {
          done({R{}, std::move(e)});
        });
  });
  if (got.second) std::rethrow_exception(got.second);
  return std::move(got.first);
}

// Mails the account its code of `purpose`, off the loop; a mail that does not go lifts
// the resend wait again, so that the player may ask at once. Whether it went.
bool mail_code(Context& ctx, auth::Accounts& a, const Json& record, std::string_view purpose,
               const std::string& code) {
  const std::string name = auth::text_member(record, "name");
  const std::int64_t id = auth::int_member(record, "id");
  bool sent = false;
  try {
    sent = ctx.door.mail &&
           ctx.door.mail(Context::Mail{name, auth::text_member(record, "email"), std::string(purpose), code});
  } catch (const std::exception& e) {
    serve_log()->warn("the mail of account {} failed: {}", id, e.what());
  }
  if (sent) return true;
  serve_log()->warn("the {} code of account {} could not be mailed; it may be asked for again at once",
                    purpose, id);
  ctx.call([&] { auth::unmark_sent(a, name, purpose); });
  return false;
}

// Issues the account's verification code and mails it: whether a code went. `known`: asked
// from a place or device the account knows (auth/codes.h).
bool send_verify_code(Context& ctx, auth::Accounts& a, std::string_view name, int& code, bool known = true) {
  const auto started = ctx.call([&] {
    auto got = auth::start_verify(a, name, known);
    return std::pair{std::move(got), auth::get(a, name)};
  });
  code = started.first.first;
  if (code != auth::OK || !started.first.second || !started.second) return false;
  return mail_code(ctx, a, *started.second, "verify", *started.first.second);
}

// Where an e-mail code the connection sends for the account `name` is judged from: nothing
// when its device is one the account knows (the owner's tries there, as at a place it
// knows, are never held by strangers' wrong codes), else its address. Inside `call`.
std::optional<std::string_view> code_from(auth::Accounts& a, const Session& s, std::string_view name,
                                          double now) {
  const std::optional<Json> record = auth::get(a, name);
  if (record && auth::device_recent(*record, auth::parse_device(s.device), static_cast<std::int64_t>(now)))
    return std::nullopt;
  return s.peer;
}

// Whether an ask for a code mail to the account `record` comes from its owner: a place or
// device it logged in from lately (a log-in there is what earns it); else it goes on the
// budget of strangers' asks (auth/ask_budget.h). Inside `call`.
bool owner_asks(auth::Accounts& a, const std::optional<Json>& record, const Session& s, double now) {
  return record && auth::log_in_known(a, auth::text_member(*record, "name"), s.peer, s.device, now);
}

// Whether an ask by its owner (owner_asks) is spared the budget of strangers' asks: only for
// an account verified. One never verified has no owner proved yet: the place it was
// registered from is anyone's who sent a registration, with any e-mail address, and earns
// its asks nothing past that budget (they still count as the owner's on the account's own
// pace).
bool spared_budget(const std::optional<Json>& record, bool owner) {
  if (!owner || !record) return false;
  const auto v = record->find("verified");
  return v != record->end() && v->is_boolean() && v->get<bool>();
}

// Sets the members `fields` of the account `name` back as `before` held them (one it lacked
// taken out again), so that a change whose write failed leaves nothing behind; on the loop.
// The file, which never held the change, is written again by the next save.
void put_back(auth::Accounts& a, std::string_view name, const Json& before,
              std::initializer_list<std::string_view> fields) {
  try {
    a.edit_soon([&](Json& doc, bool& changed) {
      Json* r = auth::find(doc, auth::key(name));
      if (!r) return;
      for (const std::string_view field : fields) {
        const std::string k(field);
        if (const auto it = before.find(k); it != before.end())
          (*r)[k] = *it;
        else
          r->erase(k);
      }
      changed = true;
    });
  } catch (const core::IoError&) {
    // Put back in memory all the same.
  }
}

// Writes the account store's waiting changes now: what failed, or nothing; on the loop.
std::optional<std::string> write_now(auth::Accounts& a) {
  try {
    a.flush();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

// Whether the account `after` took the change `before` lacked: its member `field` differs.
bool took(const std::optional<Json>& before, const std::optional<Json>& after, std::string_view field) {
  if (!after) return false;
  const std::string k(field);
  const auto now = after->find(k);
  if (now == after->end()) return false;
  if (!before) return true;
  const auto was = before->find(k);
  return was == before->end() || *was != *now;
}

// A hello's body as it came, where it reads as a hello: it is echoed whole.
std::optional<core::Bytes> read_hello(core::ByteView body) {
  if (!proto::requests::read_hello(body)) return std::nullopt;  // under its row's shortest: never
  return core::Bytes(body.begin(), body.end());
}

void hello(Session& s, Context& ctx, const core::Bytes& body) {
  s.stage = Stage::Account;
  ctx.out.send(ns::OP_HELLO, ns::SUB_HELLO_MYSTERY);
  ctx.out.send(ns::OP_HELLO, ns::SUB_HELLO_ECHO, body);
}

// A hashing operation started on the loop, the request parked until its answer (an
// auth::Answer) or what it threw came: `then` runs with it (Context::park).
using HashAnswer = std::pair<auth::Answer, std::exception_ptr>;
template <class Start, class Then>
void park_hash(Context& ctx, Start&& start, Then then) {
  ctx.park<HashAnswer>(
      [&](std::function<void(HashAnswer)> done) {
        start(
            [done](auth::Answer a) {
              done({std::move(a), nullptr});
            },
            [done](std::exception_ptr e) {
              done({auth::Answer{}, std::move(e)});
            });
      },
      std::move(then));
}

// The seconds a request refused for a full hashing lane is told to wait, or nothing for
// another failure.
std::optional<double> busy_seconds(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const auth::HashesBusy& busy) {
    return busy.seconds;
  } catch (...) {
    return std::nullopt;
  }
}

// What a log-in let through by the guard holds until it is told how it went, shared with
// the guard's answer on the loop: whether the log-in still waits for it, and whether the
// guard counted the try (it holds its pair busy until told). A try counted whose log-in is
// gone is let go at once, there; one whose log-in ends untold is let go by the log-in.
struct GuardHold {
  std::mutex mu;
  bool waiting = true;
  bool counted = false;
};

// One log-in by password or by a saved token, from its first look to its answer. Its waits
// off the loop (a try queued on another's running check of its name, the password's hash)
// park the request: no thread that answers connections waits for them, and each next step
// runs with what its wait answered.
struct LogIn {
  Session& s;
  Context& ctx;
  auth::Accounts& a;
  bool token = false;
  auth::Proof proof = auth::Proof::Password;
  std::string name, secret, device;
  bool known = true;  // from a place or device the account knows
  std::shared_ptr<GuardHold> hold = std::make_shared<GuardHold>();

  LogIn(Session& s, Context& ctx, auth::Accounts& a, bool token, std::string name, std::string secret,
        std::string device)
      : s(s),
        ctx(ctx),
        a(a),
        token(token),
        proof(token ? auth::Proof::Token : auth::Proof::Password),
        name(std::move(name)),
        secret(std::move(secret)),
        device(std::move(device)) {}
  LogIn(const LogIn&) = delete;
  LogIn& operator=(const LogIn&) = delete;
  // A try the guard counted that was never told how it went (its hash dropped with its
  // connection, refused for a full lane, or failed) lets its pair go.
  ~LogIn() {
    bool untold = false;
    {
      const std::lock_guard lock(hold->mu);
      hold->waiting = false;
      untold = std::exchange(hold->counted, false);
    }
    if (!untold) return;
    try {
      ctx.call([&] { auth::log_in_abandoned(a, proof, name, s.peer, device); });
    } catch (const std::exception& e) {
      serve_log()->warn("a log-in from {} left the guard unanswered: {}", s.peer, e.what());
    }
  }
  void refused(int code, std::string_view text) { ctx.out.send(ack(ns::SUB_AUTH_LOGIN_ACK, code, 0, text)); }
  // The guard told how the try went: it holds nothing any more.
  void told() {
    const std::lock_guard lock(hold->mu);
    hold->counted = false;
  }
};

void log_in_checked(const std::shared_ptr<LogIn>& in, HashAnswer hashed);

// The guard's answer: what keeps the try from being made now, or nothing (it goes, counted).
void log_in_guarded(const std::shared_ptr<LogIn>& in, const std::optional<auth::Guesses::Wait>& wait) {
  LogIn& l = *in;
  if (wait) {
    refusal_line(
        l.ctx, l.s, INFO, "a log-in by password from {} was refused: {} {:.0f} s", l.s.peer,
        wait->locked ? "the name is locked from this address for" : "too many failed attempts, a wait of",
        std::ceil(wait->seconds));
    return l.refused(auth::REFUSE_LOCKED, auth::Guesses::wait_text(wait->seconds));
  }
  if (l.token)
    return log_in_checked(
        in, {l.ctx.call([&] { return auth::authenticate_token(l.a, l.name, l.secret); }), nullptr});
  // From a place or device the account knows, the hash goes before strangers'; a stranger's
  // (a name with no account among them) waits in the strangers' lane, and past it is told the
  // server is busy, unhashed and uncounted (auth/hasher.h).
  l.known =
      l.ctx.call([&] { return auth::log_in_known(l.a, l.name, l.s.peer, l.device, l.ctx.clock.now()); });
  park_hash(
      l.ctx,
      [&](auto done, auto failed) {
        auth::authenticate_async(l.a, l.name, l.secret, std::move(done), std::move(failed),
                                 l.known ? auth::HashPool::Lane::Known : auth::HashPool::Lane::Stranger);
      },
      [in](HashAnswer hashed) { log_in_checked(in, std::move(hashed)); });
}

// The password checked (or the token): the answer.
void log_in_checked(const std::shared_ptr<LogIn>& in, HashAnswer hashed) {
  LogIn& l = *in;
  Session& s = l.s;
  Context& ctx = l.ctx;
  auth::Accounts& a = l.a;
  if (hashed.second) {
    const std::optional<double> busy = busy_seconds(hashed.second);
    if (!busy) std::rethrow_exception(hashed.second);
    refusal_line(ctx, s, INFO, "a log-in by password from {} was refused: the {} hashing lane is full",
                 s.peer, l.known ? "known players'" : "strangers'");
    return l.refused(auth::REFUSE_NOT_OPEN, auth::busy_text(*busy));
  }
  const auth::Answer& got = hashed.first;
  l.told();
  // The wrong password that locks the name from this address is told the lock's wait, as
  // every try it refuses will be: a name that has no account locks after as many.
  const auto lock = ctx.call([&]() -> std::optional<auth::Guesses::Wait> {
    const double now = ctx.clock.now();
    if (!auth::log_in_tried(a, l.proof, l.name, s.peer, got.code != auth::REFUSE_LOGIN, now, l.device))
      return std::nullopt;
    return auth::log_in_waiting(a, l.name, s.peer, now, l.device)
        .value_or(auth::Guesses::Wait{.seconds = a.guesses().limits().lock, .locked = true});
  });
  if (lock)
    refusal_line(ctx, s, WARN, "too many failed passwords on one account from {}: locked there for {:.0f} s",
                 s.peer, std::ceil(lock->seconds));
  // Each log-in checked that does not log in counts on the connection, the right password
  // or token of an account that cannot log in (never verified, banned, held by another
  // connection) as a wrong one: a connection sending log-ins over and over to an account of
  // its own is refused more of them unchecked, and holds its place by none of their hashes
  // nor of their waits for the account to be let go.
  if (got.code != auth::OK || !got.record) ++s.refused_passwords;
  if (got.code != auth::OK || !got.record) {
    refusal_line(ctx, s, INFO, "a log-in {} from {} was refused: code {}",
                 l.token ? "by token" : "by password", s.peer, lock ? auth::REFUSE_LOCKED : got.code);
    if (lock) return l.refused(auth::REFUSE_LOCKED, auth::Guesses::wait_text(lock->seconds));
    return l.refused(got.code, reason_text(got.code));
  }
  const Json record = *got.record;
  const std::int64_t id = auth::int_member(record, "id");
  const auto banned = ctx.call([&]() -> std::optional<std::string> {
    if (const auto ban = auth::ban_of(a, record)) return auth::ban_line(*ban);
    return std::nullopt;
  });
  if (banned) {
    ++s.refused_passwords;
    refusal_line(ctx, s, INFO, "a log-in from {} to the banned account {} was refused", s.peer, id);
    return l.refused(auth::REFUSE_BANNED, *banned);
  }
  // One connection per account: the owner holds it while this connection lives.
  if (!ctx.door.hold || !ctx.door.hold(id)) {
    ++s.refused_passwords;
    refusal_line(ctx, s, INFO, "a log-in {} from {} to account {} was refused: another connection holds it",
                 l.token ? "by token" : "by password", s.peer, id);
    return l.refused(auth::REFUSE_ONLINE, reason_text(auth::REFUSE_ONLINE));
  }
  ctx.call([&] {
    auth::note_login(a, record, auth::PeerAddress(s.peer));
    auth::note_device(a, record, auth::parse_device(l.device));
  });
  s.stage = Stage::Identity;
  s.account = id;
  s.identity = auth::roster_key(record);
  s.remember = !l.token;
  serve_log()->info("account {} logged in {}", id, l.token ? "by token" : "by password");
  ctx.out.send(ack(ns::SUB_AUTH_LOGIN_ACK, auth::OK, id, ""));
}

void log_in(Session& s, Context& ctx, const std::optional<rules::account::LoginRequest>& fields, bool token) {
  const auto refused = [&](int code, std::string_view text) {
    ctx.out.send(ack(ns::SUB_AUTH_LOGIN_ACK, code, 0, text));
  };
  const int refuse = token ? auth::REFUSE_TOKEN : auth::REFUSE_LOGIN;
  if (!fields) {
    refusal_line(ctx, s, WARN, "a log-in from {} whose fields do not read was refused", s.peer);
    return refused(refuse, reason_text(refuse));
  }
  s.device = fields->device.substr(0, auth::CLIENT_TEXT_MAX);
  if (!proto::version::supported(fields->version)) {
    refusal_line(ctx, s, INFO, "a log-in from {} by client version '{}' was refused: too old", s.peer,
                 fields->version);
    return refused(auth::REFUSE_VERSION, reason_text(auth::REFUSE_VERSION));
  }
  auth::Accounts& a = accounts_of(ctx);
  if (s.refused_passwords >= auth::MAX_FAILURES) {
    // This connection takes no log-in any more: it ends once the words are out, and the
    // client's next try comes on a new one. A name that waits there as well (locked from
    // this address, say) is told its own wait, which a new connection would meet too, not
    // to reconnect, which would not help before it ends.
    const auto wait = ctx.call([&]() -> std::optional<auth::Guesses::Wait> {
      if (token) return std::nullopt;
      return auth::log_in_waiting(a, fields->account, s.peer, ctx.clock.now(), fields->device);
    });
    refusal_line(ctx, s, INFO, "a log-in from {} on a connection with {} refused passwords was refused{}",
                 s.peer, s.refused_passwords,
                 wait ? fmt::format(", and the name waits there {:.0f} s", std::ceil(wait->seconds)) : "");
    ctx.out.close_after();
    if (wait) return refused(auth::REFUSE_LOCKED, auth::Guesses::wait_text(wait->seconds));
    return refused(auth::REFUSE_LOCKED, reason_text(auth::REFUSE_LOCKED));
  }
  // An address or device ban refuses before any hash is spent.
  if (const auto bar = ctx.call([&] { return barred(a, s, fields->device); })) {
    refusal_line(ctx, s, INFO, "a log-in from {}, a banned address or device, was refused", s.peer);
    return refused(bar->first, bar->second);
  }
  const auto in = std::make_shared<LogIn>(s, ctx, a, token, fields->account, fields->secret, fields->device);
  // The server's own guard outlasts the connection: a name guessed wrong waits longer
  // before each next try from anywhere, an address that guessed at many names waits, and
  // one name guessed wrong too often from one address is locked there; none is hashed.
  // A log-in by a saved token is never held back. A try that comes while another of its
  // own (or, from a place the account does not know, another of the name) is checked waits
  // for that check instead of being told to wait; a try it lets through holds its pair busy
  // until it is told how it went.
  using Held = std::optional<auth::Guesses::Wait>;
  ctx.park<Held>(
      [&](std::function<void(Held)> done) {
        auth::log_in_queued(
            a, in->proof, in->name, s.peer, [&clock = ctx.clock] { return clock.now(); }, in->device,
            [done, hold = in->hold, &a, proof = in->proof, name = in->name, peer = s.peer,
             device = in->device](Held wait) {
              const bool counted = !wait && proof == auth::Proof::Password;
              bool gone = false;
              {
                const std::lock_guard lock(hold->mu);
                gone = !hold->waiting;
                if (!gone) hold->counted = counted;
              }
              // Its log-in is gone (its connection with it): nobody will check the try.
              if (gone) {
                if (counted) auth::log_in_abandoned(a, proof, name, peer, device);
                return;
              }
              done(wait);
            });
      },
      [in](Held wait) { log_in_guarded(in, wait); });
}

// A registration from its hash on. The places it took come back unless it was hashed (an
// account made, or its name or e-mail address taken meanwhile by another registration):
// a hash or a write that failed, or a lane too full to hash it, gives them back.
struct Registering {
  Session& s;
  Context& ctx;
  auth::Accounts& a;
  std::string from, name, device;
  bool kept = false;
  Registering(Session& s, Context& ctx, auth::Accounts& a, std::string from, std::string name,
              std::string device)
      : s(s), ctx(ctx), a(a), from(std::move(from)), name(std::move(name)), device(std::move(device)) {}
  Registering(const Registering&) = delete;
  Registering& operator=(const Registering&) = delete;
  ~Registering() {
    if (kept) return;
    try {
      ctx.call([&] { a.registrations().give_back(from); });
    } catch (const std::exception& e) {
      serve_log()->warn("the registration places of {} could not be given back: {}", from, e.what());
    }
  }
};

// The registration's hash answered (or what it threw): the account kept on disk and its
// code mailed, or the refusal.
void registered(Registering& r, HashAnswer hashed) {
  Session& s = r.s;
  Context& ctx = r.ctx;
  auth::Accounts& a = r.a;
  const auto refused = [&](int code, std::string_view text) {
    ctx.out.send(ack(ns::SUB_AUTH_REGISTER_ACK, code, 0, text));
  };
  // Takes out again an account whose write failed: it is refused, and nothing of it stays.
  const auto take_out = [&](const std::string& name) {
    ctx.call([&] {
      try {
        a.edit_soon([&](core::Json& doc, bool& changed) {
          if (auto* held = doc.contains("accounts") ? &doc["accounts"] : nullptr; held && held->is_object())
            changed = held->erase(auth::key(name)) > 0;
        });
      } catch (const core::IoError&) {
        // Gone from memory; the file, which never held it, is written again by the next save.
      }
    });
  };
  const auto unwritten = [&](std::string_view why) {
    serve_log()->error("a registration from {} was refused: the account store could not be written ({})",
                       s.peer, why);
    return refused(auth::REFUSE_NOT_OPEN, NOT_KEPT_LINE);
  };
  if (hashed.second) {
    if (const std::optional<double> busy = busy_seconds(hashed.second)) {
      refusal_line(ctx, s, INFO, "a registration from {} was refused: the strangers' hashing lane is full",
                   s.peer);
      return refused(auth::REFUSE_NOT_OPEN, auth::busy_text(*busy));
    }
    try {
      std::rethrow_exception(hashed.second);
    } catch (const core::IoError& e) {
      take_out(r.name);
      return unwritten(e.what());
    }
  }
  const auth::Answer& got = hashed.first;
  if (got.code != auth::OK || !got.record) {
    // Refused once hashed, as another registration took its name or e-mail address
    // meanwhile: the hash was made, and its places stay spent, so that registrations racing
    // for one name make no more hashes than the pace lets go.
    if (got.code == auth::REFUSE_TAKEN || got.code == auth::REFUSE_EMAIL) r.kept = true;
    refusal_line(ctx, s, INFO, "a registration from {} was refused: code {}", s.peer, got.code);
    return refused(got.code, got.line.empty() ? reason_text(got.code) : got.line);
  }
  const std::int64_t id = auth::int_member(*got.record, "id");
  // Answered as done only once the account is on disk: a write that fails takes it out again.
  const std::string made = auth::text_member(*got.record, "name");
  const std::optional<std::string> failed = ctx.call([&]() -> std::optional<std::string> {
    try {
      a.flush();
      return std::nullopt;
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  if (failed) {
    take_out(made);
    return unwritten(*failed);
  }
  r.kept = true;
  // The device and the place it was registered from are ones the account knows: the owner's
  // first log-in and his code from them are never held by another's guesses (auth/guesses.h).
  ctx.call([&] {
    auth::note_device(a, *got.record, auth::parse_device(r.device));
    auth::note_place(a, *got.record, auth::PeerAddress(s.peer));
  });
  int started = auth::OK;
  const bool mailed = send_verify_code(ctx, a, made, started);
  serve_log()->info("account {} registered; its verification code {}", id,
                    mailed ? "was mailed" : "did not go");
  // The empty text lets the client say that a code is on its way.
  ctx.out.send(ack(ns::SUB_AUTH_REGISTER_ACK, auth::OK, id, mailed ? "" : NOT_MAILED_LINE));
}

void register_account(Session& s, Context& ctx,
                      const std::optional<rules::account::RegisterRequest>& fields) {
  const auto refused = [&](int code, std::string_view text) {
    ctx.out.send(ack(ns::SUB_AUTH_REGISTER_ACK, code, 0, text));
  };
  if (!fields) {
    refusal_line(ctx, s, WARN, "a registration from {} whose fields do not read was refused", s.peer);
    return refused(auth::REFUSE_NAME, reason_text(auth::REFUSE_NAME));
  }
  auth::Accounts& a = accounts_of(ctx);
  s.device = fields->device.substr(0, auth::CLIENT_TEXT_MAX);
  if (const auto bar = ctx.call([&] { return barred(a, s, fields->device); })) {
    refusal_line(ctx, s, INFO, "a registration from {}, a banned address or device, was refused", s.peer);
    return refused(bar->first, bar->second);
  }
  // The name, the address and the password are judged first: a registration refused for
  // them costs no hash and spends nothing of the pace. That an e-mail address is another
  // account's is told on a budget of its own (auth/registrations.h), past it the pace's wait.
  const std::string from = auth::normal_ip(s.peer);
  if (const auto early = ctx.call(
          [&] { return auth::register_refused(a, fields->account, fields->email, fields->password); })) {
    if (early->code == auth::REFUSE_EMAIL && early->line == auth::EMAIL_HELD_LINE)
      if (const auto wait =
              ctx.call([&] { return a.registrations().email_held_refused(from, ctx.clock.now()); })) {
        refusal_line(ctx, s, INFO,
                     "a registration from {} was refused: too many asks with e-mail addresses other accounts "
                     "hold, a wait of {:.0f} s",
                     s.peer, std::ceil(wait->seconds));
        return refused(auth::REFUSE_LOCKED, auth::registration_wait_text(wait->seconds));
      }
    refusal_line(ctx, s, INFO, "a registration from {} was refused: code {}", s.peer, early->code);
    return refused(early->code, early->line.empty() ? reason_text(early->code) : early->line);
  }
  // New accounts from one address, and on the whole host, go at a pace
  // (auth/registrations.h), before any hash.
  if (const auto wait = ctx.call([&] { return a.registrations().refused(from, ctx.clock.now()); })) {
    refusal_line(ctx, s, INFO,
                 "a registration from {} was refused: too many new accounts {}, a wait of {:.0f} s", s.peer,
                 wait->host ? "on this host" : "from there", std::ceil(wait->seconds));
    return refused(auth::REFUSE_LOCKED, auth::registration_wait_text(wait->seconds));
  }
  // Hashed in the strangers' lane, the request parked meanwhile (registered, above).
  const auto made = std::make_shared<Registering>(s, ctx, a, from, fields->account, fields->device);
  park_hash(
      ctx,
      [&](auto done, auto failed) {
        auth::register_async(a, fields->account, fields->email, fields->password, std::move(done),
                             std::move(failed));
      },
      [made](HashAnswer hashed) { registered(*made, std::move(hashed)); });
}

void verify(Session& s, Context& ctx, const std::optional<rules::account::VerifyRequest>& fields) {
  if (!fields) {
    refusal_line(ctx, s, WARN, "a verification from {} whose fields do not read was refused", s.peer);
    return ctx.out.send(ack(ns::SUB_AUTH_VERIFY_ACK, auth::REFUSE_CODE, 0, reason_text(auth::REFUSE_CODE)));
  }
  auth::Accounts& a = accounts_of(ctx);
  const std::string& name = fields->account;
  // Answered as done only once the account is on disk: a write that fails puts it back
  // unverified. Wrong codes are paced by the address that sends them (auth/guesses.h) and
  // counted on the code when the account does not know it (auth/codes.h).
  struct Verified {
    int code = auth::OK;
    std::int64_t id = 0;
    std::optional<std::string> unwritten;
    std::optional<auth::Guesses::Wait> wait;
  };
  const Verified got = ctx.call([&] {
    Verified v;
    v.wait = auth::code_refused(a, "verify", name, s.peer, ctx.clock.now(), s.device);
    if (v.wait) return v;
    const std::optional<Json> before = auth::get(a, name);
    try {
      v.code = auth::submit_verify(a, name, fields->code, code_from(a, s, name, ctx.clock.now()));
    } catch (const core::IoError& e) {
      v.code = took(before, auth::get(a, name), "verified_at") ? auth::OK : auth::REFUSE_CODE;
      if (v.code == auth::OK) v.unwritten = e.what();
    } catch (...) {
      auth::code_tried(a, "verify", name, s.peer, std::nullopt, ctx.clock.now(), s.device);
      throw;
    }
    auth::code_tried(a, "verify", name, s.peer, v.code != auth::REFUSE_CODE, ctx.clock.now(), s.device);
    if (v.code != auth::OK) return v;
    if (!v.unwritten) v.unwritten = write_now(a);
    const auto record = auth::get(a, name);
    if (v.unwritten && before && took(before, record, "verified_at"))
      put_back(a, name, *before, {"verified", "verified_at", "verify"});
    else
      v.unwritten.reset();
    v.id = record ? auth::int_member(*record, "id") : 0;
    return v;
  });
  if (got.wait) {
    refusal_line(ctx, s, INFO, "a verification from {} was refused: wrong codes, a wait of {:.0f} s", s.peer,
                 std::ceil(got.wait->seconds));
    return ctx.out.send(
        ack(ns::SUB_AUTH_VERIFY_ACK, auth::REFUSE_LOCKED, 0, auth::Guesses::wait_text(got.wait->seconds)));
  }
  if (got.unwritten) {
    serve_log()->error("a verification from {} was refused: the account store could not be written ({})",
                       s.peer, *got.unwritten);
    return ctx.out.send(ack(ns::SUB_AUTH_VERIFY_ACK, auth::REFUSE_NOT_OPEN, 0, NOT_KEPT_LINE));
  }
  refusal_line(ctx, s, INFO, "a verification from {} was answered: code {}", s.peer, got.code);
  ctx.out.send(ack(ns::SUB_AUTH_VERIFY_ACK, got.code, got.id, reason_text(got.code)));
}

void resend(Session& s, Context& ctx, const std::optional<rules::account::CodeAsk>& fields) {
  if (!fields) {
    refusal_line(ctx, s, WARN, "a code resend from {} whose name does not read was refused", s.peer);
    return ctx.out.send(ack(ns::SUB_AUTH_RESEND_ACK, auth::REFUSE_LOGIN, 0, reason_text(auth::REFUSE_LOGIN)));
  }
  int code = auth::OK;
  auth::Accounts& a = accounts_of(ctx);
  // An ask from a place and device the account does not know (or for a name with no
  // account, or for an account never verified) goes on the budget of strangers' asks first.
  bool known = false;
  const auto held = ctx.call([&]() -> std::optional<auth::AskBudget::Wait> {
    const std::optional<Json> record = auth::get(a, fields->name);
    known = owner_asks(a, record, s, ctx.clock.now());
    if (spared_budget(record, known)) return std::nullopt;
    return a.code_asks().take(auth::normal_ip(s.peer), ctx.clock.now());
  });
  if (held) {
    refusal_line(ctx, s, INFO,
                 "a code resend from {} was refused: too many asks for code mails {}, a wait of {:.0f} s",
                 s.peer, held->host ? "on this host" : "from there", std::ceil(held->seconds));
    return ctx.out.send(
        ack(ns::SUB_AUTH_RESEND_ACK, auth::REFUSE_COOLDOWN, 0, auth::code_asks_line(held->seconds)));
  }
  const bool mailed = send_verify_code(ctx, a, fields->name, code, known);
  refusal_line(ctx, s, INFO, "a code resend from {} was answered: code {}{}", s.peer, code,
               code == auth::OK && !mailed ? ", the mail did not go" : "");
  if (code == auth::REFUSE_COOLDOWN) {
    // The resend wait, or the hour's mails spent: the words say which.
    const std::string line = ctx.call([&] {
      const auto record = auth::get(a, fields->name);
      return record ? auth::cooldown_line(*record, a.clock().seconds(), known) : reason_text(code);
    });
    return ctx.out.send(ack(ns::SUB_AUTH_RESEND_ACK, code, 0, line));
  }
  if (code != auth::OK) return ctx.out.send(ack(ns::SUB_AUTH_RESEND_ACK, code, 0, reason_text(code)));
  ctx.out.send(ack(ns::SUB_AUTH_RESEND_ACK, auth::OK, 0, mailed ? "" : NOT_MAILED_LINE));
}

void reset_request(Session& s, Context& ctx, const std::optional<rules::account::CodeAsk>& fields) {
  // The answer is the same whether an account was found or not, and whether a code went.
  const auto same = [&] { ctx.out.send(ack(ns::SUB_AUTH_RESET_REQ_ACK, auth::OK, 0, "")); };
  if (!fields) {
    refusal_line(ctx, s, WARN,
                 "a reset request from {} whose name does not read was answered with nothing sent", s.peer);
    return same();
  }
  auth::Accounts& a = accounts_of(ctx);
  // An ask from a place and device the account does not know, whether or not there is an
  // account (or for one never verified), goes on the budget of strangers' asks first: it
  // tells nothing of the account.
  struct Asked {
    std::optional<auth::AskBudget::Wait> held;
    std::optional<Json> record;
    std::optional<std::string> code;
  };
  const Asked asked = ctx.call([&] {
    Asked out;
    const std::optional<Json> account = auth::reset_account(a, fields->name);
    const bool known = owner_asks(a, account, s, ctx.clock.now());
    if (!spared_budget(account, known))
      out.held = a.code_asks().take(auth::normal_ip(s.peer), ctx.clock.now());
    if (out.held) return out;
    std::tie(out.record, out.code) = auth::start_reset(a, fields->name, known);
    return out;
  });
  if (asked.held) {
    refusal_line(ctx, s, INFO,
                 "a reset request from {} was refused: too many asks for code mails {}, a wait of {:.0f} s",
                 s.peer, asked.held->host ? "on this host" : "from there", std::ceil(asked.held->seconds));
    return ctx.out.send(
        ack(ns::SUB_AUTH_RESET_REQ_ACK, auth::REFUSE_COOLDOWN, 0, auth::code_asks_line(asked.held->seconds)));
  }
  const std::optional<Json>& record = asked.record;
  const std::optional<std::string>& code = asked.code;
  if (record && code) mail_code(ctx, a, *record, "reset", *code);
  refusal_line(ctx, s, INFO, "a reset request from {} was answered; {}", s.peer,
               !record ? "no such account"
               : code  ? "a code was issued"
                       : "a code was sent just now");
  same();
}

void reset(Session& s, Context& ctx, const std::optional<rules::account::ResetRequest>& fields) {
  if (!fields) {
    refusal_line(ctx, s, WARN, "a password reset from {} whose fields do not read was refused", s.peer);
    return ctx.out.send(ack(ns::SUB_AUTH_RESET_ACK, auth::REFUSE_CODE, 0, reason_text(auth::REFUSE_CODE)));
  }
  auth::Accounts& a = accounts_of(ctx);
  const std::string& name = fields->account;
  // Wrong codes are paced by the address that sends them (auth/guesses.h) and counted on
  // the code when the account does not know it (auth/codes.h); a code let through holds
  // its pair until it is told how it went.
  if (const auto wait =
          ctx.call([&] { return auth::code_refused(a, "reset", name, s.peer, ctx.clock.now(), s.device); })) {
    refusal_line(ctx, s, INFO, "a password reset from {} was refused: wrong codes, a wait of {:.0f} s",
                 s.peer, std::ceil(wait->seconds));
    return ctx.out.send(
        ack(ns::SUB_AUTH_RESET_ACK, auth::REFUSE_LOCKED, 0, auth::Guesses::wait_text(wait->seconds)));
  }
  struct Told {
    Context& ctx;
    auth::Accounts& a;
    const std::string& name;
    const Session& s;
    bool told = false;
    void tell(std::optional<bool> right) {
      told = true;
      ctx.call([&] { auth::code_tried(a, "reset", name, s.peer, right, ctx.clock.now(), s.device); });
    }
    ~Told() {
      if (told) return;
      try {
        tell(std::nullopt);
      } catch (const std::exception& e) {
        serve_log()->warn("a password reset from {} left the guard unanswered: {}", s.peer, e.what());
      }
    }
  } tried{ctx, a, name, s};
  const std::optional<Json> before = ctx.call([&] { return auth::get(a, name); });
  const std::optional<std::string> from = ctx.call([&]() -> std::optional<std::string> {
    const auto place = code_from(a, s, name, ctx.clock.now());
    return place ? std::optional<std::string>(*place) : std::nullopt;
  });
  // Answered as done only once the new password is on disk: a write that fails puts the
  // old one and the code back.
  std::optional<std::string> unwritten;
  int code = auth::OK;
  try {
    code = hashed<int>(ctx, [&](auto done, auto failed) {
      auth::submit_reset_async(a, name, fields->code, fields->password, std::move(done), std::move(failed),
                               from);
    });
  } catch (const core::IoError& e) {
    code = ctx.call([&] { return took(before, auth::get(a, name), "hash"); }) ? auth::OK : auth::REFUSE_CODE;
    if (code == auth::OK) unwritten = e.what();
  }
  // A good code with a new password that does not do was not judged wrong.
  tried.tell(code == auth::REFUSE_PASSWORD ? std::nullopt : std::optional<bool>(code != auth::REFUSE_CODE));
  if (code == auth::OK) {
    unwritten = ctx.call([&]() -> std::optional<std::string> {
      std::optional<std::string> why = unwritten ? unwritten : write_now(a);
      if (!why || !before || !took(before, auth::get(a, name), "hash")) return std::nullopt;
      put_back(a, name, *before, {"salt", "hash", "iterations", "tokens", "reset"});
      return why;
    });
  }
  if (unwritten) {
    serve_log()->error("a password reset from {} was refused: the account store could not be written ({})",
                       s.peer, *unwritten);
    return ctx.out.send(ack(ns::SUB_AUTH_RESET_ACK, auth::REFUSE_NOT_OPEN, 0, NOT_KEPT_LINE));
  }
  if (code == auth::OK) {
    // The e-mail code is the owner's proof: the delays of guessers end for it there.
    ctx.call([&] { auth::log_in_proved(a, name, s.peer, ctx.clock.now()); });
    serve_log()->info("a password was reset with its e-mail code");
  } else {
    refusal_line(ctx, s, INFO, "a password reset from {} was refused: code {}", s.peer, code);
  }
  ctx.out.send(ack(ns::SUB_AUTH_RESET_ACK, code, 0, reason_text(code)));
}

void issue_token(Session& s, Context& ctx) {
  // One token for each log-in by password; a token log-in, or a second ask, gets none.
  if (!std::exchange(s.remember, false) || !s.account) {
    refusal_line(ctx, s, INFO,
                 "a saved log-in's token asked for from {} without a log-in by password; refused", s.peer);
    return;
  }
  auth::Accounts& a = accounts_of(ctx);
  const std::int64_t id = *s.account;
  const auto token = ctx.call([&]() -> std::optional<std::string> {
    for (const Json& record : auth::all_accounts(a))
      if (auth::int_member(record, "id") == id)
        return auth::issue_token(a, auth::text_member(record, "name"));
    return std::nullopt;
  });
  if (!token) return;
  ctx.out.send(ack(ns::SUB_AUTH_TOKEN_ACK, auth::OK, id, *token));
}

void identity(Session& s, Context& ctx) {
  // The identity the client derives is its own word: the characters are filed under the
  // roster key of the account its password or token let in.
  s.stage = Stage::Roster;
  ctx.out.send(ns::OP_LOGIN, ns::SUB_MYSTERY_ACK);
}

// The log-in by password and by a saved token: the same fields, each its own refusal.
void password_log_in(Session& s, Context& ctx, const std::optional<rules::account::LoginRequest>& fields) {
  log_in(s, ctx, fields, false);
}

void token_log_in(Session& s, Context& ctx, const std::optional<rules::account::LoginRequest>& fields) {
  log_in(s, ctx, fields, true);
}

// A registration, a verification or a reset while nothing can be written: the one wording.
// Nothing else is answered here (their serves refuse what does not read their own way).
std::vector<Answer> not_open(Routed why, std::uint16_t ack_sub) {
  if (why != Routed::UNSAVED) return {};
  return {ack(ack_sub, auth::REFUSE_NOT_OPEN, 0, NOT_KEPT_LINE)};
}

std::vector<Answer> register_refusal(Routed why, const Request&) {
  return not_open(why, ns::SUB_AUTH_REGISTER_ACK);
}

std::vector<Answer> verify_refusal(Routed why, const Request&) {
  return not_open(why, ns::SUB_AUTH_VERIFY_ACK);
}

std::vector<Answer> reset_refusal(Routed why, const Request&) {
  return not_open(why, ns::SUB_AUTH_RESET_ACK);
}

}  // namespace

// A password hashed on the hashing threads, or the wait for another connection to let the
// account go, holds no loop: those rows are OFF_LOOP. The hello, the log-ins and the
// roster's identity write bookkeeping nobody is answered for: served while the state folder
// takes no writes (READS_ONLY), so that a player still reaches the roster.
std::span<const Row> door_rows() {
  namespace acc = rules::account;
  static const Row ROWS[] = {
      {ns::OP_HELLO, ns::SUB_HELLO, by<read_hello, hello>, Stage::Hello, nullptr, READS_ONLY},
      {ns::OP_AUTH, ns::SUB_AUTH_LOGIN, by<acc::read_login_request, password_log_in>, Stage::Account, nullptr,
       OFF_LOOP | READS_ONLY},
      {ns::OP_AUTH, ns::SUB_AUTH_TOKEN_LOGIN, by<acc::read_login_request, token_log_in>, Stage::Account,
       nullptr, OFF_LOOP | READS_ONLY},
      {ns::OP_AUTH, ns::SUB_AUTH_REGISTER, by<acc::read_register_request, register_account>, Stage::Account,
       register_refusal, OFF_LOOP | TELLS_UNSAVED},
      {ns::OP_AUTH, ns::SUB_AUTH_VERIFY, by<acc::read_verify_request, verify>, Stage::Account, verify_refusal,
       TELLS_UNSAVED},
      {ns::OP_AUTH, ns::SUB_AUTH_RESEND, by<acc::read_code_ask, resend>, Stage::Account},
      {ns::OP_AUTH, ns::SUB_AUTH_RESET_REQ, by<acc::read_code_ask, reset_request>, Stage::Account},
      {ns::OP_AUTH, ns::SUB_AUTH_RESET, by<acc::read_reset_request, reset>, Stage::Account, reset_refusal,
       OFF_LOOP | TELLS_UNSAVED},
      // The client asks for the token right after its identity frame.
      {ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ISSUE, bodiless<issue_token>, Stage::Roster, nullptr, READS_ONLY,
       nullptr, Stage::Identity},
      {ns::OP_LOGIN, ns::SUB_LOGIN, bodiless<identity>, Stage::Identity, nullptr, READS_ONLY},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
