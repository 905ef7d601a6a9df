// Who stands with whom before an NPC: the development server forms no party of two
// players, so the wedding priest and the enlist officer take the characters in play that
// talk to them at the same time as the asker's party. A character joins the company of
// the NPC its last talk in reach opened, and leaves it with its next talk, with a saved
// spot out of that NPC's reach, or when its conversation leaves the world. Beside it, the
// weddings being celebrated now.
//
// Kept by the server core in memory (nothing of it outlives the process); reached only on
// the core's loop thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ks2::devserver {

class Company {
 public:
  using Clock = std::chrono::steady_clock;

  // The character talks to `npc` now (in reach of it), or to nobody.
  void talked(std::int64_t char_id, std::optional<std::int64_t> npc) {
    if (npc) {
      with_[char_id] = *npc;
    } else {
      with_.erase(char_id);
    }
  }
  void left(std::int64_t char_id) { with_.erase(char_id); }
  // The NPC the character talks to, when any.
  std::optional<std::int64_t> with(std::int64_t char_id) const {
    const auto it = with_.find(char_id);
    return it == with_.end() ? std::nullopt : std::optional(it->second);
  }
  // The asker and then the others that talk to the asker's NPC, lowest id first; only the
  // asker when it talks to nobody.
  std::vector<std::int64_t> party_of(std::int64_t char_id) const {
    std::vector<std::int64_t> out{char_id};
    const auto npc = with(char_id);
    if (!npc) return out;
    for (const auto& [id, at] : with_) {
      if (id != char_id && at == *npc) out.push_back(id);
    }
    return out;
  }

  // A wedding's celebration: the couple, when it ends, and who has celebrated it.
  struct Celebration {
    std::int64_t a = 0, b = 0;
    std::string a_name, b_name;
    Clock::time_point until{};
    std::set<std::int64_t> celebrated;
  };
  // The celebrations still running at `now`, the newest last (ended ones are dropped).
  std::vector<Celebration>& celebrations(Clock::time_point now) {
    std::erase_if(celebrations_, [now](const Celebration& c) { return c.until <= now; });
    return celebrations_;
  }

 private:
  std::map<std::int64_t, std::int64_t> with_;  // character -> the NPC it talks to
  std::vector<Celebration> celebrations_;
};

}  // namespace ks2::devserver
