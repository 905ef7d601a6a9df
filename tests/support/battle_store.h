// An in-memory character store for fights: characters, bags and pet pages held in maps,
// every write recorded in order as one line ("consume 1 4 x1 type 30"), so a test can read
// what a fight asked of the store and in which order. `fail_on` makes every call for one
// character fail (answering nothing or false, writing nothing). A save is held until the
// test completes it (`complete_save`), which puts the state it was asked with "on disk";
// `crash` throws the memory away and reloads what is on disk. Growth is simple: every
// 1000 exp of a character or a pet is a level, and a level refills the bars ("max_hp",
// "max_mp", 100 and 50 when absent). Gold and exp saturate at GOLD_CAP and EXP_CAP.
// Header-only.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/combat/battle.h"

namespace ks2::test {

struct MemoryBattleStore : server::combat::BattleStore {
  using Json = core::Json;
  std::map<std::int64_t, Json> characters;                                        // by character id
  std::map<std::int64_t, std::map<std::int64_t, server::combat::BagEntry>> bags;  // char id -> slot
  std::map<std::int64_t, std::map<std::int64_t, Json>> pets;                      // char id -> uid -> record
  std::map<std::int64_t, std::int64_t> active;                                    // char id -> battle pet uid
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> feats;
  std::vector<std::string> calls;
  std::int64_t next_uid = 500;
  std::optional<std::int64_t> fail_on;

  std::map<std::pair<std::int64_t, std::string>, double> effects;  // seconds left by (char id, key)
  std::map<std::int64_t, std::int64_t> rumor_wins;                 // doubled wins left by char id
  static constexpr std::int64_t GOLD_CAP = 2'000'000'000;
  static constexpr std::int64_t EXP_CAP = 2'000'000'000;
  // The saves asked and not yet completed, with the state each was asked with.
  struct State {
    std::map<std::int64_t, Json> characters;
    std::map<std::int64_t, std::map<std::int64_t, Json>> pets;
    std::map<std::int64_t, std::int64_t> rumor_wins;
  };
  std::vector<std::pair<State, server::combat::StoreSaved>> saves;
  State disk;
  std::int64_t saves_asked = 0;

  State state() const { return {characters, pets, rumor_wins}; }
  // Completes the oldest pending save: its state is on disk, then its callback runs.
  void complete_save(std::optional<std::string> error = std::nullopt) {
    auto [st, done] = std::move(saves.front());
    saves.erase(saves.begin());
    if (!error) disk = std::move(st);
    done(std::move(error));
  }
  // The process dies and comes back: memory is what the disk holds; pending saves are lost.
  void crash() {
    characters = disk.characters;
    pets = disk.pets;
    rumor_wins = disk.rumor_wins;
    saves.clear();
  }

  bool failing(std::int64_t id) const { return fail_on && *fail_on == id; }
  void note(std::string line) { calls.push_back(std::move(line)); }

