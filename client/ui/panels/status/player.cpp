// The status page's figures and input: the figures read from the status table (or,
// offline, the record and the page's own pool), staging with "+" and "-" and their
// click-and-hold repeat, the three text buttons and the commit of the staged points.
#include <algorithm>

#include "client/shell/reach.h"
#include "client/shell/screen.h"
#include "client/ui/manager.h"
#include "client/ui/panels/status/status.h"
#include "client/ui/toast.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/gm.h"

namespace ks2::client::ui::panels {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.status");
  return l;
}

// A key other than "vit", "int" or "str" answers with dex, so callers must pass one of the four
// attribute keys.
std::int64_t total_of(const net::session::Vitals& v, std::string_view key) {
  if (key == "vit") return v.vit;
  if (key == "int") return v.int_;
  if (key == "str") return v.str;
  return v.dex;
}

}  // namespace

Rect PlayerStatusWindow::field(std::string_view key) {
  for (const auto& [k, r] : F)
    if (k == key) return r;
  // An unknown key gives an empty box at the origin instead of failing.
  return {};
}

void PlayerStatusWindow::setup() {
  pending.clear();
  hot.reset();
  local_allocated.clear();
  // The offline pool starts at the full allowance for the level and rebirths, which is right only
  // because the local allocation was emptied just before. The two must be reset together.
  local_unspent = statmod::point_allowance(character.level, character.reborn);
  setup_actions();
}

void PlayerStatusWindow::on_open() {
  pending.clear();
  // Opening asks for a fresh table but does not wait for it. If the request throws, the page still
  // opens on the figures it already has.
  if (net::Session* s = status_session(app)) {
    try {
      s->request_status();
    } catch (const std::exception& e) {
      log()->warn("the status table was not asked for: {}", e.what());
    }
  }
}

// Staged points do not outlive the window. The repeat is stopped as well, so a button held during
// the close does not go on staging.
void PlayerStatusWindow::on_close() {
  pending.clear();
  pressed_action.reset();
  if (_holding) _holding->stop();
}

void PlayerStatusWindow::update(double dt) {
  Window::update(dt);
  HoldRepeat& h = _hold();
  // The check comes before the tick: once the pointer has left the held button, the repeat must
  // not get one more step out of this frame.
  if (h.key() && h.key() != hot) h.stop();
  h.tick(dt);
}

// ---- figures ----

const net::session::Vitals* PlayerStatusWindow::_vitals() const {
  // The pointer leads into the session's own optional, so it is fetched again for each use and not
  // kept across frames.
  const net::Session* s = status_session(app);
  return s && s->vitals ? &*s->vitals : nullptr;
}

std::int64_t PlayerStatusWindow::_level() const {
  const auto* v = _vitals();
  // A level of 0 from the table or the record is raised to 1, and the level subtracted in
  // _committed is this raised one.
  return std::max<std::int64_t>(1, v ? static_cast<std::int64_t>(v->level) : character.level);
}

std::int64_t PlayerStatusWindow::_reborn() const {
  const auto* v = _vitals();
  return v ? static_cast<std::int64_t>(v->reborn) : character.reborn;
}

statmod::Allocation PlayerStatusWindow::_committed() const {
  const auto* v = _vitals();
  if (!v) return local_allocated;
  const std::int64_t level = _level();
  statmod::Allocation out;
  // The table holds whole attribute totals, in which each level counts one point, so the level is
  // taken off to leave the spent points. At level 50 a vit of 80 gives 30; a total below the level
  // gives 0.
  for (const std::string_view key : statmod::ATTRS)
    out[std::string(key)] = std::max<std::int64_t>(0, total_of(*v, key) - level);
  return out;
}

statmod::Allocation PlayerStatusWindow::_effective() const {
  statmod::Allocation out = _committed();
  for (const auto& [key, n] : pending) out[key] += n;
  return out;
}

std::int64_t PlayerStatusWindow::_pool() const {
  const auto* v = _vitals();
  return v ? static_cast<std::int64_t>(v->points) : local_unspent;
}

