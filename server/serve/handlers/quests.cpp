// The quest log's give-up (0x04/0x47): the character store's quit (server/accounts/
// quest_giveup) on the stored character, which strikes the entry (or closes an event
// quest's for its opening), resets a streak's count and takes back what the quest lent and
// its own items. A character standing in a fight is refused before the store is asked.
// The answer is the fresh quest snapshot, then the quit answer (0x04/0x48: the quest and
// the quit code, whose line the quest rules hold).
#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/log.h"
#include "rules/quests/definitions.h"
#include "rules/quests/kinds.h"
#include "rules/quests/wire.h"
#include "server/accounts/quest_giveup.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace qw = rules::quests;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

Answer quit_answer(std::uint32_t quest, std::uint32_t code) {
  return {qw::OP_QUEST, qw::SUB_QUEST_QUIT_ANSWER, core::ByteWriter().u32(quest).u32(code).take()};
}

std::string quest_name(std::int64_t quest) {
  const std::optional<Json> def = qw::quest_def(quest);
  if (def && def->contains("name") && (*def)["name"].is_string()) return (*def)["name"].get<std::string>();
  return "quest " + std::to_string(quest);
}

void quit(Session& s, Context& ctx, const proto::QKFrame& f) {
  core::ByteReader r(f.body);
  const std::uint32_t quest = r.u32();
  std::uint32_t code = qw::QUIT_IN_BATTLE;
  Json entries = Json::object();
  ctx.call([&] {
    if (!s.fight) code = accounts::quit_quest(ctx.characters, s.identity, *s.character, quest);
    const Json* c = ctx.characters.record(s.identity, *s.character);
    if (c && c->contains("quests") && (*c)["quests"].is_object()) entries = (*c)["quests"];
  });
  logger()->info("character {} gives quest {} up: {}", *s.character, quest,
                 qw::quit_line(code, quest_name(quest)));
  ctx.out.send(qw::OP_QUEST, qw::SUB_QUEST_STATE, qw::snapshot_body(entries));
  ctx.out.send(quit_answer(quest, code));
}

}  // namespace

std::vector<Row> quest_rows() {
  std::vector<Row> rows;
  rows.push_back(Row{
      .op = qw::OP_QUEST,
      .sub = qw::SUB_QUEST_QUIT,
      .min_body = 4,
      .stage = Stage::World,
      .npc = {},
      .refuse = [](Routed why, core::ByteView) -> std::vector<Answer> {
        if (why != Routed::SHORT) return {};
        return {quit_answer(0, qw::QUIT_NOT_ACTIVE)};
      },
      .handler = quit,
  });
  return rows;
}

}  // namespace ks2::server::serve
