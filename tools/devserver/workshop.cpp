/*
 * Works one connection's crafting requests by changing the caller's bag and the records kept
 * beside it: Holy lines and seated gems by bag slot, the forging experience and the trade.
 * `handle` sends a frame to `gem`, `holy` or `forge`; each parses the body, tests the request
 * against the bag and the rules library, then makes the change and words the answer. Refusals are
 * returned before the bag is touched, so a refused request costs nothing. `handle` sorts frames
 * without testing them, so `serves` has to be asked first. The bag, `lines` and `seated` share the
 * slot number as their key, so code that empties or refills a slot has to consider all three.
 */
#include "tools/devserver/workshop.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/log.h"
#include "proto/wire.h"
#include "rules/forging/costs.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/forging/wire.h"
#include "rules/gems/combine.h"
#include "rules/gems/sockets.h"
#include "rules/gems/wire.h"
#include "rules/holy/draws.h"
#include "rules/holy/lines.h"
#include "rules/holy/rules.h"
#include "rules/holy/wire.h"
#include "rules/items/catalog.h"
#include "tools/devserver/items.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace gems = rules::gems;
namespace holy = rules::holy;
namespace forging = rules::forging;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  // The static keeps the logger from the first call, so later calls skip the lookup by name.
  static auto l = core::log::get("ks2.devserver");
  return l;
}

// The development world's crafting items (tools/devkit/devworld_crafting.cpp writes them).
constexpr std::int64_t PLATE = 700;
// Works out to type 672.
constexpr std::int64_t SWORD_10 = 600 + 9 * 8;
constexpr std::int64_t HOLY_BLADE_I = 9200;
constexpr std::int64_t HOLY_HELM_I = 9240;
constexpr std::int64_t FLAME = 38100, STEEL = 38180;
constexpr std::int64_t BIG_DIAMOND = 38300, RAINBOW_STONE = 40020;
constexpr std::int64_t GEM = 34001, STARDUST = 21083;
constexpr std::int64_t ORE_1 = 31002, ORE_4 = 31005, SUPER_DRAGON = 31014;

// `type` has to be in the item catalog, because the entry is read straight away.
std::string name_of(std::int64_t type) {
  return rules::items::get(type)->name;
}

// Whether the bag holds every named slot as often as it is named.
bool holds_all(const Bag& bag, const std::vector<std::uint32_t>& slots) {
  // Counting first matters when one stack is named twice: slots 24, 24 and 25 ask for two items in
  // slot 24 and one in slot 25. Testing each name alone would let a single item pass as two.
  std::map<std::int64_t, std::int64_t> named;
  for (const std::uint32_t s : slots) ++named[s];
  for (const auto& [slot, n] : named) {
    const auto it = bag.find(slot);
    if (it == bag.end() || it->second.second < n) return false;
  }
  return true;
}

// One item of the slot spent; the slot's records go with its last item.
void spend(Bag& bag, std::int64_t slot, std::map<std::int64_t, Json>& lines,
           std::map<std::int64_t, std::vector<std::int64_t>>& seated) {
  const auto it = bag.find(slot);
  if (it == bag.end()) return;
  // Lines and gems are found by slot number alone, so if they stayed after the last item, whatever
  // lands in the slot next would inherit them.
  if (--it->second.second <= 0) {
    bag.erase(it);
    lines.erase(slot);
    seated.erase(slot);
  }
}

// `count` items of type `type` spent from the bag's stacks, lowest slot first; false,
// spending nothing, when the bag holds fewer.
bool spend_type(Bag& bag, std::int64_t type, std::int64_t count, bool any_big_diamond = false) {
  // With `any_big_diamond` set, `type` is ignored and stacks of different Big Diamond types count
  // together towards the price.
  const auto matches = [&](std::int64_t t) { return any_big_diamond ? holy::is_big_diamond(t) : t == type; };
  std::int64_t held = 0;
  // The whole bag is counted before anything is taken, which is what lets a short count return
  // with the bag unchanged.
  for (const auto& [slot, stack] : bag) held += matches(stack.first) ? stack.second : 0;
  if (held < count) return false;
  for (auto it = bag.begin(); it != bag.end() && count > 0;) {
    if (!matches(it->second.first)) {
      ++it;
      continue;
    }
    // For a count of 5 with stacks of 3 and 4, the first pass takes 3 and erases that stack, and
    // the second takes 2 and leaves 2. `erase` hands back the next iterator, so the walk goes on
    // after a removal.
    const std::int64_t take = std::min(count, it->second.second);
    count -= take;
    it->second.second -= take;
    it = it->second.second <= 0 ? bag.erase(it) : std::next(it);
  }
  return true;
}

}  // namespace

