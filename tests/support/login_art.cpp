/*
 * Draws the pictures and sprite sheets for the login and character selection screens. Pictures
 * start as a gradient surface, get their boxes and captions, and are saved as BMP data; sheets go
 * from a list of WordFrame through word_sheet, which turns each entry into one palette-indexed
 * block. A frame's number is its position in the list, so reordering a list renumbers its frames.
 */
#include "tests/support/login_art.h"

#include <SDL.h>

#include <array>
#include <filesystem>
#include <vector>

#include "client/gfx/surface.h"
#include "client/screens/front.h"
#include "client/ui/fonts.h"
#include "tests/support/vexa_writer.h"

namespace ks2::test {

namespace {

namespace front = client::screens::front;
using client::gfx::Rgba;

// Quit, Next, Find Password at rest and its two glows, Register at rest and its two glows.
const std::vector<WordFrame>& login_frames() {
  // word_sheet and login_frame_size both read this one list, so the sheet and the reported sizes
  // cannot drift apart.
  static const std::vector<WordFrame> frames{
      {80, 30, "Quit", 40},
      {80, 30, "Next", 40},
      {124, 26, "Find Password", 60},
      {124, 26, "Find Password", 80},
      {124, 26, "Find Password", 100},
      {100, 26, "Register", 60},
      {100, 26, "Register", 80},
      {100, 26, "Register", 100},
  };
  return frames;
}

// Where the word's ink lies in a w x h box, the word centred.
std::vector<bool> word_mask(const std::string& word, int w, int h) {
  std::vector<bool> mask(static_cast<std::size_t>(w * h), false);
  if (word.empty()) return mask;
  auto font = client::ui::fonts::front("arial", 13, true);
  auto text = font->render(word, false, {255, 255, 255});
  // A 40 x 16 word in an 80 x 30 box starts at (20, 7). A word larger than the box gives negative
  // offsets, and the bounds check below cuts off what sticks out.
  const int ox = (w - text->w) / 2, oy = (h - text->h) / 2;
  for (int y = 0; y < text->h; ++y) {
    for (int x = 0; x < text->w; ++x) {
      const int tx = ox + x, ty = oy + y;
      if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
      // Ink is all or nothing here, so a partly transparent edge pixel counts only above half
      // alpha.
      if (client::gfx::pixel(text.get(), x, y).a > 127) mask[static_cast<std::size_t>(ty * w + tx)] = true;
    }
  }
  return mask;
}

// An 800 x 600 gradient picture, tinted by `tint`, with boxes and captions drawn over it.
client::gfx::Surface gradient(int tint) {
  client::gfx::Surface s = client::gfx::make_surface({800, 600}, false);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      // With the largest tint in use, 60, red peaks at 20 + 39 + 60 = 119, green at 79 and blue at
      // 157, so the casts lose nothing. Tints above 196 would wrap the red.
      client::gfx::set_pixel(
          s.get(), x, y,
          {static_cast<std::uint8_t>(20 + x / 20 + tint), static_cast<std::uint8_t>(30 + y / 12),
           static_cast<std::uint8_t>(70 + (x + y) / 16), 255});
    }
  }
  return s;
}

void save(const client::gfx::Surface& s, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  // The data is BMP whatever extension the path carries.
  SDL_SaveBMP(s.get(), path.c_str());
}

}  // namespace

std::string word_sheet(const std::vector<WordFrame>& frames) {
  SheetWriter writer;
  std::string palette = test_palette();
  // Prepares seven fills, each followed by its rim and word entries. The lift runs from 0 at 40 to
  // 180 at 160, so green climbs from 40 to 220. A WordFrame with another fill would show whatever
  // test_palette has at those entries.
  for (int base = 40; base <= 160; base += 20) {
    const auto lift = static_cast<std::uint8_t>((base - 40) * 3 / 2);
    set_entry(palette, base, 30, static_cast<std::uint8_t>(40 + lift),
              static_cast<std::uint8_t>(90 + lift / 2));
    set_entry(palette, base + 1, 200, 180, 90);
    set_entry(palette, base + 2, 250, 250, 240);
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const WordFrame& f = frames[i];
    const std::vector<bool> ink = word_mask(f.word, f.w, f.h);
    std::vector<Pixel> grid;
    for (int y = 0; y < f.h; ++y) {
      for (int x = 0; x < f.w; ++x) {
        const bool rim = x < 2 || y < 2 || x >= f.w - 2 || y >= f.h - 2;
        // The rim wins over the ink, so a long word never breaks the border. For fill 60 the
        // entries are 61 on the rim, 62 on the word and 60 elsewhere.
        const int entry = rim ? f.fill + 1 : ink[static_cast<std::size_t>(y * f.w + x)] ? f.fill + 2 : f.fill;
        grid.emplace_back(std::pair<std::uint8_t, std::uint8_t>(static_cast<std::uint8_t>(entry), 255));
      }
    }
    BlockSpec b;
    b.width = static_cast<std::uint16_t>(f.w);
    b.height = static_cast<std::uint16_t>(f.h);
    b.palette = palette;
    b.stream = encode_stream(f.w, f.h, grid);
    writer.add("w" + std::to_string(i), image_block(b));
  }
  return writer.bytes();
}

