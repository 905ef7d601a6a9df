// What the shop window tests (buy, sell, vendor, stall) stand on: stand-in art, an
// application with effect audio, an offline session (or one connected to the scripted
// TLS server through a RequestRecorder), a window manager over it, and the points of the
// bag grid and the plate's boxes.
//
//   struct VendorTest : ::testing::Test, test::ShopRig { VendorTest() : ShopRig(true) {} };
//   auto& w = open<VendorWindow>("vendor");
//   click_at(*wm, cell(w, 3));
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/npc_window.h"
#include "client/ui/panels/bag/grid.h"
#include "tests/support/item_rules_fake.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/storage_art.h"
#include "tests/support/window_art.h"

namespace ks2::test {

struct ShopRig {
  // `storage`: the storage and shop-plate art over the window art (the vendor and stall
  // windows draw its frame 41 and the Vendor button).
  explicit ShopRig(bool storage = false) {
    write_window_art(art);
    if (storage) write_storage_art(art);
    app = make_kit_app(rig, art);
    use(offline.s);
  }
  // Builds the manager over `s`.
  void use(client::net::Session& s) {
    session = &s;
    rig.probe->session->real_session = &s;
    wm = std::make_unique<client::ui::WindowManager>(*app, client::ui::Character{});
  }
  // A session at the scripted server that keeps the next `frames` requests; the manager
  // is built over it.
  RequestRecorder& record(std::size_t frames) {
    recorder = std::make_unique<RequestRecorder>(frames);
    if (recorder->ready()) use(recorder->session());
    return *recorder;
  }
  // Opens `key` (and, for an NPC window, tells it `service`); the sounds so far are
  // forgotten.
  template <class T>
  T& open(std::string_view key) {
    wm->open(key);
    auto& w = dynamic_cast<T&>(*wm->get(key));
    played().clear();
    return w;
  }
  template <class T>
  T& open(std::string_view key, const client::ui::NpcService& service) {
    auto& w = open<T>(key);
    w.open_for(service);
    played().clear();
    return w;
  }
  client::Point cell(const client::ui::Window& w, int i) const {
    const client::ui::Rect r = client::ui::panels::bag::slot_rect(i);
    return {w.rect.x + r.x + 5, w.rect.y + r.y + 5};
  }
  client::Point box(const client::ui::Window& w, client::ui::Rect lower) const {
    const client::ui::Rect r = client::ui::panels::bag::low(lower);
    return {w.rect.x + r.x + 5, w.rect.y + r.y + 5};
  }
  std::vector<std::string>& played() { return effect_audio(*app).played; }

  FakeItemRules items;
  KitArt art;
  ShellRig rig;
  std::unique_ptr<client::App> app;
  OfflineSession offline;
  std::unique_ptr<RequestRecorder> recorder;
  client::net::Session* session = nullptr;
  std::unique_ptr<client::ui::WindowManager> wm;
};

}  // namespace ks2::test
