// A session connected over TLS to the scripted server and brought to the log-in step,
// whose server keeps the next frames the client sends: for checking request bodies
// byte for byte.
//
//   test::RequestRecorder rec(2);
//   ASSERT_TRUE(rec.ready());
//   rec.session().request_skills();
//   rec.session().upgrade_skill(5);
//   auto got = rec.frames();   // the two frames, or fewer when they did not all come
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "client/net/session.h"
#include "proto/qkframe.h"

namespace ks2::test {

class RequestRecorder {
 public:
  explicit RequestRecorder(std::size_t expected);
  ~RequestRecorder();
  RequestRecorder(const RequestRecorder&) = delete;
  RequestRecorder& operator=(const RequestRecorder&) = delete;

  // Connected and at the log-in step.
  bool ready() const { return ready_; }
  client::net::Session& session();
  // Waits until the server has kept the expected frames; what it kept, and an empty list
  // when its script failed.
  std::vector<proto::QKFrame> frames();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  bool ready_ = false;
};

}  // namespace ks2::test
