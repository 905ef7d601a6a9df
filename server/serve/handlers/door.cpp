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
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/messages.h"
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

void hello(Session& s, Context& ctx, const proto::QKFrame& f) {
  s.stage = Stage::Account;
  ctx.out.send(ns::OP_HELLO, ns::SUB_HELLO_MYSTERY);
  ctx.out.send(ns::OP_HELLO, ns::SUB_HELLO_ECHO, core::Bytes(f.body));
}

void log_in(Session& s, Context& ctx, const proto::QKFrame& f) {
  const bool token = f.subop == ns::SUB_AUTH_TOKEN_LOGIN;
  const auto refused = [&](int code, std::string_view text) {
    ctx.out.send(ack(ns::SUB_AUTH_LOGIN_ACK, code, 0, text));
  };
  const int refuse = token ? auth::REFUSE_TOKEN : auth::REFUSE_LOGIN;
  const auto fields = auth::unpack_strs(f.body, 5);
  if (!fields) {
    refusal_line(ctx, s, WARN, "a log-in from {} whose fields do not read was refused", s.peer);
    return refused(refuse, reason_text(refuse));
  }
  const std::string& name = (*fields)[0];
  const std::string& secret = (*fields)[1];
  const std::string& device = (*fields)[4];
  s.device = device.substr(0, auth::CLIENT_TEXT_MAX);
  if (!proto::version::supported((*fields)[2])) {
    refusal_line(ctx, s, INFO, "a log-in from {} by client version '{}' was refused: too old", s.peer,
                 (*fields)[2]);
    return refused(auth::REFUSE_VERSION, reason_text(auth::REFUSE_VERSION));
  }
  if (s.refused_passwords >= auth::MAX_FAILURES) {
    refusal_line(ctx, s, INFO, "a log-in from {} on a connection with {} refused passwords was refused",
                 s.peer, s.refused_passwords);
    return refused(auth::REFUSE_LOCKED, reason_text(auth::REFUSE_LOCKED));
  }
  auth::Accounts& a = accounts_of(ctx);
  // An address or device ban refuses before any hash is spent.
  if (const auto bar = ctx.call([&] { return barred(a, s, device); })) {
    refusal_line(ctx, s, INFO, "a log-in from {}, a banned address or device, was refused", s.peer);
    return refused(bar->first, bar->second);
  }
  // The server's own guard outlasts the connection: a name guessed wrong waits longer
  // before each next try from anywhere, an address that guessed at many names waits, and
  // one name guessed wrong too often from one address is locked there; none is hashed.
  // A log-in by a saved token is never held back. A try that comes while another of its
  // own (or, from a place the account does not know, another of the name) is checked waits
  // for that check instead of being told to wait.
  const auth::Proof proof = token ? auth::Proof::Token : auth::Proof::Password;
  using Held = std::optional<auth::Guesses::Wait>;
  if (const Held wait = ctx.call_async<Held>([&](std::function<void(Held)> done) {
        auth::log_in_queued(
            a, proof, name, s.peer, [&ctx] { return ctx.clock.now(); }, device, std::move(done));
      })) {
    refusal_line(
        ctx, s, INFO, "a log-in by password from {} was refused: {} {:.0f} s", s.peer,
        wait->locked ? "the name is locked from this address for" : "too many failed attempts, a wait of",
        std::ceil(wait->seconds));
    return refused(auth::REFUSE_LOCKED, auth::Guesses::wait_text(wait->seconds));
  }
  // A try the guard let through holds its pair busy until it is told how it went: a hash
  // that never ran (dropped with its connection, or failed) lets it go.
  struct Told {
    Context& ctx;
    auth::Accounts& a;
    auth::Proof proof;
    const std::string& name;
    const Session& s;
    const std::string& device;
    bool told = false;
    ~Told() {
      if (told) return;
      try {
        ctx.call([&] { auth::log_in_abandoned(a, proof, name, s.peer, device); });
      } catch (const std::exception& e) {
        serve_log()->warn("a log-in from {} left the guard unanswered: {}", s.peer, e.what());
      }
    }
  } tried{ctx, a, proof, name, s, device};
  // From a place or device the account knows, the hash goes before strangers'. A stranger's
  // (a name with no account among them) waits for it on one of the strangers' few seats
  // (auth/hasher.h), so that strangers never hold the threads play is answered on: past
  // them he is told to come back in a second, unhashed and uncounted.
  bool known = true;
  std::optional<auth::HashPool::Seat> seat;
  if (!token)
    ctx.call([&] {
      known = auth::log_in_known(a, name, s.peer, device, ctx.clock.now());
      if (!known) seat = a.hasher().seat_stranger();
    });
  if (!known && !seat) {
    refusal_line(ctx, s, INFO,
                 "a log-in by password from {} was refused: every strangers' hash seat is taken", s.peer);
    return refused(auth::REFUSE_LOCKED, auth::Guesses::wait_text(1.0));
  }
  const auth::Answer got =
      token
          ? ctx.call([&] { return auth::authenticate_token(a, name, secret); })
          : hashed(ctx, [&](auto done, auto failed) {
              auth::authenticate_async(a, name, secret, std::move(done), std::move(failed),
                                       known ? auth::HashPool::Lane::Known : auth::HashPool::Lane::Stranger);
            });
  seat.reset();
  tried.told = true;
  if (ctx.call([&] {
        return auth::log_in_tried(a, proof, name, s.peer, got.code != auth::REFUSE_LOGIN, ctx.clock.now(),
                                  device);
      }))
    refusal_line(ctx, s, WARN, "too many failed passwords on one account from {}: locked there for {:.0f} s",
                 s.peer, a.guesses().limits().lock);
  if (got.code != auth::OK || !got.record) {
    if (!token && got.code == auth::REFUSE_LOGIN) ++s.refused_passwords;
    refusal_line(ctx, s, INFO, "a log-in {} from {} was refused: code {}", token ? "by token" : "by password",
                 s.peer, got.code);
    return refused(got.code, reason_text(got.code));
  }
  const Json record = *got.record;
  const std::int64_t id = auth::int_member(record, "id");
  const auto banned = ctx.call([&]() -> std::optional<std::string> {
    if (const auto ban = auth::ban_of(a, record)) return auth::ban_line(*ban);
    return std::nullopt;
  });
  if (banned) {
    refusal_line(ctx, s, INFO, "a log-in from {} to the banned account {} was refused", s.peer, id);
    return refused(auth::REFUSE_BANNED, *banned);
  }
  // One connection per account: the owner holds it while this connection lives.
  if (!ctx.door.hold || !ctx.door.hold(id)) {
    refusal_line(ctx, s, INFO, "a log-in {} from {} to account {} was refused: another connection holds it",
                 token ? "by token" : "by password", s.peer, id);
    return refused(auth::REFUSE_ONLINE, reason_text(auth::REFUSE_ONLINE));
  }
  ctx.call([&] {
    auth::note_login(a, record, auth::PeerAddress(s.peer));
    auth::note_device(a, record, auth::parse_device(device));
  });
  s.stage = Stage::Identity;
  s.account = id;
  s.identity = auth::roster_key(record);
  s.remember = !token;
  serve_log()->info("account {} logged in {}", id, token ? "by token" : "by password");
  ctx.out.send(ack(ns::SUB_AUTH_LOGIN_ACK, auth::OK, id, ""));
}

