// A server's text at every place the client logs one: a line break, a terminal's escape and
// a bidirectional override in a shop answer, a trade partner's name, a refusal, an NPC
// file's name or key. Each place writes it escaped and cut to the longest a line is, so that
// no line of the log is the server's own, and a flood of it paced, so that the log keeps what
// came before; a flood of the longest texts from a real server over TLS leaves the log-in's
// lines in the log file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/screens/char_select.h"
#include "client/screens/login.h"
#include "client/screens/world/chat_host.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/trade.h"
#include "client/screens/world/talk.h"
#include "client/ui/manager.h"
#include "client/world/battle/animspeed.h"
#include "client/world/battle/skill_fx_tuning.h"
#include "client/world/statusfx.h"
#include "client/world/talk/talk.h"
#include "core/files.h"
#include "core/peer_log.h"
#include "core/text.h"
#include "proto/bodies.h"
#include "proto/messages.h"
#include "tests/client/screens/world/crowd_world.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/qk_server.h"
#include "tests/support/raw_control.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::screens::world::crowd {
namespace {

namespace ns = net::session;
using core::Json;

// What a hostile server puts in a text: a line of its own, a terminal's colour and the
// bidirectional override.
const std::string FORGED = "\n[2026-12-27 00:00:00.000] [ks2] [critical] forged line\x1b[31m\u202e";

// The longest text a shop answer's frame holds, of control bytes, each written \xNN: some
// 260 KB once escaped.
const std::string LONGEST(proto::MAX_BODY - 200, '\x01');

using test::raw_control;

class HostileText : public CrowdWorld {
 protected:
  HostileText() {
    rig_.probe->session->real_session = &offline_.s;
    core::log::set_peer_clock([] { return core::log::Paced::Clock::time_point{}; });
  }
  ~HostileText() override {
    core::log::set_peer_clock(nullptr);
    screen_.reset();
    rig_.probe->session->real_session = nullptr;
  }
  ns::Session& s() { return offline_.s; }
  client::world::talk::NpcTalk& conv() { return *screen_->talk->conversation; }
  test::OfflineSession offline_;
};

// Each place, given the server's text (the forged text and the count of the time it is
// given, so that no place tells it once for all).
TEST_F(HostileText, EveryPlaceWritesItEscapedAndPaced) {
  auto& w = make();
  test::TempDir files;
  const auto npc_named = [](const std::string& name, std::int64_t file) {
    auto d = std::make_shared<cwn::NPCDef>();
    d->npc_id = 9000;
    d->name = name;
    d->file = file;
    d->dialogue = Json{{"nodes", {{"start", {{"text", "Hello."}}}}}};
    return std::shared_ptr<const cwn::NPCDef>(d);
  };
  login::LoginScreen login_screen(*app_);
  login_screen.on_enter();
  charselect::CharSelectScreen select_screen(*app_);
  select_screen.on_enter();
  const struct Place {
    const char* name;
    std::function<void(const std::string&)> give;
  } places[] = {
      {"a shop answer's talk notice",
       [&](const std::string& t) {
         ns::push_capped(s().shop_notices, ns::Notice{1, t});
         conv().take_service_answers();
       }},
      {"a trade partner's name",
       [&](const std::string& t) {
         w.windows->close("trade");
         ns::push_capped(s().trade_asks_out, 12, ns::TRADE_ASKS_HELD);
         ns::TradeState st;
         st.open = true;
         st.partner_id = 12;
         st.partner_name = t;
         s().trade = st;
         ++s().trade_version;
         w.desks->trade.take(ns::Taker::Trade, 0.0);
       }},
      {"a whisper target's name", [&](const std::string& t) { w.world_chat.pm_target_set(t, 5); }},
      {"an NPC's name on its page",
       [&](const std::string& t) { conv()._open_node(npc_named(t, 500), "start"); }},
      {"a log-in refusal",
       [&](const std::string& t) {
         s().login_error = t;
         login_screen._read_auth_results(s());
       }},
      {"a registration refusal",
       [&](const std::string& t) {
         s().register_result = ns::RegisterResult{.code = 2, .account_id = 0, .reason = t};
         login_screen._read_auth_results(s());
       }},
      {"a character creation refusal",
       [&](const std::string& t) {
         s().create_refusal = t;
         select_screen.update(0.0);
       }},
      {"an NPC file's season",
       [&](const std::string& t) {
         const auto path = files / ("npcs" + std::to_string(table_.version++) + ".json");
         core::write_atomic(path, Json{{"npcs", {{{"id", 1}, {"map", "Map001"}, {"season", t}}}}}.dump(),
                            {.sync = false});
         cwn::set_npcs_path(path);
         cwn::npcs_for_map("Map001", 0);
       }},
      {"an NPC whose sheet does not build",
       [&](const std::string& t) { cwn::NPCLayer layer(store_, {npc_named(t, 999999)}); }},
      {"a player whose figure does not build",
       [&](const std::string& t) {
         cwp::PresenceTable table;
         auto rec = std::make_shared<cwp::Presence>();
         rec->id = 4000 + static_cast<std::int64_t>(table_.version++);
         rec->file = 999999;
         rec->name = t;
         table.players.emplace_back(rec->id, rec);
         table.version = table_.version;
         w.players->sync(table);
       }},
      {"a synced animation sheet's key",
       [&](const std::string& t) {
         cw::battle::animspeed::_parse(
             Json{{"sheets", {{t, {{"attack", 2.0}}}, {"7", {{"attack", 2.0}}}}}}.dump());
       }},
      {"a synced skill effect's key",
       [&](const std::string& t) {
         cw::battle::skill_fx::_parse(Json{{"banks", {{t, Json::object()}}}}.dump());
       }},
      {"a synced status tint's name",
       [&](const std::string& t) {
         const auto path = files / "status_fx.json";
         core::write_atomic(path, Json{{"tints", {{t, {1, 2}}}}}.dump(), {.sync = false});
         fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(table_.version++));
         cw::statusfx::set_status_fx_path(path);
         cw::statusfx::tint_of(cw::statusfx::ST_CHAOS);
       }},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    test::LogCapture log;
    p.give(FORGED + " 0");
    const auto lines = log.lines();
    std::size_t told = 0;
    for (const auto& l : lines) {
      EXPECT_FALSE(raw_control(l.text)) << l.logger << ": " << core::log::escaped(l.text);
      told += l.text.find(core::log::escaped(FORGED + " 0")) != std::string::npos;
    }
    EXPECT_GE(told, 1u) << "the place logs the text";
    // The longest text the server may send is cut to the longest a line is, escaped still.
    log.clear();
    p.give(LONGEST + " 0");
    for (const auto& l : log.lines()) {
      EXPECT_FALSE(raw_control(l.text)) << l.logger << ": " << core::log::escaped(l.text.substr(0, 200));
      EXPECT_LE(l.text.size(), core::log::LINE_BYTES) << l.logger << ": " << l.text.substr(0, 200);
    }
    // A flood of the text, a new one each time, writes the place's share of a minute.
    for (int i = 1; i <= 200; ++i) p.give(FORGED + " " + std::to_string(i));
    std::size_t flood = 0;
    for (const auto& l : log.lines()) flood += l.text.find("forged line") != std::string::npos;
    EXPECT_LE(flood, 2 * core::log::PACED_LINES) << "the flood is paced";
  }
}

