// The development fights' battle sheets (npc/Npc<NNN>b.mda): the player characters' eight
// sheets, the pets' (the hare and the fox) and two monsters' (the practice dummy and a
// goblin). Each frame is a plain figure in its side's colour (with the marks, its bank,
// facing and tick written on it); the directories name only some facings, so the sprite's ladder
// fills the others in; short tones ride along as sound blobs, named as the sound bindings
// or the label rules read them.
#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rules/install/battle_poses.h"
#include "tools/devkit/battle_sheet_writer.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/sketch.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
using rules::install::battle::PLAYER_POSES;
using rules::install::battle::PoseFrames;

constexpr std::array<std::string_view, 4> FACING_NAMES{"NE", "SW", "NW", "SE"};
constexpr int W = 56;
constexpr int H = 80;
constexpr int FEET_X = 28;
constexpr int FEET_Y = 77;
// The player sheets' numbered swing (window 8-11) and spell (window 20-23) blobs.
constexpr std::array<std::pair<std::string_view, double>, 4> PLAYER_CUE_TONES{
    {{"MC8-11-1.1", 523.0}, {"MC8-11-3.1", 698.0}, {"MC20-23-1.1", 392.0}, {"MC20-23-2.1", 494.0}}};

// One animation as the sheets file it: its two-letter code (which starts every label, so
// a label's first letter tells the animations apart) and its hold table.
struct Anim {
  std::string code;
  std::vector<int> holds;
};
const Anim STANCE{"St", {4, 2, 4, 7, 4, 4}};
const Anim SWING{"At", {3, 3, 4, 4, 4, 4, 4, 5}};
const Anim SPELL{"Ma", {4, 4, 4, 4, 4, 4}};
const Anim ITEM{"It", {3, 3, 3, 3, 3}};
const Anim HURT{"Hu", {2, 2, 2, 2}};
const Anim DOWN{"Dn", {3, 3, 3, 3}};

// A figure: the body in the side's colour, leaning into a swing, a ring for a spell, a
// flask for an item, tilted when hurt and lying when down; with the marks the animation,
// the facing and the frame's tick stamp written on it.
Surface figure(Rgba body, std::string_view code, std::string_view facing, int k, int stamp) {
  Surface s = canvas(W, H);
  SDL_Surface* p = s.get();
  const bool down = code == "Dn";
  const int lean = code == "At" ? (k % 4) * 3 : code == "Hu" ? -6 : 0;
  if (down) {
    rect(p, 6, FEET_Y - 16, 44, 14, body);
    outline(p, 6, FEET_Y - 16, 44, 14, 1, {0, 0, 0});
    disc(p, 48, FEET_Y - 10, 7, {236, 200, 160});
  } else {
    rect(p, 20, 52, 6, FEET_Y - 52, {50, 40, 30});
    rect(p, 30, 52, 6, FEET_Y - 52, {50, 40, 30});
    rect(p, 16 + lean / 2, 26, 24, 28, body);
    outline(p, 16 + lean / 2, 26, 24, 28, 1, {0, 0, 0});
    disc(p, 28 + lean, 18, 8, {236, 200, 160});
  }
  if (code == "Ma") ring(p, FEET_X, 40, 10 + (k % 3) * 4, 2, {120, 200, 255});
  if (code == "It") rect(p, 40, 34 - k * 2, 6, 10, {240, 220, 80});
  if (!marks()) return s;
  text(p, 2, 0, std::string(code) + " " + std::string(facing), {255, 255, 255}, 11);
  text(p, 2, 56, "t" + std::to_string(stamp), {255, 255, 0}, 11);
  return s;
}

// A sheet assembled group by group.
class Sheet {
 public:
  explicit Sheet(Rgba body) : body_(body) {}

