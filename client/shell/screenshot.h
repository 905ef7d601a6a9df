// Screenshots: F8 on its press, or Print Screen on its release, saves the next composed
// frame (before the game cursor is drawn on it) as CAP<epoch>.png, then CAP<epoch>_2.png,
// CAP<epoch>_3.png ... within the same second.
//
// Two clients may take pictures in the same second into the same folder: the name is
// claimed by creating the file exclusively (O_EXCL), so no two pictures ever share one,
// and the picture is written over the claimed name atomically.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "client/shell/events.h"
#include "core/seam.h"

namespace ks2::client {
class SessionApi;
}

namespace ks2::client::screenshot {

namespace fs = std::filesystem;

inline constexpr std::string_view FOLDER = "screenshots";
inline constexpr std::string_view PREFIX = "CAP";
// The chat line: this text and the saved file's full path.
inline constexpr std::string_view LINE = "Save pictures:";
// The most names tried in one second before giving up.
inline constexpr int MAX_TRIES = 100000;

// True for the release of Print Screen and the press of F8.
bool is_key(const Event& event);

// <Pictures>/Kestrun II Thessil in a player build; <tree>/screenshots in a development run.
fs::path directory();

// The first of CAP<s>.png, CAP<s>_2.png, CAP<s>_3.png ... in the folder (directory() when
// not given) that does not exist, s being the whole seconds of `now` (the current time
// when not given). Nothing is created; a save claims its name with claim_path instead.
KS2_BY_DESIGN fs::path next_path(const std::optional<fs::path>& folder = std::nullopt,
                                 std::optional<double> now = std::nullopt);

// The first of CAP<s>.png, CAP<s>_2.png, CAP<s>_3.png ... in `folder` that this call
// creates (empty, exclusively), s being the whole seconds of `now`. Throws core::IoError
// when the folder cannot be written.
fs::path claim_path(const fs::path& folder, double now);

// Saves `surface` as a PNG under a claimed name (making the folder and those above it),
// adds the line "Save pictures:<path>" on the client's "Message" channel to the session's
// chat when it keeps one, and answers the path. When the picture cannot be saved the
// warning "screenshot not saved" goes to the log, nothing is added and nothing is answered.
std::optional<fs::path> take(SDL_Surface* surface, SessionApi* session = nullptr,
                             const std::optional<fs::path>& folder = std::nullopt);

// Saves `surface` as a PNG at `file` (atomically, making its folder); false, with a warning
// in the log, when it cannot be saved.
bool save_as(SDL_Surface* surface, const fs::path& file);

}  // namespace ks2::client::screenshot
