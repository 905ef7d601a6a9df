// A Game Moderator's commands on the character store: a prison sentence handed down to a
// character by name, online or not ("/prison Name minutes": the game minutes made seconds
// by the prison rules, a free cell drawn, the sentence stored on the record and replacing
// one running), and a release ("/release Name"). Each answers the System line the
// moderator is told; the prisoner hears of it from the sentence on its record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/common/rng.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// "Name minutes": the name (which may hold blanks) and the minutes after the last blank;
// nothing when either is missing or the minutes are no finite number.
std::optional<std::pair<std::string, double>> name_and_minutes(std::string_view rest);

// The moderator `by` sends the character named in `rest` to prison: the usage line for an
// argument that does not read, the "no character" line for a name nobody holds, else the
// sentence line. The cell is drawn with `dice` among the cells no other prisoner holds.
std::string prison_by_moderator(CharacterStore& store, std::string_view by, std::string_view rest,
                                rules::rng::Source& dice);
// Frees the character named `name`: the released line, or why not.
std::string release_by_moderator(CharacterStore& store, std::string_view name);

// The operator's character search: every stored character whose name holds `text`
// (trimmed, any case), with its identity, by name in small letters; none for an empty text.
std::vector<Found> find_characters(CharacterStore& store, std::string_view text);

}  // namespace ks2::server::accounts