Reply gem_result(std::uint32_t code, std::int64_t service, std::int64_t item, std::string_view text) {
  return {gems::OP_STATUS, gems::SUB_GEM_RESULT, gems::result_body(code, service, item, 0, text)};
}

Reply forge_result(std::uint32_t code, std::int64_t service, std::int64_t item, std::string_view text) {
  return {forging::OP_QUEST, forging::SUB_FORGE_RESULT, forging::result_body(code, service, item, 0, text)};
}

void Workshop::stock(Bag& bag) {
  const std::array<std::pair<std::int64_t, std::int64_t>, 13> items{{{HOLY_BLADE_I, 1},
                                                                     {FLAME, 4},
                                                                     {STEEL, 4},
                                                                     {BIG_DIAMOND, 2},
                                                                     {RAINBOW_STONE, 1},
                                                                     {GEM, 3},
                                                                     {STARDUST, 1},
                                                                     {ORE_4, 5},
                                                                     {ORE_1, 5},
                                                                     {SUPER_DRAGON, 3},
                                                                     {SWORD_10, 1},
                                                                     {PLATE, 1},
                                                                     {HOLY_HELM_I, 1}}};
  for (const auto& [type, qty] : items) {
    // Each item is stored before the next search, so every type gets a slot of its own. When no
    // slot is left the remaining items are dropped, and the order of the table decides which ones
    // those are.
    const std::int64_t slot = first_free(bag, WORKSHOP_FIRST_SLOT);
    if (slot < 0) return;
    bag[slot] = {type, qty};
    // `new_lines` gives nothing for a type that has no Holy lines, and such a slot gets no entry.
    if (auto fresh = holy::new_lines(type)) lines[slot] = std::move(*fresh);
  }
}

bool Workshop::serves(const proto::QKFrame& f) {
  // Sub-opcodes are only compared together with their opcode. `handle` leans on this: whatever is
  // neither a forge frame nor a gem request goes to `holy`.
  return (f.opcode == gems::OP_STATUS &&
          (f.subop == gems::SUB_GEM_REQUEST || f.subop == holy::SUB_HOLY_ROLL)) ||
         (f.opcode == forging::OP_QUEST && f.subop == forging::SUB_FORGE_REQUEST);
}

Reply Workshop::lines_push(const Bag& bag) const {
  Json inv = Json::object();
  for (const auto& [slot, doc] : lines) {
    // A lines entry whose slot is no longer in the bag is left out. The slot becomes a string key,
    // so slot 24 is written as "24" with its lines under "holy".
    if (bag.contains(slot)) inv[std::to_string(slot)] = Json{{"holy", doc}};
  }
  return {holy::OP_STATUS, holy::SUB_HOLY_LINES, holy::lines_body(inv, nullptr)};
}

Reply Workshop::sockets_push(const Bag& bag) const {
  return seated_gems(bag, &seated);
}

Reply Workshop::state_push() const {
  return {forging::OP_QUEST, forging::SUB_FORGING_STATE,
          forging::state_body(Json{{"forging_exp", forging_exp}, {"forging_type", trade}})};
}

std::vector<Reply> Workshop::entry(const Bag& bag) const {
  return {state_push(), lines_push(bag), sockets_push(bag)};
}

