/*
 * Drives the log-in screen as a player would, by keys, clicks and frames, and checks what reaches
 * the session, the token store, the sounds, the forms and the drawn picture. A test first builds
 * an application round the real session core, then enters the screen, and then either sets the
 * session's state by hand or connects to a scripted server. An answer travels from a frame, or a
 * result planted in the session, to the next update of the screen, which turns it into a notice, a
 * form or another screen. The pointer and the clock are fixed throughout, so hovering and the
 * caret do not depend on the machine.
 */
#include "client/screens/login.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "client/net/device.h"
#include "client/net/session.h"
#include "client/net/tokens.h"
#include "client/screens/front.h"
#include "client/shell/app.h"
#include "client/ui/toast.h"
#include "core/text.h"
#include "rules/account/wire.h"
#include "tests/support/front_art.h"
#include "tests/support/golden.h"
#include "tests/support/login_art.h"
#include "tests/support/qk_server.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/session_harness.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {
namespace {

namespace front = client::screens::front;
namespace login = client::screens::login;
namespace tokens = client::net::tokens;
using client::Point;
using client::net::session::Session;
using client::net::session::State;
using login::LoginScreen;
using login::Rect;
using proto::QKFrame;
using Clock = std::chrono::steady_clock;

// The points are the centres of the four buttons on the 800 x 600 layer. Next covers 80 x 30
// pixels from (686, 529), so its centre is 686 + 40 = 726 and 529 + 15 = 544. A test that presses
// near an edge has to work from these half sizes, 40 and 15.
constexpr Point NEXT{726, 544};
constexpr Point QUIT{726, 500};
constexpr Point REGISTER{104, 500};
constexpr Point FINDPW{104, 544};

// Reads the u8-length texts of a body one after the other.
std::vector<std::string> texts(const QKFrame& f) {
  // The body has to consist of such texts from end to end: one length byte, then that many bytes,
  // until nothing is left. The result keeps the order of the wire, which is why callers can check
  // the account at index 0 and the password or token at index 1.
  core::ByteReader r(f.body);
  std::vector<std::string> out;
  while (!r.at_end()) out.push_back(r.str(r.u8()));
  return out;
}

// Holds one application and one log-in screen at a time, with the screen's inner state in reach of
// the tests. The steps go in a fixed order: tokens are saved first where the screen should find
// them, then start(), then enter(), then ready() or a real connection when a log-in should be able
// to go out.
class LoginTest : public ::testing::Test {
 protected:
  // Pointer, time, token scope and device identity live outside the fixture, so they are set here
  // for the test about to run. Members are initialised before this body, so KS2_DEVICE_ID already
  // has its test value when the device code is reset. The time 0.75 falls in the caret's off
  // phase; a test that wants the caret drawn sets 0.25.
  LoginTest() {
    front::testing::set_pointer(Point{0, 0});
    front::testing::set_time(0.75);
    tokens::set_scope("");
    client::net::device::testing_reset();
  }
  // The screen was built with a reference to the application, so the fixture lets go of it first.
  // The fixed pointer and time are then taken away, so that they do not reach a later test in the
  // same process. The environment variable is still set at the last reset, because members are
  // destroyed after this body.
  ~LoginTest() override {
    screen.reset();
    app.reset();
    front::testing::set_pointer(std::nullopt);
    front::testing::set_time(std::nullopt);
    client::net::device::testing_reset();
  }

  // An application object on `port` whose session is the real session core; the login
  // screen is built but not entered (enter() does that).
  void start(std::uint16_t port = 9, std::optional<std::string> fingerprint = std::nullopt,
             bool with_art = false, client::AppOptions o = {}) {
    // A test may call start() more than once, so what an earlier call built goes first, the screen
    // before the application it refers to. References from sess() and pointers to forms do not
    // outlive this step.
    screen.reset();
    app.reset();
    if (with_art) write_login_art(art);
    client::Services s = rig.services();
    // The factory takes its own copy of the folder's path, so what it opens does not hang on a
    // local of start(), which is gone when the factory may be called again.
    const auto root = art.root();
    s.assets = [root] { return std::make_unique<FolderAssets>(root); };
    s.audio = [] { return std::make_unique<EffectAudio>(); };
    // The session is the one service taken from the real defaults instead of the test rig. Without
    // it real() would have no session core to give, and sess() depends on that.
    s.session = client::default_services().session;
    o.port = port;
    o.fingerprint = std::move(fingerprint);
    // The account is taken out before the options are moved into the application. A plain
    // std::move would not do here: a moved-from optional still holds a value, so the shell would
    // still see an account, while std::exchange leaves std::nullopt behind.
    auto account = std::exchange(o.auto_account, std::nullopt);
    auto password = std::exchange(o.auto_password, std::nullopt);
    app = std::make_unique<client::App>(std::move(o), std::move(s));
    // The shell itself starts on the login screen when given an account; here the test
    // says when the screen is entered.
    app->auto_account = std::move(account);
    app->auto_password = std::move(password);
    // Built after the command-line account is back in the application, and only built: what the
    // screen does with that account happens on entry, so a test can still change the session's
    // state in between.
    screen = std::make_shared<LoginScreen>(*app);
  }
  void enter() { app->set_screen(screen); }
  // Valid after start() and until the next one, since both pointers are followed without a check.
  // Writing through the reference is how the tests put the session into a state that would
  // otherwise need a server.
  Session& sess() { return *app->session->real(); }
  // A session that can log in, without a connection (requests are dropped unsent).
  void ready() { sess().state = State::AWAITING_LOGIN; }
  std::vector<std::string>& played() { return effect_audio(*app).played; }
  // One call is one key press, whatever the length of its text. A text of 40 letters therefore
  // arrives as a single event, like a paste, while type() makes 40 events of it.
  void key(std::int32_t k, std::string text = "", std::uint16_t mod = 0) {
    screen->handle_event(key_down(k, std::move(text), mod));
  }
  void type(std::string_view s) {
    for (char32_t c : core::text::to_u32(s)) key(client::K_UNKNOWN, core::text::from_code_point(c));
  }
  void click(Point p, int button = SDL_BUTTON_LEFT) { test::click(*screen, p, button); }
  // Gives an empty string while no box is up, so a wait for a non-empty notice is a wait for the
  // box to appear. A box with an empty line would look the same as no box.
  std::string notice() { return screen->box->showing() ? screen->box->line() : std::string(); }
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(8)) {
    return test::run_until(*app, done, limit);
  }
  // Connects to `qk` and runs the loop until the session can log in.
  void connect_to(QkServer& qk, client::AppOptions o = {}) {
    // The screen is entered before the connection starts, so it has already filled its fields from
    // the token store when the session becomes ready. ASSERT_TRUE needs a function returning void,
    // and when it fails it leaves this helper, not the test that called it.
    start(qk.port(), qk.cert().fingerprint, false, std::move(o));
    enter();
    app->_connect();
    ASSERT_TRUE(run_until([&] { return sess().can_login(); }));
  }
  int built(ScreenKind kind) { return rig.probe->built[kind]; }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // screen goes before the application, and both go before the art folder, the environment
  // variable and the rig they were built on.
  ShellRig rig;
  KitArt art;
  ScopedEnv device_{"KS2_DEVICE_ID", "dev-box.7"};
  std::unique_ptr<client::App> app;
  std::shared_ptr<LoginScreen> screen;
};

// ---- Entry and the three roads to a log-in ------------------------------------------------------

TEST_F(LoginTest, EntryFillsTheRememberedAccountAndItsSavedToken) {
  // The remembered name is "Alice" and the token is saved under "alice": the token is found
  // whatever the case of the letters, while the field and the session keep the name as it was
  // remembered. With the password left empty, Next takes the token road.
  tokens::set_last("Alice");
  tokens::save("alice", "tok-a");
  start();
  enter();
  EXPECT_EQ(screen->account_text, "Alice");
  EXPECT_TRUE(screen->_saved);
  EXPECT_EQ(screen->focus, "account");
  EXPECT_TRUE(screen->remember);
  EXPECT_FALSE(screen->form);
  ready();
  click(NEXT);
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonClick"}));
  EXPECT_TRUE(sess().token_login);
  EXPECT_EQ(sess().account, "Alice");
  EXPECT_EQ(sess().state, State::AUTHENTICATING);
  EXPECT_TRUE(screen->_submitted);
}

// New Account on the menu: the screen opens on the registration form, once; an ordinary
// visit opens on the fields.
TEST_F(LoginTest, TheMenusNewAccountOpensTheScreenOnTheRegistrationFormOnce) {
  start();
  // The errand has to be set before entry, because entry is where it is read and put back to None.
  // The second on_enter() finds None and therefore opens on the fields, which is what keeps a
  // later visit from landing on the form again.
  front::set_errand(front::Errand::Register);
  enter();
  EXPECT_TRUE(dynamic_cast<login::RegisterForm*>(screen->form.get()));
  EXPECT_EQ(front::errand(), front::Errand::None);
  screen->on_enter();
  EXPECT_FALSE(screen->form);
}

