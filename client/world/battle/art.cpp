// The battle's interface art, prepared once while the scene is built: the bar and its
// fills, buttons and bottles, the bar's backing panel, the banner sprites, the portrait,
// the digit sets, the bursts and markers, the capture net, the fonts; and the field's
// background. Every frame is copied out of the asset store, whose cache keeps its own
// frames unchanged and may let them go at any time; a scene given another's art copies
// that instead (the fonts shared).
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "client/assets/vexa/vexa.h"
#include "client/ui/fonts.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/selection.h"
#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

using assets::vexa::UI_HUE_ROTATION;

auto logger() {
  return core::log::get("ks2.battle");
}

// Asset-store paths of the sheets. The failure log also goes by path, so several bad frames of one
// sheet give one warning.
constexpr std::string_view FIGHTITEM = "system/fightitem.mda";
constexpr std::string_view FIGHTHEAD = "system/fighthead.mda";
constexpr std::string_view NUMBER1 = "system/number1.MDA";
constexpr std::string_view NUMBER2 = "system/number2.MDA";
constexpr std::string_view FULLMISS = "system/fullmiss.MDA";
constexpr std::string_view DOUBLE = "system/double.MDA";
constexpr std::string_view HIT = "system/Hit.mda";
constexpr std::string_view CRESCENTS = "system/playeraction.mda";
constexpr std::string_view RING = "system/petaction.MDA";
constexpr std::string_view CATCHPET = "system/catchpet.MDA";

// A function-local static is built on the first call, so the lock is ready whatever order the
// program's other statics are set up in.
std::mutex& reports_mu() {
  static std::mutex mu;
  return mu;
}
// Read and written only with reports_mu() held.
std::set<std::string>& reported() {
  static std::set<std::string> paths;
  return paths;
}
// Logs a failing sheet the first time it fails in this run.
void report(std::string_view path, const std::exception& e, std::string_view fallback) {
  {
    // The lock covers the set alone and is released before logging. The second value of emplace is
    // false when the path was there already: four failing frames of one sheet call this four times
    // and only the first goes on to the log.
    std::lock_guard lock(reports_mu());
    if (!reported().emplace(path).second) return;
  }
  logger()->warn(
      "the battle art {} cannot be read ({}): {}; reinstall the game's art if this keeps happening", path,
      e.what(), fallback);
}

// Sides below 1 are raised to 1, so a zero or negative size still gives a surface.
gfx::Surface blank(gfx::Size size) {
  return gfx::make_surface({std::max(1, size.w), std::max(1, size.h)}, true);
}

// A frame of an interface sheet, copied; a blank frame of `fallback` size when it fails.
gfx::Surface ui_frame(assets::loader::AssetStore& store, std::string_view path, int index,
                      gfx::Size fallback = {1, 1}) {
  // A failed read still answers a surface, which lets _prepare_art hand the result straight to the
  // repairs and read its width and height without a null check.
  try {
    return gfx::copy_surface(store.frame(path, index, UI_HUE_ROTATION));
  } catch (const std::exception& e) {
    report(path, e, "blank frames stand in");
    return blank(fallback);
  }
}

// A frame for a part the battle can do without; nothing when it fails.
gfx::Surface optional_frame(assets::loader::AssetStore& store, std::string_view path, int index) {
  // Null is a real answer here, so callers have to test the result before using it.
  try {
    return gfx::copy_surface(store.frame(path, index, UI_HUE_ROTATION));
  } catch (const std::exception& e) {
    report(path, e, "the battle goes on without it");
    return nullptr;
  }
}

// Reads a frame at ART_SCALE together with its anchor. A failure gives a 1 x 1 blank anchored at
// its own corner.
Anchored anchored(assets::loader::AssetStore& store, std::string_view path, int index) {
  try {
    auto [surface, anchor] = store.frame_anchored(path, index, UI_HUE_ROTATION, false, ART_SCALE);
    return {gfx::copy_surface(surface), anchor.first, anchor.second};
  } catch (const std::exception& e) {
    report(path, e, "blank frames stand in");
    return {blank({1, 1}), 0, 0};
  }
}

