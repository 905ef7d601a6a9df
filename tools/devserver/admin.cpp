/*
 * Runs the operator's commands on a development server's state folder, directly when the folder's
 * lock is free, or by sending the words over a Unix socket to the server that holds it. run_admin
 * parses the line, tries the lock, then works on stores it opens itself or calls hand_over. In the
 * server, AdminDesk listens on its own thread, parses the same words again and runs the command
 * through the core's call. Both ways meet in run for account commands and run_on_core for commands
 * on the whole server's stores. Connections to end are gathered as Reached entries, which only the
 * running server acts on.
 */
#include "tools/devserver/admin.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/common/data_dir.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/store.h"
#include "rules/mentor/titles.h"
#include "rules/postbox.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/moderation.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/money/letters.h"
#include "server/accounts/money/vault.h"
#include "server/accounts/store/migrations.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/state_folder.h"
#include "server/accounts/store/store.h"
#include "server/auth/accounts.h"
#include "server/auth/addresses.h"
#include "server/auth/admin.h"
#include "server/auth/ban_reach.h"
#include "server/auth/bans.h"
#include "server/auth/developers.h"
#include "server/auth/devices.h"
#include "server/auth/passwords.h"
#include "server/auth/tokens.h"
#include "server/loop.h"
#include "server/random.h"
#include "server/serve/connection.h"
#include "server/serve/handlers/families.h"
#include "server/world/duels.h"
#include "server/world/players.h"
#include "tools/devserver/core.h"
#include "tools/devserver/roster.h"

namespace ks2::devserver {

namespace auth = server::auth;
namespace sa = server::accounts;
using core::Json;

// The hidden option that carries the developer password to a running server.
constexpr std::string_view GM_PASSWORD_ARG = "--gm-password";

// Printed on `err` after the reason whenever read_command rejects a line. The text drives nothing:
// a new command also needs its word count in read_command's table and a branch in run or, with a
// mention in on_characters, in run_on_core.
const char* const ADMIN_USAGE =
    "       devserver admin <command> --state DIR [--reason TEXT] [--for TIME] [--accounts]\n"
    "  on a server's state folder (a running server runs it on its loop and ends the\n"
    "  connections of the accounts a ban or a deletion reaches); TIME: seconds, or a\n"
    "  number with s, m, h or d\n"
    "  (no --for: permanent, and the characters of an account banned for good lose their\n"
    "  mentor bonds); --accounts: an address or device ban bans the accounts seen\n"
    "  there with it, and its lift lifts them. Commands:\n"
    "    ban NAME | unban NAME              an account's ban\n"
    "    ban-ip ADDRESS | unban-ip ADDRESS  an address's ban\n"
    "    ban-device DEVICE|NAME             a device text, or every device of the account\n"
    "    unban-device PART                  lifts the ban holding that device part\n"
    "    delete NAME                        removes a banned account and its characters (their\n"
    "                                       guilds, friends, boards and letters told)\n"
    "    find TEXT                          accounts whose name or e-mail holds TEXT\n"
    "    find-character TEXT                characters whose name holds TEXT, with their accounts'\n"
    "                                       roster keys\n"
    "    verify NAME                        marks the account's e-mail address verified\n"
    "    email NAME ADDRESS                 gives the account a new e-mail address\n"
    "    on-ip ADDRESS                      accounts whose latest log-in came from ADDRESS\n"
    "    on-device DEVICE|NAME              accounts that logged in from the device\n"
    "    bans                               every ban in force: accounts, addresses, devices\n"
    "    brought-by ip:ADDRESS|pc:PART      accounts whose ban that address or device ban brought\n"
    "    permanent                          accounts under a permanent ban, and their roster keys\n"
    "    whose KEY                          the account of a roster key (a characters folder's name)\n"
    "    cheater NAME | uncheater NAME      a character's moderation mark and its Cheater title\n"
    "    developer NAME                     makes the developer account NAME of gms.json, or gives\n"
    "                                       it a new password, from KS2_DEVSERVER_GM_PASSWORD\n"
    "    revoke-tokens NAME                 drops every saved log-in of the account: its next\n"
    "                                       log-in takes the password\n"
    "    vault-strike NAME SLOT [COUNT]     strikes COUNT (none: all) of the character's Vault slot\n"
    "                                       for good\n"
    "    disband GUILD                      takes the guild (its id or name) off the store and its\n"
    "                                       members out of it\n"
    "    gm-letter NAME KIND N [TYPE]       posts the character a GM letter holding N of KIND: gold,\n"
    "                                       exp, silver, ingots, talent, contribution, or item TYPE\n"
    "    plain-exp-tables                   on a stopped folder only: carries every stored exp back\n"
    "                                       onto the plain experience tables, before the rules that\n"
    "                                       raise them are rolled back (a start of rules that raise\n"
    "                                       them carries the figures forward again)\n"
    "  and the developer character's orders for the character NAME (what each changed is\n"
    "  pushed to it when it is in play; a rebirth ends its connection):\n"
    "    tier NAME 1|2|4 | talent NAME N | trade NAME 1-4 | gold NAME N | redeem NAME N\n"
    "    forging NAME N | contribution NAME N | silver NAME N | ingots NAME N\n"
    "    level NAME N | exp NAME N | item NAME TYPE [COUNT] | pet NAME SPECIES\n"
    "    petlevel NAME UID N | petexp NAME UID N | reborn NAME [PICK] | petreborn NAME UID\n"
    "  and the orders over every stored character:\n"
    "    holy-upkeep                        brings every stored Holy piece to the current Holy\n"
    "                                       rules and lists each change\n";

namespace {
// The second word of the lock file when a tool run holds the folder. StateLock::take writes it and
// StateLock::holder compares it; a missing or different second word reads as a server.
constexpr std::string_view ADMIN_HOLDER = "admin";

// A short hold of the folder itself (a lock on its directory) while a hold of it is taken
// and its holder named, or while the holder is read: a run that finds the folder held
// never reads the lock file before its holder has named itself there. Without the
// directory (it cannot be opened), nothing is held.
class NamingHold {
 public:
  // The wait for this lock is blocking but short: inside it, StateLock only tries the lock file
  // without waiting, then writes or reads one line.
  explicit NamingHold(const fs::path& state)
      : fd_(::open(state.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    // A signal can interrupt the wait, so EINTR tries again. Any other error ends the loop and the
    // run goes on without this hold.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) break;
    }
  }
  ~NamingHold() {
    // Closing the descriptor drops the lock, so no separate unlock call is needed.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor number twice, and the second close could hit a file
  // opened since.
  NamingHold(const NamingHold&) = delete;
  NamingHold& operator=(const NamingHold&) = delete;

 private:
  int fd_;
};

}  // namespace

// Gives the lock, or nothing when it cannot be had at once; it throws IoError when the lock file
// cannot be opened. `naming` lives to the end of the function, so another run can read the file
// only after the process id and role are in it. Process 4711 writes "4711 admin" as a tool run and
// just "4711" as a server.
std::optional<StateLock> StateLock::take(const fs::path& state, Holder as) {
  server::accounts::private_state(state);
  const NamingHold naming(state);
  const fs::path file = state / std::string(LOCK_FILE);
  // Opened without O_TRUNC because another process may hold the lock at this point: emptying the
  // file here would wipe that holder's name. The file is cut only once the lock is ours.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw core::IoError("cannot open " + file.string(), errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  const std::string pid =
      std::to_string(::getpid()) + (as == Holder::Admin ? " " + std::string(ADMIN_HOLDER) : "") + "\n";
  // The old line must go before the new one is written. A server 4712 writing its shorter line
  // over "4711 admin" would leave "admin" behind as the second word, and holder() would take the
  // server for a tool run.
  if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.data(), pid.size()) < 0) {
    // The process id is for a person reading the file; the lock holds without it.
  }
  return StateLock(fd);
}