TEST_F(LoginTest, UntickingRememberMeForgetsTheAccountAndItsToken) {
  tokens::set_last("alice");
  tokens::save("alice", "tok-a");
  start();
  enter();
  ready();
  click({271, 300});  // the left edge of the tick box's click area
  EXPECT_FALSE(screen->remember);
  // Unticking the box changes the flag alone; the stored name and token go when the log-in is
  // submitted. The saved token is not used for this log-in either, so a password log-in goes out
  // although the password field is empty: an empty password does not hold a submit back.
  click(NEXT);
  EXPECT_EQ(tokens::last_account(), "");
  EXPECT_EQ(tokens::get("alice"), std::nullopt);
  EXPECT_FALSE(screen->_saved);
  EXPECT_FALSE(sess().token_login);
  EXPECT_FALSE(sess().remember_me);
  EXPECT_EQ(sess().state, State::AUTHENTICATING);
}

TEST_F(LoginTest, ATypedPasswordWinsOverTheSavedToken) {
  tokens::set_last("alice");
  tokens::save("alice", "tok-a");
  start();
  enter();
  ready();
  screen->focus = "password";
  // The first typed character ends the saved-token display, and with it the token road for this
  // submit. The token itself stays in the store, as the last check shows, so typing a password
  // does not throw the saved log-in away.
  type("pw");
  EXPECT_FALSE(screen->_saved);
  key(SDLK_RETURN);
  EXPECT_FALSE(sess().token_login);
  EXPECT_TRUE(sess().remember_me);
  EXPECT_EQ(tokens::get("alice"), "tok-a");
}

TEST_F(LoginTest, TheCommandLineAccountServesOneLogIn) {
  struct Case {
    bool token;
    State state;
    bool sent_at_entry;
  };
  // Two things vary: whether a token is stored for the account, which picks the road, and whether
  // the session can log in yet, which decides between sending on entry and holding until a later
  // update.
  const Case cases[] = {{false, State::AWAITING_LOGIN, true},
                        {true, State::AWAITING_LOGIN, true},
                        {false, State::HANDSHAKING, false},
                        {true, State::HANDSHAKING, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "token " << c.token << " state " << static_cast<int>(c.state));
    // The token store outlives start(), so each pass clears what the one before left. Without this
    // the third case, which wants no token, would find the one saved by the second and take the
    // wrong road.
    tokens::forget("zed");
    tokens::forget_last();
    if (c.token) tokens::save("zed", "tok-z");
    start(9, std::nullopt, false, {.auto_account = "zed", .auto_password = "secret"});
    sess().state = c.state;
    enter();
    // Both values are used up on entry even when the log-in is only held, as in the two
    // HANDSHAKING cases. From then on the screen itself carries the held log-in, and the
    // application has nothing left to repeat.
    EXPECT_EQ(app->auto_account, std::nullopt);
    EXPECT_EQ(app->auto_password, std::nullopt);
    EXPECT_EQ(sess().state == State::AUTHENTICATING, c.sent_at_entry);
    if (!c.sent_at_entry) {
      // A held log-in sits in one of two places: the submit flag on the password road, or the
      // token with its account on the token road. Either one satisfies this check; token_login
      // below tells which road was taken.
      EXPECT_EQ(screen->_pending_submit || screen->_pending_token.has_value(), true);
      ready();
      screen->update(1.0 / 60);
      EXPECT_EQ(sess().state, State::AUTHENTICATING);
    }
    EXPECT_EQ(sess().token_login, c.token);
    EXPECT_EQ(sess().account, "zed");
    // The token road never uses the command-line password.
    EXPECT_EQ(screen->password_text, c.token ? "" : "secret");
    if (!c.token) {
      EXPECT_EQ(tokens::last_account(), "zed");
    }
    // A second entry logs in nothing.
    ready();
    // The account may now be remembered and its token still stored, yet entering again only fills
    // the fields. An automatic log-in needs the command-line account, which the first entry used
    // up; otherwise a player coming back to this screen would be logged in again unasked.
    screen->on_enter();
    EXPECT_EQ(sess().state, State::AWAITING_LOGIN);
  }
}

TEST_F(LoginTest, ASubmitDependsOnTheSessionsState) {
  struct Case {
    State state;
    bool held;
  };
  // A submit is held only while the session has not reached its log-in step, in DISCONNECTED and
  // HANDSHAKING. With a log-in under way, past it, or in the error state it is dropped, so no
  // second log-in follows later by surprise.
  const Case cases[] = {{State::DISCONNECTED, true},    {State::HANDSHAKING, true},
                        {State::AUTHENTICATING, false}, {State::LOGGING_IN, false},
                        {State::CHAR_LIST, false},      {State::ERROR, false}};
  start();
  enter();
  for (const Case& c : cases) {
    // Entering again clears the flag a held case leaves behind; without it the two held cases
    // would make the third look held as well. The account is written after this, since entry fills
    // the field from the remembered name.
    screen->on_enter();
    sess().state = c.state;
    screen->account_text = "  bob  ";
    screen->_submit();
    EXPECT_EQ(screen->_pending_submit, c.held) << static_cast<int>(c.state);
    EXPECT_FALSE(screen->_submitted);
    EXPECT_EQ(sess().state, c.state);
    EXPECT_EQ(tokens::last_account(), "bob");  // written whether or not anything went out
  }
  // A held submit goes out with the fields as they are then, the blanks trimmed.
  screen->on_enter();
  sess().state = State::HANDSHAKING;
  screen->account_text = "  bob  ";
  screen->_submit();
  screen->account_text = " carl ";
  ready();
  screen->update(1.0 / 60);
  EXPECT_EQ(sess().account, "carl");
  EXPECT_EQ(screen->account_text, " carl ");
  EXPECT_TRUE(screen->_submitted);
}

TEST_F(LoginTest, ABlankAccountOnlyMovesTheFocusAndSetsTheStatus) {
  start();
  enter();
  ready();
  // Three blanks trim to nothing, so the account counts as empty. The focus starts on the password
  // because Return submits from there. Unlike a held submit, this one stops before the account is
  // remembered, so last_account() stays empty.
  screen->account_text = "   ";
  screen->focus = "password";
  key(SDLK_RETURN);
  EXPECT_EQ(screen->focus, "account");
  EXPECT_EQ(sess().status, login::EMPTY_ACCOUNT_LINE);
  EXPECT_EQ(sess().state, State::AWAITING_LOGIN);
  EXPECT_EQ(tokens::last_account(), "");
}

TEST_F(LoginTest, AHeldTokenGoesFirstAndTheHeldSubmitWaits) {
  start();
  enter();
  sess().state = State::HANDSHAKING;
  // Both roads are held at once here. When the session becomes ready, one update sends the token
  // first, which moves the session out of the state where it can log in; the submit therefore
  // stays held instead of going out as a second log-in in the same pass.
  screen->account_text = "amy";
  screen->_submit();
  screen->_begin_token_login("amy", "tok-amy");
  ASSERT_TRUE(screen->_pending_submit);
  ready();
  screen->update(1.0 / 60);
  EXPECT_TRUE(sess().token_login);
  EXPECT_FALSE(screen->_pending_token);
  EXPECT_TRUE(screen->_pending_submit);  // the session can no longer log in
  // A token is held in the error state too; a typed submit is not.
  screen->on_enter();
  sess().state = State::ERROR;
  screen->_begin_token_login("amy", "tok-amy");
  EXPECT_TRUE(screen->_pending_token);
}

// Next or Return again while a token log-in waits for its answer holds nothing: the
// refusal, when it comes, is shown, and no second log-in goes out unasked.
TEST_F(LoginTest, AnotherNextDuringATokenLogInHoldsNothing) {
  tokens::set_last("amy");
  tokens::save("amy", "tok-amy");
  start();
  enter();
  ready();
  click(NEXT);
  ASSERT_EQ(sess().state, State::AUTHENTICATING);
  ASSERT_TRUE(sess().token_login);
  click(NEXT);
  key(SDLK_RETURN);
  EXPECT_FALSE(screen->_pending_token);
  // A token held before the first log-in went out is dropped once one is under way.
  screen->_pending_token = login::LoginScreen::HeldToken{"amy", "tok-amy"};
  screen->update(1.0 / 60);
  EXPECT_FALSE(screen->_pending_token);
  // The refusal brings the session back to the log-in step.
  sess().state = State::AWAITING_LOGIN;
  sess().login_error_code = 2;
  sess().login_error = "The saved log-in has expired.";
  screen->update(1.0 / 60);
  EXPECT_EQ(notice(), "The saved log-in has expired.");
  EXPECT_EQ(sess().state, State::AWAITING_LOGIN);
  // One more frame after the notice, to show that nothing was left waiting: a forgotten token or
  // submit would move the session to AUTHENTICATING here.
  screen->update(1.0 / 60);
  EXPECT_EQ(sess().state, State::AWAITING_LOGIN);
}

