/*
 * Maps Alt chords to skill ids and back, through a table held in app.settings and mirrored in the
 * shared settings file. Lookups first build the scope, then let sync refresh the table if the
 * file's stamp moved, and read it through _row, which drops malformed entries. set_key goes the
 * other way: it edits the file's current contents, then copies the resulting table into memory and
 * records the new stamp. An empty scope ends each of these paths early, so without a selected
 * character nothing is read or written.
 */
#include "client/world/skillkeys.h"

#include <SDL.h>

#include <optional>
#include <utility>

#include "client/app.h"
#include "client/net/npcsync.h"
#include "client/net/session.h"
#include "client/settings.h"
#include "core/files.h"
#include "core/log.h"

namespace ks2::client::world::skillkeys {

namespace {

// The file's stamp as this client last took the table from it or wrote it.
std::optional<core::FileStamp>& last_stamp() {
  static std::optional<core::FileStamp> stamp;
  return stamp;
}

bool is_modifier_key(std::int32_t key) {
  switch (key) {
    case SDLK_LALT: case SDLK_RALT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LSHIFT:
    case SDLK_RSHIFT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK:
      return true;
    default:
      return false;
  }
}

// The label of a letter, digit or keypad digit key; empty for any other key.
std::string key_label(std::int32_t key) {
  if (key >= SDLK_a && key <= SDLK_z) return std::string(1, static_cast<char>('A' + (key - SDLK_a)));
  if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, static_cast<char>('0' + (key - SDLK_0)));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return std::string(1, static_cast<char>('1' + (key - SDLK_KP_1)));
  // SDL numbers keypad 0 after keypad 9, so the arithmetic for 1 to 9 above cannot cover it.
  if (key == SDLK_KP_0) return "0";
  return {};
}

bool alt_chord(const Event& e) {
  // Shift and the lock keys are not looked at, so Alt+Shift+Q counts as Alt+Q.
  return (e.mod & KMOD_ALT) != 0 && (e.mod & (KMOD_CTRL | KMOD_GUI)) == 0;
}

std::string_view reserved(std::string_view label) {
  if (label == "1") return RESERVED_1;
  if (label == "2") return RESERVED_2;
  return {};
}

bool valid_label(std::string_view label) {
  if (label.size() != 1) return false;
  const char c = label[0];
  return ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) && reserved(label).empty();
}

// Takes the table again when the file changed since the last look.
void sync(App& app) {
  // The stamp is taken before the load. If another client writes in between, the stored stamp is
  // already old and the next call loads again; taken afterwards, it would hide that write.
  const auto now = settings::stamp();
  if (now == last_stamp() && app.settings.is_object()) return;
  last_stamp() = now;
  const core::Json values = settings::load();
  if (!app.settings.is_object()) app.settings = core::Json::object();
  if (values.is_object() && values.contains(SETTING)) {
    app.settings[std::string(SETTING)] = values[std::string(SETTING)];
  } else {
    // A table gone from the file must go from memory too, or removed hotkeys would keep working.
    // Other settings in memory are left alone.
    app.settings.erase(std::string(SETTING));
  }
}

}  // namespace

std::string text_of(std::string_view label) { return label.empty() ? std::string() : "Alt+" + std::string(label); }

std::string refusal(const Event& event) {
  // This test comes first because pressing Alt on the way to a chord is itself a key-down and must
  // not be answered with a complaint. An empty result therefore does not prove a usable key;
  // label_of tells the two apart.
  if (is_modifier_key(event.key)) return {};
  if (!alt_chord(event)) return std::string(NEEDS_ALT);
  const std::string label = key_label(event.key);
  if (label.empty()) return std::string(NOT_A_KEY);
  return std::string(reserved(label));
}

std::string label_of(const Event& event) {
  if (!alt_chord(event)) return {};
  std::string label = key_label(event.key);
  return valid_label(label) ? label : std::string();
}

std::string scope_of(App& app) {
  const net::Session* s = app.session ? app.session->real() : nullptr;
  if (!s || s->selected_name.empty()) return {};
  return net::npcsync::scope() + ":" + s->selected_name;
}

