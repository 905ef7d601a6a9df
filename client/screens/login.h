// The login screen: an account name and a password, or the saved log-in token of the
// account, between the server selection and the character selection.
//
// Three roads lead to a log-in: the account and password given on the command line, the
// saved token of the account in the field ("Remember me" on an earlier visit), and the
// typed account and password. A log-in asked for before the session can take one is held
// and goes out on the first frame it can. Each frame the screen reads the session's
// account answers once (refusal, registration, verification, resend, reset request,
// reset) and turns each into a notice or a step of the account forms; once a log-in it
// sent is accepted and the session moves on to the character list, it asks the shell
// for the character selection.
//
// A saved token always travels with the account it was saved for: the (account, token)
// pair is taken together, a held token is dropped when the account field is edited, and
// so a refused token is only ever forgotten for its own account.
//
// The screen never touches the connection: it calls the session's account operations
// and reads its answer fields. Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/screens/effects.h"
#include "client/screens/front.h"
#include "client/screens/login_forms.h"
#include "client/shell/events.h"
#include "client/shell/screen.h"
#include "client/ui/fonts.h"
#include "client/ui/toast.h"

namespace ks2::client::screens::login {

// ---- Art ------------------------------------------------------------------------------------

inline constexpr std::string_view BG_LOGIN = "system/c1meu008.jpg";
inline constexpr std::string_view UI_SHEET = "system/c1meu008.MDA";
inline constexpr int F_QUIT = 0;
inline constexpr int F_NEXT = 1;
inline constexpr int F_FINDPW_N = 2;
inline constexpr int F_FINDPW_H = 3;
inline constexpr int F_REGISTER_N = 5;
inline constexpr int F_REGISTER_H = 6;

struct ButtonArt {
  std::string_view name;
  int rest;
  std::optional<int> glow;  // the first of two glow frames
  Point centre;
};
// In the order the buttons are drawn.
inline constexpr std::array<ButtonArt, 4> BTN_FRAMES{{
    {"next", F_NEXT, std::nullopt, {726, 544}},
    {"register", F_REGISTER_N, F_REGISTER_H, {104, 500}},
    {"findpw", F_FINDPW_N, F_FINDPW_H, {104, 544}},
    {"quit", F_QUIT, std::nullopt, {726, 500}},
}};
// The hit-test order.
inline constexpr std::array<std::string_view, 4> BTN_ORDER{"quit", "next", "register", "findpw"};
// The centre of a button's art (nothing for an unknown name). The design's BTN_CENTERS
// table is BTN_ORDER for its key order and each BTN_FRAMES row's `centre`, read here.
std::optional<Point> btn_center(std::string_view name);

// ---- Layout and look ---------------------------------------------------------------------------

inline constexpr Rect ACCOUNT_RECT{329, 210, 133, 22};
inline constexpr Rect PASSWORD_RECT{329, 270, 133, 22};
inline constexpr Rect REMEMBER_BOX{331, 296, 13, 13};
// The tick box's click area: the box grown by 120 in width and 8 in height about its centre.
inline constexpr Rect REMEMBER_AREA{271, 292, 133, 21};
inline constexpr double HOVER_POP = 1.08;
inline constexpr double PRESS_SINK = 0.06;
inline constexpr double PULSE_RATE = 3.4;
inline constexpr int BRIGHTEN = 38;
inline constexpr gfx::Rgba ERR{210, 120, 120, 255};
inline constexpr gfx::Rgba BG_FILL{8, 16, 40, 255};
inline constexpr std::string_view SAVED_MASK = "xxxxxxxx";

// ---- Flow ----------------------------------------------------------------------------------------

// The account field's typing limit, and the cut of a name taken over from a registration.
inline constexpr int MAX_FIELD = ACCOUNT_LIMIT;
// The password field's typing limit: what registration and reset let a player set.
inline constexpr int PASSWORD_FIELD_MAX = PASSWORD_LIMIT;
inline constexpr double HOVER_SPEED = 14.0;
inline constexpr double PRESS_SPEED = 26.0;
inline constexpr gfx::Rgba BOX_INK{250, 226, 96, 255};
inline constexpr std::string_view CREATED_LINE = "Account created. Enter the code we emailed you.";
inline constexpr std::string_view VERIFIED_LINE = "Email verified! You can log in now.";
inline constexpr std::string_view RESENT_LINE = "A new code is on its way to your email.";
inline constexpr std::string_view RESET_SENT_LINE = "If that account exists, a reset code is on its way.";
inline constexpr std::string_view RESET_DONE_LINE = "Password changed. Log in with your new password.";
inline constexpr std::string_view REGISTER_REFUSED_LINE = "Registration refused.";
inline constexpr std::string_view VERIFY_FAILED_LINE = "Verification failed.";
inline constexpr std::string_view RESET_FAILED_LINE = "Reset failed.";
inline constexpr std::string_view EMPTY_ACCOUNT_LINE = "enter an account name";
inline constexpr std::string_view REMEMBER_LABEL = "Remember me";

class LoginScreen : public Screen {
 public:
  using Screen::Screen;

