// What the session asks of modules that are built elsewhere, each behind one hook that
// the owning module registers at start-up:
//   - the current language code (the language layer); "en" until one is registered;
//   - the developer-account list (the account rules' gm.is_gm_account); nobody is on it
//     until one is registered.
// Hooks are set on the main thread before the first session is built.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ks2::client::net::session {

// The current language code, sent with every log-in and used to name the overlay files
// offered for sync.
std::string language();
void set_language_source(std::function<std::string()> source);

// True when the account name is on the developer-account list.
bool is_gm_account(std::string_view name);
void set_gm_list(std::function<bool(std::string_view)> check);

}  // namespace ks2::client::net::session