std::map<std::int64_t, std::string> _row(const core::Json& values, std::string_view scope) {
  std::map<std::int64_t, std::string> out;
  if (scope.empty() || !values.is_object()) return out;
  const auto table = values.find(std::string(SETTING));
  if (table == values.end() || !table->is_object()) return out;
  const auto row = table->find(std::string(scope));
  if (row == table->end() || !row->is_object()) return out;
  for (const auto& [id_text, label] : row->items()) {
    if (!label.is_string() || !valid_label(label.get<std::string>())) continue;
    std::int64_t id = 0;
    try {
      std::size_t used = 0;
      id = std::stoll(id_text, &used);
      // stoll stops at the first non-digit, so "12x" would read as 12 with used at 2; comparing
      // with the full length of 3 rejects it. Text with no number, or one too large, throws and is
      // skipped as well.
      if (used != id_text.size()) continue;
    } catch (const std::exception&) {
      continue;
    }
    if (id > 0) out.emplace(id, label.get<std::string>());
  }
  return out;
}

std::map<std::int64_t, std::string> keys(App& app) {
  const std::string scope = scope_of(app);
  if (scope.empty()) return {};
  sync(app);
  return _row(app.settings, scope);
}

std::string key_of(App& app, std::int64_t skill_id) {
  if (skill_id <= 0) return {};
  const auto row = keys(app);
  const auto it = row.find(skill_id);
  return it == row.end() ? std::string() : it->second;
}

std::int64_t skill_for(App& app, const Event& event) {
  const std::string label = label_of(event);
  if (label.empty()) return 0;
  const std::string scope = scope_of(app);
  if (scope.empty()) return 0;
  sync(app);
  const auto row = _row(app.settings, scope);
  // A non-empty row proves that the table and this scope's object exist, which the direct indexing
  // below relies on.
  if (row.empty()) return 0;
  // The first in the row's stored order wins among hand-made duplicates.
  const core::Json& table = app.settings[std::string(SETTING)];
  for (const auto& [id_text, l] : table[scope].items()) {
    if (!l.is_string() || l.get<std::string>() != label) continue;
    // Matching against the filtered row keeps out entries that _row rejected, and the text
    // comparison accepts an id only in its plain decimal form.
    for (const auto& [id, lab] : row)
      if (lab == label && std::to_string(id) == id_text) return id;
  }
  return 0;
}

void set_key(App& app, std::int64_t skill_id, std::string_view label) {
  const std::string scope = scope_of(app);
  if (scope.empty() || skill_id <= 0) return;
  std::string upper(label);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!upper.empty() && !valid_label(upper)) {
    core::log::get("ks2.skillkeys")->warn("not a hotkey label: '{}'; the skill's key is left as it was", upper);
    return;
  }
  const std::string id_text = std::to_string(skill_id);
  // The row is rebuilt inside the edit, from the values handed to the callback rather than from
  // app.settings, so rows of other characters stay as they are. With {"5":"Q","7":"E"}, putting
  // skill 7 on "q" drops both entries and stores {"7":"Q"}.
  const core::Json result = settings::edit([&](core::Json& values) {
    core::Json& table = values[std::string(SETTING)];
    if (!table.is_object()) table = core::Json::object();
    core::Json& row = table[scope];
    if (!row.is_object()) row = core::Json::object();
    core::Json kept = core::Json::object();
    for (const auto& [k, v] : row.items()) {
      if (k == id_text) continue;
      if (!upper.empty() && v.is_string() && v.get<std::string>() == upper) continue;
      kept[k] = v;
    }
    if (!upper.empty()) kept[id_text] = upper;
    row = std::move(kept);
  });
  // Recording the stamp after the write keeps the next sync from loading this client's own change
  // again.
  last_stamp() = settings::stamp();
  if (!app.settings.is_object()) app.settings = core::Json::object();
  if (result.is_object() && result.contains(SETTING)) app.settings[std::string(SETTING)] = result[std::string(SETTING)];
}

namespace testing {
void reset() { last_stamp().reset(); }
}  // namespace testing

}  // namespace ks2::client::world::skillkeys
