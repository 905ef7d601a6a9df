// The pet growth page: the pet's growth figure and the growth items it has taken against
// their caps, and one run of "+" per attribute measuring the species' base rate against the
// highest any species has. Read from the pet table and the species table every frame.
#include <algorithm>
#include <cstdio>

#include "client/ui/panels/pet/pet.h"

namespace ks2::client::ui::panels {

namespace {

std::int64_t growth_cap(std::string_view kind) {
  for (const auto& item : petmod::GROWTH_ITEMS)
    if (item.kind == kind) return item.max;
  return 0;
}

// A value's inset from its box's edge, and the smaller one it takes when it does not fit.
constexpr int PAD = 5;
constexpr int PAD_SMALL = 1;

// The width of `s` at `size` in `face`.
int width_in(const std::string& face, std::string_view s, int size) {
  text::FaceScope scope(face);
  return text::text_width(s, size);
}

}  // namespace

PetGrowthWindow::ExpLayout PetGrowthWindow::exp_layout(std::string_view figure, std::string_view counts) {
  const int figure_w = width_in(text::current_face(), figure, text::SIZE_BODY);
  // The counts' faces, the window's own first; each at the usual inset, then the small one.
  // The classic lettering's cell is as wide at the small size as at the body size, and
  // where it has no tighter variant the front face is the narrower one.
  const std::string faces[] = {text::current_face(), "tight", "front"};
  ExpLayout out;
  int counts_w = 0;
  bool fits = false;
  for (const std::string& face : faces) {
    const int w = width_in(face, counts, text::SIZE_SMALL);
    if (out.counts_face.empty() || w < counts_w) {
      out.counts_face = face;
      counts_w = w;
    }
    for (const int pad : {PAD, PAD_SMALL}) {
      if (pad + figure_w + FIGURE_GAP + w + pad <= BOX_W) {
        out.counts_face = face;
        counts_w = w;
        out.pad = pad;
        fits = true;
        break;
      }
    }
    if (fits) break;
  }
  if (!fits) out.pad = PAD_SMALL;  // the narrowest counts, cut short of the figure below
  const int figure_room = std::min(figure_w, BOX_W - 2 * out.pad);
  const int counts_room = std::max(0, std::min(counts_w, BOX_W - 2 * out.pad - figure_room - FIGURE_GAP));
  out.figure = {BOX_X, BOX_Y[0], figure_room + 2 * out.pad, BOX_H};
  out.counts = {BOX_X + BOX_W - counts_room - 2 * out.pad, BOX_Y[0], counts_room + 2 * out.pad, BOX_H};
  return out;
}

namespace {}  // namespace

std::map<std::string, std::int64_t> PetGrowthWindow::pluses() const {
  std::map<std::string, std::int64_t> out;
  const std::optional<Pet> pet = _pet();
  if (!pet) return out;
  const auto spec = petmod::species(pet->species);
  if (!spec) return out;
  const auto counts = petmod::growth_pluses(spec.get());
  for (std::string_view key : ROWS) out[std::string(key)] = counts[key];
  return out;
}

std::vector<std::string> PetGrowthWindow::texts() const {
  const std::optional<Pet> pet = _pet();
  if (!pet) return {"No pet."};
  char growth[64];
  std::snprintf(growth, sizeof growth, "Growth %.3f", pet->growth);
  std::vector<std::string> out{
      growth, "Eye " + std::to_string(pet->dragon_eyes) + "/" + std::to_string(growth_cap("eye")) +
                  "  Bone " + std::to_string(pet->dragon_bones) + "/" + std::to_string(growth_cap("bone"))};
  const auto counts = pluses();
  const auto spec = petmod::species(pet->species);
  for (std::string_view key : ROWS) {
    const auto it = counts.find(std::string(key));
    const std::int64_t n = it == counts.end() ? 1 : it->second;
    out.push_back(std::string(static_cast<std::size_t>(std::max<std::int64_t>(0, n)), '+'));
    out.push_back(std::to_string(petmod::base_rate(spec.get(), key)));
  }
  return out;
}

void PetGrowthWindow::draw_content(SDL_Surface* surface) {
  const std::vector<std::string> t = texts();
  const Rect exp{BOX_X, BOX_Y[0], BOX_W, BOX_H};
  if (t.size() == 1) {
    value(surface, exp, t[0], text::DIM);
    return;
  }
  // The figure and the counts share the Exp box, each in its own part of it, so that
  // neither is drawn over the other.
  const ExpLayout at = exp_layout(t[0], t[1]);
  const auto fitted = [&](const Rect& box, const std::string& s, Colour colour, std::string_view align,
                          int size) {
    text::blit_in(surface, rect_at(box.x, box.y, box.w, box.h).sdl(), s, colour, size, align, at.pad);
  };
  fitted(at.figure, t[0], text::GREEN, "left", text::SIZE_BODY);
  {
    text::FaceScope face(at.counts_face);
    if (at.counts.w > 2 * at.pad) fitted(at.counts, t[1], text::DIM, "right", text::SIZE_SMALL);
  }
  for (std::size_t i = 0; i < ROWS.size(); ++i) {
    const Rect box{BOX_X, BOX_Y[i + 1], BOX_W, BOX_H};
    value(surface, box, t[2 + 2 * i], text::GREEN, "left", text::SIZE_SMALL);
    value(surface, box, t[3 + 2 * i], text::DIM, "right", text::SIZE_SMALL);
  }
}

}  // namespace ks2::client::ui::panels
