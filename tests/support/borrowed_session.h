// The app's session service over a Session that lives elsewhere (the session harness's,
// connected to the scripted QK server), so that a screen's real link speaks through it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "client/net/session.h"
#include "client/shell/services.h"

namespace ks2::test {

class BorrowedSession : public client::SessionApi {
 public:
  explicit BorrowedSession(client::net::Session& s) : session(s) {}
  client::SessionState state() const override { return session.state; }
  void set_state(client::SessionState s) override { session.state = s; }
  const std::string& status() const override { return session.status; }
  void set_status(std::string s) override { session.status = std::move(s); }
  void start() override {}
  void update(std::vector<proto::QKFrame>) override {}
  bool reborn_done() const override { return false; }
  void request_char_list() override {}
  client::net::session::ChatState* chat() override { return &session; }
  client::net::Session* real() override { return &session; }
  client::net::Session& session;
};

}  // namespace ks2::test
