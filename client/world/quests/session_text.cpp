// The placeholders filled from the session's pushed records: the timed events, the Master
// and Disciple state and the last redeem prize. Names the server sent are escaped before
// they enter the page's markup.
#include <cmath>

#include "client/net/session.h"
#include "client/ui/dialog/markup.h"
#include "client/world/quests/placeholders.h"
#include "rules/items/catalog.h"
#include "rules/pets/pets.h"

namespace ks2::client::world::quests {

namespace {

std::string two(std::int64_t n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

bool key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A failed catalog lookup becomes an empty name, which prize_name replaces with "#" and the
// number.
std::string item_display_name(std::int64_t type) {
  try {
    return rules::items::get(type)->name;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// Whole days are shown from 48 hours up, hours and minutes from one hour, minutes and seconds
// below that. So 200000 gives "2 days", 90000 gives "25:00 hours", 5400 gives "1:30 hours" and 125
// gives "2:05".
std::string _clock(double seconds) {
  double t = std::trunc(seconds);
  if (!(t > 0)) t = 0;  // negative and NaN read as none
  // Converting a double outside the int64 range is undefined, so huge values are capped before the
  // cast.
  const std::int64_t s = t >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(t);
  if (s >= 172800) return std::to_string(s / 86400) + " days";
  if (s >= 3600) return std::to_string(s / 3600) + ":" + two((s % 3600) / 60) + " hours";
  return std::to_string(s / 60) + ":" + two(s % 60);
}

// Without a session the text comes back with its placeholders intact. A given `now` replaces the
// session's clock and must be on the same time base as the events' received times.
std::string expand_events(std::string text, const net::Session* session, std::optional<double> now) {
  if (text.find("{event_") == std::string::npos || !session) return text;
  const double clock_now = now ? *now : session->clock();
  return replace_each(
      text, "{event_", [&](std::string_view rest) -> std::optional<std::pair<std::size_t, std::string>> {
        const bool next = rest.starts_with("next:");
        if (!next && !rest.starts_with("left:")) return std::nullopt;
        // Both "next:" and "left:" are five characters long, so the key starts at 5, and k still
        // being 5 means an empty key, which is refused.
        std::size_t k = 5;
        while (k < rest.size() && key_char(rest[k])) ++k;
        if (k == 5 || k >= rest.size() || rest[k] != '}') return std::nullopt;
        const std::string_view key = rest.substr(5, k - 5);
        const auto it = session->events.find(key);
        // An event the session does not know is still replaced, by "soon".
        std::string value = "soon";
        if (it != session->events.end()) {
          // The record holds the seconds left when it arrived, so the time since then is taken
          // off: 600 seconds received at 100 and read at 160 leave 540, shown as "9:00". The
          // "next" form prefers the event's label and falls back to this countdown when the label
          // is empty.
          const double left = static_cast<double>(it->second.seconds) - (clock_now - it->second.received);
          value = next && !it->second.label.empty() ? it->second.label : _clock(left);
        }
        return std::pair{k + 1, value};
      });
}

// Lists are built only when their placeholder occurs in the text. Without a session nothing is
// replaced, not even by the "nobody" wordings.
std::string expand_mentor(std::string text, const net::Session* session) {
  if (text.find('{') == std::string::npos || !session) return text;
  const auto& m = session->mentor;
  if (text.find("{disciples}") != std::string::npos) {
    std::string list;
    for (const auto& d : m.disciples) {
      // Disciples in any state other than 1 are left out; if that leaves none, the text reads
      // "nobody yet".
      if (d.state != 1) continue;
      if (!list.empty()) list += ", ";
      list += "#Y" + dialog::escape_markup(d.name) + "#E (Lv " + std::to_string(d.level) + ", " +
              std::to_string(d.fights) + " fight" + (d.fights == 1 ? "" : "s") + ")";
    }
    text = replace_key(std::move(text), "{disciples}", list.empty() ? "nobody yet" : list);
  }
  if (text.find("{master}") != std::string::npos) {
    text = replace_key(std::move(text), "{master}",
                       m.master_id != 0 ? "#Y" + dialog::escape_markup(m.master_name) + "#E" : "nobody");
  }
  text = replace_key(std::move(text), "{redeem}", std::to_string(m.redeem_points));
  text = replace_key(std::move(text), "{contribution}", std::to_string(m.contribution));
  if (text.find("{enlisted}") != std::string::npos) {
    std::string names;
    for (const std::string& n : session->last_enlisted)
      names += (names.empty() ? "#Y" : ", #Y") + dialog::escape_markup(n) + "#E";
    text = replace_key(std::move(text), "{enlisted}", names.empty() ? "nobody" : names);
  }
  if (text.find("{prize}") != std::string::npos) {
    text = replace_key(std::move(text), "{prize}",
                       prize_name(session->last_prize ? &*session->last_prize : nullptr));
  }
  return text;
}

// The meaning of prize->prize depends on the kind: an amount for kinds 3 to 7, a species id for
// kind 2, and an item type for kind 1 when the stacks do not describe more than one item.
std::string prize_name(const net::session::Prize* prize) {
  if (!prize) return "nothing";
  const std::int64_t kind = prize->kind, id = prize->prize;
  static constexpr std::array<std::string_view, 5> TAILS{" gold#E", " Talent Points#E", " exp#E",
                                                         " pet exp#E", " pet intimacy#E"};
  // The range test also guards the table index, since kind - 3 runs from 0 to 4. Kind 3 with 12500
  // gives "12,500 gold" inside the colour marks.
  if (kind >= 3 && kind <= 7)
    return "#Y" + grouped(id) + std::string(TAILS[static_cast<std::size_t>(kind - 3)]);
  const auto& stacks = prize->stacks;
  // Several stacks, or one stack of more than one, are listed with their counts. A single stack of
  // one falls through and is named by its id without a count.
  if (kind == 1 && (stacks.size() > 1 || (stacks.size() == 1 && stacks[0].second > 1))) {
    std::vector<std::string> runs;
    for (const auto& [type, count] : stacks) {
      std::string name = item_display_name(type);
      if (name.empty()) name = "#" + std::to_string(type);
      runs.push_back("#Y" + std::to_string(count) + " x " + name + "#E");
    }
    std::string out;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      // The last run is joined with " and " and the earlier ones with commas: "a, b and c".
      if (i) out += i + 1 == runs.size() ? " and " : ", ";
      out += runs[i];
    }
    return out;
  }
  std::string name;
  if (kind == 1) {
    name = item_display_name(id);
  } else if (kind == 2) {
    try {
      if (const auto spec = rules::pets::species(id); spec && spec->is_object()) {
        const core::Json& n = core::member(*spec, "name");
        if (n.is_string()) name = n.get<std::string>();
      }
    } catch (const std::exception&) {
      name.clear();
    }
  }
  // Kinds without a lookup, failed lookups and missing names all end here with an empty name and
  // show the id, such as "#42".
  return "#Y" + (name.empty() ? "#" + std::to_string(id) : name) + "#E";
}

}  // namespace ks2::client::world::quests
