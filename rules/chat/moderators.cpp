/*
 * Keeps a cached set of moderator names, tests character records against it, and splits typed
 * slash lines into a verb and its argument. read_names turns the file's bytes into the set that
 * gm_table holds; gm_names copies it out and is_gm looks a name up. List entries and character
 * names pass through the same text_form, strip and lower steps, so case and outer white space
 * never decide a match. parse_gm_command looks only at the text, not at who typed it.
 */
#include "rules/chat/moderators.h"

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/common/table_file.h"

namespace ks2::rules::chat {

namespace {

// A value that is not text is written as JSON, so a listed number 42 matches a character named
// "42".
std::string text_form(const core::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

std::set<std::string> read_names(std::string_view bytes) {
  core::Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  std::set<std::string> out;
  auto it = doc.find("names");
  // A missing key means an empty list, while a key of the wrong type is an error.
  if (it == doc.end()) return out;
  if (!it->is_array()) throw core::DecodeError("names is not a list");
  for (const auto& entry : *it) out.insert(core::text::lower(core::text::strip(text_form(entry))));
  return out;
}

table_file::TableFile<std::set<std::string>>& gm_table() {
  static table_file::TableFile<std::set<std::string>> table(
      {.name = "gms.json", .logger = "ks2.chat"}, [] { return paths().gms; }, read_names);
  return table;
}

}  // namespace

std::set<std::string> gm_names() {
  return *gm_table().get();
}

bool is_gm(const core::Json& character) {
  if (!character.is_object() || character.empty()) return false;
  std::string name;
  // A null name stays empty; text_form would turn it into the word "null".
  if (auto it = character.find("name"); it != character.end() && !it->is_null()) name = text_form(*it);
  if (gm_names().count(core::text::lower(core::text::strip(name))) > 0) return true;
  auto it = character.find("gm");
  return it != character.end() && core::truthy(*it);
}

std::optional<GmCommand> parse_gm_command(std::string_view text) {
  std::string line = core::text::strip(text);
  if (line.empty() || line[0] != '/') return std::nullopt;
  std::string after = core::text::lstrip(std::string_view(line).substr(1));
  if (after.empty()) return std::nullopt;
  // Split at the first run of white space into at most two parts.
  std::u32string cps = core::text::to_u32(after);
  std::size_t gap = 0;
  while (gap < cps.size() && !core::text::is_space(cps[gap])) ++gap;
  std::string first = core::text::from_u32(std::u32string_view(cps).substr(0, gap));
  std::size_t rest_at = gap;
  while (rest_at < cps.size() && core::text::is_space(cps[rest_at])) ++rest_at;
  bool two = rest_at < cps.size();
  std::string verb = core::text::lower(first);
  // "event" is in both verb lists, so the presence of an argument picks the list: "/event" and
  // "/event x" both parse, but "/mute" alone and "/spirits x" do not.
  if (two) {
    for (auto v : GM_ARG_VERBS) {
      if (v == verb)
        return GmCommand{verb,
                         core::text::strip(core::text::from_u32(std::u32string_view(cps).substr(rest_at)))};
    }
    return std::nullopt;
  }
  for (auto v : GM_BARE_VERBS) {
    if (v == verb) return GmCommand{verb, ""};
  }
  return std::nullopt;
}

}  // namespace ks2::rules::chat