std::vector<Reply> Workshop::handle(const proto::QKFrame& f, Bag& bag,
                                    const std::function<std::vector<Reply>()>& dump) {
  // A body that does not parse leaves this empty, and the client then gets the bag and the pushes
  // with no answer behind them.
  std::vector<Reply> answer;
  try {
    if (f.opcode == forging::OP_QUEST) {
      answer = forge(f.body, bag);
    } else if (f.subop == gems::SUB_GEM_REQUEST) {
      answer = gem(f.body, bag);
    } else {
      answer = holy(f.body, bag);
    }
  } catch (const std::exception& e) {
    logger()->warn("a crafting request could not be worked: {}", e.what());
    return {gem_result(gems::GEM_REFUSED, 0, 0, "That cannot be done now.")};
  }
  // The bag and the pushes come before the answer, as the game server sends them.
  std::vector<Reply> out = dump();
  out.push_back(lines_push(bag));
  out.push_back(sockets_push(bag));
  if (f.opcode == forging::OP_QUEST) out.push_back(state_push());
  std::ranges::move(answer, std::back_inserter(out));
  return out;
}

std::vector<Reply> Workshop::gem(core::ByteView body, Bag& bag) {
  const auto req = gems::parse_request(body);
  if (!req) return {};
  const auto refuse = [&](std::string_view why) {
    logger()->info("gem service {} refused: {}", req->service, why);
    return std::vector<Reply>{gem_result(gems::GEM_REFUSED, req->service, 0, why)};
  };
  if (!holds_all(bag, req->slots)) return refuse("Those items are not in your bag.");
  // Throws when the slot has left the bag, so it is called only after `holds_all` has passed and
  // before that slot is spent.
  const auto type = [&](std::size_t i) { return bag.at(req->slots[i]).first; };
  if (req->service == gems::SERVICE_IMBUE) {
    if (req->slots.size() < 2) return refuse("Put a piece and a gem on the plates.");
    const std::int64_t piece = req->slots[0], stone = req->slots[1];
    // A piece with no gems yet starts from an empty list here.
    const auto& current = seated[piece];
    const auto done =
        gems::imbue(Json(current), type(1), type(0), lines.contains(piece) ? lines[piece] : Json());
    if (done.refusal) return refuse(*done.refusal);
    seated[piece] = done.sockets;
    // Read before the spend: if this was the stack's last gem, the slot is gone afterwards and
    // `type(1)` would throw.
    const std::int64_t gem_type = type(1);
    spend(bag, stone, lines, seated);
    logger()->info("gem {} seated in bag slot {}", gem_type, piece);
    return {gem_result(gems::GEM_OK, req->service, gem_type, "The gem is seated.")};
  }
  if (req->service == gems::SERVICE_COMBINE || req->service == gems::SERVICE_COMBINE_ROOKIE) {
    if (req->slots.size() < 2) return refuse("Put two gems on the plates.");
    // A third slot is optional and is handed to the rules as the dust; with two slots the gems are
    // combined without it.
    const std::optional<std::int64_t> dust = req->slots.size() > 2 ? std::optional(type(2)) : std::nullopt;
    const auto done = gems::combine(type(0), type(1), dust, req->service == gems::SERVICE_COMBINE_ROOKIE);
    if (done.refusal) return refuse(*done.refusal);
    // The materials go whether or not the combine succeeds; a result with neither a refusal nor an
    // item is the failed attempt. Spending first also lets the new gem use a slot that was just
    // emptied.
    for (const std::uint32_t s : req->slots) spend(bag, s, lines, seated);
    if (!done.item) return {gem_result(gems::GEM_FAILED, req->service, 0, "The gems crumble.")};
    if (const std::int64_t slot = first_free(bag); slot >= 0) bag[slot] = {*done.item, 1};
    return {
        gem_result(gems::GEM_OK, req->service, *done.item, "The gems become " + name_of(*done.item) + ".")};
  }
  if (req->service == gems::SERVICE_CONVERT) {
    if (req->slots.empty()) return refuse("Put a gem on the plate.");
    const auto done = gems::convert(type(0));
    if (done.refusal) return refuse(*done.refusal);
    spend(bag, req->slots[0], lines, seated);
    if (!done.item) return {gem_result(gems::GEM_FAILED, req->service, 0, "The gem crumbles.")};
    if (const std::int64_t slot = first_free(bag); slot >= 0) bag[slot] = {*done.item, 1};
    return {
        gem_result(gems::GEM_OK, req->service, *done.item, "The gem becomes " + name_of(*done.item) + ".")};
  }
  return refuse("That service is unknown.");
}