void register_account(Session& s, Context& ctx, const proto::QKFrame& f) {
  const auto refused = [&](int code, std::string_view text) {
    ctx.out.send(ack(ns::SUB_AUTH_REGISTER_ACK, code, 0, text));
  };
  const auto fields = auth::unpack_strs(f.body, 4);
  if (!fields) {
    refusal_line(ctx, s, WARN, "a registration from {} whose fields do not read was refused", s.peer);
    return refused(auth::REFUSE_NAME, reason_text(auth::REFUSE_NAME));
  }
  auth::Accounts& a = accounts_of(ctx);
  s.device = (*fields)[3].substr(0, auth::CLIENT_TEXT_MAX);
  if (const auto bar = ctx.call([&] { return barred(a, s, (*fields)[3]); })) {
    refusal_line(ctx, s, INFO, "a registration from {}, a banned address or device, was refused", s.peer);
    return refused(bar->first, bar->second);
  }
  // The name, the address and the password are judged first: a registration refused for
  // them costs no hash and spends nothing of the pace. That an e-mail address is another
  // account's is told on a budget of its own (auth/registrations.h), past it the pace's wait.
  const std::string from = auth::normal_ip(s.peer);
  if (const auto early =
          ctx.call([&] { return auth::register_refused(a, (*fields)[0], (*fields)[1], (*fields)[2]); })) {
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
  // The places it took come back unless an account is made (a name another registration
  // took meanwhile, a hash or a write that failed).
  struct Places {
    Context& ctx;
    auth::Accounts& a;
    const std::string& from;
    bool kept = false;
    ~Places() {
      if (kept) return;
      try {
        ctx.call([&] { a.registrations().give_back(from); });
      } catch (const std::exception& e) {
        serve_log()->warn("the registration places of {} could not be given back: {}", from, e.what());
      }
    }
  } places{ctx, a, from};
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
  auth::Answer got;
  try {
    got = hashed(ctx, [&](auto done, auto failed) {
      auth::register_async(a, (*fields)[0], (*fields)[1], (*fields)[2], std::move(done), std::move(failed));
    });
  } catch (const core::IoError& e) {
    take_out((*fields)[0]);
    return unwritten(e.what());
  }
  if (got.code != auth::OK || !got.record) {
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
  places.kept = true;
  // The device and the place it was registered from are ones the account knows: the owner's
  // first log-in and his code from them are never held by another's guesses (auth/guesses.h).
  ctx.call([&] {
    auth::note_device(a, *got.record, auth::parse_device((*fields)[3]));
    auth::note_place(a, *got.record, auth::PeerAddress(s.peer));
  });
  int started = auth::OK;
  const bool mailed = send_verify_code(ctx, a, made, started);
  serve_log()->info("account {} registered; its verification code {}", id,
                    mailed ? "was mailed" : "did not go");
  // The empty text lets the client say that a code is on its way.
  ctx.out.send(ack(ns::SUB_AUTH_REGISTER_ACK, auth::OK, id, mailed ? "" : NOT_MAILED_LINE));
}

void verify(Session& s, Context& ctx, const proto::QKFrame& f) {
  const auto fields = auth::unpack_strs(f.body, 2);
  if (!fields) {
    refusal_line(ctx, s, WARN, "a verification from {} whose fields do not read was refused", s.peer);
    return ctx.out.send(ack(ns::SUB_AUTH_VERIFY_ACK, auth::REFUSE_CODE, 0, reason_text(auth::REFUSE_CODE)));
  }
  auth::Accounts& a = accounts_of(ctx);
  const std::string& name = (*fields)[0];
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
      v.code = auth::submit_verify(a, name, (*fields)[1], code_from(a, s, name, ctx.clock.now()));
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

void resend(Session& s, Context& ctx, const proto::QKFrame& f) {
  const auto fields = auth::unpack_strs(f.body, 1);
  if (!fields) {
    refusal_line(ctx, s, WARN, "a code resend from {} whose name does not read was refused", s.peer);
    return ctx.out.send(ack(ns::SUB_AUTH_RESEND_ACK, auth::REFUSE_LOGIN, 0, reason_text(auth::REFUSE_LOGIN)));
  }
  int code = auth::OK;
  auth::Accounts& a = accounts_of(ctx);
  // An ask from a place and device the account does not know (or for a name with no
  // account) goes on the budget of strangers' asks first.
  bool known = false;
  const auto held = ctx.call([&]() -> std::optional<auth::AskBudget::Wait> {
    known = owner_asks(a, auth::get(a, (*fields)[0]), s, ctx.clock.now());
    if (known) return std::nullopt;
    return a.code_asks().take(auth::normal_ip(s.peer), ctx.clock.now());
  });
  if (held) {
    refusal_line(ctx, s, INFO,
                 "a code resend from {} was refused: too many asks for code mails {}, a wait of {:.0f} s",
                 s.peer, held->host ? "on this host" : "from there", std::ceil(held->seconds));
    return ctx.out.send(
        ack(ns::SUB_AUTH_RESEND_ACK, auth::REFUSE_COOLDOWN, 0, auth::code_asks_line(held->seconds)));
  }
  const bool mailed = send_verify_code(ctx, a, (*fields)[0], code, known);
  refusal_line(ctx, s, INFO, "a code resend from {} was answered: code {}{}", s.peer, code,
               code == auth::OK && !mailed ? ", the mail did not go" : "");
  if (code == auth::REFUSE_COOLDOWN) {
    // The resend wait, or the hour's mails spent: the words say which.
    const std::string line = ctx.call([&] {
      const auto record = auth::get(a, (*fields)[0]);
      return record ? auth::cooldown_line(*record, a.clock().seconds(), known) : reason_text(code);
    });
    return ctx.out.send(ack(ns::SUB_AUTH_RESEND_ACK, code, 0, line));
  }
  if (code != auth::OK) return ctx.out.send(ack(ns::SUB_AUTH_RESEND_ACK, code, 0, reason_text(code)));
  ctx.out.send(ack(ns::SUB_AUTH_RESEND_ACK, auth::OK, 0, mailed ? "" : NOT_MAILED_LINE));
}

void reset_request(Session& s, Context& ctx, const proto::QKFrame& f) {
  // The answer is the same whether an account was found or not, and whether a code went.
  const auto same = [&] { ctx.out.send(ack(ns::SUB_AUTH_RESET_REQ_ACK, auth::OK, 0, "")); };
  const auto fields = auth::unpack_strs(f.body, 1);
  if (!fields) {
    refusal_line(ctx, s, WARN,
                 "a reset request from {} whose name does not read was answered with nothing sent", s.peer);
    return same();
  }
  auth::Accounts& a = accounts_of(ctx);
  // An ask from a place and device the account does not know, whether or not there is an
  // account, goes on the budget of strangers' asks first: it tells nothing of the account.
  struct Asked {
    std::optional<auth::AskBudget::Wait> held;
    std::optional<Json> record;
    std::optional<std::string> code;
  };
  const Asked asked = ctx.call([&] {
    Asked out;
    const bool known = owner_asks(a, auth::reset_account(a, (*fields)[0]), s, ctx.clock.now());
    if (!known) out.held = a.code_asks().take(auth::normal_ip(s.peer), ctx.clock.now());
    if (out.held) return out;
    std::tie(out.record, out.code) = auth::start_reset(a, (*fields)[0], known);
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

void reset(Session& s, Context& ctx, const proto::QKFrame& f) {
  const auto fields = auth::unpack_strs(f.body, 3);
  if (!fields) {
    refusal_line(ctx, s, WARN, "a password reset from {} whose fields do not read was refused", s.peer);
    return ctx.out.send(ack(ns::SUB_AUTH_RESET_ACK, auth::REFUSE_CODE, 0, reason_text(auth::REFUSE_CODE)));
  }
  auth::Accounts& a = accounts_of(ctx);
  const std::string& name = (*fields)[0];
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
      auth::submit_reset_async(a, name, (*fields)[1], (*fields)[2], std::move(done), std::move(failed), from);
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

void issue_token(Session& s, Context& ctx, const proto::QKFrame&) {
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

void identity(Session& s, Context& ctx, const proto::QKFrame&) {
  // The identity the client derives is its own word: the characters are filed under the
  // roster key of the account its password or token let in.
  s.stage = Stage::Roster;
  ctx.out.send(ns::OP_LOGIN, ns::SUB_MYSTERY_ACK);
}

Row row(std::uint16_t op, std::uint16_t sub, std::size_t min_body, Stage stage, Handler h,
        std::optional<Stage> also = std::nullopt) {
  return Row{.op = op,
             .sub = sub,
             .min_body = min_body,
             .stage = stage,
             .npc = {},
             .refuse = {},
             .handler = std::move(h),
             .also = also};
}

}  // namespace

std::vector<Row> door_rows() {
  std::vector<Row> rows;
  rows.push_back(row(ns::OP_HELLO, ns::SUB_HELLO, 4, Stage::Hello, hello));
  rows.push_back(row(ns::OP_AUTH, ns::SUB_AUTH_LOGIN, 0, Stage::Account, log_in));
  rows.push_back(row(ns::OP_AUTH, ns::SUB_AUTH_TOKEN_LOGIN, 0, Stage::Account, log_in));
  rows.push_back(row(ns::OP_AUTH, ns::SUB_AUTH_REGISTER, 0, Stage::Account, register_account));
  rows.push_back(row(ns::OP_AUTH, ns::SUB_AUTH_VERIFY, 0, Stage::Account, verify));
  rows.push_back(row(ns::OP_AUTH, ns::SUB_AUTH_RESEND, 0, Stage::Account, resend));
  rows.push_back(row(ns::OP_AUTH, ns::SUB_AUTH_RESET_REQ, 0, Stage::Account, reset_request));
  rows.push_back(row(ns::OP_AUTH, ns::SUB_AUTH_RESET, 0, Stage::Account, reset));
  // The client asks for the token right after its identity frame.
  rows.push_back(row(ns::OP_AUTH, ns::SUB_AUTH_TOKEN_ISSUE, 0, Stage::Roster, issue_token, Stage::Identity));
  rows.push_back(row(ns::OP_LOGIN, ns::SUB_LOGIN, 0, Stage::Identity, identity));
  // A password hashed on the hashing threads, or the wait for another connection to let
  // the account go: neither holds the loop.
  for (Row& r : rows)
    r.off_loop = r.op == ns::OP_AUTH && (r.sub == ns::SUB_AUTH_LOGIN || r.sub == ns::SUB_AUTH_TOKEN_LOGIN ||
                                         r.sub == ns::SUB_AUTH_REGISTER || r.sub == ns::SUB_AUTH_RESET);
  // The hello, the log-ins and the roster's identity write bookkeeping nobody is answered for:
  // served while the state folder takes no writes, so that a player still reaches the roster.
  for (Row& r : rows)
    if (r.op == ns::OP_HELLO || r.op == ns::OP_LOGIN || r.sub == ns::SUB_AUTH_LOGIN ||
        r.sub == ns::SUB_AUTH_TOKEN_LOGIN || r.sub == ns::SUB_AUTH_TOKEN_ISSUE)
      r.changes = false;
  // A registration, a verification or a reset while nothing can be written: the one wording.
  for (Row& r : rows) {
    const std::uint16_t ack_sub = r.sub == ns::SUB_AUTH_REGISTER ? ns::SUB_AUTH_REGISTER_ACK
                                  : r.sub == ns::SUB_AUTH_VERIFY ? ns::SUB_AUTH_VERIFY_ACK
                                  : r.sub == ns::SUB_AUTH_RESET  ? ns::SUB_AUTH_RESET_ACK
                                                                 : 0;
    if (r.op != ns::OP_AUTH || ack_sub == 0) continue;
    r.refuse = [ack_sub](Routed why, const Request&) -> std::vector<Answer> {
      if (why != Routed::UNSAVED) return {};
      return {ack(ack_sub, auth::REFUSE_NOT_OPEN, 0, NOT_KEPT_LINE)};
    };
    r.tells_unsaved = true;
  }
  return rows;
}

}  // namespace ks2::server::serve
