// Start-up and close-down of the modules that reach one another through hooks: the
// rules library's tables folder, the sheet decoders, the language of the run in the
// text helpers and the session, the content sync's scope, overlays and synced files.
#pragma once

namespace ks2::client::startup {

// Called once by main, after the language of the run is settled and before the
// application object is built.
void connect_modules();

// Called once by main after the application object is gone: lets go of the fonts and the
// text cache, then runs a restart in another language if one was asked for.
void close_modules();

}  // namespace ks2::client::startup
