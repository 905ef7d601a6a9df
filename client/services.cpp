#include "client/shell/services.h"

#include <fmt/format.h>

#include <algorithm>

#include "client/assets/audio.h"
#include "client/assets/loader.h"
#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/screens/char_select.h"
#include "client/screens/effects.h"
#include "client/screens/gamecursor.h"
#include "client/screens/info.h"
#include "client/screens/intro.h"
#include "client/screens/login.h"
#include "client/screens/menu.h"
#include "client/screens/server.h"
#include "client/screens/world/world.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/emoticons/frames.h"
#include "client/ui/text.h"
#include "client/ui/toast.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/preloader.h"
#include "client/world/quests/service.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::client {

namespace {

// ---- The services, each over the module that provides it -------------------------------

// The session of the connection: the shell hands it the transport's frames and reads
// its state; screens reach the session itself through real().
class SessionService final : public SessionApi {
 public:
  explicit SessionService(net::QKClient& client) : session_(client) {}
  SessionState state() const override { return session_.state; }
  void set_state(SessionState state) override { session_.state = state; }
  const std::string& status() const override { return session_.status; }
  void set_status(std::string status) override { session_.status = std::move(status); }
  void start() override { session_.start(); }
  void update(std::vector<net::QKFrame> frames) override { session_.update(frames); }
  bool reborn_done() const override { return session_.reborn_done; }
  void request_char_list() override { session_.request_char_list(); }
  net::session::ChatState* chat() override { return &session_; }
  net::Session* real() override { return &session_; }

 private:
  net::Session session_;
};

// The audio layer: music by screen and zone, interface sounds, ambient loops.
class AudioService final : public AudioApi {
 public:
  void apply_settings(const core::Json& values) override { audio_.apply_settings(values); }
  void set_focused(bool on) override { audio_.set_focused(on); }
  void screen_changed(const screens::Screen& screen) override {
    audio_.screen_changed(class_name(screen.kind()));
  }
  void play_effect(std::string_view name) override { audio_.play_effect(name); }
  std::optional<std::pair<int, int>> output_format() const override { return audio_.output_format(); }
  void play_intro(core::ByteView pcm) override { audio_.play_intro(pcm); }
  void stop_intro() override { audio_.stop_intro(); }
  audio::Audio* layer() override { return &audio_; }
  std::string figures() override {
    return fmt::format("sounds: {} (+{} of sheets); ", audio_.cached_sounds(), audio_.cached_sheet_sounds());
  }

 private:
  // The audio layer picks its music by the name of the screen's class.
  static std::string_view class_name(screens::ScreenKind kind) {
    switch (kind) {
      case screens::ScreenKind::Intro:
        return "IntroScreen";
      case screens::ScreenKind::Menu:
        return "MenuScreen";
      case screens::ScreenKind::Info:
        return "InfoScreen";
      case screens::ScreenKind::Server:
        return "ServerScreen";
      case screens::ScreenKind::Login:
        return "LoginScreen";
      case screens::ScreenKind::CharSelect:
        return "CharSelectScreen";
      case screens::ScreenKind::World:
        return "WorldScreen";
      case screens::ScreenKind::Other:
        break;
    }
    return "Screen";
  }

  audio::Audio audio_;
};

// The cache of decoded sheets, frames and cursors over the art root.
class StoreService final : public AssetStoreApi {
 public:
  assets::loader::AssetStore* store() override { return &store_; }
  void next_round() override {
    store_.next_round();
    ui::emoticons::next_round();  // the faces' frames are art of their own sheet
  }
  std::string figures() override {
    constexpr double MIB = 1024.0 * 1024.0;
    const auto [lines, line_bytes] = ui::text::render_cache_held();
    std::string out = fmt::format(
        "frames: {} ({:.1f} MiB of {:.0f}), {} sheets ({:.1f} MiB), {} anchors, {} cursors; text lines: {} "
        "({:.1f} MiB), {} fonts",
        store_.surface_count(), static_cast<double>(store_.frame_bytes()) / MIB,
        static_cast<double>(store_.frame_budget) / MIB, store_.sheet_count(),
        static_cast<double>(store_.sheet_bytes()) / MIB, store_.anchor_count(), store_.cursor_count(), lines,
        static_cast<double>(line_bytes) / MIB, ui::text::fonts_held());
    // The sheets whose frames hold the most: "; largest frames: rel 1.2 MiB, ...".
    const char* sep = "; largest frames: ";
    for (const auto& [rel, bytes] : store_.largest_sheets(5)) {
      out += fmt::format("{}{} {:.1f} MiB", sep, rel, static_cast<double>(bytes) / MIB);
      sep = ", ";
    }
    return out;
  }

 private:
  assets::loader::AssetStore store_;
};

// The notice box as the shell shows it: the held line in its ink, on the box's panel.
class ToastNoticeBox final : public NoticeBoxApi {
 public:
  void show(const std::string& line, std::optional<double> seconds, gfx::Rgba ink,
            const std::string& align) override {
    box_.show(line, seconds, ink, align);
  }
  void draw(SDL_Surface* surface) override { box_.draw(surface); }

 private:
  ui::Toast box_{false, true};  // opaque over the last frame's names and figures
};

// A build that holds no art has nothing to preload.
class IdlePreloader final : public PreloaderApi {};

// The world with no zone loaded: the field is black, there is no interface, and with no
// position there is nothing to report.
}  // namespace

Services default_services() {
  using screens::ScreenKind;
  Services s;
  s.chat = [](App& app) { return std::make_unique<ui::chatwindow::ChatWindow>(&app); };
  s.assets = [] { return std::make_unique<StoreService>(); };
  s.preloader = [](AssetStoreApi& assets) -> std::unique_ptr<PreloaderApi> {
    if (auto* store = assets.store()) return std::make_unique<world::battle::Preloader>(*store);
    return std::make_unique<IdlePreloader>();
  };
  s.audio = [] { return std::make_unique<AudioService>(); };
  s.session = [](net::QKClient& client) { return std::make_unique<SessionService>(client); };
  s.quest_log = [](App& app) { return std::make_unique<world::quests::QuestLogService>(&app); };
  s.auto_battle = [] { return std::make_unique<world::battle::AutoBattle>(); };
  s.cursor = [](App& app) { return std::make_unique<screens::gamecursor::GameCursor>(app); };
  s.notice_box = [] { return std::make_unique<ToastNoticeBox>(); };
  s.flare = std::make_shared<screens::effects::Flare>();
  s.language.set_flag = [](const std::optional<std::string>& code) {
    i18n::set_flag(code ? std::optional<std::string_view>(*code) : std::nullopt);
  };
  s.language.ensure_picked = [] { i18n::ensure_picked(); };
  s.language.install = [] { i18n::install(); };
  s.screens.intro = [](App& app) { return std::make_shared<screens::intro::IntroScreen>(app); };
  s.screens.menu = [](App& app) { return std::make_shared<screens::menu::MenuScreen>(app); };
  s.screens.info = [](App& app) { return std::make_shared<screens::info::InfoScreen>(app); };
  s.screens.server = [](App& app) { return std::make_shared<screens::server::ServerScreen>(app); };
  s.screens.login = [](App& app) { return std::make_shared<screens::login::LoginScreen>(app); };
  s.screens.char_select = [](App& app) {
    return std::make_shared<screens::charselect::CharSelectScreen>(app);
  };
  s.screens.world = [](App& app, const screens::PlayCharacter& character, const screens::Place& place) {
    return std::make_shared<screens::world::WorldScreen>(app, character, place.zone_name, place.spawn);
  };
  return s;
}

}  // namespace ks2::client