// Reads frames 0 to count - 1. A failing frame becomes a blank and keeps its place, so entry i
// stands for frame i of the sheet.
std::vector<Anchored> anchored_set(assets::loader::AssetStore& store, std::string_view path, int count) {
  std::vector<Anchored> out;
  for (int i = 0; i < count; ++i) out.push_back(anchored(store, path, i));
  return out;
}

// The portrait: the role's, or the reborn role's from frame 8 on.
gfx::Surface read_portrait(assets::loader::AssetStore& store, const screens::PlayCharacter& character,
                           int reborn) {
  // Class and gender pick the frame: class 2 with gender 1 gives 5, or 13 once reborn. The two
  // runs stay apart only while this number is below 8.
  const int role = character.cls * 2 + character.gender;
  return optional_frame(store, FIGHTHEAD, role + (reborn >= 1 ? 8 : 0));
}

// Null stays null, so a left-out digit or a missing combo sprite is still missing in the copy.
gfx::Surface copy_of(const gfx::Surface& s) {
  return s ? gfx::copy_surface(s.get()) : nullptr;
}

// The inner call picks the single-surface overload above, so null entries keep their keys.
template <typename Key>
std::map<Key, gfx::Surface> copy_of(const std::map<Key, gfx::Surface>& frames) {
  std::map<Key, gfx::Surface> out;
  for (const auto& [key, s] : frames) out.emplace(key, copy_of(s));
  return out;
}

// Positions are kept, which matters because a digit's value is its index.
template <std::size_t N>
std::array<gfx::Surface, N> copy_of(const std::array<gfx::Surface, N>& frames) {
  std::array<gfx::Surface, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = copy_of(frames[i]);
  return out;
}

// The pixels are copied anew, while the anchors go over as they are.
std::vector<Anchored> copy_of(const std::vector<Anchored>& frames) {
  std::vector<Anchored> out;
  out.reserve(frames.size());
  for (const Anchored& a : frames) out.push_back({copy_of(a.surface), a.ax, a.ay});
  return out;
}

// In the default rounding mode a tie goes to the even neighbour: 22.5 gives 22 and 23.5 gives 24.
int round_even(double v) {
  return static_cast<int>(std::nearbyint(v));
}

// The largest background picture decoded (32 million pixels, 128 MiB decoded).
constexpr std::int64_t MAX_BACKGROUND_PIXELS = std::int64_t{32} << 20;

// The size a JPEG or PNG file declares, read from its header; nothing for other bytes.
std::optional<std::pair<std::int64_t, std::int64_t>> picture_size(const std::uint8_t* p, std::size_t n) {
  static constexpr std::uint8_t PNG[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Big-endian reads, in 64 bits so that a 32-bit side with its top bit set stays positive. Bytes
  // 04 00 read as 1024. Neither checks bounds; the callers do.
  const auto be16 = [&](std::size_t at) { return std::int64_t{p[at]} << 8 | p[at + 1]; };
  const auto be32 = [&](std::size_t at) { return be16(at) << 16 | be16(at + 2); };
  // A PNG opens with 8 signature bytes, then the IHDR chunk's length and type, 4 bytes each. The
  // width therefore sits at 16 and the height at 20, and 24 bytes must be present.
  if (n >= 24 && std::equal(std::begin(PNG), std::end(PNG), p)) return std::pair{be32(16), be32(20)};
  // A JPEG starts with the bytes FF D8; its segments follow from offset 2.
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  // Each step needs four readable bytes: two of marker and two of length.
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = p[at + 1];
    // Extra FF bytes may pad the space before a marker, so the walk moves on by one and looks
    // again.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // These markers stand alone with no length field; reading one would take the following bytes
    // for a length and lose the walk's place.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const auto len = static_cast<std::size_t>(be16(at + 2));
    // The frame headers carry the picture's size. C4, C8 and CC lie in the same range but are not
    // frame headers.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // After the marker come the length (2 bytes), the precision (1), the height (2) and the
      // width (2), so the fields end at offset 9. The file puts the height first; the result puts
      // the width first.
      if (at + 9 > n) return std::nullopt;
      return std::pair{be16(at + 7), be16(at + 5)};
    }
    // The length counts its own two bytes, so less than 2 is malformed. With the marker at 2 and a
    // length of 16, the next marker is at 20.
    if (len < 2) return std::nullopt;
    at += 2 + len;
  }
  return std::nullopt;
}