// Meant to be asked right after take() gave nothing. The text stays in the file when a holder
// ends, so it tells who holds the folder only while the lock is held. A file that cannot be read
// leaves `what` empty and counts as a server.
StateLock::Holder StateLock::holder(const fs::path& state) {
  const NamingHold naming(state);
  std::ifstream in(state / std::string(LOCK_FILE));
  std::string pid, what;
  in >> pid >> what;
  return what == ADMIN_HOLDER ? Holder::Admin : Holder::Server;
}

// The source is left with -1, so its destructor closes nothing and the lock passes to the new
// object without a gap.
StateLock::StateLock(StateLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

StateLock::~StateLock() {
  // Closing the descriptor releases the folder's lock; the lock file itself stays, with its last
  // line in it.
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// Passed to the bans and the Cheater mark as the one who placed them.
constexpr std::string_view BY = "devserver admin";
// What a command handed over may weigh, and what an answer may.
constexpr std::size_t REQUEST_MAX = 64 * 1024;
constexpr std::size_t ANSWER_MAX = 16u << 20;
// How long the server waits for a command's bytes, and the tools for its answer.
constexpr auto REQUEST_WAIT = std::chrono::seconds(5);
// The tools' wait covers the run of the command as well as the transfer, since the server sends
// nothing until the command has finished on its loop.
constexpr auto ANSWER_WAIT = std::chrono::seconds(60);

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// "3600", "90m", "12h", "7d": seconds; nothing for a text that does not read or is not
// above 0.
std::optional<std::int64_t> read_time(std::string_view text) {
  // A last letter that is no unit stays in the text with the unit at 1, and the number check below
  // then refuses it: "5w" gives nothing.
  static const std::map<char, std::int64_t> units{{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
  std::int64_t unit = 1;
  if (!text.empty() && units.contains(text.back())) {
    unit = units.at(text.back());
    text.remove_suffix(1);
  }
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The number must use up the whole text, so a lone "m", "1.5h" and an empty text fail. Dividing
  // the limit by the unit before comparing keeps the product at or below 2^40 seconds without
  // overflow: with d the largest count is 12725829. "90m" passes as 90 and returns 5400.
  if (ec != std::errc{} || end != text.data() + text.size() || n <= 0 || n > (std::int64_t{1} << 40) / unit)
    return std::nullopt;
  return n * unit;
}

std::string in_quotes(std::string_view s) {
  return "'" + std::string(s) + "'";
}

// An account a command reached while the server runs: its connection ends, the player told
// `line` first.
using auth::Reached;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One parsed command line. read_command fills it and checks the number of words against the
// command's name, which is why the functions below take words.front() and words[1] without looking
// at the size.
struct Command {
  std::string name;
  std::vector<std::string> words;
  fs::path state;
  std::optional<std::string> reason;
  // Nothing means a permanent ban. A value is always above 0, as read_time refuses the rest.
  std::optional<std::int64_t> seconds;
  bool accounts = false;                   // an address or device ban brings down the accounts seen there
  std::optional<std::string> gm_password;  // developer: the account's password
};

// What a ban entry reads as: "until <date>"/"permanently", its reason.
std::string ban_words(const Json& ban) {
  return auth::ban_line(ban, "banned");
}

void print_account(std::ostream& out, const Json& r) {
  out << auth::text_member(r, "name") << "  id " << auth::int_member(r, "id") << "  <"
      << auth::text_member(r, "email") << ">  " << (r.value("verified", false) ? "verified" : "unverified");
  // The address, the devices and the ban are added only when the record has them, so the line of a
  // plain account ends after its verified state.
  if (const std::string ip = auth::text_member(r, "last_ip"); !ip.empty()) out << "  last address " << ip;
  for (const Json& row : auth::devices_of(r)) out << "  " << auth::device_label(auth::pair_of_row(row));
  if (const auto ban = auth::ban_of(r, static_cast<double>(std::time(nullptr))))
    out << "  " << ban_words(*ban);
  out << "\n";
}

// `what` is used only for an empty list, where it finishes the sentence: "no account banned for
// good".
void print_names(std::ostream& out, const std::vector<std::string>& names, std::string_view what) {
  if (names.empty()) out << "no account " << what << "\n";
  for (const std::string& n : names) out << n << "\n";
}

// The devices a word names: a device text, or the rows of the account of that name.
std::optional<std::vector<auth::DevicePair>> devices_named(auth::Accounts& a, const std::string& word,
                                                           std::optional<std::string>& account) {
  // The device reading comes first, so a word that parses as a device is never looked up as an
  // account name. The callers tell three results apart: nothing (neither a device nor an account),
  // an empty list (an account with no device noted) and the devices. `account` is set only when
  // the word was an account's name.
  if (const auto d = auth::parse_device(word)) return std::vector{*d};
  const auto record = auth::get(a, word);
  if (!record) return std::nullopt;
  account = auth::text_member(*record, "name");
  std::vector<auth::DevicePair> out;
  for (const Json& row : auth::devices_of(*record)) out.push_back(auth::pair_of_row(row));
  return out;
}

// The roster key of the account `done` banned, kept in `for_good` (when given) when the ban
// is for good.
void note_for_good(const Json& done, std::vector<std::string>* for_good) {
  // Only gathers the key. The mentor bonds live in the character store, which the account commands
  // do not have, so the caller hands the list to cut_mentor_bonds after run returns. `done` has to
  // be the account record with its new ban in it.
  if (for_good && auth::banned_for_good(done.at("ban"))) for_good->push_back(auth::roster_key(done));
}

// The accounts `names` banned with an address or device ban, their bans marked `via`.
void ban_with(const Command& c, auth::Accounts& a, const std::vector<std::string>& names,
              const std::string& via, std::ostream& out, std::vector<std::string>* for_good) {
  for (const std::string& name : names)
    if (const auto done = auth::ban(a, name, c.seconds, c.reason, BY, via)) {
      out << "account " << in_quotes(name) << " " << ban_words(done->at("ban")) << " with it\n";
      note_for_good(*done, for_good);
    }
}

// Lifts the account bans that the ban of `item` ("ip:<address>", "pc:<part>") brought.
void lift_with(auth::Accounts& a, const std::string& item, std::ostream& out) {
  for (const std::string& name : auth::banned_via(a, item))
    if (auth::unban(a, name)) out << "account " << in_quotes(name) << " is not banned now\n";
}

// Lifts the account's ban and says which it lifted: one in force, one that had run out, or
// none (a refusal: there was nothing to lift).
int unban(auth::Accounts& a, const std::string& word, std::ostream& out, std::ostream& err) {
  // The record is read before the lift because the messages below describe the ban as it stood.
  // `stored` points into `before`, not into the record that comes back from the lift.
  const std::optional<Json> before = auth::get(a, word);
  const std::optional<Json> done = before ? auth::unban(a, word) : std::nullopt;
  if (!done) {
    err << "devserver admin: no account " << in_quotes(word) << "\n";
    return 1;
  }
  const std::string name = in_quotes(auth::text_member(*done, "name"));
  const Json& stored = core::member(*before, "ban");
  // The account exists but its record held no ban object. That is reported as a failure with code
  // 1, unlike a ban that had run out, which counts as removed and returns 0.
  if (!stored.is_object()) {
    err << "devserver admin: the account " << name << " is not banned: there was no ban to lift\n";
    return 1;
  }
  const bool in_force = auth::ban_in_force(stored, now_seconds());
  out << "account " << name
      << " is not banned now: " << (in_force ? "lifted its ban" : "removed its ban that had run out") << " ("
      << ban_words(stored) << ")\n";
  return 0;
}

// Runs the command on the store; `reached` (when given) gets the accounts whose connections
// a ban in force or a deletion ends.
int run(const Command& c, auth::Accounts& a, std::ostream& out, std::ostream& err,
        std::vector<Reached>* reached = nullptr, std::vector<std::string>* for_good = nullptr) {
  // Only for commands with at least one word. `bans` and `permanent` take none and must not call
  // it, as front() of an empty list is undefined.
  const auto one = [&]() -> const std::string& { return c.words.front(); };
  // Each branch below returns. A name that matches none of them falls through to the ban list at
  // the end, so an account command without its own branch would print the bans instead of failing.
  if (c.name == "unban") return unban(a, one(), out, err);
  if (c.name == "developer") {
    const auth::DeveloperOpened done = auth::open_developer_account(a, one(), c.gm_password.value_or(""));
    (done.ok ? out : err) << done.line << "\n";
    return done.ok ? 0 : 1;
  }
  if (c.name == "ban") {
    const std::optional<Json> done = auth::ban(a, one(), c.seconds, c.reason, BY);
    if (!done) {
      err << "devserver admin: no account " << in_quotes(one()) << "\n";
      return 1;
    }
    // `reached` is null when the command runs on a stopped folder, where there is no connection to
    // end.
    if (reached) *reached = auth::reached_by_ban(*done, now_seconds());
    note_for_good(*done, for_good);
    out << "account " << in_quotes(auth::text_member(*done, "name")) << " " << ban_words(done->at("ban"))
        << "\n";
    return 0;
  }
  if (c.name == "ban-ip") {
    const Json entry = auth::ip_ban(a, one(), c.seconds, c.reason, BY);
    // The address is brought to its normal form once, and that form goes into both the message and
    // the "ip:" mark. unban-ip builds its mark from normal_ip too, so a differently spelled
    // address still finds the accounts this ban brought.
    const std::string ip = auth::normal_ip(one());
    out << "address " << ip << " " << ban_words(entry) << "\n";
    if (c.accounts) ban_with(c, a, auth::accounts_on_ip(a, ip), "ip:" + ip, out, for_good);
    if (reached) *reached = auth::reached_by_ip_ban(a, ip, entry, now_seconds());
    return 0;
  }
  if (c.name == "unban-ip") {
    // An address that was not banned ends the command here, before lift_with, so no account ban is
    // lifted through it.
    if (!auth::ip_unban(a, one())) {
      err << "devserver admin: the address " << auth::normal_ip(one()) << " is not banned\n";
      return 1;
    }
    out << "address " << auth::normal_ip(one()) << " is not banned now\n";
    lift_with(a, "ip:" + auth::normal_ip(one()), out);
    return 0;
  }
  // Both commands start from the same question, which devices the word stands for, and part only
  // once there is at least one.
  if (c.name == "ban-device" || c.name == "on-device") {
    std::optional<std::string> account;
    const auto devices = devices_named(a, one(), account);
    if (!devices) {
      err << "devserver admin: " << in_quotes(one())
          << " is neither a device (<machine>.<install>) nor an account\n";
      return 1;
    }
    // An account without device rows would otherwise lead to a ban that covers nothing, or to an
    // empty answer. `account` is set here, because only the name path can give an empty list.
    if (devices->empty()) {
      err << "devserver admin: the account " << in_quotes(*account) << " has no device noted\n";
      return 1;
    }
    if (c.name == "on-device") {
      // Each device is answered on its own, so an account seen on two of them is printed twice.
      for (const auto& d : *devices) print_names(out, auth::accounts_on_device(a, d), "on that device");
      return 0;
    }
    // One call covers all the devices, and the returned entry supplies the ban words for every
    // line printed below. `account` goes along when the word was an account's name and is empty
    // when it was a device text.
    const Json ban = auth::device_ban(a, *devices, c.seconds, c.reason, BY, account);
    for (const auto& d : *devices) out << "device " << auth::device_label(d) << " " << ban_words(ban) << "\n";
    if (reached) *reached = auth::reached_by_device_ban(a, *devices, ban, now_seconds());
    if (c.accounts) {
      std::vector<std::string> names, via;
      for (const auto& d : *devices) {
        // An account seen on several of the devices is taken once, so it is banned and reported
        // once. The mark, in contrast, collects every part of every device: parts x and y give
        // "pc:x,pc:y". unban-device asks with a single part, "pc:x".
        for (std::string& n : auth::accounts_on_device(a, d))
          if (std::ranges::find(names, n) == names.end()) names.push_back(std::move(n));
        for (const std::string& part : auth::device_parts(d)) via.push_back("pc:" + part);
      }
      ban_with(c, a, names, core::text::join(via, ","), out, for_good);
    }
    return 0;
  }
  if (c.name == "unban-device") {
    if (!auth::device_unban(a, one())) {
      err << "devserver admin: no device ban holds " << in_quotes(one()) << "\n";
      return 1;
    }
    // Trimmed and lower-cased before it becomes the "pc:" mark, so " AB " looks for accounts
    // marked "pc:ab".
    const std::string part = core::text::lower(core::text::strip(one()));
    out << "the device ban holding " << part << " is lifted\n";
    lift_with(a, "pc:" + part, out);
    return 0;
  }
  if (c.name == "revoke-tokens") {
    const std::optional<Json> record = auth::get(a, one());
    if (!record) {
      err << "devserver admin: no account " << in_quotes(one()) << "\n";
      return 1;
    }
    // Counted on the record read before the tokens are dropped, because the message tells how many
    // there were. A missing or non-array member counts as 0; the revocation is called even then.
    const Json& tokens = core::member(*record, "tokens");
    const std::size_t held = tokens.is_array() ? tokens.size() : 0;
    auth::revoke_tokens(a, one());
    const std::string name = in_quotes(auth::text_member(*record, "name"));
    if (held == 0) {
      out << "account " << name << " has no saved log-in\n";
    } else {
      out << "account " << name << ": its " << held
          << " saved log-in(s) revoked; its next log-in takes the password\n";
    }
    return 0;
  }
  if (c.name == "verify") {
    const std::optional<Json> done = auth::verify(a, one());
    if (!done) {
      err << "devserver admin: no account " << in_quotes(one()) << "\n";
      return 1;
    }
    out << "account " << in_quotes(auth::text_member(*done, "name")) << " is verified\n";
    return 0;
  }
  if (c.name == "email") {
    const auth::Answer set = auth::give_email(a, one(), c.words[1]);
    // In this case the record in the answer is the account that already has the address, not the
    // one the command named. On success it is the changed account.
    if (set.code == auth::REFUSE_TAKEN) {
      err << "devserver admin: the e-mail address " << core::text::strip(c.words[1]) << " is account "
          << in_quotes(auth::text_member(*set.record, "name")) << "'s; give it another\n";
      return 1;
    }
    if (set.code == auth::REFUSE_LOGIN) {
      err << "devserver admin: no account " << in_quotes(one()) << "\n";
      return 1;
    }
    if (set.code != auth::OK) {
      err << "devserver admin: " << auth::reason(set.code).value_or("refused") << "\n";
      return 1;
    }
    out << "account " << in_quotes(auth::text_member(*set.record, "name")) << " now has the e-mail address "
        << auth::text_member(*set.record, "email") << "\n";
    return 0;
  }
  if (c.name == "find") {
    const std::vector<Json> found = auth::find_accounts(a, one());
    if (found.empty()) out << "no account holds " << in_quotes(one()) << "\n";
    for (const Json& r : found) print_account(out, r);
    return 0;
  }
  if (c.name == "on-ip") {
    print_names(out, auth::accounts_on_ip(a, one()), "on that address");
    return 0;
  }
  if (c.name == "brought-by") {
    print_names(out, auth::banned_via(a, core::text::strip(one())), "banned by it");
    return 0;
  }
  if (c.name == "permanent") {
    print_names(out, auth::permanently_banned_names(a), "banned for good");
    for (const std::string& key : auth::permanently_banned_keys(a)) out << "roster key " << key << "\n";
    return 0;
  }
  if (c.name == "whose") {
    const auto record = auth::account_for_identity(a, core::text::strip(one()));
    if (!record) {
      err << "devserver admin: no account has the roster key " << in_quotes(one()) << "\n";
      return 1;
    }
    print_account(out, *record);
    return 0;
  }
  // bans
  const auto accounts = auth::account_bans(a);
  // The list has three sources, and "no ban in force" is printed only when all three are empty.
  const auto ips = auth::ip_bans(a);
  const auto devices = auth::device_bans(a);
  if (accounts.empty() && ips.empty() && devices.empty()) out << "no ban in force\n";
  for (const Json& b : accounts) {
    out << "account " << in_quotes(auth::text_member(b, "name")) << " " << ban_words(b);
    if (const std::string via = auth::text_member(b, "via"); !via.empty())
      out << " (brought by " << via << ")";
    out << "\n";
  }
  for (const Json& b : ips) out << "address " << auth::text_member(b, "ip") << " " << ban_words(b) << "\n";
  for (const Json& b : devices) {
    out << "device";
    for (const Json& p : b.value("parts", Json::array())) out << " " << p.get<std::string>();
    out << " " << ban_words(b) << "\n";
  }
  return 0;
}

// The mentor bonds of the characters of the accounts banned for good (by their roster keys)
// cut by the character store's own operation.
void cut_mentor_bonds(sa::CharacterStore& store, const std::vector<std::string>& keys, std::ostream& out) {
  for (const std::string& key : keys)
    for (const std::string& name : sa::cut_banned_mentor_bonds(store, key))
      out << "character " << in_quotes(name) << " banned for good: its mentor bonds are cut\n";
}

// The command that carries the character store back onto the plain experience tables: on a
// stopped folder only, as the store's load carries the figures forward at every start.
constexpr std::string_view OFFLINE_ONLY = "plain-exp-tables";

// The developer character's orders the tools give, by their verbs.
bool is_order(std::string_view name) {
  // A usage holds one leading character, the verb, a space and the arguments. With x for the
  // leading character, "xtier NAME" has its space at 5, so substr(1, 4) is "tier". With no space,
  // find gives npos and the rest of the text is the verb. Taking the verbs from the serving code's
  // list means a new order is known here without a second table.
  return std::ranges::any_of(server::serve::admin_order_usages(),
                             [&](std::string_view u) { return u.substr(1, u.find(' ') - 1) == name; });
}

// The operator's orders over every stored character, by their verbs.
bool is_store_order(std::string_view name) {
  return std::ranges::any_of(server::serve::store_order_verbs(),
                             [&](std::string_view v) { return v == name; });
}

// Whether the command works on the whole server's stores rather than the account store.
bool on_characters(const Command& c) {
  // Decides between run and run_on_core, both in the server and on a stopped folder. A command
  // that only run_on_core knows must be named here, or it would go to run and print the ban list.
  return c.name == "cheater" || c.name == "uncheater" || c.name == "delete" || c.name == "vault-strike" ||
         c.name == "find-character" || c.name == "disband" || c.name == "gm-letter" || is_order(c.name) ||
         is_store_order(c.name);
}

// The stores beside the character store that keep a character's name.
server::accounts::NameCopies name_copies(ServerCore& core) {
  // The result holds pointers to the core's own stores, so it must not outlive the core.
  return {.friends = &core.friends().store(),
          .guilds = &core.guilds(),
          .postbox = &core.postbox(),
          .kung_fu = &core.duels().board(),
          .deific = &core.deific_board()};
}

// The accounts a command reached taken out of play at once, on the loop, before its answer
// (server/serve's `take_out_of_play`): no request of theirs is served after it.
void take_out(ServerCore& core, const std::string& command, std::vector<Reached>& reached) {
  if (reached.empty()) return;
  // No player's request is being served at this point, so each session gets an empty combat view.
  server::serve::Context ctx =
      core.serve_context([](const server::serve::Session&) { return server::combat::ConnView{}; });
  ctx.stores = name_copies(core);
  for (Reached& r : reached) {
    logger()->info("the operator's {} ends the connection of account {}", command, r.account);
    // The line is moved into the call, which leaves the entries of `reached` spent once the loop
    // is through.
    server::serve::take_out_of_play(ctx, core.online(), r.account, std::move(r.line));
  }
}

// The account `name` deleted with its characters, every store that keeps their names told;
// refused unless the account is banned. `reached` gets its connections to end.
int delete_whole(ServerCore& core, const std::string& name, std::ostream& out, std::ostream& err,
                 std::vector<Reached>& reached) {
  const server::accounts::NameCopies copies = name_copies(core);
  const auth::AccountDeleted done =
      auth::delete_account_whole(core.accounts(), core.characters(), copies, name);
  // The refusal is checked first: the record is read only after a deletion that went through.
  if (done.refusal) {
    err << "devserver admin: " << *done.refusal << " (" << in_quotes(name) << ")\n";
    return 1;
  }
  // Built from the record the deletion handed back, since the account can no longer be looked up
  // in the store.
  reached = auth::reached_by_deletion(*done.record);
  out << "account " << in_quotes(auth::text_member(*done.record, "name")) << " deleted";
  if (done.characters.empty()) out << " (it had no character)";
  if (!done.characters.empty()) out << " with its characters " << core::text::join(done.characters, ", ");
  out << "\n";
  return 0;
}

// The order `c` for the character its first word names; what it changed goes to the
// character when it is in play, and a rebirth ends its connection (`reached`).
int run_order(ServerCore& core, const Command& c, std::ostream& out, std::ostream& err,
              std::vector<Reached>& reached) {
  const std::string& name = c.words.front();
  const auto found = core.characters().find_character_by_name(name);
  if (!found) {
    err << "devserver admin: no character " << in_quotes(name) << "\n";
    return 1;
  }
  const std::int64_t id = sa::int_field(found->record, "id");
  // The words after the name are joined back into one text, as the order reads its own arguments:
  // "item NAME 120 3" passes "120 3". read_command checks only that a name is there, so wrong
  // arguments show up as a refusal from the order itself.
  std::vector<std::string> rest(c.words.begin() + 1, c.words.end());
  const auto done =
      server::serve::admin_order(core.characters(), id, found->identity, c.name, core::text::join(rest, " "));
  if (!done || !done->ok) {
    err << "devserver admin: character " << in_quotes(name) << ": " << (done ? done->line : "no such order")
        << "\n";
    return 1;
  }
  out << "character " << in_quotes(name) << ": " << done->line << "\n";
  // The answers go to the character before its connection ends, as take_out runs only after this
  // function has returned. For a character not in play the change stays in the store alone.
  if (core.players().in_play(id))
    for (const server::serve::Answer& a : done->out) core.players().push(id, a);
  // Connections are ended by account id, while the order knows only the character, so the account
  // is found through the character's identity. If none is found, nothing is ended.
  if (done->close)
    if (const auto account = auth::account_for_identity(core.accounts(), found->identity))
      reached.push_back({auth::int_member(*account, "id"), done->line});
  return 0;
}

// The moderation mark of the character the command names, set or lifted by the store's
// own operation; `changed` (when given) gets the character whose titles moved.
int run_characters(const Command& c, sa::CharacterStore& store, std::ostream& out, std::ostream& err,
                   std::optional<std::int64_t>* changed = nullptr) {
  const std::string& name = c.words.front();
  const auto found = store.find_character_by_name(name);
  if (!found) {
    err << "devserver admin: no character " << in_quotes(name) << "\n";
    return 1;
  }
  const std::int64_t id = sa::int_field(found->record, "id");
  // Any name but "cheater" means lifting the mark. That holds because run_on_core has sent every
  // other command elsewhere before it calls this function.
  const bool mark = c.name == "cheater";
  // Both operations give false when the mark already stands as asked. That is answered with code
  // 0, and `changed` stays unset so that no titles are pushed.
  if (!(mark ? sa::mark_cheater(store, found->identity, id, BY)
             : sa::clear_cheater(store, found->identity, id))) {
    out << "character " << in_quotes(name)
        << (mark ? " is marked a Cheater already\n" : " is not marked a Cheater\n");
    return 0;
  }
  out << "character " << in_quotes(name)
      << (mark ? " is marked a Cheater and wears the title\n" : " is no longer marked a Cheater\n");
  if (changed) *changed = id;
  return 0;
}

// A whole number above `floor - 1` as a command word spells it, or nothing.
std::optional<std::int64_t> read_whole(std::string_view text, std::int64_t floor) {
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text has to be a number in range: "12x", an empty text and a number too big for 64
  // bits give nothing. A minus sign does read, so "-1" is turned away by the floor. With floor 1,
  // "0" fails as well.
  if (ec != std::errc{} || end != text.data() + text.size() || n < floor) return std::nullopt;
  return n;
}

// The Vault strike: COUNT (none: the whole entry) of the character's own Vault slot struck
// for good by the store's own operation (nothing goes to its bag).
int vault_strike(ServerCore& core, const Command& c, std::ostream& out, std::ostream& err) {
  const std::string& name = c.words.front();
  const auto slot = read_whole(c.words[1], 0);
  // A missing count becomes 0, which stands for the whole entry. A typed 0 is refused by the floor
  // of 1, so the whole slot is struck only when the count is left out.
  const auto count = c.words.size() > 2 ? read_whole(c.words[2], 1) : std::optional<std::int64_t>(0);
  if (!slot || !count) {
    err << "devserver admin: vault-strike takes a slot of 0 or more and a count above 0\n";
    return 1;
  }
  const auto found = core.characters().find_character_by_name(name);
  if (!found) {
    err << "devserver admin: no character " << in_quotes(name) << "\n";
    return 1;
  }
  const std::int64_t id = sa::int_field(found->record, "id");
  const auto struck = sa::bank_remove(core.characters(), found->identity, id, *slot, *count);
  if (!struck) {
    err << "devserver admin: character " << in_quotes(name) << " holds nothing in Vault slot " << *slot
        << "\n";
    return 1;
  }
  // The change is flushed before success is reported, rather than left to a delayed save.
  core.characters().flush();
  out << "character " << in_quotes(name) << ": " << sa::int_field(*struck, "qty") << " x item "
      << sa::int_field(*struck, "type") << " struck from Vault slot " << *slot << "\n";
  return 0;
}

// The guild (by id or name) taken off the guild store by the guild rules' disband, and each
// of its members stripped of it on the character's side (no guild, no rank title), those in
// play told their titles.
int disband_guild(ServerCore& core, const Command& c, std::ostream& out, std::ostream& err) {
  const std::string& word = c.words.front();
  namespace guilds = rules::guilds;
  std::optional<guilds::Guild> guild;
  // A number is tried as an id first and then as a name: "42" finds guild 42, or, when there is no
  // such id, a guild called "42".
  if (const auto id = read_whole(word, 1)) guild = guilds::get(core.guilds(), *id);
  if (!guild) guild = guilds::by_name(core.guilds(), word);
  if (!guild) {
    err << "devserver admin: no guild " << in_quotes(word) << "\n";
    return 1;
  }
  // The members come back from the disband itself, because afterwards the guild can no longer be
  // asked for them. Both stores change, so both are flushed below.
  const auto members = sa::disband_guild(core.characters(), core.guilds(), guild->id);
  if (!members) {
    err << "devserver admin: no guild " << in_quotes(word) << "\n";
    return 1;
  }
  core.guilds().flush();
  core.characters().flush();
  std::vector<std::string> names;
  for (const std::int64_t id : *members) {
    const auto found = core.characters().record_by_id(Json(id));
    // A member without a stored record is left out of the printed names, though it still counts in
    // the logged number of members.
    if (!found) continue;
    names.push_back(sa::text_field(*found->second, "name"));
    // Members in play get their titles built from the record as it stands after the disband.
    if (core.players().in_play(id))
      core.players().push(
          id, {proto::OP_STATUS_TABLE, proto::SUB_TITLES, rules::mentor::titles_body(*found->second)});
  }
  logger()->info("the operator disbands guild {} '{}': {} member(s) out of it", guild->id, guild->name,
                 members->size());
  out << "guild " << in_quotes(guild->name) << " (" << guild->id << ") disbanded";
  if (!names.empty()) out << ": " << core::text::join(names, ", ") << " out of it";
  out << "\n";
  return 0;
}

// The attachment a GM letter's words name: N of an amount kind, or N of item TYPE.
std::optional<Json> gm_attachment(const Command& c) {
  namespace pb = rules::postbox;
  static const std::map<std::string, std::int64_t, std::less<>> kinds{
      {"gold", pb::GOLD},          {"exp", pb::EXP},       {"silver", pb::SILVER},
      {"ingots", pb::GOLD_INGOTS}, {"talent", pb::TALENT}, {"contribution", pb::CONTRIBUTION},
      {"item", pb::ITEM}};
  // The words are NAME, KIND, N and perhaps TYPE; read_command has made sure of three or four.
  const auto kind = kinds.find(c.words[1]);
  const auto qty = read_whole(c.words[2], 1);
  if (kind == kinds.end() || !qty) return std::nullopt;
  // TYPE must be there exactly when the kind is item. "gold 5 7" fails because a type was given,
  // and "item 5" fails because none was.
  if ((kind->second == pb::ITEM) != (c.words.size() == 4)) return std::nullopt;
  Json row{{"kind", kind->second}, {"qty", *qty}};
  if (kind->second == pb::ITEM) {
    const auto type = read_whole(c.words[3], 1);
    if (!type) return std::nullopt;
    row["type"] = *type;
  }
  return row;
}

// The count past what the attachment's kind can take (a purse, a level, a stack) said as the
// refusal; nothing when the row holds within it.
std::optional<std::string> gm_attachment_too_much(const Json& row) {
  const std::int64_t kind = sa::int_field(row, "kind");
  const std::int64_t type = sa::int_field(row, "type");
  // An amount kind has no type in its row. A limit of 0 or less means that there is no such item
  // type, and a count equal to the limit still passes: with a limit of 100, 100 is taken and 101
  // refused.
  const std::int64_t limit = sa::attachment_limit(kind, type);
  if (limit <= 0) return "devserver admin: gm-letter: no item type " + std::to_string(type) + "\n";
  if (sa::int_field(row, "qty") <= limit) return std::nullopt;
  return "devserver admin: gm-letter: one letter carries at most " + std::to_string(limit) +
         (kind == rules::postbox::ITEM
              ? " of item " + std::to_string(type)
              : " " + core::text::lower(rules::postbox::describe(kind, limit).first)) +
         "\n";
}

// A GM letter (rules/postbox's post_gm) with one attachment into the character's box.
int gm_letter(ServerCore& core, const Command& c, std::ostream& out, std::ostream& err) {
  const std::string& name = c.words.front();
  const auto row = gm_attachment(c);
  if (!row) {
    err << "devserver admin: gm-letter takes a kind (gold, exp, silver, ingots, talent, contribution) and a "
           "count above 0, or item, a count and the item type\n";
    return 1;
  }
  // Checked before the character is looked up, so an oversized count is refused without touching
  // the postbox.
  if (const auto too_much = gm_attachment_too_much(*row)) {
    err << *too_much;
    return 1;
  }
  const auto found = core.characters().find_character_by_name(name);
  if (!found) {
    err << "devserver admin: no character " << in_quotes(name) << "\n";
    return 1;
  }
  const std::int64_t id = sa::int_field(found->record, "id");
  // An error from the core library is caught here so that the message can name the character.
  // Other exceptions leave this function and become the general message of the caller.
  try {
    const Json letter = core.postbox().post_gm(id, Json::array({*row}));
    // A letter that came back without attachments is reported as not posted, and the flush is
    // skipped.
    if (letter.value("attachments", Json::array()).empty()) {
      err << "devserver admin: the letter would hold nothing; none was posted\n";
      return 1;
    }
    core.postbox().flush();
    out << "character " << in_quotes(name) << ": GM letter " << sa::int_field(letter, "id") << " posted\n";
  } catch (const core::Error& e) {
    err << "devserver admin: character " << in_quotes(name) << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// The operator's character search: each character whose name holds `text`, one a line.
int find_characters(ServerCore& core, const std::string& text, std::ostream& out) {
  const std::vector<sa::Found> found = sa::find_characters(core.characters(), text);
  if (found.empty()) out << "no character's name holds " << in_quotes(text) << "\n";
  // The account key ending each line is what `whose` takes to find the account. Finding no one is
  // still an answer, so the code is 0 either way.
  for (const sa::Found& f : found) {
    out << "character " << in_quotes(sa::text_field(f.record, "name")) << "  id "
        << sa::int_field(f.record, "id") << "  level " << sa::int_field(f.record, "level") << "  account key "
        << f.identity << "\n";
  }
  return 0;
}

// A command of the whole server's stores, on the loop of `core`: `reached` gets the
// connections it ends.
int run_on_core(ServerCore& core, const Command& c, std::ostream& out, std::ostream& err,
                std::vector<Reached>& reached) {
  // The commands are told apart by name, and whatever is left at the end is treated as cheater or
  // uncheater. A new command in on_characters therefore needs its line above that point.
  if (c.name == "delete") return delete_whole(core, c.words.front(), out, err, reached);
  if (c.name == "vault-strike") return vault_strike(core, c, out, err);
  if (c.name == "disband") return disband_guild(core, c, out, err);
  if (c.name == "gm-letter") return gm_letter(core, c, out, err);
  if (c.name == "find-character") return find_characters(core, c.words.front(), out);
  if (is_order(c.name)) return run_order(core, c, out, err, reached);
  if (is_store_order(c.name)) {
    const auto done = server::serve::store_order(core.characters(), c.name);
    (done->ok ? out : err) << done->text;
    return done->ok ? 0 : 1;
  }
  // A character in play is told its titles as they now stand.
  std::optional<std::int64_t> changed;
  const int done = run_characters(c, core.characters(), out, err, &changed);
  // The record is read again after the change, so that the titles pushed are the new ones. When
  // the mark did not move, `changed` is empty and nothing is pushed.
  const auto found = changed ? core.characters().find_character_by_id(Json(*changed)) : std::nullopt;
  if (found && core.players().in_play(*changed))
    core.players().push(
        *changed, {proto::OP_STATUS_TABLE, proto::SUB_TITLES, rules::mentor::titles_body(found->record)});
  return done;
}

// Reads a command line (what follows "admin"); 0 when it reads, else 2 with the reason and
// the usage on `err`.
int read_command(const std::vector<std::string>& args, Command& c, std::ostream& err) {
  // The number of words each command takes. The developer character's orders and the orders over
  // every character are absent on purpose: their verbs come from is_order and is_store_order, and
  // they are checked separately below.
  static const std::map<std::string, std::size_t, std::less<>> words{
      {"ban", 1},           {"unban", 1},        {"ban-ip", 1},    {"unban-ip", 1},
      {"ban-device", 1},    {"unban-device", 1}, {"delete", 1},    {"find", 1},
      {"on-ip", 1},         {"on-device", 1},    {"bans", 0},      {"brought-by", 1},
      {"permanent", 0},     {"whose", 1},        {"cheater", 1},   {"uncheater", 1},
      {"developer", 1},     {"verify", 1},       {"email", 2},     {"revoke-tokens", 1},
      {"vault-strike", 2},  {"disband", 1},      {"gm-letter", 3}, {"plain-exp-tables", 0},
      {"find-character", 1}};
  // The commands that take one word more when it is given.
  static const std::map<std::string, std::size_t, std::less<>> optional_word{{"vault-strike", 1},
                                                                             {"gm-letter", 1}};
  // Code 2 marks a line that does not read, and comes with the usage. A command that read well but
  // failed returns 1 without it.
  const auto bad = [&](const std::string& why) {
    err << "devserver admin: " << why << "\nusage:\n" << ADMIN_USAGE;
    return 2;
  };
  if (args.empty()) return bad("which command?");
  c = Command{.name = args.front()};
  const auto known = words.find(c.name);
  const bool order = is_order(c.name);
  const bool store_order = is_store_order(c.name);
  if (known == words.end() && !order && !store_order) return bad("unknown command " + in_quotes(c.name));
  // Options may stand anywhere after the command's name, mixed with its words. When one is given
  // twice, the last value counts.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--accounts") {
      c.accounts = true;
    } else if (a == "--state" || a == "--reason" || a == "--for" || a == GM_PASSWORD_ARG) {
      if (i + 1 >= args.size()) return bad("missing the value of " + a);
      // The next argument is the value whatever it looks like, so a reason may begin with "--".
      // The step of `i` keeps it from being read again as a word.
      const std::string& v = args[++i];
      if (a == GM_PASSWORD_ARG) c.gm_password = v;
      if (a == "--state") c.state = v;
      if (a == "--reason") c.reason = v;
      if (a == "--for") {
        c.seconds = read_time(v);
        if (!c.seconds) return bad("not a time above 0: " + in_quotes(v));
      }
    } else if (a.starts_with("--")) {
      return bad("unknown option " + a);
    } else {
      c.words.push_back(a);
    }
  }
  if (c.state.empty()) return bad("--state DIR is needed");
  if (order && c.words.empty()) return bad(c.name + " takes the character's name first");
  if (store_order && !c.words.empty()) return bad(c.name + " takes no word");
  const std::size_t more = optional_word.contains(c.name) ? optional_word.at(c.name) : 0;
  // For an order `known` is the end of the table, so the two order checks must come before it is
  // read. The allowed span runs from the fixed count to the count plus the optional word: ban
  // takes 1, vault-strike 2 or 3, gm-letter 3 or 4.
  if (!order && !store_order && (c.words.size() < known->second || c.words.size() > known->second + more))
    return bad(c.name + " takes " + std::to_string(known->second) + (more != 0 ? " or more" : "") +
               " word(s)");
  // The dash in the prefix matters: it lets ban-ip and ban-device through but not `bans`, which
  // only lists. The unban commands do not begin with it either.
  if ((c.reason || c.seconds) && !c.name.starts_with("ban-") && c.name != "ban")
    return bad("--reason and --for go with a ban");
  if (c.accounts && c.name != "ban-ip" && c.name != "ban-device")
    return bad("--accounts goes with ban-ip and ban-device");
  // The option wins over the environment. A command handed to a running server already carries the
  // password, so the server's own environment is not consulted for it.
  if (c.name == "developer" && !c.gm_password) {
    const std::string set = gm_password();
    if (set.empty()) return bad(std::string("developer takes its password from ") + GM_PASSWORD_ENV);
    c.gm_password = set;
  }
  return 0;
}

// The socket's address, or nothing when the path does not fit one.
std::optional<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The comparison keeps one byte for the closing zero, which the copy below includes. On Linux
  // the field has 108 bytes, so the longest path that fits has 107. Returning nothing avoids
  // binding or connecting to a cut-off path.
  if (text.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

// Writes all of `bytes`; false when the peer went away.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns
    // writing to a closed peer into an error; without it the SIGPIPE signal would by default end
    // the whole process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads to the peer's end of sending, at most `cap` bytes, until `wait` runs out: the
// bytes, or nothing (the reason in `why`).
std::optional<std::string> read_all(int fd, std::size_t cap, std::chrono::steady_clock::duration wait,
                                    std::string& why) {
  // The end time is fixed once and each poll gets only what is left of it. A peer that sends a
  // byte now and then cannot stretch the wait.
  const auto until = std::chrono::steady_clock::now() + wait;
  std::string got;
  char chunk[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      why = "no answer in time";
      return std::nullopt;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout or a failed poll goes back to the top, where the check of the remaining time ends
    // the loop.
    if (ready <= 0) continue;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return std::nullopt;
    }
    // The end of sending is the only mark of a complete message, as no length is sent ahead. Each
    // side must therefore shut down or close its sending half when it is done.
    if (n == 0) return got;
    got.append(chunk, static_cast<std::size_t>(n));
    // Tested after the append, so the buffer can pass `cap` by at most one chunk of 4096 bytes
    // before the read is given up. Exactly `cap` bytes are still accepted.
    if (got.size() > cap) {
      why = "more than " + std::to_string(cap) + " bytes";
      return std::nullopt;
    }
  }
}

// Hands the command over to the server that holds `state` and prints its answer.
int hand_over(const std::vector<std::string>& args, const fs::path& state, std::ostream& out,
              std::ostream& err) {
  const fs::path path = state / std::string(ADMIN_SOCKET);
  // The one way out for every failure to reach the server or read its answer: it names the reason
  // and returns 1.
  const auto deaf = [&](const std::string& why) {
    err << "devserver admin: a development server is running on " << state.string() << " (it holds "
        << LOCK_FILE << ") but does not answer on " << ADMIN_SOCKET << " (" << why
        << "); stop it (Ctrl+C or SIGTERM) and run the command again\n";
    return 1;
  };
  const auto addr = socket_address(path);
  if (!addr) return deaf("its path is too long for a socket");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return deaf(std::strerror(errno));
  // Closes the socket on each of the returns below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
    return deaf(std::strerror(errno));
  // Shutting down the sending half tells the server that the command is complete, while the answer
  // can still come back. Without it the server would read on until REQUEST_WAIT ran out and drop
  // the command.
  if (!write_all(fd, core::Json{{"args", args}}.dump()) || ::shutdown(fd, SHUT_WR) != 0)
    return deaf("the command could not be sent");
  std::string why;
  const auto answer = read_all(fd, ANSWER_MAX, ANSWER_WAIT, why);
  if (!answer) return deaf(why);
  try {
    const core::Json got = core::parse_json(*answer);
    out << got.at("out").get<std::string>();
    err << got.at("err").get<std::string>();
    // The code the server reached becomes this run's own result, as if the command had run here.
    // An answer with a missing or mistyped member throws and counts as no answer.
    return got.at("code").get<int>();
  } catch (const std::exception& e) {
    return deaf(std::string("its answer does not read: ") + e.what());
  }
}

}  // namespace

// Gives the desk, or null after a warning; a failure here does not throw, so the server can run
// without a desk. The caller must already hold the folder's StateLock, because a socket found at
// the path is removed without asking whose it is.
std::unique_ptr<AdminDesk> AdminDesk::open(ServerCore& core, const fs::path& state) {
  const fs::path path = state / std::string(ADMIN_SOCKET);
  const auto addr = socket_address(path);
  if (!addr) {
    logger()->warn(
        "no operator's socket: {} is too long a path for one; devserver admin works on this "
        "folder only while the server is stopped",
        path.string());
    return nullptr;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto fail = [&](const char* what) -> std::unique_ptr<AdminDesk> {
    logger()->warn(
        "no operator's socket at {}: {} failed ({}); devserver admin works on this folder only "
        "while the server is stopped",
        path.string(), what, std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return nullptr;
  };
  if (fd < 0) return fail("socket");
  // One server a folder (its lock): a socket left there is a stopped server's.
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) return fail("bind");
  // The mode is narrowed to the owner before listen. Until listen succeeds a connection is
  // refused, so no other user can get in while the socket still has the mode the umask gave it.
  if (::chmod(path.c_str(), 0600) != 0) {
    ::unlink(path.c_str());
    return fail("chmod");
  }
  // Commands are answered one at a time, so a few further callers may wait in the queue meanwhile.
  if (::listen(fd, 4) != 0) {
    ::unlink(path.c_str());
    return fail("listen");
  }
  logger()->info("the operator's commands are taken on {}", path.string());
  return std::unique_ptr<AdminDesk>(new AdminDesk(core, path, fd));
}

// The thread starts within the initializer list and uses the core and the descriptor at once, so
// those members must be declared ahead of thread_ in the class. The core must outlive the desk, as
// only a reference is kept.
AdminDesk::AdminDesk(ServerCore& core, fs::path path, int fd)
    : core_(core), path_(std::move(path)), fd_(fd), thread_([this](std::stop_token st) { listen(st); }) {}

// The thread is joined before the descriptor is closed; otherwise it could poll a closed number,
// or one reused for another file. The join waits for the command being answered, if there is one,
// and up to 200 ms for the poll.
AdminDesk::~AdminDesk() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::unlink(path_.c_str());
}

void AdminDesk::listen(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd p{fd_, POLLIN, 0};
    // The 200 ms limit is what lets the loop notice a stop request while no one connects.
    if (::poll(&p, 1, 200) <= 0) continue;
    const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    // A failure ends this one command only. An exception that left the thread would terminate the
    // server, and catching it here also makes sure that the peer is closed.
    try {
      answer(peer);
    } catch (const std::exception& e) {
      logger()->warn("an operator's command failed: {}", e.what());
    }
    ::close(peer);
  }
}

void AdminDesk::answer(int peer) {
  ucred who{};
  socklen_t len = sizeof who;
  // The kernel reports the user of the connecting process, so the caller cannot claim another. The
  // comparison is exact: even root is turned away when the server runs as a different user. A
  // refused peer is closed without an answer.
  if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &who, &len) != 0 || who.uid != ::geteuid()) {
    logger()->warn("an operator's command from user {} refused: only the server's own user is heard",
                   static_cast<long>(who.uid));
    return;
  }
  std::string why;
  const auto request = read_all(peer, REQUEST_MAX, REQUEST_WAIT, why);
  if (!request) {
    logger()->warn("an operator's command dropped: {}", why);
    return;
  }
  std::vector<std::string> args;
  std::ostringstream out, err;
  // Starts at 2 so that a request that is not valid JSON, or has no "args", is answered like a
  // line that does not read.
  int code = 2;
  Command c;
  try {
    args = core::parse_json(*request).at("args").get<std::vector<std::string>>();
    // The words go through the same parser as on the sending side. --state is still demanded there
    // but not used further here: the command runs on this server's own stores.
    code = read_command(args, c, err);
  } catch (const std::exception& e) {
    err << "devserver admin: the command does not read (" << e.what() << ")\n";
  }
  // Checked here as well as in run_admin, since neither run nor run_on_core knows this command.
  if (code == 0 && c.name == OFFLINE_ONLY) {
    err << "devserver admin: " << c.name << " works on a stopped folder only: stop the server first\n";
    code = 1;
  }
  if (code == 0) {
    std::vector<Reached> reached;
    try {
      // The change, the cutting of mentor bonds and the ending of connections happen in one call
      // on the loop, so the stores are not touched from this thread. The call gives back the
      // result, so the captured locals are still alive while it runs.
      code = core_.call([&] {
        int done = 0;
        if (!on_characters(c)) {
          std::vector<std::string> for_good;
          done = run(c, core_.accounts(), out, err, &reached, &for_good);
          cut_mentor_bonds(core_.characters(), for_good, out);
        } else {
          done = run_on_core(core_, c, out, err, reached);
        }
        take_out(core_, c.name, reached);
        return done;
      });
    } catch (const std::exception& e) {
      err << "devserver admin: " << e.what() << "\n";
      code = 1;
    }
  }
  // Only the command's name is logged, because the remaining words can include the developer
  // password.
  logger()->info("the operator's command {} answered {}", args.empty() ? std::string("(none)") : args.front(),
                 code);
  // Whether the answer arrives is not looked at: the command has already been carried out, and a
  // peer that left changes nothing about that.
  write_all(peer, core::Json{{"code", code}, {"out", out.str()}, {"err", err.str()}}.dump());
}

