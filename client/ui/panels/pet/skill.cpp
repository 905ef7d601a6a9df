// The pet skill page: the pet's skill table as the server sent it, a description pane of
// the pet's standing and the picked skill, and a right-click that binds a skill to the
// pet's Alt+2 in fights (again to unbind). Asks the server for the table on each opening
// and each pointing; computes nothing of the skills itself.
#include <algorithm>

#include "client/net/session.h"
#include "client/ui/panels/pet/pet.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

void PetSkillWindow::setup() {
  uid = 0;
  selected.reset();
}

net::Session* PetSkillWindow::_session() const {
  return status_session(app);
}

// Drops the selection because it is a row index into the former pet's table and would point at an
// unrelated skill in the new one.
void PetSkillWindow::open_for(std::uint32_t pet_uid) {
  uid = pet_uid;
  selected.reset();
  _request();
}

void PetSkillWindow::on_open() {
  selected.reset();
  _request();
}

// Sends the request without waiting for an answer; the page reads the session's table each time it
// draws, so the rows appear once the session holds them. A request that throws is logged and
// leaves the page open.
void PetSkillWindow::_request() {
  net::Session* s = _session();
  if (!s) return;
  try {
    s->request_pet_skills(uid);
  } catch (const std::exception& e) {
    core::log::get("ks2.pets")->warn("pet skill request for {}: {}", uid, e.what());
  }
}

// A uid of 0 means no particular pet was pointed at, and the page then follows whichever pet the
// session gives as its battle pet. setup() starts in that state.
std::optional<Pet> PetSkillWindow::_pet() const {
  const net::Session* s = _session();
  if (!s) return std::nullopt;
  return uid != 0 ? s->pet(uid) : s->battle_pet();
}

const net::session::PetSkills* PetSkillWindow::_table() const {
  const net::Session* s = _session();
  return s ? s->pet_skill_table(uid) : nullptr;
}

// Returns a copy of the rows, empty while no table has arrived, so a caller can go on indexing its
// own list. Call it once and keep the result when several rows are needed.
std::vector<net::session::SkillRow> PetSkillWindow::rows() const {
  const auto* t = _table();
  return t ? t->rows : std::vector<net::session::SkillRow>{};
}

// The selection is kept as a bare index and the table may be replaced by a shorter one, so the
// range is checked on each call: index 5 in a table of 4 rows counts as no selection.
std::optional<net::session::SkillRow> PetSkillWindow::selected_row() const {
  const auto r = rows();
  if (!selected || *selected < 0 || *selected >= static_cast<int>(r.size())) return std::nullopt;
  return r[static_cast<std::size_t>(*selected)];
}

std::pair<int, int> PetSkillWindow::scroll_extent() const {
  return {static_cast<int>(rows().size()), _rows_visible()};
}

// Maps a point to an index in the whole table, not on the screen. With 12 rows, 10 visible and a
// scroll of 5, n is 7, and a hit on the third drawn row gives 5 + 2 = 7. A scroll past the end
// makes n negative and the loop does not run.
std::optional<int> PetSkillWindow::_row_at(Point pos) const {
  const int n = std::min(_rows_visible(), static_cast<int>(rows().size()) - scroll);
  for (int i = 0; i < n; ++i) {
    if (Rect{LIST.x, ROW_TOP + i * ROW_H, LIST.w, ROW_H}.contains(pos)) return scroll + i;
  }
  return std::nullopt;
}

// Either button picks the row under the pointer, and the right one also binds it. Clicks below the
// last row, and other events, return false as not handled here.
bool PetSkillWindow::content_event(const Event& event, Point pos) {
  if (event.type != EventType::MOUSEBUTTONDOWN || (event.button != 1 && event.button != 3)) return false;
  const std::optional<int> i = _row_at(pos);
  if (!i) return false;
  selected = *i;
  if (event.button == 3) {
    const auto r = rows();
    _bind(r[static_cast<std::size_t>(*i)]);
  }
  return true;
}

