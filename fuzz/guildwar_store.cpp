// The Guild War store's reading of its file over arbitrary bytes: a document either fails
// its shape check (and would be kept aside) or every stored match reads: its winner, its
// live test and every guild's reward step never fail, and scoring and settling fail only
// with a decode error for a match that lacks its score or sides, changing nothing then.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "fuzz/check.h"
#include "rules/guildwar/rewards.h"
#include "rules/guildwar/scoring.h"
#include "rules/guildwar/store.h"

using namespace ks2;
namespace gw = ks2::rules::guildwar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::Json doc;
  try {
    doc = core::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const core::Error&) {
    return 0;
  }
  if (!gw::check_document(doc).empty()) return 0;
  const auto rounds = doc.find("rounds");
  if (rounds == doc.end()) return 0;
  std::set<std::int64_t> guilds;
  for (const core::Json& round : *rounds) {
    for (const core::Json& m : round) {
      (void)gw::live(m);
      if (const auto e = gw::entrant(m)) guilds.insert(e->guild);
      for (const char* key : {"blue", "red"})
        if (const auto id = core::as_whole(core::member(m, key))) guilds.insert(*id);
      core::Json copy = m;
      try {
        gw::score(copy, gw::RED);
        (void)gw::team_score(copy, gw::BLUE);
      } catch (const core::DecodeError&) {
        check(copy == m);
      } catch (const core::ValueError&) {  // a score at its ceiling
        check(copy == m);
      }
      copy = m;
      try {
        gw::settle(copy);
      } catch (const core::DecodeError&) {
        check(copy == m);
      }
    }
  }
  for (const std::int64_t g : guilds) (void)gw::reward_step(doc, g);
  return 0;
}
