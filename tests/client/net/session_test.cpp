/*
 * Drives the session as a state machine in two ways. The offline tests hand frames straight to
 * update() and look at the state, the log and the stored data; the live tests connect to a
 * scripted server, where pump() moves frames from the transport into the session. The log-in road
 * goes from handshake to credentials, identity, list request and character list, and the content
 * sync runs beside it without changing the state. Some hooks are global to the process (the
 * developer list, the language source, the sync readers), so whoever sets one has to clear it
 * again.
 */
#include "client/net/session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "client/net/device.h"
#include "client/net/npcsync.h"
#include "client/net/session/seams.h"
#include "core/error.h"
#include "core/files.h"
#include "proto/messages.h"
#include "rules/lang/lang.h"
#include "rules/npcsync.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

using namespace std::chrono_literals;
using core::Bytes;
namespace fs = std::filesystem;
using test::QkScript;
using test::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using test::frame;
using test::u32s;

// A session on a transport that never connects: requests fail to send (and say so in
// the log), answers are fed by hand.
class OfflineSession : public ::testing::Test {
 protected:
  test::IsolatedUser user;
  // No test connects this client, so the address and port are not used. The session is built on
  // the client, which therefore has to be declared before it.
  QKClient client{"127.0.0.1", 1};
  Session s{client};
};

TEST_F(OfflineSession, NewSessionStartsDisconnected) {
  EXPECT_EQ(s.state, State::DISCONNECTED);
  EXPECT_EQ(s.status, "disconnected");
  EXPECT_THAT(s.log, IsEmpty());
  EXPECT_EQ(s.identity, DEV_IDENTITY);
  EXPECT_FALSE(s.can_login());
  EXPECT_FALSE(s.developer);
  EXPECT_EQ(s.account, "");
  EXPECT_EQ(s.login_error, std::nullopt);
  EXPECT_EQ(s.login_error_code, 0);
  EXPECT_THAT(s.characters, IsEmpty());
  EXPECT_EQ(s.deleted, std::nullopt);
  EXPECT_EQ(s.location, std::nullopt);
  EXPECT_FALSE(s._npc_parts.has_value());
  EXPECT_THAT(s._file_parts, IsEmpty());
  EXPECT_EQ(s.party_version, 0u);
}

TEST_F(OfflineSession, StartRestartsTheHandshakeFromAnyState) {
  test::LogCapture logs;
  s.state = State::CHAR_LIST;
  s.start();
  EXPECT_EQ(s.state, State::HANDSHAKING);
  s.start();
  EXPECT_EQ(s.state, State::HANDSHAKING);
  // Equal notes are not merged: each start writes its own line, and the status repeats the latest
  // one.
  EXPECT_THAT(s.log, ElementsAre("handshaking\u2026", "handshaking\u2026"));
  EXPECT_EQ(s.status, "handshaking\u2026");
  // Sending on a connection that is not up reports and returns; nothing is thrown.
  EXPECT_TRUE(logs.contains("could not send 0x00/0x02: not connected", "ks2.session"));
  EXPECT_FALSE(s._send(OP_WORLD, SUB_CHARLIST));
}