TEST_F(LoginTest, AHeldTokenTravelsWithItsAccountAndEditingTheFieldDropsIt) {
  tokens::set_last("amy");
  tokens::save("amy", "tok-amy");
  start();
  enter();
  sess().state = State::HANDSHAKING;
  // The token is held as a pair with its account, unlike a held submit, which reads the fields
  // when it goes out. A token belongs to one name, so a changed name has to end the hold, while a
  // held submit may follow the edit.
  click(NEXT);
  ASSERT_TRUE(screen->_pending_token);
  EXPECT_EQ(screen->_pending_token->account, "amy");
  // Editing the account field before the handshake lands drops the held token: it is
  // never sent under another name.
  type("x");
  EXPECT_FALSE(screen->_pending_token);
  EXPECT_FALSE(screen->_saved);
  ready();
  screen->update(1.0 / 60);
  EXPECT_EQ(sess().state, State::AWAITING_LOGIN);
  // Backspace drops it as well; an edit of the password field does not.
  screen->account_text = "amy";
  sess().state = State::HANDSHAKING;
  screen->_begin_token_login("amy", "tok-amy");
  screen->focus = "password";
  // The password field is empty, but the press still reaches it, and the held token stays, because
  // the name it belongs to has not changed. The same key in the account field two lines on does
  // drop it.
  key(SDLK_BACKSPACE);
  EXPECT_TRUE(screen->_pending_token);
  screen->focus = "account";
  key(SDLK_BACKSPACE);
  EXPECT_FALSE(screen->_pending_token);
}

// ---- The answers -----------------------------------------------------------------------------------

TEST_F(LoginTest, ARefusalClearsThePasswordAndAnUnverifiedAccountGetsTheVerifyForm) {
  start();
  enter();
  ready();
  screen->account_text = " dora ";
  screen->password_text = "pw";
  screen->_submit();
  // The frame goes straight into the session, as if it had come over the wire, so no server is
  // needed. The screen sees the refusal at its next update. Code 6 is the answer that opens the
  // verification form as well as showing the server's words.
  sess().update({frame(0x10, 0x04, auth_ack(6, 0, "Verify your e-mail first."))});
  screen->update(1.0 / 60);
  EXPECT_FALSE(screen->_submitted);
  EXPECT_EQ(screen->password_text, "");
  EXPECT_EQ(screen->focus, "password");
  EXPECT_EQ(notice(), "Verify your e-mail first.");
  auto* verify = dynamic_cast<login::VerifyForm*>(screen->form.get());
  ASSERT_TRUE(verify);
  // The form gets the trimmed name, "dora", since that is the name to verify, while the field
  // keeps " dora " as typed. The error and its code are cleared once read; left in place, they
  // would bring the notice up again on the next frame.
  EXPECT_EQ(verify->account, "dora");
  EXPECT_EQ(sess().login_error, std::nullopt);
  EXPECT_EQ(sess().login_error_code, 0);
  EXPECT_EQ(screen->account_text, " dora ");
  EXPECT_TRUE(screen->remember);
}