// Gives nothing when no cut was asked for this session, which includes one that has no account
// yet. An empty list means a cut without a word to the player; otherwise the list holds one system
// chat line with the reason.
std::optional<std::vector<Reply>> operator_cut(ServerCore& core, const server::serve::Session& session) {
  if (!session.account) return std::nullopt;
  const auto line = core.online().cut_asked(*session.account);
  if (!line) return std::nullopt;
  std::vector<Reply> out;
  if (!line->empty())
    out.push_back({proto::OP_CHAT, proto::SUB_CHAT_LINE,
                   rules::chat::line_body(rules::chat::SYSTEM, 0, "System", *line)});
  return out;
}

namespace {

// The world the server last served on `state`, when it wrote one that is still there.
std::optional<fs::path> served_world(const fs::path& state) {
  try {
    std::string text = core::read_file(state / std::string(WORLD_FILE));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::error_code ec;
    // The empty text is ruled out first, and the error-code form of is_directory turns a path that
    // cannot be looked at into a plain no. The caller then keeps the tables it has.
    if (text.empty() || !fs::is_directory(text, ec)) return std::nullopt;
    return fs::path(text);
  } catch (const std::exception&) {
    return std::nullopt;  // a folder no server wrote it into
  }
}

// The rules read `world`'s tables while it lives; the folders read before come back after.
struct WorldTablesFor {
  explicit WorldTablesFor(const fs::path& world)
      : program(rules::data_dir::program()), data(rules::data_dir::get()) {
    // Both folders were saved in the initializer list, ahead of this switch; that order is what
    // makes the return possible.
    rules::data_dir::set_program(world);
  }
  ~WorldTablesFor() {
    rules::data_dir::set_program(program);
    rules::data_dir::set(data);
  }
  // A copy would put the folders back a second time, perhaps while another world's tables are in
  // use.
  WorldTablesFor(const WorldTablesFor&) = delete;
  WorldTablesFor& operator=(const WorldTablesFor&) = delete;
  fs::path program, data;
};

}  // namespace

