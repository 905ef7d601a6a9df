// The Deific board's store, ranking, week's close, owed prizes and push.
#include "rules/deific/board.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/pvpboard/internal.h"

namespace ks2::rules::deific {

using core::Json;
using pvpboard::detail::count_of;
using pvpboard::detail::id_of;
using pvpboard::detail::is_week_key;
using pvpboard::detail::list_of_objects;
using pvpboard::detail::text_of;

const std::map<Int, Int> TITLES = {{1, 930}, {2, 931}, {3, 932}};
// The keys also decide which tiers `body` sends.
const std::map<Int, std::string_view> TIER_NAMES = {
    {1, "Prayed Commander"}, {2, "Blessed Berserker"}, {3, "Humble Fighter"}};
// Each share is cumulative, counted from the top of the ranking: tier 2 ends at a tenth of the
// places, tier 1's included.
const std::map<Int, double> TIER_SHARE = {{1, 0.01}, {2, 0.1}, {3, 0.5}};

namespace {

// A loot table of one announced roll; the tiers that have one differ only in `plus`.
Json aod_roll(Int plus) {
  return Json::array({Json{{"chance", AOD_CHANCE},
                           {"pools", Json::array({Json{{"aod", Json::array({plus})}}})},
                           {"announce", true}}});
}

const std::map<Int, Json>& prizes() {
  static const std::map<Int, Json> table = {
      {1, Json{{"gold", 10000000}, {"contribution", 20000}, {"loot", aod_roll(3)}}},
      {2, Json{{"gold", 5000000}, {"contribution", 10000}, {"loot", aod_roll(1)}}},
      {3, Json{{"gold", 2500000}, {"contribution", 5000}}},
  };
  return table;
}

// What is wrong with a document's shape, or the empty text: such a file is kept aside.
std::string shape_fault(const Json& doc) {
  // A missing field is no fault. The date check here is what lets `turn` take a week that is not
  // null as a text and compare it without further tests.
  if (doc.contains("week") && !doc["week"].is_null() && !is_week_key(doc["week"]))
    return "\"week\" is not null or a date";
  if (doc.contains("rows")) {
    if (!doc["rows"].is_object()) return "\"rows\" is not an object";
    for (const auto& [key, row] : doc["rows"].items())
      if (!row.is_object()) return "row " + key + " is not an object";
  }
  for (const char* list : {"last", "owed", "titled", "titled_before"})
    if (doc.contains(list) && !list_of_objects(doc[list]))
      return std::string("\"") + list + "\" is not a list of objects";
  return {};
}

store::Options options_for(fs::path path, core::AtomicWriteOptions write, bool keep_on_damage) {
  return store::Options{.path = std::move(path),
                        .logger = "ks2.deific",
                        .fill_defaults =
                            [](Json& doc) {
                              // The readers below index "week", "titled", "last" and "owed"
                              // without asking whether they exist, so these defaults have to stay.
                              // "titled_before" has none, which is why it is read through
                              // core::member.
                              if (!doc.contains("week")) doc["week"] = nullptr;
                              if (!doc.contains("rows")) doc["rows"] = Json::object();
                              for (const char* list : {"last", "owed", "titled"})
                                if (!doc.contains(list)) doc[list] = Json::array();
                            },
                        .check = shape_fault,
                        .save_delay = 0.0,
                        .keep_on_damage = keep_on_damage,
                        .dump = core::DumpOptions{.indent = 2, .ascii = true},
                        .write = std::move(write)};
}

double now_or_clock(std::optional<double> now) {
  if (now) return *now;
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Holder holder_of(const Json& e) {
  return Holder{text_of(core::member(e, "identity")), id_of(core::member(e, "char_id")),
                id_of(core::member(e, "tier"))};
}

// Anything but a list gives no holders, which covers "titled_before" until a first week has
// closed.
std::vector<Holder> holders(const Json& list) {
  std::vector<Holder> out;
  if (list.is_array())
    for (const Json& e : list) out.push_back(holder_of(e));
  return out;
}

}  // namespace

// A tier without a prize, 0 included, gives an empty object.
Json prize(Int tier) {
  const auto it = prizes().find(tier);
  return it == prizes().end() ? Json::object() : it->second;
}

// True for tiers 1 and 2, whose prizes carry a loot roll; false for tier 3 and for unknown tiers.
bool needs_room(Int tier) {
  return core::truthy(core::member(prize(tier), "loot"));
}

// One tier for each place in rank order, 0 for an untitled place. For 10 ranked the reaches are 0,
// 1 and 5, and the result is 1, 2, 3, 3, 3 and then five zeros.
std::vector<Int> tiers(Int count) {
  std::vector<Int> out;
  if (count <= 0) return out;
  Int top = 0;
  for (Int tier = 1; tier <= 3; ++tier) {
    // count x share with the fraction dropped: each share lies a hair above its decimal,
    // so the product never falls below the whole number it stands for.
    const Int reach = static_cast<Int>(static_cast<double>(count) * TIER_SHARE.at(tier));
    // Each tier gets at least one place while places remain, even when its share rounds down to
    // nothing. The cap at `count` matters on a small board: with 2 ranked, tier 3 starts and ends
    // at 2 and adds none.
    const Int end = std::min(std::max(top + 1, reach), count);
    out.insert(out.end(), static_cast<std::size_t>(end - top), tier);
    top = end;
  }
  out.insert(out.end(), static_cast<std::size_t>(count - top), 0);
  return out;
}

// This is the form of an owed entry, and `settle_owed` compares it whole. A field added here but
// not in `from_json` would make entries read back differ from the stored ones, so they would not
// settle.
Json Titled::to_json() const {
  return Json{{"tier", tier}, {"identity", identity}, {"char_id", char_id},
              {"name", name}, {"points", points},     {"week", week}};
}

Titled Titled::from_json(const Json& e) {
  return Titled{.tier = id_of(core::member(e, "tier")),
                .identity = text_of(core::member(e, "identity")),
                .char_id = id_of(core::member(e, "char_id")),
                .name = text_of(core::member(e, "name")),
                .points = count_of(core::member(e, "points")),
                .week = text_of(core::member(e, "week"))};
}

Board::Board(fs::path path, core::AtomicWriteOptions write, bool keep_on_damage)
    : store_(options_for(std::move(path), std::move(write), keep_on_damage)) {}

void Board::reload() {
  store_.reload();
}

Int Board::add_points(std::string_view identity_hex, Int char_id, std::string_view name, Int points,
                      std::optional<double> now) {
  const double when = now_or_clock(now);
  const std::string stamp = week_key(when);
  const std::string key = std::to_string(char_id);
  return store_.change([&](Json& doc) {
    // Only a board without a week is stamped here. A stored week is left alone even when the
    // moment lies past it, so the points count for the stored week until `turn` closes it.
    if (doc["week"].is_null()) doc["week"] = stamp;
    Json row = doc["rows"].contains(key) ? doc["rows"][key] : Json::object();
    if (row.empty()) row = Json{{"points", 0}};
    row["identity"] = core::text::to_valid_utf8(identity_hex);
    row["name"] = core::text::to_valid_utf8(name);
    // Zero or negative points still create the row and refresh its name and identity, but leave
    // the points and the time of the last gain as they were.
    if (points > 0) {
      // Both the addend and the sum are capped, so one huge award leaves the total at POINTS_MAX.
      row["points"] =
          std::min(count_of(core::member(row, "points")) + std::min(points, pvpboard::detail::POINTS_MAX),
                   pvpboard::detail::POINTS_MAX);
      // Rounded to the millisecond: 12.34567 is kept as 12.346.
      row["at"] = std::nearbyint(when * 1000.0) / 1000.0;
    }
    // Taken before `row` is moved into the document, after which it no longer holds the points.
    const Int total = count_of(core::member(row, "points"));
    doc["rows"][key] = std::move(row);  // an existing key keeps its place
    return total;
  });
}

std::vector<Row> Board::ranking() {
  return store_.read([](const Json& doc) { return pvpboard::detail::ranking_of(doc); });
}

std::pair<Int, Int> Board::place_of(Int char_id) {
  return pvpboard::detail::place_in(ranking(), char_id);
}

// Closes the stored week if the moment lies in a later one. Nothing is returned when no week was
// closed, an empty list when one closed with nobody ranked.
std::optional<std::vector<Titled>> Board::turn(std::optional<double> now) {
  const std::string current = week_key(now);
  // The week only rolls forward: a stored key equal to or later than the moment's (a stale
  // moment, a clock stepped back) closes nothing. Dates of this form order as text.
  const auto due = [&](const Json& doc) {
    // The null test has to come first, as a null week cannot be read as a text.
    return doc["week"].is_null() || doc["week"].get<std::string>() < current;
  };
  if (!store_.read(due)) return std::nullopt;
  std::optional<std::vector<Titled>> out;
  Int ranked_count = 0;
  store_.change([&](Json& doc) {
    // Asked again inside the change, since another call could have turned the week after the read
    // above.
    if (!due(doc)) return;
    // With no week stored there is nothing to close: the board takes the current week, and no
    // titles or prizes are given.
    if (doc["week"].is_null()) {
      doc["week"] = current;
      return;
    }
    // Copied out because "week" is overwritten below, while each titled entry must carry the week
    // it was won in.
    const std::string closed = doc["week"].get<std::string>();
    const std::vector<Row> ranked = pvpboard::detail::ranking_of(doc);
    ranked_count = static_cast<Int>(ranked.size());
    // `tiers` gives exactly one entry for each ranked row, so `cut[i]` and `ranked[i]` speak of
    // the same place.
    const std::vector<Int> cut = tiers(ranked_count);
    std::vector<Titled> titled;
    for (std::size_t i = 0; i < ranked.size(); ++i)
      if (cut[i] != 0)
        titled.push_back(
            Titled{cut[i], ranked[i].identity, ranked[i].char_id, ranked[i].name, ranked[i].points, closed});
    Json last = Json::array(), holders_now = Json::array();
    for (const Titled& t : titled) {
      // Only the shown list stops at TOP_SHOWN; every titled character is still owed a prize and
      // held in "titled".
      if (last.size() < TOP_SHOWN) last.push_back(Json{{"tier", t.tier}, {"name", t.name}});
      // Appended, not replaced, so prizes unclaimed from earlier weeks stay owed.
      doc["owed"].push_back(t.to_json());
      holders_now.push_back(Json{{"identity", t.identity}, {"char_id", t.char_id}, {"tier", t.tier}});
    }
    doc["last"] = std::move(last);
    // Has to run before "titled" is replaced, or last week's holders would be lost.
    doc["titled_before"] = doc["titled"];
    doc["titled"] = std::move(holders_now);
    doc["rows"] = Json::object();
    doc["week"] = current;
    out = std::move(titled);
  });
  if (out)
    core::log::get("ks2.deific")
        ->info("deific board: the week turned to {}; {} titled of {}", current, out->size(), ranked_count);
  return out;
}

std::vector<Holder> Board::titled() {
  return store_.read([](const Json& doc) { return holders(doc["titled"]); });
}

std::vector<Holder> Board::titled_before() {
  return store_.read([](const Json& doc) { return holders(core::member(doc, "titled_before")); });
}

std::vector<std::pair<Int, std::string>> Board::last() {
  return store_.read([](const Json& doc) {
    std::vector<std::pair<Int, std::string>> out;
    for (const Json& e : doc["last"])
      out.emplace_back(id_of(core::member(e, "tier")), text_of(core::member(e, "name")));
    return out;
  });
}

// Copies of the character's unclaimed prizes, oldest first, as `turn` appends them.
std::vector<Titled> Board::owed_for(Int char_id) {
  return store_.read([&](const Json& doc) {
    std::vector<Titled> out;
    for (const Json& e : doc["owed"])
      if (id_of(core::member(e, "char_id")) == char_id) out.push_back(Titled::from_json(e));
    return out;
  });
}

// Strikes an entry off the owed list and saves at once. It answers false when the entry is not
// there, so settling the same prize a second time yields nothing.
bool Board::settle_owed(const Titled& entry) {
  // Keys are sorted on both sides, so the order in which a stored entry lists its fields does not
  // matter, only their names and values.
  const Json want = core::sorted_keys(entry.to_json());
  Json before;
  bool owed = false;
  try {
    store_.edit_now([&](Json& doc, bool& changed) {
      // Kept for the handler below, which puts this list back when the save fails.
      before = doc["owed"];
      Json kept = Json::array();
      for (const Json& e : doc["owed"]) {
        if (core::sorted_keys(e) == want) {
          owed = true;
        } else {
          kept.push_back(e);
        }
      }
      // Leaves `changed` unset, so a prize that is not owed causes no change to the store.
      if (!owed) return;
      doc["owed"] = std::move(kept);
      changed = true;
    });
  } catch (const core::IoError&) {
    // The claim is refused and the entry stays owed, in memory as on disk.
    if (owed) store_.edit([&](Json& doc, bool&) { doc["owed"] = before; });
    throw;
  }
  return owed;
}

// Drops the character's row and its unclaimed prizes, and answers whether there was anything to
// drop. The titled lists and the shown winners of the last week are left as they are.
bool Board::forget_character(Int char_id) {
  const std::string key = std::to_string(char_id);
  return store_.edit([&](Json& doc, bool& changed) {
    if (doc["rows"].contains(key)) {
      doc["rows"].erase(key);
      changed = true;
    }
    Json kept = Json::array();
    for (const Json& e : doc["owed"]) {
      if (id_of(core::member(e, "char_id")) == char_id) {
        changed = true;
      } else {
        kept.push_back(e);
      }
    }
    doc["owed"] = std::move(kept);
    return changed;
  });
}

// Answers how many records took the name: a character on the board with two owed prizes gives 3.
// Owed entries are matched whole, so a copy taken from `owed_for` before the rename no longer
// settles if the name differs; read it again.
Int Board::rename_character(Int char_id, std::string_view new_name) {
  const std::string name = core::text::to_valid_utf8(new_name);
  const std::string key = std::to_string(char_id);
  return store_.edit([&](Json& doc, bool& changed) {
    Int n = 0;
    if (doc["rows"].contains(key)) {
      doc["rows"][key]["name"] = name;
      ++n;
    }
    for (Json& e : doc["owed"])
      if (id_of(core::member(e, "char_id")) == char_id) {
        e["name"] = name;
        ++n;
      }
    // With no record found, the store is not marked as changed.
    changed = n > 0;
    return n;
  });
}

core::Bytes Board::body(std::optional<Int> char_id, std::optional<double> now) {
  const Int left = seconds_left(now);
  return store_.read([&](const Json& doc) {
    const std::vector<Row> ranked = pvpboard::detail::ranking_of(doc);
    // Without a character, the own place and points are sent as 0 and 0.
    const auto own = char_id ? pvpboard::detail::place_in(ranked, *char_id) : std::pair<Int, Int>{};
    std::vector<std::pair<Int, std::string>> top;
    for (std::size_t i = 0; i < std::min(ranked.size(), TOP_SHOWN); ++i)
      top.emplace_back(ranked[i].points, ranked[i].name);
    std::vector<std::pair<std::uint8_t, std::string>> last;
    for (const Json& e : doc["last"]) {
      const Int tier = id_of(core::member(e, "tier"));
      // Unknown tiers are skipped before anything is added, so they use up none of the TOP_SHOWN
      // entries. What passes is 1 to 3 and fits the byte it is cast to.
      if (!TIER_NAMES.contains(tier) || last.size() >= TOP_SHOWN) continue;  // a tier no client can name
      last.emplace_back(static_cast<std::uint8_t>(tier), text_of(core::member(e, "name")));
    }
    return pvpboard::push_body(left, own, top, last);
  });
}

fs::path board_path() {
  // The variable is read anew at each call, and one that is set but empty counts as not set.
  const char* env = std::getenv(std::string(PATH_ENV).c_str());
  if (env && *env) return fs::path(env);
  return data_dir::file(FILE_NAME);
}

}  // namespace ks2::rules::deific
