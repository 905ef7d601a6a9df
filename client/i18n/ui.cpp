/*
 * Turns whole English lines into the language of the run, using tables merged from two overlays
 * and cached in one static State. ui() compares the overlays' current documents with the stamp of
 * the last build, rebuilds the tables if they differ, and then tries the line cache before
 * translate_line. That tries an exact match, then the templates, whose slots are filled with the
 * help of _names(), a map kept under a stamp of its own.
 */
#include "client/i18n/ui.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "core/text.h"
#include "rules/lang/english.h"
#include "rules/lang/lang.h"

namespace ks2::client::i18n {

namespace {

namespace lang = rules::lang;

// The identities of the current documents of a list of overlays: a new document (a
// re-read, a file gone missing, a copy put in place) gives a different stamp. The stamp
// holds the documents, so an identity is never reused while it is compared.
using Stamp = std::vector<lang::DocumentPtr>;

// One template key of the merged table, parsed for matching, with the translation that its
// captured values are put into.
struct LineTemplate {
  lang::Template pattern;
  std::string translation;
};

// The transparent hash, together with std::equal_to<>, lets the line cache be searched by
// string_view without building a std::string for each drawn line.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Everything cached between calls. A stamp without a value means that its tables have not been
// built yet; each stamp is stored together with the data built from it.
struct State {
  // The tables and their stamp (design name: _ui_doc).
  std::optional<Stamp> ui_stamp;
  lang::Table exact;
  std::vector<LineTemplate> templates;
  // The line cache (design name: _ui_seen).
  std::unordered_map<std::string, std::string, StringHash, std::equal_to<>> seen;
  // The known names and the overlays' stamp they were built at (design name: _names_cache).
  std::optional<Stamp> names_stamp;
  lang::KnownNames names;
  std::size_t table_builds = 0;
  std::size_t name_builds = 0;
};

State& state() {
  static State s;
  return s;
}

// The order of the sources matters: rebuild_tables takes the first document as "ui" and the second
// as "server".
Stamp stamp_of(std::initializer_list<std::string_view> sources) {
  Stamp stamp;
  stamp.reserve(sources.size());
  for (std::string_view source : sources) stamp.push_back(_overlay(source).doc());
  return stamp;
}

bool same(const std::optional<Stamp>& a, const Stamp& b) {
  // An unset stamp equals nothing, so the first call builds.
  return a && a->size() == b.size() && std::equal(a->begin(), a->end(), b.begin());
}

void rebuild_tables(State& s, const Stamp& stamp) {
  const lang::Document& ui_doc = *stamp[0];
  const lang::Document& server_doc = *stamp[1];
  s.exact = lang::Table{};
  for (const auto& [english, translation] : server_doc.by_text.entries()) s.exact.set(english, translation);
  for (const auto& [english, translation] : ui_doc.by_text.entries()) s.exact.set(english, translation);
  s.templates.clear();
  // Templates are drawn from the merged table, so a key held by both overlays gives one template;
  // a key without a pattern stays exact-only.
  for (const auto& [english, translation] : s.exact.entries()) {
    if (auto pattern = lang::ui_pattern(english)) s.templates.push_back({std::move(*pattern), translation});
  }
  // translate_line takes the first template that matches, so longer patterns must come before
  // shorter, more general ones. The stable sort keeps table order among equal lengths.
  std::stable_sort(s.templates.begin(), s.templates.end(), [](const LineTemplate& a, const LineTemplate& b) {
    return a.pattern.pattern_length() > b.pattern.pattern_length();
  });
  s.ui_stamp = stamp;
  // Cached lines were made from the old tables and would otherwise still be returned.
  s.seen.clear();
  ++s.table_builds;
}

// The data folder beside the overlays the client reads.
fs::path tables_folder() {
  return own_lang_dir().parent_path();
}

std::string translate_line(State& s, std::string_view line) {
  if (const std::string* t = s.exact.find(line)) return *t;
  // The exact lookup has already run, so a long line can still translate whole; only pattern
  // matching is spared.
  if (line.size() > lang::MAX_MATCH_BYTES) return std::string(line);
  for (const LineTemplate& tpl : s.templates) {
    if (auto m = tpl.pattern.match(line))
      return lang::fill(tpl.translation, tpl.pattern.names(), *m, &_names());
  }
  return std::string(line);
}

}  // namespace

std::string ui(std::string_view s) {
  if (s.empty() || language() == lang::DEFAULT) return std::string(s);
  State& st = state();
  const Stamp stamp = stamp_of({"ui", "server"});
  if (!same(st.ui_stamp, stamp)) rebuild_tables(st, stamp);
  if (auto it = st.seen.find(s); it != st.seen.end()) return it->second;
  std::string result = translate_line(st, s);
  if (s.size() <= lang::MAX_MATCH_BYTES) {
    // The test runs before the insert: the cache can reach 4097 lines, and the next new one
    // empties it and leaves a single line.
    if (st.seen.size() > LINE_CACHE_MAX) st.seen.clear();
    st.seen.emplace(std::string(s), result);
  }
  return result;
}

// Walks the sources in priority order and uses emplace, so the first translation found for an
// English name stays: an earlier source beats a later one, and by_text beats the ".name" ids of
// the same source.
const lang::KnownNames& _names() {
  State& st = state();
  Stamp stamp;
  stamp.reserve(NAME_SOURCES.size());
  for (std::string_view source : NAME_SOURCES) stamp.push_back(_overlay(source).doc());
  if (same(st.names_stamp, stamp)) return st.names;

  lang::KnownNames names;
  for (std::size_t i = 0; i < NAME_SOURCES.size(); ++i) {
    const lang::Document& doc = *stamp[i];
    for (const auto& [english, translation] : doc.by_text.entries()) {
      // Keys with a slot or longer than 40 are taken for sentences, not names.
      if (english.find('{') == std::string::npos && core::text::length(english) <= 40)
        names.emplace(english, translation);
    }
    // Pointers into the document's table; they stay good because the stamp holds the document.
    std::vector<const lang::Table::Entry*> by_name_id;
    for (const auto& entry : doc.by_id.entries()) {
      if (core::text::ends_with(entry.first, ".name")) by_name_id.push_back(&entry);
    }
    // Without ".name" ids the English tables need not be read.
    if (by_name_id.empty()) continue;
    lang::Catalogue catalogue;
    try {
      catalogue = lang::english(NAME_SOURCES[i], tables_folder(), true);
    } catch (const std::exception&) {
      catalogue = lang::Catalogue{};  // the source gives its by_text names only
    }
    for (const auto* entry : by_name_id) {
      // The id links the two sides: the catalogue gives its English name, the overlay its
      // translation. An id unknown to the catalogue is skipped.
      if (const std::string* english = catalogue.find(entry->first)) names.emplace(*english, entry->second);
    }
  }
  st.names = std::move(names);
  st.names_stamp = std::move(stamp);
  ++st.name_builds;
  return st.names;
}

namespace testing {

void reset_ui() {
  state() = State{};
}

std::size_t cached_lines() {
  return state().seen.size();
}

std::size_t table_builds() {
  return state().table_builds;
}

std::size_t name_builds() {
  return state().name_builds;
}

}  // namespace testing

}  // namespace ks2::client::i18n
