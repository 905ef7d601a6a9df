#include "tools/devserver/mines.h"

#include <cmath>
#include <map>
#include <utility>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/guildwar/calendar.h"
#include "rules/items/sacks.h"
#include "rules/mines/entry.h"
#include "rules/mines/mining.h"
#include "rules/mines/sack.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"
#include "server/accounts/mining.h"
#include "tools/devserver/guild_war.h"
#include "tools/devserver/satchel.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

namespace ns = proto;
namespace mn = rules::mines;
namespace acc = server::accounts;

// The swings each crystal gave since its mine's last refill mark.
struct Worked {
  double mark = 0;  // the refill mark that ends this count
  int swings = 0;
};

// The crystals worked on each server core, by mine map and crystal. Only on the core's loop.
std::map<std::pair<std::int64_t, std::size_t>, Worked>& worked(const ServerCore& core) {
  static std::map<const ServerCore*, std::map<std::pair<std::int64_t, std::size_t>, Worked>> all;
  return all[&core];
}

}  // namespace

bool mine_war_live() {
  return rules::mines::war_store().read([](const Json& d) {
    const auto it = d.find("live");
    return it != d.end() && it->is_object() && !it->empty();
  });
}

std::vector<Reply> mines_answer(ServerCore& core, const StoredCharacter& who,
                                const rules::guilds::Request& request) {
  place_war_stores(core.state());
  return core.call([&] {
    try {
      catch_up_war(core, rules::guildwar::clock());
      const Json* record = core.characters().record(who.identity, who.id);
      const std::string line = rules::mines::guild_mines_line(core.guilds(), record, mine_war_live());
      logger()->info("the guild mines of character {}: {}", who.id, line);
      return std::vector<Reply>{guild_result(request, true, line)};
    } catch (const core::Error& e) {
      logger()->error("the guild mines of character {} cannot be told: {}", who.id, e.what());
      return std::vector<Reply>{guild_result(request, false, std::string(WAR_STORE_FAILED))};
    }
  });
}

std::optional<std::string> mine_door_refusal(ServerCore& core, const StoredCharacter& who,
                                             std::int64_t map_no) {
  if (rules::mines::by_map(map_no) == nullptr) return std::nullopt;
  place_war_stores(core.state());
  return core.call([&]() -> std::optional<std::string> {
    try {
      catch_up_war(core, rules::guildwar::clock());
      const Json* record = core.characters().record(who.identity, who.id);
      return rules::mines::refusal_for(core.guilds(), record, map_no, mine_war_live());
    } catch (const core::Error& e) {
      logger()->error("the door into mine map {} is shut for character {}: {}", map_no, who.id, e.what());
      return std::string(WAR_STORE_FAILED);
    }
  });
}

bool MineDesk::serves(const proto::QKFrame& f) {
  if (f.opcode != ns::OP_STATUS || f.subop != ns::SUB_INVENTORY_USE || f.body.size() < 8) return false;
  const std::int64_t slot = core::load_u32(f.body.data() + 4);
  const Bag bag = bag_.bag();
  const auto it = bag.find(slot);
  return it != bag.end() && it->second.first == rules::items::PICKAXE;
}

std::vector<Reply> MineDesk::swing(const std::array<std::int64_t, 3>& here, Clock::time_point now) {
  const std::int64_t map_no = here[0], x = here[1], y = here[2];
  const auto kind = mn::kind_of(map_no);
  if (!kind) return {bag_refusal(mn::NOT_HERE)};
  if (swung_ && now - *swung_ < std::chrono::duration<double>(mn::SWING_SECONDS))
    return {bag_refusal(mn::WAIT)};
  const auto node = mn::nearest_node(map_no, static_cast<double>(x), static_cast<double>(y));
  if (!node) {
    if (mn::is_sack_mine(map_no)) return gem_mining(map_no);
    return {bag_refusal(mn::NO_CRYSTAL)};
  }
  ServerCore& core = bag_.core();
  const StoredCharacter& who = bag_.who();
  const auto landed = core.call([&]() -> std::optional<std::optional<std::vector<std::int64_t>>> {
    Worked& w = worked(core)[{map_no, *node}];
    // The mark to the whole second: it is reckoned afresh from each moment.
    const double mark = std::round(mn::next_refill(core.characters().now(), *kind));
    if (w.mark != mark) w = Worked{mark, 0};
    if (w.swings >= mn::NODE_USES) return std::nullopt;
    ++w.swings;
    return acc::mine_haul(core.characters(), who.identity, who.id, mn::roll_haul(*kind));
  });
  swung_ = now;
  if (!landed) return {bag_refusal(mn::SPENT)};
  logger()->info("character {} swings at crystal {} of mine map {}: {} slots changed", who.id, *node, map_no,
                 landed->value_or(std::vector<std::int64_t>{}).size());
  std::vector<Reply> out;
  if (!*landed || (*landed)->empty()) out.push_back(bag_refusal(mn::FULL));
  std::ranges::move(bag_.dump(), std::back_inserter(out));
  return out;
}

std::vector<Reply> MineDesk::gem_mining(std::int64_t map_no) {
  ServerCore& core = bag_.core();
  const StoredCharacter& who = bag_.who();
  return core.call([&]() -> std::vector<Reply> {
    auto& store = core.characters();
    if (const auto ran = acc::settle_gem_mining(store, who.identity, who.id, store.now(), true)) {
      gem_map_.reset();
      const std::int64_t n = ran->value("mined", std::int64_t{0});
      std::string line(mn::SACK_STOP);
      line.replace(line.find("{n}"), 3, std::to_string(n));
      line.replace(line.find("{s}"), 3, n == 1 ? "" : "s");
      return {bag_refusal(line)};
    }
    const std::string code = acc::start_gem_mining(store, who.identity, who.id, map_no, store.now());
    if (code == "started" || code == "mining") {
      gem_map_ = map_no;
      return {bag_refusal(mn::SACK_START)};
    }
    return {bag_refusal(code == "full" ? mn::SACK_FULL_LINE : mn::SACK_NONE)};
  });
}

std::vector<Reply> MineDesk::tick(const std::array<std::int64_t, 3>& here) {
  const std::int64_t map_no = here[0];
  if (map_ == map_no) return {};
  map_ = map_no;
  try {
    ServerCore& core = bag_.core();
    const StoredCharacter& who = bag_.who();
    std::vector<Reply> out;
    const bool bag_changed = core.call([&] {
      auto& store = core.characters();
      if (gem_map_ && *gem_map_ != map_no) {
        gem_map_.reset();
        if (acc::settle_gem_mining(store, who.identity, who.id, store.now(), true))
          out.push_back(bag_refusal(mn::SACK_LEFT));
      }
      if (mn::by_map(map_no) != nullptr) {
        const acc::PickaxeGiven given = acc::give_pickaxe(store, who.identity, who.id);
        if (given.code == "given") out.push_back(bag_refusal(mn::GIVEN));
        if (given.code == "full") out.push_back(bag_refusal(mn::FULL));
        return given.code == "given";
      }
      return !acc::take_pickaxe(store, who.identity, who.id).empty();
    });
    if (bag_changed) {
      logger()->info("character {} on map {}: the Pickaxe {}", who.id, map_no,
                     mn::by_map(map_no) ? "handed for the mine" : "taken back off the mines");
      std::ranges::move(bag_.dump(), std::back_inserter(out));
    }
    return out;
  } catch (const std::exception& e) {
    logger()->warn("the mine's Pickaxe for map {} waits for the next look: {}", map_no, e.what());
    map_.reset();
    return {};
  }
}

}  // namespace ks2::devserver
