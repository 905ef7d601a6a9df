// The crafting family: the gem master's services (0x07/0x4b), the Holy Enchanter's
// (0x07/0x4e) and the forger's (0x04/0x40), each worked by the character store's own
// operation on the stored character (server/accounts/crafting/gem_services, holy_services, forge,
// forging) inside the store's loop, and answered from what the record then holds: the bag,
// the worn set and the sockets push, the lines push, the forging state and the gold in hand
// where a price moved it, then the service's result (0x07/0x4c, 0x04/0x41). A refusal is
// the operation's own, answered with the result alone; nothing has moved. A character in a
// fight is refused the Holy Enchanter's and the forger's work before anything is read.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/log.h"
#include "proto/messages.h"
#include "rules/common/table_value.h"
#include "rules/forging/refusals.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/forging/wire.h"
#include "rules/gems/sockets.h"
#include "rules/gems/wire.h"
#include "rules/holy/draws.h"
#include "rules/holy/rules.h"
#include "rules/holy/wire.h"
#include "rules/items/catalog.h"
#include "rules/items/containers.h"
#include "rules/items/equip.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/bag/item_uses.h"
#include "server/accounts/crafting/forge.h"
#include "server/accounts/crafting/forging.h"
#include "server/accounts/crafting/gem_services.h"
#include "server/accounts/crafting/holy_services.h"
#include "server/accounts/quests/deific_items.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/events.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace gems = rules::gems;
namespace holy = rules::holy;
namespace forging = rules::forging;
namespace sa = accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

// The forge's offers, by the request's service number (the Holy services' are the Holy
// rules' own key words).
constexpr std::array<std::string_view, 3> FORGE_OFFERS{"forge_join", "forge_craft", "forge_reforge"};

constexpr std::string_view NOT_READ = "That request does not read.";
constexpr std::string_view UNKNOWN = "That service is unknown.";
constexpr std::string_view AOD_TOP = "The Armor of Dreams stands at its last plus.";
constexpr std::string_view ONLY_THE_CARNELIAN_NPC = "Carnelians are combined in the Workshop.";

std::string name_of(std::int64_t type) {
  const auto e = rules::items::get(type);
  return e && !e->name.empty() ? e->name : std::to_string(type);
}

Answer gem_answer(std::uint32_t code, std::int64_t service, std::int64_t item, std::int64_t detail,
                  std::string_view text) {
  return {gems::OP_STATUS, gems::SUB_GEM_RESULT, gems::result_body(code, service, item, detail, text)};
}
Answer forge_answer(std::uint32_t code, std::int64_t service, std::int64_t item, std::int64_t detail,
                    std::string_view text) {
  return {forging::OP_QUEST, forging::SUB_FORGE_RESULT,
          forging::result_body(code, service, item, detail, text)};
}

// The answer word of a Holy service: its own for the four, 0 for a number past them.
std::int64_t holy_answer_word(std::uint32_t service) {
  return service < holy::SERVICE_ANSWERS.size() ? holy::SERVICE_ANSWERS[service] : 0;
}

