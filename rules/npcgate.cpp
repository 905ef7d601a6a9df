/*
 * Turns the NPC file into an index of what each NPC's dialogue can offer, advance, pay for a won
 * fight or hand out for a quest, and answers lookups from it. build_index fills one Record per NPC
 * from parsed JSON; index caches the result under the file's stamp and builds again when the stamp
 * differs. The queries fetch the current index on each call, so two calls in a row may see two
 * versions of the file. Record and offer pointers share ownership of their index and outlive a
 * rebuild. Malformed data raises an error, and a failed build leaves the cached index in place.
 */
#include "rules/npcgate.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "rules/items/quest.h"
#include "rules/items/shops.h"

namespace ks2::rules::npcgate {

namespace {

using core::Json;
using core::member;

constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();

// Decimal digits with an optional sign, nothing around them, within 64 bits.
std::optional<std::int64_t> integer_text(std::string_view s) {
  std::size_t at = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) at = 1;
  if (at == s.size()) return std::nullopt;
  // Checking the digits by hand stops "+-5", which from_chars would read as -5 once the plus is
  // skipped.
  for (std::size_t i = at; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  std::int64_t out = 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, s.data() + s.size(), out);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return out;
}

// Any value that is not truthy reads as an empty object; only a truthy value of another type
// throws. The static empty object keeps the returned reference valid.
const Json& object_or_empty(const Json& v, std::string_view what) {
  static const Json empty = Json::object();
  if (!core::truthy(v)) return empty;
  if (!v.is_object()) throw core::DecodeError(std::string(what) + " is not an object");
  return v;
}

const Json& list_or_empty(const Json& v, std::string_view what) {
  static const Json empty = Json::array();
  if (!core::truthy(v)) return empty;
  if (!v.is_array()) throw core::DecodeError(std::string(what) + " is not a list");
  return v;
}

// The dialogue's pages (an object from page key to page); a page and its choices are
// checked to be objects where they are read.
const Json& pages_of(const Json& dialogue) {
  return object_or_empty(member(dialogue, "nodes"), "a dialogue's nodes");
}
const Json& page_at(const Json& nodes, const std::string& key) {
  // The key must exist, as a const lookup does not insert. Callers take it from iterating nodes,
  // from the walk's result, or test contains first.
  const Json& page = nodes[key];
  if (!page.is_object()) throw core::DecodeError("page \"" + key + "\" is not an object");
  return page;
}
const Json& choices_of(const Json& page, const std::string& key) {
  const Json& choices = list_or_empty(member(page, "choices"), "the choices of page \"" + key + "\"");
  // All choices are checked before the list is returned, so callers can read members without
  // testing each one.
  for (const Json& c : choices)
    if (!c.is_object()) throw core::DecodeError("a choice of page \"" + key + "\" is not an object");
  return choices;
}
const Json& entry_rules(const Json& dialogue) {
  const Json& rules = list_or_empty(member(dialogue, "start"), "a dialogue's start");
  for (const Json& r : rules)
    if (!r.is_object()) throw core::DecodeError("an entry rule is not an object");
  return rules;
}

// Calls `f` on each item of a list, or on the value itself when it is no list (the one- or
// many-valued keys: gift rows, item types, goto targets), copying nothing.
template <class F>
void each_of(const Json& v, F&& f) {
  // A single object counts as one value: f gets it whole, not its members.
  if (!v.is_array()) return f(v);
  for (const Json& item : v) f(item);
}

// A value as text, empty when absent or null.
std::string to_text_or_empty(const Json& v) {
  return v.is_null() ? std::string() : to_text(v);
}

// A choice's quest key read as an integer, -1 when absent.
std::int64_t quest_key(const Json& choice, std::string_view key) {
  // A key that is present but null throws, because to_int accepts no null.
  return choice.contains(key) ? to_int(choice[std::string(key)], key) : -1;
}

// A whole JSON number (not a text, not a boolean).
Need whole_number(const Json& v) {
  if (!v.is_number()) return std::nullopt;
  return core::as_whole(v);
}

bool is_number_zero(const Json& v) {
  return v.is_number() && v.get<double>() == 0.0;
}

// b must not be negative, or I64_MAX - b would itself overflow. The callers pass 1 and a page
// count.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  return a > I64_MAX - b ? I64_MAX : a + b;
}

// One state of the walk: a page with the quest stage and item need it is entered with. An empty
// stage means that the stage is not known.
struct WalkSeed {
  std::string page;
  Stage stage;
  Need need;
};
using Reached = std::map<std::string, std::set<std::pair<Stage, Need>>>;