TEST_F(LoginTest, EveryAnswerIsReadOnceAndTurnedIntoItsStep) {
  using client::net::session::AuthResult;
  using client::net::session::RegisterResult;
  start();
  enter();
  // A case arranges an answer in the session, runs one update, and compares the notice and the
  // state after it. The functions capture by reference and run inside the loop, after on_enter()
  // has cleared the screen, so what they set is not wiped before the update.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string want_notice;
    std::function<void()> check;
  };
  // Twenty letters, four more than an account may have. Written straight into the form's values
  // they get past the limit on typing, so the cut to the first 16, "a" to "p", has to come from
  // the code that handles the answer.
  const std::string twenty = "abcdefghijklmnopqrst";
  const Case cases[] = {
      {"registration accepted with the form open",
       [&] {
         auto reg = std::make_shared<login::RegisterForm>(*screen);
         reg->values["account"] = twenty;
         screen->open_form(reg);
         sess().register_result = RegisterResult{0, 12, ""};
       },
       std::string(login::CREATED_LINE),
       [&] {
         // The verification form replaces the registration form, for the cut name.
         EXPECT_EQ(screen->account_text, "abcdefghijklmnop");
         auto* verify = dynamic_cast<login::VerifyForm*>(screen->form.get());
         ASSERT_TRUE(verify);
         EXPECT_EQ(verify->account, "abcdefghijklmnop");
       }},
      {"registration accepted after the form was cancelled",
       [&] {
         // With no registration form open there is no name to take from it, so the account field
         // supplies the name for the verification form and keeps its text. The server's own words
         // are shown here because they are not empty; the case above falls back to CREATED_LINE.
         screen->account_text = "own";
         sess().register_result = RegisterResult{0, 12, "Welcome!"};
       },
       "Welcome!",
       [&] {
         EXPECT_EQ(screen->account_text, "own");
         auto* verify = dynamic_cast<login::VerifyForm*>(screen->form.get());
         ASSERT_TRUE(verify);
         EXPECT_EQ(verify->account, "own");
       }},
      {"registration refused",
       [&] {
         screen->open_form(std::make_shared<login::RegisterForm>(*screen));
         // A code other than 0 is a refusal. The form stays open so that the player can correct
         // it, and with an empty text the screen uses its own line.
         sess().register_result = RegisterResult{3, 0, ""};
       },
       std::string(login::REGISTER_REFUSED_LINE),
       [&] { EXPECT_TRUE(dynamic_cast<login::RegisterForm*>(screen->form.get())); }},
      {"verification accepted",
       [&] {
         screen->open_form(std::make_shared<login::VerifyForm>(*screen, "a"));
         screen->password_text = "x";
         // On success the screen shows its own line although the server sent words. The form
         // closes, and the focus goes to an emptied password field, ready for the log-in that
         // follows a verification.
         sess().verify_result = AuthResult{0, "server words"};
       },
       std::string(login::VERIFIED_LINE),
       [&] {
         EXPECT_FALSE(screen->form);
         EXPECT_EQ(screen->password_text, "");
         EXPECT_EQ(screen->focus, "password");
       }},
      {"verification refused",
       [&] {
         sess().verify_result = AuthResult{4, ""};
       },
       std::string(login::VERIFY_FAILED_LINE), [] {}},
      {"resend answered with a text",
       [&] {
         sess().resend_result = AuthResult{9, "Slow down."};
       },
       "Slow down.", [] {}},
      {"resend answered without one",
       [&] {
         sess().resend_result = AuthResult{0, ""};
       },
       std::string(login::RESENT_LINE), [] {}},
      {"reset request with the form open",
       [&] {
         auto reset = std::make_shared<login::ResetForm>(*screen);
         reset->values["account"] = "erin";
         screen->open_form(reset);
         // The answer is a failure with a text, yet the player sees the same line as after a
         // success, and the form moves on to its second stage with the name kept. Neither the code
         // nor the words of this answer reach the notice.
         sess().reset_request_result = AuthResult{5, "no such account"};
       },
       std::string(login::RESET_SENT_LINE),
       [&] {
         auto* r = dynamic_cast<login::ResetForm*>(screen->form.get());
         ASSERT_TRUE(r);
         EXPECT_EQ(r->stage, 1);
         EXPECT_EQ(r->values["account"], "erin");
       }},
      {"reset request after the form was cancelled",
       [&] {
         sess().reset_request_result = AuthResult{0, ""};
       },
       std::string(login::RESET_SENT_LINE), [&] { EXPECT_FALSE(screen->form); }},
      {"reset accepted",
       [&] {
         screen->open_form(std::make_shared<login::ResetForm>(*screen));
         sess().reset_result = AuthResult{0, "ok"};
       },
       std::string(login::RESET_DONE_LINE), [&] { EXPECT_FALSE(screen->form); }},
      {"reset refused",
       [&] {
         sess().reset_result = AuthResult{2, ""};
       },
       std::string(login::RESET_FAILED_LINE), [] {}},
      {"a refusal and a registration in one frame: the registration's notice stays",
       [&] {
         sess().login_error = "nope";
         // Both answers wait in the session when the update runs. The refusal is read and cleared
         // as usual, but the registration's notice is the one left in the box, so this case fails
         // if the two are handled the other way round.
         sess().register_result = RegisterResult{1, 0, "taken"};
       },
       "taken", [&] { EXPECT_EQ(sess().login_error, std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Entering again closes the form the case before left open. The reset request after a
    // cancelled form depends on it: the case just before ends with a reset form on the screen, and
    // this one expects none.
    screen->on_enter();
    c.arrange();
    screen->update(1.0 / 60);
    EXPECT_EQ(notice(), c.want_notice);
    c.check();
    // All five results are checked after every case, not just the one arranged. A result left in
    // the session would be handled again on the next frame and put its notice back up.
    EXPECT_EQ(sess().register_result, std::nullopt);
    EXPECT_EQ(sess().verify_result, std::nullopt);
    EXPECT_EQ(sess().resend_result, std::nullopt);
    EXPECT_EQ(sess().reset_request_result, std::nullopt);
    EXPECT_EQ(sess().reset_result, std::nullopt);
  }
}

// ---- Input -------------------------------------------------------------------------------------------

TEST_F(LoginTest, KeysEditTheFieldsWithinTheirLimits) {
  start();
  enter();
  struct Case {
    std::string name;
    std::string focus;
    std::vector<std::string> typed;  // each one key's text
    std::string want;
  };
  // Longer than either field, to show that one event with too much text is cut and not refused:
  // after "ab" an account has room for 16 - 2 = 14 letters. The limits count characters, not
  // bytes, so three CJK characters, nine bytes in UTF-8, leave room for 13 more.
  const std::string forty(40, 'q');
  const Case cases[] = {
      {"the 17th character of an account is ignored",
       "account",
       {std::string(17, 'a')},
       std::string(16, 'a')},
      {"a password takes what registration lets a player set",
       "password",
       {std::string(32, 'p'), "x"},
       std::string(32, 'p')},
      {"a paste longer than the field is cut to fit", "account", {"ab", forty}, "ab" + std::string(14, 'q')},
      {"a space is accepted", "account", {"a", " ", "b"}, "a b"},
      {"CJK characters count one each",
       "account",
       {"\u738b\u5c0f\u660e", std::string(15, 'z')},
       "\u738b\u5c0f\u660e" + std::string(13, 'z')},
      {"control and separator characters are ignored",
       "account",
       {"\x1b", "\t", "\u2028", "\u00a0", "k"},
       "k"},
      {"text with one unprintable character is ignored whole", "password", {"ab\x07"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop does not enter the screen again, so the fields are emptied by hand; what one case
    // typed would otherwise use up the room of the next.
    screen->account_text.clear();
    screen->password_text.clear();
    screen->focus = c.focus;
    for (const std::string& t : c.typed) key(client::K_UNKNOWN, t);
    EXPECT_EQ(c.focus == "account" ? screen->account_text : screen->password_text, c.want);
  }
}

TEST_F(LoginTest, TabReturnAndBackspace) {
  start();
  enter();
  ready();
  key(SDLK_TAB);
  EXPECT_EQ(screen->focus, "password");
  key(SDLK_TAB);
  EXPECT_EQ(screen->focus, "account");
  type("\u738b");
  // One Backspace has to remove the whole character, three bytes in UTF-8. Removing a single byte
  // would leave a broken text in the field instead of an empty one.
  key(SDLK_BACKSPACE);
  EXPECT_EQ(screen->account_text, "");
  key(SDLK_BACKSPACE);  // an empty field stays empty
  EXPECT_EQ(screen->account_text, "");
  type("ann");
  key(SDLK_KP_ENTER);  // a name in the account field: on to the password, nothing sent
  EXPECT_EQ(screen->focus, "password");
  EXPECT_EQ(sess().state, State::AWAITING_LOGIN);
  key(SDLK_RETURN);
  EXPECT_EQ(sess().state, State::AUTHENTICATING);
  EXPECT_TRUE(played().empty());  // Return makes no click
  // The saved-token display: Tab and Return keep it, Backspace in either field ends it.
  screen->_saved = true;
  screen->password_text.clear();
  key(SDLK_TAB);
  EXPECT_TRUE(screen->_saved);
  key(SDLK_BACKSPACE);
  EXPECT_FALSE(screen->_saved);
}

// A press takes the notice down. Return, Escape and a click on the box itself stop there;
// any other key or click goes on to the field or button it was meant for.
TEST_F(LoginTest, ANoticeGoesDownWithoutTakingThePressMeantForTheForm) {
  start();
  enter();
  ready();
  screen->notice("hello");
  key(SDLK_TAB);
  EXPECT_FALSE(screen->box->showing());
  EXPECT_EQ(screen->focus, "password");
  screen->notice("hello");
  key(SDLK_RETURN);  // the notice's own key: nothing is submitted
  EXPECT_FALSE(screen->box->showing());
  EXPECT_EQ(sess().state, State::AWAITING_LOGIN);
  screen->notice("hello");
  // The box's place is read while the notice is up, since there is a rectangle to follow only
  // then, and copied before the click takes the notice down. The empty list of sounds shows that
  // no button under the box was pressed.
  const SDL_Rect over = *screen->box->box();
  click({over.x + over.w / 2, over.y + over.h / 2});  // on the box: only the box goes
  EXPECT_FALSE(screen->box->showing());
  EXPECT_TRUE(played().empty());

  // The code typed after "Account created." keeps its first digit.
  auto verify = std::make_shared<login::VerifyForm>(*screen, "newbie");
  screen->open_form(verify);
  screen->notice(login::CREATED_LINE);
  // Six key events go out here. The first takes the notice down and is typed too, so the field
  // holds all six digits; were it swallowed, the code would start at "4".
  type("943149");
  EXPECT_FALSE(screen->box->showing());
  EXPECT_EQ(verify->values["code"], "943149");
  screen->notice("hello");
  key(SDLK_ESCAPE);  // the notice's own key: the form stays
  EXPECT_EQ(screen->form, verify);

  // A click on the Account field after a refusal focuses it.
  auto reg = std::make_shared<login::RegisterForm>(*screen);
  screen->open_form(reg);
  // The focus starts on another field, so the check below can tell that the click itself moved it.
  // A press of the button is enough for this, without a release.
  reg->focus = "confirm";
  screen->notice("That account name is taken.");
  const Rect account = reg->_field_rect(0);
  screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {account.x + 2, account.y + 2}));
  EXPECT_FALSE(screen->box->showing());
  EXPECT_EQ(reg->focus, "account");
}

TEST_F(LoginTest, ButtonsActOnAWholeClickOverTheSameButton) {
  start();
  enter();
  struct Case {
    Point down, up;
    int button;
    bool acts;
  };
  // Only Register opens a form, so the form shows whether the last case acted. For the cases with
  // Next and Quit the sounds tell more: over the whole loop there is a single ButtonClick, so
  // neither of those buttons acted.
  const Case cases[] = {{NEXT, {400, 500}, SDL_BUTTON_LEFT, false},
                        {QUIT, NEXT, SDL_BUTTON_LEFT, false},
                        {REGISTER, REGISTER, SDL_BUTTON_RIGHT, false},
                        {REGISTER, REGISTER, SDL_BUTTON_LEFT, true}};
  for (const Case& c : cases) {
    auto down = mouse(EventType::MOUSEBUTTONDOWN, c.down);
    auto up = mouse(EventType::MOUSEBUTTONUP, c.up);
    down.button = up.button = c.button;
    screen->handle_event(mouse(EventType::MOUSEBUTTONUP, {0, 0}));  // clears the first press
    screen->handle_event(down);
    screen->handle_event(up);
    EXPECT_EQ(static_cast<bool>(screen->form), c.acts);
  }
  EXPECT_EQ(played(), (std::vector<std::string>{"ButtonClick"}));
  EXPECT_TRUE(dynamic_cast<login::RegisterForm*>(screen->form.get()));
  // The form has to close before the next click, since an open form takes the mouse events and
  // Find Password would not get this one.
  screen->close_form();
  click(FINDPW);
  EXPECT_TRUE(dynamic_cast<login::ResetForm*>(screen->form.get()));
  screen->close_form();
  test::LogCapture log;
  click(QUIT);
  EXPECT_FALSE(app->running);
  EXPECT_TRUE(log.contains("quitting: Quit on the log-in screen"));  // leaving is logged
}

TEST_F(LoginTest, HitAreasOfTheFieldsTheTickBoxAndTheButtons) {
  start();
  enter();
  // The areas include their first pixel and leave out the one after their last. Next starts at
  // (686, 529) and is 80 wide, so x 765 still belongs to it and 766 does not. In the same way (64,
  // 500) is Register's left edge, and (143, 558) the last corner pixel of the button at FINDPW.
  const std::pair<Point, std::optional<std::string>> buttons[] = {
      {NEXT, "next"},          {{686, 529}, "next"},   {{766, 544}, std::nullopt}, {QUIT, "quit"},
      {{64, 500}, "register"}, {{143, 558}, "findpw"}, {{400, 400}, std::nullopt}};
  for (const auto& [p, want] : buttons) EXPECT_EQ(screen->_hit_button(p), want) << p.x << "," << p.y;
  struct Press {
    Point at;
    std::string focus;
    bool remember;
  };
  // The presses build on one another, so each expected value includes the ones before: the click
  // at x 271 unticks the box, x 403 ticks it again, and x 404 is one pixel past the area and
  // changes nothing.
  const Press presses[] = {{{329, 210}, "account", true},   {{461, 291}, "password", true},
                           {{271, 300}, "password", false}, {{403, 312}, "password", true},
                           {{404, 300}, "password", true},  {{337, 291}, "password", true}};
  screen->focus = "password";
  for (const Press& p : presses) {
    click(p.at);
    EXPECT_EQ(screen->focus, p.focus) << p.at.x << "," << p.at.y;
    EXPECT_EQ(screen->remember, p.remember) << p.at.x << "," << p.at.y;
  }
}

TEST_F(LoginTest, HoverChimesOnEachNewButtonAndEases) {
  start();
  enter();
  // Five movements and three chimes: entering Quit, entering Next, and entering Next again after
  // empty ground. The move by one pixel inside Quit is silent, because the chime belongs to the
  // change of button and not to the movement.
  screen->handle_event(mouse(EventType::MOUSEMOTION, QUIT));
  screen->handle_event(mouse(EventType::MOUSEMOTION, {QUIT.x + 1, QUIT.y}));
  screen->handle_event(mouse(EventType::MOUSEMOTION, NEXT));
  screen->handle_event(mouse(EventType::MOUSEMOTION, {400, 400}));
  screen->handle_event(mouse(EventType::MOUSEMOTION, NEXT));
  EXPECT_EQ(played(), (std::vector<std::string>(3, "ButtonHover")));
  screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, NEXT));
  screen->update(1.0 / 60);
  // In one frame of 1/60 s from rest the hover gains 14/60, about 0.23, and the press 26/60, about
  // 0.43. A frame of 0.1 s would give steps of 1.4 and 2.6, so the values have to stop at exactly
  // 1. Quit stays at 0, since no update ran while the pointer was on it.
  EXPECT_NEAR(screen->anim["next"].hover, 14.0 / 60, 1e-12);
  EXPECT_NEAR(screen->anim["next"].press, 26.0 / 60, 1e-12);
  screen->update(0.1);  // a long frame lands on the target
  EXPECT_EQ(screen->anim["next"].hover, 1.0);
  EXPECT_EQ(screen->anim["next"].press, 1.0);
  EXPECT_EQ(screen->anim["quit"].hover, 0.0);
}

