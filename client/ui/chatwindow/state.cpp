// The chat window's feed and view state: taking the session's lines, the views the
// buttons move over, scrolling, the pause, hiding, the history view, the whisper target
// and the transparent box's extra rows.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "client/net/session.h"
#include "client/platform/settings.h"
#include "client/shell/reach.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/tooltip.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/chat/chat.h"
#include "rules/items/catalog.h"

namespace ks2::client::ui::chatwindow {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  static auto l = core::log::get("ks2.ui.chatwindow");
  return l;
}

// Steady time, so a change of the system clock does not move it. Its zero point means nothing by
// itself; only differences between two readings do.
double monotonic_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// An integer reading of a settings value: a number, or a text of a whole number.
std::optional<long long> integer_of(const core::Json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The range is tested before the cast because casting a double that does not fit a long long
    // is undefined. The cast drops the fraction, so 2.9 reads as 2 and -2.9 as -2.
    if (std::isfinite(d) && d > -1e15 && d < 1e15) return static_cast<long long>(d);
    return std::nullopt;
  }
  if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    std::size_t j = t.size();
    while (j > i && t[j - 1] == ' ') --j;
    std::string_view d(t.data() + i, j - i);
    bool neg = false;
    if (!d.empty() && (d[0] == '-' || d[0] == '+')) {
      neg = d[0] == '-';
      d.remove_prefix(1);
    }
    // Fifteen digits at most, not counting the sign, so the sum below cannot overflow. A lone sign
    // leaves nothing and is refused; " -12 " arrives here as "12" with neg set and reads as -12.
    if (d.empty() || d.size() > 15) return std::nullopt;
    long long n = 0;
    for (char c : d) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return neg ? -n : n;
  }
  return std::nullopt;
}

}  // namespace

std::string_view channel_name(int channel) {
  switch (channel) {
    case LOCAL:
      return "Local";
    case PARTY:
      return "Party";
    case WORLD:
      return "World";
    case MARKET:
      return "Market";
    case GUILD:
      return "Guild";
    case PM:
      return "PM";
    case GM:
      return "GM";
    case SYSTEM:
      return "System";
    case MESSAGE:
      return "Message";
    default:
      return "?";
  }
}

Colour channel_colour(int channel) {
  switch (channel) {
    case LOCAL:
      return {0, 247, 0};
    case PARTY:
      return {112, 212, 247};
    case WORLD:
      return {176, 0, 247};
    case MARKET:
      return {247, 243, 0};
    case GUILD:
      return {0, 120, 247};
    case PM:
      return {247, 152, 247};
    case GM:
    case SYSTEM:
    case MESSAGE:
      return {247, 0, 0};
    default:
      return WHITE;
  }
}

ChatWindow::ChatWindow(App* app_) : app(app_), surface(gfx::make_surface({WIDTH, HEIGHT}, false)) {
  now = monotonic_seconds;
  if (app != nullptr) {
    cards_ = panels::item_cards(*app);
  } else {
    // A panel of its own names an item by the catalog, without art.
    tooltip::Sources sources;
    // A type the catalog does not know is still given a row, made of its number: type 512 reads
    // "#512".
    sources.lines_for = [](const tooltip::ItemTip& tip) {
      const auto entry = rules::items::get(tip.item_type);
      return std::vector<tooltip::Row>{
          {entry ? entry->name : "#" + std::to_string(tip.item_type), tooltip::WHITE, std::nullopt}};
    };
    cards_ = std::make_shared<tooltip::Cards>(std::move(sources));
  }
}

ChatWindow::~ChatWindow() {
  close();
}

// ---- The feed ----

void ChatWindow::sync(SessionApi& session) {
  const net::Session* real = session.real();
  sync(session.chat(), real != nullptr ? real->my_char_id : 0);
}

