// The guild store's records as the rest of the program sees them: copies taken from the
// stored document, never references into it (the document moves as it grows).
//
// The stored forms (data/guilds.json):
//   { "next_id": 3, "guilds": { "1": GuildRecord, ... }, "titan": TitanBoard }
// GuildRecord keys, in the order founding writes them: id, name, founder {id, name},
// leader {id, name}, gold, exp, level, war_exp, online_seconds, created, upkeep_day, gods,
// message, members {"<char id>": MemberEntry}, applicants {"<char id>": {name, since}};
// added when first written: departed {"<char id>": {name, contribute}}, bank, god_losses
// {day, n}, under_floor. MemberEntry: name, rank, contribute, service, joined,
// online_seconds, last_seen; later service_spent, major, minor.
// Ids are integers inside records and decimal text as map keys; moments are whole seconds
// since the epoch; every stored figure is read as a whole number (a fraction dropped
// toward zero; a value past the 64-bit range or not a number reads as its default).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace ks2::rules::guilds {

// What the guild rules read of a character record (the character store's): id, name,
// level (1 when absent), gold (0 when absent) and the guild it was last put in, which may
// be stale (only `of_char` tells membership).
struct Character {
  std::int64_t id = -1;
  std::string name;
  std::int64_t level = 1;
  std::int64_t gold = 0;
  std::optional<std::int64_t> guild;
};
// A character record as the character store keeps it (a JSON object).
Character character_of(const core::Json& record);

struct Person {
  std::int64_t id = 0;
  std::string name;
  friend bool operator==(const Person&, const Person&) = default;
};

struct Member {
  std::int64_t id = 0;
  std::string name;
  std::int64_t rank = 6;
  std::int64_t contribute = 0;
  std::int64_t service = 0;
  std::int64_t service_spent = 0;
  std::int64_t joined = 0;
  std::int64_t online_seconds = 0;
  std::int64_t last_seen = 0;
  std::optional<std::int64_t> major;
  std::optional<std::int64_t> minor;
  friend bool operator==(const Member&, const Member&) = default;
};

struct Applicant {
  std::int64_t id = 0;
  std::string name;
  std::int64_t since = 0;
  friend bool operator==(const Applicant&, const Applicant&) = default;
};

struct Departed {
  std::int64_t id = 0;
  std::string name;
  std::int64_t contribute = 0;
  friend bool operator==(const Departed&, const Departed&) = default;
};

// One guild, copied out of the store; maps in their stored order.
struct Guild {
  std::int64_t id = 0;
  std::string name;
  Person founder;
  Person leader;
  std::int64_t gold = 0;
  std::int64_t exp = 0;
  std::int64_t level = 1;  // as stored; level_of() holds it to 1..5
  std::int64_t war_exp = 0;
  std::int64_t online_seconds = 0;
  std::int64_t created = 0;
  std::string upkeep_day;
  std::vector<std::int64_t> gods;
  std::vector<std::string> message;
  std::vector<Member> members;
  std::vector<Applicant> applicants;
  std::vector<Departed> departed;
  bool under_floor = false;

  const Member* member(std::int64_t char_id) const;
  bool has_applicant(std::int64_t char_id) const;
  friend bool operator==(const Guild&, const Guild&) = default;
};

// The copy of one stored GuildRecord.
Guild guild_of(const core::Json& record);

// A stored figure as a whole number: an integer as it is, a finite real within the 64-bit
// range cut toward zero; anything else (absent, null, text, out of range) is `fallback`.
std::int64_t whole(const core::Json& v, std::int64_t fallback = 0);
// The member `key` of an object as a whole number (`fallback` when absent or unreadable).
std::int64_t whole_at(const core::Json& obj, std::string_view key, std::int64_t fallback = 0);
// The member `key` of an object as text (empty when absent or not text).
std::string text_at(const core::Json& obj, std::string_view key);
// A character or guild id as a map key: its decimal text.
std::string key_of(std::int64_t id);
// A map key read back as an id; nothing when it is not a decimal integer.
std::optional<std::int64_t> id_of_key(std::string_view key);

}  // namespace ks2::rules::guilds
