// The hello and log-in steps (families 0x00 and 0x02) and the content-sync frames 0x13.
#include <string>

#include "client/net/npcsync.h"
#include "client/net/session.h"
#include "client/net/session/seams.h"
#include "rules/lang/lang.h"
#include "rules/npcsync.h"

namespace ks2::client::net::session {

namespace sync = rules::npcsync;

// The guard's whole family goes to one handler, while the other frames are bound one opcode pair
// at a time.
void Session::register_login_frames() {
  // The anti-cheat guard's frames are its own; the session takes them and does nothing.
  register_family(OP_GUARD, &Session::on_guard);
  register_branch(sync::OP_CONTENT, sync::SUB_DATA, &Session::on_npc_data);
  register_branch(sync::OP_CONTENT, sync::SUB_FILE, &Session::on_file_data);
  register_branch(OP_HELLO, SUB_HELLO_MYSTERY, &Session::on_hello_mystery);
  register_branch(OP_HELLO, SUB_HELLO_ECHO, &Session::on_hello_echo);
  register_branch(OP_LOGIN, SUB_MYSTERY_ACK, &Session::on_login_answer);
}

bool Session::on_guard(const QKFrame&) {
  return true;
}

bool Session::on_hello_mystery(const QKFrame&) {
  return true;
}

bool Session::on_hello_echo(const QKFrame&) {
  // The echo counts only while the handshake runs. At any other time it returns false and leaves
  // the state alone, so a repeated echo cannot set a later step back to the log-in prompt.
  if (state != State::HANDSHAKING) return false;
  state = State::AWAITING_LOGIN;
  _note("enter your account");
  return true;
}

bool Session::on_login_answer(const QKFrame&) {
  if (state != State::LOGGING_IN) return false;
  _note("loading characters\u2026");
  // With the state moved on, a second answer fails the test above, so the requests below go out
  // once per log-in.
  state = State::LOADING_LIST;
  _send(OP_WORLD, SUB_CHARLIST);
  _send(sync::OP_CONTENT, sync::SUB_HAVE, sync::have_body(npcsync::held_digest()));
  // The fixed content files come first, then the overlays of the current language. Each name gets
  // its own frame with the digest of the copy held.
  std::vector<std::string> names(sync::FILES.begin(), sync::FILES.end());
  for (std::string& name : rules::lang::overlay_names(language())) names.push_back(std::move(name));
  for (const std::string& name : names) {
    _send(sync::OP_CONTENT, sync::SUB_HAVE_FILE, sync::have_file_body(name, npcsync::held_file_digest(name)));
  }
  return true;
}

bool Session::on_npc_data(const QKFrame& f) {
  // The assembler is made on the first part and kept between frames, because a file may need
  // several. Only a result of kind File is applied.
  if (!_npc_parts) _npc_parts.emplace(_sync_budget);
  const auto got = _npc_parts->feed(f.body);
  if (got && got->kind == sync::Assembler::Result::Kind::File) npcsync::apply(got->value);
  return true;
}

bool Session::on_file_data(const QKFrame& f) {
  auto [name, data] = sync::split_file(f.body);
  // A nameless frame is dropped before it can create an entry in _file_parts.
  if (name.empty()) return true;
  // try_emplace makes an assembler for a new name and finds the existing one otherwise, so parts
  // of different files may interleave without mixing.
  const auto got = _file_parts.try_emplace(name, _sync_budget).first->second.feed(data);
  if (got && got->kind == sync::Assembler::Result::Kind::File) npcsync::apply_file(name, got->value);
  return true;
}

}  // namespace ks2::client::net::session
