/*
 * Settles a fighter's banks and sound cues from its battle sheet once, at construction, then paces
 * and draws them. A pose name picks the bank, update moves the clock, and current walks that clock
 * through the bank's holds to one frame, which draw puts on the surface. Timing runs from the
 * authored holds, through the holds a pose plays with, to the seconds per tick; durations and
 * frame starts are built from the last two. Frame anchors, holds and grey copies are cached on
 * first use, while the parsed sheet and the pictures are asked of the store again.
 */
#include "client/world/battle/sprite.h"

#include <algorithm>
#include <utility>

#include "client/assets/vexa/vexa.h"
#include "client/world/battle/animspeed.h"
#include "client/world/battle/battleaudio.h"
#include "client/world/battle/clocks.h"
#include "client/world/npc.h"
#include "client/world/shadow.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::world::battle {

namespace {

using assets::vexa::MDAFile;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.battle");
}

// Sheets already reported as not decoding (each is reported once).
std::set<std::string>& reported() {
  // Shared by all sprites, so two fighters on the same sheet give one warning between them.
  static std::set<std::string> sheets;
  return sheets;
}

// Turns whatever the loader throws into SheetError. As that is a core::Error, the handlers in
// _holds, stance_body and current also catch a sheet that stops opening after construction.
const MDAFile& open_sheet(assets::loader::AssetStore& assets, const std::string& rel) {
  try {
    return npc::sheet(assets, rel);
  } catch (const std::exception& e) {
    throw SheetError("battle sheet " + rel + " unreadable: " + e.what());
  }
}

// The sheet's groups and its MainCommand anchors.
BankLadder read_ladder(const MDAFile& mda, std::int64_t file) {
  std::vector<Bank> groups;
  for (const npc::Group& g : npc::label_groups(mda)) groups.push_back({g.start, g.count});
  std::map<int, int> anchors;
  // Follows each directory name that matches a command slot to its label, to the label's place in
  // the frame table, and to the group holding that place. A name that fails at one of these steps
  // is skipped; when two names give the same slot, the later one wins.
  for (const auto& [name, label] : mda.directory) {
    const auto slot = match_main_command(name);
    if (!slot) continue;
    const auto it = mda._label_index.find(label);
    if (it == mda._label_index.end()) continue;
    if (const auto g = holding_group(groups, it->second)) anchors[*slot] = *g;
  }
  return BankLadder(std::move(groups), std::move(anchors), file);
}

