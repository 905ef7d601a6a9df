// The chat of the players in play on a real character, friend and guild store: who hears a
// line of each channel and who does not (another map, out of Local reach, out of the party
// or guild, out of play), the refusals (no party, no guild, nobody of that name, the System
// channel, a mute with its wait, a line too soon and the flood that mutes), the links read
// off the sender's own bag and pets, the whispers a receiver's block refuses, and a
// moderator's prison sentence stored on the prisoner's record, which a player's slash line
// is not; a moderator's every command line answered to it alone; a line's blinking held to
// its bounds.
#include "server/world/chat.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/chat/mute.h"
#include "rules/events/table.h"
#include "rules/friends/lists.h"
#include "rules/guilds/membership.h"
#include "rules/prison/sentence.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/sentences.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/server/accounts/pet_record.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::world {
namespace {

namespace rc = rules::chat;
namespace fr = rules::friends;
namespace gd = rules::guilds;
namespace sa = server::accounts;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::identity;
using core::Json;

// Ab (CHAR) stands on map 1 at (1000, 1000) in party 9 and guild Oak; Bo beside it (300
// across, 200 down) in the party; Cy on map 1 but 500 across, in the guild; Di on map 2 in
// the party; Ed in the guild, out of play.
constexpr std::int64_t BO = 3, CY = 4, DI = 5, ED = 6;
const std::map<std::int64_t, std::string> NAMES{{CHAR, "Ab"}, {BO, "Bo"}, {CY, "Cy"}, {DI, "Di"}, {ED, "Ed"}};

std::vector<rc::Line> lines(const std::vector<Push>& out) {
  std::vector<rc::Line> got;
  for (const Push& p : out)
    if (p.op == proto::OP_CHAT && p.sub == proto::SUB_CHAT_LINE) got.push_back(*rc::parse_line(p.body));
  return got;
}

std::string system_text(const std::vector<Push>& out) {
  std::string text;
  for (const rc::Line& l : lines(out))
    if (l.channel == rc::SYSTEM) text += (text.empty() ? "" : "|") + l.text;
  return text;
}

struct WorldChat : accounts::test_fixture::BagRig {
  Players players;
  std::unique_ptr<fr::FriendStore> friends;
  std::unique_ptr<gd::GuildStore> guilds;
  rules::rng::Pcg64Source dice{7};
  test::ScopedEnv no_moderators{"KS2_GMS_PATH", (rig.dir / "no-gms.json").string()};

  void SetUp() override {
    BagRig::SetUp();
    rc::testing::reload_settings();
    for (const auto& [id, name] : NAMES)
      if (id != CHAR)
        accounts::create_character(*rig, identity(static_cast<char>('a' + id - CHAR)), name, 0, 0);
    friends =
        std::make_unique<fr::FriendStore>(fr::Settings{.path = rig.dir / "friends.json", .save_delay = 0.0});
    guilds = std::make_unique<gd::GuildStore>(gd::Settings{rig.dir / "guilds.json", 0.0, {.sync = false}});
    const auto made = gd::found(*guilds, {CHAR, "Ab", 100, 1'000'000'000, std::nullopt}, "Oak", dice);
    ASSERT_TRUE(made.ok()) << made.refusal;
    const std::int64_t guild = made.guild->id;
    for (const std::int64_t m : {CY, ED}) {
      ASSERT_TRUE(gd::apply(*guilds, {m, NAMES.at(m), 100, 0, std::nullopt}, guild).ok());
      ASSERT_TRUE(gd::decide(*guilds, {CHAR, "Ab", 100, 0, guild}, m, true).ok());
    }
    for (const std::int64_t m : {CHAR, CY, ED}) record(m)["guild"] = guild;
    players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1000, 1000}, .party = 9});
    players.enter({.character = BO, .name = "Bo", .spot = {1, 1300, 1200}, .party = 9});
    players.enter({.character = CY, .name = "Cy", .spot = {1, 1500, 1000}});
    players.enter({.character = DI, .name = "Di", .spot = {2, 1000, 1000}, .party = 9});
  }
  void TearDown() override {
    rc::testing::reload_settings();
    BagRig::TearDown();
  }
  std::string identity_of(std::int64_t who) const { return identity(static_cast<char>('a' + who - CHAR)); }
  Json& record(std::int64_t who) { return *rig->record(identity_of(who), who); }
  std::vector<Push> say(std::uint32_t channel, std::string_view text, std::string_view target = "",
                        std::int64_t who = CHAR) {
    const chat::Stores stores{.characters = *rig, .friends = friends.get(), .guilds = guilds.get()};
    return chat::say(players, stores, identity_of(who), who,
                     *rc::parse_say(rc::say_body(channel, text, target)), dice);
  }
  // Who got something waiting, each taken.
  std::set<std::int64_t> reached() {
    std::set<std::int64_t> got;
    for (const auto& [id, name] : NAMES)
      if (!players.take(id).empty()) got.insert(id);
    return got;
  }
  // Past every delay of the chat.
  void later() { rig.advance(20.0); }
  std::uint32_t stamp() const { return static_cast<std::uint32_t>(rig.loop.clock().now()); }
};

