// The character's own skill hotkeys: a skill put on Alt plus a letter or a digit
// ("Alt+Q"). A hotkey records how this player's hands sit on this keyboard, so it is a
// client setting and nothing else: the table `skill_hotkeys` of client_settings.json, one
// row per server scope and character name ("local:Amber"), each row from a skill id in
// decimal text to its label. Nothing is sent to the server.
//
// The settings file is shared by every client on the machine: a lookup takes the table
// again when the file changed since this client last looked, and a change rewrites this
// character's row inside what the file holds at that moment.
//
// A label is one upper-case letter A to Z or one digit 0 to 9; "1" and "2" are kept for
// the default skill and the pet's skill. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "client/events.h"
#include "core/json.h"

namespace ks2::client {
class App;
}

namespace ks2::client::world::skillkeys {

inline constexpr std::string_view SETTING = "skill_hotkeys";
inline constexpr std::string_view NEEDS_ALT = "Hold Alt and press a key.";
inline constexpr std::string_view NOT_A_KEY = "Use a letter or a number.";
inline constexpr std::string_view RESERVED_1 = "Alt+1 is the default skill's key.";
inline constexpr std::string_view RESERVED_2 = "Alt+2 is the pet's skill key.";

// "Alt+" and the label; empty for an empty label.
std::string text_of(std::string_view label);
// Why a key-down event cannot be a hotkey, or empty (also for a bare modifier key).
std::string refusal(const Event& event);
// The event's label when it holds Alt (without Ctrl or Meta) on a letter, a digit or a
// keypad digit that is not reserved; else empty.
std::string label_of(const Event& event);
// "<server scope>:<character name>"; empty without a character name.
std::string scope_of(App& app);
// This character's keys: skill id -> label.
std::map<std::int64_t, std::string> keys(App& app);
// The label skill `skill_id` is on, or empty.
std::string key_of(App& app, std::int64_t skill_id);
// The skill id the event is the hotkey of, or 0.
std::int64_t skill_for(App& app, const Event& event);
// Puts the skill on `label` (upper-cased), off any other skill that held it; an empty
// label takes the skill's key off. Saved at once. Nothing without a scope or for an id
// of 0 or less.
void set_key(App& app, std::int64_t skill_id, std::string_view label);
// One scope's row of a settings map, read defensively (non-texts and bad ids skipped).
std::map<std::int64_t, std::string> _row(const core::Json& values, std::string_view scope);

namespace testing {
// Forgets the stamp of the file as last looked at.
void reset();
}  // namespace testing

}  // namespace ks2::client::world::skillkeys