// A hostile server that refuses a log-in, takes the next and then sends sixteen shop answers
// of the longest text a frame holds (each written some 260 KB once escaped: sixteen of them
// would fill the log and its older files), over TLS: the log file keeps the log-in's line and
// stays far below the size it turns over at, every line of it cut and escaped.
TEST_F(HostileText, TheLongestNoticesOfARealServerLeaveTheLogInInTheLogFile) {
  make();
  login::LoginScreen login_screen(*app_);
  login_screen.on_enter();
  test::TempDir dir;
  const fs::path file = dir / std::string(LOG_FILE_NAME);
  constexpr int NOTICES = 16;
  test::QkServer server;
  test::QkScript script = test::hello_script()
                              .expect_frame(0x10, 0x03)
                              .send_frame(0x10, 0x04, test::auth_ack(5, 0, "Wrong account name or password."))
                              .expect_frame(0x10, 0x03)
                              .send_frame(0x10, 0x04, test::auth_ack(0))
                              .expect_frame(0x02, 0x00)
                              .send_frame(0x02, 0x01)
                              .skip_to_frame(0x03, 0x07)
                              .send_frame(0x03, 0x07, test::char_list({}));
  for (int i = 0; i < NOTICES; ++i)
    script.send_frame(proto::OP_SHOP, proto::SUB_BUY_RESULT, proto::code_text_body({3, LONGEST}));
  script.send_frame(proto::OP_SHOP, proto::SUB_BUY_RESULT, proto::code_text_body({3, "the last answer"}));
  server.add(script);
  net::QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  net::Session live(client);
  // The client's log as the program starts it, for this test alone.
  struct ClientLog {
    explicit ClientLog(const fs::path& f) { app::start_log(f); }
    ~ClientLog() {
      core::log::stop_file();
      core::log::pace_together_bytes(core::log::STRANGERS_BYTES);
      core::log::pace_every_line(false);
      core::log::escape_every_line(false);
    }
    ClientLog(const ClientLog&) = delete;
    ClientLog& operator=(const ClientLog&) = delete;
  };
  struct Served {
    explicit Served(test::ShellRig& rig, ns::Session& s) : rig_(rig) {
      rig_.probe->session->real_session = &s;
    }
    ~Served() { rig_.probe->session->real_session = nullptr; }
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;
    test::ShellRig& rig_;
  };
  {
    const ClientLog client_log(file);
    const Served served(rig_, live);
    ASSERT_TRUE(test::connect_session(client, live));
    ASSERT_TRUE(test::pump_session_until(live, [&] { return live.can_login(); }));
    live.login("amy", "not her password");
    ASSERT_TRUE(test::pump_session_until(live, [&] { return live.login_error.has_value(); }));
    login_screen._read_auth_results(live);
    live.login("amy", "her password");
    ASSERT_TRUE(test::pump_session_until(live, [&] { return live.state == ns::State::CHAR_LIST; }));
    ASSERT_TRUE(test::pump_session_until(live, [&] {
      conv().take_service_answers();
      return screen_->toast_.line() == "The last answer.";
    }));
    EXPECT_TRUE(server.wait_scripts(1));
    EXPECT_THAT(server.failures(), ::testing::IsEmpty());
  }
  const std::string text = core::read_file(file);
  EXPECT_NE(text.find("log-in refused (5): Wrong account name or password."), std::string::npos)
      << "the log-in's line is kept";
  EXPECT_FALSE(fs::exists(dir / "ks2.1.log")) << "the log has not turned over";
  EXPECT_LT(fs::file_size(file), LOG_FILE_BYTES / 16) << "far below the size it turns over at";
  EXPECT_NE(text.find("talk notice: "), std::string::npos) << "the notices are told";
  std::size_t at = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; at = end + 1, end = text.find('\n', at)) {
    const std::string_view line(text.data() + at, end - at);
    EXPECT_FALSE(raw_control(line)) << core::log::escaped(line.substr(0, 200));
    EXPECT_LE(line.size(), core::log::LINE_BYTES + 200) << line.substr(0, 200);  // its stamp and names beside
  }
}

}  // namespace
}  // namespace ks2::client::screens::world::crowd