namespace {

// The login picture: the two captions and the two recessed boxes the screen types into.
void write_background(const std::filesystem::path& path) {
  client::gfx::Surface s = gradient(0);
  auto font = client::ui::fonts::front("arial", 15, true);
  const std::pair<const char*, front::Rect> captions[] = {{"Account Name", {329, 210, 133, 22}},
                                                          {"Password", {329, 270, 133, 22}}};
  for (const auto& [word, box] : captions) {
    auto text = font->render(word, true, {236, 206, 130});
    // The caption is centred 14 pixels above the top of its box: (395, 196) for the account name.
    front::blit_centred(text.get(), s.get(), {box.x + box.w / 2, box.y - 14});
    front::fill_rect(s.get(), box, {10, 12, 30, 255});
    // Comes after the fill, which would otherwise cover the border.
    front::outline(s.get(), box, {120, 110, 80, 255});
  }
  save(s, path);
}

}  // namespace

void write_login_art(KitArt& art) {
  art.write_button_sheet();
  art.write_raw("system/c1meu008.MDA", word_sheet(login_frames()));
  write_background(art.root() / "system/c1meu008.jpg");
}

std::pair<int, int> login_frame_size(int index) {
  // at() throws for an index past the end, and for a negative one too, since the cast makes it
  // huge.
  const WordFrame& f = login_frames().at(static_cast<std::size_t>(index));
  return {f.w, f.h};
}

void write_char_select_art(KitArt& art) {
  art.write_button_sheet();
  // The select picture, and the create picture with its circles, toggles and name field.
  save(gradient(30), art.root() / "system/c1meu011.jpg");
  client::gfx::Surface create = gradient(60);
  for (const client::Point c : {client::Point{56, 146}, {160, 146}, {56, 241}, {160, 241}}) {
    front::circle(create.get(), c, 31, {60, 50, 110, 255});
    // The second pass adds a 2-pixel rim over the filled circle.
    front::circle(create.get(), c, 31, {200, 180, 90, 255}, 2);
  }
  for (const client::Point c : {client::Point{91, 321}, {136, 321}})
    front::circle(create.get(), c, 18, {40, 60, 90, 255});
  auto font = client::ui::fonts::front("arial", 13, true);
  // These centres repeat those of the two toggle circles above and must move with them.
  for (const auto& [word, c] :
       {std::pair{"M", client::Point{91, 321}}, std::pair{"F", client::Point{136, 321}}}) {
    auto text = font->render(word, true, {220, 220, 230});
    front::blit_centred(text.get(), create.get(), c);
  }
  front::fill_rect(create.get(), {399, 516, 162, 27}, {10, 12, 30, 255});
  front::outline(create.get(), {399, 516, 162, 27}, {120, 110, 80, 255});
  save(create, art.root() / "system/c1meu012.jpg");

  // The overlay: the list frame, three plates for each of five rows, the three buttons.
  std::vector<WordFrame> overlay{{200, 380, "", 40}};
  // The list frame is 0, so row i owns frames 1 + 3i to 3 + 3i: row 2 has 7, 8 and 9. The rows end
  // at 15, which puts Create, Back and Enter at 16, 17 and 18.
  for (int i = 0; i < 5; ++i) {
    overlay.push_back({176, 66, "", 60});
    overlay.push_back({176, 66, "", 80});
    overlay.push_back({176, 66, "", 100});
  }
  overlay.push_back({215, 29, "Create", 120});
  overlay.push_back({78, 34, "Back", 140});
  overlay.push_back({78, 30, "Enter", 140});
  art.write_raw("system/c1meu011.MDA", word_sheet(overlay));

  // Portraits and figures: one colour and word per role.
  const char* roles[] = {"HM", "HF", "CM", "CF", "MM", "MF", "RM", "RF"};
  std::vector<WordFrame> heads, leaders;
  // The modulo keeps the fill within the seven prepared ones. Role 7 therefore shares fill 40 with
  // role 0, and only the word tells them apart.
  for (int r = 0; r < 8; ++r) heads.push_back({60, 60, roles[r], 40 + 20 * (r % 7)});
  // Frames 0 to 7 carry no word; frame 8 is the first role's figure, with fill 40 + 20 * 1 = 60.
  for (int r = 0; r < 16; ++r) leaders.push_back({110, 260, r < 8 ? "" : roles[r - 8], 40 + 20 * (r % 7)});
  art.write_raw("system/Head.MDA", word_sheet(heads));
  art.write_raw("system/Leader.mda", word_sheet(leaders));
  for (int r = 0; r < 8; ++r) {
    // The role's two letters go into the text, so role0.txt names HM and role7.txt names RF,
    // matching the portraits' order.
    art.write_raw("download/role" + std::to_string(r) + ".txt",
                  std::string("#YTitle line\r\n#GA ") + roles[r] +
                      " of the plains.\r\nStrong and steady.\r\n"
                      "\xa1\xa1\r\nFights up close.\r\n");
  }
}

}  // namespace ks2::test
