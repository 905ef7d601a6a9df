/*
 * Keeps the account document in a rules store and answers lookups with copies of its records. The
 * constructor ties the store's delayed save to the loop's timers, loads the file and installs the
 * developer check, which the destructor takes out again. Changes made inside one batched wake-up
 * share a single flush, armed by write_at_batch_end. The lookups by name put it through key()
 * first, so a record is reached only under its trimmed, lower-case form.
 */
#include "server/auth/accounts.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/gm.h"
#include "server/auth/developers.h"
#include "server/auth/hasher.h"

namespace ks2::server::auth {

namespace {

// Fills only what is absent, so a stored next_id is never reset. The readers below index
// doc["accounts"] on a const document, which cannot insert a missing member, so the table has to
// exist before they run.
void fill_defaults(Json& doc) {
  if (!doc.contains("next_id")) doc["next_id"] = 1;
  if (!doc.contains("accounts")) doc["accounts"] = Json::object();
}

// Answers the first problem found, or the empty text. An absent member passes; only a wrong type
// is refused, such as a next_id of 1.5 or an account stored as a list.
std::string check_document(const Json& doc) {
  if (const auto it = doc.find("next_id"); it != doc.end() && !it->is_number_integer())
    return "next_id is not a whole number";
  const auto accounts = doc.find("accounts");
  if (accounts == doc.end()) return {};
  if (!accounts->is_object()) return "accounts is not an object";
  for (const auto& [k, v] : accounts->items())
    if (!v.is_object()) return "account " + k + " is not an object";
  return {};
}

// A value that is not text gives the empty text, which get_by_email never searches for.
std::string email_key(const Json& v) {
  return core::text::lower(core::text::strip(v.is_string() ? v.get<std::string>() : ""));
}

}  // namespace

// With 8 processors and the variable unset this gives 7. A value of 0 is raised to 1 and 5000 is
// cut to 1024. The clamp works on 64 bits, before the cast, so a huge number cannot wrap when
// narrowed to int.
int hash_workers_from_env() {
  const char* v = std::getenv("KS2_HASH_WORKERS");
  std::int64_t n = 0;
  if (v && *v) {
    const std::optional<std::int64_t> read = rules::table_value::integer_text(v);
    if (!read) throw core::ValueError("KS2_HASH_WORKERS: not a whole number: '" + std::string(v) + "'");
    n = *read;
  } else {
    // The library may answer 0 when the count is unknown; that is taken as 2, which leaves one
    // thread.
    const unsigned cpus = std::thread::hardware_concurrency();
    n = static_cast<std::int64_t>(cpus == 0 ? 2 : cpus) - 1;
  }
  return static_cast<int>(std::clamp<std::int64_t>(n, 1, 1024));
}

// Only the four listed words turn authentication off: an empty or misspelt value leaves it on.
bool enabled() {
  const char* v = std::getenv("KS2_AUTH");
  if (!v) return true;
  const std::string s = core::text::lower(core::text::strip(v));
  return !(s == "off" || s == "0" || s == "false" || s == "no");
}

std::string key(std::optional<std::string_view> name) {
  return core::text::lower(core::text::strip(name.value_or("")));
}

// The store's options read settings_, not the parameter, which has been moved from by then. This
// relies on settings_ and loop_ being declared before store_ in the class, since members are built
// in that order.
Accounts::Accounts(Settings settings, EventLoop& loop, SecureRandom& random)
    : settings_(std::move(settings)),
      loop_(loop),
      random_(random),
      store_(rules::store::Options{.path = settings_.path,
                                   .logger = "ks2.auth",
                                   .name = "auth store",
                                   .fill_defaults = fill_defaults,
                                   .check = check_document,
                                   .save_delay = settings_.save_delay,
                                   .schedule = [this](double delay, std::function<void()> write)
                                       -> std::optional<std::function<void()>> {
                                     // A timer is made only on the loop's own thread; elsewhere
                                     // the empty answer tells the store that none was set.
                                     if (!loop_.in_loop()) return std::nullopt;
                                     TimerHandle timer = loop_.call_later(delay, std::move(write));
                                     return [timer]() mutable { timer.cancel(); };
                                   },
                                   .keep_on_damage = true,
                                   .file_wins = true,
                                   .recheck_seconds = 0.0,
                                   .dump = {.indent = 2, .ascii = true},
                                   .write = settings_.write}) {
  // The empty read forces the load now, so a damaged file throws here and not at the first log-in.
  // It comes before the identity check is installed: a constructor that throws runs no destructor,
  // and the check would stay behind holding a dead pointer.
  store_.read([](const Json&) {});
  // A developer's rights go only to an account this store holds as one the server made.
  identity_check_ = rules::gm::set_identity_check(
      [this](std::string_view identity_hex) { return is_developer(*this, identity_hex); });
}

// The installed check captures this object, so it has to go before the members do.
Accounts::~Accounts() {
  rules::gm::clear_identity_check(identity_check_);
}

// Called by edit before the change is made; the flush runs later and so takes in that change and
// the others of the same wake-up. While write_armed_ is set, further calls add no second flush.
void Accounts::write_at_batch_end() {
  if (write_armed_) return;
  write_armed_ = true;
  loop_.at_batch_end(EventLoop::AtEnd::Flush, [this, alive = std::weak_ptr<int>(alive_)] {
    // The store may be destroyed before the wake-up ends. The weak pointer then fails to lock, and
    // nothing of this object is touched.
    if (!alive.lock()) return;
    // Cleared before the flush, so that a write that throws still lets the next edit arm a new
    // one.
    write_armed_ = false;
    try {
      store_.flush();
    } catch (const std::exception& e) {
      core::log::get("ks2.auth")
          ->error("{} could not be written: {} (the delayed save tries again)", settings_.path.string(),
                  e.what());
    }
  });
}

bool Accounts::has_hasher() const {
  return hasher_ && hasher_->started();
}

HashPool& Accounts::hasher() {
  if (!hasher_) hasher_ = std::make_unique<HashPool>(settings_.hash_workers, settings_.hash_nice);
  return *hasher_;
}

std::string text_member(const Json& record, std::string_view k) {
  const auto it = record.find(k);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t int_member(const Json& record, std::string_view k) {
  const auto it = record.find(k);
  return it != record.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// `k` must already be in the form key() gives. The pointer leads into the document itself, so use
// it only inside the edit call that supplied `doc`.
Json* find(Json& doc, const std::string& k) {
  auto& accounts = doc["accounts"];
  const auto it = accounts.find(k);
  return it == accounts.end() ? nullptr : &*it;
}

// The lambda names its return type because its two returns, nullopt and a record, differ in type.
std::optional<Json> get(Accounts& a, std::optional<std::string_view> name) {
  const std::string k = key(name);
  return a.read([&](const Json& doc) -> std::optional<Json> {
    const auto& accounts = doc["accounts"];
    const auto it = accounts.find(k);
    if (it == accounts.end()) return std::nullopt;
    return *it;
  });
}

// An empty address is turned away first because a record whose e-mail is not text also reads as
// empty and would match it. The search walks the accounts one by one.
std::optional<Json> get_by_email(Accounts& a, std::optional<std::string_view> email) {
  const std::string want = core::text::lower(core::text::strip(email.value_or("")));
  if (want.empty()) return std::nullopt;
  return a.read([&](const Json& doc) -> std::optional<Json> {
    for (const auto& record : doc["accounts"]) {
      const auto it = record.find("email");
      if (it != record.end() && email_key(*it) == want) return record;
    }
    return std::nullopt;
  });
}

std::vector<Json> all_accounts(Accounts& a) {
  std::vector<Json> out = a.read([](const Json& doc) {
    std::vector<Json> v;
    for (const auto& record : doc["accounts"]) v.push_back(record);
    return v;
  });
  // A record without a numeric id counts as 0. The stable sort keeps records with equal ids in the
  // document's order.
  const auto id = [](const Json& r) {
    const auto it = r.find("id");
    return it != r.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  std::stable_sort(out.begin(), out.end(), [&](const Json& x, const Json& y) { return id(x) < id(y); });
  return out;
}

}  // namespace ks2::server::auth