  ScreenKind kind() const override { return ScreenKind::Login; }
  void on_enter() override;
  void update(double dt) override;
  void handle_event(const Event& event) override;
  void draw(SDL_Surface* surface) override;

  // ---- Flow
  // Shows `line` in the notice box until a press hides it or another notice replaces it.
  void notice(std::string_view line);
  void open_form(std::shared_ptr<PanelForm> form);
  void close_form();
  void _submit();
  // Logs in with `token`, saved for `account`, now or as soon as the session can.
  void _begin_token_login(std::string account, std::string token);
  void _read_auth_results(net::session::Session& sess);
  // The real session, or nothing while the shell holds a stand-in.
  net::session::Session* _sess() const;

  // ---- Drawing
  gfx::Surface _load_bg(std::string_view rel);
  SDL_Surface* _ui(int index);
  Rect _btn_rect(std::string_view name);
  void _draw_field(SDL_Surface* surface, const Rect& rect, std::string_view text, bool focused, bool masked);
  void _draw_remember(SDL_Surface* surface);
  void _draw_button(SDL_Surface* surface, const ButtonArt& button);
  // The image at `scale` times its size, or nothing (use the image itself) within 0.002 of 1.
  static gfx::Surface _scaled(SDL_Surface* image, double scale);
  // A copy of the image with every pixel's opacity multiplied by a / 255.
  static gfx::Surface _with_alpha(SDL_Surface* image, int a);

  // ---- Input
  std::optional<std::string> _hit_button(Point pos);
  void _on_mouse_down(Point pos);
  void _on_mouse_up(Point pos);
  void _activate(std::string_view name);
  void _on_key(const Event& event);
  // The account field was edited: a saved or held token no longer belongs to it.
  void _account_edited();

  struct Anim {
    double hover = 0.0;
    double press = 0.0;
  };
  // A held token log-in: the account it was saved for travels with it.
  struct HeldToken {
    std::string account;
    std::string token;
  };

  std::shared_ptr<ui::MixedFont> font;
  std::shared_ptr<ui::MixedFont> font_sm;
  std::string account_text;
  std::string password_text;
  std::string focus = "account";
  std::optional<std::string> _pressed;
  bool _submitted = false;
  bool _pending_submit = false;
  std::unique_ptr<ui::Toast> box;
  std::shared_ptr<PanelForm> form;
  bool remember = true;
  bool _saved = false;
  std::optional<HeldToken> _pending_token;
  std::map<std::string, Anim, std::less<>> anim;
  double _pulse = 0.0;
  std::vector<effects::SpriteAnim> acct_stars, acct_glows;
  std::map<std::string, effects::SpriteAnim, std::less<>> btn_star, btn_starglow, btn_glowbar;
  gfx::Surface bg;
};

}  // namespace ks2::client::screens::login
