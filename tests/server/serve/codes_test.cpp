// The e-mail codes through the router on a real account store in a scratch folder (two
// PBKDF2 iterations, the hash on its own threads), mailed to a list the test reads: the
// registration's code, the verification, the code sent again and its wait, a mail that
// could not go, and the password reset, each answered as the client's forms read it.
#include "server/auth/codes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/version.h"
#include "rules/account/wire.h"
#include "server/auth/addresses.h"
#include "server/auth/devices.h"
#include "server/auth/guesses.h"
#include "server/auth/passwords.h"
#include "server/auth/rules.h"
#include "server/serve/handlers/families.h"
#include "tests/server/auth/fixture.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
namespace ns = proto;

core::Bytes strs(std::initializer_list<std::string_view> fields) {
  core::ByteWriter w;
  for (const auto s : fields) rules::account::put_str(w, s);
  return w.take();
}

Answer ack(std::uint16_t sub, int code, std::int64_t account, std::string_view text) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(code)).u32(static_cast<std::uint32_t>(account));
  rules::account::put_str(w, text);
  return {ns::OP_AUTH, sub, w.take()};
}

std::string text_of(int code) {
  return std::string(auth::reason(code).value_or(""));
}

struct CodeRows : ServeRig {
  Router router;
  test::TempDir auth_dir;
  auth::test_fixture::CountingRandom auth_random;
  std::unique_ptr<auth::Accounts> accounts;
  std::vector<Context::Mail> mailed;
  bool mail_goes = true;

  void SetUp() override {
    ServeRig::SetUp();
    router.add(door_rows());
    accounts = std::make_unique<auth::Accounts>(auth::Settings{.path = auth_dir / "auth.json",
                                                               .save_delay = 0,
                                                               .hash_workers = 1,
                                                               .iterations = auth::test_fixture::FAST,
                                                               .write = {.sync = false}},
                                                rig.loop, auth_random);
    auth::register_account(*accounts, "ann", "ann@example.org", "secret1", true);
    ctx->door.accounts = accounts.get();
    ctx->door.hold = [](std::int64_t) { return true; };
    ctx->door.mail = [this](const Context::Mail& m) {
      if (mail_goes) mailed.push_back(m);
      return mail_goes;
    };
    session = Session{};
    session.peer = "127.0.0.1";
    session.stage = Stage::Account;
  }
  void TearDown() override {
    accounts.reset();
    ServeRig::TearDown();
  }
  std::vector<Answer> send(std::uint16_t sub, core::Bytes body, Routed* why = nullptr) {
    return ask(router, ns::OP_AUTH, sub, std::move(body), why);
  }
  // The code of a log-in answer, on a fresh connection's session.
  std::uint32_t log_in(std::string_view name, std::string_view password) {
    session = Session{};
    session.peer = "127.0.0.1";
    session.stage = Stage::Account;
    const auto out = send(ns::SUB_AUTH_LOGIN, strs({name, password, proto::version::VERSION, "en", "id"}));
    session.stage = Stage::Account;
    return out.empty() ? 0xFFFFFFFF : core::load_u32(out[0].body.data());
  }
  std::int64_t id_of(std::string_view name) {
    return auth::int_member(auth::get(*accounts, name).value(), "id");
  }
  std::vector<Answer> register_bonnie() {
    return send(ns::SUB_AUTH_REGISTER, strs({"bonnie", "bonnie@example.org", "secret1", "id"}));
  }
};