// The stage walk for one quest: from the seeds, last pushed first, every page reached with
// the (stage, need) pairs it is reached with. A state whose stage passes `bound` is dropped
// and `on_loop` told.
Reached stage_walk(const Json& nodes, std::int64_t quest, std::vector<WalkSeed> stack, std::int64_t bound,
                   const LoopNote& on_loop) {
  Reached reached;
  bool looped = false;
  while (!stack.empty()) {
    WalkSeed s = std::move(stack.back());
    stack.pop_back();
    // A target that names no page ends this branch without an error.
    if (!nodes.contains(s.page)) continue;
    // Only a known stage can pass the bound. Without this test, a loop that advances the quest
    // would produce a new stage on each round and never end.
    if (s.stage && *s.stage > bound) {
      looped = true;
      continue;
    }
    // A page is walked again only for a new (stage, need) pair, which is what ends loops that
    // leave the stage unchanged.
    if (!reached[s.page].emplace(s.stage, s.need).second) continue;
    const Json& page = page_at(nodes, s.page);
    for (const Json& choice : choices_of(page, s.page))
      for (auto& [target, stage] : _gotos(choice, quest, s.stage))
        stack.push_back({std::move(target), stage, s.need});
  }
  // Told once per walk, however many states were dropped.
  if (looped && on_loop) on_loop();
  return reached;
}

// The highest stage the entry rules ask `quest` for (0 when none), plus the page count.
std::int64_t walk_bound(const Json& nodes, std::int64_t top_seed) {
  // A path that repeats no page advances at most once per page. With a top seed of 2 and 5 pages
  // the bound is 7, so a state at stage 8 must have come round a loop.
  return saturating_add(std::max<std::int64_t>(top_seed, 0), static_cast<std::int64_t>(nodes.size()));
}

// Stamp and index travel in one object, so a reader cannot pair the stamp of one version with the
// index of another.
struct Cached {
  core::FileStamp stamp;
  IndexPtr index;
};

struct Cache {
  // Readers load this pointer without the mutex; a build replaces it whole and never alters the
  // object it points to.
  std::atomic<std::shared_ptr<const Cached>> current;
  std::mutex build;  // one build at a time; readers never take it
  // Goes up by one per successful build and is not set back by testing::reset.
  std::atomic<std::uint64_t> generation{0};
  // What was logged for which version of the file.
  std::optional<core::FileStamp> noted_stamp;
  // Guarded by build, like the other noted fields; holds the NPCs already warned about for the
  // noted stamp.
  std::set<std::int64_t> noted_loops;
  bool noted_failure = false;
};

// design name: _cache
Cache& cache() {
  static Cache c;
  return c;
}

const IndexPtr& empty_index() {
  static const IndexPtr empty = std::make_shared<const Index>();
  return empty;
}

}  // namespace

// ---- Conversions.

std::int64_t to_int(const Json& v, std::string_view what) {
  // Accepts integers, floats cut towards zero and signed digit texts: 3.9 gives 3, -3.9 gives -3
  // and "+7" gives 7. Booleans, null, lists and objects throw.
  if (v.is_number_integer()) {
    // An unsigned value above the signed maximum would otherwise come out negative.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(I64_MAX))
      throw core::DecodeError(std::string(what) + ": " + v.dump() + " is out of range");
    return v.get<std::int64_t>();
  }
  if (v.is_number_float()) {
    const double d = std::trunc(v.get<double>());
    // The limits lie just inside the 64-bit range, so the cast below is defined; the finite test
    // refuses infinity and NaN.
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
      throw core::DecodeError(std::string(what) + ": " + v.dump() + " is out of range");
    return static_cast<std::int64_t>(d);
  }
  if (v.is_string())
    if (const auto n = integer_text(v.get_ref<const std::string&>())) return *n;
  throw core::DecodeError(std::string(what) + ": not an integer: " + core::dump_json(v, {.indent = -1}));
}

