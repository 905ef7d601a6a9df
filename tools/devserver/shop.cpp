#include "tools/devserver/shop.h"

#include <algorithm>

#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/skills/row.h"
#include "rules/skills/skills.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  static auto l = core::log::get("ks2.devserver");
  return l;
}

// The mall row that sells `item` on `tab`: its price in Gold Ingots (0: not sold).
std::uint32_t mall_price(const std::filesystem::path& world, std::uint32_t tab, std::uint32_t item) {
  static constexpr const char* TABS[] = {"new", "potion", "others", "material", "rent"};
  if (tab >= std::size(TABS)) return 0;
  try {
    const Json doc = core::parse_json(core::read_file(world / "data" / "mall.json"));
    const Json& rows = core::member(core::member(doc, "tabs"), TABS[tab]);
    if (!rows.is_array()) return 0;
    for (const Json& r : rows) {
      if (!r.is_object() || r.value("type", 0) != static_cast<std::int64_t>(item)) continue;
      if (r.value("soon", false)) return 0;
      return static_cast<std::uint32_t>(std::clamp<std::int64_t>(r.value("gold", 0), 0, 1'000'000));
    }
  } catch (const std::exception& e) {
    logger()->warn("the world's mall.json does not read ({}); nothing is sold", e.what());
  }
  return 0;
}

}  // namespace

void skill_row(core::ByteWriter& w, const DevSkill& s, std::uint32_t talent, std::uint32_t gold,
               std::uint32_t threshold) {
  w.u32(s.id).u32(s.id).u32(s.rank).u32(s.level).u32(talent).u32(gold).u32(s.id).u32(s.id).u32(s.side).u32(
      s.targets);
  w.fixed_str(s.name, 32);
  w.u32(dev_mp_cost(s)).u32(s.invested).u32(threshold);
}

std::uint32_t dev_mp_cost(const DevSkill& s) {
  return 10 * s.rank;
}

std::vector<DevSkill> dev_character_skills() {
  return {{1, 1, rules::skills::SIDE_CODE_ENEMY, "Spark", 2, 300},
          {2, 1, rules::skills::SIDE_CODE_ALLY, "Mend", 1, 0},
          {3, 2, rules::skills::SIDE_CODE_SELF, "Ward", 7,
           static_cast<std::uint32_t>(rules::skills::talent_threshold(7))},
          {4, 2, rules::skills::SIDE_CODE_ENEMY, "Arc", 1, 0, 3}};
}

DevShop::DevShop(std::filesystem::path world) : skills(dev_character_skills()), world_(std::move(world)) {}

std::pair<std::uint32_t, std::uint32_t> DevShop::price(const DevSkill& s) const {
  if (std::int64_t{s.level} >= rules::skills::skill_level_cap(0)) return {0, 0};
  const auto next = static_cast<std::uint32_t>(rules::skills::talent_threshold(s.level + 1));
  return {std::min(DEV_STEP_TALENT, next - s.invested), DEV_STEP_GOLD * s.level};
}

std::vector<Reply> DevShop::skill_table() const {
  core::ByteWriter w;
  w.u32(talent).u32(1).u32(static_cast<std::uint32_t>(skills.size()));
  for (const DevSkill& s : skills) {
    const auto [t, g] = price(s);
    const auto threshold = static_cast<std::uint32_t>(rules::skills::talent_threshold(s.level + 1));
    skill_row(w, s, t, g, threshold);
  }
  return {{ns::OP_STATUS_TABLE, ns::SUB_SKILL_TABLE, w.take()}};
}

std::vector<Reply> DevShop::upgrade(core::ByteView body) {
  const auto ack = [](std::uint32_t reason, std::uint32_t id, std::uint32_t level, std::uint32_t invested) {
    return Reply{ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE_ACK,
                 core::ByteWriter().u32(reason).u32(id).u32(level).u32(invested).take()};
  };
  if (body.size() < 4) return {};
  const std::uint32_t id = core::load_u32(body.data());
  const auto it = std::find_if(skills.begin(), skills.end(), [id](const DevSkill& s) { return s.id == id; });
  if (it == skills.end()) return {ack(ns::UP_UNKNOWN, id, 0, 0)};
  const auto [t, g] = price(*it);
  if (t == 0) return {ack(ns::UP_AT_CAP, id, it->level, it->invested)};
  if (talent < t) return {ack(ns::UP_NO_TALENT, id, it->level, it->invested)};
  talent -= t;
  it->invested += t;
  if (std::int64_t{it->invested} == rules::skills::talent_threshold(it->level + 1)) ++it->level;
  logger()->info("skill {} upgraded: level {}, {} talent held, {} left", id, it->level, it->invested, talent);
  std::vector<Reply> out{ack(ns::UP_OK, id, it->level, it->invested)};
  for (Reply& r : skill_table()) out.push_back(std::move(r));
  return out;
}

std::vector<Reply> DevShop::ingots() const {
  return {{ns::OP_STATUS, ns::SUB_INGOTS, core::ByteWriter().u32(DEV_SILVER_INGOTS).u32(gold_ingots).take()}};
}

std::vector<Reply> DevShop::mall_buy(core::ByteView body) {
  if (body.size() < 16) return {};
  const std::uint32_t tab = core::load_u32(body.data()), item = core::load_u32(body.data() + 4);
  const std::uint32_t qty = core::load_u32(body.data() + 8), currency = core::load_u32(body.data() + 12);
  const std::uint64_t cost = std::uint64_t{mall_price(world_, tab, item)} * qty;
  if (currency != 1 || cost == 0 || qty == 0 || cost > gold_ingots) {
    logger()->info("mall purchase of {} x item {} on tab {} refused (cost {}, purse {})", qty, item, tab,
                   cost, gold_ingots);
    return ingots();
  }
  gold_ingots -= static_cast<std::uint32_t>(cost);
  logger()->info("mall purchase of {} x item {} for {} Gold Ingots; {} left", qty, item, cost, gold_ingots);
  return ingots();
}

}  // namespace ks2::devserver