TEST_F(WorldChat, EachChannelReachesItsOwnAndNobodyElse) {
  const struct {
    const char* what;
    std::uint32_t channel;
    std::string target;
    std::set<std::int64_t> hear;
    std::uint32_t flags;
  } cases[] = {
      {"local: the one in reach on its map", rc::LOCAL, "", {BO}, rc::FLAG_BUBBLE},
      {"party: its members on any map", rc::PARTY, "", {BO, DI}, rc::FLAG_BUBBLE},
      {"guild: its members in play", rc::GUILD, "", {CY}, 0},
      {"world: everyone in play", rc::WORLD, "", {BO, CY, DI}, 0},
      {"market: everyone in play", rc::MARKET, "", {BO, CY, DI}, 0},
      {"a whisper: its target alone", rc::PM, "Cy", {CY}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    later();
    const auto out = say(c.channel, "hello", c.target);
    const std::uint32_t to = c.channel == rc::PM ? CY : 0;
    const std::string shown = c.channel == rc::PM ? "Cy" : "Ab";
    EXPECT_EQ(lines(out), (std::vector<rc::Line>{{c.channel, CHAR, shown, to, stamp(), c.flags, "hello"}}));
    for (const std::int64_t id : c.hear) {
      EXPECT_EQ(lines(players.take(id)),
                (std::vector<rc::Line>{{c.channel, CHAR, "Ab", to, stamp(), c.flags, "hello"}}))
          << NAMES.at(id);
    }
    EXPECT_EQ(reached(), std::set<std::int64_t>{}) << "someone else heard it";
  }
}

TEST_F(WorldChat, APlayerWhoBlocksTheSpeakerHearsNoneOfItsLines) {
  fr::block(*friends, BO, CHAR);
  for (const std::uint32_t channel : {rc::LOCAL, rc::PARTY, rc::WORLD, rc::MARKET}) {
    SCOPED_TRACE(channel);
    later();
    say(channel, "hello");
    EXPECT_FALSE(reached().contains(BO));
  }
  later();
  say(rc::WORLD, "hello", "", BO);
  EXPECT_TRUE(reached().contains(CHAR)) << "the blocker's own lines still reach the one it blocks";
}

TEST_F(WorldChat, ALinesBlinkingIsHeldToItsBoundsBeforeAnyoneReadsIt) {
  const std::string letters(25, 'a');
  const struct {
    std::uint32_t channel;
    std::string typed, heard;
  } cases[] = {
      {rc::WORLD, "#Shi #sthere", "hi there"},
      {rc::MARKET, "#Ssell", "sell"},
      {rc::PARTY, "#Shi#N #Sthere", "#Shi#N there"},
      {rc::PARTY, "#Y#S" + letters, "#Y#S" + letters.substr(0, 20) + "#N#Y" + letters.substr(20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    later();
    const auto out = say(c.channel, c.typed);
    ASSERT_EQ(lines(out).size(), 1u);
    EXPECT_EQ(lines(out)[0].text, c.heard);
    EXPECT_EQ(lines(players.take(BO)).at(0).text, c.heard);
    reached();
  }
}

TEST_F(WorldChat, ALineWithNobodyToTakeItIsRefusedWithWhy) {
  const auto not_online = [](std::string_view name) {
    return core::text::replace_all(rc::NOT_ONLINE, "{name}", name);
  };
  const struct {
    const char* what;
    std::int64_t who;
    std::uint32_t channel;
    std::string target;
    std::string told;
  } cases[] = {
      {"a party line with no party", CY, rc::PARTY, "", std::string(rc::NO_PARTY)},
      {"a guild line with no guild", BO, rc::GUILD, "", std::string(rc::NO_GUILD)},
      {"a whisper to nobody of that name", CHAR, rc::PM, "Zed", not_online("Zed")},
      {"a whisper to one out of play", CHAR, rc::PM, "Ed", not_online("Ed")},
      {"a whisper to oneself", CHAR, rc::PM, "Ab", not_online("Ab")},
      {"a whisper with no target", CHAR, rc::PM, "", std::string(rc::NO_TARGET)},
      {"the System channel", CHAR, rc::SYSTEM, "", std::string(rc::NOT_GM)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    later();
    EXPECT_EQ(system_text(say(c.channel, "hello", c.target, c.who)), c.told);
    EXPECT_EQ(reached(), std::set<std::int64_t>{});
  }
}

TEST_F(WorldChat, AWhisperReachesOnlyAReceiverWhoTakesIt) {
  const struct {
    const char* what;
    std::function<void(fr::FriendStore&)> before;
    bool delivered;
  } cases[] = {
      {"the receiver blocks the sender", [](fr::FriendStore& s) { fr::block(s, BO, CHAR); }, false},
      {"the receiver refuses messages", [](fr::FriendStore& s) { fr::set_settings(s, BO, true, true); },
       false},
      {"the sender's own block", [](fr::FriendStore& s) { fr::block(s, CHAR, BO); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    friends = std::make_unique<fr::FriendStore>(
        fr::Settings{.path = rig.dir / (std::string(c.what) + ".json"), .save_delay = 0.0});
    c.before(*friends);
    later();
    const auto echo = say(rc::PM, "psst", "Bo");
    EXPECT_EQ(reached() == std::set<std::int64_t>{BO}, c.delivered);
    EXPECT_EQ(system_text(echo).empty(), c.delivered);
  }
}

TEST_F(WorldChat, AMutedPlayerIsRefusedOnItsMutedChannelsWithTheWaitLeft) {
  record(CHAR)["mute"] = Json{{"offenses", 1}, {"since", rig.loop.clock().now() - 100}, {"reason", "test"}};
  const std::string told =
      std::string(rc::MUTED) + "|" + core::text::replace_all(rc::UNMUTE_WAIT, "{left}", rc::wait_label(500));
  for (const std::uint32_t channel : {rc::LOCAL, rc::WORLD, rc::MARKET}) {
    SCOPED_TRACE(channel);
    const auto out = say(channel, "hello");
    EXPECT_EQ(system_text(out), told);
    const Push* state = nullptr;
    for (const Push& p : out)
      if (p.sub == proto::SUB_MUTE_STATE) state = &p;
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(rc::parse_mute_state(state->body)->wait_left, 500);
    EXPECT_EQ(reached(), std::set<std::int64_t>{});
  }
  // Party and whispers go through, so that a muted player can still plead.
  EXPECT_EQ(system_text(say(rc::PARTY, "help")), "");
  EXPECT_EQ(reached(), (std::set<std::int64_t>{BO, DI}));
  // Past the table only a moderator lifts it.
  later();
  record(CHAR)["mute"]["offenses"] = 11;
  EXPECT_EQ(system_text(say(rc::LOCAL, "hello")),
            std::string(rc::MUTED) + "|" + std::string(rc::UNMUTE_GM_ONLY));
}

TEST_F(WorldChat, LinesTooSoonAreRefusedAndAFloodMutesTheSender) {
  EXPECT_EQ(system_text(say(rc::LOCAL, "one")), "");
  EXPECT_EQ(reached(), std::set<std::int64_t>{BO});
  // World keeps a clock of its own.
  EXPECT_EQ(system_text(say(rc::WORLD, "two")), "");
  EXPECT_EQ(reached(), (std::set<std::int64_t>{BO, CY, DI}));
  rig.advance(0.5);
  EXPECT_EQ(system_text(say(rc::PARTY, "three")),
            core::text::replace_all(rc::TOO_FAST_WAIT, "{seconds}", "1.0"));
  EXPECT_EQ(reached(), std::set<std::int64_t>{});
  rig.advance(1.0);
  EXPECT_EQ(system_text(say(rc::PARTY, "four")), "");
  rig.advance(0.2);
  EXPECT_EQ(system_text(say(rc::LOCAL, "again")),
            core::text::replace_all(rc::TOO_FAST_WAIT, "{seconds}", "1.3"));
  EXPECT_EQ(reached(), (std::set<std::int64_t>{BO, DI}));
  // Six refusals inside the flood window mute; the muted line reaches nobody.
  std::string last;
  for (int i = 3; i < rc::FLOOD_STRIKES; ++i) {  // the third to the fifth, inside a wait told
    rig.advance(0.1);
    last = system_text(say(rc::LOCAL, "spam"));
  }
  EXPECT_EQ(last, rc::TOO_FAST);
  EXPECT_FALSE(rc::mute_state(record(CHAR), rig.loop.clock().now()).muted);
  rig.advance(0.1);
  EXPECT_EQ(system_text(say(rc::LOCAL, "spam")), rc::MUTED_FLOOD);
  EXPECT_EQ(reached(), std::set<std::int64_t>{});
  const rc::MuteState state = rc::mute_state(record(CHAR), rig.loop.clock().now());
  EXPECT_TRUE(state.muted);
  EXPECT_EQ(state.offenses, 1);
  later();
  EXPECT_EQ(system_text(say(rc::LOCAL, "hello")).rfind(rc::MUTED, 0), 0u);
}

TEST_F(WorldChat, LinksAreReadOffTheSendersOwnRecordAndReachEveryReaderAheadOfTheLine) {
  // Its count stored as null: the one it holds, as every service reads it.
  bag()["5"] =
      Json{{"type", accounts::test_fixture::SWORD}, {"qty", nullptr}, {"gems", Json::array({34001})}};
  live()["pets"] = Json::array({accounts::test_fixture::plain_pet(31, "Pup")});
  const auto check = [&](const std::vector<Push>& got, const char* who) {
    SCOPED_TRACE(who);
    ASSERT_EQ(got.size(), 3u);
    const auto item = rc::parse_link(got[0].body);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, rc::LINK_ITEM);
    const Json snapshot = core::parse_json(std::string(item->payload.begin(), item->payload.end()));
    EXPECT_EQ(snapshot["type"], accounts::test_fixture::SWORD);
    EXPECT_EQ(snapshot["gems"], Json::array({34001}));
    EXPECT_EQ(snapshot["qty"], 1);
    const auto pet = rc::parse_link(got[1].body);
    ASSERT_TRUE(pet);
    EXPECT_EQ(pet->kind, rc::LINK_PET);
    const auto l = rc::parse_line(got[2].body);
    EXPECT_EQ(l->text, "see #L" + std::to_string(item->link_id) + "[Iron Sword]#e and #L" +
                           std::to_string(pet->link_id) + "[Pup]#e, not [Gone]");
  };
  const auto out = say(rc::LOCAL, "see #I5[Fake]#e and #P31[Pet]#e, not #I9[Gone]#e");
  check(out, "the sender");
  check(players.take(BO), "the one in reach");
  // A fourth link of one line stands as plain text.
  later();
  const auto many = lines(say(rc::LOCAL, "#I5[a]#e #I5[b]#e #I5[c]#e #I5[d]#e"));
  ASSERT_EQ(many.size(), 1u);
  EXPECT_NE(many[0].text.find(" [d]"), std::string::npos) << many[0].text;
}

// A moderator's command line from a player who is no moderator is refused with the line
// that names it and said to nobody, on any channel; a slash line that is no command is said.
TEST_F(WorldChat, AModeratorsCommandFromAPlayerIsRefusedAndNeverSaid) {
  const struct {
    std::uint32_t channel;
    const char* line;
    const char* told;  // nullptr: said as an ordinary line
  } cases[] = {
      {rc::LOCAL, "  /Spirits ", "Only a Game Moderator can use /spirits."},
      {rc::PARTY, "/mute Bo", "Only a Game Moderator can use /mute."},
      {rc::WORLD, "/spirits", "Only a Game Moderator can use /spirits."},
      {rc::LOCAL, "/warexp Oak 5", "Only a Game Moderator can use /warexp."},
      {rc::LOCAL, "/testwar", nullptr},
      {rc::LOCAL, "/testwar now", nullptr},
      {rc::LOCAL, "/wave", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    later();
    const auto out = say(c.channel, c.line);
    if (c.told) {
      EXPECT_EQ(system_text(out), c.told);
      EXPECT_EQ(lines(out).size(), 1u);
      EXPECT_EQ(reached(), std::set<std::int64_t>{}) << "someone heard it";
    } else {
      EXPECT_EQ(lines(out).at(0).text, c.line);
      EXPECT_EQ(reached(), std::set<std::int64_t>{BO});
    }
  }
}

// Every command line of a moderator is answered to it alone, whatever its verb, and never
// said on its channel.
TEST_F(WorldChat, AModeratorsCommandLineIsAnsweredToItAloneAndNeverSaid) {
  test::ScopedEnv no_events{"KS2_EVENTS_PATH", (rig.dir / "no-events.json").string()};
  rules::events::testing::reset();
  record(CHAR)["gm"] = true;  // the developer character, on a developer identity
  rig.gm_identities.insert(identity_of(CHAR));
  const struct {
    std::uint32_t channel;
    const char* line;
    const char* told;
  } cases[] = {
      {rc::LOCAL, "/check Bo", "No activity check is kept on this server: Bo cannot be checked."},
      {rc::LOCAL, "/check Zed", "Zed is not online."},
      {rc::LOCAL, "/event", "No timed events are set in this world."},
      {rc::PARTY, "/event open fair", "No event is named fair."},
      {rc::LOCAL, "/event close", "Usage: /event, or /event open KEY, or /event close KEY."},
      {rc::LOCAL, "/hurricanes", "No Hurricanes are set in this world."},
      {rc::WORLD, "/Spirits", "No lair floors keep Spirits in this world."},
      {rc::LOCAL, "/warexp Oak 5", "/warexp is not served here."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    later();
    const auto out = say(c.channel, c.line);
    EXPECT_EQ(system_text(out), c.told);
    EXPECT_EQ(lines(out).size(), 1u);
    EXPECT_EQ(reached(), std::set<std::int64_t>{}) << "someone heard it";
  }
  rules::events::testing::reset();
}

TEST_F(WorldChat, AModeratorsPrisonSentenceIsStoredOnThePrisonersRecord) {
  const auto jail = [&](std::int64_t who) {
    const Json* j = sa::jail_of(rig->record(identity_of(who), who));
    return j ? sa::number_at(*j, "left") : 0;
  };
  // A player's command line is refused, and sentences nobody.
  EXPECT_EQ(system_text(say(rc::WORLD, "/prison Bo 30")), "Only a Game Moderator can use /prison.");
  EXPECT_EQ(jail(BO), 0);
  EXPECT_EQ(reached(), std::set<std::int64_t>{});
  record(CHAR)["gm"] = true;  // the developer character, on a developer identity
  rig.gm_identities.insert(identity_of(CHAR));
  const struct {
    const char* line;
    std::string told;
  } cases[] = {
      {"/prison Bo", std::string(rules::prison::GM_USAGE)},
      {"/prison Zed 30", core::text::replace_all(rc::GM_NO_CHARACTER, "{name}", "Zed")},
      {"/release Bo", core::text::replace_all(rules::prison::GM_NOT_JAILED, "{name}", "Bo")},
      {"/prison Ed 30",
       core::text::replace_all(
           core::text::replace_all(rules::prison::GM_JAILED, "{name}", "Ed"), "{time}",
           rules::prison::duration_label(static_cast<double>(rules::prison::gm_seconds(30))))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    later();
    EXPECT_EQ(system_text(say(rc::WORLD, c.line)), c.told);
    EXPECT_EQ(reached(), std::set<std::int64_t>{});
  }
  EXPECT_EQ(jail(ED), rules::prison::gm_seconds(30));
  // The sentence is on the record: the store opened again still holds it.
  rig.store->flush();
  rig.open();
  EXPECT_EQ(jail(ED), rules::prison::gm_seconds(30));
  later();
  EXPECT_EQ(system_text(say(rc::WORLD, "/release Ed")),
            core::text::replace_all(rules::prison::GM_RELEASED, "{name}", "Ed"));
  EXPECT_EQ(jail(ED), 0);
}

// A moderator's /resetpin strikes a named character's bank PIN, online or not, and keeps its
// vault; a name no character bears is answered so.
TEST_F(WorldChat, AModeratorClearsABankPinByName) {
  record(ED)["bank"] = Json{{"pin", Json{{"salt", "00"}, {"hash", "11"}}}, {"gold", 70}};
  rig->save(identity_of(ED));
  record(CHAR)["gm"] = true;  // the developer character, on a developer identity
  rig.gm_identities.insert(identity_of(CHAR));
  EXPECT_EQ(system_text(say(rc::WORLD, "/resetpin Zed")),
            core::text::replace_all(rc::GM_NO_CHARACTER, "{name}", "Zed"));
  later();
  EXPECT_EQ(system_text(say(rc::WORLD, "/resetpin ed")),
            core::text::replace_all(rc::GM_PIN_CLEARED, "{name}", "Ed"));
  rig.store->flush();
  rig.open();
  EXPECT_FALSE(record(ED)["bank"].contains("pin"));
  EXPECT_EQ(record(ED)["bank"]["gold"], 70);
}

TEST_F(WorldChat, AModeratorMutesAndUnmutesAPlayerInPlay) {
  record(CHAR)["gm"] = true;  // the developer character, on a developer identity
  rig.gm_identities.insert(identity_of(CHAR));
  EXPECT_EQ(system_text(say(rc::WORLD, "/mute Bo")), core::text::replace_all(rc::GM_MUTED, "{name}", "Bo"));
  EXPECT_EQ(system_text(players.take(BO)), rc::MUTED_BY_GM);
  EXPECT_TRUE(rc::mute_state(record(BO), rig.loop.clock().now()).muted);
  later();
  EXPECT_EQ(system_text(say(rc::WORLD, "/mute Ed")), core::text::replace_all(rc::GM_NO_SUCH, "{name}", "Ed"));
  later();
  EXPECT_EQ(system_text(say(rc::WORLD, "/unmute Bo")),
            core::text::replace_all(rc::GM_UNMUTED, "{name}", "Bo"));
  EXPECT_EQ(system_text(players.take(BO)), rc::UNMUTED_BY_GM);
  EXPECT_FALSE(rc::mute_state(record(BO), rig.loop.clock().now()).muted);
}

}  // namespace
}  // namespace ks2::server::world