std::string to_text(const Json& v) {
  // A string comes back without quotes, so a goto target written as 5 and one written as "5" name
  // the same page.
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

// ---- Offers.

Offer::Offer(std::string tag, std::vector<Arg> args) : tag_(std::move(tag)), args_(std::move(args)) {
  // Tests args_, since args has already been moved from.
  if (args_.size() > MAX_ARGS) throw core::ValueError("an offer carries at most three arguments");
}

// Numbers stand bare and texts in quotes: a give of type 12, quantity 3 reads ("give", 12, 3).
std::string Offer::text() const {
  std::string out = "(\"" + tag_ + "\"";
  for (const Arg& a : args_) {
    out += ", ";
    if (const auto* n = std::get_if<std::int64_t>(&a))
      out += std::to_string(*n);
    else
      out += "\"" + std::get<std::string>(a) + "\"";
  }
  return out + ")";
}

std::size_t OfferHash::operator()(const Offer& o) const noexcept {
  std::size_t h = std::hash<std::string>{}(o.tag());
  // Multiplying before each xor makes the order of the arguments count, so (1, 2) and (2, 1)
  // generally hash apart.
  for (const Arg& a : o.args()) h = h * 1000003u ^ std::hash<Arg>{}(a);
  return h;
}

// Takes one row or a list of rows. Rows that are no object or have no type are passed over, so an
// absent give_item yields no gifts; a missing quantity means 1, so {"type": 12} gives (12, 1).
Gifts _gifts(const Json& value) {
  Gifts out;
  each_of(value, [&](const Json& row) {
    if (!row.is_object() || member(row, "type").is_null()) return;
    const std::int64_t type = to_int(row["type"], "gift type");
    out.emplace_back(type, row.contains("qty") ? to_int(row["qty"], "gift qty") : 1);
  });
  return out;
}

// Each key that is not skipped yields its bare name, and the keys known below add a second offer
// with arguments. A give_item of type 12 thus gives both ("give_item") and ("give", 12, 1).
OfferSet _choice_offers(const Json& c) {
  if (!c.is_object()) throw core::DecodeError("a choice is not an object");
  OfferSet out;
  for (auto it = c.begin(); it != c.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    // These keys label, route or restrict the choice and are no offers. A new key of that sort
    // must be added here, or its name will appear among the offers.
    if (key == "label" || key == "goto" || key == "goto_random" || key == "notice" || key == "solo" ||
        key == "ask_amount" || key.ends_with("_goto") || key.starts_with("if_"))
      continue;
    out.emplace(key);
    if (key == "give_item") {
      for (const auto& [type, qty] : _gifts(v)) out.emplace("give", std::vector<Arg>{type, qty});
    } else if (key == "gems") {
      // The gem service the choice opens, by its name as the client reads it ("combine_rookie").
      if (v.is_string()) out.emplace("gems", std::vector<Arg>{core::text::lower(v.get<std::string>())});
    } else if (key == "shop") {
      // A null shop opens none (the obtain roads pass it over too): ("shop") alone.
      if (!v.is_null()) out.emplace("shop", std::vector<Arg>{to_int(v, "shop")});
    } else if (key == "teleport") {
      // A teleport that is no object leaves only the bare tag; in an object, a missing coordinate
      // reads as 0.
      if (v.is_object()) {
        const auto part = [&](const char* k) -> Arg { return v.contains(k) ? to_int(v[k], "teleport") : 0; };
        out.emplace("teleport", std::vector<Arg>{part("map"), part("x"), part("y")});
      }
    } else if (key == "start_fight") {
      out.emplace("fight", std::vector<Arg>{to_int(v, "start_fight")});
    } else if (key == "accept_quest") {
      out.emplace("accept", std::vector<Arg>{to_int(v, "accept_quest")});
    } else if (key == "advance_quest" || key == "win_advance_quest") {
      // Both kinds of advance give the same ("advance", quest) offer; only the bare key added
      // above tells a won advance from a plain one.
      out.emplace("advance", std::vector<Arg>{to_int(v, key)});
    } else if (key == "redeem") {
      out.emplace("redeem", std::vector<Arg>{to_text(v)});
    } else if (key == "event_enter" || key == "event_open" || key == "event_close") {
      out.emplace(key, std::vector<Arg>{to_text(v)});
    } else if (key == "use_item") {
      // One item type or a list of them; each type becomes an offer of its own.
      each_of(v, [&](const Json& t) { out.emplace("use_item", std::vector<Arg>{to_int(t, "use_item")}); });
    } else if (key == "takes") {
      // The item types the NPC takes as a gift of the give window.
      each_of(v, [&](const Json& t) { out.emplace("take", std::vector<Arg>{to_int(t, "takes")}); });
    }
  }
  return out;
}

OfferSet offers_of(const Json& dialogue) {
  OfferSet out;
  // Collects from all pages in nodes, whether or not an entry rule leads to them.
  const Json& nodes = pages_of(dialogue);
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    const Json& page = page_at(nodes, it.key());
    // A page can hand out gifts by itself, before any choice, so its give_item is read as well as
    // those of its choices.
    if (const Json& gift = member(page, "give_item"); core::truthy(gift)) {
      out.emplace("give_item");
      for (const auto& [type, qty] : _gifts(gift)) out.emplace("give", std::vector<Arg>{type, qty});
    }
    for (const Json& choice : choices_of(page, it.key())) out.merge(_choice_offers(choice));
  }
  return out;
}