// ---- The forms ----------------------------------------------------------------------------------------

TEST_F(LoginTest, FormGeometryFollowsItsFields) {
  start();
  enter();
  login::RegisterForm reg(*screen);
  // The panel is centred on (400, 290), and its height grows by 34 for a field: 120 with one, 120
  // + 3 x 34 = 222 with four. Fields start 44 under the top, and the buttons 30 above the bottom,
  // so Create is at 179 + 222 - 30 = 371. Two buttons are centred at a third and two thirds of the
  // width: 210 + 126 = 336 and 210 + 253 = 463.
  EXPECT_EQ(reg.rect(), (Rect{210, 179, 380, 222}));
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(reg._field_rect(i), (Rect{360, 223 + 34 * static_cast<int>(i), 206, 22}));
  const Rect create = *reg._button_rect("create"), cancel = *reg._button_rect("cancel");
  EXPECT_EQ(create.y, 371);
  EXPECT_EQ(create.x + create.w / 2, 336);
  EXPECT_EQ(cancel.x + cancel.w / 2, 463);
  EXPECT_EQ(create.w, screen->font->size("Create").width + 22);
  EXPECT_EQ(create.h, 22);
  login::VerifyForm verify(*screen, "a");
  EXPECT_EQ(verify.rect(), (Rect{210, 230, 380, 120}));
  EXPECT_EQ(verify._field_rect(0), (Rect{360, 274, 206, 22}));
  EXPECT_EQ(verify._button_rect("resend")->y, 320);
  EXPECT_EQ(verify._button_rect("resend")->x + verify._button_rect("resend")->w / 2, 400);
}

TEST_F(LoginTest, FormKeys) {
  start();
  enter();
  auto reg = std::make_shared<login::RegisterForm>(*screen);
  screen->open_form(reg);
  // Tab goes round in both directions: back from the first field lands on the last, and forward
  // from the last on the first.
  key(SDLK_TAB, "", KMOD_LSHIFT);
  EXPECT_EQ(reg->focus, "confirm");
  key(SDLK_TAB);
  EXPECT_EQ(reg->focus, "account");
  key(SDLK_RETURN);  // an empty field that is not the last: nothing
  EXPECT_EQ(reg->focus, "account");
  type("Some one");  // a space is never added
  EXPECT_EQ(reg->values["account"], "Someone");
  // "Someone" has 7 letters, so 9 of the 10 digits fit under the limit of 16 and the final 9 is
  // lost. The blank refused above does not count towards the limit.
  type("0123456789");
  EXPECT_EQ(reg->values["account"], "Someone012345678");
  key(SDLK_RETURN);
  EXPECT_EQ(reg->focus, "email");
  // The fourth box starts at y 223 + 3 x 34 = 325 and is 22 high, so y 330 lies inside it.
  screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {370, 330}));  // the fourth box
  EXPECT_EQ(reg->focus, "confirm");
  key(SDLK_RETURN);  // the last field submits whatever the fields hold
  EXPECT_EQ(notice(), login::EMPTY_LINE);
  key(SDLK_a, "a");  // hides the notice and is typed
  EXPECT_EQ(reg->values["confirm"], "a");
  key(SDLK_BACKSPACE);
  EXPECT_EQ(reg->values["confirm"], "");
  screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {220, 230}));  // a label: nothing
  screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {20, 20}));    // outside: nothing
  EXPECT_EQ(screen->form, reg);
  EXPECT_EQ(reg->focus, "confirm");
  const Rect cancel = *reg->_button_rect("cancel");
  screen->handle_event(mouse(EventType::MOUSEMOTION, {cancel.x + 1, cancel.y + 1}));
  EXPECT_EQ(reg->hover, "cancel");
  EXPECT_EQ(screen->hover, std::nullopt);  // the screen does not follow the pointer under a form
  // A form's button acts on the press alone; no release is sent before the form is expected to be
  // gone. The screen's own buttons differ: they need press and release over the same one.
  screen->handle_event(mouse(EventType::MOUSEBUTTONDOWN, {cancel.x + 1, cancel.y + 1}));
  EXPECT_FALSE(screen->form);
}

TEST_F(LoginTest, FormChecksComeInTheirOrder) {
  start();
  enter();
  struct Case {
    std::string name;
    State state;
    bool reset_stage1;
    std::map<std::string, std::string> values;
    std::string want;
  };
  // Holds a value for the fields of both kinds of form, since the loop below looks up each field
  // of the form by name with at(), which throws on a missing one. A new field in either form needs
  // an entry here.
  const std::map<std::string, std::string> good{
      {"account", "a"}, {"email", "e@x"}, {"password", "Pw"}, {"confirm", "Pw"}, {"code", "1"}};
  auto with = [&](std::string k, std::string v) {
    auto m = good;
    m[k] = v;
    return m;
  };
  // The two forms check in different orders. Registration compares the passwords before it looks
  // at the session, so a mismatch is reported even while disconnected; the reset looks at the
  // session first. The comparison heeds case, so "Pw" and "pw" differ.
  const Case cases[] = {
      {"case differs", State::AWAITING_LOGIN, false, with("confirm", "pw"),
       std::string(login::MISMATCH_LINE)},
      {"confirm empty", State::AWAITING_LOGIN, false, with("confirm", ""), std::string(login::EMPTY_LINE)},
      {"mismatch while not connected", State::DISCONNECTED, false, with("confirm", "x"),
       std::string(login::MISMATCH_LINE)},
      {"not connected", State::DISCONNECTED, false, good, std::string(login::NOT_CONNECTED_LINE)},
      {"a log-in under way is no lost connection", State::AUTHENTICATING, false, good,
       std::string(login::BUSY_LINE)},
      {"reset: connection before the comparison", State::ERROR, true, with("confirm", "x"),
       std::string(login::NOT_CONNECTED_LINE)},
      {"reset: a log-in under way", State::LOGGING_IN, true, good, std::string(login::BUSY_LINE)},
      {"reset: mismatch", State::AWAITING_LOGIN, true, with("confirm", "x"),
       std::string(login::MISMATCH_LINE)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen->box->hide();
    sess().state = c.state;
    std::shared_ptr<login::PanelForm> f;
    if (c.reset_stage1) {
      auto r = std::make_shared<login::ResetForm>(*screen);
      // The form has to reach its second stage before the values are filled in, because advancing
      // changes the set of fields and their values.
      r->advance();
      f = r;
    } else {
      f = std::make_shared<login::RegisterForm>(*screen);
    }
    for (auto& [k, v] : f->values) v = c.values.at(k);
    f->submit();
    EXPECT_EQ(notice(), c.want);
    // An unchanged state shows that the refused form sent no request and did not disturb a log-in
    // under way.
    EXPECT_EQ(sess().state, c.state);
  }
}

// The code fields of the verification and the reset take a whole code as the server draws
// and mails it, and no more.
TEST_F(LoginTest, TheCodeFieldsTakeTheServersWholeCode) {
  start();
  enter();
  const std::string whole = std::string("1234567890").substr(0, rules::account::EMAIL_CODE_DIGITS);
  // Ties the test to a code of eight digits. If the server's constant changes, the test stops here
  // with a plain message instead of failing later on a cut text.
  ASSERT_EQ(whole, "12345678");
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "verify");
    std::shared_ptr<login::PanelForm> f;
    if (reset) {
      auto r = std::make_shared<login::ResetForm>(*screen);
      // With an account name already given, advancing puts the focus on the code field, which the
      // typing below needs. Without one the focus would go to the account.
      r->values["account"] = "erin";
      r->advance();
      f = r;
    } else {
      f = std::make_shared<login::VerifyForm>(*screen, "erin");
    }
    screen->open_form(f);
    ASSERT_EQ(f->focus, "code");
    type("1234567890");
    EXPECT_EQ(f->values["code"], whole);
    screen->close_form();
  }
}