// What the record holds after a change, as the client reads it: the bag as `stored_bag`
// tells it (what the owed-item queue has room for, now that the service spent its
// materials, landed first) unless told not, the seated gems and (when asked) the Holy
// lines, the forging state and the gold.
struct Pushes {
  bool bag = true;
  bool lines = true;
  bool forging_state = false;
  bool gold = false;
};
void push_record(Session& s, Context& ctx, Pushes what) {
  std::vector<Answer> out = ctx.call([&] {
    std::vector<Answer> a;
    sa::CharacterStore& store = ctx.characters;
    if (!store.record(s.identity, *s.character)) return a;
    if (what.bag) a = stored_bag(store, s);
    Json* c = store.record(s.identity, *s.character);
    if (!c) return a;
    // A piece read for its lines gets those it is owed first.
    if (what.lines) sa::ensure_melee_lines(store, s.identity, *c);
    c = store.record(s.identity, *s.character);
    const Json inv =
        c->contains("inventory") && (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
    const Json worn_holy = sa::holy_for(store, s.identity, *s.character);
    c = store.record(s.identity, *s.character);
    if (!what.bag)
      a.push_back({gems::OP_STATUS, gems::SUB_SOCKETS,
                   gems::sockets_body(inv, sa::sockets_for(store, s.identity, *s.character))});
    if (what.lines) a.push_back({holy::OP_STATUS, holy::SUB_HOLY_LINES, holy::lines_body(inv, worn_holy)});
    if (what.forging_state)
      a.push_back({forging::OP_QUEST, forging::SUB_FORGING_STATE, forging::state_body(*c)});
    if (what.gold) {
      const std::int64_t gold =
          std::clamp<std::int64_t>(sa::number_at(*c, "gold"), 0, std::numeric_limits<std::uint32_t>::max());
      a.push_back({ns::OP_VITALS, ns::SUB_VITALS_GOLD,
                   core::ByteWriter().u32(static_cast<std::uint32_t>(gold)).take()});
    }
    return a;
  });
  ctx.out.send(std::move(out));
}

// The type in a bag slot of the character, 0 for none; read inside the loop.
std::int64_t type_in(sa::CharacterStore& store, const Session& s, std::int64_t slot) {
  const Json* c = store.record(s.identity, *s.character);
  const Json* e = c ? sa::bag_entry(*c, slot) : nullptr;
  return e ? rules::table_value::stored_member(*e, "type") : 0;
}

// ---- the gem master

// The gem service a request names, as the NPC's dialogue offers it: ("gems", "combine_rookie")
// and the like; ("gems") alone for a number past the four.
rules::npcgate::Offer gem_offer(std::uint32_t service) {
  for (const auto& [name, number] : gems::SERVICE_NAMES)
    if (number == service) return rules::npcgate::Offer("gems", {std::string(name)});
  return rules::npcgate::Offer("gems");
}

// Whether a combine is the Rookie's: the NPC's own offer decides. An NPC that offers the
// master's combine works any grade for the master's request; every other combine is held to
// the Rookie's cap (the gate has let only an NPC that offers the service asked through).
bool rookie_combine(const gems::Request& q) {
  if (q.service == gems::SERVICE_COMBINE_ROOKIE) return true;
  const auto rec = rules::npcgate::npc(q.npc_id);
  return !rec || !rec->offers.contains(gem_offer(gems::SERVICE_COMBINE));
}

void gem(Session& s, Context& ctx, const std::optional<gems::Request>& got) {
  const gems::Request* req = got ? &*got : nullptr;
  if (!req) {
    ctx.out.send(gem_answer(gems::GEM_REFUSED, 0, 0, 0, NOT_READ));
    return;
  }
  const auto& slots = req->slots;
  const auto refuse = [&](std::string_view why) {
    logger()->info("gem service {} of character {} refused: {}", req->service, *s.character, why);
    ctx.out.send(gem_answer(gems::GEM_REFUSED, req->service, 0, 0, why));
  };
  const auto slot = [&](std::size_t i) { return static_cast<std::int64_t>(slots[i]); };
  sa::GemAnswer a;
  std::int64_t gem_type = 0;
  switch (req->service) {
    case gems::SERVICE_IMBUE:
      if (slots.size() < 2) return refuse(sa::REFUSE_NOT_IN_BAG);
      a = ctx.call([&] {
        gem_type = type_in(ctx.characters, s, slot(1));
        return sa::imbue_gem(ctx.characters, s.identity, *s.character, slot(0), slot(1));
      });
      break;
    case gems::SERVICE_COMBINE:
    case gems::SERVICE_COMBINE_ROOKIE: {
      if (slots.size() < 2) return refuse(sa::REFUSE_NOT_IN_BAG);
      const std::optional<std::int64_t> dust = slots.size() > 2 ? std::optional(slot(2)) : std::nullopt;
      a = ctx.call([&] {
        return sa::combine_gems(ctx.characters, s.identity, *s.character, slot(0), slot(1), dust,
                                rookie_combine(*req));
      });
      break;
    }
    case gems::SERVICE_CONVERT:
      if (slots.empty()) return refuse(sa::REFUSE_NOT_IN_BAG);
      a = ctx.call([&] { return sa::convert_gem(ctx.characters, s.identity, *s.character, slot(0)); });
      break;
    default:
      return refuse(UNKNOWN);
  }
  if (a.refusal) return refuse(*a.refusal);
  push_record(s, ctx, {.lines = false});
  if (req->service == gems::SERVICE_IMBUE) {
    logger()->info("gem {} seated in bag slot {}", gem_type, slot(0));
    ctx.out.send(gem_answer(gems::GEM_OK, req->service, gem_type, a.detail, "The gem is seated."));
  } else if (req->service == gems::SERVICE_CONVERT) {
    logger()->info("gem {} in bag slot {} becomes {}", a.detail, slot(0), a.item);
    ctx.out.send(
        gem_answer(gems::GEM_OK, req->service, a.item, a.detail, "The gem becomes " + name_of(a.item) + "."));
  } else if (a.detail == 0) {
    logger()->info("the combine of bag slots {} and {} fails; the first gem stays", slot(0), slot(1));
    ctx.out.send(
        gem_answer(gems::GEM_FAILED, req->service, a.item, 0, "The combine fails; the first gem stays."));
  } else {
    logger()->info("bag slots {} and {} combine into {}", slot(0), slot(1), a.item);
    ctx.out.send(
        gem_answer(gems::GEM_OK, req->service, a.item, a.detail, "The gems become " + name_of(a.item) + "."));
  }
}

// ---- the Holy Enchanter

// The report of a finished clean: the stat the cleaned piece now asks, with its figure; a
// piece that asks none is told plainly.
std::string cleaned_line(const sa::HolyAnswer& a, std::int64_t slot) {
  const std::string name = name_of(a.item);
  const Json* entry = a.record ? sa::bag_entry(*a.record, slot) : nullptr;
  const auto eq = rules::items::equip_info(a.item);
  if (entry && eq) {
    if (const auto need = holy::need_of(a.item, *entry)) {
      if (auto line = holy::clean_line(*need, name, eq->str)) return *line;
    }
  }
  return "The Big Diamond cleans the " + name + ".";
}

void holy_service(Session& s, Context& ctx, const std::optional<holy::Request>& got) {
  const holy::Request* req = got ? &*got : nullptr;
  if (!req) {
    ctx.out.send(gem_answer(gems::GEM_REFUSED, 0, 0, 0, NOT_READ));
    return;
  }
  const std::int64_t answer = holy_answer_word(req->service);
  const std::int64_t piece = req->piece_slot;
  const auto refuse = [&](std::string_view why, std::int64_t item = 0) {
    logger()->info("holy service {} of character {} refused: {}", req->service, *s.character, why);
    ctx.out.send(gem_answer(gems::GEM_REFUSED, answer, item, 0, why));
  };
  if (s.fight) return refuse(holy::REFUSE_FIGHT);
  std::vector<std::int64_t> items(req->item_slots.begin(), req->item_slots.end());
  const auto first = [&]() -> std::optional<std::int64_t> {
    return items.empty() ? std::nullopt : std::optional(items.front());
  };
  std::string done;
  std::int64_t made = 0;
  std::uint32_t code = gems::GEM_OK;
  bool gold_moved = false;
  if (req->service == holy::ROLL || req->service == holy::CLEAN || req->service == holy::RAINBOW) {
    if (req->service != holy::ROLL && !first())
      return refuse(req->service == holy::CLEAN ? holy::REFUSE_NO_DIAMOND : holy::REFUSE_NO_STONE);
    const sa::HolyAnswer a = ctx.call([&] {
      auto& store = ctx.characters;
      if (req->service == holy::ROLL) return sa::roll_holy(store, s.identity, *s.character, piece, items);
      if (req->service == holy::CLEAN)
        return sa::clean_holy(store, s.identity, *s.character, piece, *first());
      return sa::rainbow_holy(store, s.identity, *s.character, piece, *first());
    });
    if (a.text) return refuse(*a.text, a.item);
    made = a.item;
    const std::string name = name_of(a.item);
    done = req->service == holy::ROLL    ? "The Carnelians roll the " + name + " anew."
           : req->service == holy::CLEAN ? cleaned_line(a, piece)
                                         : "The Stone of Rainbow strikes the " + name + ".";
  } else if (req->service == holy::UPGRADE) {
    const bool dreams = ctx.call([&] { return gems::is_aod(type_in(ctx.characters, s, piece)); });
    if (dreams) {
      // The Armor of Dreams climbs a plus by the Illusion of Dreams' chance, or breaks.
      const sa::HolyAnswer a = ctx.call(
          [&] { return sa::upgrade_aod(ctx.characters, s.identity, *s.character, piece, &ctx.random); });
      if (!a.text) return refuse(sa::REFUSE_NOT_IN_BAG);
      if (*a.text == "max") return refuse(AOD_TOP, a.item);
      if (*a.text == "fail") {
        code = gems::GEM_FAILED;
        made = a.item;
        done = "The " + name_of(a.item) + " breaks.";
      } else {
        made = a.count;
        done = "The " + name_of(a.item) + " becomes the " + name_of(a.count) + ".";
      }
    } else {
      const sa::UpgradeAnswer a = ctx.call(
          [&] { return sa::upgrade_holy(ctx.characters, s.identity, *s.character, piece, &ctx.random); });
      if (a.refusal) return refuse(*a.refusal, a.old_type);
      made = a.new_type;
      gold_moved = true;
      done = "The " + name_of(a.old_type) + " becomes the " + name_of(a.new_type) + ".";
    }
  } else {
    return refuse(UNKNOWN);
  }
  push_record(s, ctx, {.lines = true, .gold = gold_moved});
  logger()->info("holy service {} on bag slot {}: {}", req->service, piece, done);
  ctx.out.send(gem_answer(code, answer, made, 0, done));
}

// ---- the forger

void forge(Session& s, Context& ctx, const std::optional<forging::Request>& got) {
  const forging::Request* req = got ? &*got : nullptr;
  if (!req) {
    ctx.out.send(forge_answer(forging::REFUSED, 0, 0, 0, NOT_READ));
    return;
  }
  const auto refuse = [&](std::string_view why) {
    logger()->info("forge service {} of character {} refused: {}", req->service, *s.character, why);
    ctx.out.send(forge_answer(forging::REFUSED, req->service, 0, 0, why));
  };
  if (s.fight) return refuse(forging::REFUSE_FIGHT);
  auto& store = ctx.characters;
  if (req->service == forging::JOIN) {
    const std::string word(forging::type_of_code(req->arg));
    // The first trade is taken up; another word is a change of trade, which starts over.
    const sa::Outcome a = ctx.call([&] {
      const Json* c = store.record(s.identity, *s.character);
      const std::string held = sa::forging_type_of(c);
      if (!held.empty() && held != word && forging::is_type(word))
        return sa::switch_forging(store, s.identity, *s.character, word);
      return sa::join_forging(store, s.identity, *s.character, word);
    });
    if (a.refusal) return refuse(*a.refusal);
    push_record(s, ctx, {.lines = false, .forging_state = true});
    core::log::audit(logger())->info("character {} takes up the {} trade", *s.character, word);
    ctx.out.send(forge_answer(forging::OK, forging::JOIN, req->arg, 0,
                              "You take up the " + forging::label(word) + " trade."));
    return;
  }
  if (req->service != forging::CRAFT && req->service != forging::REFORGE) return refuse(UNKNOWN);
  const sa::ForgeAnswer a = ctx.call([&] {
    if (req->service == forging::CRAFT) return sa::craft_item(store, s.identity, *s.character, req->arg);
    return sa::reforge_item(store, s.identity, *s.character, req->arg, &ctx.random);
  });
  if (a.refusal) return refuse(*a.refusal);
  push_record(s, ctx, {.lines = true, .forging_state = true, .gold = true});
  if (req->service == forging::CRAFT) {
    logger()->info("character {} forges {} (+{} Forging EXP, level {} -> {})", *s.character, req->arg, a.exp,
                   a.level_before, a.level_after);
    ctx.out.send(forge_answer(forging::OK, forging::CRAFT, req->arg, a.exp,
                              "You forge the " + name_of(req->arg) + "."));
  } else {
    logger()->info("character {} reforges bag slot {} into {}", *s.character, req->arg, a.item);
    ctx.out.send(forge_answer(forging::OK, forging::REFORGE, a.item, a.exp,
                              "The +10 melts into the " + name_of(a.item) + "."));
  }
}

// The gates of the three services: the NPC the request names must offer the service it
// asks; a request that does not read asks nothing (its serve refuses it).
std::optional<NpcAsk> gem_ask(const std::optional<gems::Request>& q) {
  if (!q) return std::nullopt;
  return NpcAsk{fmt::format("gem service {}", q->service), gem_offer(q->service), std::int64_t{q->npc_id}};
}

std::optional<NpcAsk> holy_ask(const std::optional<holy::Request>& q) {
  if (!q || q->service >= holy::SERVICE_KEYS.size()) return std::nullopt;
  return NpcAsk{fmt::format("holy service {}", q->service),
                rules::npcgate::Offer(std::string(holy::SERVICE_KEYS[q->service])), std::int64_t{q->npc_id}};
}

std::optional<NpcAsk> forge_ask(const std::optional<forging::Request>& q) {
  if (!q || q->service >= FORGE_OFFERS.size()) return std::nullopt;
  return NpcAsk{fmt::format("forge service {}", q->service),
                rules::npcgate::Offer(std::string(FORGE_OFFERS[q->service])), std::int64_t{q->npc_id}};
}

std::vector<Answer> gem_refusal(Routed why, const Request& got) {
  const auto* q = parsed<gems::Request>(got);
  return {gem_answer(gems::GEM_REFUSED, q ? q->service : 0, 0, 0,
                     why == Routed::NPC ? NOT_WORKED_HERE : NOT_READ)};
}

std::vector<Answer> holy_refusal(Routed why, const Request& got) {
  const auto* q = parsed<holy::Request>(got);
  return {gem_answer(gems::GEM_REFUSED, q ? holy_answer_word(q->service) : 0, 0, 0,
                     why == Routed::NPC ? NOT_WORKED_HERE : NOT_READ)};
}

std::vector<Answer> forge_refusal(Routed why, const Request& got) {
  const auto* q = parsed<forging::Request>(got);
  return {forge_answer(forging::REFUSED, q ? q->service : 0, 0, 0,
                       why == Routed::NPC ? NOT_WORKED_HERE : NOT_READ)};
}

}  // namespace

