// The item catalog: the JSON tables, their reload, and the lookups over all three sources.
#include "rules/items/catalog.h"

#include <atomic>
#include <filesystem>
#include <limits>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/items/bonus.h"
#include "rules/items/detail.h"

namespace ks2::rules::items {

namespace fs = std::filesystem;
namespace tv = table_value;

namespace detail {

// Fetched on the first call and kept for later ones. It carries the same name as the logger in
// table_options, so the readers' messages and those written here go to one log.
std::shared_ptr<spdlog::logger> logger() {
  static const auto log = core::log::get("ks2.items");
  return log;
}

// Both parsers pass their bytes through here before reading the JSON, so badly encoded text fails
// as a DecodeError. The view returned is the one passed in, and the bytes must outlive it.
std::string_view table_text(std::string_view bytes) {
  if (!core::text::valid_utf8(bytes)) throw core::DecodeError("not UTF-8 text");
  return bytes;
}

// The file name is captured as a view, not copied, and the callback lives as long as the options
// do. Pass a name that lasts, such as a constant.
table_file::Options table_options(std::string_view file) {
  return {
      .name = std::string(file),
      .logger = "ks2.items",
      .path_version = data_dir::generation,  // a file of the data folder, asked for at every item looked up
      .unreadable = [file](const std::string& why, bool) {
        logger()->error("{} unreadable: {}", data_dir::file(file).string(), why);
      }};
}

// The inputs are fetched when the function runs, not when the options are built, so they are the
// gear and imported tables current at that moment.
table_file::Options checked_options(std::string_view file) {
  table_file::Options options = table_options(file);
  options.keep_missing = true;
  options.inputs = [] { return std::vector<std::shared_ptr<const void>>{gear(), imported()}; };
  return options;
}

// Follows the same order as get_raw, the built-in catalog, then gear, then imported, but searches
// tables the caller already holds. The pointer aims into one of those catalogs, so they must
// outlive it; null means that none has the type.
const EntryPtr* find_entry(ItemType type, const Catalog& gear, const Catalog& imported) {
  if (const EntryPtr* e = CATALOG().find(type)) return e;
  if (const EntryPtr* e = gear.find(type)) return e;
  return imported.find(type);
}

// A string comes back without its quotes and anything else as JSON on one line, so the text "5"
// and the number 5 have the same form.
std::string text_form(const core::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

}  // namespace detail

namespace {

using detail::logger;

// ---- the catalog map

// A catalog table: a missing file serves the last table read (the empty one before any).
// The tables together are the design's `_tables`, one reader per file; a reader's `get` is
// the design's `_table(path)`.
table_file::TableFile<Catalog> catalog_table(std::string_view file) {
  // The path is given as a function, not as a fixed string, so it can be asked for again if the
  // data folder changes. The parser gets the full path too, to name the file in its warnings.
  table_file::Options options = detail::table_options(file);
  options.keep_missing = true;
  return table_file::TableFile<Catalog>(
      std::move(options), [file] { return data_dir::file(file); },
      [file](std::string_view bytes) {
        return parse_table(detail::table_text(bytes), data_dir::file(file).string());
      });
}

// One reader for the whole process, built on first use. imported() and testing::reset both go
// through it, so a reset reaches what later lookups see.
table_file::TableFile<Catalog>& imported_table() {
  static table_file::TableFile<Catalog> t = catalog_table(IMPORTED_FILE);
  return t;
}
table_file::TableFile<Catalog>& gear_table() {
  static table_file::TableFile<Catalog> t = catalog_table(GEAR_FILE);
  return t;
}

using IdSet = std::unordered_set<ItemType>;

// A document without "ids" lists nothing, but one bad id rejects the whole list, where parse_table
// would drop a single bad entry and go on. Repeated ids merge in the set.
IdSet parse_unimplemented(std::string_view bytes) {
  const core::Json doc = core::parse_json(detail::table_text(bytes));
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  IdSet out;
  auto ids = doc.find("ids");
  if (ids == doc.end()) return out;
  if (!ids->is_array()) throw core::DecodeError("ids is not a list");
  for (const core::Json& id : *ids) out.insert(tv::require_whole(id, "id"));
  return out;
}

// The unimplemented list (design name: _unimplemented_cache): a missing file lists
// nothing at once, and so does one that does not read.
table_file::TableFile<IdSet>& unimplemented_table() {
  static table_file::TableFile<IdSet> t(
      detail::table_options(UNIMPLEMENTED_FILE), [] { return data_dir::file(UNIMPLEMENTED_FILE); },
      parse_unimplemented);
  return t;
}

// An atomic shared pointer, so a thread that has loaded the hook keeps that function alive even if
// set_display replaces it in the meantime.
std::atomic<std::shared_ptr<const Display>>& display_hook() {
  static std::atomic<std::shared_ptr<const Display>> hook;
  return hook;
}

// ---- reading one entry

const core::Json* member(const core::Json& record, const char* key) {
  // A null value counts as absent: a null icon is simply not given, while a null name is refused
  // as missing.
  auto it = record.find(key);
  if (it == record.end() || it->is_null()) return nullptr;
  return &*it;
}

// An empty string passes; what is refused is a missing, null or non-text value. The ValueError
// makes parse_table skip this one item.
std::string required_text(const core::Json& record, const char* key) {
  const core::Json* v = member(record, key);
  if (!v) throw core::ValueError(std::string("no ") + key);
  if (!v->is_string()) throw core::ValueError(std::string(key) + ": not a text");
  return v->get<std::string>();
}

// Absent and null give nothing, but a value that is present and unfit is an error, not a silent
// gap. The last argument is the name used for the field in that error.
std::optional<std::int64_t> optional_whole(const core::Json& record, const char* key, std::string_view what) {
  const core::Json* v = member(record, key);
  if (!v) return std::nullopt;
  return tv::require_whole(*v, what);
}

// The id serves the log message alone. A slot of the wrong type throws and costs the whole item,
// whereas a bad bonus amount costs just that bonus.
Equip parse_equip(const core::Json& block, const core::Json& id) {
  Equip eq;
  if (const core::Json* slot = member(block, "slot")) {
    if (!slot->is_string()) throw core::ValueError("equip slot: not a text");
    eq.slot = slot->get<std::string>();
  }
  eq.class_byte = optional_whole(block, "class", "equip class");
  eq.gender = optional_whole(block, "gender", "equip gender");
  eq.level = optional_whole(block, "level", "equip level");
  if (const core::Json* bonus = member(block, "bonus")) {
    if (bonus->is_object()) {
      // An amount counts as its integer part (1.5 adds 1); one that is not a number is
      // left out alone, so the piece keeps its other bonuses and stays in the catalog.
      for (const auto& [key, amount] : bonus->items()) {
        if (const std::optional<std::int64_t> whole = tv::integer_part(amount)) {
          eq.bonus.set(key, static_cast<double>(*whole));
        } else {
          logger()->error("item {} equip bonus {}: not a number: {}; left out", id.dump(), key,
                          amount.dump());
        }
      }
    } else if (core::truthy(*bonus)) {
      // Reached by a bonus that is neither a record nor falsy. A falsy one, such as false, counts
      // as having no bonus.
      throw core::ValueError("equip bonus: not a record");
    }
  }
  // A str of false is read as not given, like null or a missing key. True is not let off and goes
  // on to require_whole.
  if (const core::Json* str = member(block, "str"); str && !(str->is_boolean() && !str->get<bool>())) {
    eq.str = tv::require_whole(*str, "equip str");
  }
  return eq;
}

}  // namespace

// ---- Catalog

const EntryPtr* Catalog::find(ItemType type) const {
  // The index gives the row's position, and the result points at the catalog's own slot. A later
  // put of the same type overwrites that slot, so copy the EntryPtr to keep the entry.
  auto it = index_.find(type);
  return it == index_.end() ? nullptr : &rows_[it->second].second;
}

// A new type takes the next free position. A known one keeps its old position and gets the new
// entry: putting 5, 9 and then 5 again leaves the order 5, 9, with the later entry under 5. The
// index and the rows must change together.
void Catalog::put(ItemType type, EntryPtr entry) {
  auto [it, fresh] = index_.try_emplace(type, rows_.size());
  if (fresh) {
    rows_.emplace_back(type, std::move(entry));
  } else {
    rows_[it->second].second = std::move(entry);
  }
}

// Where both have a type, the other catalog's entry wins. Types new to this one are added at the
// end in the other's order, and entries are shared, not copied.
void Catalog::lay_over(const Catalog& other) {
  for (const auto& [type, entry] : other) put(type, entry);
}

// ---- reading the tables

Entry parse_entry(const core::Json& record) {
  // Name, desc, stackable, max_stack and value must be present; icon, quest and equip may be
  // missing. The first unfit field throws, so no half-read entry gets out.
  if (!record.is_object()) throw core::ValueError("not a record");
  Entry e;
  e.name = required_text(record, "name");
  e.desc = required_text(record, "desc");
  const core::Json* stackable = member(record, "stackable");
  if (!stackable) throw core::ValueError("no stackable");
  e.stackable = core::truthy(*stackable);
  const core::Json* most = member(record, "max_stack");
  if (!most) throw core::ValueError("no max_stack");
  e.max_stack = tv::require_whole(*most, "max_stack", 0, WIRE_MAX);
  const core::Json* value = member(record, "value");
  if (!value) throw core::ValueError("no value");
  // The range is checked before the cast, so a negative number is refused and cannot wrap into a
  // huge price.
  e.value = static_cast<std::uint32_t>(tv::require_whole(*value, "value", 0, WIRE_MAX));
  if (const core::Json* icon = member(record, "icon")) e.icon = tv::require_whole(*icon, "icon", 0, WIRE_MAX);
  if (const core::Json* quest = member(record, "quest")) e.quest = core::truthy(*quest);
  // An equip that is not a record, false for instance, is passed over without refusing the item.
  if (auto it = record.find("equip"); it != record.end() && it->is_object())
    e.equip = parse_equip(*it, record.value("id", core::Json()));
  // Keeps the full JSON record beside the fields read above, so a key not parsed here can still be
  // looked up later.
  e.record = record;
  return e;
}

// Faults have two levels. A broken structure throws and rejects the whole table, while a
// ValueError from a single entry is logged and leaves out that entry alone. A document without
// "items" gives an empty catalog.
Catalog parse_table(std::string_view text, std::string_view logged_as) {
  const core::Json doc = core::parse_json(text);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  Catalog out;
  auto items = doc.find("items");
  if (items == doc.end()) return out;
  if (!items->is_array()) throw core::DecodeError("items is not a list");
  for (const core::Json& record : *items) {
    if (!record.is_object()) throw core::DecodeError("an entry is not a record");
    auto id = record.find("id");
    if (id == record.end()) throw core::DecodeError("an entry has no id");
    // Read outside the try below, so an unfit id rejects the table instead of skipping one entry.
    const ItemType type = tv::require_whole(*id, "id");
    try {
      // A repeated id replaces the earlier entry. The entry is parsed before put runs, so a
      // refused repeat leaves the earlier one standing.
      out.put(type, std::make_shared<const Entry>(parse_entry(record)));
    } catch (const core::ValueError& e) {
      logger()->warn("{}: item {} refused: {}", logged_as, type, e.what());
    }
  }
  return out;
}

// ---- the sources

CatalogPtr imported() {
  return imported_table().get();
}

CatalogPtr gear() {
  return gear_table().get();
}

// Starts from a copy of gear and lays the built-in catalog over it, so the built-in entry wins for
// a type that both have.
Catalog authored() {
  Catalog out = *gear();
  out.lay_over(CATALOG());
  return out;
}

// Imported entries lie at the bottom and the authored ones on top, which matches the order of
// get_raw. The merged copy is built anew on each call, so use get for a single item.
Catalog catalog() {
  Catalog out = *imported();
  out.lay_over(authored());
  return out;
}

std::shared_ptr<const std::unordered_set<ItemType>> unimplemented_ids() {
  return unimplemented_table().get();
}

bool is_implemented(ItemType type) {
  // A type is implemented unless it is listed, so this also says yes to a type that no catalog
  // has; ask exists for that.
  return !unimplemented_ids()->contains(type);
}

bool exists(ItemType type) {
  return CATALOG().contains(type) || gear()->contains(type) || imported()->contains(type);
}

// One shared entry for the life of the process. get recognises an unknown type by comparing
// pointers with it, so it must stay a single object.
const EntryPtr& DEFAULT_ITEM() {
  static const EntryPtr entry = [] {
    Entry e;
    e.name = "Unknown Item";
    e.record =
        core::Json{{"name", e.name}, {"desc", ""}, {"stackable", false}, {"max_stack", 1}, {"value", 0}};
    return std::make_shared<const Entry>(std::move(e));
  }();
  return entry;
}

EntryPtr get_raw(ItemType type) {
  if (const EntryPtr* e = CATALOG().find(type)) return *e;
  // The table pointer is declared inside the if so that it holds the table while the entry is
  // copied out. The EntryPtr returned then keeps the entry alive by itself, even after a reload.
  if (CatalogPtr g = gear(); const EntryPtr* e = g->find(type)) return *e;
  if (CatalogPtr i = imported(); const EntryPtr* e = i->find(type)) return *e;
  return DEFAULT_ITEM();
}

EntryPtr get(ItemType type) {
  EntryPtr found = get_raw(type);
  // An unknown type returns before the hook is asked, so a display function is not called with the
  // placeholder.
  if (found == DEFAULT_ITEM()) return found;
  // Takes its own reference to the hook, so the function cannot be destroyed during the call. The
  // acquire pairs with the release in set_display.
  std::shared_ptr<const Display> hook = display_hook().load(std::memory_order_acquire);
  if (hook && *hook) return (*hook)(type, found);
  return found;
}

bool is_stackable(ItemType type) {
  // Goes through get, as max_stack, value and icon do, so a display hook can change the answer,
  // and an unknown type answers from DEFAULT_ITEM.
  return get(type)->stackable;
}

std::int64_t max_stack(ItemType type) {
  return get(type)->max_stack;
}

std::uint32_t value(ItemType type) {
  return get(type)->value;
}

std::int64_t icon(ItemType type) {
  // An item without an icon uses its type number as the frame. An icon of 0 counts as given and is
  // kept.
  return get(type)->icon.value_or(type);
}

// Types are 64-bit and can stand in for the icon, so a frame may not fit an int. Such a frame, or
// a negative one like -1, gives nothing instead of a wrapped index.
std::optional<int> frame_index(std::int64_t frame) {
  if (frame < 0 || frame > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(frame);
}

std::optional<int> icon_frame(ItemType type) {
  return frame_index(icon(type));
}

void set_display(Display display) {
  // An empty function is stored as null, which makes get return the raw entries again.
  display_hook().store(display ? std::make_shared<const Display>(std::move(display)) : nullptr,
                       std::memory_order_release);
}

std::vector<std::pair<std::int64_t, core::Json>> language_catalog() {
  std::vector<std::pair<std::int64_t, core::Json>> out;
  // Takes the merged tables directly, so names and descriptions are those of the raw entries,
  // without the display hook's changes.
  const Catalog all = catalog();
  out.reserve(all.size());
  for (const auto& [type, entry] : all)
    out.emplace_back(type, core::Json{{"name", entry->name}, {"desc", entry->desc}});
  return out;
}

namespace testing {

// Makes the three table readers start afresh and puts empty values in place of the installed rules
// and hooks, so that what one test set up does not reach the next.
void reset() {
  imported_table().invalidate();
  gear_table().invalidate();
  unimplemented_table().invalidate();
  detail::reset_shops();
  detail::reset_mall();
  detail::reset_crystals();
  detail::reset_quests();
  set_gem_rules({});
  set_holy_bonus({});
  set_holy_lines_reader({});
  set_display(nullptr);
}

}  // namespace testing

}  // namespace ks2::rules::items