void PetSkillWindow::_bind(const net::session::SkillRow& row) {
  net::Session* s = _session();
  if (!s) return;
  // One slot with 0 for empty: with 5 bound, binding 7 replaces it, and binding 7 again sets 0.
  // Only the session's field changes here; nothing is sent to the server.
  s->pet_bound_skill = s->pet_bound_skill == row.id ? 0 : row.id;
}

// Builds the text apart from the drawing: first the pet's standing, then the picked skill. The two
// halves are independent, so a missing pet or table still leaves the lines about the skill.
std::vector<std::pair<std::string, Colour>> PetSkillWindow::desc_lines(
    const std::optional<net::session::SkillRow>& row, std::uint32_t bound) const {
  std::vector<std::pair<std::string, Colour>> out;
  const std::optional<Pet> pet = _pet();
  const auto* table = _table();
  if (!pet) {
    out.emplace_back("No pet.", text::DIM);
  } else {
    // The table's own rebirth count is preferred, so that it agrees with the level and cap shown
    // from the same table; the pet's record fills in until the table comes.
    const std::uint32_t reborn = table ? table->reborn : pet->reborn;
    out.emplace_back(pet->name + "   Reborn " + _fmt(reborn) + "   Loyalty " + _fmt(pet->loyalty) + "/" +
                         _fmt(petmod::MAX_LOYALTY),
                     text::GOLD);
    if (!table) {
      out.emplace_back("Asking the server for its skills...", text::DIM);
    } else {
      out.emplace_back("Skill level " + std::to_string(table->level) + " of " + std::to_string(table->cap),
                       text::WHITE);
    }
  }
  if (!row) {
    out.emplace_back(rows().empty() ? "" : "Select a skill.", text::DIM);
  } else {
    out.emplace_back(
        row->title() + "    hits " + row->reach() + "    " + std::to_string(row->mp_cost) + " MP",
        text::WHITE);
    if (row->id == bound) {
      out.emplace_back("Bound to " + std::string(HOTKEY), text::GREEN);
    } else {
      out.emplace_back("Right-click a skill to bind it to " + std::string(HOTKEY), text::DIM);
    }
  }
  return out;
}

void PetSkillWindow::_draw_desc(SDL_Surface* surface, const std::optional<net::session::SkillRow>& row,
                                std::uint32_t bound) {
  const int line_h = text::font(text::SIZE_BODY)->get_height();
  const auto lines = desc_lines(row, bound);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Lines sit DESC_LINE apart whatever the font height, which sets only the height of each text
    // box.
    const Rect r = rect_at(DESC.x + DESC_PAD, DESC.y + DESC_PAD + static_cast<int>(i) * DESC_LINE,
                           DESC.w - 2 * DESC_PAD, line_h);
    text::blit_in(surface, r.sdl(), lines[i].first, lines[i].second, text::SIZE_BODY, "left", 0);
  }
}

void PetSkillWindow::draw_content(SDL_Surface* surface) {
  const net::Session* s = _session();
  const std::uint32_t bound = s ? s->pet_bound_skill : 0;
  // One copy serves the whole loop, so the count and the rows drawn come from the same table.
  const auto r = rows();
  const int n = std::min(_rows_visible(), static_cast<int>(r.size()) - scroll);
  for (int i = 0; i < n; ++i) {
    const auto& row = r[static_cast<std::size_t>(scroll + i)];
    const int y = ROW_TOP + i * ROW_H;
    // Compares an optional with an index: with nothing selected it matches no row.
    if (selected == scroll + i) highlight(surface, rect_at(LIST.x, y, LIST.w, ROW_H));
    label(surface, COL_NAME, y + 2, row.title(), text::skill_colour(static_cast<std::int64_t>(row.id)));
    value(surface, {COL_NAME, y + 2, COL_LEVEL_R - COL_NAME, 14}, "Lv " + std::to_string(row.level),
          text::DIM, "right");
    // 0 stands for no binding, so a row whose id is 0 must not be marked as the bound one.
    if (row.id == bound && bound != 0) label(surface, COL_HOTKEY, y + 2, HOTKEY, text::GREEN);
  }
  _draw_desc(surface, selected_row(), bound);
}

}  // namespace ks2::client::ui::panels