// ---- Quest advances.

std::pair<bool, Stage> _stage_of(const Json& cond, std::int64_t quest) {
  // The flag tells whether the condition names the quest, the stage which one it demands. For
  // quest 7, {"7": "active:2"} gives (true, 2), {"7": "done"} gives (true, none), and a condition
  // without 7 gives (false, none).
  const Json& want = member(object_or_empty(cond, "an if_quest condition"), std::to_string(quest));
  if (want.is_null()) return {false, std::nullopt};
  const std::string text = to_text(want);
  const auto colon = text.find(':');
  const std::string_view head = std::string_view(text).substr(0, colon);
  const std::string_view tail =
      colon == std::string::npos ? std::string_view() : std::string_view(text).substr(colon + 1);
  // Only plain digits after "active:" make a stage; "active:+2" names the quest without one.
  if (head != "active" || tail.empty() || tail.find_first_not_of("0123456789") != std::string_view::npos)
    return {true, std::nullopt};
  const auto n = integer_text(tail);
  // Digits too large for 64 bits throw, so they do not pass for a condition without a stage.
  if (!n) throw core::DecodeError("if_quest stage " + std::string(tail) + " is out of range");
  return {true, *n};
}

// Lists the pages a choice can lead to, each with the quest stage the character would have there.
// stage_walk feeds the pairs back as new states.
std::vector<std::pair<std::string, Stage>> _gotos(const Json& c, std::int64_t quest, Stage stage) {
  // An unknown stage stays unknown after an advance.
  const Stage next = stage ? Stage(saturating_add(*stage, 1)) : std::nullopt;
  const bool plain = quest_key(c, "advance_quest") == quest;
  const bool won = quest_key(c, "win_advance_quest") == quest;
  const bool accepted = quest_key(c, "accept_quest") == quest;
  std::vector<std::pair<std::string, Stage>> out;
  for (auto it = c.begin(); it != c.end(); ++it) {
    const std::string& key = it.key();
    // The suffix test also takes in win_goto and other keys of that form.
    if (key != "goto" && key != "goto_random" && !key.ends_with("_goto")) continue;
    const bool win_page = won && key == "win_goto";
    // Accepting sets the stage to 0 except on the win page. From stage 2, a plain advance leads to
    // its targets at 3; a won advance reaches win_goto at 3, while its goto stays at 2.
    const Stage there = accepted && !win_page ? Stage(0) : plain || win_page ? next : stage;
    const Json& v = it.value();
    const auto take = [&](const Json& target) {
      if (core::truthy(target)) out.emplace_back(to_text(target), there);
    };
    // For an object the targets are its values; the keys are not looked at.
    if (v.is_object())
      for (const Json& target : v) take(target);
    else
      each_of(v, take);
  }
  return out;
}

