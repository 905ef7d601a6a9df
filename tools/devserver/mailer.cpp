/*
 * Turns each code message into a text file whose name sorts by time, and finds the latest one
 * again by comparing names. The write side and the read side meet in two shared pieces, name_tail
 * for the file name's ending and CODE_LINE for the line that carries the code, so a change to
 * either must suit both.
 */
#include "tools/devserver/mailer.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "server/auth/rules.h"

namespace ks2::devserver {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

constexpr std::string_view CODE_LINE = "Code: ";

// "-<name>-<purpose>.txt": how a message's file name ends. An account name holds only
// letters, digits and underscores, so it is safe in a file name.
std::string name_tail(std::string_view name, std::string_view purpose) {
  // The leading hyphen keeps accounts apart: a search for bob ends in "-bob-reset.txt", which the
  // file of abob does not match. Lower-casing here is what makes the lookup ignore case.
  return fmt::format("-{}-{}.txt", core::text::lower(name), purpose);
}

std::string message(const server::serve::Context::Mail& m) {
  const bool reset = m.purpose == "reset";
  return fmt::format("To: {}\nAccount: {}\nSubject: Your {} code\n\n{}\nIt is good for {} minutes.\n\n{}{}\n",
                     m.email, m.name, reset ? "password reset" : "verification",
                     reset ? "Enter this code with your new password in the game's password reset form."
                           : "Enter this code in the game to verify your account.",
                     server::auth::CODE_TTL / 60, CODE_LINE, m.code);
}

}  // namespace

std::function<bool(const server::serve::Context::Mail&)> outbox_mailer(const fs::path& state) {
  const fs::path dir = state / std::string(OUTBOX_DIR);
  return [dir](const server::serve::Context::Mail& m) {
    // One counter serves all mailers of the process, so two messages in the same millisecond still
    // get different names.
    static std::atomic<std::uint32_t> seq{0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // Zero padding makes text order the same as time order, which newest_code relies on: 5 ms,
    // count 7, Bob and verify give "0000000000005-000007-bob-verify.txt".
    const fs::path file =
        dir / fmt::format("{:013}-{:06}{}", ms, seq.fetch_add(1) % 1000000, name_tail(m.name, m.purpose));
    try {
      // The codes are the owner's alone, as the rest of the state folder.
      if (!core::make_private_dir(dir).ok)
        throw core::IoError("cannot make the folder " + dir.string(), errno);
      core::write_atomic(file, message(m), {.mode = 0600, .sync = false});
    } catch (const std::exception& e) {
      logger()->error("the {} code of account {} could not be put in the outbox {}: {}", m.purpose, m.name,
                      dir.string(), e.what());
      return false;
    }
    logger()->info("the {} code of account {} is in the outbox: {}", m.purpose, m.name, file.string());
    return true;
  };
}

std::optional<std::string> newest_code(const fs::path& state, std::string_view name,
                                       std::string_view purpose) {
  const fs::path dir = state / std::string(OUTBOX_DIR);
  const std::string tail = name_tail(name, purpose);
  std::error_code ec;
  std::optional<fs::path> newest;
  // With the error code given, a folder that does not exist yet yields an empty range instead of
  // an exception, and the result is nothing.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string file = e.path().filename().string();
    if (!file.ends_with(tail)) continue;
    if (!newest || file > newest->filename().string()) newest = e.path();
  }
  if (!newest) return std::nullopt;
  const std::string text = core::try_read_file(*newest).value_or("");
  // The newline in the pattern ties the match to the start of a line. An unreadable file counts as
  // empty text and ends here too.
  const auto at = text.rfind(std::string("\n") + std::string(CODE_LINE));
  if (at == std::string::npos) return std::nullopt;
  const auto begin = at + 1 + CODE_LINE.size();
  // For "\nCode: 4821\n" found at 0, begin is 7 and the next newline 11, so four characters are
  // taken.
  return std::string(core::text::strip(text.substr(begin, text.find('\n', begin) - begin)));
}

}  // namespace ks2::devserver
