// A rumour's spreader in play is told of it on the development server: the vote that
// makes the rumour believed, and the hour that ends it unbelieved (the rumour struck from
// the store), each as the rumour list with its code among the spreader's next pushes; a
// believed vanity rumour gives its title at once and is announced to everyone in play.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <vector>

#include "core/json.h"
#include "rules/announcements.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/play.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace rumor = rules::rumors;
using core::Json;
using wire::u32s;

constexpr std::uint32_t TOMLIN = 1002;
constexpr std::uint32_t GOSSIP = 154;  // a listener of the start map
constexpr std::int64_t SCROLL = rumor::SURVIVAL_RUMOR;

struct NewsRig : RestartRig {
  NewsRig() : RestartRig(world()) { start(); }

  // ZarEdir's rumour of `item`, spread `age` seconds ago, and ZarEdir in play (its friend
  // book's pushes are what its connection would be sent next).
  void spread(std::int64_t age, std::int64_t item = SCROLL) {
    const std::string id = identity();
    const auto spread_at = static_cast<std::int64_t>(std::time(nullptr)) - age;
    core->call([&] {
      core->characters().edit(id, ZAREDIR, [&](Json& c) {
        c["rumors"] = Json{
            {std::to_string(item),
             Json{{"spread", spread_at}, {"heard", Json::array()}, {"believers", 0}, {"believed", false}}}};
        return 0;
      });
      if (!core->players().in_play(ZAREDIR)) core->players().enter({.character = ZAREDIR, .name = "ZarEdir"});
    });
  }
  // The codes of the rumour lists waiting for ZarEdir, and the announcements among them
  // (not the week's Guild War called off, told to everyone in play once its registration
  // closed with no guild of this world registered).
  std::vector<std::uint32_t> told() {
    const core::Bytes war_off = devserver::system_line(rules::announcements::line("war_off")).body;
    std::vector<std::uint32_t> codes;
    for (const auto& r : core->call([&] { return core->players().take(ZAREDIR); })) {
      if (r.op == rumor::OP_NPC_DIALOG && r.sub == rumor::SUB_RUMORS)
        codes.push_back(rumor::parse(r.body).first);
      if (r.op == ns::OP_CHAT && r.sub == ns::SUB_CHAT_LINE && r.body != war_off) heard.push_back(r.body);
    }
    return codes;
  }
  // Tomlin, at the listener, believes ZarEdir's rumour of `item`.
  void believe(std::int64_t item = SCROLL) {
    enter_as(TOMLIN, 1, 1140, 1140);
    send(ns::OP_QUEST, ns::SUB_TALK, u32s({GOSSIP}));
    send(rumor::OP_NPC_DIALOG, rumor::SUB_RUMOR_REQUEST,
         rumor::request_body(ZAREDIR, static_cast<std::uint32_t>(item), true, GOSSIP));
  }

  std::vector<core::Bytes> heard;

  WorldTables tables;
};

TEST(DevServerRumorNews, TheSpreaderIsToldWhenItsRumourIsBelievedOrDiesDown) {
  // One believer makes a rumour come true.
  ScopedEnv believers("KS2_RUMOR_BELIEVERS", "1");
  rumor::testing::reset();
  {
    NewsRig rig;
    rig.spread(60);
    EXPECT_TRUE(rig.told().empty()) << "nothing before the vote";
    rig.believe();
    EXPECT_EQ(rig.told(), std::vector<std::uint32_t>{rumor::CODE_BELIEVED});
    EXPECT_EQ(rig.record()["rumors"][std::to_string(SCROLL)]["believed"], true) << "it waits for its claim";
    EXPECT_TRUE(rig.heard.empty());
  }
  {
    // The Casanova rumour: its title is ZarEdir's at once, and the rumour is spent.
    constexpr std::int64_t CASANOVA = 22002;
    NewsRig rig;
    rig.spread(60, CASANOVA);
    rig.believe(CASANOVA);
    EXPECT_EQ(rig.told(), std::vector<std::uint32_t>{rumor::CODE_BELIEVED});
    const Json after = rig.record();
    EXPECT_FALSE(after["rumors"].contains(std::to_string(CASANOVA)));
    EXPECT_EQ(after["titles"], Json::array({rumor::title_of(CASANOVA)}));
    EXPECT_EQ(rig.heard,
              std::vector<core::Bytes>{devserver::system_line(rumor::came_line(CASANOVA, "ZarEdir")).body});
  }
  {
    // An hour old and unbelieved: the next rumour list anyone is sent strikes it.
    NewsRig rig;
    rig.spread(rumor::SPREAD_SECONDS);
    rig.enter_as(TOMLIN, 1, 1140, 1140);
    EXPECT_EQ(rig.told(), std::vector<std::uint32_t>{rumor::CODE_EXPIRED});
    EXPECT_FALSE(rig.record()["rumors"].contains(std::to_string(SCROLL)));
    EXPECT_TRUE(rig.told().empty()) << "told once";
  }
  rumor::testing::reset();
}

}  // namespace
}  // namespace ks2::test