TEST_F(CodeRows, FieldsThatDoNotReadAreAnsweredAndOtherStagesAreNotServed) {
  struct Case {
    std::uint16_t sub, answer;
    int code;
  };
  const std::vector<Case> cases{{ns::SUB_AUTH_VERIFY, ns::SUB_AUTH_VERIFY_ACK, auth::REFUSE_CODE},
                                {ns::SUB_AUTH_RESEND, ns::SUB_AUTH_RESEND_ACK, auth::REFUSE_LOGIN},
                                {ns::SUB_AUTH_RESET_REQ, ns::SUB_AUTH_RESET_REQ_ACK, auth::OK},
                                {ns::SUB_AUTH_RESET, ns::SUB_AUTH_RESET_ACK, auth::REFUSE_CODE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    session.stage = Stage::Account;
    // A short string that promises five bytes and holds one.
    EXPECT_EQ(send(c.sub, core::Bytes{5, 'a'}),
              (std::vector<Answer>{ack(c.answer, c.code, 0, text_of(c.code))}));
    session.stage = Stage::Roster;
    Routed why{};
    EXPECT_TRUE(send(c.sub, strs({"ann", "123456", "secret2"}), &why).empty());
    EXPECT_EQ(why, Routed::STAGE);
  }
  EXPECT_TRUE(mailed.empty());
}

TEST_F(CodeRows, ARegistrationMailsItsCodeAndOnlyTheRightCodeLetsTheAccountIn) {
  const auto made = register_bonnie();
  ASSERT_TRUE(auth::get(*accounts, "bonnie"));
  // The empty text: the client's own line says that a code is on its way.
  EXPECT_EQ(made, (std::vector<Answer>{ack(ns::SUB_AUTH_REGISTER_ACK, auth::OK, id_of("bonnie"), "")}));
  ASSERT_EQ(mailed.size(), 1u);
  EXPECT_EQ(mailed[0].name, "bonnie");
  EXPECT_EQ(mailed[0].email, "bonnie@example.org");
  EXPECT_EQ(mailed[0].purpose, "verify");
  const std::string code = mailed[0].code;
  EXPECT_EQ(log_in("bonnie", "secret1"), auth::REFUSE_UNVERIFIED);

  const std::string wrong = code == "000000" ? "000001" : "000000";
  EXPECT_EQ(
      send(ns::SUB_AUTH_VERIFY, strs({"bonnie", wrong})),
      (std::vector<Answer>{ack(ns::SUB_AUTH_VERIFY_ACK, auth::REFUSE_CODE, 0, text_of(auth::REFUSE_CODE))}));
  EXPECT_EQ(log_in("bonnie", "secret1"), auth::REFUSE_UNVERIFIED);
  // A wrong code makes its address wait before the next, the right one too.
  EXPECT_EQ(send(ns::SUB_AUTH_VERIFY, strs({"bonnie", code})),
            (std::vector<Answer>{ack(ns::SUB_AUTH_VERIFY_ACK, auth::REFUSE_LOCKED, 0,
                                     "Too many failed attempts. Please try again in 1 second.")}));
  rig.loop.advance(auth::Guesses::Limits{}.first_delay);
  EXPECT_EQ(send(ns::SUB_AUTH_VERIFY, strs({"bonnie", code})),
            (std::vector<Answer>{ack(ns::SUB_AUTH_VERIFY_ACK, auth::OK, id_of("bonnie"), "")}));
  EXPECT_EQ(log_in("bonnie", "secret1"), auth::OK);
}

TEST_F(CodeRows, ACodeIsSentAgainOnlyAfterTheWaitAndTheOlderOneStopsWorking) {
  register_bonnie();
  ASSERT_EQ(mailed.size(), 1u);
  EXPECT_EQ(send(ns::SUB_AUTH_RESEND, strs({"bonnie"})),
            (std::vector<Answer>{
                ack(ns::SUB_AUTH_RESEND_ACK, auth::REFUSE_COOLDOWN, 0, text_of(auth::REFUSE_COOLDOWN))}));
  EXPECT_EQ(mailed.size(), 1u);
  rig.loop.advance(static_cast<double>(auth::RESEND_COOLDOWN));
  EXPECT_EQ(send(ns::SUB_AUTH_RESEND, strs({"bonnie"})),
            (std::vector<Answer>{ack(ns::SUB_AUTH_RESEND_ACK, auth::OK, 0, "")}));
  ASSERT_EQ(mailed.size(), 2u);
  ASSERT_NE(mailed[1].code, mailed[0].code);
  EXPECT_EQ(core::load_u32(send(ns::SUB_AUTH_VERIFY, strs({"bonnie", mailed[0].code}))[0].body.data()),
            auth::REFUSE_CODE);
  rig.loop.advance(auth::Guesses::Limits{}.first_delay);
  EXPECT_EQ(core::load_u32(send(ns::SUB_AUTH_VERIFY, strs({"bonnie", mailed[1].code}))[0].body.data()),
            auth::OK);
  // A verified account and a name nobody holds are refused with their own texts.
  EXPECT_EQ(send(ns::SUB_AUTH_RESEND, strs({"ann"})),
            (std::vector<Answer>{
                ack(ns::SUB_AUTH_RESEND_ACK, auth::REFUSE_ALREADY, 0, text_of(auth::REFUSE_ALREADY))}));
  EXPECT_EQ(send(ns::SUB_AUTH_RESEND, strs({"nobody"}))[0],
            ack(ns::SUB_AUTH_RESEND_ACK, auth::REFUSE_LOGIN, 0, text_of(auth::REFUSE_LOGIN)));
}

TEST_F(CodeRows, AMailThatDoesNotGoIsSaidAndCanBeAskedForAgainAtOnce) {
  mail_goes = false;
  // Registered before the account's id is read: the two sides of a comparison are taken in
  // no set order.
  const std::vector<Answer> registered = register_bonnie();
  EXPECT_EQ(
      registered,
      (std::vector<Answer>{ack(ns::SUB_AUTH_REGISTER_ACK, auth::OK, id_of("bonnie"), NOT_MAILED_LINE)}));
  mail_goes = true;
  // No wait: the code that did not go holds back nothing.
  EXPECT_EQ(send(ns::SUB_AUTH_RESEND, strs({"bonnie"})),
            (std::vector<Answer>{ack(ns::SUB_AUTH_RESEND_ACK, auth::OK, 0, "")}));
  ASSERT_EQ(mailed.size(), 1u);
}

// The hour's mails to one account spent (the registration's code among them), a resend
// after the wait is told so, not to wait a minute, and mails nothing.
TEST_F(CodeRows, AResendPastTheHoursMailsIsToldSoAndMailsNothing) {
  register_bonnie();
  for (int i = 1; i < auth::CODE_MAILS_AN_HOUR; ++i) {
    rig.loop.advance(static_cast<double>(auth::RESEND_COOLDOWN));
    ASSERT_EQ(send(ns::SUB_AUTH_RESEND, strs({"bonnie"})),
              (std::vector<Answer>{ack(ns::SUB_AUTH_RESEND_ACK, auth::OK, 0, "")}))
        << i;
  }
  ASSERT_EQ(mailed.size(), static_cast<std::size_t>(auth::CODE_MAILS_AN_HOUR));
  rig.loop.advance(static_cast<double>(auth::RESEND_COOLDOWN));
  EXPECT_EQ(
      send(ns::SUB_AUTH_RESEND, strs({"bonnie"})),
      (std::vector<Answer>{ack(ns::SUB_AUTH_RESEND_ACK, auth::REFUSE_COOLDOWN, 0, auth::CODE_MAILS_LINE)}));
  EXPECT_EQ(mailed.size(), static_cast<std::size_t>(auth::CODE_MAILS_AN_HOUR));
}

TEST_F(CodeRows, AResetChangesThePasswordAndAnUnknownNameIsAnsweredTheSame) {
  const std::vector<Answer> same{ack(ns::SUB_AUTH_RESET_REQ_ACK, auth::OK, 0, "")};
  EXPECT_EQ(send(ns::SUB_AUTH_RESET_REQ, strs({"nobody"})), same);
  EXPECT_TRUE(mailed.empty());
  // By the e-mail address as well as by the name.
  EXPECT_EQ(send(ns::SUB_AUTH_RESET_REQ, strs({"ann@example.org"})), same);
  ASSERT_EQ(mailed.size(), 1u);
  EXPECT_EQ(mailed[0].purpose, "reset");
  EXPECT_EQ(mailed[0].name, "ann");
  const std::string code = mailed[0].code;

  const std::string wrong = code == "000000" ? "000001" : "000000";
  EXPECT_EQ(
      send(ns::SUB_AUTH_RESET, strs({"ann", wrong, "secret2"})),
      (std::vector<Answer>{ack(ns::SUB_AUTH_RESET_ACK, auth::REFUSE_CODE, 0, text_of(auth::REFUSE_CODE))}));
  EXPECT_EQ(core::load_u32(send(ns::SUB_AUTH_RESET, strs({"ann", code, "short"}))[0].body.data()),
            auth::REFUSE_LOCKED)
      << "the wait after a wrong code";
  rig.loop.advance(auth::Guesses::Limits{}.first_delay);
  EXPECT_EQ(send(ns::SUB_AUTH_RESET, strs({"ann", code, "short"})),
            (std::vector<Answer>{
                ack(ns::SUB_AUTH_RESET_ACK, auth::REFUSE_PASSWORD, 0, text_of(auth::REFUSE_PASSWORD))}));
  EXPECT_EQ(log_in("ann", "secret1"), auth::OK);
  EXPECT_EQ(send(ns::SUB_AUTH_RESET, strs({"ann", code, "secret2"})),
            (std::vector<Answer>{ack(ns::SUB_AUTH_RESET_ACK, auth::OK, 0, "")}));
  EXPECT_EQ(log_in("ann", "secret1"), auth::REFUSE_LOGIN);
  rig.loop.advance(auth::Guesses::Limits{}.first_delay);  // the wait after a wrong password
  EXPECT_EQ(log_in("ann", "secret2"), auth::OK);
  // The code is spent.
  EXPECT_EQ(core::load_u32(send(ns::SUB_AUTH_RESET, strs({"ann", code, "secret3"}))[0].body.data()),
            auth::REFUSE_CODE);
}

// Asks for code mails from places and devices no account knows, all at one moment, each
// case a flood of its own shape: each is answered up to the bound it meets, then refused
// with the budget's words, a reset's as a resend's; the owner at the place he logged in from
// still has his mail.
TEST_F(CodeRows, StrangersAsksForCodeMailsMeetEachBoundAndTheOwnersNone) {
  const struct Case {
    const char* what;
    std::uint16_t sub, answer;
    std::function<std::string(int)> from;
    double answered;
  } cases[] = {
      {"resets from one address", ns::SUB_AUTH_RESET_REQ, ns::SUB_AUTH_RESET_REQ_ACK,
       [](int) { return std::string("10.5.0.1"); }, auth::CODE_ASKS_BURST},
      {"resends from one network", ns::SUB_AUTH_RESEND, ns::SUB_AUTH_RESEND_ACK,
       [](int i) { return "10.5.0." + std::to_string(i); }, 2 * auth::CODE_ASKS_BURST},
      {"resets from a fresh network each", ns::SUB_AUTH_RESET_REQ, ns::SUB_AUTH_RESET_REQ_ACK,
       [](int i) { return "10." + std::to_string(6 + i / 200) + "." + std::to_string(i % 200) + ".1"; },
       auth::CODE_ASKS_HOST_BURST},
  };
  auth::note_login(*accounts, *auth::get(*accounts, "ann"), auth::PeerAddress("127.0.0.1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a host whose places all came back.
    rig.loop.advance(auth::CODE_ASKS_HOST_EVERY * auth::CODE_ASKS_HOST_BURST + 2 * auth::CODE_ASKS_EVERY);
    mailed.clear();
    int answered = 0, held = 0;
    for (int i = 0; i < 400; ++i) {
      session.peer = c.from(i);
      const auto out = send(c.sub, strs({"nobody" + std::to_string(i)}));
      ASSERT_EQ(out.size(), 1u) << i;
      ASSERT_EQ(out[0].sub, c.answer);
      if (core::load_u32(out[0].body.data()) != auth::REFUSE_COOLDOWN) {
        ++answered;
        continue;
      }
      ++held;
      const auto text = rules::account::unpack_strs(core::ByteView(out[0].body).subspan(8), 1);
      ASSERT_TRUE(text);
      EXPECT_TRUE(text->front().starts_with("Too many codes were asked for from here. Please try again in "))
          << text->front();
    }
    EXPECT_EQ(answered, static_cast<int>(c.answered));
    EXPECT_EQ(held, 400 - answered);
    session.peer = "127.0.0.1";
    EXPECT_EQ(send(ns::SUB_AUTH_RESET_REQ, strs({"ann"})),
              (std::vector<Answer>{ack(ns::SUB_AUTH_RESET_REQ_ACK, auth::OK, 0, "")}));
    ASSERT_EQ(mailed.size(), 1u) << "the owner's own mail went";
    EXPECT_EQ(mailed[0].name, "ann");
  }
}

// Accounts a stranger registers from his address with other people's e-mail addresses and
// never verifies: his asks for their codes sent again meet the strangers' budget there, as
// from a place the account does not know, so that registering earns him no mail past it.
// Once verified, the owner there asks on the account's pace alone.
TEST_F(CodeRows, ResendsForAccountsNeverVerifiedMeetTheStrangersBudgetWhereTheyWereMade) {
  const int accounts_made = 3 * static_cast<int>(auth::CODE_ASKS_BURST);
  const auto name = [](int i) { return "mailer" + std::to_string(i); };
  session.peer = "10.8.0.1";
  for (int i = 0; i < accounts_made; ++i) {
    session.stage = Stage::Account;
    const auto out = send(ns::SUB_AUTH_REGISTER, strs({name(i), name(i) + "@example.org", "secret1", "id"}));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(core::load_u32(out[0].body.data()), auth::OK) << i;
  }
  ASSERT_EQ(mailed.size(), static_cast<std::size_t>(accounts_made));
  rig.loop.advance(static_cast<double>(auth::RESEND_COOLDOWN));
  mailed.clear();
  int held = 0;
  for (int i = 0; i < accounts_made; ++i) {
    const auto out = send(ns::SUB_AUTH_RESEND, strs({name(i)}));
    ASSERT_EQ(out.size(), 1u);
    if (core::load_u32(out[0].body.data()) == auth::REFUSE_COOLDOWN) ++held;
  }
  EXPECT_EQ(mailed.size(), static_cast<std::size_t>(auth::CODE_ASKS_BURST));
  EXPECT_EQ(held, accounts_made - static_cast<int>(auth::CODE_ASKS_BURST));
  // A verified account's owner where he registered asks past the budget: a reset goes.
  auth::verify(*accounts, name(0));
  mailed.clear();
  EXPECT_EQ(send(ns::SUB_AUTH_RESET_REQ, strs({name(0)})),
            (std::vector<Answer>{ack(ns::SUB_AUTH_RESET_REQ_ACK, auth::OK, 0, "")}));
  EXPECT_EQ(mailed.size(), 1u);
}

// The owner at a new place on the device his account knows, told by its log-in frame (its
// password forgotten): strangers' asks that spent his network's mails and strangers' wrong
// codes that hold every place the account does not know hold neither his ask nor his code.
TEST_F(CodeRows, TheOwnersDeviceAtANewPlaceIsHeldByNoStrangersAsksOrCodes) {
  constexpr std::string_view DEVICE = "0123456789abcdef0123456789abcdef.fedcba9876543210fedcba9876543210";
  const core::Json ann = *auth::get(*accounts, "ann");
  auth::note_login(*accounts, ann, auth::PeerAddress("127.0.0.1"));
  auth::note_device(*accounts, ann, auth::parse_device(DEVICE));
  EXPECT_EQ(send(ns::SUB_AUTH_RESET_REQ, strs({"ann"})).size(), 1u);
  ASSERT_EQ(mailed.size(), 1u);
  // Strangers on his new place's network spend its asks.
  for (int i = 0; i < 4 * static_cast<int>(auth::CODE_ASKS_BURST); ++i) {
    session.peer = "10.77.0." + std::to_string(2 + i);
    (void)send(ns::SUB_AUTH_RESET_REQ, strs({"ann"}));
  }
  ASSERT_EQ(mailed.size(), 1u) << "within the account's resend wait";
  rig.loop.advance(static_cast<double>(auth::RESEND_COOLDOWN));
  // Strangers' wrong codes make every place the account does not know wait.
  const std::string wrong = mailed[0].code == "00000000" ? "00000001" : "00000000";
  for (int i = 0; i < 3; ++i) {
    if (i > 0) rig.loop.advance(auth::Guesses::Limits{}.first_delay * (1 << (i - 1)));  // the run's last wait
    session.peer = "10.66.0." + std::to_string(1 + i);
    EXPECT_EQ(core::load_u32(send(ns::SUB_AUTH_RESET, strs({"ann", wrong, "secret2"}))[0].body.data()),
              auth::REFUSE_CODE);
  }
  session.peer = "10.66.0.9";
  EXPECT_EQ(core::load_u32(send(ns::SUB_AUTH_RESET, strs({"ann", mailed[0].code, "secret2"}))[0].body.data()),
            auth::REFUSE_LOCKED)
      << "a stranger waits the account's run";
  session.peer = "10.77.0.1";
  const auto in = send(ns::SUB_AUTH_LOGIN, strs({"ann", "forgotten", proto::version::VERSION, "en", DEVICE}));
  ASSERT_EQ(in.size(), 1u);
  ASSERT_EQ(core::load_u32(in[0].body.data()), auth::REFUSE_LOGIN);
  session.stage = Stage::Account;
  EXPECT_EQ(send(ns::SUB_AUTH_RESET_REQ, strs({"ann"})),
            (std::vector<Answer>{ack(ns::SUB_AUTH_RESET_REQ_ACK, auth::OK, 0, "")}));
  ASSERT_EQ(mailed.size(), 2u) << "his ask is no stranger's";
  EXPECT_EQ(send(ns::SUB_AUTH_RESET, strs({"ann", mailed[1].code, "secret2"})),
            (std::vector<Answer>{ack(ns::SUB_AUTH_RESET_ACK, auth::OK, 0, "")}));
}

}  // namespace
}  // namespace ks2::server::serve