// Finds at which stages, and with which item need or fight, a choice advances a quest. The walk
// runs once per quest, because a stage has meaning only for the quest it belongs to.
Advances _advances(const Json& dialogue, const LoopNote& on_loop) {
  const Json& nodes = pages_of(dialogue);
  const Json& rules = entry_rules(dialogue);
  // Quests are gathered from all pages first, reached or not; a quest that no choice advances
  // needs no walk.
  std::set<std::int64_t> quests;
  for (auto it = nodes.begin(); it != nodes.end(); ++it)
    for (const Json& choice : choices_of(page_at(nodes, it.key()), it.key()))
      for (const char* key : {"advance_quest", "win_advance_quest"})
        if (choice.contains(key)) quests.insert(to_int(choice[key], key));
  Advances out;
  for (const std::int64_t quest : quests) {
    std::vector<WalkSeed> seeds;
    std::int64_t top = 0;
    for (const Json& rule : rules) {
      // A rule that does not demand a stage of this quest still seeds the walk, with an unknown
      // stage, since its page can be entered at any stage.
      const Stage stage = _stage_of(member(rule, "if_quest"), quest).second;
      // Only a single whole number becomes a need; an if_item list yields none.
      const Need item = whole_number(member(rule, "if_item"));
      seeds.push_back({to_text_or_empty(member(rule, "node")), stage,
                       is_number_zero(member(rule, "if_count")) ? Need() : item});
      // The bound must rest on the highest seed, or the walk would drop a seed that starts above
      // it.
      if (stage) top = std::max(top, *stage);
    }
    const Reached reached = stage_walk(nodes, quest, std::move(seeds), walk_bound(nodes, top), on_loop);
    for (const auto& [key, pairs] : reached) {
      for (const Json& choice : choices_of(page_at(nodes, key), key)) {
        const bool plain = quest_key(choice, "advance_quest") == quest;
        const bool won = quest_key(choice, "win_advance_quest") == quest;
        if (!plain && !won) continue;
        const auto [names, own_stage] = _stage_of(member(choice, "if_quest"), quest);
        const Need own_need = whole_number(member(choice, "if_item"));
        const Json& fight = member(choice, "start_fight");
        // 0 stands for a won advance whose choice starts no fight.
        const std::int64_t fight_id = core::truthy(fight) ? to_int(fight, "start_fight") : 0;
        for (const auto& [stage, need] : pairs) {
          // The choice's own stage outranks the walked one: a choice asking "active:4" on a page
          // reached at stage 2 is filed under 4. An own condition such as "done" has no stage, so
          // the walked one stays.
          AdvanceEntry& entry = out[{quest, names && own_stage ? own_stage : stage}];
          // An item the choice itself asks for replaces the need carried from the entry rule.
          if (plain) entry.plain.insert(own_need ? own_need : need);
          if (won) entry.fights.insert(fight_id);
        }
      }
    }
  }
  return out;
}

// ---- Wins.

Wins _wins(const Json& dialogue) {
  // Groups gifts by fight and then by quest in vectors, which keep the order in which the dialogue
  // first names them.
  Wins out;
  const Json& nodes = pages_of(dialogue);
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    for (const Json& choice : choices_of(page_at(nodes, it.key()), it.key())) {
      const Json& fight = member(choice, "start_fight");
      const Json& quest = member(choice, "win_advance_quest");
      if (!core::truthy(fight) || quest.is_null()) continue;
      const std::int64_t fight_id = to_int(fight, "start_fight");
      const std::int64_t quest_id = to_int(quest, "win_advance_quest");
      Gifts gifts;
      const std::string win_page = to_text_or_empty(member(choice, "win_goto"));
      // The reward is what the win page hands out, so a choice without such a page gives none.
      if (const Json& page = member(nodes, win_page); core::truthy(page))
        gifts = _gifts(member(page, "give_item"));
      auto f = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == fight_id; });
      if (f == out.end()) f = out.insert(out.end(), {fight_id, {}});
      auto q = std::find_if(f->second.begin(), f->second.end(),
                            [&](const auto& e) { return e.first == quest_id; });
      // The quest is listed even when the win brings no gifts, so callers still learn that the
      // fight advances it.
      if (q == f->second.end()) q = f->second.insert(f->second.end(), {quest_id, {}});
      Gifts& list = q->second;
      // New gifts are compared only with those listed before this choice. A page giving (12, 1)
      // twice keeps both, while a second choice leading to the same page adds neither.
      const std::size_t before = list.size();
      for (const Gift& g : gifts)
        if (std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(before), g) ==
            list.begin() + static_cast<std::ptrdiff_t>(before))
          list.push_back(g);
    }
  }
  return out;
}

// ---- Obtain roads.

