// The development character's skills and ingots, as the game server keeps them: a skill
// table of the development class whose Upgrade clicks cost talent and gold and raise a
// level when a skill's total lands on its threshold, and a Gold Ingot purse that the Item
// Mall (data/mall.json of the world) takes from. Everything lives for one connection.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "core/bytes.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::uint32_t DEV_TALENT = 2000;
inline constexpr std::uint32_t DEV_GOLD_INGOTS = 500;
inline constexpr std::uint32_t DEV_SILVER_INGOTS = 0;
// One Upgrade click pours at most this much talent; its gold is 50 a level.
inline constexpr std::uint32_t DEV_STEP_TALENT = 100;
inline constexpr std::uint32_t DEV_STEP_GOLD = 50;

struct DevSkill {
  std::uint32_t id = 0;
  std::uint32_t rank = 1;
  std::uint32_t side = 0;
  std::string name;
  std::uint32_t level = 1;
  std::uint32_t invested = 0;
  std::uint32_t targets = 1;  // how many fighters one cast reaches
};

// One 84-byte skill row: what the next Upgrade costs, how many it reaches, the MP a cast
// takes (dev_mp_cost) and the talent poured and needed.
std::uint32_t dev_mp_cost(const DevSkill& s);
void skill_row(core::ByteWriter& w, const DevSkill& s, std::uint32_t talent, std::uint32_t gold,
               std::uint32_t threshold);

// The development class's skill table as a fresh character holds it: Spark (an enemy),
// Mend (an ally), Ward (the caster) and Arc (three enemies at once).
std::vector<DevSkill> dev_character_skills();

class DevShop {
 public:
  // `world` holds data/mall.json (read at each purchase).
  explicit DevShop(std::filesystem::path world);

  // The skill table push (0x05/0x17).
  std::vector<Reply> skill_table() const;
  // One Upgrade click (0x05/0x18): the answer (0x05/0x19) and, on success, a fresh table.
  std::vector<Reply> upgrade(core::ByteView body);
  // The ingot push (0x07/0x48).
  std::vector<Reply> ingots() const;
  // A mall purchase (0x07/0x5A): the new balance; a refusal as a notice line.
  std::vector<Reply> mall_buy(core::ByteView body);

  // The price of the next click of a skill: (talent, gold); (0, 0) at the ceiling.
  std::pair<std::uint32_t, std::uint32_t> price(const DevSkill& s) const;

  std::uint32_t talent = DEV_TALENT;
  std::uint32_t gold_ingots = DEV_GOLD_INGOTS;
  std::vector<DevSkill> skills;

 private:
  std::filesystem::path world_;
};

}  // namespace ks2::devserver