bool carnelian(std::int64_t type) {
  return rules::items::carnelian_grade(type).has_value();
}

void carnelian_combine(Session& s, Context& ctx, std::int64_t type) {
  const std::string_view grade = *rules::items::carnelian_grade(type);
  const auto* rule =
      &*std::ranges::find(rules::items::CARNELIAN_COMBINES, grade, &rules::items::CarnelianCombine::grade);
  if (talking_to(s, ctx) != rules::items::CARNELIAN_NPC) {
    logger()->info(
        "the {} Carnelian of character {} is not combined: NPC {} is not the one talked to in reach", grade,
        *s.character, rules::items::CARNELIAN_NPC);
    return ctx.out.send(bag_refusal_line(ONLY_THE_CARNELIAN_NPC));
  }
  struct Done {
    std::string word;
    std::int64_t made = 0;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    const auto [word, made] = sa::combine_carnelians(ctx.characters, s.identity, *s.character, grade);
    Done d{std::string(word), made, {}};
    if (word == "ok") {
      d.out = stored_bag(ctx.characters, s);
      std::ranges::move(stored_gold(ctx.characters, s), std::back_inserter(d.out));
    }
    return d;
  });
  logger()->info("character {} combines {} {} Carnelians for {} gold: {}{}", *s.character, rule->count, grade,
                 rule->gold, d.word, d.made ? fmt::format(" ({})", d.made) : std::string());
  if (d.word == "missing")
    return ctx.out.send(bag_refusal_line(fmt::format("Bring {} of one grade to combine them.", rule->count)));
  if (d.word == "gold")
    return ctx.out.send(bag_refusal_line(fmt::format("The combine costs {} gold.", rule->gold)));
  if (d.word != "ok") return ctx.out.send(bag_refusal_line(sa::REFUSE_NO_ROOM));
  d.out.push_back(system_line(fmt::format("The Carnelians combine into a {}.", name_of(d.made))));
  ctx.out.send(std::move(d.out));
}

void crafting_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  // The entry tells the seated gems, the lines and the forging state; the bag goes with its
  // own request.
  push_record(s, ctx, {.bag = false, .lines = true, .forging_state = true});
}

std::span<const Row> crafting_rows() {
  static const Row ROWS[] = {
      {gems::OP_STATUS, gems::SUB_GEM_REQUEST, by<gems::parse_request, gem>, Stage::World, gem_refusal,
       CHANGES, asks<gem_ask>},
      {holy::OP_STATUS, holy::SUB_HOLY_ROLL, by<holy::parse_request, holy_service>, Stage::World,
       holy_refusal, CHANGES, asks<holy_ask>},
      {forging::OP_QUEST, forging::SUB_FORGE_REQUEST, by<forging::parse_request, forge>, Stage::World,
       forge_refusal, CHANGES, asks<forge_ask>},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