  std::optional<Json> find_character(const std::string&, std::int64_t id) override {
    auto it = characters.find(id);
    if (failing(id) || it == characters.end()) return std::nullopt;
    return it->second;
  }
  std::optional<server::combat::BagEntry> bag_entry(const std::string&, std::int64_t id,
                                                    std::int64_t slot) override {
    auto bag = bags.find(id);
    if (failing(id) || bag == bags.end()) return std::nullopt;
    auto it = bag->second.find(slot);
    if (it == bag->second.end()) return std::nullopt;
    return it->second;
  }
  bool consume_item(const std::string&, std::int64_t id, std::int64_t slot, std::int64_t count,
                    std::int64_t type) override {
    note("consume " + std::to_string(id) + " " + std::to_string(slot) + " x" + std::to_string(count) +
         " type " + std::to_string(type));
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
    note("add_pet " + std::to_string(id) + " species " + std::to_string(species) + " level " +
         std::to_string(level) + (roll_points ? " rolled" : ""));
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
  double effect_left(const Json& character, const std::string& key) override {
    auto it = effects.find({character.value("id", std::int64_t{0}), key});
    return it == effects.end() ? 0.0 : it->second;
  }
  std::optional<std::int64_t> rumor_left(const std::string&, std::int64_t id, const Json&) override {
    auto it = rumor_wins.find(id);
    if (it == rumor_wins.end() || it->second <= 0) return std::nullopt;
    return it->second - 1;
  }
  static std::int64_t grow(Json& rec, std::int64_t exp, std::int64_t default_hp, std::int64_t default_mp) {
    const std::int64_t before = rec.value("exp", std::int64_t{0});
    const std::int64_t after = std::min(EXP_CAP, before + std::max<std::int64_t>(0, exp));
    rec["exp"] = after;
    const std::int64_t levels = after / 1000 - before / 1000;
    if (levels > 0) {
      rec["level"] = rec.value("level", std::int64_t{1}) + levels;
      rec["hp"] = rec.value("max_hp", default_hp);
      rec["mp"] = rec.value("max_mp", default_mp);
    }
    return levels;
  }
  std::optional<server::combat::MemberPaid> pay(const server::combat::MemberPay& p) override {
    const std::int64_t id = p.char_id;
    if (failing(id) || !characters.contains(id)) {
      note("pay " + std::to_string(id) + " refused");
      return std::nullopt;
    }
    // Checked whole before anything changes.
    for (const auto& pet : p.pets) {
      if (!pets[id].contains(pet.uid)) {
        note("pay " + std::to_string(id) + " refused");
        return std::nullopt;
      }
    }
    if (p.rumor && !rumor_left("", id, *p.rumor)) return std::nullopt;
    Json& rec = characters[id];
    server::combat::MemberPaid out;
    if (p.talent > 0) {
      note("grant_talent " + std::to_string(id) + " " + std::to_string(p.talent));
      rec["talent"] = rec.value("talent", std::int64_t{0}) + p.talent;
    }
    if (p.gold > 0) {
      note("grant_gold " + std::to_string(id) + " " + std::to_string(p.gold));
      rec["gold"] = std::min(GOLD_CAP, rec.value("gold", std::int64_t{0}) + p.gold);
    }
    if (p.rumor) {
      note("spend_rumor_fight " + std::to_string(id));
      --rumor_wins[id];
    }
    if (p.grant_exp) {
      note("grant_exp " + std::to_string(id) + " " + std::to_string(p.exp));
      out.levels = grow(rec, p.exp, 100, 50);
    }
    if (p.vitals && out.levels == 0) {
      note("set_vitals " + std::to_string(id) + " " + std::to_string(p.hp) + " " + std::to_string(p.mp));
      rec["hp"] = p.hp;
      rec["mp"] = p.mp;
    }
    out.character = rec;
    for (const auto& pet : p.pets) {
      Json& pr = pets[id][pet.uid];
      const std::string who = std::to_string(id) + " " + std::to_string(pet.uid);
      server::combat::PetPaid got{pet.uid, 0, std::nullopt};
      if (pet.grant) {
        note("grant_pet_exp " + who + " " + std::to_string(pet.exp));
        got.levels = grow(pr, pet.exp, 300, 50);
      }
      if (got.levels == 0) {
        note("set_pet_vitals " + who + " " + std::to_string(pet.hp) + " " + std::to_string(pet.mp));
        pr["hp"] = pet.hp;
        pr["mp"] = pet.mp;
      }
      note("spend_pet_lifespan " + who);
      pr["lifespan"] = std::max<std::int64_t>(0, pr.value("lifespan", std::int64_t{0}) - 1);
      note("grant_pet_intimacy " + who + " 5");
      pr["intimacy"] = pr.value("intimacy", std::int64_t{0}) + 5;
      if (pet.deaths > 0) {
        note("pet_died " + who + " " + std::to_string(pet.deaths));
        pr["deaths"] = pr.value("deaths", std::int64_t{0}) + pet.deaths;
      }
      got.record = pr;
      out.pets.push_back(std::move(got));
    }
    return out;
  }
  void save_then(server::combat::StoreSaved done) override {
    note("save");
    ++saves_asked;
    saves.emplace_back(state(), std::move(done));
  }
};

}  // namespace ks2::test