TEST_F(LoginTest, TheResetFormsSecondStage) {
  start();
  enter();
  struct Case {
    std::string typed;
    std::string account;
    std::string focus;
  };
  // The first stage takes a name or an e-mail address, but the second needs the account's name. An
  // address is therefore emptied and the focus put on the account to ask for it; a plain name is
  // kept, cut to 16 characters, and the focus goes on to the code.
  const Case cases[] = {{"erin", "erin", "code"},
                        {"erin@example.org", "", "account"},
                        {"abcdefghijklmnopqrst", "abcdefghijklmnop", "code"},
                        {"", "", "account"}};
  for (const Case& c : cases) {
    login::ResetForm r(*screen);
    r.values["account"] = c.typed;
    r.advance();
    EXPECT_EQ(r.stage, 1);
    EXPECT_EQ(r.fields.size(), 4u);
    EXPECT_EQ(r._button_names(), (std::vector<std::string>{"reset", "cancel"}));
    EXPECT_EQ(r._button_label("nothing"), "");
    EXPECT_FALSE(r._button_label("reset").empty());
    EXPECT_EQ(r.values["account"], c.account) << c.typed;
    EXPECT_EQ(r.focus, c.focus) << c.typed;
    r.values["code"] = "123";
    // Called again with a code filled in: the second call must change nothing. The answer to a
    // repeated request would otherwise wipe a code the player has already typed.
    r.advance();  // once only
    EXPECT_EQ(r.values["code"], "123");
  }
}

// ---- Against the scripted server ----------------------------------------------------------------------

TEST_F(LoginTest, APasswordLogInLandsAndLeavesForTheCharacterSelection) {
  const std::string device = client::net::device::device_id();
  const std::string password = "correct horse battery staple 123";  // 32 characters
  QkServer qk;
  // The server plays the steps in this order, so the script is the whole conversation: the log-in
  // with five texts, the answer, the client's two requests, and then the token and the last reply.
  // The request 0x10/0x0e, answered with the token, is there because Remember me is ticked.
  qk.add(hello_script()
             .expect([=](const QKFrame& f) {
               EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x03}));
               const auto t = texts(f);
               ASSERT_EQ(t.size(), 5u);
               EXPECT_EQ(t[0], "Gwen");
               EXPECT_EQ(t[1], password);
               EXPECT_EQ(t[4], device);
             })
             .send_frame(0x10, 0x04, auth_ack(0))
             .expect_frame(0x02, 0x00)
             .expect_frame(0x10, 0x0e)
             .send_frame(0x10, 0x0f, auth_ack(0, 0, "tok-gwen"))
             .send_frame(0x02, 0x01));
  connect_to(qk);
  // The blanks are typed into the field but must not reach the wire, where the script wants
  // "Gwen".
  type(" Gwen ");
  key(SDLK_TAB);
  type(password + "!");  // the 33rd character is ignored
  key(SDLK_RETURN);
  ASSERT_TRUE(run_until([&] { return built(ScreenKind::CharSelect) == 1; }));
  // Reaching the character selection does not prove that the token has been stored, so it gets a
  // wait of its own instead of a plain check.
  EXPECT_TRUE(run_until([&] { return tokens::get("gwen").has_value(); }));
  EXPECT_EQ(tokens::get("gwen"), "tok-gwen");
  EXPECT_EQ(tokens::last_account(), "Gwen");
  // The login screen's update may still run after the log-in has landed. Five more frames make
  // sure that it does not ask for the next screen again.
  for (int i = 0; i < 5; ++i) app->frame(1.0 / 60);
  EXPECT_EQ(built(ScreenKind::CharSelect), 1);  // one transition of the repeated calls
  EXPECT_EQ(qk.failures(), std::vector<std::string>{});
}

TEST_F(LoginTest, ARefusedLogInShowsTheServersWords) {
  QkServer qk;
  qk.add(hello_script().expect_frame(0x10, 0x03).send_frame(0x10, 0x04, auth_ack(5, 0, "Wrong password.")));
  connect_to(qk);
  screen->account_text = "hal";
  screen->password_text = "bad";
  click(NEXT);
  ASSERT_TRUE(run_until([&] { return !notice().empty(); }));
  EXPECT_EQ(notice(), "Wrong password.");
  EXPECT_EQ(screen->password_text, "");
  EXPECT_FALSE(screen->_submitted);
  EXPECT_EQ(built(ScreenKind::CharSelect), 0);
  // After a refusal the same connection is back at the log-in step, so the player can try again
  // without connecting anew.
  EXPECT_TRUE(sess().can_login());
}

// A server that ends the connection after its refusal (too many refused passwords): the
// next Next connects again and the log-in goes on the new connection.
TEST_F(LoginTest, ANextAfterTheServerEndedTheConnectionLogsInOnANewOne) {
  QkServer qk;
  // One script serves one connection, in the order they are added. The first ends by closing; the
  // second belongs to the connection the next Next has to open, and it checks that the new
  // password, not the refused one, is sent there.
  qk.add(hello_script()
             .expect_frame(0x10, 0x03)
             .send_frame(0x10, 0x04, auth_ack(9, 0, "Too many failed attempts. Please reconnect."))
             .close());
  qk.add(hello_script()
             .expect([](const QKFrame& f) {
               EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x03}));
               const auto t = texts(f);
               ASSERT_GE(t.size(), 2u);
               EXPECT_EQ(t[0], "hal");
               EXPECT_EQ(t[1], "good");
             })
             .send_frame(0x10, 0x04, auth_ack(0))
             .expect_frame(0x02, 0x00)
             .send_frame(0x02, 0x01));
  connect_to(qk);
  // Without Remember me the client does not ask for a token after the log-in, so the second script
  // has no step for that request.
  screen->remember = false;
  screen->account_text = "hal";
  screen->password_text = "bad";
  click(NEXT);
  ASSERT_TRUE(run_until([&] { return !notice().empty(); }));
  EXPECT_EQ(notice(), "Too many failed attempts. Please reconnect.");
  ASSERT_TRUE(qk.wait_closed(1));
  // The server having closed is not enough: the client must have noticed too. A click before that
  // would act on a connection that still looks alive and not test the reconnecting.
  ASSERT_TRUE(run_until([&] { return !app->client->connected() && !app->client->connecting(); }));
  screen->password_text = "good";
  click(NEXT);
  ASSERT_TRUE(run_until([&] { return built(ScreenKind::CharSelect) == 1; }));
  EXPECT_EQ(qk.accepted(), 2u);
  EXPECT_EQ(qk.failures(), std::vector<std::string>{});
}

// A refusal's words come from the server: written to the log, they stay on their own line
// and cannot pose as a line of the client's.
TEST_F(LoginTest, ARefusalCannotForgeALogLine) {
  // Captured from before the application is built, so the loop below covers every line logged by
  // start, entry and refusal alike.
  LogCapture log;
  start();
  enter();
  ready();
  screen->account_text = "hal";
  screen->password_text = "bad";
  screen->_submit();
  sess().update({frame(0x10, 0x04, auth_ack(5, 0, "Wrong password.\n[error] forged"))});
  screen->update(1.0 / 60);
  EXPECT_EQ(notice(), "Wrong password.\n[error] forged");  // the box shows the words as sent
  std::size_t refusals = 0;
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find_first_of("\r\n"), std::string::npos) << line.text;
    if (line.text.find("log-in refused") != std::string::npos) {
      ++refusals;
      // The line break has to appear in the log as two characters, a backslash and an n. The words
      // stay readable that way and still fill one line; the count below makes sure that such a
      // line was really there.
      EXPECT_NE(line.text.find("Wrong password.\\n[error] forged"), std::string::npos) << line.text;
    }
  }
  EXPECT_EQ(refusals, 1u);
}

TEST_F(LoginTest, ATokenLogInLands) {
  tokens::set_last("ivy");
  tokens::save("ivy", "tok-ivy");
  QkServer qk;
  qk.add(hello_script()
             .expect([](const QKFrame& f) {
               // The token log-in has its own message, 0x10/0x0d, with the account first and the
               // token second, where a password log-in uses 0x10/0x03.
               EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x0d}));
               const auto t = texts(f);
               ASSERT_GE(t.size(), 2u);
               EXPECT_EQ(t[0], "ivy");
               EXPECT_EQ(t[1], "tok-ivy");
             })
             .send_frame(0x10, 0x04, auth_ack(0))
             .expect_frame(0x02, 0x00)
             .send_frame(0x02, 0x01));
  connect_to(qk);
  key(SDLK_RETURN);  // the account field holds the name: on to the password
  key(SDLK_RETURN);  // the mask stands for the token
  ASSERT_TRUE(run_until([&] { return built(ScreenKind::CharSelect) == 1; }));
  EXPECT_EQ(qk.failures(), std::vector<std::string>{});
}

