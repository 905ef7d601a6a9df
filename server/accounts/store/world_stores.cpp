#include "server/accounts/store/world_stores.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <system_error>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/deific/board.h"
#include "rules/guildwar/store.h"
#include "rules/mines/war.h"
#include "rules/pvpboard/board.h"
#include "rules/starorbs/starorbs.h"

namespace ks2::server::accounts {

namespace {

namespace fs = std::filesystem;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// The file the environment's `variable` names, else `file` in the state folder.
fs::path placed(const char* variable, const fs::path& state, std::string_view file) {
  const char* named = std::getenv(variable);
  return named && *named ? fs::path(named) : state / std::string(file);
}

// What is wrong with a store's file as the store reads it (its own parse and checks), or
// the empty text when it reads (or is not there). A file that cannot be read for a moment
// is not damaged: core::IoError goes on to the caller.
std::string fault_of(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const core::IoError&) {
    throw;
  } catch (const core::Error& e) {
    return e.what();
  }
}

}  // namespace

void place_war_stores(const fs::path& state) {
  rules::guildwar::place(state / std::string(WAR_STORE_FILE));
  rules::mines::place_war(state / std::string(MINE_WAR_STORE_FILE));
}

void keep_blessings_in(const fs::path& state, const fs::path& before) {
  const fs::path file = state / BLESSINGS_FILE;
  const fs::path old = before / BLESSINGS_FILE;
  std::error_code ec;
  if (!before.empty() && !fs::exists(file, ec) && fs::exists(old, ec)) {
    try {
      core::write_atomic(file, core::read_file(old));
    } catch (const core::Error& e) {
      logger()->error(
          "the Daily Blessings' store {} could not be carried into {} ({}); it stays in use there",
          old.string(), state.string(), e.what());
      return;
    }
    const fs::path kept(old.string() + std::string(CARRIED_SUFFIX));
    fs::rename(old, kept, ec);
    if (ec) {
      logger()->warn("the Daily Blessings' store {} is carried into {} but could not be renamed aside: {}",
                     old.string(), state.string(), ec.message());
    } else {
      logger()->info("the Daily Blessings' store {} is carried into {} (the old one kept as {})",
                     old.string(), file.string(), kept.string());
    }
  }
  rules::dailyblessing::place_store(file);
}

fs::path pvp_board_path(const fs::path& state) {
  return placed("KS2_PVP_BOARD_PATH", state, PVP_BOARD_FILE);
}

fs::path deific_board_path(const fs::path& state) {
  return placed(std::string(rules::deific::PATH_ENV).c_str(), state, rules::deific::FILE_NAME);
}

void keep_hunt_in(const fs::path& state) {
  const fs::path file = state / STARORBS_FILE;
  const fs::path earlier = state / EARLIER_HUNT_FILE;
  std::error_code ec;
  // A file that cannot be looked at just now is the new one: its store's first read says
  // what is wrong with it.
  if (!fs::exists(file, ec) && !ec && fs::exists(earlier, ec)) {
    logger()->info("the star-orb hunt stays in {}, the file an older server kept it in", earlier.string());
    rules::starorbs::place_store(earlier);
    return;
  }
  rules::starorbs::place_store(file);
}

void check_world_stores(const fs::path& state, bool set_aside) {
  struct Kept {
    fs::path file;
    std::function<std::string()> fault;  // read by the store's own reader
  };
  const fs::path board = pvp_board_path(state);
  const Kept stores[] = {
      {placed("KS2_GUILD_WAR_PATH", state, WAR_STORE_FILE), rules::guildwar::file_fault},
      {placed("KS2_MINE_WAR_PATH", state, MINE_WAR_STORE_FILE), rules::mines::war_file_fault},
      {rules::dailyblessing::store_path(), rules::dailyblessing::store_fault},
      {rules::starorbs::store_path(), rules::starorbs::store_fault},
      {board, [&board] { return rules::pvpboard::Board::file_fault(board); }},
  };
  for (const Kept& kept : stores) {
    const fs::path& file = kept.file;
    const std::string fault = fault_of(kept.fault);
    if (fault.empty()) continue;
    if (set_aside) {
      // Moved aside now: a store read only at its first use would otherwise find it later.
      const fs::path aside = core::aside_path(file);
      std::error_code ec;
      fs::rename(file, aside, ec);
      if (ec)
        throw core::IoError(
            file.string() + " unreadable (" + fault + ") and cannot be set aside: " + ec.message(),
            ec.value());
      logger()->error("{} unreadable: {}; set aside on purpose as {}, its store starts empty", file.string(),
                      fault, aside.filename().string());
      continue;
    }
    logger()->error("{} unreadable: {}; mend or remove it, then start again", file.string(), fault);
    throw core::DecodeError(
        file.string() + " unreadable: " + fault +
        "; mend or remove it, or start with --set-aside-damaged to set it aside, then start "
        "again");
  }
}

}  // namespace ks2::server::accounts