  // A group of one animation for one facing (or a side, "W" or "E"); its first frame.
  int group(const Anim& a, std::string_view facing) {
    return group(a, std::vector<std::string>(a.holds.size(), std::string(facing)));
  }
  // A group whose frames serve the given facings or sides, one frame each (a player's
  // hurt and down poses), held as the animation's first holds.
  int group(const Anim& a, const std::vector<std::string>& facings) {
    std::vector<int> holds = a.holds;
    holds.resize(facings.size(), holds.empty() ? 2 : holds.back());
    const std::vector<int> stamps = stamps_of(holds);
    // The stem: the code and the facings named, in lower case, so no two neighbours share one.
    std::string stem = a.code;
    for (const std::string& f : std::set<std::string>(facings.begin(), facings.end())) {
      for (char c : f) stem += static_cast<char>(c | 0x20);
    }
    return writer_
        .group(stem, stamps,
               [&](int k) {
                 Surface s = figure(body_, a.code, facings[static_cast<std::size_t>(k)], k,
                                    stamps[static_cast<std::size_t>(k)]);
                 return block_of(s.get(), Decode::ui, FEET_X, FEET_Y);
               })
        .first;
  }
  // The four facings of an animation stored in `order` (facing of each storage slot).
  std::array<int, 4> bank(const Anim& a, const std::array<int, 4>& order = {0, 1, 2, 3}) {
    std::array<int, 4> first{};
    for (int f : order)
      first[static_cast<std::size_t>(f)] = group(a, FACING_NAMES[static_cast<std::size_t>(f)]);
    return first;
  }
  // A frame of the directory: command slot `slot` names the group starting at `frame`.
  void name(int slot, int frame) { writer_.command(slot, frame); }
  void sound(const std::string& label, double hz) { writer_.entry(label, tone(0.12, hz)); }
  std::string bytes() const { return writer_.bytes(); }

 private:
  Rgba body_;
  BattleSheetWriter writer_;
};

std::string battle_name(int file) {
  std::string n = std::to_string(file);
  return "npc/Npc" + std::string(n.size() < 3 ? 3 - n.size() : 0, '0') + n + "b.mda";
}

// A player sheet: its stance, swing, spell and item in four facings each, and its hurt and
// down frames where the player pose table looks for them (groups the banks are laid around,
// with spare groups where four in a row do not fit).
std::string player_sheet(int file, Rgba body) {
  const auto* row =
      std::find_if(PLAYER_POSES.begin(), PLAYER_POSES.end(), [&](const auto& r) { return r.sheet == file; });
  // Group index -> (code, the frames' sides in order).
  std::map<int, std::pair<const Anim*, std::vector<std::string>>> poses;
  const auto mark = [&](const PoseFrames& pf, const Anim& a) {
    for (int i = 0; i < pf.count; ++i) {
      const auto& fr = pf.frames[static_cast<std::size_t>(i)];
      auto& [anim, sides] = poses[fr.group];
      anim = &a;
      if (sides.size() <= static_cast<std::size_t>(fr.frame))
        sides.resize(static_cast<std::size_t>(fr.frame) + 1, "W");
      sides[static_cast<std::size_t>(fr.frame)] =
          pf.count == 2 ? (i == 0 ? "W" : "E") : FACING_NAMES[static_cast<std::size_t>(i)];
    }
  };
  mark(row->hurt, HURT);
  mark(row->down, DOWN);
  // Even sheets store a bank's facings NE, SW, SE, NW, the others in facing order.
  const std::array<int, 4> order =
      file % 2 == 0 ? std::array<int, 4>{0, 1, 3, 2} : std::array<int, 4>{0, 1, 2, 3};
  const std::array<const Anim*, 4> anims{&STANCE, &SWING, &SPELL, &ITEM};
  Sheet sheet(body);
  std::array<std::array<int, 4>, 4> firsts{};
  std::size_t next = 0;
  int spare = 0;
  const int last_pose = poses.empty() ? -1 : poses.rbegin()->first;
  for (int gi = 0; next < anims.size() || gi <= last_pose;) {
    if (auto it = poses.find(gi); it != poses.end()) {
      const auto& [anim, sides] = it->second;
      sheet.group(*anim, sides);  // one frame per side the table names
      ++gi;
      continue;
    }
    const bool room = next < anims.size() && std::none_of(poses.begin(), poses.end(), [&](const auto& p) {
                        return p.first >= gi && p.first < gi + 4;
                      });
    if (room) {
      firsts[next] = sheet.bank(*anims[next], order);
      ++next;
      gi += 4;
    } else {
      sheet.group(Anim{"Sp" + std::string(1, static_cast<char>('a' + spare++ % 26)), {2}}, "");
      ++gi;
    }
  }
  // The stance names all four facings; the swing NW and SE; the spell NW; the item SW.
  for (int f = 0; f < 4; ++f) sheet.name(f, firsts[0][static_cast<std::size_t>(f)]);
  sheet.name(10, firsts[1][2]);
  sheet.name(11, firsts[1][3]);
  sheet.name(22, firsts[2][2]);
  sheet.name(25, firsts[3][1]);
  const std::string stem = "Npc" + std::string(file < 10 ? "00" : "0") + std::to_string(file) + "b-";
  sheet.sound(stem + "2.1", 660);
  sheet.sound(stem + "5.1", 880);
  sheet.sound(stem + "6.1", 520);
  // Numbered blobs of the swing and the spell, each a tone of its own, so the order the
  // cues play in is heard (bound in battle_audio.json before the sheet's own blobs).
  for (const auto& [label, hz] : PLAYER_CUE_TONES) sheet.sound(std::string(label), hz);
  return sheet.bytes();
}

