// Page placeholders: the guild figures, the event hint, the rumour count and the timed
// quests' records, around the quest log's own placeholder steps. The names the server sent
// (the guild's, a record holder's) are escaped before they enter the page's markup.
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "client/ui/dialog/markup.h"
#include "client/world/talk/talk.h"
#include "rules/common/table_value.h"

namespace ks2::client::world::talk {

namespace tv = rules::table_value;

// A comma goes before digit i when the digits still to come are a multiple of three. 1234567 has
// seven digits, so commas fall before i = 1 and i = 4, giving 1,234,567.
std::string commas(std::int64_t n) {
  const bool negative = n < 0;
  // The magnitude as unsigned, so that the most negative value has one too.
  std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string digits = std::to_string(m);
  std::string out;
  const std::size_t len = digits.size();
  for (std::size_t i = 0; i < len; ++i) {
    // The test of i keeps a comma from leading the number: 123 has three digits left at i = 0 as
    // well.
    if (i && (len - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// Minutes are not carried into hours, so 3725 seconds reads 62:05. A negative time reads 0:00.
std::string clock(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(0, seconds);
  const std::int64_t s = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

namespace {

// A figure of the guild state or roster row; `fallback` when absent or not a number.
std::int64_t figure(const Json& record, std::string_view key, std::int64_t fallback = 0) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(std::string(key));
  // A null value counts as absent, so a figure that is there but empty still gives the fallback.
  if (it == record.end() || it->is_null()) return fallback;
  return tv::integer_part(*it).value_or(fallback);
}

// Keys are passed with their closing brace, so replacing {guild} leaves {guild_rank} and the other
// longer names alone.
std::string replace(const std::string& text, std::string_view key, std::string_view value) {
  if (text.find(key) == std::string::npos) return text;
  return core::text::replace_all(text, key, value);
}

// The label that a guild's stored row index points at. An absent, null, non-numeric or
// out-of-range index reads "none": with three rows, 0 to 2 have labels and 3 or -1 does not.
std::string row_name(const Json& g, std::string_view key, const std::vector<std::string>& rows) {
  const auto it = g.find(std::string(key));
  if (it == g.end() || it->is_null()) return "none";
  const auto r = tv::integer_part(*it);
  if (!r || *r < 0 || *r >= static_cast<std::int64_t>(rows.size())) return "none";
  return rows[static_cast<std::size_t>(*r)];
}

// min(100, floor(balance * 100 / BLESS_CAP)), in 128 bits so no balance overflows it.
std::int64_t bless_share(std::int64_t balance) {
  const __int128 scaled = static_cast<__int128>(balance) * 100;
  __int128 share = scaled / BLESS_CAP;
  // Integer division drops the fraction toward zero, so a negative remainder needs one more step
  // down. With a cap of 1000, say, a balance of -1 scales to -100, divides to 0 and becomes -1.
  if (scaled % BLESS_CAP != 0 && scaled < 0) --share;  // rounded down, not toward zero
  // Both bounds are applied in 128 bits, before the cast, so the result fits. The share stops at
  // 100 but has no floor at 0: a negative balance shows a negative percentage.
  return static_cast<std::int64_t>(std::min<__int128>(100, std::max<__int128>(share, INT64_MIN)));
}

// max(0, GOD_LOSSES_DAILY - losses), never wrapping.
std::int64_t god_tries(std::int64_t losses) {
  const __int128 left = static_cast<__int128>(GOD_LOSSES_DAILY) - losses;
  return static_cast<std::int64_t>(std::clamp<__int128>(left, 0, INT64_MAX));
}

std::string fill_guild(std::string text, const PageLink& link, TalkRules& rules) {
  const GuildView view = link.guild();
  // Outside a guild the lookups below run on an empty object, so amounts come out as 0 and row
  // names as "none" without a separate branch.
  const Json g = view.in_guild && view.g.is_object() ? view.g : Json::object();
  const Json me = view.me.is_object() ? view.me : Json::object();
  const std::int64_t next = figure(g, "exp_next");

  const std::string name = view.in_guild ? view.name : std::string();
  text = replace(text, "{guild}", name.empty() ? "no guild" : dialog::escape_markup(name));
  // 255 lies outside the rank table, so rank_name gives an empty title and the page shows "none".
  const std::string_view rank = rank_name(view.in_guild ? view.rank : 255);
  text = replace(text, "{guild_rank}", rank.empty() ? "none" : rank);
  std::string level = "0";
  if (const auto it = g.find("level"); it != g.end() && !it->is_null()) {
    // A text level is taken as its bare characters, since dump would put quotes round it. A number
    // is written out by dump, 12 as "12".
    level = it->is_string() ? it->get<std::string>() : it->dump();
  }
  text = replace(text, "{guild_level}", level);
  text = replace(text, "{guild_exp}", commas(figure(g, "exp")));
  // A missing exp_next and one of 0 both arrive here as 0 and read "none".
  text = replace(text, "{guild_exp_next}", next == 0 ? "none" : commas(next));
  text = replace(text, "{guild_contribute}", commas(figure(me, "contribute")));
  text = replace(text, "{guild_service}", commas(figure(me, "service")));

  const std::int64_t share = bless_share(figure(g, "balance"));
  const std::vector<std::string> gods_known = rules.god_names();
  std::string gods;
  for (const std::int64_t i : view.gods) {
    if (i < 0 || i >= static_cast<std::int64_t>(gods_known.size())) continue;
    // The separator depends on what has been gathered, not on the position in the list, so a
    // skipped index leaves no stray comma: a valid, an unknown and a valid index give two names
    // with one comma between them.
    gods += (gods.empty() ? "" : ", ") + gods_known[static_cast<std::size_t>(i)];
  }
  const std::vector<std::string> rows = rules.row_names();
  text = replace(text, "{guild_major}", row_name(g, "major", rows));
  text = replace(text, "{guild_minor}", row_name(g, "minor", rows));
  text = replace(text, "{guild_bless_share}", std::to_string(share) + "%");
  text = replace(text, "{guild_balance}", commas(figure(g, "balance")));
  text = replace(text, "{guild_gods}", gods.empty() ? "none" : gods);
  text = replace(text, "{guild_god_cap}", std::to_string(figure(g, "god_cap")));
  text = replace(text, "{guild_god_tries}", std::to_string(god_tries(figure(g, "god_losses"))));
  return text;
}

// {record:N} and {mytime:N}, each match on its own, left to right. N with more digits
// than a quest id can hold names no quest.
std::string fill_records(const std::string& text, const PageLink& link) {
  // Text without either placeholder returns before the records are asked for.
  if (text.find("{record:") == std::string::npos && text.find("{mytime:") == std::string::npos) return text;
  const auto records = link.records();
  std::string out;
  std::size_t i = 0;
  // i is the first character not yet copied to out. Each round copies the text up to the next
  // brace, then either a value or the brace itself.
  while (i < text.size()) {
    const std::size_t open = text.find('{', i);
    if (open == std::string::npos) break;
    out.append(text, i, open - i);
    const std::string_view rest = std::string_view(text).substr(open + 1);
    const bool is_record = rest.starts_with("record:");
    const bool is_mine = rest.starts_with("mytime:");
    std::size_t end = 0;
    if (is_record || is_mine) {
      // Both prefixes are 7 characters long, so the digits start at 7. In {record:12} d runs from
      // 7 to 9, where the closing brace stands, and end becomes 9. A match therefore has end at 8
      // or more, which leaves 0 free to mean no match.
      std::size_t d = 7;
      while (d < rest.size() && std::isdigit(static_cast<unsigned char>(rest[d]))) ++d;
      if (d > 7 && d < rest.size() && rest[d] == '}') end = d;
    }
    if (end == 0) {
      // Only the brace is passed over, not the text behind it, so in {x{record:3} the second brace
      // is still tried and filled.
      out += '{';
      i = open + 1;
      continue;
    }
    std::int64_t quest = 0;
    const std::string_view digits = rest.substr(7, end - 7);
    // A number too large for 64 bits sets ec, which leaves rec null. The placeholder is then
    // filled with the same words as a quest without a record.
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), quest);
    const QuestRecord* rec = nullptr;
    if (ec == std::errc() && ptr == digits.data() + digits.size()) {
      if (const auto it = records.find(quest); it != records.end()) rec = &it->second;
    }
    if (is_record) {
      out += rec && rec->best != 0
                 ? clock(rec->best) + " by " + (rec->name.empty() ? "?" : dialog::escape_markup(rec->name))
                 : "no record yet";
    } else {
      out += rec && rec->own != 0 ? clock(rec->own) : "none yet";
    }
    // Past the opening brace, the end characters of the body and the closing brace: for
    // {record:12} that is 11 characters.
    i = open + 1 + end + 1;
  }
  // Copies what follows the last brace, or nothing when the loop used up the text. append throws
  // for a start beyond the size, hence the min.
  out.append(text, std::min(i, text.size()), std::string::npos);
  return out;
}

}  // namespace

// Each step works on the text the one before it returned, so their order matters. The records come
// last and are filled in a single pass, so what that pass inserts is not scanned again.
std::string expand_records(std::string text, const PageLink& link, TalkRules& rules) {
  if (text.find('{') == std::string::npos) return text;
  text = rules.expand(Expander::suspects, std::move(text));
  text = rules.expand(Expander::errand, std::move(text));
  // The key has no closing brace, so one search finds every guild placeholder and the guild state
  // is fetched only when one is there.
  if (text.find("{guild") != std::string::npos) text = fill_guild(std::move(text), link, rules);
  for (const Expander e : {Expander::treasure, Expander::hunt, Expander::fetch, Expander::events,
                           Expander::mentor, Expander::forging, Expander::mute, Expander::pet_bond,
                           Expander::pet_defile, Expander::pvp, Expander::deific, Expander::deific_board}) {
    text = rules.expand(e, std::move(text));
  }
  if (text.find("{zadud_hint}") != std::string::npos) {
    const std::string hint = link.zadud_hint();
    text = core::text::replace_all(text, "{zadud_hint}", hint.empty() ? "..." : hint);
  }
  if (text.find("{rumor_left}") != std::string::npos) {
    // Only the first entry's count is shown, and an empty list reads 0.
    const auto mine = link.my_rumors();
    text =
        core::text::replace_all(text, "{rumor_left}", mine.empty() ? "0" : std::to_string(mine.front().left));
  }
  return fill_records(text, link);
}

}  // namespace ks2::client::world::talk