gfx::Surface black_field(int w, int h) {
  return gfx::make_surface({std::max(1, w), std::max(1, h)}, false);
}

}  // namespace

gfx::Surface make_underlay(SDL_Surface* bar) {
  gfx::Surface out = gfx::make_surface({VIEW_W, BAR_H}, true);
  for (int r = 0; r < BAR_H; ++r) {
    // Runs from 0 on the top row to 1 on the bottom row; the max avoids dividing by zero for a
    // panel one row high. Halfway between channel values 40 and 20 the result is 30.
    const double k = static_cast<double>(r) / std::max(1, BAR_H - 1);
    const auto ch = [&](int top, int bottom) { return static_cast<std::uint8_t>(top + (bottom - top) * k); };
    SDL_Rect row{0, r, VIEW_W, 1};
    SDL_FillRect(out.get(), &row,
                 SDL_MapRGBA(out->format, ch(PANEL_TOP.r, PANEL_BOTTOM.r), ch(PANEL_TOP.g, PANEL_BOTTOM.g),
                             ch(PANEL_TOP.b, PANEL_BOTTOM.b), 255));
  }
  // With no bar to cut against, the whole gradient stays.
  if (!bar) return out;
  if (bar->format->format != SDL_PIXELFORMAT_ARGB8888)
    throw core::ValueError("the fight bar's picture is not ARGB8888");
  // Above the bar's first opaque pixel of each column the gradient is clear. Read and
  // written in place (ARGB8888: the alpha is the top byte), the picture told once.
  const int cols = std::min(VIEW_W, bar->w);
  // The pitch is in bytes, so the row is found on a byte pointer before the column is added in
  // whole pixels.
  const auto at = [](SDL_Surface* s, int x, int y) {
    return static_cast<Uint32*>(static_cast<void*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)) + x;
  };
  for (int x = 0; x < cols; ++x) {
    // Starting at BAR_H means that a column with no drawn pixel is cleared from top to bottom.
    int top = BAR_H;
    for (int y = 0; y < bar->h; ++y) {
      if ((*at(bar, x, y) >> 24) != 0) {
        top = y;
        break;
      }
    }
    // If the first drawn pixel is at row 12, rows 0 to 11 lose their alpha and row 12 onward keeps
    // it. The min holds the writes inside the panel when the bar's picture is taller. The mask
    // leaves the colour bits alone.
    for (int y = 0; y < std::min(top, BAR_H); ++y) *at(out.get(), x, y) &= 0x00FFFFFFu;
  }
  gfx::note_drawn(out.get(), {0, 0, VIEW_W, BAR_H});
  return out;
}

