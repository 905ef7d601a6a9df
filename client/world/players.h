// The other players on the current map: RemotePlayer, the walking figure of one other
// player fed with its presence records (dead reckoning toward each reported position,
// its name label, its party pennant, combat mark, shop plate, guild-war look and follow
// pet); PlayerLayer, every other player kept in step with the session's presence table,
// ticked, culled into draw entries, thinned by the crowd view and hit-tested; and what
// they share: the one LeaderFlag and CombatMark, and the DecodeGate that bounds new
// frame decodes per draw.
//
// Main thread only; nothing is locked.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/world/charsprite.h"
#include "client/world/cover.h"
#include "client/world/namelabel.h"
#include "client/world/npc_layer.h"
#include "client/world/petfollow.h"
#include "rules/gm.h"

namespace ks2::client::world::players {

// ---- Markers over the head -----------------------------------------------------------------

inline constexpr const char* FLAG_SHEET = "system/Icon.MDA";
inline constexpr std::array<int, 5> FLAG_FRAMES{10, 11, 12, 13, 14};
inline constexpr double FLAG_FPS = 8.0;
inline constexpr std::array<int, 3> MARK_FRAMES{15, 16, 17};
inline constexpr double MARK_FPS = 6.0;
inline constexpr int FLAG_LIFT = 4;
inline constexpr int FLAG_PAD = 4;

// The pennant over a party leader's head; one instance shared by every sprite, so all
// pennants wave in step.
class LeaderFlag {
 public:
  using Frame = std::pair<SDL_Surface*, std::pair<int, int>>;
  // Throws the store's error when a frame cannot be had.
  explicit LeaderFlag(assets::loader::AssetStore& assets)
      : LeaderFlag(assets, std::vector<int>(FLAG_FRAMES.begin(), FLAG_FRAMES.end()), FLAG_FPS) {}

  void update(double dt) { _t += dt; }
  // Seconds until it shows another frame (`within` when not before then).
  double seconds_to_step(double within) const;
  // The current frame's anchor y: how far it stands above its foot (0 with no frames).
  int height() const;
  // Plants the current frame's foot at (x, top - FLAG_LIFT).
  void draw(SDL_Surface* surface, int x, int top) const;
  std::optional<SDL_Rect> rect(int x, int top) const;

  std::vector<assets::loader::HeldFrame> frames;
  double _t = 0.0;

 protected:
  LeaderFlag(assets::loader::AssetStore& assets, const std::vector<int>& numbers, double fps);

 private:
  std::optional<Frame> current() const;
  double fps_;
};

// The crossed swords over a fighting player.
class CombatMark : public LeaderFlag {
 public:
  explicit CombatMark(assets::loader::AssetStore& assets)
      : LeaderFlag(assets, std::vector<int>(MARK_FRAMES.begin(), MARK_FRAMES.end()), MARK_FPS) {}
};

// ---- The presence record -------------------------------------------------------------------

// One other player on our map as the server last reported it. Positions are held in 64
// bits whatever the server sends.
struct Presence {
  std::int64_t id = 0;
  std::int64_t file = 0;
  std::string name;
  std::int64_t level = 0;
  std::int64_t reborn = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t skill_total = 0;
  std::int64_t title = 0;
  std::string guild;
  std::string spouse;
  std::int64_t pet_file = 0;
  std::string pet_name;
  std::int64_t pet_reborn = 0;
  bool pet_shiny = false;
  std::string shop;
  std::int64_t party_id = 0;
  bool is_leader = false;
  bool in_party = false;
  bool is_gm = false;
  std::int64_t war_team = 0;
  bool in_battle = false;
  std::int64_t cls = 0;     // class number
  std::int64_t gender = 0;  // non-zero: female
  friend bool operator==(const Presence&, const Presence&) = default;
};
// A record is never changed once made: a newer report is a new object.
using PresenceRef = std::shared_ptr<const Presence>;

// What the layer reads of the session: the presence table in first-arrival order (a
// replaced record keeps its place), its version, and our own party's id (0: none).
struct PresenceTable {
  std::uint64_t version = 0;
  std::vector<std::pair<std::int64_t, PresenceRef>> players;
  std::int64_t party_id = 0;
};

// ---- The remote player ---------------------------------------------------------------------

inline constexpr double SNAP_PX = 400.0;
inline constexpr double ARRIVE_EPS = 1.0;
inline constexpr double START_HOLD = 0.6;
inline constexpr double IDLE_BEFORE_HOLD = 0.6;
inline constexpr double CATCH_UP_PX = 160.0;
inline constexpr double PARTY_CATCH_UP_PX = 24.0;
inline constexpr double CATCH_UP = 1.35;
inline constexpr gfx::Rgba HOVER_TINT{255, 72, 72, 255};
inline constexpr namelabel::Rgb HOVER_LABEL{247, 0, 0};
inline constexpr int HIT_PAD = 3;
inline constexpr int CROWD_DEFAULT = 0;
inline constexpr int CROWD_SPRITES = 1;
inline constexpr int CROWD_ALONE = 2;
inline constexpr int CROWD_STEPS = 3;
const char* crowd_text(int level);

// The developer look of a GM's character (design name: _gm, looked up here from the GM rules).
inline constexpr const char* GM_RANK = rules::gm::RANK.data();
inline constexpr namelabel::Rgb GM_NAME_COLOR = rules::gm::NAME_COLOR;
inline constexpr namelabel::Rgb GM_RANK_COLOR = rules::gm::RANK_COLOR;

// The budget of new sprite frame decodes that all the players share in one draw.
class DecodeGate {
 public:
  static constexpr int CROWD_DECODES = 3;
  explicit DecodeGate(int per_draw = 0)
      : per_draw(per_draw == 0 ? CROWD_DECODES : per_draw), left(this->per_draw) {}
  void refill() { left = per_draw; }
  bool operator()() {
    if (left <= 0) return false;
    --left;
    return true;
  }
  int per_draw;
  int left;
};

// A new copy of the frame with its colours multiplied by `colour` (alpha kept).
gfx::Surface tinted(SDL_Surface* frame, gfx::Rgba colour);

// The figure a player is drawn with whose own sheet this client cannot build (a class, or a
// rebirth's look, it has no figure for): the first class's first figure, never reborn
// (rules::stats::sprite_file(0, 0)). The player stays in sight, to be clicked, traded with
// and followed.
inline constexpr std::int64_t FALLBACK_FIGURE = 1;

class RemotePlayer {
 public:
  // A record whose sheet cannot be built is drawn with FALLBACK_FIGURE (`fallback` says
  // why); throws when that cannot be built either. `font` stands in for the labels' font
  // in tests; `clock` is the pets' decode clock (the monotonic clock when not given).
  RemotePlayer(assets::loader::AssetStore& assets, PresenceRef rec, const LeaderFlag* flag,
               const CombatMark* mark = nullptr, DecodeGate* decodes = nullptr,
               std::shared_ptr<ui::Font> font = nullptr, petfollow::FollowPet::Clock clock = nullptr);

