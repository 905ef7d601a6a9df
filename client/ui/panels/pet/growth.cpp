// The pet growth page: the pet's growth figure and the growth items it has taken against
// their caps, and one run of "+" per attribute measuring the species' base rate against the
// highest any species has. Read from the pet table and the species table every frame.
#include <cstdio>

#include "client/ui/panels/pet/pet.h"

namespace ks2::client::ui::panels {

namespace {

std::int64_t growth_cap(std::string_view kind) {
  for (const auto& item : petmod::GROWTH_ITEMS)
    if (item.kind == kind) return item.max;
  return 0;
}

}  // namespace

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
  value(surface, exp, t[0], text::GREEN);
  value(surface, exp, t[1], text::DIM, "right", text::SIZE_SMALL);
  for (std::size_t i = 0; i < ROWS.size(); ++i) {
    const Rect box{BOX_X, BOX_Y[i + 1], BOX_W, BOX_H};
    value(surface, box, t[2 + 2 * i], text::GREEN, "left", text::SIZE_SMALL);
    value(surface, box, t[3 + 2 * i], text::DIM, "right", text::SIZE_SMALL);
  }
}

}  // namespace ks2::client::ui::panels
