/*
 * Folds a language code to one the game knows and builds or recognises overlay file names for it.
 * The names are generated from LANGUAGES and SOURCES and tested against the same arrays, so an
 * entry added there changes both directions together.
 */
#include "rules/lang.h"

#include <algorithm>

#include "core/text.h"

namespace ks2::rules::lang {

namespace {

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view s) {
  return std::find(table.begin(), table.end(), s) != table.end();
}

}  // namespace

std::string normalise(std::string_view code) {
  const std::string c = core::text::lower(core::text::strip(code));
  return contains(LANGUAGES, c) ? c : std::string(DEFAULT);
}

std::string overlay_name(std::string_view code, std::string_view source) {
  return "lang/" + std::string(code) + "/" + std::string(source) + ".json";
}

std::vector<std::string> overlay_names(std::string_view code) {
  const std::string c = normalise(code);
  std::vector<std::string> out;
  if (c == DEFAULT) return out;
  for (std::string_view s : SOURCES) out.push_back(overlay_name(c, s));
  return out;
}

bool is_overlay_name(std::string_view name) {
  const std::vector<std::string> parts = core::text::split(name, "/");
  if (parts.size() != 3 || parts[0] != "lang" || !contains(LANGUAGES, parts[1]) || parts[1] == DEFAULT) return false;
  const std::string& file = parts[2];
  // The suffix test must come first: it guarantees at least five characters, so size() - 5 cannot
  // wrap. "npcs.json" leaves "npcs" to look up.
  return file.ends_with(".json") && contains(SOURCES, std::string_view(file).substr(0, file.size() - 5));
}

}  // namespace ks2::rules::lang
