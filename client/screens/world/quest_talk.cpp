#include "client/screens/world/quest_talk.h"

#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/world/quests/service.h"
#include "rules/forging/rules.h"

namespace ks2::client::screens::world {

namespace talk = client::world::talk;
namespace quests = client::world::quests;
using talk::Json;

namespace {

// The app's quest log and session behind the talk module's rules.
class QuestTalkRules final : public talk::TalkRules {
 public:
  explicit QuestTalkRules(App& app) : app_(app) {}

  // The log takes the step or leaves it (the server judges either way): the choice's own
  // line shows whenever there is a log to hand the step to.
  bool accept(std::int64_t quest_id) override {
    if (!app_.quest_log) return false;
    app_.quest_log->accept(quest_id);
    return true;
  }
  bool advance(std::int64_t quest_id, std::int64_t answer) override {
    if (!app_.quest_log) return false;
    app_.quest_log->advance(quest_id, 0, answer);
    return true;
  }
  // The app's log; the empty one when the app holds another kind (or none).
  const quests::QuestLog& quest_log() const override {
    if (const quests::QuestLog* l = quests::quest_log_of(app_.quest_log.get())) return *l;
    return TalkRules::quest_log();
  }
  const net::Session* session() const override { return app_.session ? app_.session->real() : nullptr; }

 private:
  App& app_;
};

}  // namespace

std::unique_ptr<talk::TalkRules> quest_talk_rules(App& app) {
  return std::make_unique<QuestTalkRules>(app);
}

Json condition_state(const net::session::Session& s) {
  Json inventory = Json::object();
  for (const auto& [slot, stack] : s.inventory)
    inventory[std::to_string(slot)] = Json::array({stack.first, stack.second});
  Json equipment = Json::object();
  for (const auto& [slot, type] : s.equipment) equipment[slot] = type;
  Json disciples = Json::array();
  for (const auto& d : s.mentor.disciples) disciples.push_back({{"state", d.state}});
  Json guild = nullptr;
  if (const auto g = s.guild_view()) guild = Json{{"head", g->head}, {"gods", g->gods}};
  return Json{{"inventory", std::move(inventory)},
              {"equipment", std::move(equipment)},
              {"mentor", {{"master_id", s.mentor.master_id}, {"disciples", std::move(disciples)}}},
              {"mute", {{"muted", s.mute.muted}, {"gm_only", s.mute.gm_only}}},
              {"guild", std::move(guild)},
              {"forging", {{"type", std::string(rules::forging::type_of_code(s.forging.type_code))}}}};
}

Json event_view(const net::session::Session& s) {
  Json events = Json::object();
  for (const auto& [key, e] : s.events) events[key] = {{"live", e.live}};
  return Json{{"events", std::move(events)}, {"is_gm", s.server_time && s.server_time->is_gm}};
}

}  // namespace ks2::client::screens::world