std::int64_t PlayerStatusWindow::unspent() const {
  std::int64_t staged = 0;
  for (const auto& [key, n] : pending) staged += n;
  // With a pool of 10 and 3 and 4 points staged, 3 are left. The floor matters when a new table
  // shrinks the pool below what is already staged.
  return std::max<std::int64_t>(0, _pool() - staged);
}

statmod::BonusMap PlayerStatusWindow::_gear() const {
  const net::Session* s = status_session(app);
  ++gear_reads;
  // The shapeshift's figures are merged with the worn set's, so everything computed from this map
  // counts both.
  return statmod::merge_bonus(worn_bonus(s), _shape_bonus(s));
}

statmod::Stats PlayerStatusWindow::_derived(const statmod::BonusMap& gear) const {
  std::optional<statmod::Pick> prev;
  if (const auto p = character.prev_pick()) prev = statmod::Pick{p->first, p->second};
  statmod::Stats d =
      statmod::compute_stats(character.cls, _level(), _reborn(), _effective(), gear, character.gender, prev);
  // The developer's four figures replace the computed ones afterwards; whatever else compute_stats
  // filled in is left as it was.
  if (_developer(app, character)) {
    d.max_hp = rules::gm::STATS.max_hp;
    d.max_mp = rules::gm::STATS.max_mp;
    d.atk = rules::gm::STATS.atk;
    d.spd = rules::gm::STATS.spd;
  }
  return d;
}

statmod::Attributes PlayerStatusWindow::_attrs() const {
  return statmod::total_attributes(character.cls, _level(), _effective());
}

statmod::Attributes PlayerStatusWindow::_gear_points(const statmod::BonusMap& gear) {
  statmod::Attributes out;
  for (const std::string_view key : statmod::ATTRS) out[key] = statmod::bonus_int(gear, key);
  return out;
}

std::uint32_t PlayerStatusWindow::_title_worn() const {
  const net::Session* s = status_session(app);
  return s ? s->title : 0;
}

std::string PlayerStatusWindow::_guild_name() const {
  return guild_name_of(status_session(app));
}

std::string PlayerStatusWindow::_spouse_name() const {
  return spouse_name_of(status_session(app));
}

// ---- input ----

std::vector<std::pair<std::string, Rect>> PlayerStatusWindow::_buttons() const {
  std::vector<std::pair<std::string, Rect>> out;
  for (std::size_t i = 0; i < ATTR_ROWS.size(); ++i) {
    const int y = ATTR_Y0 + ATTR_PITCH * static_cast<int>(i);
    const std::string key(ATTR_ROWS[i].first);
    // The sign comes first and the attribute key follows, which is how _step takes the name apart.
    // Rows step down by the pitch: the third, str, sits at 307 + 2 * 26 = 359.
    out.emplace_back("+" + key, Rect{PLUS_X, y, BTN.first, BTN.second});
    out.emplace_back("-" + key, Rect{MINUS_X, y, BTN.first, BTN.second});
  }
  return out;
}

HoldRepeat& PlayerStatusWindow::_hold() {
  // The repeat is created at first use. on_close tests the optional itself, so closing does not
  // create one merely to stop it.
  if (!_holding) _holding.emplace();
  return *_holding;
}

std::int64_t PlayerStatusWindow::_pending_of(std::string_view key) const {
  for (const auto& [k, n] : pending)
    if (k == key) return n;
  return 0;
}

bool PlayerStatusWindow::_step(std::string_view name) {
  if (name.size() < 2) return false;
  const std::string key(name.substr(1));
  const auto entry =
      std::find_if(pending.begin(), pending.end(), [&](const auto& e) { return e.first == key; });
  // A plus needs a free point left after staging. An attribute's first point appends its entry,
  // and that order later decides who is served first in _commit.
  if (name[0] == '+' && unspent() > 0) {
    if (entry == pending.end()) {
      pending.emplace_back(key, 1);
    } else {
      ++entry->second;
    }
    return true;
  }
  if (name[0] == '-' && entry != pending.end() && entry->second > 0) {
    // An entry that reaches 0 stays in the list, so the attribute keeps its place in the order. A
    // further minus then has nothing to do, and _commit skips the entry.
    --entry->second;
    return true;
  }
  return false;
}