TEST_F(LoginTest, ARefusedTokenIsForgottenForItsOwnAccountOnly) {
  tokens::set_last("jay");
  tokens::save("jay", "tok-jay");
  tokens::save("kim", "tok-kim");
  QkServer qk;
  // The greeting is written out here to put 300 ms between its two frames. The click on Next falls
  // into that gap, while the session is still shaking hands, so the token is held first and sent
  // by a later update.
  qk.add(QkScript()
             .expect_frame(0x00, 0x02)
             .pause(std::chrono::milliseconds(300))
             .send_frame(0x00, 0x03)
             .expect([](const QKFrame& f) {
               EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x0d}));
               EXPECT_EQ(texts(f).at(0), "jay");
             })
             .send_frame(0x10, 0x04, auth_ack(13, 0, "Your saved log-in has expired.")));
  start(qk.port(), qk.cert().fingerprint);
  enter();
  app->_connect();
  click(NEXT);  // held until the handshake lands
  ASSERT_TRUE(screen->_pending_token);
  ASSERT_TRUE(run_until([&] { return !notice().empty(); }));
  EXPECT_EQ(notice(), "Your saved log-in has expired.");
  // The refused token is removed under the name it was sent with. Kim's stays, so a refusal does
  // not empty the whole store, and the saved-token display ends so that the next Next does not try
  // the token again.
  EXPECT_EQ(tokens::get("jay"), std::nullopt);
  EXPECT_EQ(tokens::get("kim"), "tok-kim");
  EXPECT_FALSE(screen->_saved);
  EXPECT_EQ(qk.failures(), std::vector<std::string>{});
}

TEST_F(LoginTest, RegisterVerifyAndResetRoundTripsWithTheirBodies) {
  QkServer qk;
  // The returned check runs later, when the frame arrives, so it keeps its own copies of the
  // message number and the texts. Comparing the whole list also catches a missing or extra text:
  // the repeated password, for one, is not sent by either form.
  auto body_is = [](std::uint16_t sub, std::vector<std::string> want) {
    return [sub, want](const QKFrame& f) {
      EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, sub));
      EXPECT_EQ(texts(f), want);
    };
  };
  const std::string device = client::net::device::device_id();
  qk.add(hello_script()
             .expect(body_is(0x01, {"newbie", "n@example.org", "Secretpass1", device}))
             .send_frame(0x10, 0x02, auth_ack(0, 77))
             .expect(body_is(0x07, {"newbie"}))
             .send_frame(0x10, 0x08, auth_ack(0))
             .expect(body_is(0x05, {"newbie", "123456"}))
             .send_frame(0x10, 0x06, auth_ack(0))
             .expect(body_is(0x09, {"newbie"}))
             .send_frame(0x10, 0x0a, auth_ack(0))
             .expect(body_is(0x0b, {"newbie", "654321", "Anothersecret2"}))
             .send_frame(0x10, 0x0c, auth_ack(0)));
  connect_to(qk);
  // Waits for exactly this line, so a different notice on the way makes the wait run out and is
  // named in the message. The box is then hidden, because a Return pressed while it is up would
  // only take it down and not reach the form.
  auto ack_then = [&](std::string want) {
    ASSERT_TRUE(run_until([&] { return notice() == want; })) << want << " / " << notice();
    screen->box->hide();
  };
  click(REGISTER);
  type("newbie");
  key(SDLK_TAB);
  type("n@example.org");
  key(SDLK_TAB);
  type("Secretpass1");
  key(SDLK_TAB);
  type("Secretpass1");
  ASSERT_TRUE(dynamic_cast<login::RegisterForm*>(screen->form.get()));
  key(SDLK_RETURN);
  // The accepted registration asks for the mailed code; nothing else is sent.
  ack_then(std::string(login::CREATED_LINE));
  auto* verify = dynamic_cast<login::VerifyForm*>(screen->form.get());
  ASSERT_TRUE(verify);
  EXPECT_EQ(screen->account_text, "newbie");
  // Calls the form's handler directly instead of clicking. The verification form stays open after
  // the answer, which is why the code can be typed next.
  verify->on_button("resend");
  ack_then(std::string(login::RESENT_LINE));
  type("123456");
  key(SDLK_RETURN);
  ack_then(std::string(login::VERIFIED_LINE));
  EXPECT_FALSE(screen->form);
  click(FINDPW);
  type("newbie");
  key(SDLK_RETURN);
  ack_then(std::string(login::RESET_SENT_LINE));
  auto* reset = dynamic_cast<login::ResetForm*>(screen->form.get());
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->focus, "code");
  type("654321");
  // Return on a filled field moves to the next one and submits only from the last. The first two
  // presses here go from code to password and from password to confirm; the third sends the
  // request.
  key(SDLK_RETURN);
  type("Anothersecret2");
  key(SDLK_RETURN);
  type("Anothersecret2");
  ASSERT_EQ(reset->focus, "confirm");
  key(SDLK_RETURN);
  ack_then(std::string(login::RESET_DONE_LINE));
  EXPECT_FALSE(screen->form);
  EXPECT_TRUE(qk.wait_scripts(1));
  EXPECT_EQ(qk.failures(), std::vector<std::string>{});
}

// ---- Drawing -------------------------------------------------------------------------------------------

TEST_F(LoginTest, WithoutArtTheScreenIsFilledAndItsButtonsStillAnswer) {
  start();
  enter();
  auto layer = ui_layer();
  // No art was written for this test, so the screen has to fall back on plain fills and on buttons
  // of a default size. The button's area is the same one the points at the top of the file are
  // made for.
  screen->draw(layer.get());
  EXPECT_EQ(client::gfx::pixel(layer.get(), 10, 590), login::BG_FILL);
  EXPECT_EQ(client::gfx::pixel(layer.get(), 331, 296), login::WHITE);  // the tick box's outline
  EXPECT_EQ(screen->_btn_rect("next"), (Rect{686, 529, 80, 30}));
}

TEST_F(LoginTest, TheCaretAndTheStatusLine) {
  start();
  enter();
  front::testing::set_time(0.25);  // the caret's on phase
  auto layer = ui_layer();
  screen->draw(layer.get());
  const int h = screen->font->size("").height;
  // The caret is as high as a line of the font, measured with an empty text, and centred on the
  // field. With no account typed it stands where the text would start, so one pixel column is
  // enough to see it blink.
  const int ty = login::ACCOUNT_RECT.centre_y() - h / 2;
  EXPECT_EQ(client::gfx::pixel(layer.get(), 338, ty + 2), login::WHITE);
  front::testing::set_time(0.75);
  layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_NE(client::gfx::pixel(layer.get(), 338, ty + 2), login::WHITE);
  // The status line shows in the error state only, its right edge at 792.
  auto rightmost_ink = [&] {
    layer = ui_layer();
    screen->draw(layer.get());
    for (int x = 799; x >= 600; --x) {
      for (int y = 0; y < 40; ++y) {
        if (client::gfx::pixel(layer.get(), x, y) != login::BG_FILL) return x;
      }
    }
    return -1;
  };
  sess().status = "WWWWWWWW";
  EXPECT_EQ(rightmost_ink(), -1);
  sess().state = State::ERROR;
  const int right = rightmost_ink();
  // A text that ends at 792 has its last possible ink at x 791. The lower bound leaves a few
  // pixels for the blank edge a letter may have on its right.
  EXPECT_LE(right, 791);
  EXPECT_GE(right, 785);
}

TEST_F(LoginTest, TheButtonsAnimation) {
  start(9, std::nullopt, true);
  enter();
  auto next = screen->_ui(login::F_NEXT);
  ASSERT_TRUE(next);
  EXPECT_EQ(login_frame_size(login::F_NEXT), (std::pair<int, int>{next->w, next->h}));
  // A scale this close to 1 gives no new picture: on a button 80 wide it would change the width by
  // 0.15 of a pixel. Callers have to expect the empty result.
  EXPECT_FALSE(LoginScreen::_scaled(next, 1.0019));
  auto big = LoginScreen::_scaled(next, 1.08 * 0.94);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->w, 81);  // 80 x 1.0152 = 81.2
  // The frame belongs to the store and is used again for later drawing, so fading has to work on a
  // copy. A change to the frame itself would leave the button faded from then on.
  auto faded = LoginScreen::_with_alpha(next, 127);
  EXPECT_EQ(client::gfx::pixel(faded.get(), 40, 15).a, 127);
  EXPECT_EQ(client::gfx::pixel(next, 40, 15).a, 255);  // the store's frame is untouched
}

