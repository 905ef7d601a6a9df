/*
 * Gathers the English strings of one source into a catalogue keyed by string id. english picks the
 * reader: the put_ helpers walk a JSON table, the item texts come from a registered callback, and
 * the "ui" and "server" lines from _ui_english and _server_english. JSON texts pass through _put,
 * which drops blank or non-text values, so the walkers hand it a member without testing its type
 * first. The callback is shared between threads and has its own mutex; the tables are local to
 * each call.
 */
#include "rules/lang/english.h"

#include <algorithm>
#include <mutex>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/lang/scan.h"

namespace ks2::rules::lang {

namespace {

// Guards g_item_catalog, which set_item_catalog may replace while another thread asks for the
// items.
std::mutex g_catalog_mu;
std::function<ItemCatalog()> g_item_catalog;

ItemCatalog item_catalog() {
  std::function<ItemCatalog()> f;
  {
    std::lock_guard lock(g_catalog_mu);
    // Copied under the lock and called after it is released, so a slow callback does not hold up
    // set_item_catalog, and one that calls set_item_catalog itself does not deadlock.
    f = g_item_catalog;
  }
  return f ? f() : ItemCatalog{};
}

// A record's id as text: an integer in decimal, a text unchanged; nothing for a record
// without a usable id (the tables hold none such).
std::optional<std::string> id_text(const core::Json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto it = record.find("id");
  if (it == record.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return it->dump();
  if (it->is_number_float()) {
    // A float id counts when whole() gives an integer for it and is then written without a
    // fraction, so it shares the string id of that integer; any other float leaves the record out.
    if (auto whole = table_value::whole(*it)) return std::to_string(*whole);
  }
  return std::nullopt;
}

using core::member;

// The list under `key` of a table's top level; empty when absent or not a list.
const core::Json& list_of(const core::Json& table, std::string_view key) {
  // Static because the function returns a reference: a local empty array would be gone before the
  // caller's loop.
  static const core::Json empty = core::Json::array();
  const core::Json& v = member(table, key);
  return v.is_array() ? v : empty;
}

// Each record of the list under `key` that has an id, with that id.
template <typename F>
void each_record(const core::Json& table, std::string_view key, F&& f) {
  for (const core::Json& record : list_of(table, key)) {
    if (auto id = id_text(record)) f(*id, record);
  }
}

fs::path folder(const std::optional<fs::path>& data) {
  return data ? *data : DATA();
}

std::string singular(std::string_view source) {
  return std::string(source.substr(0, source.size() - 1));
}

// Choice ids are built from position: NPC 12, page "start", second choice gives "npc.12.start.1"
// and "npc.12.start.1.notice". n also counts choices that put nothing, so a choice without a label
// does not shift the ids after it, while inserting or reordering choices moves ids onto other
// texts.
void put_npcs(Catalogue& out, const core::Json& table) {
  each_record(table, "npcs", [&](const std::string& id, const core::Json& npc) {
    const core::Json& nodes = member(member(npc, "dialogue"), "nodes");
    if (!nodes.is_object()) return;
    for (const auto& [page_key, page] : nodes.items()) {
      if (!page.is_object()) continue;
      const std::string page_id = "npc." + id + "." + page_key;
      _put(out, page_id, member(page, "text"));
      const core::Json& choices = member(page, "choices");
      if (!choices.is_array()) continue;
      for (std::size_t n = 0; n < choices.size(); ++n) {
        const core::Json& choice = choices[n];
        if (!choice.is_object()) continue;
        const std::string choice_id = page_id + "." + std::to_string(n);
        _put(out, choice_id, member(choice, "label"));
        _put(out, choice_id + ".notice", member(choice, "notice"));
      }
    }
  });
}

// Stage objectives are numbered from zero, so the first stage of quest 5 is "quest.5.0" beside
// "quest.5.name". A stage that is not an object still uses up its number, and a quest without a
// list of stages keeps the lines put before that test.
void put_quests(Catalogue& out, const core::Json& table) {
  each_record(table, "quests", [&](const std::string& id, const core::Json& quest) {
    const std::string base = "quest." + id + ".";
    _put(out, base + "name", member(quest, "name"));
    _put(out, base + "summary", member(quest, "summary"));
    for (std::string_view key : _QUEST_LINES) _put(out, base + std::string(key), member(quest, key));
    const core::Json& stages = member(quest, "stages");
    if (!stages.is_array()) return;
    for (std::size_t n = 0; n < stages.size(); ++n) {
      if (stages[n].is_object()) _put(out, base + std::to_string(n), member(stages[n], "objective"));
    }
  });
}

void put_questions(Catalogue& out, const core::Json& table) {
  each_record(table, "questions", [&](const std::string& id, const core::Json& question) {
    const std::string base = "wq." + id;
    _put(out, base, member(question, "text"));
    const core::Json& choices = member(question, "choices");
    if (!choices.is_array()) return;
    // Choices here are bare texts rather than objects: the third choice of question 4 is "wq.4.2",
    // and the question itself is "wq.4".
    for (std::size_t n = 0; n < choices.size(); ++n) _put(out, base + "." + std::to_string(n), choices[n]);
  });
}

void put_lines(Catalogue& out, const LineCatalogue& lines) {
  // These lines have no id of their own, so the line is both key and English; its recorded place
  // is not carried over.
  for (const auto& [line, place] : lines.entries()) out.set(line, line);
}

}  // namespace

void set_item_catalog(std::function<ItemCatalog()> catalog) {
  std::lock_guard lock(g_catalog_mu);
  g_item_catalog = std::move(catalog);
}

core::Json _load(std::string_view name, const fs::path& data) {
  return core::read_json_file(data / std::string(name));
}

void _put(Catalogue& out, std::string_view sid, const core::Json& text) {
  if (!text.is_string()) return;
  const std::string& s = text.get_ref<const std::string&>();
  const std::u32string chars = core::text::to_u32(s);
  // all_of holds for an empty text as well, so "" is left out along with a text of blanks. The
  // text is decoded first because is_space judges whole characters, not bytes.
  if (std::all_of(chars.begin(), chars.end(), [](char32_t c) { return core::text::is_space(c); })) return;
  out.set(std::string(sid), s);
}

core::Json _load_labels() {
  auto labels = core::try_read_json_file(ROOT() / "tools" / "map" / "zone_labels.json");
  if (!labels || !labels->is_object()) return core::Json::object();
  return *labels;
}

Catalogue kept(std::string_view source, const std::optional<fs::path>& data) {
  Catalogue out;
  if (source == "npcs") {
    // The temporary table lives until each_record returns, and _put copies the texts, so nothing
    // in the catalogue refers to it afterwards.
    each_record(_load("npcs.json", folder(data)), "npcs", [&](const std::string& id, const core::Json& npc) {
      _put(out, "npc." + id + ".name", member(npc, "name"));
    });
  } else if (source == "items") {
    for (const auto& [type, entry] : item_catalog()) {
      _put(out, "item." + std::to_string(type) + ".name", member(entry, "name"));
    }
  } else if (source == "pets" || source == "titles" || source == "monsters") {
    // Dropping the last letter gives the id prefix: "pets" makes "pet.7.name". singular does no
    // more than that, so a source added to this branch must form its plural with a plain "s".
    const std::string prefix = singular(source);
    each_record(_load(std::string(source) + ".json", folder(data)), source,
                [&](const std::string& id, const core::Json& r) {
                  _put(out, prefix + "." + id + ".name", member(r, "name"));
                });
  } else if (source == "maps") {
    const core::Json labels = _load_labels();
    for (const auto& [stem, label] : labels.items()) _put(out, "map." + stem, label);
  }
  return out;
}

Catalogue english(std::string_view source, const std::optional<fs::path>& data, bool names) {
  if (!is_source(source)) throw core::NotFoundError("unknown source: " + std::string(source));
  const fs::path dir = folder(data);
  // kept gets the resolved dir, not data, so both halves read one folder even if the root is moved
  // in between. Running it first puts the names ahead in the catalogue; a table that both halves
  // use is read twice.
  Catalogue out = names ? kept(source, dir) : Catalogue{};
  if (source == "npcs") {
    put_npcs(out, _load("npcs.json", dir));
  } else if (source == "quests") {
    put_quests(out, _load("quests.json", dir));
  } else if (source == "items") {
    ItemCatalog catalog = item_catalog();
    // Descriptions go in by ascending type whatever order the callback gives. The stable sort
    // keeps entries of equal type in their given order, so the last of them with a usable desc
    // supplies the text.
    std::stable_sort(catalog.begin(), catalog.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [type, entry] : catalog)
      _put(out, "item." + std::to_string(type) + ".desc", member(entry, "desc"));
  } else if (source == "skills" || source == "pets" || source == "titles" || source == "monsters") {
    // Titles and monsters put nothing here, since their names belong to kept, but the load still
    // runs: a missing or broken table throws with or without names.
    const core::Json table = _load(std::string(source) + ".json", dir);
    if (source == "skills") {
      each_record(table, source, [&](const std::string& id, const core::Json& r) {
        _put(out, "skill." + id + ".name", member(r, "name"));
      });
    } else if (source == "pets") {
      each_record(table, source, [&](const std::string& id, const core::Json& r) {
        _put(out, "pet." + id + ".desc", member(r, "desc"));
      });
    }
  } else if (source == "ui") {
    put_lines(out, _ui_english());
  } else if (source == "server") {
    put_lines(out, _server_english(dir));
  } else if (source == "wednesday_questions") {
    put_questions(out, _load("wednesday_questions.json", dir));
  }
  // "maps" passes is_source but has no branch above, so without names its catalogue is empty.
  return out;
}

}  // namespace ks2::rules::lang