// Nothing is done while the version is the one last seen, so a changed my_id alone waits for the
// next version. A null chat counts as version 0 with no lines, which empties the window if another
// version was seen before.
void ChatWindow::sync(const net::session::ChatState* chat, std::uint32_t my_id) {
  const std::uint64_t version = chat != nullptr ? chat->chat_version : 0;
  if (version == _seen) return;
  _seen = version;
  _my_id = my_id;
  // Read before the list changes, as the log below needs it to tell new lines from those already
  // held.
  const std::uint64_t last = lines.empty() ? 0 : lines.back().seq;
  const std::size_t total = chat != nullptr ? chat->chat_lines.size() : 0;
  // Only the newest MAX_LINES are taken. Once the session holds more than that, a further line
  // moves first on by one, the old first line no longer matches, and the list is rebuilt.
  const std::size_t first = total > MAX_LINES ? total - MAX_LINES : 0;
  // Kept lines keep their place when the old list is a prefix of the new one, and the
  // layout cache with them; otherwise the indices shifted and the cache goes.
  bool prefix = total - first >= lines.size();
  // With a null chat the total is 0, so this loop has a body to run only if lines is empty too,
  // and then it has no turns; chat is never followed when null.
  for (std::size_t i = 0; prefix && i < lines.size(); ++i)
    prefix = chat->chat_lines[first + i].seq == lines[i].seq;
  if (prefix) {
    for (std::size_t i = first + lines.size(); i < total; ++i) lines.push_back(chat->chat_lines[i]);
  } else {
    _layout.clear();
    // Records still held are moved, not copied: both lists run in sequence order.
    std::vector<ChatLine> fresh;
    fresh.reserve(total - first);
    std::size_t k = 0;
    for (std::size_t i = first; i < total; ++i) {
      const ChatLine& line = chat->chat_lines[i];
      while (k < lines.size() && lines[k].seq < line.seq) ++k;
      // A sequence number of 0 does not identify a record, so such a line is copied afresh.
      // Stepping k past a moved record keeps it from being read again.
      if (k < lines.size() && lines[k].seq == line.seq && line.seq != 0) {
        fresh.push_back(std::move(lines[k++]));
      } else {
        fresh.push_back(line);
      }
    }
    lines = std::move(fresh);
  }
  // What the window takes in, for a reader of the log (a walk that checks what it shows).
  if (logger()->should_log(spdlog::level::debug)) {
    static const core::log::PeerLog shown("ks2.ui.chatwindow", "chat lines shown");  // the senders' words
    for (const ChatLine& l : lines) {
      if (l.seq <= last) continue;
      shown.debug(
          "the chat window shows a {} line of {}: {}", rules::chat::channel_name(l.channel).value_or("?"),
          l.from_name.empty() ? std::string_view("the server") : std::string_view(l.from_name), l.text);
    }
  }
  // scroll counts lines back from the newest, so 0 is the bottom. Unless paused, a new version
  // brings the view back there even if the user had scrolled up.
  if (!frozen) scroll = 0;
}

// The target is stored before the callback runs, so a callback that reads pm_target finds the new
// one.
void ChatWindow::set_pm_target(const std::string& name, std::uint32_t char_id) {
  pm_target = std::make_pair(name, char_id);
  if (on_pm_) on_pm_(name, char_id);
}

// ---- Views ----

std::vector<std::size_t> ChatWindow::_visible() const {
  // The result holds indices into lines, in rising order. _paused_end searches it by halves and
  // depends on that order.
  std::vector<std::size_t> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int ch = static_cast<int>(lines[i].channel);
    if (history) {
      if (history_tab == ALL || ch == history_tab) out.push_back(i);
    } else if (ch != SYSTEM || lines[i].main) {
      out.push_back(i);
    }
  }
  return out;
}

// The complement of _visible outside the history view: there a line is in exactly one of the two
// lists, so a change to one condition needs the same change in the other.
std::vector<std::size_t> ChatWindow::_system_lines() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (static_cast<int>(lines[i].channel) == SYSTEM && !lines[i].main) out.push_back(i);
  }
  return out;
}

// While hidden, every line counts, whatever the history tab selects.
std::vector<std::size_t> ChatWindow::_view() const {
  if (!hidden_) return _visible();
  std::vector<std::size_t> out(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) out[i] = i;
  return out;
}

// Gives how many entries of the view lie at or before the line the pause was set on. With a view
// of {0, 2, 5} and the pause at index 3 the answer is 2, so the paused line need not be in the
// view itself.
std::size_t ChatWindow::_paused_end(const std::vector<std::size_t>& view) const {
  if (!frozen || !_pause_line) return view.size();
  std::optional<std::size_t> at;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i].seq == *_pause_line) {
      at = i;
      break;
    }
  }
  // The paused line has dropped out of the list, so the pause no longer limits the view.
  if (!at) return view.size();
  return static_cast<std::size_t>(std::upper_bound(view.begin(), view.end(), *at) - view.begin());
}

