#include "tools/devserver/accounts.h"

#include <algorithm>

#include "core/error.h"
#include "core/log.h"
#include "proto/version.h"
#include "proto/wire.h"
#include "rules/account/wire.h"
#include "server/accounts/lifecycle.h"
#include "server/accounts/location.h"
#include "server/auth/addresses.h"
#include "server/auth/bans.h"
#include "server/auth/devices.h"
#include "server/auth/hasher.h"
#include "server/auth/tokens.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/purse.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {

namespace {

namespace auth = server::auth;
namespace store = server::accounts;
namespace ns = proto;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

std::vector<Reply> answer(std::uint16_t sub, int code, std::int64_t account, std::string_view text) {
  return one(ns::OP_AUTH, sub,
             auth_ack(static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(account), text));
}

std::string reason_text(int code) {
  return std::string(auth::reason(code).value_or(""));
}

// The older characters, or the fresh state's, into the development account's roster.
void fill_roster(ServerCore& core, const std::string& identity) {
  const fs::path saves = core.state() / SAVES_FILE;
  const bool had_saves = fs::exists(saves);
  const std::vector<Hero> heroes = read_saves(saves);
  store::CharacterStore& chars = core.characters();
  std::int64_t top = 0;
  for (const Hero& h : heroes) {
    store::create_character(chars, identity, h.name, h.cls, h.gender, Json(static_cast<std::int64_t>(h.id)));
    chars.edit(identity, h.id, [&](Json& c) {
      c["level"] = h.level;
      c["gold"] = DEV_GOLD;
      if (h.spare) c[std::string(SPARE_FIELD)] = true;
      return true;
    });
    store::set_location(chars, identity, h.id, h.map, h.x, h.y);
    top = std::max<std::int64_t>(top, h.id);
  }
  // The one id counter goes past every id taken, so that no new character meets one.
  Json& doc = chars.document();
  const std::int64_t next = store::int_field(doc, store::NEXT_ID, store::DEVELOPER_ID + 1);
  if (next <= top) doc[std::string(store::NEXT_ID)] = top + 1;
  chars.save(identity);
  chars.flush();
  logger()->info("the development account's roster holds {} character(s){}", heroes.size(),
                 had_saves ? " read from " + saves.string() : std::string());
  if (!had_saves) return;
  const fs::path kept(saves.string() + std::string(MIGRATED_SUFFIX));
  std::error_code ec;
  fs::rename(saves, kept, ec);
  if (ec) throw core::IoError("cannot move " + saves.string() + " aside", ec.value());
}

}  // namespace

core::Bytes auth_ack(std::uint32_t code, std::uint32_t account, std::string_view text) {
  core::ByteWriter w;
  w.u32(code).u32(account);
  rules::account::put_str(w, text);
  return w.take();
}

void open_dev_account(ServerCore& core) {
  core.call([&] {
    auth::Accounts& accounts = core.accounts();
    const std::string password = dev_password();
    std::optional<Json> record = auth::get(accounts, DEV_ACCOUNT);
    if (!record) {
      const auth::Answer made = auth::register_account(accounts, DEV_ACCOUNT, DEV_EMAIL, password, true);
      if (made.code != auth::OK || !made.record) {
        throw core::ValueError("the development account could not be registered: " + reason_text(made.code));
      }
      fill_roster(core, auth::roster_key(*made.record));
      return;
    }
    if (!auth::check_password(*record, password)) {
      const auth::Answer set = auth::set_password(accounts, DEV_ACCOUNT, password);
      if (set.code != auth::OK)
        throw core::ValueError("the development password is refused: " + reason_text(set.code));
      logger()->info("the development account takes the password of {} now", PASSWORD_ENV);
    }
  });
}

std::optional<std::pair<int, std::string>> AccountDoor::barred(const std::string& device) {
  auth::Accounts& accounts = core_.accounts();
  if (const auto ban = auth::ip_ban_of(accounts, auth::PeerAddress(peer_))) {
    return std::pair{auth::REFUSE_BANNED, auth::ip_ban_line(*ban)};
  }
  if (const auto ban = auth::device_ban_of(accounts, auth::parse_device(device))) {
    return std::pair{auth::REFUSE_BANNED, auth::device_ban_line(*ban)};
  }
  return std::nullopt;
}

