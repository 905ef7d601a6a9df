#include "client/net/npcsync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "client/net/device.h"
#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/net/session/seams.h"
#include "client/platform/paths.h"
#include "core/files.h"
#include "rules/lang/lang.h"
#include "rules/npcsync.h"
#include "tests/support/qk_server.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::net::npcsync {
namespace {

using test::ScopedEnv;
using test::TempDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

class SyncStore : public ::testing::Test {
 protected:
  void SetUp() override {
    paths::testing::set({.player_build = false, .repo = tmp_.path()});
    set_scope_source([this] { return scope_; });
    Readers r;
    r.npcs_path = [this] { return npcs_path_; };
    r.set_npcs_path = [this](const fs::path& p) {
      npcs_path_ = p;
      ++npc_cache_drops_;
    };
    // Each reader's check refuses what starts with "bad"; the rest reads.
    const auto check = [](std::string_view bytes) -> std::optional<std::string> {
      if (bytes.starts_with("bad")) return "it starts with bad";
      return std::nullopt;
    };
    r.npcs_trouble = check;
    for (auto name : rules::npcsync::FILES) {
      r.files.emplace(
          std::string(name),
          Readers::File{.use = [this, name](const fs::path& p) { pointed_.emplace_back(name, p); },
                        .trouble = check});
    }
    r.use_overlay = [this](std::string_view source, const fs::path& p) { overlays_.emplace_back(source, p); };
    r.overlay_trouble = check;
    set_readers(std::move(r));
  }
  void TearDown() override {
    set_readers({});
    set_scope_source(nullptr);
    session::set_language_source(nullptr);
    paths::testing::reset();
  }
  fs::path user() const { return tmp_ / "data"; }