bool PlayerStatusWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot.reset();
    for (const auto& [name, r] : _buttons()) {
      if (r.contains(pos)) {
        hot = name;
        break;
      }
    }
    hot_action = action_at(pos);
    // Leaving the pressed text button forgets the press, and moving back over it does not restore
    // it.
    if (pressed_action && pressed_action != hot_action) pressed_action.reset();
    return false;
  }
  if (event.type == EventType::MOUSEBUTTONUP && event.button == 1) {
    // A release at any position that reaches this handler ends the repeat, whether or not the
    // pointer is still on the button.
    _hold().stop();
    const auto name = action_click(event, pos);
    if (name) _activate(*name);
    return name.has_value();
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != 1) return false;
  if (action_at(pos)) {
    action_click(event, pos);
    return true;
  }
  for (const auto& [name, r] : _buttons()) {
    if (!r.contains(pos)) continue;
    // The first step happens on the press itself, and the repeat starts only if that step changed
    // something. The lambda takes its own copy of the name because the list it comes from is gone
    // after this call.
    if (_step(name)) _hold().start(name, [this, name = name] { return _step(name); });
    // A press on a button with nothing to do still counts as handled.
    return true;
  }
  return false;
}

// Change Status works without a window manager; the other two buttons do nothing without one,
// since they only open windows.
void PlayerStatusWindow::_activate(std::string_view name) {
  if (name == "apply") {
    _commit();
  } else if (name == "resist" && manager) {
    manager->open(ResistanceWindow::TRAITS.key);
  } else if (name == "title" && manager) {
    manager->open(TitleWindow::TRAITS.key);
  }
}

void PlayerStatusWindow::_tell(std::string_view line) const {
  static const core::log::PeerLog notices("ks2.status", "status page notices");
  notices.warn("status page: {}", line);
  // The log line is written in any case; the notice box needs both a manager and a world that has
  // one.
  if (manager && manager->world) {
    if (Toast* toast = manager->world->toast()) toast->show(std::string(line));
  }
}

void PlayerStatusWindow::_commit() {
  // The staged points, cut to the pool as it stands now (a new table may have shrunk it),
  // the first-staged attribute served first.
  net::session::StatAllocation send;
  std::int64_t left = _pool();
  for (const auto& [key, n] : pending) {
    // With a pool of 5 and vit 3, str 4 staged in that order, vit sends 3 and str the remaining 2.
    // A pool already used up gives 0, and the entry is left out of the request.
    const std::int64_t take = std::min(n, std::max<std::int64_t>(0, left));
    if (take <= 0) continue;
    send.emplace_back(key, take);
    left -= take;
  }
  // Nothing to send means no request and no sound, and the staged list stays as it is.
  if (send.empty()) return;
  net::Session* s = status_session(app);
  // Whether a table exists decides what an unsent request means: with one the server owns the
  // figures and the page must not change them, without one the page keeps its own record.
  const bool table = _vitals() != nullptr;
  bool sent = false;
  if (s) {
    try {
      sent = s->spend_stat_points(send);
    } catch (const std::exception& e) {
      log()->warn("attribute points not sent: {}", e.what());
    }
  }
  if (!sent && table) {
    // The server holds the figures: nothing is kept here, the points stay staged.
    const auto refusal = net::Session::stat_points_refusal(send);
    // The refusal for these particular points is shown if there is one; otherwise the connection
    // is given as the reason.
    _tell(refusal ? *refusal : std::string(NOT_CONNECTED_LINE));
    return;
  }
  if (!sent) {
    // Points kept here move from the local pool to the local allocation by the same total, so no
    // point is counted twice or lost between them.
    std::int64_t total = 0;
    for (const auto& [key, n] : send) {
      local_allocated[key] += n;
      total += n;
    }
    local_unspent = std::max<std::int64_t>(0, local_unspent - total);
  }
  // Reached after a sent request or a local commit. The whole list goes, including points the pool
  // was too small to cover.
  pending.clear();
  if (reach::audio(app)) reach::audio(app)->play_effect("Button01");
}

}  // namespace ks2::client::ui::panels
