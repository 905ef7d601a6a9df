// A server's text at every place the client logs one: a line break, a terminal's escape and
// a bidirectional override in a shop answer, a trade partner's name, a refusal, an NPC
// file's name or key. Each place writes it escaped, so that no line of the log is the
// server's own, and a flood of it paced, so that the log keeps what came before.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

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
#include "tests/client/screens/world/crowd_world.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/raw_control.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::screens::world::crowd {
namespace {

namespace ns = net::session;
using core::Json;

// What a hostile server puts in a text: a line of its own, a terminal's colour and the
// bidirectional override.
const std::string FORGED = "\n[2026-12-27 00:00:00.000] [ks2] [critical] forged line\x1b[31m\u202e";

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
    // A flood of the text, a new one each time, writes the place's share of a minute.
    for (int i = 1; i <= 200; ++i) p.give(FORGED + " " + std::to_string(i));
    std::size_t flood = 0;
    for (const auto& l : log.lines()) flood += l.text.find("forged line") != std::string::npos;
    EXPECT_LE(flood, 2 * core::log::PACED_LINES) << "the flood is paced";
  }
}

}  // namespace
}  // namespace ks2::client::screens::world::crowd
