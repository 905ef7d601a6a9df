#include "client/screens/world/quest_talk.h"

#include "client/app.h"
#include "client/net/session.h"
#include "client/world/quests/conditions.h"
#include "client/world/quests/placeholders.h"
#include "client/world/quests/service.h"
#include "rules/forging/rules.h"

namespace ks2::client::screens::world {

namespace talk = client::world::talk;
namespace quests = client::world::quests;
using talk::Json;

namespace {

const Json* part(const Json& state, std::string_view key) {
  if (!state.is_object()) return nullptr;
  const auto it = state.find(std::string(key));
  return it == state.end() ? nullptr : &*it;
}

class QuestTalkRules final : public talk::TalkRules {
 public:
  explicit QuestTalkRules(App& app) : app_(app) {}

  std::optional<std::string> resolve_start(const Json& dialogue, const talk::TalkContext& ctx) override {
    return quests::resolve_start(dialogue, log(), state(ctx));
  }
  std::vector<Json> visible_choices(const Json& node, const talk::TalkContext& ctx) override {
    return quests::visible_choices(node, log(), state(ctx));
  }
  std::vector<Json> expand_quiz(std::vector<Json> choices) override { return quests::expand_quiz(choices, log()); }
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
  std::string expand(talk::Expander which, std::string text) override {
    const net::Session* s = session();
    const quests::QuestLog& l = log();
    using E = talk::Expander;
    switch (which) {
      case E::suspects: return quests::expand_suspects(std::move(text), l);
      case E::errand: return quests::expand_errand(std::move(text), l);
      case E::treasure: return quests::expand_treasure(std::move(text), l);
      case E::hunt: return quests::expand_hunt(std::move(text), l);
      case E::fetch: return quests::expand_fetch(std::move(text), l);
      case E::events: return quests::expand_events(std::move(text), s);
      case E::mentor: return quests::expand_mentor(std::move(text), s);
      case E::forging: return quests::expand_forging(std::move(text), s);
      case E::mute: return quests::expand_mute(std::move(text), s);
      case E::pet_bond: return quests::expand_pet_bond(std::move(text), s);
      case E::pet_defile: return quests::expand_pet_defile(std::move(text), s);
      case E::pvp: return quests::expand_pvp(std::move(text), s);
      case E::deific: return quests::expand_deific(std::move(text), l);
      case E::deific_board: return quests::expand_deific_board(std::move(text), s);
    }
    return text;
  }

 private:
  // The app's log; an empty local one when the app holds another kind (or none).
  const quests::QuestLog& log() const {
    if (const quests::QuestLog* l = quests::quest_log_of(app_.quest_log.get())) return *l;
    return empty_;
  }
  const net::Session* session() const { return app_.session ? app_.session->real() : nullptr; }

  static quests::ConditionState state(const talk::TalkContext& ctx) {
    quests::ConditionState s;
    s.cls = ctx.cls;
    s.gender = ctx.gender;
    s.level = ctx.level;
    s.reborn = ctx.reborn;
    if (ctx.npc_id != 0) s.npc_id = ctx.npc_id;
    s.inventory = part(ctx.state, "inventory");
    s.equipment = part(ctx.state, "equipment");
    s.mentor = part(ctx.state, "mentor");
    s.mute = part(ctx.state, "mute");
    s.guild = part(ctx.state, "guild");
    s.forging = part(ctx.state, "forging");
    if (part(ctx.events, "events")) s.events = &ctx.events;
    return s;
  }

  App& app_;
  quests::QuestLog empty_;
};

}  // namespace

std::unique_ptr<talk::TalkRules> quest_talk_rules(App& app) { return std::make_unique<QuestTalkRules>(app); }

Json condition_state(const net::session::Session& s) {
  Json inventory = Json::object();
  for (const auto& [slot, stack] : s.inventory) inventory[std::to_string(slot)] = Json::array({stack.first, stack.second});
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