std::vector<Reply> AccountDoor::log_in(core::ByteView body, bool token, std::optional<Entry>& entered) {
  entered.reset();
  hold_.reset();
  const int refuse = token ? auth::REFUSE_TOKEN : auth::REFUSE_LOGIN;
  const auto refused = [&](int code, std::string_view text) {
    return answer(ns::SUB_AUTH_LOGIN_ACK, code, 0, text);
  };
  const auto fields = auth::unpack_strs(body, 5);
  if (!fields) {
    logger()->warn("a log-in whose fields do not read was refused");
    return refused(refuse, reason_text(refuse));
  }
  const std::string& name = (*fields)[0];
  const std::string& secret = (*fields)[1];
  const std::string& device = (*fields)[4];
  if (!proto::version::supported((*fields)[2])) {
    logger()->info("a log-in from client version '{}' was refused: too old", (*fields)[2]);
    return refused(auth::REFUSE_VERSION, reason_text(auth::REFUSE_VERSION));
  }
  if (failures_ >= auth::MAX_FAILURES) {
    logger()->info("a log-in on a connection with {} refused passwords was refused", failures_);
    return refused(auth::REFUSE_LOCKED, reason_text(auth::REFUSE_LOCKED));
  }
  // An address or device ban refuses before any hash is spent.
  if (const auto bar = core_.call([&] { return barred(device); })) {
    logger()->info("a log-in from a banned address or device was refused");
    return refused(bar->first, bar->second);
  }
  auth::Answer got;
  if (token) {
    got = core_.call([&] { return auth::authenticate_token(core_.accounts(), name, secret); });
  } else {
    got = core_.call_async<auth::Answer>([&](auto done, auto failed) {
      auth::authenticate_async(core_.accounts(), name, secret, std::move(done), std::move(failed));
    });
  }
  if (got.code != auth::OK || !got.record) {
    if (!token && got.code == auth::REFUSE_LOGIN) ++failures_;
    logger()->info("a log-in {} was refused: code {}", token ? "by token" : "by password", got.code);
    return refused(got.code, reason_text(got.code));
  }
  const Json record = *got.record;
  const std::int64_t id = auth::int_member(record, "id");
  const auto banned = core_.call([&]() -> std::optional<std::string> {
    if (const auto ban = auth::ban_of(core_.accounts(), record)) return auth::ban_line(*ban);
    return std::nullopt;
  });
  if (banned) {
    logger()->info("a log-in to the banned account {} was refused", id);
    return refused(auth::REFUSE_BANNED, *banned);
  }
  // One connection per account; the wait lets a client that has just quit end first.
  hold_ = core_.online().take(id, core_.online_wait());
  if (!hold_) {
    logger()->info("a log-in {} to account {} was refused: another connection holds it",
                   token ? "by token" : "by password", id);
    return refused(auth::REFUSE_ONLINE, reason_text(auth::REFUSE_ONLINE));
  }
  core_.call([&] {
    auth::Accounts& accounts = core_.accounts();
    auth::note_login(accounts, record, auth::PeerAddress(peer_));
    auth::note_device(accounts, record, auth::parse_device(device));
  });
  entered = Entry{auth::text_member(record, "name"), auth::roster_key(record), id};
  logger()->info("account {} logged in {}", entered->id, token ? "by token" : "by password");
  return answer(ns::SUB_AUTH_LOGIN_ACK, auth::OK, entered->id, "");
}

std::vector<Reply> AccountDoor::register_account(core::ByteView body) {
  const auto refused = [&](int code, std::string_view text) {
    return answer(ns::SUB_AUTH_REGISTER_ACK, code, 0, text);
  };
  const auto fields = auth::unpack_strs(body, 4);
  if (!fields) {
    logger()->warn("a registration whose fields do not read was refused");
    return refused(auth::REFUSE_NAME, reason_text(auth::REFUSE_NAME));
  }
  const std::string& name = (*fields)[0];
  if (const auto bar = core_.call([&] { return barred((*fields)[3]); })) {
    logger()->info("a registration from a banned address or device was refused");
    return refused(bar->first, bar->second);
  }
  const auth::Answer got = core_.call_async<auth::Answer>([&](auto done, auto failed) {
    auth::register_async(core_.accounts(), name, (*fields)[1], (*fields)[2], std::move(done),
                         std::move(failed));
  });
  if (got.code != auth::OK || !got.record) {
    logger()->info("a registration was refused: code {}", got.code);
    return refused(got.code, reason_text(got.code));
  }
  core_.call([&] { auth::verify(core_.accounts(), auth::text_member(*got.record, "name")); });
  const std::int64_t id = auth::int_member(*got.record, "id");
  logger()->info("account {} registered, verified at once (no mail is sent)", id);
  return answer(ns::SUB_AUTH_REGISTER_ACK, auth::OK, id, std::string(REGISTERED_LINE));
}

std::vector<Reply> AccountDoor::issue_token(const Entry& entry) {
  const auto token = core_.call([&] { return auth::issue_token(core_.accounts(), entry.name); });
  if (!token) return {};
  return answer(ns::SUB_AUTH_TOKEN_ACK, auth::OK, entry.id, *token);
}

}  // namespace ks2::devserver