  const std::string& name() const { return rec->name; }
  bool is_leader() const { return rec->is_leader; }
  bool in_party() const { return rec->in_party; }
  bool in_battle() const { return rec->in_battle; }

  void apply(PresenceRef next);
  // Whether the figure is on its way to where it was last told to be.
  bool walking() const;
  void step_tick(double step);
  void update(double dt);
  charsprite::CharacterSprite::Frame current_frame();
  SDL_Rect screen_rect(std::int64_t cam_x, std::int64_t cam_y);
  // Everything draw puts down for the figure itself and a leader's pennant (its shadow,
  // frame, label and pennant, not the fight mark or plate), in field pixels.
  SDL_Rect drawn_box(std::int64_t cam_x, std::int64_t cam_y);
  bool hit(std::int64_t px, std::int64_t py, std::int64_t cam_x, std::int64_t cam_y, int pad = HIT_PAD);
  void draw(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y, double cover = 0.0,
            int crowd = CROWD_DEFAULT);
  int plate_foot(int y);
  std::pair<namelabel::Rgb, namelabel::Rgb> _label_colors() const;

  assets::loader::AssetStore& assets;
  const LeaderFlag* flag;
  const CombatMark* mark;
  PresenceRef rec;
  const std::int64_t id;
  DecodeGate* decodes;
  // Why the record's own sheet did not build, while the fallback figure stands in for it
  // (set while `sprite` is built, so declared before it).
  std::optional<std::string> fallback;
  std::unique_ptr<charsprite::CharacterSprite> sprite;
  // The sheet the figure stands for: the record's, also while FALLBACK_FIGURE is drawn in
  // its place (so each record does not try the sheet again).
  std::int64_t file;
  namelabel::NameLabel label;
  // How far the label is lowered so that it clears the labels of players standing close
  // by (PlayerLayer::entries); 0 for a label that overlaps none.
  int label_dy = 0;
  double x, y, tx, ty;
  double hold = 0.0;
  bool party_mate = false;
  double idle = IDLE_BEFORE_HOLD;
  bool hovered = false;
  std::shared_ptr<petfollow::FollowPet> pet;
  petfollow::PetTrail trail;
  std::optional<std::tuple<std::int64_t, std::string, std::int64_t>> _pet_key;
  std::optional<SDL_Rect> flag_rect;
  std::optional<SDL_Rect> shop_rect;
  // The interface's pieces over the field (surface pixels) that a stall's plate is not
  // drawn under (PlayerLayer::covered, handed on by entries).
  std::vector<SDL_Rect> plate_covers;

