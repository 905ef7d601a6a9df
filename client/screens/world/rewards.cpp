// The world screen's feedback on what the server did: the gold line, the system-message
// box, and the end of a fight in the world with its revive (quest payouts are the rewards
// desk's).
//
// Nothing is predicted: every line answers a push. Main thread only.
#include <algorithm>
#include <cctype>
#include <string>

#include "client/assets/audio.h"
#include "client/net/session.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/text.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.world");
  return l;
}

constexpr int TOOLBAR_H = 65;

}  // namespace

HealMaker& heal_maker() {
  static HealMaker maker;
  return maker;
}

void WorldScreen::obtained_gold(std::int64_t amount) {
  msg_gold(amount);
}

// ---- The system-message box -----------------------------------------------------------------

Rect WorldScreen::_sysmsg_rect() const {
  const int n = static_cast<int>(std::min<std::size_t>(sysmsgs.size(), SYSMSG_LINES));
  const int height = n * SYSMSG_PITCH + 2 * SYSMSG_PAD_Y;
  const int bottom = VIEW_H - TOOLBAR_H - SYSMSG_GAP;
  const int left = VIEW_W - SYSMSG_W - 8;
  return {left, bottom - height, SYSMSG_W, height};
}

void WorldScreen::_draw_sysmsgs(SDL_Surface* surface) {
  if (sysmsgs.empty() || !surface) return;
  const Rect r = _sysmsg_rect();
  gfx::Surface box = gfx::make_surface({r[2], r[3]}, true);
  gfx::fill(box.get(), SYSMSG_BG);
  for (int x = 0; x < r[2]; ++x) {
    gfx::set_pixel(box.get(), x, 0, SYSMSG_EDGE);
    gfx::set_pixel(box.get(), x, r[3] - 1, SYSMSG_EDGE);
  }
  for (int y = 0; y < r[3]; ++y) {
    gfx::set_pixel(box.get(), 0, y, SYSMSG_EDGE);
    gfx::set_pixel(box.get(), r[2] - 1, y, SYSMSG_EDGE);
  }
  gfx::blit_blend(box.get(), surface, r[0], r[1]);
  SDL_Rect saved;
  SDL_GetClipRect(surface, &saved);
  SDL_Rect clip{r[0] + SYSMSG_PAD_X / 2, r[1], r[2] - SYSMSG_PAD_X, r[3]};
  SDL_Rect narrowed;
  if (!SDL_IntersectRect(&clip, &saved, &narrowed)) return;
  SDL_SetClipRect(surface, &narrowed);
  int y = r[1] + SYSMSG_PAD_Y;
  const int right = r[0] + r[2] - SYSMSG_PAD_X;
  for (const auto& line : sysmsgs) {
    SDL_Rect at{right - line->w, y, line->w, line->h};
    SDL_BlitSurface(line.get(), nullptr, surface, &at);
    y += SYSMSG_PITCH;
  }
  SDL_SetClipRect(surface, &saved);
}

// ---- The end of a fight ----------------------------------------------------------------------

void WorldScreen::_finish_battle() {
  const std::optional<net::session::FightEnd> end = battle ? battle->end_record() : std::nullopt;
  const std::vector<std::string> captured = battle ? battle->captured() : std::vector<std::string>{};
  battle.reset();
  link->release_spoils();
  if (auto* audio = app->audio ? app->audio->layer() : nullptr) {
    const auto track = _zone_music();
    audio->play_music(track ? std::optional<std::string_view>(*track) : std::nullopt);
  }
  for (const auto& name : captured) msg_capture(name);
  const std::int64_t mode = end ? end->mode : 0;
  if (end && mode == cw::battle::END_VICTORY) {
    if (end->gold != 0) obtained_gold(end->gold);
    msg_exp(end->exp);
    if (end->talent != 0) system_message("Gained " + std::to_string(end->talent) + " Talent!");
    if (end->levels != 0) msg_level(end->level);
    if (end->pet && end->pet->exp != 0) {
      msg_pet_exp(end->pet->exp);
      if (end->pet->levels != 0) msg_pet_level(end->pet->level);
    }
  }
  link->request_status();
  if (autopot) autopot->request(*app);
  if (mode == END_DEFEAT) _revive();
  // A scripted fight carries on its NPC's dialogue.
  if (talk && talk->conversation) {
    auto ctx = std::exchange(talk->conversation->_fight_ctx, std::nullopt);
    if (ctx) _carry_on_dialogue(*ctx, mode == cw::battle::END_VICTORY);
  }
  log()->info("the fight is over: back in {}", zone_name);
  if (_pending_fight) {
    auto [start, spectate] = std::move(*_pending_fight);
    _pending_fight.reset();
    _enter_battle(start, spectate);
  }
}

void WorldScreen::_carry_on_dialogue(const client::world::talk::FightContext& ctx, bool won) {
  const auto key_of = [](const std::optional<core::Json>& v) -> std::optional<std::string> {
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_string())
      return v->get<std::string>().empty() ? std::nullopt : std::optional(v->get<std::string>());
    return v->dump();
  };
  auto& conv = *talk->conversation;
  if (won) {
    if (ctx.win_advance_quest && !ctx.win_advance_quest->is_null() && app->quest_log) {
      try {
        app->quest_log->advance(client::world::talk::int_of(core::Json{{"q", *ctx.win_advance_quest}}, "q"),
                                ctx.fight);
      } catch (const std::exception& e) {
        log()->warn("a fight's quest to advance does not read: {} ({})", ctx.win_advance_quest->dump(),
                    e.what());
      }
    }
    if (const auto key = key_of(ctx.win_goto); key && ctx.npc) conv._open_node(ctx.npc, *key);
  } else if (const auto key = key_of(ctx.lose_goto); key && ctx.npc) {
    conv._open_node(ctx.npc, *key);
  }
  talk->sync();
}

void WorldScreen::_revive() {
  _apply_relocation(true);
}

}  // namespace ks2::client::screens::world
