// A development server's state folder as the tests set it up and read it back: the
// development world the servers serve, the test run's one; the stores opened on
// the folder (hashing at few iterations, so that every log-in stays fast); the development
// account's characters placed before a start and read after a stop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "client/net/session/consts.h"
#include "client/net/session/wire.h"
#include "core/bytes.h"
#include "proto/requests/hello.h"
#include "proto/requests/world.h"
#include "rules/account/wire.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/core.h"

namespace ks2::test {

// The development world the servers serve: the test run's one (walk_world.h), which no
// test writes into. A test that changes its world writes one of its own.
inline const std::filesystem::path& world() {
  return walk_world();
}

// PBKDF2 iterations of the accounts the tests' servers register.
inline constexpr int TEST_ITERATIONS = 1000;

inline devserver::CoreOptions test_core(const std::filesystem::path& state) {
  return {.state = state, .save_delay = 0, .iterations = TEST_ITERATIONS};
}

// Puts the development account's character where it stands at the next start.
inline bool place_before_start(const std::filesystem::path& state, std::uint32_t id, std::uint32_t map,
                               std::uint32_t x, std::uint32_t y) {
  devserver::ServerCore core(test_core(state));
  devserver::open_dev_account(core);
  return devserver::place_dev_character(core, id, map, x, y);
}

// The development account's character as a stopped server left it.
inline std::optional<devserver::Hero> stored_character(const std::filesystem::path& state, std::uint32_t id) {
  devserver::ServerCore core(test_core(state));
  return devserver::dev_character(core, id);
}

// Sends, through `send(op, sub, body)`, what the client sends to log the development
// account in by its password and enter its character `id` into the world.
template <class Send>
void enter_dev_character(std::uint32_t id, Send&& send, std::string_view account = devserver::DEV_ACCOUNT) {
  namespace ns = client::net::session;
  send(ns::OP_HELLO, ns::SUB_HELLO, proto::requests::hello_body());
  send(ns::OP_AUTH, ns::SUB_AUTH_LOGIN,
       rules::account::login_request_body({.account = std::string(account),
                                           .secret = devserver::dev_password(),
                                           .version = "1.3.20.1",
                                           .language = "en",
                                           .device = "id"}));
  send(ns::OP_LOGIN, ns::SUB_LOGIN, rules::account::identity_body({}));  // a blank identity blob
  send(ns::OP_WORLD, ns::SUB_CHARSELECT, proto::requests::char_select_body({id}));
  send(ns::OP_WORLD, ns::SUB_LOCATION_REQUEST, core::Bytes{});
}

}  // namespace ks2::test
