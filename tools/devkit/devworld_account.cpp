// The login screen and the character selection: their backgrounds (with the captions,
// boxes and circles the screens expect baked in), overlay sheets, portraits, figures,
// body previews and class descriptions.
#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/jpeg_maker.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;

constexpr Rgba GOLD{236, 206, 130};
constexpr Rgba RIM{200, 180, 90};
constexpr Rgba INK{255, 255, 255};
constexpr Rgba WELL{10, 12, 30};

// Class byte -> name; role = class x 2 + gender (0 male, 1 female).
constexpr std::array<std::string_view, 4> CLASSES{"Human", "Centaur", "Mage", "Rode"};
constexpr std::array<Rgba, 4> CLASS_COLOURS{{{200, 60, 60}, {60, 160, 60}, {60, 90, 200}, {200, 160, 40}}};

std::string role_name(int role) {
  return std::string(CLASSES[static_cast<std::size_t>(role / 2)]) + (role % 2 == 0 ? " (m)" : " (f)");
}

Surface gradient(Rgba top, Rgba bottom) {
  Surface s = opaque(800, 600, top);
  for (int y = 0; y < 600; ++y) {
    const auto mix = [&](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(a + (b - a) * y / 599);
    };
    rect(s.get(), 0, y, 800, 1, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)});
  }
  return s;
}

void field(SDL_Surface* s, SDL_Rect box, std::string_view caption) {
  if (!caption.empty()) text_in(s, {box.x - 40, box.y - 24, box.w + 80, 20}, caption, GOLD, 16);
  rect(s, box.x, box.y, box.w, box.h, WELL);
  outline(s, box.x, box.y, box.w, box.h, 1, {120, 110, 80});
}

std::string word_sheet(const std::vector<std::tuple<int, int, std::string, Rgba>>& frames) {
  SheetWriter writer;
  int i = 0;
  for (const auto& [w, h, word, fill] : frames) {
    Surface s = canvas(w, h);
    button(s.get(), {0, 0, w, h}, fill, RIM, word, INK);
    if (word.empty() && w >= 24) text(s.get(), 4, 2, std::to_string(i), GOLD, 11);
    writer.add("w" + std::to_string(i++), block_of(s.get(), Decode::ui));
  }
  return writer.bytes();
}

// A standing figure of the class colour, `h` pixels tall, in a w x h frame.
Surface body(int w, int h, int role) {
  Surface s = canvas(w, h);
  const Rgba c = CLASS_COLOURS[static_cast<std::size_t>(role / 2)];
  const int cx = w / 2;
  disc(s.get(), cx, h / 8, h / 10, {236, 200, 160});
  rect(s.get(), cx - w / 5, h / 4, 2 * (w / 5), h * 2 / 5, c);
  rect(s.get(), cx - w / 5, h * 13 / 20, w / 6, h / 3, {60, 50, 40});
  rect(s.get(), cx + w / 5 - w / 6, h * 13 / 20, w / 6, h / 3, {60, 50, 40});
  text_in(s.get(), {0, h / 3, w, 20}, role_name(role), INK, 11);
  return s;
}

}  // namespace