// Clamps before narrowing: 300 becomes 255 and -5 becomes 0, where a bare cast would wrap 300
// round to 44.
std::uint8_t channel(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

std::string battle_sheet(std::int64_t file) {
  return "npc/Npc" + npc::sheet_number(file) + "b.mda";
}

// The clamp comes before the swap because the result indexes _MIRROR: a facing of 7 becomes 3
// first. A facing given by the caller is swapped on a mirrored sheet just like the side's default.
int settle_facing(std::int64_t file, int side, std::optional<int> facing,
                  std::span<const std::int64_t> mirrored) {
  int f = facing.value_or(side == 0 ? PLAYER_FACING : ENEMY_FACING);
  f = std::clamp(f, 0, 3);
  if (std::find(mirrored.begin(), mirrored.end(), file) != mirrored.end())
    f = _MIRROR[static_cast<std::size_t>(f)];
  return f;
}

std::string label_letter(std::string_view label) {
  if (label.empty()) return {};
  const auto c = static_cast<unsigned char>(label.front());
  if (c < 0x80) {
    // Setting bit 0x20 lower-cases an ASCII letter: 'Q' (0x51) becomes 'q' (0x71). Digits and
    // signs fall through to an empty result.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return std::string(1, static_cast<char>(c | 0x20));
    return {};
  }
  // A Latin-1 letter read as UTF-8: its one code point, lower-cased.
  const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  return core::text::lower(label.substr(0, std::min(len, label.size())));
}

// The order of the steps matters. Members are built in declaration order, so rel is ready when
// ladder_ opens the sheet with it; in the body each bank is a fall-back for later ones, and the
// sounds are sorted last because they depend on the final cast.
BattleSprite::BattleSprite(assets::loader::AssetStore& store, std::int64_t file_, int side_,
                           std::optional<int> facing_)
    : assets(&store),
      file(file_),
      rel(battle_sheet(file_)),
      side(side_),
      ladder_(read_ladder(open_sheet(store, rel), file_)) {
  const MDAFile& mda = sheet();
  facing = settle_facing(file, side, facing_);
  const auto& groups = ladder_.groups();
  // The bank of the first of the windows that resolves.
  const auto first_bank = [&](std::initializer_list<int> windows) -> std::optional<Bank> {
    for (int w : windows) {
      if (auto b = _bank(w, facing)) return b;
    }
    return std::nullopt;
  };

  // Stance, attack and cast, each with its fall-backs.
  stance = _bank(STANCE_WIN, facing).value_or(groups.empty() ? Bank{0, 1} : groups.front());
  // This must precede the cast: _unanchored_cast reads attack to find the swing's slot, and a cast
  // that finds no bank takes attack itself.
  attack = first_bank({ATTACK_WIN, 3, 1}).value_or(stance);
  const bool player = is_player_sheet(file);
  cast_win = cast_window(file);
  std::optional<Bank> c = _bank(cast_win, facing);
  if (!player) {
    // A cast bank that another window anchors is that window's bank named twice.
    if (c && _anchored_outside(NPC_CAST_WIN).contains(*c)) c.reset();
    if (!c) c = _unanchored_cast();
  }
  cast = c.value_or(attack);
  // Remembered before the picks below, which may move attack and so hide that the cast was
  // borrowed from it.
  const bool fell_back = cast == attack;

  // The speed table's picks: a group of the sheet whose first entry is a picture.
  const auto pick = [&](std::string_view pose_name, Bank& field) {
    const auto g = animspeed::bank(file, pose_name, facing);
    // A missing or out-of-range pick leaves the bank found through the ladder in place.
    if (!g || *g < 0 || static_cast<std::size_t>(*g) >= groups.size()) return;
    const Bank& group = groups[static_cast<std::size_t>(*g)];
    if (npc::is_sprite_frame(mda, static_cast<std::size_t>(group.start))) field = group;
  };
  pick("stance", stance);
  pick("attack", attack);
  pick("cast", cast);
  // A borrowed cast follows the swing. If both were the bank at 10 and the pick moved attack to
  // 30, cast moves to 30 too, unless the speed table has a cast entry of its own.
  if (fell_back && !animspeed::bank(file, "cast", facing)) cast = attack;

  item = player ? _bank(ITEM_WIN, facing).value_or(cast) : cast;
  hurt = first_bank({6, DOWN_WIN}).value_or(stance);
  // Falls back on hurt as the ladder gave it, so a row that replaces only hurt on the next line
  // does not change down.
  down = first_bank({7, DOWN_WIN}).value_or(hurt);
  if (const PoseFrames* row = player_pose(file, "hurt")) hurt = _pose(*row, facing).value_or(hurt);
  if (const PoseFrames* row = player_pose(file, "down")) down = _pose(*row, facing).value_or(down);

  // Sounds, read from the frame table's own entries.
  std::vector<std::pair<std::string, core::ByteView>> entries;
  entries.reserve(mda.frames.size());
  for (std::size_t i = 0; i < mda.frames.size(); ++i)
    entries.emplace_back(mda.frames[i].label, mda.payload(i));
  // The comparison is made after the picks, so the sounds are sorted by the banks that will really
  // play.
  SheetSounds sounds =
      sheet_sounds(sheet_blobs(rel, entries), file, cast_win, cast == attack, battleaudio::bindings(file));
  attack_wavs = std::move(sounds.attack);
  cast_wavs = std::move(sounds.cast);
  item_wavs = std::move(sounds.item);
  wavs_by_label = std::move(sounds.by_label);
  bound = sounds.bound;
}

const MDAFile& BattleSprite::sheet() const {
  return open_sheet(*assets, rel);
}

// The name is lower-cased for the lookup, so paths differing only in case count as one sheet.
void BattleSprite::report(const std::exception& e) const {
  if (reported().insert(core::text::ascii_lower(rel)).second) {
    logger()->warn("battle sheet {} does not draw: {}", rel, e.what());
  }
}

// ---- Banks -----------------------------------------------------------------------------------

const std::vector<SpriteFrame>& BattleSprite::_frames(const Bank& bank) {
  // The reference handed out stays good while other banks are added, since a std::map does not
  // move its elements.
  if (auto it = frames_cache_.find(bank); it != frames_cache_.end()) return it->second;
  std::vector<SpriteFrame> frames;
  for (int i = bank.start; i < bank.start + bank.count; ++i) {
    // Uses the same hue, flag and scale as shown(), so the anchor kept here fits the picture drawn
    // later.
    const auto anchor =
        assets->frame_anchored(rel, i, assets::vexa::UI_HUE_ROTATION, false, ART_SCALE).second;
    frames.push_back({i, anchor.first, anchor.second});
  }
  return frames_cache_.emplace(bank, std::move(frames)).first->second;
}

// Gives up at the first doubt: a cast anchor exists, no cast sound is filed, or the unclaimed
// groups carry no letter or more than one. Groups shorter than four frames are not considered.
std::optional<Bank> BattleSprite::_unanchored_cast() const {
  const MDAFile& mda = sheet();
  if (!_anchors(NPC_CAST_WIN).empty()) return std::nullopt;
  {
    std::vector<std::pair<std::string, core::ByteView>> entries;
    for (std::size_t i = 0; i < mda.frames.size(); ++i)
      entries.emplace_back(mda.frames[i].label, mda.payload(i));
    if (bank_wavs(sheet_blobs(rel, entries), NPC_CAST_WIN).empty()) return std::nullopt;
  }
  const auto& groups = _groups();
  const auto letter = [&](const Bank& g) {
    return static_cast<std::size_t>(g.start) < mda.frames.size()
               ? label_letter(mda.frames[static_cast<std::size_t>(g.start)].label)
               : std::string();
  };
  std::set<Bank> anchored;
  std::set<std::string> claimed;
  // Letters are claimed as well as groups: one anchored group rules out all the other groups that
  // share its letter.
  for (const auto& [slot, g] : _mc()) {
    anchored.insert(groups[static_cast<std::size_t>(g)]);
    claimed.insert(letter(groups[static_cast<std::size_t>(g)]));
  }
  std::map<std::string, std::vector<Bank>> free;
  for (const Bank& g : groups) {
    if (g.count < 4 || anchored.contains(g)) continue;
    const std::string l = letter(g);
    if (l.empty() || claimed.contains(l)) continue;
    free[l].push_back(g);
  }
  if (free.size() != 1) return std::nullopt;
  const std::vector<Bank>& banks = free.begin()->second;
  const std::string swing = letter(attack);
  // Counts the swing's place among the groups of its own letter and takes the same place in the
  // free ones. If the swing is the third of its letter and two banks are free, min(2, 1) picks the
  // second. A swing that is not met, such as one under four frames, leaves place 0.
  std::size_t idx = 0;
  std::size_t pos = 0;
  for (const Bank& g : groups) {
    if (g.count < 4 || letter(g) != swing) continue;
    if (g == attack) {
      idx = pos;
      break;
    }
    ++pos;
  }
  return banks[std::min(idx, banks.size() - 1)];
}

// Narrows a group to a bank of one frame: frame 2 of a group starting at 40 gives start 42, count
// 1. An index outside the sheet or the group gives nothing, and the constructor then keeps the
// bank it had.
std::optional<Bank> BattleSprite::_pose(const PoseFrames& entries, int facing_) const {
  const SlotOrder order = _slot_order().value_or(SlotOrder{0, 1, 2, 3});
  const int f = std::clamp(facing_, 0, 3);
  const auto frame = pose_frame(entries, f, order[static_cast<std::size_t>(f)]);
  if (!frame) return std::nullopt;
  const auto& groups = _groups();
  if (frame->group < 0 || static_cast<std::size_t>(frame->group) >= groups.size()) return std::nullopt;
  const Bank& g = groups[static_cast<std::size_t>(frame->group)];
  if (frame->frame < 0 || frame->frame >= g.count) return std::nullopt;
  return Bank{g.start + frame->frame, 1};
}

Bank BattleSprite::pose_bank(std::string_view name) const {
  if (name == "attack") return attack;
  if (name == "cast") return cast;
  if (name == "item") return item;
  if (name == "hurt") return hurt;
  if (name == "down") return down;
  if (name == "win" && win) return *win;
  return stance;
}

// ---- Timing ----------------------------------------------------------------------------------

double BattleSprite::frame_time() const {
  // The qualifier is needed: inside the class the bare name finds this method, not the free
  // function.
  return battle::frame_time(file, side);
}

const Holds& BattleSprite::_holds(const Bank& group) {
  if (auto it = holds_cache_.find(group); it != holds_cache_.end()) return it->second;
  Holds holds;
  try {
    holds = npc::_frame_holds(sheet(), group.start, group.count);
  } catch (const core::Error&) {
    // A bank past the frame table (the stand-in stance of a sheet without groups): one
    // frame's hold, so every walk over it still ends.
    holds = {npc::TICKS_PER_FRAME};
  }
  // Callers can count on at least one hold, even for a group that yields none.
  if (holds.empty()) holds = {npc::TICKS_PER_FRAME};
  return holds_cache_.emplace(group, std::move(holds)).first->second;
}

// An empty pose name means the pose playing now. Code that asks about a swing or cast not yet
// started must name it, or it gets the timing of the current pose.
Holds BattleSprite::_bank_holds(const Bank& group, std::string_view pose_name) {
  const std::string_view p = pose_name.empty() ? std::string_view(pose) : pose_name;
  const Holds& authored = _holds(group);
  return plays_even(file, p) ? even_holds(authored.size()) : authored;
}

Holds BattleSprite::_stance_holds(const Bank& group) {
  const Holds& authored = _holds(group);
  const bool even =
      std::find(STANCE_EVEN_SHEETS.begin(), STANCE_EVEN_SHEETS.end(), file) != STANCE_EVEN_SHEETS.end();
  // Evens the holds for the stance bank alone; other banks of a listed sheet keep what was
  // authored.
  if (group == stance && even && !authored.empty()) return median_holds(authored);
  return authored;
}

// Measures the bank at the plain frame time, before hurry and table speed. Measuring with
// _tick_time instead would recurse without end, as that calls back here.
double BattleSprite::_swing_stretch(const Bank& group, std::string_view pose_name) {
  const std::string_view p = pose_name.empty() ? std::string_view(pose) : pose_name;
  const double length = hold_sum(_bank_holds(group, p)) * frame_time();
  return swing_stretch(length, file, side, p);
}

// Seconds per tick: a frame time of 0.05, a stretch of 1.2, a hurry of 1 and a table speed of 2
// give 0.03. A larger hurry slows the bank and a larger table speed quickens it; poses that are
// not actions ignore the table.
double BattleSprite::_tick_time(const Bank& group, std::string_view pose_name) {
  const std::string_view p = pose_name.empty() ? std::string_view(pose) : pose_name;
  const double m = is_action_pose(p) ? animspeed::speed(file, p) : 1.0;
  return frame_time() * _swing_stretch(group, p) * hurry / m;
}

double BattleSprite::bank_duration(const Bank& group, std::string_view pose_name) {
  return battle::bank_duration(_bank_holds(group, pose_name), _tick_time(group, pose_name));
}

double BattleSprite::frame_start(const Bank& group, int index, std::string_view pose_name) {
  return battle::frame_start(_bank_holds(group, pose_name), index, _tick_time(group, pose_name));
}

double BattleSprite::attack_duration() {
  return bank_duration(attack, "attack");
}
double BattleSprite::cast_duration() {
  return bank_duration(cast, "cast");
}
double BattleSprite::item_duration() {
  return bank_duration(item, "item");
}

double BattleSprite::_idle_stretch(const Bank& group) {
  if (group != stance) return 1.0;
  const double m = animspeed::speed(file, "battle_idle");
  if (is_player_sheet(file)) return stance_slow(file).value_or(1.0) / m;
  // Worked out once and kept, so it holds only while stance stays the bank it was at the first
  // call. The table speed is left out of the kept value and divided in each time.
  if (!stretch_) {
    const Holds holds = _stance_holds(group);
    stretch_ = stance_stretch(holds, file, side, npc::idle_speedup(holds, file));
  }
  return *stretch_ / m;
}

int BattleSprite::_held_index(const Bank& group, std::optional<double> tick,
                              const std::optional<Holds>& holds) {
  // Without a tick and holds from the caller, the bank runs at the idle pace with the stance's
  // holds; current passes both for action poses.
  const double t = tick ? *tick : ANIM_FRAME_T * _idle_stretch(group);
  return held_index(_t, _once, holds ? *holds : _stance_holds(group), t);
}

double BattleSprite::_retime_cue(double at) {
  // Needs the authored holds as well as the played ones, because the two differ on a sheet whose
  // cast plays even.
  return retime_cue(at, _holds(cast), _bank_holds(cast, "cast"), _tick_time(cast, "cast"));
}

BodyBox BattleSprite::stance_body() {
  std::vector<BodyEdges> boxes;
  try {
    for (const SpriteFrame& kept : _frames(stance)) {
      const ShownFrame f = shown(kept);
      SDL_Surface* s = f.image;
      // Starts as an inside-out box, so the first solid pixel sets all four edges and a right edge
      // still at -1 means the frame had none.
      int left = s->w, top = s->h, right = -1, bottom = -1;
      for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
          if (gfx::pixel(s, x, y).a <= 127) continue;
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
      if (right < 0) continue;
      // Edges are relative to the anchor, with the far ones exclusive: solid columns 10 to 29 with
      // the anchor at 20 give -10 and 10, a width of 20.
      boxes.push_back({static_cast<double>(left - f.ax), static_cast<double>(top - f.ay),
                       static_cast<double>(right + 1 - f.ax), static_cast<double>(bottom + 1 - f.ay)});
    }
  } catch (const core::Error& e) {
    // After a failure the boxes gathered so far still count; with none, the free function is given
    // an empty list.
    report(e);
  }
  return battle::stance_body(boxes);
}

// ---- Poses, flashes, drawing -------------------------------------------------------------------

void BattleSprite::struck() {
  hit_t = HIT_T;
}

// Restarts the clock even when the pose is already playing, so calling this on each tick would
// hold the pose on its first frame.
void BattleSprite::set_pose(std::string_view name, bool once) {
  pose = std::string(name);
  _t = 0.0;
  _once = once;
}

void BattleSprite::flash(Rgb colour, bool hold) {
  tint = colour;
  // Set for a held flash too, but update does not count it down; such a flash stays until
  // clear_flash or a later flash replaces it.
  tint_t = TINT_T;
  tint_hold = hold;
}

void BattleSprite::clear_flash() {
  tint.reset();
  tint_hold = false;
}

// A struck fighter freezes in its stance only. With 0.1 left of the hit and a dt of 0.25, the
// stance moves on by 0.15 while another pose moves by the full 0.25. The shortened dt also feeds
// the flash countdown, so a flash lasts longer by the time frozen.
void BattleSprite::update(double dt) {
  if (hit_t > 0.0) {
    const double held = std::min(dt, hit_t);
    hit_t -= held;
    if (pose == "stance") dt -= held;
  }
  _t += dt;
  if (tint && !tint_hold) {
    tint_t -= dt;
    if (tint_t <= 0.0) tint.reset();
  }
}

ShownFrame BattleSprite::shown(const SpriteFrame& frame) {
  SDL_Surface* image =
      assets->frame_anchored(rel, frame.index, assets::vexa::UI_HUE_ROTATION, false, ART_SCALE).first;
  return {image, frame.ax, frame.ay, frame.index};
}

std::optional<ShownFrame> BattleSprite::current() {
  const Bank group = pose_bank(pose);
  try {
    const std::vector<SpriteFrame>& frames = _frames(group);
    // Also keeps the modulo below from dividing by zero.
    if (frames.empty()) return std::nullopt;
    const int n = static_cast<int>(frames.size());
    int idx =
        is_action_pose(pose) ? _held_index(group, _tick_time(group), _bank_holds(group)) : _held_index(group);
    // A one-shot pose rests on its last frame. A looping one wraps, and the added n keeps the
    // index in range below zero: with six frames, 7 shows frame 1 and -1 shows frame 5.
    idx = _once ? std::min(idx, n - 1) : ((idx % n) + n) % n;
    return shown(frames[static_cast<std::size_t>(idx)]);
  } catch (const core::Error& e) {
    report(e);
    return std::nullopt;
  }
}

double BattleSprite::shadow_canvas() {
  // Measured on the stance whatever the pose, so the shadow keeps its size through a swing or a
  // fall.
  return shadow::bank_width(*assets, rel, stance.start, stance.count) * ART_SCALE;
}

SDL_Surface* BattleSprite::grey_of(const ShownFrame& frame) {
  auto it = grey_cache_.find(frame.index);
  if (it != grey_cache_.end()) return it->second.get();
  gfx::Surface copy = gfx::grey(frame.image);
  const std::size_t bytes = static_cast<std::size_t>(copy->h) * static_cast<std::size_t>(copy->pitch);
  // Past the budget the whole cache goes, not just the oldest copy: 30 MiB kept plus a copy of 3
  // MiB leaves only the new 3 MiB. Pointers returned earlier are dead after that, so use one
  // before asking for the next.
  if (grey_bytes_ + bytes > GREY_BYTES_MAX) {
    grey_cache_.clear();
    grey_bytes_ = 0;
  }
  grey_bytes_ += bytes;
  return grey_cache_.emplace(frame.index, std::move(copy)).first->second.get();
}

void BattleSprite::draw(SDL_Surface* surface, int x, int y, std::optional<Rgb> tint_, int alpha,
                        std::optional<Rgb> flat, bool grey) {
  const std::optional<ShownFrame> frame = current();
  if (!frame) return;
  // A showing flash wins over the grey look: it is laid over the frame's own colours.
  SDL_Surface* image = grey && !flat ? grey_of(*frame) : frame->image;
  try {
    shadow::draw(surface, shadow_canvas(), x, y, alpha);
  } catch (const core::Error& e) {
    // A shadow that fails is logged and the fighter is still drawn.
    report(e);
  }
  const std::optional<Rgb> colour = tint_ ? tint_ : tint;
  const int at_x = x - frame->ax;
  const int at_y = y - frame->ay;
  // With nothing to change, the picture is blitted directly and no copy is made.
  if (!flat && !colour && alpha >= 255) {
    gfx::blit_blend(image, surface, at_x, at_y);
    return;
  }
  // A copy of the shared frame, made in the sprite's own scratch surface.
  if (!scratch_ || scratch_->w != image->w || scratch_->h != image->h) {
    scratch_ = gfx::make_surface({image->w, image->h}, true);
  }
  // The scratch is reused between frames of equal size and still holds the last look, so it is
  // refilled before the colours are worked on.
  gfx::copy_shown(image, scratch_.get());
  if (flat) {
    // Dims first and adds second, so the status colour goes on at full strength; the other way
    // round it would be dimmed as well. A flat colour also shuts out the tint.
    gfx::multiply(scratch_.get(), {FLASH_KEEP, FLASH_KEEP, FLASH_KEEP, 255});
    gfx::add_rgb(scratch_.get(), channel(flat->r), channel(flat->g), channel(flat->b));
  } else if (colour) {
    gfx::add_rgb(scratch_.get(), channel(colour->r), channel(colour->g), channel(colour->b));
  }
  // Scales the alpha channel alone, as a factor of 255 leaves the colours as they are.
  if (alpha < 255) gfx::multiply(scratch_.get(), {255, 255, 255, channel(alpha)});
  gfx::blit_blend(scratch_.get(), surface, at_x, at_y);
}

namespace testing {
void reset_reports() {
  reported().clear();
}
}  // namespace testing

}  // namespace ks2::client::world::battle