void BattleScene::_prepare_art() {
  auto& store = *assets_;
  // The full-size fallback keeps a bar that cannot be read at the bar's own dimensions; the other
  // frames fall back to 1 x 1.
  art_.bar = close_bar_cutout(ui_frame(store, FIGHTMENU, 0, {VIEW_W, BAR_H}).get());
  art_.hp_fill = ui_frame(store, FIGHTMENU, 1);
  art_.mp_fill = ui_frame(store, FIGHTMENU, 2);
  art_.charge_fill = ui_frame(store, FIGHTMENU, 3);
  for (const auto& pot : QUICK_POTS)
    art_.quick_pot_frames[std::string(pot.bar)] = ui_frame(store, FIGHTMENU, pot.lit_frame);
  for (const auto& b : BUTTONS)
    art_.hover_frames[std::string(b.key)] = ui_frame(store, FIGHTMENU, b.lit_frame);
  for (const auto& b : PET_BUTTONS)
    art_.pet_hover_frames[std::string(b.key)] = ui_frame(store, FIGHTMENU, b.lit_frame);
  art_.auto_hover = ui_frame(store, FIGHTMENU, 28);
  // Cut against the repaired bar, so this has to come after art_.bar is set.
  art_.underlay = make_underlay(art_.bar.get());

  art_.awaiting_sprite = ui_frame(store, FIGHTITEM, 10);
  art_.danger_sprite = ui_frame(store, FIGHTITEM, 11);
  art_.instakill_sprite = ui_frame(store, FIGHTITEM, 13);
  art_.cross_sprite = ui_frame(store, FIGHTITEM, 15);

  art_.portrait = read_portrait(store, character_, _reborn());

  // A damage digit that does not load is left out (nothing draws for it), so it never
  // sets the height the countdown digits and the readouts' floor take from the digits.
  std::vector<SDL_Surface*> loaded;
  // One pass fills two sets from two sheets: damage digits, which may be null, and countdown
  // digits, which get a blank instead.
  for (int i = 0; i < 10; ++i) {
    const auto n = static_cast<std::size_t>(i);
    gfx::Surface glyph = optional_frame(store, NUMBER1, i);
    art_.digits[n] = glyph ? clean_digits(glyph.get()) : nullptr;
    // These pointers are borrowed from art_.digits, whose entries must not be replaced until the
    // tallest has been measured.
    if (art_.digits[n]) loaded.push_back(art_.digits[n].get());
    gfx::Surface d = countdown_digit(ui_frame(store, NUMBER2, i).get());
    art_.count_digits[n] = gfx::scale_smooth(
        d.get(), {std::max(1, round_even(d->w * COUNT_SCALE)), std::max(1, round_even(d->h * COUNT_SCALE))});
  }
  // Needs all ten damage digits read first, so the resizing below has a loop of its own.
  const int damage_h = selection::tallest_digit(loaded);
  for (std::size_t n = 0; n < 10; ++n) {
    const SDL_Surface* c = art_.count_digits[n].get();
    // The width follows the height to keep the digit's shape: a 20 x 40 countdown digit brought to
    // a damage height of 12 becomes 6 x 12. The lower bounds keep both sides at 1 or more even
    // when the damage height is 0.
    const int w = std::max(1, round_even(static_cast<double>(c->w) * damage_h / std::max(1, c->h)));
    art_.turn_digits[n] = gfx::scale_smooth(art_.count_digits[n].get(), {w, std::max(1, damage_h)});
  }
  art_.miss_sprite = ui_frame(store, FULLMISS, 1);
  art_.full_sprite = ui_frame(store, FULLMISS, 0);
  art_.combo_sprite = optional_frame(store, DOUBLE, 0);
  for (int i = 0; i < 10; ++i)
    art_.combo_digits[static_cast<std::size_t>(i)] = combo_digit(ui_frame(store, NUMBER2, i).get());

  art_.hit_frames = anchored_set(store, HIT, 4);
  art_.crescents = anchored_set(store, CRESCENTS, 12);
  art_.lock_ring = anchored_set(store, RING, 12);
  // The frames and the sound are replaced together; a sheet that cannot be read leaves both empty.
  std::tie(art_.web_frames, art_.web_wav) = _load_catch_net(store);

  // The fonts are the font cache's: the lettering setting and the Chinese fallback hold in
  // the fight as in the world, and every scene shares them.
  art_.font = ui::fonts::sysfont("arial", 10);
  art_.font_tag = ui::fonts::sysfont(TAG_FONT, TAG_SIZE);
  art_.font_small = ui::fonts::sysfont("arial", 10);
  art_.font_banner = ui::fonts::sysfont("arial", 13);
}

