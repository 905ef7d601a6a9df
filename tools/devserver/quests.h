// The development server's side of a character's quests: the table it answers the quest
// request with, and the accepts and advances it plays (0x04/0x32), each answered with the
// snapshot, the picks and the treasure spots. What a quest rolls at its accept is fixed,
// so a run shows the same names: a pick quest's suspects, a fetch job, a hunt's map, a
// treasure chart's spot and an errand's route with a bought parcel and a question stop.
// A quest that must be done alone is refused while the character is in a party (the
// snapshot then lacks it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "rules/quests/definitions.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::uint32_t ERRAND_QUESTION = 1'000'000;  // the first question of the questions file
inline constexpr std::uint32_t RIGHT_ANSWER = 1;

class QuestBook {
 public:
  // The definitions of the development install at `dir` (data/quests.json); none when the
  // file does not read. The first quest is under way.
  explicit QuestBook(const std::filesystem::path& dir);

  // The snapshot, the picks and the treasure spots.
  std::vector<Reply> table() const;
  // An accept or an advance; a body that does not read answers nothing.
  std::vector<Reply> act(core::ByteView body, bool in_party);

  const core::Json& entries() const { return entries_; }

 private:
  void roll(std::uint32_t quest, const core::Json& def, core::Json& entry) const;
  void follow_route(core::Json& entry) const;

  rules::quests::Defs defs_;
  core::Json entries_ = core::Json::object();
};

}  // namespace ks2::devserver