// The notice is opaque: nothing of the screen shows through the box, which stands off the
// fields (the password typed shows beside it).
TEST_F(LoginTest, TheNoticeHidesTheFieldsUnderIt) {
  start(9, std::nullopt, true);
  enter();
  front::testing::set_time(0.25);
  screen->focus = "account";
  screen->notice("Wrong password.");
  const auto drawn = [&](const std::string& password) {
    screen->password_text = password;
    auto layer = ui_layer();
    screen->draw(layer.get());
    return layer;
  };
  // The two pictures differ in the password alone, with the notice up in both; setting the text
  // directly is not a key press, so the box stays. Any pixel that differs inside the box is then
  // the password showing through.
  const auto empty = drawn("");
  const auto typed = drawn("hunter2hunter2");
  const auto sdl = [](const Rect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; };
  // Works out the box's place from the same rectangles the screen must keep clear: account,
  // password and Remember me. If the screen's own list changes, this one has to follow, or the
  // pixels are sorted by the wrong box.
  const client::Point box = client::ui::toast::box_place(
      client::ui::toast::BOX_W, client::ui::toast::BOX_H,
      {sdl(login::ACCOUNT_RECT), sdl(login::PASSWORD_RECT), sdl(login::REMEMBER_AREA)});
  int differ_outside = 0, differ_inside = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      if (client::gfx::pixel(empty.get(), x, y) == client::gfx::pixel(typed.get(), x, y)) continue;
      const bool inside = x >= box.x && x < box.x + client::ui::toast::BOX_W && y >= box.y &&
                          y < box.y + client::ui::toast::BOX_H;
      ++(inside ? differ_inside : differ_outside);
    }
  }
  // Guards the check after it: if the password were not drawn at all, nothing would differ inside
  // the box either, and the test would pass without having shown anything.
  ASSERT_GT(differ_outside, 0) << "the stars and the typed password show beside the box";
  EXPECT_EQ(differ_inside, 0);
}

// An open form hides the screen under it: nothing of the login fields shows through its
// panel; and a refusal's notice keeps off the form's fields and its Create and Cancel.
TEST_F(LoginTest, TheRegisterFormHidesTheScreenAndItsNoticeKeepsOffItsButtons) {
  start(9, std::nullopt, true);
  enter();
  front::testing::set_time(0.25);
  auto reg = std::make_shared<login::RegisterForm>(*screen);
  screen->open_form(reg);
  const auto drawn = [&](const std::string& password, bool notice) {
    screen->password_text = password;
    screen->account_text = password;
    if (notice) screen->notice(login::MISMATCH_LINE);
    auto layer = ui_layer();
    screen->draw(layer.get());
    return layer;
  };
  const auto plain = drawn("", false);
  const auto typed = drawn("hunter2hunter2", false);
  // The picture with the notice comes last, because the notice stays up once shown and would be in
  // the other two as well.
  const auto told = drawn("", true);
  const Rect panel = reg->rect();
  // Collects the rectangles the notice must not touch from the form itself, so a field or button
  // added to it is covered too.
  std::vector<Rect> keep;
  for (std::size_t i = 0; i < reg->fields.size(); ++i) keep.push_back(reg->_field_rect(i));
  for (const std::string& name : reg->_button_names()) keep.push_back(*reg->_button_rect(name));
  int through = 0, over_kept = 0, notice_drawn = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const auto p = client::gfx::pixel(plain.get(), x, y);
      if (panel.contains({x, y}) && p != client::gfx::pixel(typed.get(), x, y)) ++through;
      if (p == client::gfx::pixel(told.get(), x, y)) continue;
      ++notice_drawn;
      for (const Rect& r : keep) over_kept += r.contains({x, y}) ? 1 : 0;
    }
  }
  EXPECT_EQ(through, 0) << "the login screen shows through the form";
  ASSERT_GT(notice_drawn, 0);
  EXPECT_EQ(over_kept, 0) << "the notice stands over a field or a button of the form";
}

// A notice on the screen itself (a refused log-in) keeps off its account and password
// fields and its Remember me, which the player uses again.
TEST_F(LoginTest, TheScreensNoticeKeepsOffItsFields) {
  start(9, std::nullopt, true);
  enter();
  front::testing::set_time(0.25);
  const auto drawn = [&](bool notice) {
    if (notice) screen->notice("Wrong account name or password.");
    auto layer = ui_layer();
    screen->draw(layer.get());
    return layer;
  };
  // Drawn before the notice goes up, since nothing takes it down between the two pictures. The
  // pixels that differ are then the box's own.
  const auto plain = drawn(false);
  const auto told = drawn(true);
  int notice_drawn = 0, over_fields = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      if (client::gfx::pixel(plain.get(), x, y) == client::gfx::pixel(told.get(), x, y)) continue;
      ++notice_drawn;
      for (const Rect& r : {login::ACCOUNT_RECT, login::PASSWORD_RECT, login::REMEMBER_AREA})
        over_fields += r.contains({x, y}) ? 1 : 0;
    }
  }
  ASSERT_GT(notice_drawn, 0);
  EXPECT_EQ(over_fields, 0) << "the notice stands over a field";
  EXPECT_TRUE(matches_golden(told.get(), "login_notice", {.channel = 16, .max_fraction = 0.01}));
}

// The e-mail code's form is short: its panel leaves the picture's account field in sight
// over its top. While it is open nothing of the screen's own log-in fields is drawn, the
// typed account, the password's stars, the caret and the tick alike, so none reads as a
// field of the form; once it closes they show again.
TEST_F(LoginTest, AnOpenFormDrawsNothingOfTheLogInFields) {
  start(9, std::nullopt, true);
  enter();
  front::testing::set_time(0.25);  // the caret's blink is on
  screen->focus = "account";
  const auto drawn = [&](const std::string& account, const std::string& password) {
    screen->account_text = account;
    screen->password_text = password;
    auto layer = ui_layer();
    screen->draw(layer.get());
    return layer;
  };
  const auto differing = [](SDL_Surface* a, SDL_Surface* b) {
    int n = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) n += client::gfx::pixel(a, x, y) != client::gfx::pixel(b, x, y);
    return n;
  };
  const struct {
    const char* what;
    std::function<std::shared_ptr<login::PanelForm>()> make;
  } forms[] = {
      {"the e-mail code's form", [&] { return std::make_shared<login::VerifyForm>(*screen, "newbie12"); }},
      {"the reset's first form", [&] { return std::make_shared<login::ResetForm>(*screen); }},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    // The pass before ends with its form open, and the two pictures that follow need the bare
    // screen.
    screen->close_form();
    const auto bare = drawn("", "");
    const auto typed = drawn("newbie12", "hunter2");
    // Shows that the texts do change the picture when no form is open. Without that, finding no
    // difference under the form would prove nothing.
    ASSERT_GT(differing(bare.get(), typed.get()), 50) << "the screen's fields show their texts";
    screen->open_form(f.make());
    const Rect panel = screen->form->rect();
    // The panel's top has to cut through the account field for the test to mean anything: the
    // visible strip above it is where the field's text could show. If the layout moves, these two
    // lines stop the test.
    ASSERT_LT(panel.y, login::ACCOUNT_RECT.y + login::ACCOUNT_RECT.h) << "the panel meets the field";
    ASSERT_GT(panel.y, login::ACCOUNT_RECT.y) << "and leaves its top in sight";
    const auto bare_form = drawn("", "");
    const auto typed_form = drawn("newbie12", "hunter2");
    EXPECT_EQ(differing(bare_form.get(), typed_form.get()), 0) << "a log-in field shows with the form open";
  }
  screen->close_form();
  const auto after = drawn("newbie12", "hunter2");
  EXPECT_GT(differing(after.get(), drawn("", "").get()), 50);
}

TEST_F(LoginTest, TheLoginScreenMatchesItsGoldenImage) {
  start(9, std::nullopt, true);
  enter();
  front::testing::set_time(0.25);
  screen->account_text = "Wanderer";
  screen->password_text = "hunter2";
  screen->focus = "password";
  // The values that move with time are set by hand and no update runs before the drawing, so the
  // picture is the same on every run. Two buttons are shown hovered at once, which one pointer
  // could not do.
  screen->anim["next"].hover = 1.0;
  screen->anim["register"].hover = 1.0;
  screen->_pulse = 0.4;
  auto layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_TRUE(matches_golden(layer.get(), "login_screen", {.channel = 16, .max_fraction = 0.01}));
}

TEST_F(LoginTest, TheRegisterFormMatchesItsGoldenImage) {
  start(9, std::nullopt, true);
  enter();
  front::testing::set_time(0.25);
  auto reg = std::make_shared<login::RegisterForm>(*screen);
  reg->values["account"] = "Wanderer";
  reg->values["email"] = "wanderer@example.org";
  reg->values["password"] = "hunter22";
  // Focus and hover are set on purpose to different parts of the form, so one picture holds a
  // filled field, the focused field and a hovered button.
  reg->focus = "confirm";
  reg->hover = "create";
  screen->open_form(reg);
  auto layer = ui_layer();
  screen->draw(layer.get());
  EXPECT_TRUE(matches_golden(layer.get(), "login_register_form", {.channel = 16, .max_fraction = 0.01}));
  // The notice box draws over the form but off its fields, the one it answers among them
  // (its own look is the notice box's tests' matter).
  screen->notice(login::MISMATCH_LINE);
  auto with_notice = ui_layer();
  screen->draw(with_notice.get());
  int changed = 0, on_fields = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      if (client::gfx::pixel(with_notice.get(), x, y) == client::gfx::pixel(layer.get(), x, y)) continue;
      ++changed;
      for (std::size_t i = 0; i < reg->fields.size(); ++i) on_fields += reg->_field_rect(i).contains({x, y});
    }
  // More than a thousand changed pixels mean that the box was really drawn; the count of zero on
  // the fields would otherwise hold for a notice that never appeared.
  EXPECT_GT(changed, 1000);
  EXPECT_EQ(on_fields, 0);
}

}  // namespace
}  // namespace ks2::test