// Goes member by member, so a new field of SceneArt has to be added here as well or it stays unset
// in a scene built this way. The item icons are not taken over, as they are fetched when first
// shown.
void BattleScene::_adopt_art(const BattleScene& from) {
  art_.bar = copy_of(from.art_.bar);
  art_.hp_fill = copy_of(from.art_.hp_fill);
  art_.mp_fill = copy_of(from.art_.mp_fill);
  art_.charge_fill = copy_of(from.art_.charge_fill);
  art_.quick_pot_frames = copy_of(from.art_.quick_pot_frames);
  art_.hover_frames = copy_of(from.art_.hover_frames);
  art_.pet_hover_frames = copy_of(from.art_.pet_hover_frames);
  art_.auto_hover = copy_of(from.art_.auto_hover);
  art_.underlay = copy_of(from.art_.underlay);
  art_.awaiting_sprite = copy_of(from.art_.awaiting_sprite);
  art_.danger_sprite = copy_of(from.art_.danger_sprite);
  art_.instakill_sprite = copy_of(from.art_.instakill_sprite);
  art_.cross_sprite = copy_of(from.art_.cross_sprite);
  // Read afresh, not copied, because it depends on this scene's own character and rebirth.
  art_.portrait = read_portrait(*assets_, character_, _reborn());
  art_.digits = copy_of(from.art_.digits);
  art_.count_digits = copy_of(from.art_.count_digits);
  art_.turn_digits = copy_of(from.art_.turn_digits);
  art_.miss_sprite = copy_of(from.art_.miss_sprite);
  art_.full_sprite = copy_of(from.art_.full_sprite);
  art_.combo_sprite = copy_of(from.art_.combo_sprite);
  art_.combo_digits = copy_of(from.art_.combo_digits);
  art_.hit_frames = copy_of(from.art_.hit_frames);
  art_.crescents = copy_of(from.art_.crescents);
  art_.lock_ring = copy_of(from.art_.lock_ring);
  art_.web_frames = copy_of(from.art_.web_frames);
  art_.web_wav = from.art_.web_wav;
  art_.font = from.art_.font;
  art_.font_tag = from.art_.font_tag;
  art_.font_small = from.art_.font_small;
  art_.font_banner = from.art_.font_banner;
}

// Asks for a picture wider than the field by the pan's range: a field of 800 with a pan of 100
// asks for 900, which leaves at least 100 of slack to move over.
std::pair<gfx::Surface, int> BattleScene::_load_background(std::int64_t index) {
  return load_background(*assets_, index, fw_, fh_, fw_ + static_cast<int>(pan_max_));
}

std::pair<std::vector<Anchored>, std::optional<WebSound>> BattleScene::_load_catch_net(
    assets::loader::AssetStore& store) {
  return load_catch_net(store);
}

std::pair<gfx::Surface, int> load_background(assets::loader::AssetStore& assets, std::int64_t index, int fw,
                                             int fh, int wanted_w) {
  try {
    // The cast of a pointer gives null, not an exception, when the archive is of another kind. The
    // sheet remains the store's; it is only borrowed here.
    const auto* sheet = dynamic_cast<const assets::vexa::MDAFile*>(&assets.archive(FIGHTBACK));
    if (!sheet) throw core::DecodeError(std::string(FIGHTBACK) + " is not a sprite sheet");
    // Must come before the clamp: with no records the last index would be -1 and the clamp would
    // still pick record 0.
    if (sheet->frames.empty()) throw core::DecodeError(std::string(FIGHTBACK) + " holds no pictures");
    const auto last = static_cast<std::int64_t>(sheet->frames.size()) - 1;
    // With 5 records, index 9 picks record 4 and index -1 picks record 0.
    const auto& rec =
        sheet->frames[static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(index, last)))];
    const std::size_t size = sheet->data.size();
    // Tested first because the subtraction below is unsigned and would wrap. A record of 200 bytes
    // at 900 in a sheet of 1000 is then cut to 100.
    if (rec.offset > size) throw core::DecodeError("the background's record lies past the sheet's end");
    const std::size_t len = std::min<std::size_t>(rec.size, size - rec.offset);
    // The declared size comes from the header alone, so it can be judged before decoding allocates
    // any pixels.
    const auto declared = picture_size(sheet->data.data() + rec.offset, len);
    if (!declared) throw core::DecodeError("the background is no JPEG or PNG picture");
    if (declared->first <= 0 || declared->second <= 0 ||
        declared->first * declared->second > MAX_BACKGROUND_PIXELS) {
      throw core::DecodeError("the background declares " + std::to_string(declared->first) + " x " +
                              std::to_string(declared->second) + " pixels");
    }
    // Reads straight from the sheet's bytes without copying them. The 1 passed to IMG_Load_RW
    // makes it close the stream, whether or not decoding succeeds.
    SDL_RWops* rw = SDL_RWFromConstMem(sheet->data.data() + rec.offset, static_cast<int>(len));
    gfx::Surface image(rw ? IMG_Load_RW(rw, 1) : nullptr);
    if (!image) throw core::DecodeError(std::string("the background is no picture: ") + IMG_GetError());
    if (image->w <= 0 || image->h <= 0) throw core::DecodeError("the background is empty");
    // The larger ratio makes the picture cover both sides. A 1000 x 500 picture wanted at 900 x
    // 600 has ratios 0.9 and 1.2, so it becomes 1200 x 600; a field 800 wide then has 400 of
    // slack.
    const double k = std::max(static_cast<double>(wanted_w) / image->w, static_cast<double>(fh) / image->h);
    const double sw = std::floor(image->w * k + 0.5);
    const double sh = std::floor(image->h * k + 0.5);
    // Tested while still doubles, since converting a value outside int's range is undefined.
    if (!(sw >= 1 && sh >= 1 && sw <= assets::loader::MAX_SCALED_SIDE &&
          sh <= assets::loader::MAX_SCALED_SIDE)) {
      throw core::DecodeError("the background would be scaled to " + std::to_string(sw) + " x " +
                              std::to_string(sh));
    }
    gfx::Surface argb = gfx::copy_surface(image.get());
    gfx::Surface scaled = gfx::scale_smooth(argb.get(), {static_cast<int>(sw), static_cast<int>(sh)});
    gfx::Surface opaque = gfx::make_surface({scaled->w, scaled->h}, false);
    // Without blending, the pixels are written as they stand; a translucent one would otherwise
    // mix with what the target holds.
    SDL_SetSurfaceBlendMode(scaled.get(), SDL_BLENDMODE_NONE);
    SDL_BlitSurface(scaled.get(), nullptr, opaque.get(), nullptr);
    // Taken before the surface is moved into the result, as it reads the width.
    const int slack = std::max(0, opaque->w - fw);
    return {std::move(opaque), slack};
  } catch (const std::exception& e) {
    report(FIGHTBACK, e, "the field is black");
    return {black_field(fw, fh), 0};
  }
}