  TempDir tmp_;
  ScopedEnv sync_{"KS2_NPC_SYNC", "1"};
  std::string scope_;
  fs::path npcs_path_ = "install/data/npcs.json";
  int npc_cache_drops_ = 0;
  std::vector<std::pair<std::string, fs::path>> pointed_;
  std::vector<std::pair<std::string, fs::path>> overlays_;
};

TEST_F(SyncStore, HeldCopiesAreNamedByScope) {
  EXPECT_EQ(cache_path(), user() / "npcs_local.json");
  scope_ = "alpha";
  EXPECT_EQ(cache_path(), user() / "npcs_alpha.json");
  EXPECT_EQ(file_cache_path("skill_fx.json"), user() / "skill_fx_alpha.json");
  EXPECT_EQ(file_cache_path("lang/es/npcs.json"), user() / "lang_es_npcs_alpha.json");
  EXPECT_EQ(file_cache_path("notes.txt"), user() / "notes.txt_alpha.json");
  // Nothing in a name or a scope can leave the user folder.
  EXPECT_EQ(file_cache_path("../../etc/passwd.json"), user() / ".._.._etc_passwd_alpha.json");
  scope_ = "../x\\y";
  EXPECT_EQ(cache_path(), user() / "npcs_.._x_y.json");
  EXPECT_EQ(cache_path().parent_path(), user());
}

TEST_F(SyncStore, ApplySavesAndRepointsTheNpcReaderOnce) {
  scope_ = "alpha";
  apply("{\"npcs\": 1}");
  EXPECT_EQ(core::read_file(user() / "npcs_alpha.json"), "{\"npcs\": 1}");
  EXPECT_EQ(npcs_path_, user() / "npcs_alpha.json");
  EXPECT_EQ(npc_cache_drops_, 1);
  apply("{\"npcs\": 2}");  // same path: the reader finds the newer file by its time
  EXPECT_EQ(core::read_file(user() / "npcs_alpha.json"), "{\"npcs\": 2}");
  EXPECT_EQ(npc_cache_drops_, 1);
  // No temporary file is left beside the copy.
  int files = 0;
  for (const auto& e : fs::directory_iterator(user())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(SyncStore, HeldDigestPutsTheCopyInUse) {
  EXPECT_EQ(held_digest(), "");  // no copy held
  EXPECT_EQ(npc_cache_drops_, 0);
  EXPECT_EQ(npcs_path_, fs::path("install/data/npcs.json"));
  core::write_atomic(user() / "npcs_local.json", "held");
  EXPECT_EQ(held_digest(), rules::npcsync::digest("held"));
  EXPECT_EQ(npcs_path_, user() / "npcs_local.json");

  core::write_atomic(user() / "status_fx_local.json", "fx");
  EXPECT_EQ(held_file_digest("status_fx.json"), rules::npcsync::digest("fx"));
  EXPECT_EQ(held_file_digest("anim_speed.json"), "");
  EXPECT_EQ(held_file_digest("items.json"), "");
  EXPECT_THAT(pointed_, ElementsAre(Pair("status_fx.json", user() / "status_fx_local.json")));
}

TEST_F(SyncStore, NamedFilesAndOverlaysReachTheirReaders) {
  session::set_language_source([] { return "zh"; });
  apply_file("wednesday_questions.json", "[]");
  apply_file("lang/zh/titles.json", "{}");
  apply_file("items.json", "nope");  // not served
  apply_file("lang/en/npcs.json", "nope");
  EXPECT_THAT(pointed_,
              ElementsAre(Pair("wednesday_questions.json", user() / "wednesday_questions_local.json")));
  EXPECT_THAT(overlays_, ElementsAre(Pair("titles", user() / "lang_zh_titles_local.json")));
  EXPECT_FALSE(fs::exists(user() / "items_local.json"));
  EXPECT_FALSE(fs::exists(user() / "lang_en_npcs_local.json"));
}

// Every synced kind alike: a copy its reader's check refuses is never kept over the one in
// use nor put in use, and says so in one line; a held copy it refuses is neither used nor
// offered.
TEST_F(SyncStore, ACopyItsCheckRefusesIsNeverKeptNorUsedOfEveryKind) {
  session::set_language_source([] { return "es"; });
  std::vector<std::string> names{"npcs.json"};
  for (auto name : rules::npcsync::FILES) names.emplace_back(name);
  names.emplace_back("lang/es/npcs.json");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const bool npcs = name == "npcs.json";
    const fs::path held = npcs ? cache_path() : file_cache_path(name);
    const auto send = [&](std::string_view raw) { npcs ? apply(raw) : apply_file(name, raw); };
    const auto offer = [&] { return npcs ? held_digest() : held_file_digest(name); };
    const auto uses = [&] { return npc_cache_drops_ + pointed_.size() + overlays_.size(); };
    send("{}");
    ASSERT_EQ(core::read_file(held), "{}");
    const std::size_t used = uses();
    test::LogCapture log;
    send("bad {");
    EXPECT_EQ(core::read_file(held), "{}") << "the good copy stays";
    EXPECT_EQ(uses(), used);
    EXPECT_TRUE(log.contains("the server's " + name + " does not read (it starts with bad); it is not kept",
                             "ks2.npcsync"));
    EXPECT_EQ(log.lines().size(), 1u);
    core::write_atomic(held, "bad held");
    EXPECT_EQ(offer(), "");
    EXPECT_EQ(uses(), used);
    EXPECT_TRUE(log.contains("the held copy " + held.filename().string() + " does not read", "ks2.npcsync"));
  }
}

// A served name no check of this program reads is never kept.
TEST_F(SyncStore, ANameNoCheckReadsIsNeverKept) {
  session::set_language_source([] { return "es"; });
  Readers r;
  r.files.emplace(
      "anim_speed.json",
      Readers::File{.use = [this](const fs::path& p) { pointed_.emplace_back("anim_speed.json", p); },
                    .trouble = nullptr});
  set_readers(std::move(r));
  test::LogCapture log;
  apply_file("anim_speed.json", "{}");
  apply("{}");
  apply_file("lang/es/npcs.json", "{}");
  EXPECT_FALSE(fs::exists(file_cache_path("anim_speed.json")));
  EXPECT_FALSE(fs::exists(cache_path()));
  EXPECT_FALSE(fs::exists(file_cache_path("lang/es/npcs.json")));
  EXPECT_THAT(pointed_, IsEmpty());
  EXPECT_TRUE(log.contains("the server's anim_speed.json does not read (no reader of this program checks it)",
                           "ks2.npcsync"));
}

TEST_F(SyncStore, OffInADevelopmentRunWithoutTheSwitch) {
  core::write_atomic(user() / "npcs_local.json", "held");
  for (const std::optional<std::string>& v :
       {std::optional<std::string>(), std::optional<std::string>("yes")}) {
    ScopedEnv off("KS2_NPC_SYNC", v);
    EXPECT_FALSE(enabled());
    EXPECT_EQ(held_digest(), "");
    apply("new");
    apply_file("skill_fx.json", "new");
  }
  EXPECT_EQ(core::read_file(user() / "npcs_local.json"), "held");
  EXPECT_FALSE(fs::exists(user() / "skill_fx_local.json"));
  EXPECT_EQ(npc_cache_drops_, 0);
  EXPECT_THAT(pointed_, IsEmpty());
}

TEST_F(SyncStore, AFailedSaveIsLoggedAndChangesNothing) {
  // A folder where the held copy should be: the move into place fails, even for root.
  fs::create_directories(user() / "npcs_local.json" / "inside");
  fs::create_directories(user() / "skill_fx_local.json" / "inside");
  test::LogCapture log;
  apply("data");
  apply_file("skill_fx.json", "data");
  EXPECT_TRUE(log.contains("could not save the server's npcs.json: ", "ks2.npcsync"));
  EXPECT_TRUE(log.contains("could not save the server's skill_fx.json: ", "ks2.npcsync"));
  EXPECT_EQ(npcs_path_, fs::path("install/data/npcs.json"));
  EXPECT_EQ(npc_cache_drops_, 0);
  EXPECT_THAT(pointed_, IsEmpty());
  // A held copy that cannot be read gives the empty digest and leaves the reader alone.
  EXPECT_EQ(held_digest(), "");
  EXPECT_EQ(npc_cache_drops_, 0);
}

TEST_F(SyncStore, SuccessIsLoggedWithTheSize) {
  test::LogCapture log;
  apply("12345");
  apply_file("anim_speed.json", "123");
  EXPECT_TRUE(log.contains("using the server's npcs.json (5 bytes)", "ks2.npcsync"));
  EXPECT_TRUE(log.contains("using the server's anim_speed.json (3 bytes)", "ks2.npcsync"));
}

TEST_F(SyncStore, FilesFromARealServerAreAssembledCheckedAndStored) {
  namespace wire = rules::npcsync;
  std::string npcs = "{\"npcs\": [";
  for (int i = 0; i < 20000; ++i) npcs += "{\"id\": " + std::to_string(i * 7919 % 100003) + "},";
  npcs += "{}]}";
  const std::string fx = "{\"fx\": true}";
  test::QkScript script;
  for (const auto& body : wire::data_bodies(npcs, false))
    script.send_frame(wire::OP_CONTENT, wire::SUB_DATA, body);
  // A named file whose parts do not match their digest is never stored.
  auto tampered = wire::file_bodies("status_fx.json", "good", false);
  tampered[0][1 + 14 + 4] ^= 0xFF;
  script.send_frame(wire::OP_CONTENT, wire::SUB_FILE, tampered[0]);
  for (const auto& body : wire::file_bodies("skill_fx.json", fx, false)) {
    script.send_frame(wire::OP_CONTENT, wire::SUB_FILE, body);
  }
  script.send_frame(wire::OP_CONTENT, wire::SUB_FILE, wire::file_bodies("items.json", "x", false)[0]);
  test::QkServer server;
  server.add(std::move(script));

  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  client.connect();
  wire::Assembler npc_parts;
  std::map<std::string, wire::Assembler> file_parts;
  const auto npc_frames = wire::data_bodies(npcs, false).size();
  std::size_t seen = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen < npc_frames + 3 && std::chrono::steady_clock::now() < until) {
    for (const QKFrame& f : client.poll()) {
      ++seen;
      if (f.key() == std::make_pair(wire::OP_CONTENT, wire::SUB_DATA)) {
        if (auto r = npc_parts.feed(f.body); r && r->kind == wire::Assembler::Result::Kind::File)
          apply(r->value);
      } else if (f.key() == std::make_pair(wire::OP_CONTENT, wire::SUB_FILE)) {
        auto [name, data] = wire::split_file(f.body);
        if (name.empty()) continue;
        if (auto r = file_parts[name].feed(data); r && r->kind == wire::Assembler::Result::Kind::File) {
          apply_file(name, r->value);
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(npc_frames, 1u);
  EXPECT_EQ(seen, npc_frames + 3);
  EXPECT_EQ(core::read_file(cache_path()), npcs);
  EXPECT_EQ(core::read_file(file_cache_path("skill_fx.json")), fx);
  EXPECT_FALSE(fs::exists(file_cache_path("status_fx.json")));
  EXPECT_FALSE(file_parts.contains("items.json"));
  EXPECT_EQ(held_digest(), wire::digest(npcs));
}

// An overlay of a language the player does not use is never written, nor put in use, nor
// offered; the named files are kept whatever the language.
TEST_F(SyncStore, OnlyThePlayersOwnLanguageIsKept) {
  const struct Case {
    const char* language;
    const char* name;
    bool kept;
  } cases[] = {
      {"en", "lang/es/npcs.json", false},  {"en", "lang/zh/items.json", false},
      {"es", "lang/zh/items.json", false}, {"es", "lang/es/npcs.json", true},
      {"zh", "lang/zh/items.json", true},  {"en", "skill_fx.json", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.name);
    session::set_language_source([&] { return std::string(c.language); });
    overlays_.clear();
    pointed_.clear();
    test::LogCapture log;
    EXPECT_EQ(wanted(c.name), c.kept);
    EXPECT_EQ(apply_file(c.name, "{}"), std::nullopt);
    EXPECT_EQ(fs::exists(file_cache_path(c.name)), c.kept);
    EXPECT_EQ(overlays_.size() + pointed_.size(), c.kept ? 1u : 0u);
    if (!c.kept) {
      EXPECT_TRUE(log.contains("the server's " + std::string(c.name) +
                                   " is refused (it is an overlay of a language this client does not use)",
                               "ks2.npcsync"));
      core::write_atomic(file_cache_path(c.name), "{}");  // an earlier run's copy
      EXPECT_EQ(held_file_digest(c.name), "");
      EXPECT_EQ(overlays_.size(), 0u);
    }
    fs::remove(file_cache_path(c.name));
  }
}

// Only plain files go: a link of a copy's name (and what it points at, out of the folder)
// and a folder of that name stay, and the log says so; they still count.
TEST_F(SyncStore, ALinkOrAFolderOfAnotherLanguagesNameStays) {
  session::set_language_source([] { return std::string("en"); });
  const fs::path outside = tmp_ / "outside.json";
  core::write_atomic(outside, "{}");
  fs::create_directories(user());
  fs::create_symlink(outside, file_cache_path("lang/zh/npcs.json"));
  fs::create_directories(file_cache_path("lang/es/items.json"));
  test::LogCapture log;
  drop_other_languages();
  EXPECT_TRUE(fs::is_symlink(file_cache_path("lang/zh/npcs.json")));
  EXPECT_EQ(core::try_read_file(outside), "{}");
  EXPECT_TRUE(fs::is_directory(file_cache_path("lang/es/items.json")));
  EXPECT_EQ(held_bytes(), 2u);
  EXPECT_TRUE(
      log.contains("left lang_zh_npcs_local.json of the server's lang/zh/npcs.json: it is not a plain "
                   "file this client wrote; its 2 bytes still count for this server",
                   "ks2.npcsync"));
  EXPECT_TRUE(
      log.contains("left lang_es_items_local.json of the server's lang/es/items.json", "ks2.npcsync"));
  EXPECT_FALSE(log.contains("removed ", "ks2.npcsync"));
}

// What a server keeps is counted from the disk, every kind and every language together: a
// copy that replaces another counts only what it adds, and a file past the bound is not kept
// and leaves a line for the log and one for the player.
TEST_F(SyncStore, AllOfAServersCopiesStayWithinOneBound) {
  scope_ = "alpha";
  core::write_atomic(file_cache_path("lang/zh/ui.json"), std::string(MAX_HELD / 2, ' '));
  apply("{}");
  EXPECT_EQ(held_bytes(), MAX_HELD / 2 + 2);
  // Up to the bound exactly: kept.
  EXPECT_EQ(apply_file("skill_fx.json", std::string(MAX_HELD / 2 - 4, ' ')), std::nullopt);
  EXPECT_EQ(held_bytes(), MAX_HELD - 2);
  // A newer copy in the place of one held counts only what it adds.
  EXPECT_EQ(apply_file("skill_fx.json", std::string(MAX_HELD / 2 - 2, ' ')), std::nullopt);
  EXPECT_EQ(held_bytes(), MAX_HELD);
  test::LogCapture log;
  const auto line = apply_file("anim_speed.json", "{}");
  ASSERT_TRUE(line);
  EXPECT_FALSE(fs::exists(file_cache_path("anim_speed.json")));
  EXPECT_THAT(*line, ::testing::HasSubstr("Remove the files ending in _alpha.json from " + user().string()));
  EXPECT_TRUE(
      log.contains("the server's anim_speed.json (2 bytes) is not kept: this server's copies would take " +
                       std::to_string(MAX_HELD + 2) + " bytes, past the " + std::to_string(MAX_HELD),
                   "ks2.npcsync"));
  // Another server's copies are its own.
  scope_ = "beta";
  EXPECT_EQ(held_bytes(), 0u);
  EXPECT_EQ(apply_file("anim_speed.json", "{}"), std::nullopt);
}

// ---- Through a server over TLS --------------------------------------------------------

// The whole road: a scripted server logs the session in, takes its offers and sends files;
// the session assembles them and the store keeps them or not.
class SyncedLogIn : public SyncStore {
 protected:
  void SetUp() override {
    SyncStore::SetUp();
    device::testing_reset();
  }
  void TearDown() override {
    device::testing_reset();
    SyncStore::TearDown();
  }
  using Sent = std::vector<std::pair<std::string, std::string>>;  // (name, file) in order

  // One log-in in `language`: the server answers the offers with `files` (as wholes, never
  // as current); what the player's chat shows after it.
  std::vector<std::string> log_in(const std::string& language, const Sent& files) {
    session::set_language_source([language] { return language; });
    test::SessionHarness h;
    test::QkScript script = test::hello_script()
                                .expect_frame(0x10, 0x03)
                                .send_frame(0x10, 0x04, test::auth_ack(0))
                                .expect_frame(0x02, 0x00)
                                .send_frame(0x02, 0x01)
                                .expect_frame(0x03, 0x07)
                                .expect_frame(rules::npcsync::OP_CONTENT, rules::npcsync::SUB_HAVE);
    const std::size_t offers = rules::npcsync::FILES.size() + rules::lang::overlay_names(language).size();
    for (std::size_t i = 0; i < offers; ++i)
      script.expect_frame(rules::npcsync::OP_CONTENT, rules::npcsync::SUB_HAVE_FILE);
    for (const auto& [name, raw] : files) {
      for (core::Bytes& b : rules::npcsync::file_bodies(name, raw, false))
        script.send_frame(rules::npcsync::OP_CONTENT, rules::npcsync::SUB_FILE, std::move(b));
    }
    h.server.add(script.send_frame(0x03, 0x07, test::char_list({})));
    EXPECT_TRUE(h.connect());
    EXPECT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
    h.session.login("alice", "pw");
    // The list comes after the files: once it is in, every file has been handled.
    EXPECT_TRUE(h.pump_until([&] { return h.session.state == session::State::CHAR_LIST; }));
    EXPECT_TRUE(h.server.wait_scripts(1));
    EXPECT_THAT(h.server.failures(), IsEmpty());
    EXPECT_TRUE(h.session._file_parts.size() <= files.size());
    std::vector<std::string> shown;
    for (const auto& l : h.session.chat_lines) shown.push_back(l.text);
    return shown;
  }

  ScopedEnv device_{"KS2_DEVICE_ID", "dev-box.7"};
  ScopedEnv tls_{"KS2_TLS", std::nullopt};
};

TEST_F(SyncedLogIn, WhatOneServerKeepsOnTheDiskIsBounded) {
  const std::string big(MAX_HELD / 2 + (4u << 20), ' ');     // two of them pass the bound
  const std::string bigger(MAX_HELD / 2 + (6u << 20), ' ');  // in the place of `big`
  const std::string small = "{}";
  const struct Case {
    const char* name;
    const char* language;
    std::vector<Sent> log_ins;
    std::vector<std::string> kept;    // held copies after the last log-in
    std::vector<std::string> absent;  // names never written
    bool told;                        // the player is told, in the last log-in
    // Files in the user folder before the first log-in (its name there, its bytes), and
    // those of them gone after the last; the others stay as they were.
    std::vector<std::pair<std::string, std::string>> before = {};
    std::vector<std::string> removed = {};
  } cases[] = {
      {"a language not used: nothing written",
       "en",
       {{{"lang/es/npcs.json", small}, {"lang/zh/items.json", small}, {"lang/es/npcs.json", small}}},
       {},
       {"lang/es/npcs.json", "lang/zh/items.json"},
       false},
      {"the bound reached in one log-in: refused with a line",
       "es",
       {{{"skill_fx.json", big},
         {"lang/es/items.json", big},
         {"anim_speed.json", big},
         {"status_fx.json", small}}},
       {"skill_fx.json", "status_fx.json"},
       {"lang/es/items.json", "anim_speed.json"},
       true},
      {"the bound reached across two log-ins: held",
       "es",
       {{{"skill_fx.json", big}}, {{"anim_speed.json", big}}},
       {"skill_fx.json"},
       {"anim_speed.json"},
       true},
      {"a newer copy in the place of the one held: kept",
       "es",
       {{{"skill_fx.json", big}}, {{"skill_fx.json", bigger}}},
       {"skill_fx.json"},
       {},
       false},
      {"the player's own language within the bound: kept",
       "es",
       {{{"lang/es/npcs.json", small}, {"lang/es/items.json", big}, {"skill_fx.json", small}}},
       {"lang/es/npcs.json", "lang/es/items.json", "skill_fx.json"},
       {},
       false},
      {"an earlier run's copies of another language: removed at the log-in, before the bound",
       "es",
       {{{"lang/es/npcs.json", small}, {"skill_fx.json", big}}},
       {"lang/es/npcs.json", "skill_fx.json"},
       {},
       false,
       {{"lang_zh_ui_local.json", std::string(MAX_HELD, ' ')},
        {"lang_zh_items_local.json", small},
        {"lang_es_ui_local.json", small},      // the player's own: kept
        {"lang_zh_ui_beta.json", small},       // another server's
        {"lang/zh/ui.json", small},            // the program's own overlay
        {"npcs.json", small},                  // the program's own table
        {"lang_zh_ui_local.json.old", small},  // the player's own file
        {"notes.txt", "mine"}},
       {"lang_zh_ui_local.json", "lang_zh_items_local.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(user());
    overlays_.clear();
    for (const auto& [file, raw] : c.before) core::write_atomic(user() / file, raw);
    test::LogCapture log;
    std::vector<std::string> shown;
    for (const Sent& files : c.log_ins) shown = log_in(c.language, files);
    for (const auto& [file, raw] : c.before) {
      const bool gone = std::ranges::find(c.removed, file) != c.removed.end();
      EXPECT_EQ(core::try_read_file(user() / file), gone ? std::nullopt : std::optional(raw)) << file;
    }
    EXPECT_EQ(log.contains("removed " + std::to_string(c.removed.size()) +
                               " of the server's overlay copies (" + std::to_string(MAX_HELD + small.size()) +
                               " bytes): they are of a language this client does not use",
                           "ks2.npcsync"),
              !c.removed.empty());
    for (const std::string& name : c.kept) {
      EXPECT_TRUE(fs::exists(file_cache_path(name))) << name;
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(file_cache_path(name))) << name;
    EXPECT_LE(held_bytes(), MAX_HELD);
    const auto told = std::ranges::count_if(shown, [](const std::string& l) {
      return l.starts_with("Not all of the server's files were saved");
    });
    EXPECT_EQ(told, c.told ? 1 : 0) << "one line a log-in, however many files";
    EXPECT_EQ(log.contains("is not kept: this server's copies would take", "ks2.npcsync"), c.told);
    if (std::string(c.language) == "en") {
      EXPECT_THAT(overlays_, IsEmpty());
      const auto said = std::ranges::count_if(log.lines(), [](const auto& l) {
        return l.text.find(
                   "the server's lang/es/npcs.json is refused (it is an overlay of a language this "
                   "client does not use)") != std::string::npos;
      });
      EXPECT_EQ(said, 1) << "once a log-in, however often it comes";
    }
  }
}

}  // namespace
}  // namespace ks2::client::net::npcsync
