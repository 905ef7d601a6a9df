// The account forms that lie over the login screen: the panel every form shares
// (PanelForm: declared fields and buttons, typed values and focus, geometry, keys,
// clicks, drawing and the two checks before anything is sent) and the three forms built
// on it: registration, e-mail verification and the two-stage password reset.
//
// A form is modal: while one is open the login screen hands it every input event and
// draws it over itself (under the notice box). Everything a form tells the player goes
// through the login screen's notice box. A form sends one request of the account family
// through the session and never waits for the answer; the login screen reads the answers
// and drives the steps between the forms. Main thread only.
#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/gfx/surface.h"
#include "client/screens/front.h"
#include "client/shell/events.h"
#include "client/ui/fonts.h"
#include "core/seam.h"
#include "rules/account/wire.h"

namespace ks2::client::net::session {
class Session;
}

namespace ks2::client::screens::login {

using front::Rect;

class LoginScreen;

// ---- Geometry and colours -----------------------------------------------------------------

inline constexpr int FORM_W = 380;
inline constexpr int FORM_ROW0 = 44;
inline constexpr int FORM_STEP = 34;
inline constexpr int FORM_FIELD_X = 150;
inline constexpr int FORM_FIELD_W = 206;
inline constexpr int FORM_FIELD_H = 22;
inline constexpr int FORM_LABEL_X = 22;
// Opaque: the login screen's captions and fields never show through a form.
inline constexpr gfx::Rgba FORM_FILL{8, 12, 48, 255};
inline constexpr gfx::Rgba FORM_RIM{58, 66, 128, 255};
inline constexpr gfx::Rgba FORM_FIELD_FILL{18, 26, 72, 255};
inline constexpr gfx::Rgba GOLD{232, 196, 116, 255};
inline constexpr gfx::Rgba WHITE{238, 236, 228, 255};

// ---- Lines --------------------------------------------------------------------------------

inline constexpr std::string_view EMPTY_LINE = "Please fill in every field.";
inline constexpr std::string_view NOT_CONNECTED_LINE = "Not connected to the server.";
// The session is busy with a log-in: the connection stands, so "not connected" would be false.
inline constexpr std::string_view BUSY_LINE = "Please wait: a log-in is under way.";
inline constexpr std::string_view MISMATCH_LINE = "The passwords do not match.";

// The most characters typed into a field that holds an account name, and into a
// password field of the forms.
inline constexpr int ACCOUNT_LIMIT = 16;
inline constexpr int PASSWORD_LIMIT = 32;
// The most characters typed into an e-mail code's field: the server's codes' digits.
inline constexpr int EMAIL_CODE_LIMIT = rules::account::EMAIL_CODE_DIGITS;

// Appends what a key typed to `field` when it is printable (no character in the Unicode
// categories Other or Separator, the plain space excepted; no white space at all unless
// `spaces`) and the field holds fewer than `limit` characters. Text of several characters
// (an input method, a paste) is cut to what still fits. Answers whether anything was added.
bool append_typed(std::string& field, std::string_view typed, std::size_t limit, bool spaces);

// ---- The panel ------------------------------------------------------------------------------

struct FieldRow {
  std::string key;
  std::string label;
  int limit = 0;
  bool masked = false;
};

struct ButtonRow {
  std::string name;
  std::string label;
};

class PanelForm {
 public:
  // `title`, `fields` and `buttons` are the form's own design `TITLE`, `FIELDS` and
  // `BUTTONS`; the current rows start as copies of them.
  PanelForm(LoginScreen& screen, std::string title, std::vector<FieldRow> fields,
            std::vector<ButtonRow> buttons);
  virtual ~PanelForm() = default;
  PanelForm(const PanelForm&) = delete;
  PanelForm& operator=(const PanelForm&) = delete;

  // The panel, worked out from the current fields on every call.
  Rect rect() const;
  Rect _field_rect(std::size_t i) const;
  std::vector<std::string> _button_names() const;
  // The label of the button called `name`; empty for a name the form has no button of.
  KS2_BY_DESIGN std::string _button_label(std::string_view name) const;
  // Nothing for a name the form has no button of.
  std::optional<Rect> _button_rect(std::string_view name) const;

  void handle_event(const Event& event);
  void _on_key(const Event& event);
  // "cancel" closes; any other name submits.
  virtual void on_button(std::string_view name);
  virtual void submit() = 0;
  // Asks the login screen to close this form (the form is dropped with what was typed).
  void close();

  // The application's session as it is now (nothing when the shell holds a stand-in).
  net::session::Session* _sess() const;
  // True when the session can take an account request; otherwise shows why and gives false.
  bool _connected();
  // True when every field holds text; otherwise shows EMPTY_LINE and gives false.
  bool _all_filled();

  void draw(SDL_Surface* target);

  LoginScreen& screen;
  std::shared_ptr<ui::MixedFont> font;
  std::string title;
  std::vector<FieldRow> fields;
  std::vector<ButtonRow> buttons;
  std::map<std::string, std::string> values;
  std::optional<std::string> focus;
  std::optional<std::string> hover;

 protected:
  // Empty values for the current fields and the focus on the first.
  void reset_values();
  std::optional<std::size_t> focus_index() const;
};

// ---- The three forms --------------------------------------------------------------------------

class RegisterForm final : public PanelForm {
 public:
  explicit RegisterForm(LoginScreen& screen);
  void submit() override;
};

class VerifyForm final : public PanelForm {
 public:
  VerifyForm(LoginScreen& screen, std::string account);
  void submit() override;
  void on_button(std::string_view name) override;

  std::string account;
};

class ResetForm final : public PanelForm {
 public:
  explicit ResetForm(LoginScreen& screen);
  void submit() override;
  // Stage 0 to stage 1 once the server has answered the code request; once only.
  void advance();

  int stage = 0;
};

}  // namespace ks2::client::screens::login
