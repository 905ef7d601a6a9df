// What the development server's guild tests share: the stores as the server starts them
// (the development account, its guilds seated with the development character at the head
// of Amberwatch) on a state folder of the test's own, the development character's guild
// requests worked by the request layer's guild desk with their answers mirrored into a client's session, and
// the conversation, Play, fed frames without a socket.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/net/session/consts.h"
#include "proto/requests/quest.h"
#include "rules/common/data_dir.h"
#include "rules/npcgate.h"
#include "rules/quests/definitions.h"
#include "server/accounts/store/world_stores.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/play.h"

namespace ks2::test {

struct GuildRig : ::testing::Test {
  static constexpr std::uint32_t HERO = 1001;
  bool set_aside_damaged = false;

  void SetUp() override {
    before = rules::data_dir::get();
    rules::data_dir::set(world() / "data");
    rules::quests::testing::reset();
    rules::npcgate::testing::reset();
    start();
  }
  void TearDown() override {
    release();
    restore();
  }
  // The stores read and the guilds seated, as a start of the server does (with the
  // operator's option to set a damaged store aside when `set_aside_damaged`).
  void start() {
    devserver::CoreOptions options = test_core(state.path());
    options.set_aside_damaged = set_aside_damaged;
    core = std::make_unique<devserver::ServerCore>(options);
    devserver::open_dev_account(*core);
    server::accounts::place_war_stores(state.path());
    seated = devserver::seat_dev_guilds(*core, devserver::dev_characters(*core).front());
    const auto found = core->call([&] { return core->characters().find_character_by_id(core::Json(HERO)); });
    ASSERT_TRUE(found);
    who = {found->identity, HERO};
    o = std::make_unique<OfflineSession>();
    o->s.my_char_id = HERO;
    started();
  }
  // What a test does at every start, the stores just read.
  virtual void started() {}
  // The server stopped, its stores written.
  void stop() { core.reset(); }
  // The conversation and the stores let go; then the rules' caches and the data folder put
  // back as they were.
  void release() {
    play.reset();
    shared.reset();
    core.reset();
  }
  void restore() {
    rules::quests::testing::reset();
    rules::npcgate::testing::reset();
    rules::data_dir::set(before);
  }
  void feed(const std::vector<devserver::Reply>& replies) {
    for (const devserver::Reply& r : replies) o->feed(r.opcode, r.subop, r.body);
  }
  // A conversation of the development character, entered at a spot of `map`.
  void enter(std::uint32_t map, std::uint32_t x, std::uint32_t y) {
    play.reset();
    ASSERT_TRUE(devserver::place_dev_character(*core, HERO, map, x, y));
    if (!shared) {
      shared =
          std::make_unique<devserver::Shared>(devserver::Shared{w, *core, std::chrono::milliseconds(300)});
    }
    play = std::make_unique<devserver::Play>(*shared);
    enter_dev_character(HERO, [this](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
      send(op, sub, std::move(body));
    });
  }
  std::vector<devserver::Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    return play->handle(frame(op, sub, std::move(body)), devserver::Clock::now());
  }
  void talk(std::int64_t npc) {
    namespace ns = client::net::session;
    send(ns::OP_QUEST, ns::SUB_TALK, proto::requests::talk_body({static_cast<std::uint32_t>(npc)}));
  }

  std::filesystem::path before;
  TempDir state;
  devserver::DevWorld w{world()};
  std::unique_ptr<devserver::ServerCore> core;
  bool seated = false;
  devserver::StoredCharacter who;
  std::unique_ptr<OfflineSession> o;
  std::unique_ptr<devserver::Shared> shared;
  std::unique_ptr<devserver::Play> play;
};

}  // namespace ks2::test