// A pet's sheet in its colour: its four stances named, its swing named for the west
// facings (`both_west`) or SW alone, its spell for SW and its flinch (window 4) for SW.
Sheet pet_sheet(Rgba colour, bool both_west) {
  Sheet pet(colour);
  const auto stance = pet.bank(STANCE);
  const auto swing = pet.bank(SWING);
  const auto spell = pet.bank(SPELL);
  const auto hurt = pet.bank(HURT);
  for (int f = 0; f < 4; ++f) pet.name(f, stance[static_cast<std::size_t>(f)]);
  pet.name(9, swing[1]);
  if (both_west) pet.name(10, swing[2]);
  pet.name(13, spell[1]);
  pet.name(17, hurt[1]);
  return pet;
}

}  // namespace

void battle_members(Members& out) {
  const Rgba ours{70, 120, 230};
  const Rgba theirs{210, 70, 50};
  for (int file = 1; file <= 8; ++file) {
    const auto shade = static_cast<std::uint8_t>(40 + file * 12);
    out[battle_name(file)] = player_sheet(file, {ours.r, shade, ours.b});
  }
  {
    // The hare, on our side: its swing named for both west facings; sounds read from
    // their labels.
    Sheet hare = pet_sheet({110, 200, 120}, true);
    hare.sound("MC8-11.1", 990);
    hare.sound("12-15-2.2", 740);
    out[battle_name(PET_HARE)] = hare.bytes();
  }
  {
    // The practice dummy: its stance named for NE and SW only, stored in facing order.
    Sheet dummy(theirs);
    const auto stance = dummy.bank(STANCE);
    const auto swing = dummy.bank(SWING);
    const auto spell = dummy.bank(SPELL);
    const auto hurt = dummy.bank(HURT);
    const auto down = dummy.bank(DOWN);
    dummy.name(0, stance[0]);
    dummy.name(1, stance[1]);
    dummy.name(11, swing[3]);
    dummy.name(15, spell[3]);
    dummy.name(24, hurt[0]);
    dummy.name(29, down[1]);
    dummy.sound("Npc101b-2.1", 330);
    out[battle_name(DUMMY_BATTLE_SHEET)] = dummy.bytes();
  }
  {
    // The goblin: stored NE, SW, SE, NW; a spell no window names (found by its own letter
    // and its window-3 sound), a swing sound cued on its third frame.
    Sheet goblin({190, 110, 40});
    const std::array<int, 4> order{0, 1, 3, 2};
    const auto stance = goblin.bank(STANCE, order);
    const auto swing = goblin.bank(SWING, order);
    goblin.bank(SPELL, order);
    const auto hurt = goblin.bank(HURT, order);
    for (int f = 0; f < 4; ++f) goblin.name(f, stance[static_cast<std::size_t>(f)]);
    goblin.name(10, swing[2]);
    goblin.name(16, hurt[0]);
    goblin.name(17, hurt[1]);
    goblin.name(19, hurt[3]);
    goblin.sound("MC8-11-3.1", 440);
    goblin.sound("12-15.2", 587);
    out[battle_name(GOBLIN_BATTLE_SHEET)] = goblin.bytes();
  }
  {
    // The fox, the pet a change brings onto the field, in its own colour.
    out[battle_name(PET_FOX)] = pet_sheet({230, 110, 40}, false).bytes();
  }
}

}  // namespace ks2::devkit::world::detail