Obtains _obtains(const Json& dialogue, const LoopNote& on_loop) {
  // Records which entry rules lead to a quest item and at which stage. Each rule is walked alone,
  // so that a road can name the rule it starts from.
  Obtains out;
  const Json& nodes = pages_of(dialogue);
  const Json& rules = entry_rules(dialogue);
  std::set<std::int64_t> quests;
  for (const Json& rule : rules) {
    const Json& cond = object_or_empty(member(rule, "if_quest"), "an entry rule's if_quest");
    for (auto it = cond.begin(); it != cond.end(); ++it) quests.insert(to_int(it.key(), "if_quest quest id"));
  }
  for (const std::int64_t quest : quests) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const Stage stage = _stage_of(member(rules[i], "if_quest"), quest).second;
      // Only a rule asking for "active:" with a number starts a road; "none" and "done" carry no
      // stage.
      if (!stage) continue;
      std::vector<WalkSeed> seed{{to_text_or_empty(member(rules[i], "node")), stage, std::nullopt}};
      const Reached reached = stage_walk(nodes, quest, std::move(seed), walk_bound(nodes, *stage), on_loop);
      std::vector<std::int64_t> found;
      const auto add_gifts = [&](const Json& v) {
        for (const Gift& g : _gifts(v)) found.push_back(g.first);
      };
      // The stage carried along the walk never changes what a page hands out: each page once.
      for (const auto& [key, pairs] : reached) {
        const Json& page = page_at(nodes, key);
        add_gifts(member(page, "give_item"));
        for (const Json& choice : choices_of(page, key)) {
          add_gifts(member(choice, "give_item"));
          // A shop's whole stock counts as handed out by the choice that opens it; a null shop or
          // an unknown shop number adds nothing.
          if (const Json& shop = member(choice, "shop"); !shop.is_null())
            if (const auto sold = items::shop(to_int(shop, "shop")))
              for (const items::StockRow& row : sold->items) found.push_back(row.type);
        }
      }
      // If rule 3 asks quest 7 for "active:2" and leads to quest item 500, the key (7, 500) gets
      // the pair (2, 3). Other items are dropped here.
      for (const std::int64_t type : found)
        if (items::is_quest_item(type)) out[{quest, type}].emplace(*stage, static_cast<std::int64_t>(i));
    }
  }
  return out;
}

// ---- The index.

const Record* Index::npc(std::int64_t id) const {
  // at holds positions in npcs, so the pointer returned is good only as long as this Index lives.
  const auto it = at.find(id);
  return it == at.end() ? nullptr : &npcs[it->second].second;
}

std::filesystem::path npcs_path() {
  const char* v = std::getenv(std::string(PATH_VARIABLE).c_str());
  // An empty variable counts as unset.
  if (v && *v) return v;
  return data_dir::file(NPCS_FILE);
}

// "map12" and "MAP012" both give 12. Any other form, and a number beyond 64 bits, gives 0.
std::int64_t map_number(const Json& map) {
  if (!map.is_string()) return 0;
  const std::string& s = map.get_ref<const std::string&>();
  // Four characters are the least that leave a digit after the prefix.
  if (s.size() < 4 || core::text::ascii_lower(s.substr(0, 3)) != "map") return 0;
  if (s.find_first_not_of("0123456789", 3) != std::string::npos) return 0;
  const auto n = integer_text(std::string_view(s).substr(3));
  return n.value_or(0);
}

// Builds the whole index or throws; one bad NPC fails the file. on_loop hears the id of an NPC
// whose walk was cut short.
Index build_index(std::string_view text, const std::function<void(std::int64_t)>& on_loop) {
  Json doc;
  try {
    doc = core::parse_json(text);
  } catch (const core::Error& e) {
    throw core::DecodeError(std::string("not JSON: ") + e.what());
  }
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  Index out;
  const Json& npcs = list_or_empty(member(doc, "npcs"), "\"npcs\"");
  for (std::size_t n = 0; n < npcs.size(); ++n) {
    const Json& entry = npcs[n];
    // Counted from 1, and joined with the id when there is one: "NPC #3 (id 264): ...".
    const std::string where = "NPC #" + std::to_string(n + 1);
    try {
      if (!entry.is_object()) throw core::DecodeError("not an object");
      if (!entry.contains("id")) throw core::DecodeError("no \"id\"");
      const std::int64_t id = to_int(entry["id"], "id");
      const Json& dialogue = object_or_empty(member(entry, "dialogue"), "the dialogue");
      // Several walks of one NPC may loop; the flag folds them into a single call of on_loop.
      bool looped = false;
      const LoopNote note = [&] { looped = true; };
      Record r;
      r.offers = offers_of(dialogue);
      r.map = map_number(member(entry, "map"));
      if (const Json& x = member(entry, "x"); !x.is_null()) r.x = to_int(x, "x");
      if (const Json& y = member(entry, "y"); !y.is_null()) r.y = to_int(y, "y");
      r.name = to_text_or_empty(member(entry, "name"));
      r.advances = _advances(dialogue, note);
      r.wins = _wins(dialogue);
      r.obtains = _obtains(dialogue, note);
      // Copied into the record because doc is gone once the index is built, while first_rule reads
      // these rules later.
      r.start = entry_rules(dialogue);
      if (core::truthy(member(entry, "event"))) r.event = to_text(entry["event"]);
      if (looped && on_loop) on_loop(id);
      // For a repeated id the later entry replaces the record but keeps the first one's place in
      // the order.
      if (const auto seen = out.at.find(id); seen != out.at.end()) {
        out.npcs[seen->second].second = std::move(r);
      } else {
        out.at.emplace(id, out.npcs.size());
        out.npcs.emplace_back(id, std::move(r));
      }
    } catch (const core::Error& e) {
      const Json& id = member(entry, "id");
      throw core::DecodeError(where + (id.is_null() ? "" : " (id " + to_text(id) + ")") + ": " + e.what());
    }
  }
  return out;
}