void account_members(Members& out) {
  // Login.
  Surface login = gradient({8, 16, 40}, {40, 60, 110});
  text(login.get(), 24, 560, "Kestrun II Thessil - login (development world)", GOLD, 16);
  field(login.get(), {329, 210, 133, 22}, "Account Name");
  field(login.get(), {329, 270, 133, 22}, "Password");
  out["system/c1meu008.jpg"] = encode_jpeg(login.get(), 85);
  const Rgba n{40, 60, 110}, h{70, 100, 160}, p{30, 40, 70};
  out["system/c1meu008.MDA"] = word_sheet({{80, 30, "Quit", {120, 50, 40}},
                                           {80, 30, "Next", {40, 110, 60}},
                                           {124, 26, "Find Password", n},
                                           {124, 26, "Find Password", h},
                                           {124, 26, "Find Password", p},
                                           {100, 26, "Register", n},
                                           {100, 26, "Register", h},
                                           {100, 26, "Register", p}});

  // Character selection: the select and create backgrounds.
  Surface select = gradient({20, 20, 50}, {70, 50, 90});
  text(select.get(), 24, 20, "Character selection (development world)", GOLD, 16);
  out["system/c1meu011.jpg"] = encode_jpeg(select.get(), 85);
  Surface create = gradient({20, 40, 40}, {60, 90, 80});
  text(create.get(), 240, 20, "Create a character (development world)", GOLD, 16);
  const std::array<std::pair<int, SDL_Point>, 4> circles{
      {{2, {56, 146}}, {1, {160, 146}}, {0, {56, 241}}, {3, {160, 241}}}};
  for (const auto& [cls, c] : circles) {
    disc(create.get(), c.x, c.y, 31, CLASS_COLOURS[static_cast<std::size_t>(cls)]);
    ring(create.get(), c.x, c.y, 31, 2, RIM);
    text_in(create.get(), {c.x - 31, c.y - 8, 62, 16}, CLASSES[static_cast<std::size_t>(cls)], INK, 11);
  }
  for (const auto& [word, x] : {std::pair{"M", 91}, std::pair{"F", 136}}) {
    disc(create.get(), x, 321, 18, {40, 60, 90});
    text_in(create.get(), {x - 18, 313, 36, 16}, word, INK, 12);
  }
  field(create.get(), {399, 516, 162, 27}, "Name");
  out["system/c1meu012.jpg"] = encode_jpeg(create.get(), 85);

  // The overlay: the list frame, three plates (normal, hover, selected) for each of five
  // rows, Create, Back and Enter.
  std::vector<std::tuple<int, int, std::string, Rgba>> overlay{{200, 380, "", {20, 26, 50}}};
  for (int i = 0; i < 5; ++i) {
    overlay.emplace_back(176, 66, "", Rgba{40, 50, 80});
    overlay.emplace_back(176, 66, "", Rgba{60, 80, 120});
    overlay.emplace_back(176, 66, "", Rgba{110, 90, 40});
  }
  overlay.emplace_back(215, 29, "Create", Rgba{40, 110, 60});
  overlay.emplace_back(78, 34, "Back", Rgba{120, 50, 40});
  overlay.emplace_back(78, 30, "Enter", Rgba{40, 110, 60});
  out["system/c1meu011.MDA"] = word_sheet(overlay);

  // Portraits (by role), figures (eight, then eight after rebirth), body previews.
  SheetWriter heads, leaders;
  // Eight first-life portraits (two a class), then the same eight after rebirth. A role
  // tells itself by its hair (the second of a class wears it dark) and a rebirth by its
  // paler face, never by a figure: a number on a portrait reads as the character's level.
  for (int k = 0; k < 16; ++k) {
    const int role = k % 8;
    Surface s = canvas(60, 60);
    disc(s.get(), 30, 30, 29, CLASS_COLOURS[static_cast<std::size_t>(role / 2)]);
    disc(s.get(), 30, 26, 14, k >= 8 ? Rgba{250, 230, 150} : Rgba{236, 200, 160});
    rect(s.get(), 18, 12, 24, 5, role % 2 == 0 ? Rgba{200, 150, 60} : Rgba{60, 40, 30});
    heads.add("head" + std::to_string(k), block_of(s.get(), Decode::ui, 30, 30));
  }
  // The figures carry no word: the character selection shows every character, a new one
  // too, in its role's figure after rebirth.
  for (int k = 0; k < 16; ++k) {
    Surface s = body(110, 260, k % 8);
    leaders.add("leader" + std::to_string(k), block_of(s.get(), Decode::ui, 55, 258));
  }
  out["system/Head.MDA"] = heads.bytes();
  out["system/Leader.mda"] = leaders.bytes();
  for (int role = 0; role < 8; ++role) {
    SheetWriter view;
    Surface s = body(160, 360, role);
    view.add("view", block_of(s.get(), Decode::ui, 80, 358));
    out["mda/viewnpc0" + std::to_string(role + 1) + ".MDA"] = view.bytes();
    out["download/role" + std::to_string(role) + ".txt"] =
        "#Y" + role_name(role) + "\r\n#GA stand-in of this class.\r\nStrong and steady.\r\n\r\nRole " +
        std::to_string(role) + " of the dev world.\r\n";
  }
}

}  // namespace ks2::devkit::world::detail
