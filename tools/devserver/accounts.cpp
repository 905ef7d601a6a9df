#include "tools/devserver/accounts.h"

#include "core/error.h"
#include "core/log.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/location.h"
#include "server/auth/accounts.h"
#include "server/auth/developers.h"
#include "server/auth/passwords.h"
#include "server/auth/rules.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {

namespace {

namespace auth = server::auth;
namespace store = server::accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

std::string reason_text(int code) {
  return std::string(auth::reason(code).value_or(""));
}

// `heroes` into the roster of `identity`, each with the development gold, seated by the
// store (the one id counter past every id taken).
void seat_heroes(ServerCore& core, const std::string& identity, const std::vector<Hero>& heroes) {
  store::CharacterStore& chars = core.characters();
  for (const Hero& h : heroes) {
    store::seat_character(chars, identity, h.name, h.cls, h.gender, h.id, h.level, DEV_GOLD);
    if (h.spare) store::mark_handed(chars, identity, h.id, SPARE_FIELD);
    store::set_location(chars, identity, h.id, h.map, h.x, h.y);
  }
  chars.flush();
}

// The older characters, or the fresh state's, into the development account's roster.
void fill_roster(ServerCore& core, const std::string& identity) {
  const fs::path saves = core.state() / SAVES_FILE;
  const bool had_saves = fs::exists(saves);
  const std::vector<Hero> heroes = read_saves(saves);
  seat_heroes(core, identity, heroes);
  logger()->info("the development account's roster holds {} character(s){}", heroes.size(),
                 had_saves ? " read from " + saves.string() : std::string());
  if (!had_saves) return;
  const fs::path kept(saves.string() + std::string(MIGRATED_SUFFIX));
  std::error_code ec;
  fs::rename(saves, kept, ec);
  if (ec) throw core::IoError("cannot move " + saves.string() + " aside", ec.value());
}

// The account `name` registered (verified) with `password` when the store has none,
// its roster then filled by `fill`; one whose password is no longer `password` is given
// it.
template <class Fill>
void open_account(auth::Accounts& accounts, std::string_view name, std::string_view email,
                  const std::string& password, Fill fill) {
  const std::optional<Json> record = auth::get(accounts, name);
  if (!record) {
    const auth::Answer made = auth::register_account(accounts, name, email, password, true);
    if (made.code != auth::OK || !made.record) {
      throw core::ValueError("the development account " + std::string(name) +
                             " could not be registered: " + reason_text(made.code));
    }
    fill(auth::roster_key(*made.record));
    return;
  }
  if (!auth::check_password(*record, password)) {
    const auth::Answer set = auth::set_password(accounts, name, password);
    if (set.code != auth::OK)
      throw core::ValueError("the development password is refused: " + reason_text(set.code));
    logger()->info("the development account {} takes the password of {} now", name, PASSWORD_ENV);
  }
}

}  // namespace

void open_dev_account(ServerCore& core) {
  core.call([&] {
    auth::Accounts& accounts = core.accounts();
    const std::string password = dev_password();
    open_account(accounts, DEV_ACCOUNT, DEV_EMAIL, password,
                 [&](const std::string& identity) { fill_roster(core, identity); });
    // The second player's account, for a second client on the same machine.
    open_account(accounts, SECOND_ACCOUNT, SECOND_EMAIL, password, [&](const std::string& identity) {
      seat_heroes(core, identity, second_heroes());
      logger()->info("the second development account {} holds {}", SECOND_ACCOUNT,
                     second_heroes().front().name);
    });
    // The developer accounts of gms.json: the server library makes and marks them.
    auth::open_developer_accounts(accounts, gm_password(), GM_PASSWORD_ENV);
  });
}

}  // namespace ks2::devserver