TEST_F(OfflineSession, LogInStepsTakeTheirFrameOnlyInTheirState) {
  struct Case {
    State state;
    QKFrame f;
  };
  // Each row pairs a frame with a state that must not take it. The last three are frames with no
  // handler at all, and these are ignored in the same silent way.
  const Case dropped[] = {
      {State::AWAITING_LOGIN, frame(OP_HELLO, SUB_HELLO_ECHO)},
      {State::CHAR_LIST, frame(OP_HELLO, SUB_HELLO_ECHO)},
      {State::AUTHENTICATING, frame(OP_LOGIN, SUB_MYSTERY_ACK)},
      {State::LOADING_LIST, frame(OP_LOGIN, SUB_MYSTERY_ACK)},
      {State::CHAR_LIST, frame(OP_LOGIN, SUB_MYSTERY_ACK)},
      {State::CHAR_LIST, frame(OP_WORLD, SUB_CHARLIST, u32s({0}))},
      {State::AWAITING_LOGIN, frame(OP_WORLD, SUB_CHARLIST, u32s({0}))},
      {State::HANDSHAKING, frame(OP_HELLO, SUB_HELLO_MYSTERY)},
      {State::DISCONNECTED, frame(0x01, 0x01, Bytes{1, 2, 3})},   // a family nobody handles
      {State::CHAR_LIST, frame(OP_WORLD, 0x01, Bytes{1, 2, 3})},  // a sub-operation nobody handles
      {State::HANDSHAKING, frame(OP_GUARD, 0x05, Bytes{9})},
  };
  for (const Case& c : dropped) {
    s.state = c.state;
    // Taken before the update, because the log grows over the test. A dropped frame must add no
    // note as well as leave the state alone.
    const auto log_before = s.log.size();
    s.update({c.f});
    EXPECT_EQ(s.state, c.state) << c.f.to_string();
    EXPECT_EQ(s.log.size(), log_before) << c.f.to_string();
    EXPECT_THAT(s.characters, IsEmpty());
  }
  // The counterpart to the table: the echo that two other states ignored moves the session on when
  // it comes during the handshake.
  s.state = State::HANDSHAKING;
  s.update({frame(OP_HELLO, SUB_HELLO_ECHO)});
  EXPECT_EQ(s.state, State::AWAITING_LOGIN);
  EXPECT_TRUE(s.can_login());
  EXPECT_EQ(s.status, "enter your account");
}

TEST_F(OfflineSession, AFrameThatDoesNotReadIsLoggedAndTheQueueGoesOn) {
  test::LogCapture logs;
  s.state = State::HANDSHAKING;
  // A fight's end cut short of its 28 bytes does not read (its row takes any length).
  s.update({frame(OP_ACTION, SUB_FIGHT_END, Bytes{1, 2}), frame(OP_HELLO, SUB_HELLO_ECHO)});
  // Both frames came in one update. The echo behind the unreadable frame still takes effect, so an
  // error while reading one frame must not end the loop over the rest.
  EXPECT_EQ(s.state, State::AWAITING_LOGIN);
  EXPECT_TRUE(logs.contains("dropped frame 0x0c/0x24 SUB_FIGHT_END (2 bytes): ", "ks2.session"));
  EXPECT_TRUE(s.fight_events.empty());
  // A row's shortest body: a shorter one reaches no reader at all.
  s.update({frame(OP_STATUS, SUB_INGOTS, Bytes(7, 1))});
  // The short body is filled with ones, not zeros: had any of it been read, the ingots would
  // differ from their default value.
  EXPECT_EQ(s.ingots, Ingots{});
  s.update({frame(OP_STATUS, SUB_INGOTS, u32s({7, 8}))});
  EXPECT_EQ(s.ingots, (Ingots{7, 8}));
}

// Every row takes the shortest body the protocol table gives its pair: a body one byte
// shorter reaches no reader, and nothing of it is recorded as arrived.
TEST_F(OfflineSession, EveryBranchTakesTheTablesShortestBody) {
  std::size_t checked = 0;
  for (const Route& r : routes()) {
    // A route without a sub-operation covers a whole family, so the table has no single shortest
    // body for it.
    if (!r.sub) continue;
    const proto::Message* m = proto::find_message(r.op, *r.sub);
    ASSERT_NE(m, nullptr) << proto::describe_pair(r.op, *r.sub) << " is no message of the table";
    // There is nothing to test where a row takes any length, and a minimum of 0 has no shorter
    // body: the subtraction below needs at least 1.
    if (r.any_length || m->min_body == 0) continue;
    s.update({frame(r.op, *r.sub, Bytes(m->min_body - 1, 0))});
    // The empty list shows that the frame was stopped before it was recorded, not merely that its
    // reader failed afterwards.
    EXPECT_EQ(s.take_arrivals(), std::vector<const Route*>{}) << m->name;
    ++checked;
  }
  // Keeps the loop from passing without work: if the two skips above came to cover nearly every
  // row, no other check here would notice.
  EXPECT_GT(checked, 50u);
}

