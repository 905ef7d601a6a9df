/*
 * Looks up translated texts, names, map labels and item entries, with one overlay per source made
 * on first use and kept. install() hands the item and map lookups to the registered display
 * targets, unless the run is in the default language. Overlays, the item cache, targets and
 * readers share one State. use_path() swaps an overlay, empties the item cache and then tells the
 * readers of that source to drop what they derived from it.
 */
#include "client/i18n/lookups.h"

#include <map>
#include <unordered_map>
#include <vector>

#include "client/i18n/language.h"
#include "client/platform/paths.h"

namespace ks2::client::i18n {

namespace {

namespace lang = rules::lang;

// One translated item entry, with what it was made from: the overlay document and the
// catalog entry. A reload of the item tables hands out new entries, which are then seen.
struct CachedItem {
  lang::DocumentPtr doc;
  // Holding the entry keeps it alive, so the pointer test in same_entry() cannot mistake a new
  // entry at a reused address for this one.
  ItemEntry given;
  ItemEntry shown;
};

struct State {
  std::map<std::string, std::unique_ptr<lang::Overlay>, std::less<>> overlays;
  std::unordered_map<std::int64_t, CachedItem> items;  // the design's `_items`, by item type
  std::function<void(ItemDisplay)> item_target;
  std::function<void(MapDisplay)> map_target;
  // One source may have several readers, which stay until reset_lookups().
  std::multimap<std::string, std::function<void()>, std::less<>> readers;
  bool installed = false;
};

State& state() {
  static State s;
  return s;
}

bool in_default_language() {
  return language() == lang::DEFAULT;
}

bool same_entry(const ItemEntry& a, const ItemEntry& b) {
  // Covers the same object and two nulls. One null against an entry is a difference; two separate
  // entries with equal contents count as the same, so a reload that changed nothing still uses the
  // cache.
  if (a == b) return true;
  return a && b && a->name == b->name && a->desc == b->desc && a->record == b->record;
}

void hook_item(const std::function<void(ItemDisplay)>& set) {
  // The target is itself a setter: it is called here with the function that displays are to use
  // from then on.
  if (set) set([](std::int64_t item_type, const ItemEntry& entry) { return item(item_type, entry); });
}

void hook_map(const std::function<void(MapDisplay)>& set) {
  if (set) set([](std::string_view stem, std::string_view label) { return map_label(stem, label); });
}

}  // namespace

fs::path own_lang_dir() {
  return paths::bin_dir() / "data" / "lang";
}

void use_path(std::string_view source, const fs::path& path) {
  State& s = state();
  // Made before the state is touched, so if this throws, the old overlay and the cache stay as
  // they were.
  auto overlay = std::make_unique<lang::Overlay>(path);
  if (auto it = s.overlays.find(source); it != s.overlays.end()) {
    it->second = std::move(overlay);
  } else {
    s.overlays.emplace(std::string(source), std::move(overlay));
  }
  s.items.clear();
  // The readers come last so that a lookup made from one of them already meets the new overlay and
  // an empty item cache.
  auto [first, last] = s.readers.equal_range(source);
  for (auto it = first; it != last; ++it) it->second();
}

// The path is fixed from language() at the first lookup of a source, so the language has to be
// settled before that. The reference holds until use_path() replaces this source or
// reset_lookups() runs.
lang::Overlay& _overlay(std::string_view source) {
  State& s = state();
  if (auto it = s.overlays.find(source); it != s.overlays.end()) return *it->second;
  auto overlay = std::make_unique<lang::Overlay>(lang::overlay_path(language(), source, own_lang_dir()));
  return *s.overlays.emplace(std::string(source), std::move(overlay)).first->second;
}

std::string text(std::string_view source, std::string_view sid, std::string_view english) {
  if (in_default_language()) return std::string(english);
  return lang::translate(*_overlay(source).doc(), sid, english);
}

// Searches by the English text instead of an id, for names that come without one; a name the
// document does not have is returned unchanged.
std::string named(std::string_view source, std::string_view name) {
  if (name.empty() || in_default_language()) return std::string(name);
  const lang::DocumentPtr doc = _overlay(source).doc();
  const std::string* t = doc->by_text.find(name);
  return t ? *t : std::string(name);
}

std::string map_label(std::string_view stem, std::string_view label) {
  // The test here is whether the language translates names, not whether it is the default, so a
  // language may have translated texts and still show the original map labels.
  if (label.empty() || !lang::translates_names(language())) return std::string(label);
  std::string sid = "map.";
  sid.append(stem);
  return lang::translate(*_overlay("maps").doc(), sid, label);
}

ItemEntry item(std::int64_t item_type, const ItemEntry& entry) {
  State& s = state();
  const lang::DocumentPtr doc = _overlay("items").doc();
  if (auto it = s.items.find(item_type); it != s.items.end()) {
    const CachedItem& cached = it->second;
    // A hit needs both the same document and an equal entry, so a new document or a changed
    // catalog entry makes the translation afresh.
    if (cached.doc == doc && same_entry(cached.given, entry)) return cached.shown;
  }
  ItemEntry shown = entry;
  if (entry) {
    const std::string type = std::to_string(item_type);
    // For item type 12 the ids are "item.12.name" and "item.12.desc", with the catalog's own words
    // handed over as the English text.
    std::string name = lang::translate(*doc, "item." + type + ".name", entry->name);
    std::string desc = lang::translate(*doc, "item." + type + ".desc", entry->desc);
    if (name != entry->name || desc != entry->desc) {
      // The given entry is shared with its owner, so the change goes into a copy. When neither
      // text differs, the given entry itself is shown.
      auto copy = std::make_shared<rules::items::Entry>(*entry);
      copy->name = std::move(name);
      copy->desc = std::move(desc);
      // The record repeats these texts, so it is kept in step, but a key it did not have is not
      // added.
      if (copy->record.contains("name")) copy->record["name"] = copy->name;
      if (copy->record.contains("desc")) copy->record["desc"] = copy->desc;
      shown = std::move(copy);
    }
  }
  s.items[item_type] = CachedItem{doc, entry, shown};
  return shown;
}

void install() {
  State& s = state();
  // In the default language installed stays false, so targets registered later are not hooked
  // either.
  if (in_default_language()) return;
  s.installed = true;
  hook_item(s.item_target);
  hook_map(s.map_target);
}

namespace hooks {

void set_item_display_target(std::function<void(ItemDisplay)> set) {
  State& s = state();
  s.item_target = std::move(set);
  // Makes the order free: a target set before install() is hooked by it, one set afterwards is
  // hooked at once.
  if (s.installed) hook_item(s.item_target);
}

void set_map_display_target(std::function<void(MapDisplay)> set) {
  State& s = state();
  s.map_target = std::move(set);
  if (s.installed) hook_map(s.map_target);
}

void on_overlay_replaced(std::string source, std::function<void()> drop) {
  // An empty function is left out because use_path() calls the readers unchecked, and calling an
  // empty std::function throws.
  if (drop) state().readers.emplace(std::move(source), std::move(drop));
}

}  // namespace hooks

namespace testing {

void reset_lookups() {
  // Forgets targets and readers too, but a display function already handed to a target stays with
  // it.
  state() = State{};
}

std::size_t cached_items() {
  return state().items.size();
}

std::size_t overlays_made() {
  return state().overlays.size();
}

}  // namespace testing

}  // namespace ks2::client::i18n
