// The world screen's constants and tables: the view, the hotkeys, the input routing's
// states, kinds and stages, the movement figures, the guild-war plate and the notice codes
// with their lines. Part of world.h, which includes it.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/shell/events.h"
#include "core/json.h"
#include "proto/codes.h"
#include "rules/maps/walkmap.h"

namespace ks2::client::world {}  // namespace ks2::client::world

namespace ks2::client::screens::world {

namespace cw = ::ks2::client::world;

// ---- Module constants ----------------------------------------------------------------
inline constexpr int VIEW_W = 800;
inline constexpr int VIEW_H = 600;

// Toolbar actions of Ctrl and Alt letter keys.
struct Hotkey {
  std::int32_t key;
  std::string_view action;
};
inline constexpr std::array<Hotkey, 3> HOTKEYS{{{SDLK_t, "trade"}, {SDLK_g, "give"}, {SDLK_e, "inventory"}}};
inline constexpr std::array<Hotkey, 1> ALT_HOTKEYS{{{SDLK_t, "party"}}};

// The toolbar action of a key press: Ctrl (without Alt: AltGr types a character) looks in
// HOTKEYS, the left Alt alone in ALT_HOTKEYS; nothing otherwise. The right Alt is AltGr
// on Linux keyboards, where it types a character, so it never makes a hotkey.
std::optional<std::string_view> _hotkey(const Event& event);

// ---- Input routing ---------------------------------------------------------------------
// Who owns input, decided afresh for every event in this order of precedence.
enum class InputState { Battle, Talk, ClickMode, Dissolve, World };
// The kinds of event the routing tells apart.
enum class InputKind { KeyDown, KeyUp, Text, Motion, ButtonDown, ButtonUp, Other };
// The consumers an event is offered to, each a stage of the routing.
enum class Stage {
  Editor,         // F12 and the attached developer editor
  FunctionKeys,   // F2, F10, F11
  Pointer,        // remembers where the pointer is (never takes the event)
  BattleChat,     // the chat line during a fight
  Windows,        // the open windows
  WindowKeys,     // keys meant for a window's text field stop here during a fight
  BattleFriends,  // the HUD's battle-friends button
  Battle,         // the battle scene (takes everything that reaches it)
  Talk,           // the NPC talk box (takes everything that reaches it)
  ClickMode,      // the click mode that is on (takes everything that reaches it)
  Chat,           // the chat line
  WorldKeys,      // Tab, the hotkeys, Escape
  Release,        // a left release ends hold-to-walk (never takes the event)
  Hud,
  Whisper,  // a right click on another player
  Field,    // a left click on the world
};
InputKind input_kind(const Event& event);
// The stages an event of `kind` meets in `state`, in order; routing stops at the first
// that takes it (or at the end of the list).
const std::vector<Stage>& route(InputState state, InputKind kind);

// A party member's place in line behind its leader: its 0-based position in the member
// list, at least 1 (its formation point is MEMBER_GAP times that far back along the
// leader's path), wherever the leader is listed: with the leader third, the first two
// members both stand one gap back. Nothing for the leader or a stranger. The member's
// own follow rule (follow.cpp) counts its place with this too, so every screen agrees.
std::optional<int> formation_slot(const std::vector<std::int64_t>& ids, std::int64_t leader,
                                  std::int64_t member);

// ---- Drawing the player and the guild-war line -----------------------------------------
// Pixels a talk box keeps between itself and what it keeps in sight (the system messages,
// an ask's own name).
inline constexpr int BOX_CLEAR_GAP = 4;
inline constexpr int PLAYER_DOT_RADIUS = 10;
inline constexpr gfx::Rgba PLAYER_DOT{255, 60, 60, 255};
// The battleground, the only map where the war's team marks and line show.
inline constexpr std::string_view WAR_MAP_STEM = "Map250";
inline constexpr int WAR_PLATE_TOP = 6;
inline constexpr int WAR_PLATE_H = 20;
inline constexpr int WAR_PLATE_PAD = 16;
inline constexpr std::uint8_t WAR_PLATE_ALPHA = 150;
// The clock part of the war line: two blanks, the phase's words, one blank and m:ss of
// the seconds left (never below 0); "  The round is over" outside the two phases.
std::string war_clock(std::int64_t phase, std::int64_t left);

inline constexpr std::string_view NOT_WHILE_SHOP = "Not while minding a shop.";

inline constexpr double MOVE_TICK = 0.03;  // seconds per movement tick
inline constexpr double MOVE_STEP = 6.25;  // map pixels a walker covers in one tick
inline constexpr double ARRIVE_EPS = 3.0;  // a waypoint this close counts as reached
inline constexpr double GM_NOTICE_SECONDS = 6.0;
inline constexpr double POS_TICK_INTERVAL = 0.2;    // report interval outside a party
inline constexpr double PARTY_TICK_INTERVAL = 0.1;  // report interval in a party
inline constexpr double MEMBER_GAP = 40.0;
inline constexpr double STUCK_SLACK = 24.0;
inline constexpr double STUCK_SECONDS = 1.0;
inline constexpr double FOLLOW_CATCH_UP = 1.35;
inline constexpr double FORMATION_TRUST = 200.0;
inline constexpr double LOC_SAVE_INTERVAL = 5.0;
inline constexpr std::pair<double, double> DEFAULT_SPAWN{900.0, 950.0};

// While the field is at rest (nothing walks; figures only turn their frames on the
// ticks), the ticks are stepped REST_TICKS at a time: the screen asks to be woken
// TURN_LATE after the first of them is due, and that wake steps the others with it, the
// last due within TURN_EARLY. One wake shows the figures' turns of all of them, none more
// than (REST_TICKS - 1) / 2 ticks late or early: half a tick for a pair.
inline constexpr int REST_TICKS = 2;
inline constexpr double TURN_LATE = (REST_TICKS - 1) * MOVE_TICK / 2;
inline constexpr double TURN_EARLY = TURN_LATE + 1.0 / 240.0;
static_assert(REST_TICKS >= 2 && TURN_LATE < TURN_EARLY && TURN_LATE <= MOVE_TICK);
// While the field is at rest, what keeps time of its own (the stands of the player's
// figure and of the other players, the HUD's timers, the notice box) is shown on a wake
// at most STAND_LATE after it is due, with everything else due by then: standing figures
// of their own phases then share wakes instead of each waking the screen, and while the
// field turns on every group of ticks they ride on its wakes.
inline constexpr double STAND_LATE = REST_TICKS * MOVE_TICK;

// The most movement ticks one frame runs. A frame after a stall (a long zone load, the
// window dragged, the process paused) would otherwise run hundreds of ticks at once;
// past the cap the rest of the frame's time is dropped.
inline constexpr int MAX_TICKS_PER_FRAME = 8;
// A slide along a wall shorter than this (map pixels) counts as blocked, so the walker
// never walks on the spot.
inline constexpr double MIN_SLIDE = 0.01;
// The character stays this far inside every edge of the map.
inline constexpr double EDGE = 8.0;
// What one click may search on the main thread; a search that needs more goes to the
// zone's path worker, and its path is taken on a later frame.
inline constexpr rules::walkmap::SearchLimits CLICK_SEARCH = rules::walkmap::FRAME_SEARCH;
// The walk-grid cell assumed by the coordinate readout in a zone without a walk grid.
inline constexpr int DEFAULT_CELL_W = 16;
inline constexpr int DEFAULT_CELL_H = 8;

// ---- Message tables --------------------------------------------------------------------
// Trade notice codes (the session's).
inline constexpr int TRADE_GIVEN = 1, TRADE_RECEIVED = 2, TRADE_SENT = 4, TRADE_REFUSED = 5, TRADE_OPENED = 6,
                     TRADE_DONE = 7, TRADE_CANCELLED = 8, TRADE_BUSY = 9, TRADE_IN_PARTY = 10,
                     TRADE_TRADING = 11, TRADE_NOT_HERE = 12, TRADE_NO_ROOM = 13, TRADE_BAD_OFFER = 14,
                     TRADE_NOT_LOCKED = 15, TRADE_NOT_QUEST_ITEM = 16, TRADE_BLOCKED = 17,
                     TRADE_PET_LOCKED = 18, TRADE_PETS_FULL = 19, TRADE_VENDING = 20;
// Party notice codes and the reasons of a refused hand-over (the protocol's).
inline constexpr int NOTICE_APPLIED = proto::NOTICE_APPLIED, NOTICE_REFUSED = proto::NOTICE_REFUSED,
                     NOTICE_KICKED = proto::NOTICE_KICKED, NOTICE_DISBANDED = proto::NOTICE_DISBANDED,
                     NOTICE_FULL = proto::NOTICE_FULL, NOTICE_BUSY = proto::NOTICE_BUSY,
                     NOTICE_JOINED = proto::NOTICE_JOINED, NOTICE_NOT_LEADER = proto::NOTICE_NOT_LEADER,
                     NOTICE_IN_PARTY = proto::NOTICE_IN_PARTY, NOTICE_ESCAPED = proto::NOTICE_ESCAPED,
                     NOTICE_FELL = proto::NOTICE_FELL, NOTICE_PET_STAYS = proto::NOTICE_PET_STAYS,
                     NOTICE_PET_LEADER = proto::NOTICE_PET_LEADER, NOTICE_VENDING = proto::NOTICE_VENDING,
                     NOTICE_JAILED = proto::NOTICE_JAILED, NOTICE_NOT_GUILD = proto::NOTICE_NOT_GUILD,
                     NOTICE_NEW_LEADER = proto::NOTICE_NEW_LEADER,
                     NOTICE_NO_TRANSFER = proto::NOTICE_NO_TRANSFER;
inline constexpr int TRANSFER_TRADING = proto::TRANSFER_TRADING, TRANSFER_SURVIVAL = proto::TRANSFER_SURVIVAL,
                     TRANSFER_AWAY = proto::TRANSFER_AWAY;

// A drawing surface's rectangle (x, y, width, height).
using Rect = std::array<int, 4>;

// The three results of the player's movement tick.
enum class Step { Stood, Moved, ZoneExit };

// The first zone cannot be shown: the line the world shows over its black field.
std::string no_zone_line(const std::string& zone_name, const std::string& why);

// A check box of the Settings window as saved in the settings map's "flags"; `fallback`
// for a missing map, a missing or empty "flags" entry, or a missing key.
bool settings_flag(const core::Json& settings, const char* name, bool fallback);

}  // namespace ks2::client::screens::world