TEST_F(OfflineSession, DeveloperAccountFollowsTheFlagThenTheList) {
  set_gm_list([](std::string_view name) { return name == "root"; });
  s.account = "alice";
  EXPECT_FALSE(s.is_developer_account());
  s.account = "root";
  EXPECT_TRUE(s.is_developer_account());
  s.account = "alice";
  // The name "alice" is not on the list, so the answer can now come from nothing but the flag that
  // this frame sets.
  s.update({frame(OP_AUTH, SUB_AUTH_ACCOUNT, u32s({1}))});
  EXPECT_TRUE(s.is_developer_account());
  // The list is shared by the whole process. Left in place, it would decide for the tests that run
  // after this one.
  set_gm_list(nullptr);
}

TEST_F(OfflineSession, NotesAreCappedOldestFirst) {
  // Writes n0 up to five more than the log holds. The five oldest, n0 to n4, are pushed out, so n5
  // comes first.
  for (std::size_t i = 0; i < LOG_MAX + 5; ++i) s._note("n" + std::to_string(i));
  EXPECT_EQ(s.log.size(), LOG_MAX);
  EXPECT_EQ(s.log.front(), "n5");
  EXPECT_EQ(s.log.back(), s.status);
}

// ---- Content sync -----------------------------------------------------------------------

// The synced files' readers as checks alone: a copy that starts with "bad" does not read.
class ContentSync : public OfflineSession {
 protected:
  // The member sync_ is set up before this body runs and is undone after the destructor's body, so
  // the sync setting is in force for as long as the readers are.
  ContentSync() {
    const auto check = [](std::string_view bytes) -> std::optional<std::string> {
      if (bytes.starts_with("bad")) return "it starts with bad";
      return std::nullopt;
    };
    npcsync::Readers r;
    r.npcs_trouble = check;
    r.overlay_trouble = check;
    // A null use means that an accepted file is checked and saved but handed to no one. A test can
    // therefore judge the result by the cache file alone.
    for (const std::string_view name : rules::npcsync::FILES)
      r.files.emplace(std::string(name), npcsync::Readers::File{.use = nullptr, .trouble = check});
    npcsync::set_readers(std::move(r));
  }
  // Readers are registered for the whole process, so they are replaced with empty ones here.
  ~ContentSync() override { npcsync::set_readers({}); }
  ScopedEnv sync_{"KS2_NPC_SYNC", "1"};
};

