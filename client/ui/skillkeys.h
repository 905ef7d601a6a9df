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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/shell/events.h"
#include "core/json.h"

namespace ks2::client {
class App;
}

namespace ks2::client::world::skillkeys {

inline constexpr std::string_view SETTING = "skill_hotkeys";
inline constexpr std::string_view NEEDS_ALT = "Hold Alt and press a key.";
inline constexpr std::string_view NOT_A_KEY = "Use a letter or a number.";
// The design's `RESERVED`, label "1" and label "2".
inline constexpr std::string_view RESERVED_1 = "Alt+1 is the default skill's key.";
inline constexpr std::string_view RESERVED_2 = "Alt+2 is the pet's skill key.";

// "Alt+" and the label; empty for an empty label.
std::string text_of(std::string_view label);
// Why a key-down event cannot be a hotkey, or empty (also for a bare modifier key).
std::string refusal(const Event& event);
// The event's label when it holds Alt (without Ctrl, Meta or AltGr) on a letter, a digit or a
// keypad digit that is not reserved (the design's `KEYS`, asked one key at a time); else empty.
std::string label_of(const Event& event);
// "<server scope>:<character name>"; empty without a character name.
std::string scope_of(App& app);
// A row as read: (skill id, label) in the row's stored order.
using Row = std::vector<std::pair<std::int64_t, std::string>>;
// A row keeps at most this many keys (the 34 labels that can carry a skill); further
// members of a hand-edited row are ignored.
inline constexpr std::size_t MAX_ROW = 34;

// This character's keys, (skill id, label) in the row's stored order (the order decides
// among hand-made duplicates); every lookup of a hotkey goes through it.
Row keys(App& app);
// The label skill `skill_id` is on, or empty.
std::string key_of(App& app, std::int64_t skill_id);
// The skill id the event is the hotkey of, or 0.
std::int64_t skill_for(App& app, const Event& event);
// Puts the skill on `label` (upper-cased), off any other skill that held it; an empty
// label takes the skill's key off. Saved at once. Nothing without a scope or for an id
// of 0 or less.
void set_key(App& app, std::int64_t skill_id, std::string_view label);
// Takes the table off the settings file again when the file changed since this client
// last looked; a file whose table is not an object leaves the copy in memory as it was.
void _sync(App& app);
// One scope's row of a settings map, read defensively: any JSON shape gives a row. A
// member name must be a decimal integer (an optional sign and blanks around it allowed,
// ASCII digits) naming an id above 0; its value a text (taken
// upper-case) or a whole number that is a label able to carry a skill; a later member of
// the same id replaces the earlier; at most MAX_ROW keys.
Row _row(const core::Json& values, std::string_view scope);

namespace testing {
// Forgets the stamp of the file as last looked at.
void reset();
}  // namespace testing

}  // namespace ks2::client::world::skillkeys
