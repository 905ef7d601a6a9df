#include "client/ui/skillkeys.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "client/net/npcsync.h"
#include "client/net/session.h"
#include "client/platform/settings.h"
#include "client/shell/reach.h"
#include "core/files.h"
#include "core/log.h"

namespace ks2::client::world::skillkeys {

namespace {

// The file's stamp as this client last took the table from it or wrote it (design name:
// _hotkeys_stamp; held here, beside the hotkeys' copy, rather than on the application).
std::optional<core::FileStamp>& last_stamp() {
  static std::optional<core::FileStamp> stamp;
  return stamp;
}

// design name: MODIFIERS (the keys that are themselves modifiers).
bool is_modifier_key(std::int32_t key) {
  switch (key) {
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
      return true;
    default:
      return false;
  }
}

// The label of a letter, digit or keypad digit key; empty for any other key (design names:
// `KEYS`, the keys' labels, built of _LETTERS, the letter keys' map, and _DIGITS, the
// main-row and keypad digits').
std::string key_label(std::int32_t key) {
  if (key >= SDLK_a && key <= SDLK_z) return std::string(1, static_cast<char>('A' + (key - SDLK_a)));
  if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, static_cast<char>('0' + (key - SDLK_0)));
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return std::string(1, static_cast<char>('1' + (key - SDLK_KP_1)));
  if (key == SDLK_KP_0) return "0";
  return {};
}

// Alt without Ctrl or Meta. With AltGr (mode switch) held the chord types text for the
// chat, so it is never a hotkey.
bool alt_chord(const Event& e) {
  return (e.mod & KMOD_ALT) != 0 && (e.mod & (KMOD_CTRL | KMOD_GUI | KMOD_MODE)) == 0;
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A row member name as a skill id: a decimal integer, with an optional sign and blanks
// around it ("7", " +7 ", "-3"); ASCII digits only, at most 18 of them; else nothing.
std::optional<std::int64_t> decimal_id(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t id = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    id = id * 10 + (c - '0');
  }
  return negative ? -id : id;
}

// A row member value as a label: a text upper-cased, a whole number other than zero as
// its digits; anything else (zero, null, false, a list) gives an empty label.
std::string label_text(const core::Json& v) {
  std::string out;
  if (v.is_string()) {
    out = v.get<std::string>();
  } else if ((v.is_number_integer() || v.is_number_unsigned()) && v != 0) {
    out = v.dump();
  }
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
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

}  // namespace

std::string text_of(std::string_view label) {
  return label.empty() ? std::string() : "Alt+" + std::string(label);
}

std::string refusal(const Event& event) {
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
  const net::Session* s = reach::real_session(app);
  if (!s || s->selected_name.empty()) return {};
  return net::npcsync::scope() + ":" + s->selected_name;
}

void _sync(App& app) {
  const auto now = settings::stamp();
  if (!now || now == last_stamp()) return;
  last_stamp() = now;
  const core::Json values = settings::load();
  const auto table = values.find(std::string(SETTING));
  if (table == values.end() || !table->is_object()) return;
  if (!reach::settings(app).is_object()) reach::settings(app) = core::Json::object();
  reach::settings(app)[std::string(SETTING)] = *table;
}

Row _row(const core::Json& values, std::string_view scope) {
  Row out;
  if (scope.empty() || !values.is_object()) return out;
  const auto table = values.find(std::string(SETTING));
  if (table == values.end() || !table->is_object()) return out;
  const auto row = table->find(std::string(scope));
  if (row == table->end() || !row->is_object()) return out;
  for (const auto& [id_text, value] : row->items()) {
    const std::optional<std::int64_t> id = decimal_id(id_text);
    const std::string label = label_text(value);
    if (!id || *id <= 0 || !valid_label(label)) continue;
    const auto same = std::find_if(out.begin(), out.end(), [&](const auto& kv) { return kv.first == *id; });
    if (same != out.end()) {
      same->second = label;
    } else if (out.size() < MAX_ROW) {
      out.emplace_back(*id, label);
    }
  }
  return out;
}

Row keys(App& app) {
  const std::string scope = scope_of(app);
  if (scope.empty()) return {};
  _sync(app);
  return _row(reach::settings(app), scope);
}

std::string key_of(App& app, std::int64_t skill_id) {
  if (skill_id <= 0) return {};
  for (const auto& [id, label] : keys(app))
    if (id == skill_id) return label;
  return {};
}

std::int64_t skill_for(App& app, const Event& event) {
  const std::string label = label_of(event);
  if (label.empty()) return 0;
  // The first in the row's stored order wins among hand-made duplicates.
  for (const auto& [id, l] : keys(app))
    if (l == label) return id;
  return 0;
}

void set_key(App& app, std::int64_t skill_id, std::string_view label) {
  const std::string scope = scope_of(app);
  if (scope.empty() || skill_id <= 0) return;
  const std::string upper = label_text(core::Json(std::string(label)));
  if (!upper.empty() && !valid_label(upper)) {
    core::log::get("ks2.skillkeys")
        ->warn("not a hotkey label: '{}'; the skill's key is left as it was", upper);
    return;
  }
  // This character's row rebuilt from what a document holds: one key a skill, one skill a
  // key, ascending ids; other rows and settings untouched.
  const auto change = [&](core::Json& doc) {
    if (!doc.is_object()) doc = core::Json::object();
    std::map<std::int64_t, std::string> row;
    for (const auto& [id, l] : _row(doc, scope)) {
      if (id != skill_id && l != upper) row.emplace(id, l);
    }
    if (!upper.empty()) row[skill_id] = upper;
    core::Json& table = doc[std::string(SETTING)];
    if (!table.is_object()) table = core::Json::object();
    core::Json written = core::Json::object();
    for (const auto& [id, l] : row) written[std::to_string(id)] = l;
    table[scope] = std::move(written);
  };
  if (!reach::settings(app).is_object()) reach::settings(app) = core::Json::object();
  change(reach::settings(app));
  // Under the settings lock, over what the file holds at this moment.
  const core::Json result = settings::edit(change);
  const auto table = result.find(std::string(SETTING));
  if (table != result.end() && table->is_object()) reach::settings(app)[std::string(SETTING)] = *table;
  last_stamp() = settings::stamp();
}

namespace testing {
void reset() {
  last_stamp().reset();
}
}  // namespace testing

}  // namespace ks2::client::world::skillkeys