std::vector<Reply> Workshop::holy(core::ByteView body, Bag& bag) {
  const auto req = holy::parse_request(body);
  // The upper bound is tested before the service number is used as an index into
  // `SERVICE_ANSWERS`.
  if (!req || req->service > holy::UPGRADE) return {};
  const std::uint32_t answer = holy::SERVICE_ANSWERS[req->service];
  const auto refuse = [&](std::string_view why) {
    logger()->info("holy service {} refused: {}", req->service, why);
    return std::vector<Reply>{gem_result(gems::GEM_REFUSED, answer, 0, why)};
  };
  const auto it = bag.find(req->piece_slot);
  if (it == bag.end() || !holy::is_holy(it->second.first)) return refuse(holy::REFUSE_NOT_HOLY);
  const std::int64_t piece = req->piece_slot, type = it->second.first;
  // A copy, so a service refused further down leaves the stored lines as they were. A Holy piece
  // without an entry starts from fresh lines.
  Json doc = lines.contains(piece) ? lines[piece] : holy::new_lines(type).value_or(Json::object());
  if (!holds_all(bag, req->item_slots)) return refuse("Those items are not in your bag.");
  const auto kind = [&](std::size_t i) { return bag.at(req->item_slots[i]).first; };
  std::string done;
  if (req->service == holy::ROLL) {
    // The count has to match exactly, as every slot named for a roll is spent below.
    if (req->item_slots.size() != holy::ROLL_CARNELIANS) return refuse(holy::REFUSE_FEW_CARNELIANS);
    std::vector<holy::Int> numbers;
    for (std::size_t i = 0; i < req->item_slots.size(); ++i) {
      if (!holy::pool_for(holy::carnelian_number(kind(i)))) return refuse(holy::REFUSE_NO_CARNELIAN);
      numbers.push_back(holy::carnelian_number(kind(i)));
    }
    auto rolled = holy::reroll(type, numbers);
    if (!rolled) return refuse(holy::REFUSE_NO_CARNELIAN);
    // Only "rolled" is replaced; the other parts of the lines stay. A clean, by contrast, starts
    // the whole document afresh.
    doc["rolled"] = std::move(*rolled);
    done = "The Carnelians roll the " + name_of(type) + " anew.";
  } else if (req->service == holy::CLEAN) {
    if (req->item_slots.empty() || !holy::is_big_diamond(kind(0))) return refuse(holy::REFUSE_NO_DIAMOND);
    doc = holy::new_lines(type).value_or(Json::object());
    done = "The Big Diamond cleans the " + name_of(type) + ".";
  } else if (req->service == holy::RAINBOW) {
    if (req->item_slots.empty() || !holy::is_rainbow_stone(kind(0))) return refuse(holy::REFUSE_NO_STONE);
    if (holy::rainbowed(doc)) return refuse(holy::REFUSE_BARE);
    doc = holy::rainbow_lines(doc);
    done = "The Stone of Rainbow strikes the " + name_of(type) + ".";
  } else {
    const auto pool = forging::upgrade_pool(type);
    if (pool.empty()) return refuse("That piece stands at its top tier.");
    // The price is that of the tier being reached: a piece of tier 1 pays the cost of tier 2.
    const forging::Cost cost = forging::upgrade_cost(forging::holy_tier_of(type) + 1);
    // The price has two parts, so it is taken from a copy. If the stones are there but the
    // diamonds are not, the copy is discarded and the real bag keeps its stones.
    Bag after = bag;
    if (!spend_type(after, cost.stone, cost.stones) || !spend_type(after, 0, cost.diamonds, true)) {
      return refuse("You do not hold the price: " + forging::cost_label(cost) + ".");
    }
    bag = std::move(after);
    // The first piece of the pool is the fallback; a piece of the same line as the old one
    // replaces it, the last such one if there are several.
    std::int64_t next = pool.front();
    const auto line = forging::line_of(type);
    for (const std::int64_t p : pool) {
      if (line && forging::line_of(p) == line) next = p;
    }
    bag[piece] = {next, 1};
    done = "The " + name_of(type) + " becomes the " + name_of(next) + ".";
  }
  // The material spent: the four Carnelians, or the one diamond or stone; a raise spends
  // its price above.
  std::vector<std::uint32_t> used = req->item_slots;
  if (req->service == holy::UPGRADE) used.clear();
  // Only the first slot was checked to be the right material, so any further slots named are kept
  // out of the spend.
  if (req->service == holy::CLEAN || req->service == holy::RAINBOW) used.resize(1);
  for (const std::uint32_t s : used) spend(bag, s, lines, seated);
  // After a raise this stores the old lines unchanged, so they carry over to the new piece in the
  // same slot.
  lines[piece] = std::move(doc);
  logger()->info("holy service {} on bag slot {}: {}", req->service, piece, done);
  return {gem_result(gems::GEM_OK, answer, bag.at(piece).first, done)};
}

