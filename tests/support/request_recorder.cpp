#include "tests/support/request_recorder.h"

#include <optional>

#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::test {

struct RequestRecorder::Parts {
  IsolatedUser user;
  ScopedEnv tls{"KS2_TLS", std::nullopt};
  // Before the harness, so that it outlives the server's thread, which keeps frames in it
  // until the harness stops it (a test may send fewer frames than were expected).
  std::vector<proto::QKFrame> kept;
  SessionHarness harness;
};

RequestRecorder::RequestRecorder(std::size_t expected) : parts_(std::make_unique<Parts>()) {
  QkScript script = hello_script();
  for (std::size_t i = 0; i < expected; ++i) {
    script.expect([this](const proto::QKFrame& f) { parts_->kept.push_back(f); });
  }
  parts_->harness.server.add(std::move(script));
  ready_ = parts_->harness.connect() &&
           parts_->harness.pump_until([this] { return parts_->harness.session.can_login(); });
}

RequestRecorder::~RequestRecorder() = default;

client::net::Session& RequestRecorder::session() {
  return parts_->harness.session;
}

std::vector<proto::QKFrame> RequestRecorder::frames() {
  if (!parts_->harness.server.wait_scripts(1) || !parts_->harness.server.failures().empty()) return {};
  return parts_->kept;
}

}  // namespace ks2::test
