// Chat line layout: a line as runs (tag, speaker, whisper wording, the body with its
// colours, blinking, faces and links) and the runs wrapped into rows of placed pieces,
// cached per line and width; the measures of faces and rows; the names links show.
#include <algorithm>

#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/emoticons/codes.h"
#include "client/ui/emoticons/frames.h"
#include "client/ui/emoticons/sheet.h"
#include "client/ui/text.h"
#include "rules/items/catalog.h"
#include "rules/lang/lang.h"

namespace ks2::client::ui::chatwindow {

namespace {

using text::RAW;

// The byte length of the UTF-8 sequence that starts with `c` (1 for a stray byte).
std::size_t utf8_len(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// A resolved link token at `at` of `s`: "#L", 1 to 9 digits, "[", 0 to 40 characters
// none of them "]" or "#", "]", "#e" or "#E". Its end and its parts, or nothing.
struct Token {
  std::size_t begin = 0, end = 0;
  std::uint32_t link_id = 0;
  std::string name;
};

std::optional<Token> token_at(std::string_view s, std::size_t at) {
  if (s.compare(at, 2, "#L") != 0) return std::nullopt;
  std::size_t i = at + 2;
  std::uint64_t id = 0;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 10) {
    id = id * 10 + static_cast<std::uint64_t>(s[i] - '0');
    ++i;
    ++digits;
  }
  if (digits < 1 || digits > 9 || i >= s.size() || s[i] != '[') return std::nullopt;
  const std::size_t name_at = ++i;
  int chars = 0;
  while (i < s.size() && s[i] != ']' && s[i] != '#') {
    if (++chars > 40) return std::nullopt;
    i += std::min(utf8_len(static_cast<unsigned char>(s[i])), s.size() - i);
  }
  if (i >= s.size() || s[i] != ']') return std::nullopt;
  const std::size_t name_end = i++;
  if (i + 1 >= s.size() || s[i] != '#' || (s[i + 1] != 'e' && s[i + 1] != 'E')) return std::nullopt;
  return Token{at, i + 2, static_cast<std::uint32_t>(id), std::string(s.substr(name_at, name_end - name_at))};
}

std::vector<Token> find_tokens(std::string_view s) {
  std::vector<Token> out;
  std::size_t at = 0;
  while ((at = s.find("#L", at)) != std::string_view::npos) {
    if (auto t = token_at(s, at)) {
      at = t->end;
      out.push_back(std::move(*t));
    } else {
      at += 2;
    }
  }
  return out;
}

// The styled runs of a stretch of body text, as runs of text, blink and faces.
void add_body(std::vector<Run>& runs, std::string_view part) {
  if (part.empty()) return;
  for (const auto& styled : world::dialog::parse_styled(part)) {
    const Colour colour = styled.colour == world::dialog::DEFAULT_COLOR ? WHITE : styled.colour;
    for (const auto& piece : emoticons::split(styled.text)) {
      if (piece.kind == emoticons::Piece::Kind::Emote) {
        runs.push_back(Run{Kind::Emote, {}, piece.face, colour, {}});
      } else {
        runs.push_back(Run{styled.blink ? Kind::Blink : Kind::Text, piece.text, 0, colour, {}});
      }
    }
  }
}

}  // namespace

// ---- Measures ----

int face_w(int face) {
  const int w = emoticons::size_of(face).first;
  return (w == 0 ? emoticons::LINE_ICON : w) + 2;
}

int face_row_h(const std::vector<int>& faces) {
  if (faces.empty()) return LINE_H;
  int h = FACE_ROW_H;
  for (int f : faces) h = std::max(h, emoticons::size_of(f).second + 4);
  return h;
}

int row_height(const Row& row) {
  std::vector<int> faces;
  for (const Piece& p : row) {
    if (p.kind == Kind::Emote) faces.push_back(p.face);
  }
  return face_row_h(faces);
}

std::vector<std::string> _break_long(std::string_view piece, int width) {
  if (RAW.text_width(piece) <= width) return {std::string(piece)};
  // Each slice is measured as it grows by one code point; widths of a growing prefix
  // are asked of the font once per code point, so the cost is linear in the slices.
  std::vector<std::string> out;
  std::string current;
  std::size_t i = 0;
  while (i < piece.size()) {
    const std::size_t n = std::min(utf8_len(static_cast<unsigned char>(piece[i])), piece.size() - i);
    const std::string_view ch = piece.substr(i, n);
    if (!current.empty()) {
      std::string longer = current;
      longer.append(ch);
      if (RAW.text_width(longer) > width) {
        out.push_back(std::move(current));
        current.clear();
      }
    }
    current.append(ch);
    i += n;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// ---- Runs ----

std::vector<Run> ChatWindow::_segments(const ChatLine& line) const {
  return line_runs(line, _my_id, app);
}

std::vector<Run> line_runs(const ChatLine& line, std::uint32_t my_id, const App* app) {
  const int channel = static_cast<int>(line.channel);
  const std::string& name = line.from_name;
  std::vector<Run> runs;
  if (!line.bare) {
    const std::string tag = "[" + std::string(channel_name(channel)) + "] ";
    if (channel == SYSTEM || channel == MESSAGE) {
      runs.push_back(Run{Kind::Text, tag, 0, channel_colour(channel), {}});
    } else if (channel == PM && line.from_id != 0 && line.from_id == my_id) {
      runs.push_back(Run{Kind::Text, "You whisper to ", 0, channel_colour(PM), {}});
      runs.push_back(Run{Kind::Text, name, 0, NAME_INK, NameMeta{name, line.to_id}});
      runs.push_back(Run{Kind::Text, ": ", 0, channel_colour(PM), {}});
    } else if (channel == PM) {
      runs.push_back(Run{Kind::Text, name, 0, NAME_INK, NameMeta{name, line.from_id}});
      runs.push_back(Run{Kind::Text, " whispers to you: ", 0, channel_colour(PM), {}});
    } else {
      runs.push_back(Run{Kind::Text, tag, 0, channel_colour(channel), {}});
      runs.push_back(Run{Kind::Text, name, 0, NAME_INK, NameMeta{name, line.from_id}});
      runs.push_back(Run{Kind::Text, ": ", 0, WHITE, {}});
    }
  }
  // Each stretch between link tokens is read by itself: a colour or a blink never
  // reaches past a link.
  const std::string_view body = line.text;
  std::size_t at = 0;
  for (const Token& t : find_tokens(body)) {
    add_body(runs, body.substr(at, t.begin - at));
    runs.push_back(
        Run{Kind::Text, "[" + link_name(app, t.link_id, t.name) + "]", 0, LINK_INK, LinkMeta{t.link_id}});
    at = t.end;
  }
  add_body(runs, body.substr(at));
  return runs;
}

// ---- Rows ----

const std::vector<Row>& ChatWindow::_rows(std::size_t index, int width) {
  const auto key = std::make_pair(index, width);
  if (auto it = _layout.find(key); it != _layout.end()) {
    it->second.drawn = _panes_drawn;
    return it->second.rows;
  }
  std::vector<Row> rows =
      index < lines.size() ? wrap_runs(_segments(lines[index]), width) : std::vector<Row>(1);
  return _layout.emplace(key, Laid{std::move(rows), _panes_drawn}).first->second.rows;
}

std::vector<Row> wrap_runs(const std::vector<Run>& runs, int width) {
  std::vector<Row> rows(1);
  int x = 0;
  auto place = [&](Piece p) {
    if (x + p.w > width && !rows.back().empty()) {
      rows.emplace_back();
      x = 0;
      if (p.kind != Kind::Emote && p.text == " ") return;
    }
    p.x = x;
    x += p.w;
    rows.back().push_back(std::move(p));
  };
  for (const Run& run : runs) {
    if (run.kind == Kind::Emote) {
      place(Piece{0, Kind::Emote, {}, run.face, run.colour, run.meta, face_w(run.face)});
      continue;
    }
    std::string_view rest = run.text;
    while (true) {
      const std::size_t blank = rest.find(' ');
      std::string word(rest.substr(0, blank));
      word.push_back(' ');
      for (auto& slice : _break_long(word, width)) {
        const int w = RAW.text_width(slice);
        place(Piece{0, run.kind, std::move(slice), 0, run.colour, run.meta, w});
      }
      if (blank == std::string_view::npos) break;
      rest.remove_prefix(blank + 1);
    }
  }
  return rows;
}

// ---- Link names ----

std::string ChatWindow::_link_name(std::uint32_t link_id, const std::string& shown) const {
  return link_name(app, link_id, shown);
}

std::string link_name(const App* app, std::uint32_t link_id, const std::string& shown) {
  if (!rules::lang::translates_names(i18n::language())) return shown;
  const net::Session* session = app != nullptr ? reach::real_session(*app) : nullptr;
  const net::session::ChatLinkSnapshot* record = session != nullptr ? session->chat_link(link_id) : nullptr;
  if (record != nullptr && record->kind == net::session::LinkKind::Pet) return i18n::named("pets", shown);
  std::int64_t type = 0;
  if (record != nullptr && record->item.is_object()) {
    const auto it = record->item.find("type");
    if (it != record->item.end() && it->is_number_integer()) type = it->get<std::int64_t>();
  }
  if (type != 0) {
    try {
      const auto raw = rules::items::get_raw(type);
      const auto entry = rules::items::get(type);
      if (raw && entry && !entry->name.empty() && shown == raw->name) return entry->name;
    } catch (const std::exception&) {
      // An unknown type names nothing: the overlay below still may.
    }
  }
  return i18n::named("items", shown);
}

}  // namespace ks2::client::ui::chatwindow