int run_admin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Command c;
  if (const int bad = read_command(args, c, err); bad != 0) return bad;
  std::error_code unseen;
  // A file that is merely missing gives false and leaves `unseen` clear; an error means that the
  // folder could not be looked into, and the two get different messages. The check also comes
  // before the lock is tried, because StateLock::take creates its file, which a mistyped folder
  // should not receive.
  const bool stored = fs::exists(c.state / std::string(AUTH_FILE), unseen);
  if (unseen) {
    // Another user's folder (0700): nothing of it can be read from here.
    err << "devserver admin: cannot look into " << c.state.string() << ": " << unseen.message()
        << " (run it as the user who runs the server on that folder)\n";
    return 1;
  }
  if (!stored) {
    err << "devserver admin: " << c.state.string() << " holds no account store (" << AUTH_FILE
        << "); start the server on it once first\n";
    return 1;
  }
  try {
    // Declared first in the block, so it is destroyed last: the stores opened below are closed
    // before another process can take the folder.
    const auto hold = StateLock::take(c.state, StateLock::Holder::Admin);
    if (!hold && StateLock::holder(c.state) == StateLock::Holder::Admin) {
      err << "devserver admin: another devserver admin run holds " << c.state.string() << " (it holds "
          << LOCK_FILE << "); wait for it to end and run the command again\n";
      return 1;
    }
    if (!hold && c.name == OFFLINE_ONLY) {
      err << "devserver admin: " << c.name << " works on a stopped folder only: a server runs on "
          << c.state.string() << "; stop it first\n";
      return 1;
    }
    if (!hold) {
      // The running server has no word of this process's environment: the password goes
      // with the command, over the server's own private socket.
      std::vector<std::string> handed = args;
      // Added only when the password came from the environment; one given as an option is already
      // among the words.
      if (c.gm_password && std::ranges::find(args, GM_PASSWORD_ARG) == args.end())
        handed.insert(handed.end(), {std::string(GM_PASSWORD_ARG), *c.gm_password});
      return hand_over(handed, c.state, out, err);
    }
    // The tables of the world the server last served there (gms.json, the items ...), for
    // this command only.
    std::optional<WorldTablesFor> tables;
    // Switched before any store is opened and, being declared earlier, switched back only after
    // the stores are gone.
    if (const auto world = served_world(c.state)) tables.emplace(*world);
    server::ThreadLoop loop;  // never run: every change here is written at once
    server::SecureRandom random;
    auth::Settings settings;
    settings.path = c.state / std::string(AUTH_FILE);
    // The loop never runs, so a save put off to a later time would not happen before this process
    // ends.
    settings.save_delay = 0;
    // Handled ahead of the two general ways, as run would take the unknown name for `bans`. The
    // lock is held at this point, so no server works on the folder during the carry.
    if (c.name == OFFLINE_ONLY) {
      sa::Settings chars = sa::settings_from_env();
      chars.path = c.state / std::string(ACCOUNTS_FILE);
      const std::vector<std::string> moved = sa::carry_back_to_plain_tables(chars, loop);
      for (const std::string& line : moved) out << line << "\n";
      out << (moved.empty() ? "the character store is on the plain experience tables; nothing moved\n"
                            : "the character store is on the plain experience tables: " +
                                  std::to_string(moved.size()) + " figure(s) carried back\n");
      return 0;
    }
    if (on_characters(c)) {
      // The server's own stores on the folder, as the server would open them, every change
      // written at once; no one is in play.
      ServerCore core(CoreOptions{.state = c.state, .save_delay = 0});
      // run_on_core needs the list, but nothing is done with it here: with the server stopped
      // there is no connection to end.
      std::vector<Reached> reached;
      return core.call([&] { return run_on_core(core, c, out, err, reached); });
    }
    auth::Accounts accounts(settings, loop, random);
    std::vector<std::string> for_good;
    const int done = run(c, accounts, out, err, nullptr, &for_good);
    // The character store is opened only when a ban for good has been placed, so the other account
    // commands never load it. Its path is in the same state folder, under the same lock.
    if (!for_good.empty()) {
      sa::Settings chars;
      chars.path = c.state / std::string(ACCOUNTS_FILE);
      chars.save_delay = 0;
      sa::CharacterStore store(chars, loop);
      cut_mentor_bonds(store, for_good, out);
      store.flush();
    }
    return done;
  } catch (const std::exception& e) {
    err << "devserver admin: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace ks2::devserver
