// What the session asks of the language layer, installed at start-up: the translation of
// the server's own System lines, of table texts and of names that come without an id.
// Until one is installed its text passes through unchanged. Readers are installed on the
// main thread before the first session is built.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "client/net/session/mirror.h"
#include "client/net/session/state.h"
#include "core/bytes.h"
#include "core/json.h"

namespace ks2::client::net::session {

struct Readers {
  // The current language's text of a System line the server wrote (the line itself
  // until the language layer installs its translation of drawn lines).
  std::function<std::string(std::string_view)> ui;
  // The current language's line of a table's text: (source, string id, English) -> the
  // line for the id, else for the English, else the English (the English itself until
  // the language layer installs its lookup).
  std::function<std::string(std::string_view, std::string_view, std::string_view)> text;
  // A name that came over the wire without an id (a monster's, a pet's) in the current
  // language: (table, English name) -> the name to show (the name itself until the
  // language layer installs its lookup).
  std::function<std::string(std::string_view, std::string_view)> named;
};

// The installed readers; a reader left empty is not installed.
Readers& readers();

}  // namespace ks2::client::net::session
