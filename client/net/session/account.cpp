// Getting in: the account family 0x10 (log-in by password or token, registration,
// verification, resend, password reset, the saved log-in token and the developer flag),
// then the hello and log-in steps (families 0x00 and 0x02) and the content-sync frames
// 0x13 that follow an accepted log-in.
#include <string>

#include "client/net/device.h"
#include "client/net/npcsync.h"
#include "client/net/session.h"
#include "client/net/session/seams.h"
#include "client/net/tokens.h"
#include "client/platform/version.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/account/wire.h"
#include "rules/lang/lang.h"
#include "rules/npcsync.h"

namespace ks2::client::net::session {

namespace acct = rules::account;

namespace {

std::string trimmed(std::string_view s) {
  return core::text::strip(s);
}

// The body of a log-in by password or by token: account, secret, client version,
// language code, device id.
core::Bytes login_body(std::string_view account, std::string_view secret) {
  return acct::login_request_body({.account = std::string(account),
                                   .secret = std::string(secret),
                                   .version = std::string(version::VERSION),
                                   .language = std::string(language()),
                                   .device = std::string(device::device_id())});
}

}  // namespace

// Reads two 32-bit numbers, code then account id, so anything under 8 bytes comes back as a
// default AuthAck. The text is optional: a body of exactly 8 bytes leaves reason at its default,
// and the handlers below test it for empty.
AuthAck parse_auth_ack(core::ByteView body) {
  AuthAck ack;
  if (body.size() < 8) return ack;
  core::ByteReader r(body);
  ack.code = r.u32();
  ack.account_id = r.u32();
  if (!r.at_end()) ack.reason = read_short_text(r);
  return ack;
}

// ---- Requests ---------------------------------------------------------------------------

void Session::begin_login(std::string_view account_name, bool remember, bool with_token) {
  // The name is trimmed into the member first, and both the identity and the request body are
  // built from that member. What is sent and what the identity is derived from therefore agree
  // even when the player typed stray spaces.
  account = trimmed(account_name);
  identity = derive_identity(account);
  // Cleared so that the flag from an earlier account does not carry over; on_account_flags sets it
  // again when its frame arrives.
  developer = false;
  login_error.reset();
  remember_me = remember;
  token_login = with_token;
  // Drops the claim of an earlier log-in, so a token that arrives late for it is not saved under
  // the old name.
  _token_account.reset();
  // Leaving AWAITING_LOGIN also shuts login, login_with_token and register_account until a refusal
  // puts the state back.
  state = State::AUTHENTICATING;
  _note("logging in\u2026");
}

void Session::login(std::string_view account_name, std::string_view password, bool remember) {
  if (state != State::AWAITING_LOGIN) return;
  begin_login(account_name, remember, false);
  // Here account is the member begin_login has just filled, so the call above must come first. The
  // password goes out untrimmed, since spaces in it count.
  _send(OP_AUTH, SUB_AUTH_LOGIN, login_body(account, password));
}

// Passes remember as false and with_token as true, so on_login_ack asks for no new token and knows
// that a token refusal concerns the saved one.
void Session::login_with_token(std::string_view account_name, std::string_view token) {
  if (state != State::AWAITING_LOGIN) return;
  begin_login(account_name, false, true);
  _send(OP_AUTH, SUB_AUTH_TOKEN_LOGIN, login_body(account, token));
}

// The state does not change here: registering does not log in, and the player stays at the log-in
// step. The old result is cleared before sending, so a result that is set came from an answer
// received after this call.
void Session::register_account(std::string_view account_name, std::string_view email,
                               std::string_view password) {
  if (state != State::AWAITING_LOGIN) return;
  register_result.reset();
  _send(OP_AUTH, SUB_AUTH_REGISTER,
        acct::register_request_body({.account = trimmed(account_name),
                                     .email = trimmed(email),
                                     .password = std::string(password),
                                     .device = std::string(device::device_id())}));
}

// When can_login() is false nothing is sent and the earlier verify_result stays. The three
// requests that follow keep the same pattern: gate, clear the result, send.
void Session::submit_verify(std::string_view account_name, std::string_view code) {
  if (!can_login()) return;
  verify_result.reset();
  _send(OP_AUTH, SUB_AUTH_VERIFY, acct::verify_request_body({trimmed(account_name), trimmed(code)}));
}

void Session::resend_code(std::string_view account_name) {
  if (!can_login()) return;
  resend_result.reset();
  _send(OP_AUTH, SUB_AUTH_RESEND, acct::code_ask_body({trimmed(account_name)}));
}

void Session::request_reset(std::string_view identifier) {
  if (!can_login()) return;
  reset_request_result.reset();
  _send(OP_AUTH, SUB_AUTH_RESET_REQ, acct::code_ask_body({trimmed(identifier)}));
}

// Name and code are trimmed because they are typed or pasted, but the new password is sent exactly
// as given, matching what login sends later.
void Session::submit_reset(std::string_view account_name, std::string_view code,
                           std::string_view new_password) {
  if (!can_login()) return;
  reset_result.reset();
  _send(OP_AUTH, SUB_AUTH_RESET,
        acct::reset_request_body({trimmed(account_name), trimmed(code), std::string(new_password)}));
}

// ---- Answers ----------------------------------------------------------------------------

bool Session::on_account_flags(const QKFrame& f) {
  // Only the lowest bit counts: 5 (binary 101) turns the flag on, 4 turns it off. The size test
  // stands first so that a body under 4 bytes is never loaded and simply means false.
  developer = f.body.size() >= 4 && (core::load_u32(f.body.data()) & 1u) != 0;
  return true;
}

bool Session::on_login_ack(const QKFrame& f) {
  on_login_ack(parse_auth_ack(f.body));
  return true;
}

bool Session::on_token_ack(const QKFrame& f) {
  on_token_ack(parse_auth_ack(f.body));
  return true;
}

bool Session::on_register_ack(const QKFrame& f) {
  const AuthAck ack = parse_auth_ack(f.body);
  register_result = RegisterResult{ack.code, ack.account_id, ack.reason};
  _note(ack.reason.empty() ? std::string("account created") : ack.reason);
  return true;
}

// An accepted answer moves AUTHENTICATING to LOGGING_IN and sends the identity; on_login_answer
// takes over from there. A refusal returns the session to AWAITING_LOGIN with the reason kept for
// display.
void Session::on_login_ack(const AuthAck& ack) {
  if (ack.code == AUTH_OK && state == State::AUTHENTICATING) {
    state = State::LOGGING_IN;
    _note("logging in\u2026");
    _send(OP_LOGIN, SUB_LOGIN, acct::identity_body(identity));
    // A log-in made with a token skips this, as it already has one saved.
    if (remember_me && !token_login) {
      // Only a token this log-in asked for is saved, and only under this account.
      if (!account.empty()) _token_account = account;
      _send(OP_AUTH, SUB_AUTH_TOKEN_ISSUE);
    }
    return;
  }
  // A refusal can still come while the identity is being answered, so both states accept it. In
  // any other state it is ignored, and a session already loading its list is not thrown back.
  if (state != State::AUTHENTICATING && state != State::LOGGING_IN) return;
  state = State::AWAITING_LOGIN;
  login_error = ack.reason.empty() ? std::string(LOGIN_REFUSED) : ack.reason;
  login_error_code = ack.code;
  _token_account.reset();
  // Only this code, and only after a log-in by token, discards the saved token. Other refusals
  // leave it for the next try.
  if (token_login && ack.code == AUTH_REFUSE_TOKEN) {
    tokens::forget(account);
    token_login = false;
  }
  _note(*login_error);
}

// On success the reason field carries the token itself, so an empty one means there is nothing to
// save.
void Session::on_token_ack(const AuthAck& ack) {
  if (ack.code != AUTH_OK || ack.reason.empty()) return;
  if (!_token_account) {
    core::log::get("ks2.session")->warn("a log-in token nobody asked for was not saved");
    return;
  }
  tokens::save(*_token_account, ack.reason);
  // The claim is good for one token: a second answer finds it empty and ends in the warning above.
  _token_account.reset();
}

// ---- The hello, the log-in steps and content sync (families 0x00, 0x02, 0x13) ------------

namespace sync = rules::npcsync;

bool Session::on_hello_echo(const QKFrame&) {
  if (state != State::HANDSHAKING) return false;
  state = State::AWAITING_LOGIN;
  _note("enter your account");
  return true;
}

// Returning false outside LOGGING_IN keeps a repeated answer from asking for the character list
// and offering the files again.
bool Session::on_login_answer(const QKFrame&) {
  if (state != State::LOGGING_IN) return false;
  _note("loading characters\u2026");
  state = State::LOADING_LIST;
  _send(OP_WORLD, SUB_CHARLIST);
  // Runs before any digest is read, so the digests sent below describe what is held after the
  // drop.
  npcsync::drop_other_languages();
  _send(sync::OP_CONTENT, sync::SUB_HAVE, sync::have_body(npcsync::held_digest()));
  // One frame goes out per name: first the fixed list, then the overlays of the current language.
  std::vector<std::string> names(sync::FILES.begin(), sync::FILES.end());
  for (std::string& name : rules::lang::overlay_names(language())) names.push_back(std::move(name));
  for (const std::string& name : names) {
    _send(sync::OP_CONTENT, sync::SUB_HAVE_FILE, sync::have_file_body(name, npcsync::held_file_digest(name)));
  }
  return true;
}

namespace {

// The System line that tells the player a synced file was not kept, shown in the chat's
// main view.
ChatLine sync_line(std::string text) {
  ChatLine line;
  line.channel = CHAT_SYSTEM;
  line.from_name = "System";
  line.text = std::move(text);
  line.main = true;
  return line;
}

}  // namespace

void Session::_sync_notice(std::optional<std::string> line) {
  // Once a connection: every later file refused for room is the same news.
  if (!line || _sync_told) return;
  // The flag is shared by on_npc_data and on_file_data, so a notice from either silences both. An
  // empty line returns earlier and does not use up the one notice.
  _sync_told = true;
  append_chat(*this, {sync_line(std::move(*line))});
}

bool Session::on_npc_data(const QKFrame& f) {
  // Made on the first frame and kept, because the content arrives in pieces and feed needs the
  // earlier ones.
  if (!_npc_parts) _npc_parts.emplace(_sync_budget);
  const auto got = _npc_parts->feed(f.body);
  if (got && got->kind == sync::Assembler::Result::Kind::File) _sync_notice(npcsync::apply(got->value));
  // Asked after every feed, whether or not a file came out, so a refusal is reported on the frame
  // that caused it.
  if (const auto why = _npc_parts->take_refusal()) npcsync::refused("npcs.json", *why);
  return true;
}

bool Session::on_file_data(const QKFrame& f) {
  auto [name, data] = sync::split_file(f.body);
  if (name.empty()) return true;
  // A name this client keeps none of (another language's overlay) is not even assembled.
  if (!npcsync::wanted(name)) {
    // insert reports true only the first time, so a file of many frames is logged as refused once,
    // while each of its frames is still dropped here.
    if (_sync_unwanted.insert(name).second)
      npcsync::refused(name, "it is an overlay of a language this client does not use");
    return true;
  }
  // try_emplace leaves an existing assembler alone, so pieces add up across frames. Each name has
  // its own, so frames for two files may alternate without mixing.
  sync::Assembler& parts = _file_parts.try_emplace(name, _sync_budget).first->second;
  const auto got = parts.feed(data);
  if (got && got->kind == sync::Assembler::Result::Kind::File)
    _sync_notice(npcsync::apply_file(name, got->value));
  if (const auto why = parts.take_refusal()) npcsync::refused(name, *why);
  return true;
}

}  // namespace ks2::client::net::session