// A file the assembler refuses (its digest, its parts) or its reader's check refuses is
// never kept, and leaves one line that names it and says why.
TEST_F(ContentSync, ARefusedFileIsNeverKeptAndLeavesOneLine) {
  const auto tampered = [](std::vector<Bytes> bodies, std::size_t name_len) {
    // The digest stands four bytes after the name, behind the part number and the count. Flipping
    // all bits changes the byte whatever it was. In a named body the offset is 1 + 15 for the
    // length byte and "anim_speed.json"; the NPC body has no name, so it is 0.
    bodies[0][name_len + 4] ^= 0xFF;  // the digest's first byte
    return bodies;
  };
  const auto renumbered = [](std::vector<Bytes> bodies, std::size_t at) {
    bodies[0][at] = 5;  // part 5 of 1
    return bodies;
  };
  const struct Case {
    const char* name;
    std::string file;
    std::vector<Bytes> bodies;
    std::string line;
  } cases[] = {
      {"a named file whose digest does not match", "anim_speed.json",
       tampered(rules::npcsync::file_bodies("anim_speed.json", "{}", false), 1 + 15),
       "the server's anim_speed.json is refused (its digest does not match); it is not kept"},
      {"a named file of a part past the last", "status_fx.json",
       renumbered(rules::npcsync::file_bodies("status_fx.json", "{}", false), 1 + 14),
       "the server's status_fx.json is refused (part 0 of 1 is missing (parts past the last came instead))"},
      {"a named file its reader does not read", "skill_fx.json",
       rules::npcsync::file_bodies("skill_fx.json", "bad {", false),
       "the server's skill_fx.json does not read (it starts with bad); it is not kept, the one in use stays"},
      {"the NPC file whose digest does not match", "npcs.json",
       tampered(rules::npcsync::data_bodies("{}", false), 0),
       "the server's npcs.json is refused (its digest does not match); it is not kept"},
      {"the NPC file its reader does not read", "npcs.json", rules::npcsync::data_bodies("bad", false),
       "the server's npcs.json does not read (it starts with bad); it is not kept, the one in use stays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture log;
    const bool npcs = c.file == "npcs.json";
    // The NPC file travels under its own sub-operation, 0x02, and the named files share 0x04 with
    // the name inside the body.
    for (const Bytes& b : c.bodies) s.update({frame(0x13, npcs ? 0x02 : 0x04, b)});
    EXPECT_FALSE(fs::exists(npcs ? npcsync::cache_path() : npcsync::file_cache_path(c.file)));
    std::size_t said = 0;
    // The comparison adds 0 or 1, so this counts the lines of one logger. Exactly one is wanted: a
    // second would mean that two layers report the same refusal.
    for (const auto& l : log.lines()) said += l.logger == "ks2.npcsync";
    EXPECT_EQ(said, 1u);
    EXPECT_TRUE(log.contains(c.line, "ks2.npcsync"));
  }
}

TEST_F(ContentSync, NpcFilePartsAreAssembledAndApplied) {
  std::string raw = "[";
  // The multiplication and remainder scatter the numbers so that the text has little repetition
  // and needs more than one part. The largest product is about 317 million, which fits an int.
  for (int i = 0; i < 40000; ++i) raw += std::to_string(i * 7919 % 10007) + ",";
  raw += "0]";
  const auto bodies = rules::npcsync::data_bodies(raw, false);
  // With a single part the loop below would send nothing, and the check that no file exists before
  // the last part would prove nothing.
  ASSERT_GE(bodies.size(), 2u);
  s.state = State::CHAR_LIST;
  // Sends every part but the last.
  for (std::size_t i = 0; i + 1 < bodies.size(); ++i) s.update({frame(0x13, 0x02, bodies[i])});
  EXPECT_FALSE(fs::exists(npcsync::cache_path()));
  s.update({frame(0x13, 0x02, bodies.back())});
  EXPECT_EQ(core::read_file(npcsync::cache_path()), raw);
  // "Current" saves nothing.
  fs::remove(npcsync::cache_path());
  // The file was removed just before, so its absence afterwards shows that this answer writes
  // nothing, even though it comes for the same content.
  s.update({frame(0x13, 0x02, rules::npcsync::data_bodies(raw, true).front())});
  EXPECT_FALSE(fs::exists(npcsync::cache_path()));
  // The sync ran from start to end while the character list was showing, and it must not move the
  // log-in state.
  EXPECT_EQ(s.state, State::CHAR_LIST);
}

TEST_F(ContentSync, NamedFilesAreAssembledPerNameAndUnservedNamesIgnored) {
  const std::string raw = R"({"fx": [1, 2, 3]})";
  for (const Bytes& b : rules::npcsync::file_bodies("skill_fx.json", raw, false))
    s.update({frame(0x13, 0x04, b)});
  EXPECT_EQ(core::read_file(npcsync::file_cache_path("skill_fx.json")), raw);
  fs::remove(npcsync::file_cache_path("skill_fx.json"));
  for (const Bytes& b : rules::npcsync::file_bodies("skill_fx.json", raw, true))
    s.update({frame(0x13, 0x04, b)});
  EXPECT_FALSE(fs::exists(npcsync::file_cache_path("skill_fx.json")));
  // The assembler for this name stays after its file is complete and is used again for the second
  // answer, so there is one entry and not two.
  EXPECT_EQ(s._file_parts.size(), 1u);
  // A name the sync does not serve: no assembler, nothing saved.
  core::ByteWriter w;
  // The name is 9 bytes long and the rest is a well-formed body, so the name is the one thing that
  // can get this frame ignored. The frame sent after it is empty and has no name to read at all.
  w.u8(9).bytes("notes.txt").bytes(rules::npcsync::data_bodies(raw, false).front());
  s.update({frame(0x13, 0x04, w.take()), frame(0x13, 0x04, Bytes{})});
  EXPECT_EQ(s._file_parts.size(), 1u);
  EXPECT_FALSE(fs::exists(npcsync::file_cache_path("notes.txt")));
}

// ---- Through the transport --------------------------------------------------------------

class LiveSession : public ::testing::Test {
 protected:
  // Runs after the members are built, so KS2_DEVICE_ID is already set when the device state is
  // cleared. TearDown clears it again while the setting still holds, so that nothing carries over
  // to the next test.
  void SetUp() override { device::testing_reset(); }
  void TearDown() override {
    device::testing_reset();
    // One test below sets a language source, which outlives its session unless it is removed here.
    set_language_source(nullptr);
  }
  test::IsolatedUser user;
  ScopedEnv device_{"KS2_DEVICE_ID", "dev-box.7"};
  ScopedEnv tls_{"KS2_TLS", std::nullopt};
};

// Builds the answer to the list request: a count, then 28 bytes for each character, made of the
// id, a 12-byte name and fixed filler values. Two characters give 4 + 2 * 28 = 60 bytes, and an
// empty list is the count alone.
Bytes char_list(const std::vector<std::pair<std::uint32_t, std::string>>& chars) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(chars.size()));
  for (const auto& [id, name] : chars) {
    w.u32(id).fixed_str(name, 12).zeros(3).u8(1).u8(0).u16(12).u8(0).u8(3).u8(0).u8(0).u8(0);
  }
  return w.take();
}