// Keeps scroll between 0 and one less than the lines shown, so at least one line stays in reach.
// With 10 lines, scroll 7 and n 5, the sum 12 becomes 9. The sum is made in long long so that a
// large n cannot overflow an int.
void ChatWindow::scroll_by(int n) {
  const auto shown = static_cast<long long>(_paused_end(_view()));
  const long long top = std::max(0LL, shown - 1);
  scroll = static_cast<int>(std::max(0LL, std::min(static_cast<long long>(scroll) + n, top)));
}

void ChatWindow::to_top() {
  scroll = static_cast<int>(std::max<long long>(0, static_cast<long long>(_paused_end(_view())) - 1));
}

// The pause is kept as a sequence number, not an index, because sync may shift the indices.
// Pausing an empty window sets no line, and _paused_end then gives the whole view.
bool ChatWindow::toggle_freeze() {
  frozen = !frozen;
  _pause_line.reset();
  if (frozen && !lines.empty()) _pause_line = lines.back().seq;
  if (!frozen) scroll = 0;
  return frozen;
}

// The flag changes even when no OS window exists; open() reads it and hides the window it makes.
// The scroll goes back to 0 because the list it counts over is now another one.
bool ChatWindow::toggle_hide() {
  hidden_ = !hidden_;
  scroll = 0;
  if (window_) {
    if (hidden_) {
      SDL_HideWindow(window_.get());
    } else {
      SDL_ShowWindow(window_.get());
    }
  }
  return hidden_;
}

bool ChatWindow::toggle_history() {
  history = !history;
  scroll = 0;
  return history;
}

// ---- The transparent box's extra rows ----

core::Json* ChatWindow::settings_map() {
  // A value that is not an object is replaced by an empty one, so callers can write a key at once
  // and the pointer is never null.
  core::Json& m = app != nullptr ? reach::settings(*app) : own_settings;
  if (!m.is_object()) m = core::Json::object();
  return &m;
}

// The reading form cannot repair the value, so it answers null where the map is not an object, and
// box_extra takes that as 0.
const core::Json* ChatWindow::settings_map() const {
  const core::Json& m = app != nullptr ? reach::settings(*app) : own_settings;
  return m.is_object() ? &m : nullptr;
}

int ChatWindow::box_extra() const {
  const core::Json* m = settings_map();
  if (m == nullptr) return 0;
  const auto it = m->find(BOX_EXTRA_SETTING);
  if (it == m->end()) return 0;
  // A missing or unreadable value counts as 0, and one out of range is brought to the nearer
  // limit, so a settings file edited by hand cannot give a negative or huge box.
  const auto n = integer_of(*it).value_or(0);
  return static_cast<int>(std::clamp<long long>(n, 0, BOX_EXTRA_MAX));
}

// A step that would pass BOX_EXTRA_MAX goes back to 0, so repeated calls run through the sizes in
// a cycle. Without an app the count stays in own_settings and is not saved.
int ChatWindow::grow_box() {
  int n = box_extra() + BOX_EXTRA_STEP;
  if (n > BOX_EXTRA_MAX) n = 0;
  (*settings_map())[BOX_EXTRA_SETTING] = n;
  if (app != nullptr) {
    // Laid over what the file holds now; a failure is logged there and the count stays
    // in the map for this run.
    try {
      settings::update(core::Json{{BOX_EXTRA_SETTING, n}});
    } catch (const std::exception& e) {
      core::log::get("ks2.ui.chatwindow")->warn("could not save the chat box size: {}", e.what());
    }
  }
  return n;
}

// The box grows upward and its bottom edge stays put: y 300 and height 80 with 40 more become y
// 260 and height 120, both ending at 380.
SDL_Rect ChatWindow::box_rect(const SDL_Rect& rect) const {
  const int grow = box_extra() * LINE_H;
  return {rect.x, rect.y - grow, rect.w, rect.h + grow};
}

std::vector<ChatLine> ChatWindow::recent(int n) const {
  // Must come before the cast below, where a negative n would turn into a huge count.
  if (n < 1) return {};
  const std::size_t k = std::min(lines.size(), static_cast<std::size_t>(n));
  return {lines.end() - static_cast<std::ptrdiff_t>(k), lines.end()};
}

}  // namespace ks2::client::ui::chatwindow
