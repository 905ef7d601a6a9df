// An in-memory character store for fights: characters, bags and pet pages held in maps,
// every call recorded in order as one line ("consume 1 4 x1 type 30"), so a test can read
// what a fight asked of the store and in which order. `fail_on` makes every call for one
// character fail (answering nothing or false). Header-only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/combat/battle.h"

namespace ks2::test {

struct MemoryBattleStore : server::combat::BattleStore {
  using Json = core::Json;
  std::map<std::int64_t, Json> characters;                                // by character id
  std::map<std::int64_t, std::map<std::int64_t, server::combat::BagEntry>> bags;  // char id -> slot
  std::map<std::int64_t, std::map<std::int64_t, Json>> pets;             // char id -> uid -> record
  std::map<std::int64_t, std::int64_t> active;                           // char id -> battle pet uid
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> feats;
  std::vector<std::string> calls;
  std::int64_t next_uid = 500;
  std::optional<std::int64_t> fail_on;

  bool failing(std::int64_t id) const { return fail_on && *fail_on == id; }
  void note(std::string line) { calls.push_back(std::move(line)); }

  std::optional<Json> find_character(const std::string&, std::int64_t id) override {
    auto it = characters.find(id);
    if (failing(id) || it == characters.end()) return std::nullopt;
    return it->second;
  }
  std::optional<server::combat::BagEntry> bag_entry(const std::string&, std::int64_t id, std::int64_t slot) override {
    auto bag = bags.find(id);
    if (failing(id) || bag == bags.end()) return std::nullopt;
    auto it = bag->second.find(slot);
    if (it == bag->second.end()) return std::nullopt;
    return it->second;
  }
  bool consume_item(const std::string&, std::int64_t id, std::int64_t slot, std::int64_t count,
                    std::int64_t type) override {
    note("consume " + std::to_string(id) + " " + std::to_string(slot) + " x" + std::to_string(count) + " type " +
         std::to_string(type));
    auto& bag = bags[id];
    auto it = bag.find(slot);
    if (failing(id) || it == bag.end() || it->second.type != type || it->second.qty < count) return false;
    it->second.qty -= count;
    if (it->second.qty == 0) bag.erase(it);
    return true;
  }
  std::optional<Json> find_pet(const std::string&, std::int64_t id, std::int64_t uid) override {
    auto page = pets.find(id);
    if (failing(id) || page == pets.end()) return std::nullopt;
    auto it = page->second.find(uid);
    if (it == page->second.end()) return std::nullopt;
    return it->second;
  }
  std::int64_t pet_count(const std::string&, std::int64_t id) override {
    auto page = pets.find(id);
    return page == pets.end() ? 0 : static_cast<std::int64_t>(page->second.size());
  }
  std::optional<Json> add_pet(const std::string&, std::int64_t id, std::int64_t species, std::int64_t level,
                              bool roll_points) override {
    note("add_pet " + std::to_string(id) + " species " + std::to_string(species) + " level " + std::to_string(level) +
         (roll_points ? " rolled" : ""));
    if (failing(id) || pet_count("", id) >= 10) return std::nullopt;
    const std::int64_t uid = next_uid++;
    Json rec{{"uid", uid}, {"species", species}, {"level", level}, {"name", "Caught"}};
    pets[id][uid] = rec;
    return rec;
  }
  void set_active_pet(const std::string&, std::int64_t id, std::int64_t uid) override {
    note("set_active_pet " + std::to_string(id) + " " + std::to_string(uid));
    active[id] = uid;
  }
  void note_feat(const std::string&, std::int64_t id, const std::string& key) override {
    note("note_feat " + std::to_string(id) + " " + key);
    ++feats[{id, key}];
  }
};

}  // namespace ks2::test