TEST_F(LiveSession, HelloThenEchoAwaitsTheLogIn) {
  test::SessionHarness h;
  h.server.add(test::hello_script());
  ASSERT_TRUE(h.connect());
  EXPECT_EQ(h.session.state, State::HANDSHAKING);
  ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
  EXPECT_THAT(h.session.log, ElementsAre("handshaking\u2026", "enter your account"));
  const auto sent = h.sent();
  ASSERT_EQ(sent.size(), 1u);
  // The constructor takes the two numbers in the reverse of the order that the log and key() use:
  // this is the frame the log writes as 0x00/0x02.
  EXPECT_EQ(sent[0], QKFrame(SERVER_ACK, 0x02, 0x00, Bytes{0x01, 0x00, 0x31, 0x00}));
  EXPECT_THAT(h.server.failures(), IsEmpty());
}

TEST_F(LiveSession, PasswordLogInRoadToTheCharacterList) {
  test::SessionHarness h;
  const Bytes list = char_list({{11, "Ann"}, {12, "Ben"}});
  h.server.add(test::hello_script()
                   .expect([](const QKFrame& f) {
                     EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x03}));
                     EXPECT_EQ(f.ack, SERVER_ACK);
                     // Each field is a length byte and its text. The literals are split because a
                     // hex escape runs on as long as hex digits follow: "\x05Alice" would take the
                     // A into the number. The name is sent trimmed with its capital kept, and the
                     // space inside the password stays.
                     const std::string want = std::string(
                                                  "\x05"
                                                  "Alice"
                                                  "\x06"
                                                  "s3cr t") +
                                              "\x08"
                                              "1.3.20.1" +
                                              "\x02"
                                              "en" +
                                              "\x09"
                                              "dev-box.7";
                     EXPECT_EQ(std::string(f.body.begin(), f.body.end()), want);
                   })
                   .send_frame(0x10, 0x04, test::auth_ack(0))
                   .expect([](const QKFrame& f) {
                     EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x02}, std::uint16_t{0x00}));
                     // The identity comes from the lower-cased name, although the credentials
                     // frame carried "Alice" as it was typed.
                     const Identity id = derive_identity("alice");
                     EXPECT_EQ(f.body, Bytes(id.begin(), id.end()));
                   })
                   .send_frame(0x02, 0x01)
                   .expect_frame(0x03, 0x07)
                   .expect_frame(0x13, 0x01)
                   .expect_frame(0x13, 0x03)
                   .expect_frame(0x13, 0x03)
                   .expect_frame(0x13, 0x03)
                   .expect_frame(0x13, 0x03)
                   .send_frame(0x03, 0x07, list));
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
  h.session.login("  Alice ", "s3cr t");
  // The state changes inside login(), before any answer is pumped, so can_login() already turns a
  // second attempt away.
  EXPECT_EQ(h.session.state, State::AUTHENTICATING);
  EXPECT_FALSE(h.session.can_login());
  ASSERT_TRUE(h.pump_until([&] { return h.session.state == State::CHAR_LIST; }));
  EXPECT_EQ(h.session.account, "Alice");
  EXPECT_EQ(h.session.identity, derive_identity("alice"));
  ASSERT_EQ(h.session.characters.size(), 2u);
  EXPECT_EQ(h.session.characters[1].name, "Ben");
  EXPECT_EQ(h.session.characters[1].id, 12u);
  EXPECT_THAT(h.session.log, ElementsAre("handshaking\u2026", "enter your account", "logging in\u2026",
                                         "logging in\u2026", "loading characters\u2026", "2 character(s)"));
  // The expectations are checked while the script runs, so the list of failures is complete only
  // once the script has ended.
  ASSERT_TRUE(h.server.wait_scripts(1));
  EXPECT_THAT(h.server.failures(), IsEmpty());
  // The offers: the NPC file, then the four named files, with empty digests (sync is off).
  const auto sent = h.sent();
  // Hello, credentials, identity, list request, NPC offer and four file offers make nine. That
  // puts the NPC offer at index 4 and the named files at 5 to 8.
  ASSERT_EQ(sent.size(), 9u);
  EXPECT_TRUE(sent[4].body.empty());
  const char* names[] = {"skill_fx.json", "anim_speed.json", "status_fx.json", "wednesday_questions.json"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sent[5 + i].body, rules::npcsync::have_file_body(names[i], ""));
  // A second answer to the identity frame sends no second list request.
  h.session.update({frame(0x02, 0x01)});
  // Gives an unwanted frame time to go out before the count is taken again; an immediate count
  // could miss it.
  h.pump_for(50ms);
  EXPECT_EQ(h.sent().size(), 9u);
}

