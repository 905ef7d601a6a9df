// The head's guild management window: the member and applicant lists, the selected
// character's boxes and portrait, and the five baked buttons; and the HUD's guild button.
#include <algorithm>
#include <string>

#include "client/assets/loader.h"
#include "client/gfx/shapes.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/manager.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/guild/guild.h"
#include "client/ui/panels/status/status.h"
#include "rules/guilds/wire.h"

namespace ks2::client::ui::panels {

namespace guilds = rules::guilds;

namespace {

// The first row of `rows` whose id is `id`, or null.
const GuildManagementWindow::Member* find_id(const std::vector<GuildManagementWindow::Member>& rows,
                                             std::uint32_t id) {
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& m) { return m.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

// `scroll` held to 0 .. max(0, total - visible).
int clamp_scroll(int scroll, std::pair<int, int> extent) {
  // The inner max covers a list shorter than its well: 3 rows in a well of 7 would give a limit of
  // -4, which becomes 0.
  return std::max(0, std::min(scroll, std::max(0, extent.first - extent.second)));
}

}  // namespace

bool guild_ask(WindowManager* manager, std::string_view question, std::function<void()> on_confirm) {
  if (!manager) return false;
  // The cast gives null for a null pointer as well as for a window of another type, so one test
  // covers both.
  auto* box = dynamic_cast<ConfirmWindow*>(manager->get(ConfirmWindow::TRAITS.key));
  if (!box) return false;
  // The question and its callback are in place before the box opens. The call does not wait for
  // the answer: true means only that the question was posed.
  box->ask(question, std::move(on_confirm));
  manager->open(ConfirmWindow::TRAITS.key);
  return true;
}

// The portraits are dropped here and not in `on_open`, so they are kept from one opening to the
// next.
void GuildManagementWindow::setup() {
  selected.reset();
  hot_row.reset();
  hot.reset();
  pressed.reset();
  app_scroll = 0;
  _version = -1;
  _heads.clear();
}

// This clears the selection, so `open_approval` has to come after the opening, not before it. The
// -1 makes the next `update` run in full.
void GuildManagementWindow::on_open() {
  selected.reset();
  scroll = 0;
  app_scroll = 0;
  _version = -1;
}

void GuildManagementWindow::open_approval() {
  app_scroll = 0;
  // `rows` refreshes the cache itself, so the first applicant is the current one even if `update`
  // has not yet run since the opening.
  const auto& apps = rows(List::applicants);
  if (apps.empty()) {
    selected.reset();
  } else {
    selected = Key{List::applicants, apps.front().id};
  }
}

// Both lists come from one cache, so a counter move refills them together. The reference is good
// only until the next refill.
const std::vector<GuildManagementWindow::Member>& GuildManagementWindow::rows(List which) const {
  const net::Session* s = guild_session(app);
  return which == List::members ? roster_.members(s) : roster_.applicants(s);
}

// The search stays within the list named in the key. An applicant who has become a member is
// therefore no longer found under the old key, although the same id now stands among the members.
const GuildManagementWindow::Member* GuildManagementWindow::_selected_row() const {
  if (!selected) return nullptr;
  return find_id(rows(selected->list), selected->id);
}

// The member well holds 189 / 18 = 10 whole rows. This extent serves the window's ordinary scroll;
// the applicants have their own in `_app_extent`.
std::pair<int, int> GuildManagementWindow::scroll_extent() const {
  return {static_cast<int>(rows(List::members).size()), LIST.h / ROW_H};
}

std::pair<int, int> GuildManagementWindow::_app_extent() const {
  return {static_cast<int>(rows(List::applicants).size()), APPROVAL.h / ROW_H};
}

// Tells whether the offset really moved. With 9 applicants and 7 visible the limit is 2: from 1, a
// step of 3 stops at 2 and returns true, and a further step down returns false.
bool GuildManagementWindow::_scroll_apps(int by) {
  const int before = app_scroll;
  app_scroll = clamp_scroll(app_scroll + by, _app_extent());
  return app_scroll != before;
}

bool GuildManagementWindow::scroll_by(int by) {
  // The call brings no position, so the pointer is read from the manager and turned into window
  // coordinates. Without a pointer source the members scroll.
  if (manager && manager->pointer) {
    const Point at = local(manager->pointer());
    if (APPROVAL.contains(at) || AUP.contains(at) || ADOWN.contains(at)) return _scroll_apps(by);
  }
  return Window::scroll_by(by);
}

void GuildManagementWindow::update(double) {
  const net::Session* s = guild_session(app);
  const auto version = s ? static_cast<std::int64_t>(s->guild_version) : 0;
  if (version == _version) return;
  _version = version;
  // Being in a guild is enough to keep this window open, unlike the rank ladder, which closes for
  // anyone but the head.
  if (!s || !s->in_guild()) {
    want_close = true;
    return;
  }
  // Drops a character who left or changed lists. Both scrolls are then fitted to the new lengths,
  // since either list may have shrunk.
  if (selected && !_selected_row()) selected.reset();
  scroll = clamp_scroll(scroll, scroll_extent());
  app_scroll = clamp_scroll(app_scroll, _app_extent());
}

std::optional<GuildManagementWindow::Key> GuildManagementWindow::_row_at(Point pos) const {
  const auto in = [&](List which, Rect well, int start) -> std::optional<Key> {
    // In the applicant well, y 340 gives (340 - 294) / 18 = 2, and with `app_scroll` 1 that is
    // applicant 3. Its seven whole rows cover 126 of the 133 pixels.
    const int offset = (pos.y - well.y) / ROW_H;
    // The strip under a well's last whole row belongs to no row.
    if (offset >= well.h / ROW_H) return std::nullopt;
    const auto& list = rows(which);
    const std::int64_t index = static_cast<std::int64_t>(start) + offset;
    if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return std::nullopt;
    return Key{which, list[static_cast<std::size_t>(index)].id};
  };
  if (LIST.contains(pos)) return in(List::members, LIST, scroll);
  if (APPROVAL.contains(pos)) return in(List::applicants, APPROVAL, app_scroll);
  return std::nullopt;
}

bool GuildManagementWindow::content_event(const Event& event, Point pos) {
  // TRAITS names only the member list's arrows, so the applicants' pair is handled here, one row
  // for each press. The press is consumed even when the list is already at its end.
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == 1 &&
      (AUP.contains(pos) || ADOWN.contains(pos))) {
    _scroll_apps(AUP.contains(pos) ? -1 : 1);
    return true;
  }
  return roster_event(*this, event, pos);
}

bool GuildManagementWindow::_quit_disbands() const {
  const net::Session* s = guild_session(app);
  if (!s || !s->is_guild_head()) return false;
  const auto& members = rows(List::members);
  // An empty member list passes this test too, so a head whose roster holds no members is asked
  // before quitting.
  return std::none_of(members.begin(), members.end(), [&](const Member& m) { return m.id != s->my_char_id; });
}

void GuildManagementWindow::_activate(std::string_view name) {
  net::Session* s = guild_session(app);
  if (!s) return;
  // Quit acts on the character itself and needs no selected row, so it is handled before the
  // selection is looked up.
  if (name == "quit") {
    if (!_quit_disbands()) {
      s->guild_request(guilds::ACTION_QUIT, 0);
      return;
    }
    // The last member's Quit ends the guild: asked first, and sent through the session
    // that stands when it is answered.
    App* a = &app;
    guild_ask(manager, DISBAND_QUESTION, [a] {
      // A character who is out of the guild by the time the answer comes sends nothing.
      if (net::Session* now = guild_session(*a); now && now->in_guild())
        now->guild_request(guilds::ACTION_QUIT, 0);
    });
    return;
  }
  const Member* row = _selected_row();
  if (!row || !selected) return;
  const std::uint32_t id = row->id;
  const List list = selected->list;
  // `list` is the list a label works on, and `clears` tells whether the selection is let go once
  // the request is sent.
  struct Rule {
    std::string_view name;
    List list;
    std::uint32_t action;
    bool clears;
  };
  // Accept, Reject and Remove are meant to take the character out of its present list, so they
  // drop the selection at once. Demote keeps it, so the same member can be demoted again without a
  // new click.
  static constexpr Rule RULES[] = {{"accept", List::applicants, guilds::ACTION_ACCEPT, true},
                                   {"reject", List::applicants, guilds::ACTION_REJECT, true},
                                   {"demote", List::members, guilds::ACTION_DEMOTE, false},
                                   {"remove", List::members, guilds::ACTION_REMOVE, true}};
  for (const Rule& r : RULES) {
    if (r.name != name) continue;
    // A label pressed for a row of the other list does nothing: Accept with a member selected
    // sends no request and keeps the selection.
    if (r.list != list) return;
    s->guild_request(r.action, id);
    if (r.clears) selected.reset();
    return;
  }
}

// ---- drawing ----

std::optional<std::int64_t> GuildManagementWindow::head_index(const Member& row, std::int64_t frames) {
  // With no frames the upper bound of the clamp below would be -1, under its lower bound, which
  // `std::clamp` does not allow.
  if (frames <= 0) return std::nullopt;
  // Each class takes two neighbouring frames, one per gender: class 3 with gender 1 gives 7. A
  // reborn character moves on by 8 to 15, but only on a sheet of at least 16 frames; on a smaller
  // one it keeps 7. An index past the end becomes the last frame.
  std::int64_t index = static_cast<std::int64_t>(row.cls) * 2 + static_cast<std::int64_t>(row.gender);
  if (row.reborn >= 1 && frames >= 16) index += 8;
  return std::clamp<std::int64_t>(index, 0, frames - 1);
}

SDL_Surface* GuildManagementWindow::_head(const Member& row) {
  std::int64_t frames = 0;
  // A portrait is optional: a missing store, an archive that throws or one of another type leads
  // to null, and the window is drawn without a face.
  try {
    auto* store = reach::assets(app) ? reach::assets(app)->store() : nullptr;
    if (!store) return nullptr;
    const auto* mda = dynamic_cast<const assets::vexa::MDAFile*>(&store->archive(HEAD_SHEET));
    frames = mda ? static_cast<std::int64_t>(mda->size()) : 0;
  } catch (const std::exception&) {
    return nullptr;
  }
  const auto index = head_index(row, frames);
  if (!index) return nullptr;
  // A null entry counts as found too, so a frame that did not load is not tried again on every
  // draw, only after `setup` has cleared the map.
  if (auto it = _heads.find(*index); it != _heads.end()) return it->second.get();
  SDL_Surface* face = sheet_frame(HEAD_SHEET, static_cast<int>(*index));
  // The map owns the surface and the caller only borrows it, so it must not be freed by the caller
  // or kept past the next `setup`.
  return _heads.emplace(*index, gfx::disc_portrait(face, PORTRAIT_D)).first->second.get();
}

void GuildManagementWindow::_draw_list(SDL_Surface* surface, List which, Rect well, int start) {
  const auto& list = rows(which);
  const int visible = well.h / ROW_H;
  const int n = static_cast<int>(list.size());
  const int first = std::clamp(start, 0, n);
  for (int i = 0; i < visible && first + i < n; ++i) {
    const Member& m = list[static_cast<std::size_t>(first + i)];
    const int ry = well.y + i * ROW_H;
    const Rect band = rect_at(well.x, ry, well.w, ROW_H);
    // The key carries the list as well as the id, so a highlight in one list cannot light a row
    // with the same id in the other.
    const Key key{which, m.id};
    if (selected == key) {
      highlight(surface, band);
    } else if (hot_row == key) {
      _brighten(surface, band);
    }
    // Only members show their presence by colour; applicants are drawn in white whether online or
    // not.
    const Colour ink = which == List::members ? _presence_colour(std::int64_t{m.offline}) : text::WHITE;
    text::RAW.blit_in(surface, rect_at(COL_NICK.x, ry, COL_NICK.w, ROW_H).sdl(), m.name, ink, text::SIZE_BODY,
                      "center");
    // A row without a rank shows its level in the Rank column instead, such as "Lv 12".
    const std::string rank =
        m.rank == guilds::RANK_NONE ? "Lv " + std::to_string(m.level) : _rank_name(m.rank, true);
    value(surface, {COL_RANK.x, ry, COL_RANK.w, ROW_H}, rank, text::WHITE, "center", text::SIZE_SMALL);
  }
  if (list.empty()) {
    text::blit_in(surface, rect_at(well.x, well.y + 6, well.w, ROW_H).sdl(),
                  which == List::applicants ? NO_APPLICANTS : NOBODY, text::DIM, text::SIZE_BODY, "center");
  }
}

void GuildManagementWindow::draw_content(SDL_Surface* surface) {
  _draw_list(surface, List::members, LIST, scroll);
  _draw_list(surface, List::applicants, APPROVAL, app_scroll);
  // Without a selected row the name, the boxes and the portrait stay empty.
  if (const Member* row = _selected_row()) {
    const Member& m = *row;
    text::RAW.blit_in(surface, rect_at(NAME.x, NAME.y, NAME.w, NAME.h).sdl(), m.name);
    // The texts stand in the order of F and are paired with it by index. A box added to F needs
    // its text here at the same place, or the loop reads past the end of this array.
    const std::string texts[] = {std::to_string(m.level),       std::to_string(m.id),
                                 _race(m.cls, m.gender),        _fmt(std::int64_t{m.contribute}),
                                 _fmt(std::int64_t{m.service}), guilds::offline_label(m.offline)};
    for (std::size_t i = 0; i < F.size(); ++i) value(surface, F[i].box, texts[i]);
    if (SDL_Surface* face = _head(m)) {
      // Centres the face on PORTRAIT_C: a disc 56 pixels wide starts at 115 - 28 = 87 from the
      // window's left edge and 76 - 28 = 48 from its top. The rectangle is not const because SDL
      // writes the clipped result back into it.
      SDL_Rect at{rect.x + PORTRAIT_C.x - face->w / 2, rect.y + PORTRAIT_C.y - face->h / 2, face->w, face->h};
      SDL_BlitSurface(face, nullptr, surface, &at);
    }
  }
  for (const NamedBox& b : BUTTONS) {
    if (pressed == b.name || (!pressed && hot == b.name))
      _brighten(surface, rect_at(b.box.x, b.box.y, b.box.w, b.box.h));
  }
  if (manager && manager->pointer) {
    const Point at = local(manager->pointer());
    const auto [total, visible] = _app_extent();
    // An arrow lights up only while the list can move its way. With 9 applicants and 7 visible,
    // the lower one is lit at offsets 0 and 1 but not at 2.
    if (app_scroll > 0 && AUP.contains(at)) _brighten(surface, rect_at(AUP.x, AUP.y, AUP.w, AUP.h));
    if (app_scroll < std::max(0, total - visible) && ADOWN.contains(at))
      _brighten(surface, rect_at(ADOWN.x, ADOWN.y, ADOWN.w, ADOWN.h));
  }
}

// ---- the HUD's guild button ----

void guild_button(WindowManager& windows, bool applicants_waiting) {
  if (!applicants_waiting) {
    windows.toggle(GuildWindow::TRAITS.key);
    return;
  }
  // The management window is opened second so that it stands in front. `open_approval` follows
  // both, because opening the window clears its selection.
  windows.open(GuildWindow::TRAITS.key);
  windows.open(GuildManagementWindow::TRAITS.key);
  if (auto* w = dynamic_cast<GuildManagementWindow*>(windows.get(GuildManagementWindow::TRAITS.key)))
    w->open_approval();
}

}  // namespace ks2::client::ui::panels