IndexPtr index() {
  const std::filesystem::path path = npcs_path();
  // The stamp is taken before the file is read. If the file changes in between, the cached stamp
  // is the older one and the next call builds again.
  const std::optional<core::FileStamp> stamp = filewatch::mtime(path);
  // Without a stamp the answer is the shared empty index; the cached one is left alone and serves
  // again if its stamp returns.
  if (!stamp) return empty_index();
  Cache& c = cache();
  if (auto cur = c.current.load(); cur && cur->stamp == *stamp) return cur->index;
  std::lock_guard lock(c.build);
  // Checked again under the lock, as another thread may have finished the same build while this
  // one waited.
  if (auto cur = c.current.load(); cur && cur->stamp == *stamp) return cur->index;
  // What was logged belongs to one version of the file, so a new stamp allows its warnings and its
  // error to be logged again.
  if (c.noted_stamp != stamp) {
    c.noted_stamp = stamp;
    c.noted_loops.clear();
    c.noted_failure = false;
  }
  const auto log = core::log::get(LOGGER);
  Index built;
  try {
    built = build_index(core::read_file(path), [&](std::int64_t id) {
      // insert reports whether the id is new, so a repeated build of the same version does not
      // repeat the warning.
      if (c.noted_loops.insert(id).second)
        log->warn(
            "{}: NPC {}: a dialogue loop advances a quest without end; its walk stops past the stage bound",
            path.string(), id);
    });
  } catch (const core::Error& e) {
    // Nothing of the build is kept: the next call tries again.
    if (!c.noted_failure) log->error("{} unreadable: {}", path.string(), e.what());
    c.noted_failure = true;
    // An IoError goes on as it is, so callers can tell a failed read from bad content; any other
    // error becomes a DecodeError that names the path.
    if (dynamic_cast<const core::IoError*>(&e)) throw;
    throw core::DecodeError(path.string() + ": " + e.what());
  }
  // Set before the index is moved into a const object, after which it can no longer change.
  built.generation = ++c.generation;
  auto idx = std::make_shared<const Index>(std::move(built));
  c.current.store(std::make_shared<const Cached>(Cached{*stamp, idx}));
  return idx;
}

namespace {
RecordPtr record_of(IndexPtr idx, std::int64_t id) {
  // Looked up before idx is moved from. The resulting pointer addresses the record but shares
  // ownership of the whole index, which keeps the record alive.
  const Record* r = idx->npc(id);
  return r ? RecordPtr(std::move(idx), r) : nullptr;
}
}  // namespace

RecordPtr npc(std::int64_t npc_id) {
  return record_of(index(), npc_id);
}

OffersPtr offers(std::int64_t npc_id) {
  // An unknown NPC gets this shared empty set, so the pointer returned is never null.
  static const OffersPtr none = std::make_shared<const OfferSet>();
  const RecordPtr r = npc(npc_id);
  return r ? OffersPtr(r, &r->offers) : none;
}

// ---- Queries.