TEST_F(LiveSession, TokenLogInOffersTheLanguageOverlaysToo) {
  // Has to be set before the log-in, because the language goes into the credentials frame and
  // decides which overlays are offered.
  set_language_source([] { return "es"; });
  test::SessionHarness h;
  QkScript script = test::hello_script()
                        .expect([](const QKFrame& f) {
                          EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x0d}));
                          const std::string want = std::string(
                                                       "\x03"
                                                       "bob"
                                                       "\x05"
                                                       "tok-1") +
                                                   "\x08"
                                                   "1.3.20.1" +
                                                   "\x02"
                                                   "es" +
                                                   "\x09"
                                                   "dev-box.7";
                          EXPECT_EQ(std::string(f.body.begin(), f.body.end()), want);
                        })
                        .send_frame(0x10, 0x04, test::auth_ack(0))
                        .expect_frame(0x02, 0x00)
                        .send_frame(0x02, 0x01)
                        .expect_frame(0x03, 0x07)
                        .expect_frame(0x13, 0x01);
  const auto overlays = rules::lang::overlay_names("es");
  // The script needs one step per offer: the four named files and then the overlays. Their number
  // comes from the same rules that the session's names are checked against, so a new overlay does
  // not break the test.
  for (std::size_t i = 0; i < 4 + overlays.size(); ++i) script.expect_frame(0x13, 0x03);
  h.server.add(script.send_frame(0x03, 0x07, char_list({})));
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
  h.session.login_with_token("bob", "tok-1");
  EXPECT_TRUE(h.session.token_login);
  ASSERT_TRUE(h.pump_until([&] { return h.session.state == State::CHAR_LIST; }));
  // An empty list is a valid answer and leads to the same state as a full one.
  EXPECT_EQ(h.session.status, "0 character(s)");
  ASSERT_TRUE(h.server.wait_scripts(1));
  EXPECT_THAT(h.server.failures(), IsEmpty());
  const auto sent = h.sent();
  ASSERT_EQ(sent.size(), 9u + overlays.size());
  EXPECT_EQ(sent.back().body, rules::npcsync::have_file_body(overlays.back(), ""));
  // The identity frame alone answered the accepted token log-in: no token request.
  for (const QKFrame& f : sent) EXPECT_NE(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x0e}));
}