std::vector<Reply> Workshop::forge(core::ByteView body, Bag& bag) {
  const auto req = forging::parse_request(body);
  if (!req) return {};
  const auto refuse = [&](std::string_view why) {
    logger()->info("forge service {} refused: {}", req->service, why);
    return std::vector<Reply>{forge_result(forging::REFUSED, req->service, 0, why)};
  };
  // Taken before any experience is added, so a craft is judged and rewarded at the level held when
  // it was asked for. The meaning of `arg` depends on the service: a trade code to join, an item
  // type to craft, a bag slot to reforge.
  const forging::Int level = forging::level_for_exp(forging_exp);
  if (req->service == forging::JOIN) {
    const std::string_view chosen = forging::type_of_code(req->arg);
    if (chosen.empty()) return refuse("That is no trade.");
    trade = std::string(chosen);
    return {
        forge_result(forging::OK, forging::JOIN, 0, "You take up the " + forging::label(trade) + " trade.")};
  }
  if (req->service == forging::CRAFT) {
    const std::int64_t item = req->arg;
    const auto stock = forging::line_stock(trade, level);
    if (std::find(stock.begin(), stock.end(), item) == stock.end())
      return refuse("You cannot forge that piece yet.");
    const auto at = forging::craft_level_of(item);
    // A piece with no craft level of its own is priced and rewarded at the character's level.
    const forging::Int piece_level = at ? at->second : level;
    const forging::Cost cost = forging::craft_cost(piece_level);
    // The slot is found before the price is taken, so a full bag refuses with nothing spent, even
    // if paying would have emptied a stack.
    const std::int64_t slot = first_free(bag);
    if (slot < 0) return refuse("Your bag is full.");
    if (!spend_type(bag, cost.stone, cost.stones))
      return refuse("You need " + forging::cost_label(cost) + ".");
    bag[slot] = {item, 1};
    if (auto fresh = holy::new_lines(item)) lines[slot] = std::move(*fresh);
    forging_exp += static_cast<std::uint32_t>(forging::craft_exp(level, piece_level));
    return {forge_result(forging::OK, forging::CRAFT, item, "You forge the " + name_of(item) + ".")};
  }
  if (req->service == forging::REFORGE) {
    const auto it = bag.find(req->arg);
    if (it == bag.end() || !forging::reforges(trade, it->second.first))
      return refuse("Bring a +10 of your trade.");
    // The new piece comes from the same line as the old one, at the fixed `REFORGE_LEVEL` and not
    // the character's level; the first candidate is taken.
    const auto into = forging::craftable(trade, forging::REFORGE_LEVEL, forging::line_of(it->second.first));
    if (into.empty()) return refuse("Nothing of your trade answers that piece.");
    const forging::Cost cost = forging::reforge_cost();
    if (!spend_type(bag, cost.stone, cost.stones))
      return refuse("You need " + forging::cost_label(cost) + ".");
    const std::int64_t slot = req->arg;
    bag[slot] = {into.front(), 1};
    // The old lines are erased first because the new piece may have none, and would otherwise keep
    // those of the piece it replaced.
    lines.erase(slot);
    if (auto fresh = holy::new_lines(into.front())) lines[slot] = std::move(*fresh);
    return {forge_result(forging::OK, forging::REFORGE, into.front(),
                         "The +10 melts into the " + name_of(into.front()) + ".")};
  }
  return refuse("That service is unknown.");
}

}  // namespace ks2::devserver
