// The development character's guild: at world entry it heads "Amberwatch" (founded
// for it with the guild rules) with four members and one applicant waiting, and every
// guild request on its roster (accept, reject, promote, demote, remove, quit, hand-over)
// is worked by the guild rules over a guild store of the conversation's own. Each request
// is answered by the guild result (the rules' refusal, or done), then the state and the
// roster as they stand; the information request by the state and the roster.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rules/common/rng.h"
#include "rules/guilds/record.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

namespace fs = std::filesystem;

inline constexpr std::string_view DEV_GUILD_NAME = "Amberwatch";

class DevGuild {
 public:
  struct Person {
    std::string name;
    std::int64_t level = 1;
    std::uint32_t cls = 0, gender = 0;
    std::int64_t offline = 0;  // seconds since last seen
    std::optional<std::int64_t> guild;
  };
  // A fresh store of the conversation's own beside `file` (numbered, so that two
  // conversations of one character keep apart; removed when the guild goes) with the
  // guild founded for the character and its fellows seated.
  DevGuild(const fs::path& file, std::uint32_t hero, Person me);
  DevGuild(const DevGuild&) = delete;
  DevGuild& operator=(const DevGuild&) = delete;

  // The state and the roster as the character sees them.
  std::vector<Reply> pushes();
  // The answer to a guild request of the roster's actions; nothing for another action.
  std::optional<std::vector<Reply>> handle(const rules::guilds::Request& request);

  std::optional<std::int64_t> guild_id() const { return people_.at(hero_).guild; }

 private:
  rules::guilds::Character character(std::int64_t id) const;
  Reply result(std::uint32_t action, std::uint32_t arg, const std::string& refusal) const;

  // The store's file, removed after the store has gone.
  struct OwnFile {
    fs::path path;
    ~OwnFile();
  };
  OwnFile file_;
  rules::guilds::GuildStore store_;
  rules::rng::Pcg64Source rng_{7};
  std::int64_t hero_;
  std::map<std::int64_t, Person> people_;
};

}  // namespace ks2::devserver