TEST_F(LiveSession, TransportErrorIsNotedOnceAndEarlierFramesStillCount) {
  test::SessionHarness h;
  // The account frame goes first and the pause gives it time to arrive before the 16 bytes that
  // are no valid frame break the connection.
  h.server.add(test::hello_script().send_frame(0x10, 0x10, u32s({1})).pause(50ms).send_raw(Bytes(16, 'X')));
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.pump_until([&] { return h.session.state == State::ERROR; }));
  // Pumps on after the error. If each pass noted it anew, the count below would be more than 1.
  h.pump_for(30ms);
  // Set by the frame that came before the broken bytes, so the error did not throw away what had
  // already arrived.
  EXPECT_TRUE(h.session.developer);
  EXPECT_EQ(std::count_if(h.session.log.begin(), h.session.log.end(),
                          [](const std::string& l) { return l.starts_with("connection error: "); }),
            1);
  EXPECT_THAT(h.session.status, StartsWith("connection error: "));
}

TEST_F(LiveSession, FramesJustBeforeACleanCloseAreStillHandled) {
  test::SessionHarness h;
  h.server.add(test::hello_script()
                   .send_frame(0x03, 0xCB, Bytes{1, 0})
                   .send_frame(0x03, 0xCB, Bytes{0, 2, 'n', 'o'})
                   .close());
  ASSERT_TRUE(h.connect());
  // Wait for the close without feeding the session, as a slow pass of the loop would.
  const auto until = std::chrono::steady_clock::now() + 10s;
  // Both ends must be done: the client no longer connected and the server's side closed. The
  // server is asked only once the client is down, for 1 ms at a time, and the 10 second limit
  // turns a hang into a failed check below.
  while ((h.client.connected() || !h.server.wait_closed(1, 1ms)) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_FALSE(h.client.connected());
  ASSERT_FALSE(h.client.error().has_value());
  // This one call has to handle the echo and both rename answers, although the connection is
  // already gone. A pump that gave up on a closed client would lose them.
  h.session.pump();
  EXPECT_EQ(h.session.state, State::AWAITING_LOGIN);
  // The body is a success byte, a text length and the text: {1, 0} is a success without text, and
  // {0, 2, 'n', 'o'} a refusal that says "no".
  EXPECT_THAT(h.session.poll_rename_answers(),
              ElementsAre(RenameAnswer{true, ""}, RenameAnswer{false, "no"}));
  // Only once: the session is not fed again after the close.
  h.session.pump();
  EXPECT_THAT(h.session.poll_rename_answers(), IsEmpty());
  // A request on the closed connection is reported, not thrown.
  EXPECT_NO_THROW(h.session.create_character("Late", 0, 0));
}

}  // namespace
}  // namespace ks2::client::net::session
