// What the tests of two players at one NPC share: a player of an account of its own, a
// party of two formed, a talk the server has seen (the NPC's company, read on the server's loop, so another
// player's request never races the talk), and the first answer a session's poll hands over.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "proto/codes.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/core.h"
#include "tools/devserver/server.h"

namespace ks2::test {

// A player of the account `prefix` + `name`, in the world as `name` (created on its first
// entry); registered first when `fresh`. Every answer may take a minute on a loaded machine.
inline std::unique_ptr<headless::Player> own_player(const devserver::DevServer& server,
                                                    const std::string& prefix, const std::string& name,
                                                    int gender = 0, bool fresh = true,
                                                    double patience = 60.0) {
  headless::Options o = player_options(server);
  o.account = prefix + name;
  o.email = o.account + "@example.com";
  o.password = prefix + "-password-" + name;
  o.timeout = patience;
  auto p = std::make_unique<headless::Player>(o);
  p->connect();
  if (fresh) p->register_account();
  p->log_in();
  p->enter(name, 0, gender);
  return p;
}

// The player talks to `npc`, and waits until the server holds it in the NPC's company.
inline bool talk_seen(devserver::DevServer& server, headless::Player& p, std::int64_t npc) {
  if (!p.session().talk(npc)) return false;
  devserver::ServerCore& core = server.core();
  const std::int64_t id = p.character().id;
  p.wait_for("the talk with NPC " + std::to_string(npc), [&] {
    return core.call([&] { return core.company().with(id); }) == std::optional<std::int64_t>(npc);
  });
  return true;
}

// `lead` makes a party, `member` applies (by its name, as `lead` sees it) and `lead` takes it
// in: both then stand in it.
inline void form_party(headless::Player& lead, headless::Player& member) {
  ASSERT_TRUE(lead.session().party_create());
  lead.wait_for("the party", [&] { return lead.session().in_party(); });
  ASSERT_TRUE(member.session().party_apply(lead.character().id));
  lead.wait_for("the applicant",
                [&] { return lead.session().party && lead.session().party->applicants.size() == 1; });
  EXPECT_EQ(lead.session().party->applicants[0].name, member.character().name);
  ASSERT_TRUE(lead.session().party_decide(member.character().id, proto::DECIDE_ACCEPT));
  member.wait_for("the party joined", [&] { return member.session().in_party(); });
}

// Pumps until `poll()` hands over at least one answer; the first of them.
template <class Poll>
auto first_polled(headless::Player& p, const std::string& what, Poll poll) {
  std::optional<typename decltype(poll())::value_type> got;
  p.wait_for(what, [&] {
    for (auto& a : poll()) {
      if (!got) got = std::move(a);
    }
    return got.has_value();
  });
  return std::move(*got);
}

}  // namespace ks2::test
