// The world screen's bank teller flow: the app's session, the window manager and the
// notice box behind it.
#include "client/world/bank.h"

#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/shell/services.h"

namespace ks2::client::screens::world {

void WorldScreen::_make_bank_flow() {
  bank_flow = std::make_unique<cw::bank::BankFlow>(
      cw::bank::BankWorld{[this]() -> net::Session* { return app->session ? app->session->real() : nullptr; },
                          [this]() -> ui::WindowManager* { return windows.get(); },
                          [this](std::string_view line) { toast_.show(line); }});
}

}  // namespace ks2::client::screens::world