std::pair<std::vector<Anchored>, std::optional<WebSound>> load_catch_net(assets::loader::AssetStore& store) {
  std::vector<Anchored> frames;
  std::optional<WebSound> sound;
  try {
    const auto* sheet = dynamic_cast<const assets::vexa::MDAFile*>(&store.archive(CATCHPET));
    if (!sheet) throw core::DecodeError(std::string(CATCHPET) + " is not a sprite sheet");
    const std::size_t size = sheet->data.size();
    const std::uint8_t* data = sheet->data.data();
    for (std::size_t i = 0; i < sheet->frames.size(); ++i) {
      const auto& rec = sheet->frames[i];
      // The offset is compared first so that the unsigned subtraction cannot wrap, and four bytes
      // must remain for the tag.
      const bool riff = rec.offset <= size && size - rec.offset >= 4 &&
                        std::string_view(reinterpret_cast<const char*>(data + rec.offset), 4) == "RIFF";
      if (riff) {
        const std::size_t blob = std::min<std::size_t>(rec.size, size - rec.offset);
        // A RIFF header's size field counts what follows its first 8 bytes: a field of 1000 in a
        // record of 1024 keeps 1008 bytes and drops the padding. A field claiming more than the
        // record holds is cut to the record, and a record under 8 bytes is kept whole.
        std::size_t len = blob;
        if (blob >= 8)
          len = std::min<std::size_t>(blob, std::size_t{core::load_u32(data + rec.offset + 4)} + 8);
        // The bytes are copied, so the sound does not depend on the sheet staying loaded. If
        // several records are RIFF, the last one wins.
        sound = WebSound{std::string(CATCHPET) + "#" + rec.label,
                         std::string(reinterpret_cast<const char*>(data + rec.offset), len)};
      } else if (rec.label.starts_with("web")) {
        // The index is the record's place in the whole table, not its place among the net's
        // frames. A frame that fails here turns blank without ending the loop.
        frames.push_back(anchored(store, CATCHPET, static_cast<int>(i)));
      }
    }
  } catch (const std::exception& e) {
    report(CATCHPET, e, "the capture net shows nothing and makes no sound");
    // Frames gathered before the failure are dropped too, so the caller never gets part of a net
    // from this path.
    return {};
  }
  return {std::move(frames), std::move(sound)};
}

namespace testing {
// After this, a sheet that still fails is logged once more.
void reset_art_reports() {
  std::lock_guard lock(reports_mu());
  reported().clear();
}
}  // namespace testing

}  // namespace ks2::client::world::battle
