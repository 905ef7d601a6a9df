// The Pet status window's spine: the list and its selection, the nine value boxes, the
// drawing order, the per-frame update (hold repeat and the portrait's idle clock) and the
// body extent the portrait is fitted by.
#include <algorithm>
#include <cmath>

#include "client/i18n/lookups.h"
#include "client/net/session.h"
#include "client/ui/panels/pet/pet.h"
#include "rules/pets/pets.h"

namespace ks2::client::ui::panels {

namespace {

const std::vector<Pet>& no_pets() {
  // Static because pets() returns a reference, which has to stay valid after the call when there
  // is no session to refer into.
  static const std::vector<Pet> none;
  return none;
}

}  // namespace

void PetStatusWindow::setup() {
  selected = 0;
  pending.clear();
  _staged_for.reset();
  hot.reset();
  hot_text.reset();
  hot_lock = false;
  hot_name = false;
  battle_pick = nullptr;
  editing_uid.reset();
  edit_text.clear();
}

net::Session* PetStatusWindow::_session() const {
  return status_session(app);
}

const std::vector<Pet>& PetStatusWindow::pets() const {
  const net::Session* s = _session();
  return s ? s->pets : no_pets();
}

// Returns a copy, so the caller's pet stays as it was read even if the session's list changes
// afterwards.
std::optional<Pet> PetStatusWindow::_pet(std::uint32_t uid) const {
  for (const Pet& p : pets())
    if (p.uid == uid) return p;
  return std::nullopt;
}

void PetStatusWindow::on_open() {
  // Staged points do not outlive a visit: they are dropped here and again in on_close().
  pending.clear();
  if (net::Session* s = _session()) {
    try {
      s->request_pets();
    } catch (const std::exception&) {
      // The window opens on what the session already holds.
    }
  }
}

void PetStatusWindow::on_close() {
  pending.clear();
}

// More than a getter: it pulls the selection and scroll back into range and drops staged points
// that belong to another pet. Code that indexes the list by scroll should call this first, as
// draw_content() does.
std::optional<Pet> PetStatusWindow::selected_pet() {
  const auto& list = pets();
  if (list.empty()) {
    pending.clear();
    _staged_for.reset();
    return std::nullopt;
  }
  const int n = static_cast<int>(list.size());
  // With 3 pets left and a selection of 5, this gives 2, the last row.
  selected = std::max(0, std::min(selected, n - 1));
  // A table that shrank pulls the view back so the last rows stay on screen.
  scroll = std::max(0, std::min(scroll, std::max(0, n - _rows_visible())));
  const Pet& pet = list[static_cast<std::size_t>(selected)];
  // Compared by uid and not by index, since a changed list can put a different pet under the same
  // index, and points staged for one pet must not be spent on another.
  if (_staged_for != pet.uid) {
    pending.clear();
    _staged_for = pet.uid;
  }
  return pet;
}

std::pair<int, int> PetStatusWindow::scroll_extent() const {
  return {static_cast<int>(pets().size()), _rows_visible()};
}

Rect PetStatusWindow::_field(int i) {
  const auto [y, h] = FIELD_ROWS[static_cast<std::size_t>(i)];
  return {FIELD_X, y, FIELDS[static_cast<std::size_t>(i)] == "Exp" ? EXP_W : FIELD_W, h};
}

// The order is that of the value boxes: draw_content() pairs text i with _field(i) and treats
// entry 0 as the editable name.
std::array<std::string, 9> PetStatusWindow::field_texts(const Pet& pet) const {
  const auto d = _derived(pet);
  const auto n = [](auto v) { return std::to_string(v); };
  return {pet.name,
          n(pet.lifespan),
          level_text(pet.level, pet.reborn),
          n(pet.loyalty) + "/" + n(petmod::MAX_LOYALTY),
          n(pet.hp) + "/" + n(d.at("max_hp")),
          n(pet.mp) + "/" + n(d.at("max_mp")),
          n(d.at("atk")),
          n(d.at("spd")),
          n(pet.exp) + "/" + n(pet.level_exp)};
}

void PetStatusWindow::draw_content(SDL_Surface* surface) {
  for (const auto& [key, r] : TEXT_BUTTONS) {
    if (hot_text == key) {
      const Rect h = _text_rect(key);
      _brighten(surface, rect_at(h.x, h.y, h.w, h.h));
    }
  }
  const auto& list = pets();
  if (list.empty()) return;
  const std::optional<Pet> pet = selected_pet();
  if (!pet) return;
  // Worked out after selected_pet(), which may have lowered scroll; a count taken earlier could
  // disagree with the rows indexed below.
  const int shown = std::min(_rows_visible(), static_cast<int>(list.size()) - scroll);
  for (int i = 0; i < shown; ++i) {
    const Pet& row = list[static_cast<std::size_t>(scroll + i)];
    // Being active wins over being selected or following, so the active pet stays green even while
    // it is the selected row.
    const Colour c = row.active()                                  ? text::GREEN
                     : (scroll + i == selected || row.following()) ? text::GOLD
                                                                   : text::WHITE;
    label(surface, LIST.x + 6, LIST.y + ROW_H * i + 2, row.name, c);
  }
  _draw_portrait(surface, *pet);
  _draw_lock(surface, *pet);
  const auto e = _effective(*pet);
  const std::array<std::string, 9> texts = field_texts(*pet);
  // A rename belongs to the pet it began on, so selecting another pet drops the edit instead of
  // showing its text in the new pet's name box.
  if (editing_uid && *editing_uid != pet->uid) editing_uid.reset();
  for (int i = 0; i < 9; ++i) {
    if (i == 0 && editing_uid) {
      value(surface, _field(0), edit_text + "|", text::GOLD);
    } else {
      value(surface, _field(i), texts[static_cast<std::size_t>(i)]);
    }
  }
  if (hot_name && !editing_uid && !battle_pick) {
    const Rect f = _field(0);
    _brighten(surface, rect_at(f.x, f.y, f.w, f.h));
  }
  const std::string kind = petmod::species_name_of(pet->species);
  if (!kind.empty()) {
    value(surface, {PORTRAIT.x, PORTRAIT.y + PORTRAIT.h - 16, PORTRAIT.w, 14}, i18n::named("pets", kind),
          text::WHITE, "center", text::SIZE_SMALL);
  }
  value(surface, POINTS, std::to_string(unspent()), text::GREEN);
  for (int i = 0; i < 4; ++i) {
    const std::string key(ATTR_ROWS[static_cast<std::size_t>(i)]);
    const auto [y, h] = _attr_row(i);
    const auto it = pending.find(key);
    // An entry that was raised and then brought back to zero does not count as staged, so its
    // figure returns to white.
    const bool staged = it != pending.end() && it->second != 0;
    value(surface, {ATTR_BOX[0], y - 2, ATTR_BOX[1], ATTR_BOX[2]}, std::to_string(e.at(key)),
          staged ? text::GREEN : text::WHITE);
  }
  for (const auto& [name, r] : _buttons()) {
    if (name == hot) _brighten(surface, rect_at(r.x, r.y, r.w, r.h));
  }
}

void PetStatusWindow::update(double dt) {
  HoldRepeat& h = _hold();
  // A held button stops repeating as soon as the pointer is no longer on it. This comes before
  // tick() so that no further repeat fires for a button already left.
  if (h.key() && h.key() != hot) h.stop();
  h.tick(dt);
  const std::optional<Pet> pet = selected_pet();
  if (!pet) return;
  // The same cached sprite that _draw_portrait() reads, so the ticks stepped here decide the frame
  // it shows.
  IdleSprite* s = _portrait_sprite(pet->file);
  if (!s) return;
  // A frame time that is not a finite positive number moves nothing; a long frame takes at
  // most a few steps and drops the rest, so a stall never spins here.
  if (!std::isfinite(dt) || dt <= 0.0) return;
  _portrait_clock += dt;
  int steps = 0;
  while (_portrait_clock >= PORTRAIT_TICK && steps < PORTRAIT_STEPS_MAX) {
    _portrait_clock -= PORTRAIT_TICK;
    s->step_tick();
    ++steps;
  }
  // Only whole ticks are dropped and the fraction is kept. If the bound were 4, a backlog of 10.5
  // ticks would step 4 times, leave 6.5, and end here with 0.5.
  if (_portrait_clock >= PORTRAIT_TICK) _portrait_clock = std::fmod(_portrait_clock, PORTRAIT_TICK);
}

// Measures how far the visible figure reaches from its anchor on each side, as the median over the
// frames, so one frame with an outstretched limb does not shrink the whole loop. Each side is
// taken separately, so the four figures may come from different frames. Reads each pixel of each
// frame; _portrait_layout() caches what it derives from the result.
PetStatusWindow::Body PetStatusWindow::_body(const std::vector<IdleSprite::Frame>& frames) {
  std::vector<double> left, up, right, down;
  for (const IdleSprite::Frame& f : frames) {
    SDL_Surface* s = f.surface;
    if (!s || s->w <= 0 || s->h <= 0) continue;
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
      for (int x = 0; x < s->w; ++x) {
        // Faint pixels, up to an alpha of 128, do not count as body, so soft edges do not widen
        // it.
        if (gfx::pixel(s, x, y).a <= 128) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    // x1 is still -1 when no pixel passed the test; such a frame would otherwise add a meaningless
    // extent.
    if (x1 < 0) continue;
    const auto [ax, ay] = f.anchor;
    left.push_back(ax - x0);
    up.push_back(ay - y0);
    // The + 1 takes the far edge of the last pixel. With the anchor at 20 and solid columns 10 to
    // 29, left is 10 and right is 30 - 20 = 10.
    right.push_back(x1 + 1 - ax);
    down.push_back(y1 + 1 - ay);
  }
  if (left.empty()) return {};
  const auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    // For an even count this is the upper of the two middle values: 3, 5, 8, 9 gives 8. The list
    // is known not to be empty here, as left was checked and all four grow together.
    return v[v.size() / 2];
  };
  return {median(left), median(up), median(right), median(down)};
}

}  // namespace ks2::client::ui::panels
