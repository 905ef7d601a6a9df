/*
 * Carries out prison sentences and releases by character name, and searches the stored characters
 * by part of a name. Both commands take the same path: the typed text is split or trimmed, the
 * store looks the name up, and the identity and id found there are used to change the sentence.
 * The returned string is the line to show the moderator, whether the command worked or not.
 */
#include "server/accounts/character/moderation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "core/log.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/prison/cells.h"
#include "rules/prison/sentence.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/sentences.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace pr = rules::prison;
using core::text::replace_all;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

std::string named(std::string_view words, std::string_view name) {
  return replace_all(words, "{name}", name);
}

// Answers show the stored name in place of what was typed; the typed text serves when the record
// holds no string name.
std::string name_of(const Json& record, std::string_view fallback) {
  const Json& n = core::member(record, "name");
  return n.is_string() ? n.get<std::string>() : std::string(fallback);
}

}  // namespace

// "Red Fox 30" is cut at its last blank into "Red Fox" and 30, so a name with blanks needs no
// quotes. "30" alone has no blank and gives nothing.
std::optional<std::pair<std::string, double>> name_and_minutes(std::string_view rest) {
  const std::string text = core::text::strip(std::string(rest));
  const auto cut = text.find_last_of(' ');
  if (cut == std::string::npos) return std::nullopt;
  const std::string name = core::text::strip(text.substr(0, cut));
  const std::string figure = text.substr(cut + 1);
  char* end = nullptr;
  const double minutes = std::strtod(figure.c_str(), &end);
  // strtod stops at the first character it cannot read, so the end check turns away "30x". It does
  // read "inf" and "nan" whole, which is why finiteness is tested too. A negative figure passes
  // here.
  if (name.empty() || figure.empty() || end != figure.c_str() + figure.size() || !std::isfinite(minutes)) {
    return std::nullopt;
  }
  return std::pair{name, minutes};
}

std::string prison_by_moderator(CharacterStore& store, std::string_view by, std::string_view rest,
                                rules::rng::Source& dice) {
  const auto form = name_and_minutes(rest);
  if (!form) return std::string(pr::GM_USAGE);
  const auto found = store.find_character_by_name(form->first);
  if (!found) return named(rules::chat::GM_NO_CHARACTER, form->first);
  const std::int64_t id = number_at(found->record, "id");
  const std::string shown = name_of(found->record, form->first);
  const std::int64_t seconds = pr::gm_seconds(form->second);
  std::int64_t cell = 0;
  try {
    // When this throws, the assignment does not happen and the cell stays 0: a map that does not
    // read changes where the sentence is served but does not stop it.
    cell = pr::pick_cell(held_cells(store, id), &dice);
  } catch (const std::exception& e) {
    logger()->warn("the prison map does not read ({}); the sentence is served in cell 0", e.what());
  }
  if (!jail_character(store, found->identity, id, seconds, cell, by)) return named(pr::GM_NOT_JAILED, shown);
  core::log::audit(logger())->info("char {}: sent to prison (cell {}) for {} s by moderator {}", id, cell,
                                   seconds, log_safe(by));
  return replace_all(named(pr::GM_JAILED, shown), "{time}", pr::duration_label(static_cast<double>(seconds)));
}

std::string release_by_moderator(CharacterStore& store, std::string_view name) {
  const std::string wanted = core::text::strip(std::string(name));
  if (wanted.empty()) return std::string(pr::GM_USAGE);
  const auto found = store.find_character_by_name(wanted);
  if (!found) return named(rules::chat::GM_NO_CHARACTER, wanted);
  const std::int64_t id = number_at(found->record, "id");
  const std::string shown = name_of(found->record, wanted);
  if (!release_character(store, found->identity, id)) return named(pr::GM_NOT_JAILED, shown);
  core::log::audit(logger())->info("char {}: released from prison by a moderator", id);
  return named(pr::GM_RELEASED, shown);
}

std::vector<Found> find_characters(CharacterStore& store, std::string_view text) {
  const std::string want = core::text::lower(core::text::strip(text));
  if (want.empty()) return {};
  std::vector<std::pair<std::string, Found>> found;
  for (Found& f : store.all_characters()) {
    std::string name = core::text::lower(text_field(f.record, "name"));
    if (name.find(want) != std::string::npos) found.emplace_back(std::move(name), std::move(f));
  }
  // Sorted on the lowered names kept beside the records; names equal in small letters keep the
  // store's order.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<Found> out;
  out.reserve(found.size());
  for (auto& [name, f] : found) out.push_back(std::move(f));
  return out;
}

}  // namespace ks2::server::accounts