namespace {
std::optional<AdvanceEntry> advance_of(const Record& r, std::int64_t quest, std::int64_t stage) {
  std::optional<AdvanceEntry> out;
  // Joins the entry for the exact stage with the one for an unknown stage, which can apply at any
  // stage. Asked for stage 2, it merges what is filed under 2 and under none; the result is empty
  // only when both are missing.
  for (const Stage at : {Stage(stage), Stage()}) {
    const auto it = r.advances.find({quest, at});
    if (it == r.advances.end()) continue;
    if (!out) out.emplace();
    out->plain.insert(it->second.plain.begin(), it->second.plain.end());
    out->fights.insert(it->second.fights.begin(), it->second.fights.end());
  }
  return out;
}

QuestGifts wins_of(const Index& idx, const std::function<std::int64_t()>& fight_id) {
  QuestGifts out;
  if (idx.npcs.empty()) return out;
  // Asked for only once there are NPCs to search.
  const std::int64_t fight = fight_id();
  for (const auto& [id, record] : idx.npcs) {
    const auto f =
        std::find_if(record.wins.begin(), record.wins.end(), [&](const auto& e) { return e.first == fight; });
    if (f == record.wins.end()) continue;
    // A gift is dropped only if an earlier NPC already gave it for the same quest. Comparing with
    // the snapshot keeps repeats within one NPC's own list, as _wins does for one page.
    const QuestGifts snapshot = out;
    for (const auto& [quest_id, gifts] : f->second) {
      const std::int64_t quest = quest_id;
      auto q = std::find_if(out.begin(), out.end(), [quest](const auto& e) { return e.first == quest; });
      if (q == out.end()) q = out.insert(out.end(), {quest, {}});
      const auto s =
          std::find_if(snapshot.begin(), snapshot.end(), [quest](const auto& e) { return e.first == quest; });
      for (const Gift& g : gifts)
        if (s == snapshot.end() || std::find(s->second.begin(), s->second.end(), g) == s->second.end())
          q->second.push_back(g);
    }
  }
  return out;
}

std::vector<Road> roads_of(const Index& idx, const std::pair<std::int64_t, std::int64_t>& wanted) {
  std::vector<Road> out;
  for (const auto& [id, record] : idx.npcs) {
    const auto it = record.obtains.find(wanted);
    if (it == record.obtains.end()) continue;
    // Roads follow the index's order of NPCs; the rule number counts from 0 in that NPC's entry
    // rules.
    for (const auto& [stage, rule] : it->second) out.push_back(Road{stage, id, rule});
  }
  return out;
}
}  // namespace

std::optional<AdvanceEntry> advance_rule(std::int64_t npc_id, std::int64_t quest, std::int64_t stage) {
  const RecordPtr r = npc(npc_id);
  return r ? advance_of(*r, quest, stage) : std::nullopt;
}

QuestGifts fight_wins(std::int64_t fight_id) {
  // The pointer from index() lives to the end of this statement, and the result is built from
  // copies, so it does not refer to the index.
  return wins_of(*index(), [&] { return fight_id; });
}

std::vector<Road> obtain_roads(std::int64_t quest, std::int64_t item) {
  return roads_of(*index(), {quest, item});
}

// Returns the position of the first entry rule whose conditions all hold, in the same numbering as
// a Road's rule. A rule without conditions matches everyone, so those after it are not reached.
std::optional<std::int64_t> first_rule(std::int64_t npc_id, const QuestState& quest_state, const Held& held) {
  const RecordPtr record = npc(npc_id);
  if (!record) return std::nullopt;
  for (std::size_t i = 0; i < record->start.size(); ++i) {
    const Json& rule = record->start[i];
    bool holds = true;
    const Json& cond = member(rule, "if_quest");
    if (cond.is_object()) {
      for (auto it = cond.begin(); holds && it != cond.end(); ++it) {
        const auto [state, stage] = quest_state(to_int(it.key(), "if_quest quest id"));
        const Json& want = it.value();
        if (want == "none" || want == "done" || want == "active") {
          holds = state == want.get<std::string>();
        } else if (want.is_string() && want.get_ref<const std::string&>().starts_with("active:")) {
          // 7 is the length of "active:", so "active:2" compares the stage with 2; text that is no
          // integer after the colon throws.
          holds = state == "active" && stage == to_int(want.get<std::string>().substr(7), "if_quest stage");
        } else {
          // A condition of unknown form fails the rule instead of being ignored, so a misspelt
          // state does not open the page to everyone.
          holds = false;
        }
      }
    }
    if (!holds) continue;
    if (const Json& item = member(rule, "if_item"); !item.is_null()) {
      std::vector<std::int64_t> types;
      each_of(item, [&](const Json& t) { types.push_back(to_int(t, "if_item")); });
      const Json& count = member(rule, "if_count");
      const std::int64_t need = core::truthy(count) ? to_int(count, "if_count") : 1;
      // held is asked once for the whole list of types, and its single answer is compared with the
      // number needed.
      if (held(types) < need) continue;
    }
    return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

namespace testing {
void reset() {
  Cache& c = cache();
  // Waits for a running build, which would otherwise store its index after the reset. Pointers
  // already handed out stay valid, as they own their index.
  std::lock_guard lock(c.build);
  c.current.store(nullptr);
  c.noted_stamp.reset();
  c.noted_loops.clear();
  c.noted_failure = false;
}
}  // namespace testing

}  // namespace ks2::rules::npcgate