 private:
  // Whether the stall's plate at `plate` lies under one of `plate_covers`.
  bool plate_covered(const SDL_Rect& plate) const;
  void sync_pet(const Presence& r, bool walk_out);
  void step_pet(double step, bool moved);
  void place_pet_at_station();
  void draw_over(SDL_Surface* surface, int x, int y, int top);
  std::string rank_text() const;
  void set_gate();

  std::shared_ptr<ui::Font> font_;
  petfollow::FollowPet::Clock clock_;
};

// ---- The player layer ----------------------------------------------------------------------

inline constexpr std::int64_t CULL_X = 220;
inline constexpr std::int64_t CULL_BELOW = 90;
inline constexpr std::int64_t CULL_ABOVE = 360;
inline constexpr double CROWD_WARM_BUDGET = petfollow::WARM_BUDGET;

class PlayerLayer {
 public:
  using Clock = std::function<double()>;
  using Entry = std::pair<double, std::function<void(SDL_Surface*)>>;

  // Throws the store's error when the pennant or the combat mark cannot be had. `clock`
  // times the pets' shared decode budget (the monotonic clock when not given).
  explicit PlayerLayer(assets::loader::AssetStore& assets, std::shared_ptr<ui::Font> font = nullptr,
                       Clock clock = nullptr);

  void clear();
  void sync(const PresenceTable& table);
  RemotePlayer* get(std::int64_t pid) const;
  void step_tick(double step);
  void update(double dt);
  RemotePlayer* at(std::int64_t px, std::int64_t py, std::int64_t cam_x, std::int64_t cam_y) const;
  // Movement ticks until a figure may change: 1 while one walks (it may come onto the field
  // on any tick), else its pet's next step; `within` when none does before.
  int ticks_to_step(int within) const;
  // Seconds until a figure standing on `field` (field pixels, with the camera at cam) shows
  // another frame of its own clock: its stand, a leader's pennant, a fighter's mark.
  double seconds_to_step(double within, const SDL_Rect& field, std::int64_t cam_x, std::int64_t cam_y);
  RemotePlayer* flag_at(std::int64_t px, std::int64_t py) const;
  RemotePlayer* shop_at(std::int64_t px, std::int64_t py) const;
  void set_hover(const RemotePlayer* player);
  // The figures to draw in depth order; the labels of the figures shown are spread apart
  // first (as the NPCs' are), so that two players on one spot never read as one name.
  std::vector<Entry> entries(std::int64_t cam_x, std::int64_t cam_y, cover::CoverLayer* cover = nullptr,
                             std::optional<std::pair<int, int>> view = std::nullopt);
  // What the camera decides of the figures' drawing beside their places: which figures a
  // field of `view` with its corner at (cam_x, cam_y) shows (in the players' order), their
  // labels spread apart as entries spreads them.
  std::vector<bool> spread_shown(std::int64_t cam_x, std::int64_t cam_y, std::pair<int, int> view);
  // Where the stall plates of the sellers a field of `view` with its corner at (cam_x,
  // cam_y) shows stand, in map pixels, as draw puts them: the NPCs' names keep clear of them.
  std::vector<npc::ScreenRect> plates_on_map(std::int64_t cam_x, std::int64_t cam_y,
                                             std::pair<int, int> view) const;

  assets::loader::AssetStore& assets;
  LeaderFlag flag;
  CombatMark mark;
  // In first-arrival order: the hit tests' ties and the draw entries follow it.
  std::vector<std::pair<std::int64_t, std::shared_ptr<RemotePlayer>>> players;
  int crowd = CROWD_DEFAULT;
  // Boxes on the map (map pixels) that the others' names and their pets' keep clear of,
  // whatever stands nearer the top: the own character's label and its pet's, which keep
  // their places, the NPCs' names as they are spread, and the HUD's plates over the field.
  std::vector<npc::ScreenRect> kept_clear;
  // The interface's pieces that stand over the field while it is drawn (the notice box, the
  // ticker's lettering: surface pixels): a stall's plate under one is neither drawn nor
  // clicked, as the NPCs' names under them are not drawn.
  std::vector<SDL_Rect> covered;
  std::int64_t _version = -1;
  std::set<std::int64_t> _unbuildable;
  std::size_t _fallbacks = 0;  // players drawn with the fallback figure since the zone loaded
  std::size_t _warm_turn = 0;
  DecodeGate decodes;

 private:
  void warm_pets();
  void spread_labels(const std::vector<std::shared_ptr<RemotePlayer>>& shown);
  static bool in_view(const RemotePlayer& p, std::int64_t cam_x, std::int64_t cam_y,
                      std::optional<std::pair<int, int>> view);
  std::vector<RemotePlayer*> nearest_first() const;

  std::shared_ptr<ui::Font> font_;
  Clock clock_;
};

}  // namespace ks2::client::world::players
