/*
 * Decides which NPC may end a quest's current round, and pays a finished round through the
 * character store, using the day's count to choose between plain and doubled rewards.
 */
#include "tools/devserver/deific.h"

#include "core/log.h"
#include "rules/deific/rounds.h"
#include "server/accounts/daily.h"

namespace ks2::devserver {

namespace sa = server::accounts;
namespace deific = rules::deific;
using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

std::optional<std::int64_t> deific_round_npc(const Json* def, const Json& entry) {
  const Json& rnd = core::member(entry, "deific");
  // An empty round object counts as no round, just like a missing one.
  if (!def || !core::member(*def, "deific").is_object() || !rnd.is_object() || rnd.empty())
    return std::nullopt;
  return deific::talk_npc(def, &rnd);
}

sa::RewardResult pay_deific_round(sa::CharacterStore& store, const sa::PayoutNeighbours& with,
                                  std::string_view identity, std::int64_t char_id, std::int64_t quest,
                                  const Json* def) {
  // Counting comes before paying because the returned count picks the rate: if the definition
  // doubles 3 rounds, counts 1 to 3 pay double and count 4 pays plain.
  const std::int64_t today = sa::note_deific_round(store, identity, char_id);
  const bool doubled = today <= deific::doubled_rounds(def);
  const sa::RewardResult paid =
      sa::pay_rewards(store, with, identity, char_id, quest, deific::round_rewards(def, doubled));
  logger()->info("Deific round {} of the day left by character {}{}: {} exp, {} contribution, {} talent",
                 today, char_id, doubled ? " (paid double)" : "", paid.exp, paid.contribution, paid.talent);
  return paid;
}

}  // namespace ks2::devserver
