#include "client/net/npcsync.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "client/net/qkclient.h"
#include "client/platform/paths.h"
#include "core/files.h"
#include "rules/npcsync.h"
#include "tests/support/qk_server.h"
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

}  // namespace
}  // namespace ks2::client::net::npcsync
