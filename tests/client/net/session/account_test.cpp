/*
 * Checks the account side of a session: log-in by password or token, registration, verification
 * and password reset. Part of the tests never connect: they set the session's state, hand frames
 * straight to update and look at the fields and the token store. The others run a SessionHarness
 * whose scripted server expects certain frames in order and sends the answers, while the test
 * pumps until a result shows. In both, a request counts only while the session awaits a log-in, so
 * the state has to be right before the call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "client/net/device.h"
#include "client/net/session.h"
#include "client/net/tokens.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::auth_ack;
using test::QkScript;
using test::ScopedEnv;
using ::testing::IsEmpty;

using test::frame;
using test::u32s;

// Length bytes and other unprintable bytes are kept, so a whole frame body can be compared as one
// string.
std::string text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// The body is a 4-byte code and a 4-byte account number, low byte first, then a length byte and
// the reason. Under 8 bytes nothing is read, and the code is -1. A code of 0xFFFFFFFF reads as
// 4294967295, so it cannot be mistaken for that -1. A length of 20 with five bytes left gives
// "abcde", and a broken UTF-8 byte becomes the replacement character.
TEST(AuthAck, ReadsCodeAccountAndAReasonThatMayRunShort) {
  struct Case {
    Bytes body;
    AuthAck want;
  };
  const Case cases[] = {
      {{}, {-1, 0, ""}},
      {{1, 0, 0, 0, 7, 0, 0}, {-1, 0, ""}},
      {auth_ack(0, 7), {0, 7, ""}},
      {{5, 0, 0, 0, 9, 0, 0, 0}, {5, 9, ""}},  // exactly 8 bytes
      {auth_ack(14, 1, "too old"), {14, 1, "too old"}},
      {{3, 0, 0, 0, 0, 0, 0, 0, 20, 'a', 'b', 'c', 'd', 'e'}, {3, 0, "abcde"}},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 2, 'x', 0xC3}, {0xFFFFFFFFll, 0, "x\xef\xbf\xbd"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_auth_ack(c.body), c.want) << testing::PrintToString(c.body);
}

// The members are built before SetUp and destroyed after TearDown, so both device resets run while
// the two variables are pinned. The fixed device name matters to the registration test, which
// compares it byte for byte.
class Accounts : public ::testing::Test {
 protected:
  void SetUp() override {
    tokens::set_scope("");
    device::testing_reset();
  }
  void TearDown() override { device::testing_reset(); }
  test::IsolatedUser user;
  ScopedEnv device_{"KS2_DEVICE_ID", "dev-box.7"};
  ScopedEnv tls_{"KS2_TLS", std::nullopt};
  // Declared before the session that is built on it, so it also outlives that session. Tests using
  // this pair never connect it.
  QKClient offline{"127.0.0.1", 1};
  Session s{offline};
};

// The fields are filled beforehand because a request normally clears old results. If one of these
// calls got past the state check, "kept" or the old verify result would be lost.
TEST_F(Accounts, RequestsOutsideAwaitingLoginDoNothing) {
  s.state = State::HANDSHAKING;
  s.login_error = "kept";
  s.verify_result = AuthResult{3, "old"};
  s.login("alice", "pw", true);
  s.login_with_token("alice", "t");
  s.register_account("alice", "a@b", "pw");
  s.submit_verify("alice", "123");
  s.resend_code("alice");
  s.request_reset("alice");
  s.submit_reset("alice", "1", "pw2");
  EXPECT_EQ(s.state, State::HANDSHAKING);
  EXPECT_EQ(s.login_error, "kept");
  EXPECT_EQ(s.verify_result, (AuthResult{3, "old"}));
  EXPECT_EQ(s.account, "");
  EXPECT_THAT(s.log, IsEmpty());
}

TEST_F(Accounts, RefusedLogInsKeepTheTextForTheForm) {
  struct Case {
    State state;
    Bytes body;
    std::string error;
    std::int64_t code;
  };
  // An empty reason is replaced by a standard text, and a given one is shown as it is. The third
  // row stores code 0 beside an error, so the code alone does not tell success from refusal.
  const Case cases[] = {
      {State::AUTHENTICATING, auth_ack(5), "Login refused.", 5},
      {State::AUTHENTICATING, auth_ack(6, 0, "Verify your e-mail first."), "Verify your e-mail first.", 6},
      {State::LOGGING_IN, auth_ack(0), "Login refused.", 0},  // an acceptance out of turn is a refusal
      {State::AUTHENTICATING, Bytes{1, 2, 3}, "Login refused.", -1},
  };
  for (const Case& c : cases) {
    s.state = c.state;
    // The rows share one session, so the state is set again before each frame; the refusal itself
    // brings it back to AWAITING_LOGIN.
    s.update({frame(0x10, 0x04, c.body)});
    EXPECT_EQ(s.state, State::AWAITING_LOGIN);
    EXPECT_EQ(s.login_error, c.error);
    EXPECT_EQ(s.login_error_code, c.code);
    EXPECT_EQ(s.status, c.error);
  }
  // Outside a log-in an acknowledgement changes nothing.
  for (State st : {State::AWAITING_LOGIN, State::CHAR_LIST, State::HANDSHAKING}) {
    s.state = st;
    // The rows above left an error behind, which would hide whether this frame set one.
    s.login_error.reset();
    s.update({frame(0x10, 0x04, auth_ack(9, 0, "no"))});
    EXPECT_EQ(s.state, st);
    EXPECT_EQ(s.login_error, std::nullopt);
  }
}

TEST_F(Accounts, TokenRefusalDropsTheSavedTokenOnlyForAnExpiredToken) {
  tokens::save("bob", "tok-b");
  s.state = State::AWAITING_LOGIN;
  s.login_with_token("bob", "tok-b");
  // Code 8 says nothing about the token, so it stays saved and the session still counts as a token
  // log-in. The refusal also returns the session to AWAITING_LOGIN, without which the second
  // attempt below would do nothing.
  s.update({frame(0x10, 0x04, auth_ack(8, 0, "locked"))});
  EXPECT_EQ(tokens::get("bob"), "tok-b");
  EXPECT_TRUE(s.token_login);
  s.login_with_token("bob", "tok-b");
  s.update({frame(0x10, 0x04, auth_ack(AUTH_REFUSE_TOKEN))});
  // Only the token refusal, code 13, removes the saved token, so that a dead one is not offered
  // again.
  EXPECT_EQ(tokens::get("bob"), std::nullopt);
  EXPECT_FALSE(s.token_login);
  EXPECT_EQ(s.login_error_code, 13);
}

TEST_F(Accounts, TokenAnswersAreSavedOnlyWhenALogInAskedForThem) {
  test::LogCapture logs;
  // Nobody asked: not saved, whatever the account.
  s.update({frame(0x10, 0x0f, auth_ack(0, 0, "stray"))});
  EXPECT_EQ(tokens::get(""), std::nullopt);
  EXPECT_TRUE(logs.contains("not saved", "ks2.session"));
  // A password log-in without "Remember me" asks for none.
  s.state = State::AWAITING_LOGIN;
  s.login("carol", "pw");
  // Frames in one update are handled in order, so the acceptance is in effect before the token
  // arrives.
  s.update({frame(0x10, 0x04, auth_ack(0)), frame(0x10, 0x0f, auth_ack(0, 0, "t1"))});
  EXPECT_EQ(tokens::get("carol"), std::nullopt);
  // With it, the one answer is saved under that account; a refusal or an empty token is not.
  s.state = State::AWAITING_LOGIN;
  s.login("carol", "pw", true);
  // The request stays open through the refusal with code 4 and through the empty token. "t2" is
  // saved and closes it, so "t3" comes too late to replace it.
  s.update({frame(0x10, 0x04, auth_ack(0)), frame(0x10, 0x0f, auth_ack(4, 0, "bad")),
            frame(0x10, 0x0f, auth_ack(0, 0, "")), frame(0x10, 0x0f, auth_ack(0, 0, "t2")),
            frame(0x10, 0x0f, auth_ack(0, 0, "t3"))});
  EXPECT_EQ(tokens::get("carol"), "t2");
  // A blank account never has a token saved.
  s.state = State::AWAITING_LOGIN;
  // The account is only spaces, which leaves a blank name. Even with the token asked for and sent,
  // there is no account to file it under.
  s.login("  ", "pw", true);
  s.update({frame(0x10, 0x04, auth_ack(0)), frame(0x10, 0x0f, auth_ack(0, 0, "t4"))});
  EXPECT_EQ(tokens::get(""), std::nullopt);
}

TEST_F(Accounts, DeveloperFlagAndIgnoredNumbers) {
  // The lowest bit of the first four bytes decides: 1 and 3 turn the flag on, 2 turns it off.
  // Three bytes are too few and read as off, while a fifth byte is ignored.
  const std::pair<Bytes, bool> cases[] = {
      {{1, 0, 0, 0}, true}, {{2, 0, 0, 0}, false}, {{1, 0, 0}, false}, {{3, 0, 0, 0, 9}, true}};
  for (const auto& [body, want] : cases) {
    // Starting from the opposite value proves that the frame changed the flag, including the short
    // body, which must clear it.
    s.developer = !want;
    s.update({frame(0x10, 0x10, body)});
    EXPECT_EQ(s.developer, want);
  }
  s.state = State::AUTHENTICATING;
  // These numbers carry a body that would be an acceptance under 0x04. Sent while a log-in is
  // waiting, they must not be taken for its answer.
  s.update({frame(0x10, 0x0e, auth_ack(0)), frame(0x10, 0x11, auth_ack(0)), frame(0x10, 0x03, auth_ack(0))});
  EXPECT_EQ(s.state, State::AUTHENTICATING);
  EXPECT_THAT(s.log, IsEmpty());
}

// A field's length travels in one byte, so 255 is the most it can state. The 300-byte password
// must be shortened together with its length, or the rest would be read as the next field.
TEST_F(Accounts, LongFieldsGoOutCutTo255Bytes) {
  test::SessionHarness h;
  const std::string long_pw(300, 'p');
  h.server.add(test::hello_script().expect([&](const QKFrame& f) {
    core::ByteReader r(f.body);
    EXPECT_EQ(r.str(r.u8()), "dave");
    EXPECT_EQ(r.str(r.u8()), std::string(255, 'p'));
  }));
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
  h.session.login("dave", long_pw);
  // Waits for the script to finish, since the failures list is only complete once the server has
  // checked the frame.
  ASSERT_TRUE(h.server.wait_scripts(1));
  EXPECT_THAT(h.server.failures(), IsEmpty());
}

TEST_F(Accounts, RememberedLogInAsksForATokenAndSavesIt) {
  test::SessionHarness h;
  // The token is requested in a frame of its own, with an empty body, and only after the
  // acceptance and the 0x02, 0x00 frame that follows it. A change in that order fails the script.
  h.server.add(test::hello_script()
                   .expect_frame(0x10, 0x03)
                   .send_frame(0x10, 0x04, auth_ack(0))
                   .expect_frame(0x02, 0x00)
                   .expect([](const QKFrame& f) {
                     EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x0e}));
                     EXPECT_TRUE(f.body.empty());
                   })
                   .send_frame(0x10, 0x0f, auth_ack(0, 0, "tok-xyz")));
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
  h.session.login("Erin", "pw", true);
  EXPECT_TRUE(h.session.remember_me);
  // The name was given as "Erin" and is looked up as "erin", so the spelling's case must not
  // matter. The saved token is the last effect of the script; nothing after it moves the session
  // on from LOGGING_IN.
  ASSERT_TRUE(h.pump_until([&] { return tokens::get("erin").has_value(); }));
  EXPECT_EQ(tokens::get("erin"), "tok-xyz");
  EXPECT_EQ(h.session.state, State::LOGGING_IN);
  EXPECT_THAT(h.server.failures(), IsEmpty());
}

TEST_F(Accounts, ExpiredTokenLogInThroughTheServer) {
  tokens::save("fay", "old-token");
  test::SessionHarness h;
  h.server.add(test::hello_script()
                   .expect_frame(0x10, 0x0d)
                   .send_frame(0x10, 0x04, auth_ack(13, 0, "Token expired.")));
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
  h.session.login_with_token("fay", "old-token");
  // The server's refusal is the only thing that fills this field here, so its arrival shows that
  // the answer has been handled and the token can be checked.
  ASSERT_TRUE(h.pump_until([&] { return h.session.login_error.has_value(); }));
  EXPECT_EQ(h.session.login_error, "Token expired.");
  EXPECT_EQ(h.session.state, State::AWAITING_LOGIN);
  EXPECT_EQ(tokens::get("fay"), std::nullopt);
  EXPECT_FALSE(h.session.token_login);
}

TEST_F(Accounts, RegisterVerifyResendAndResetRoundTrips) {
  test::SessionHarness h;
  // The returned check outlives this call, so it holds its own copies of the number and the text.
  const auto body_is = [](std::uint16_t sub, std::string want) {
    return [sub, want](const QKFrame& f) {
      EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, sub));
      EXPECT_EQ(text(f.body), want);
    };
  };
  // Each field is a length byte and its text. The literals are split because a hex escape swallows
  // any hex digits after it: "\x06" joined to "123456" would be read as one escape. The password
  // goes out with its spaces, four bytes, while the account and e-mail are trimmed.
  h.server.add(test::hello_script()
                   .expect(body_is(0x01, std::string("\x03"
                                                     "gus"
                                                     "\x07"
                                                     "g@x.org"
                                                     "\x04"
                                                     " pw "
                                                     "\x09"
                                                     "dev-box.7")))
                   .send_frame(0x10, 0x02, auth_ack(0, 7))
                   .expect(body_is(0x05, std::string("\x03"
                                                     "gus"
                                                     "\x06"
                                                     "123456")))
                   .send_frame(0x10, 0x06, auth_ack(10, 0, "Wrong code."))
                   .expect(body_is(0x07, std::string("\x03"
                                                     "gus")))
                   .send_frame(0x10, 0x08, auth_ack(0, 0, "Sent."))
                   .expect(body_is(0x09, std::string("\x07"
                                                     "g@x.org")))
                   .send_frame(0x10, 0x0a, auth_ack(0))
                   .expect(body_is(0x0b, std::string("\x03"
                                                     "gus"
                                                     "\x04"
                                                     "9876"
                                                     "\x03"
                                                     "new")))
                   .send_frame(0x10, 0x0c, auth_ack(0, 0, "Password changed.")));
  ASSERT_TRUE(h.connect());
  Session& s2 = h.session;
  ASSERT_TRUE(h.pump_until([&] { return s2.can_login(); }));
  // A leftover result must be cleared when the request starts. Otherwise the wait below would end
  // at once on the old value.
  s2.register_result = RegisterResult{1, 1, "stale"};
  s2.register_account(" gus ", " g@x.org ", " pw ");
  EXPECT_EQ(s2.register_result, std::nullopt);
  ASSERT_TRUE(h.pump_until([&] { return s2.register_result.has_value(); }));
  EXPECT_EQ(s2.register_result, (RegisterResult{0, 7, ""}));
  EXPECT_EQ(s2.status, "account created");
  // The answer is awaited before the next request goes out, which keeps the frames in the script's
  // order. The code is trimmed to six bytes, and a refusal is stored like any other result.
  s2.submit_verify("gus", " 123456 ");
  ASSERT_TRUE(h.pump_until([&] { return s2.verify_result.has_value(); }));
  EXPECT_EQ(s2.verify_result, (AuthResult{10, "Wrong code."}));
  s2.resend_code("gus ");
  ASSERT_TRUE(h.pump_until([&] { return s2.resend_result.has_value(); }));
  EXPECT_EQ(s2.resend_result, (AuthResult{0, "Sent."}));
  s2.request_reset(" g@x.org");
  ASSERT_TRUE(h.pump_until([&] { return s2.reset_request_result.has_value(); }));
  EXPECT_EQ(s2.reset_request_result, (AuthResult{0, ""}));
  s2.submit_reset("gus", "9876", "new");
  ASSERT_TRUE(h.pump_until([&] { return s2.reset_result.has_value(); }));
  EXPECT_EQ(s2.reset_result, (AuthResult{0, "Password changed."}));
  // None of these requests is a log-in, so the session still awaits one and no account has been
  // set.
  EXPECT_EQ(s2.state, State::AWAITING_LOGIN);
  EXPECT_EQ(s2.account, "");
  EXPECT_THAT(h.server.failures(), IsEmpty());
}

}  // namespace
}  // namespace ks2::client::net::session
