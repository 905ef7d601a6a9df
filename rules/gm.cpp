/*
 * Answers whether an account name, a login identity or a character record is a developer's, and
 * supplies the sheet and resistance page such a character shows. Names come from a cached reading
 * of gms.json, and identities are derived from that set. Both caches built on the set compare its
 * shared pointer, not its contents, so a newly handed out set makes them work again. Identity
 * checks installed at run time take precedence over the file's list.
 */
#include "rules/gm.h"

#include <filesystem>
#include <mutex>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "rules/account/wire.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/chat/moderators.h"
#include "rules/common/table_file.h"
#include "rules/shapeshift/shape.h"

namespace ks2::rules::gm {

namespace {

// An entry that is not text counts by its text form: the number 7 names the account "7".
std::string text_form(const core::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

std::set<std::string> read_accounts(std::string_view bytes) {
  const core::Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  std::set<std::string> out;
  const auto it = doc.find("accounts");
  // A document without `accounts` is a valid empty list, whereas a wrong top level or an
  // `accounts` that is not a list throws and refuses the whole reading.
  if (it == doc.end()) return out;
  if (!it->is_array()) throw core::DecodeError("accounts is not a list");
  for (const auto& entry : *it) {
    // is_gm_account puts a name through the same strip and lower before its lookup; the two must
    // stay alike or listed names stop matching. " Bob " is stored as "bob".
    std::string name = core::text::lower(core::text::strip(text_form(entry)));
    if (!name.empty()) out.insert(std::move(name));
  }
  return out;
}

// Asked for every request that may come from a developer: the file is looked at no more
// than once a second.
constexpr double RECHECK_SECONDS = 1.0;

// design name: _cache (the file's stamp with the set read)
table_file::TableFile<std::set<std::string>>& accounts_table() {
  static table_file::TableFile<std::set<std::string>> table(
      {.name = "gms.json",
       .logger = "ks2.gm",
       .recheck_seconds = RECHECK_SECONDS,
       .same_path =
           [](const std::filesystem::path& held) {
             const std::filesystem::path& now = chat::paths().gms;
             // The plain text comparison settles the usual case; the path comparison goes element
             // by element, so "data//gms.json" still equals "data/gms.json".
             return held.native() == now.native() || held == now;
           }},
      [] { return gms_path(); }, read_accounts);
  return table;
}

// The identities of one set of developer accounts, derived once for that set.
struct Identities {
  // Holding the source set, not just its address, keeps that address from being reused by a later
  // set, which would make the pointer comparison match wrongly.
  std::shared_ptr<const std::set<std::string>> of;
  std::shared_ptr<const std::set<std::string>> hexes;
};

std::shared_ptr<const std::set<std::string>> identities_of(
    std::shared_ptr<const std::set<std::string>> names) {
  static std::mutex mu;
  static Identities held;
  {
    std::lock_guard lock(mu);
    if (held.of == names && held.hexes) return held.hexes;
  }
  // Derived with the mutex released, so other callers do not wait on the work. Two threads may
  // derive the same set at once; the results are equal and the last one stored stays.
  auto hexes = std::make_shared<std::set<std::string>>();
  for (const std::string& name : *names) {
    const account::Identity id = account::derive_identity(name);
    hexes->insert(core::text::hex(std::string_view(reinterpret_cast<const char*>(id.data()), id.size())));
  }
  std::lock_guard lock(mu);
  held = {std::move(names), std::move(hexes)};
  // Read back from `held` because `hexes` was moved from; the lock still covers this copy of the
  // pointer.
  return held.hexes;
}

}  // namespace

std::filesystem::path gms_path() {
  return chat::paths().gms;
}

bool is_gm_char(const core::Json& character) {
  if (!character.is_object() || character.empty()) return false;
  auto it = character.find("gm");
  return it != character.end() && core::truthy(*it);
}

std::shared_ptr<const std::set<std::string>> accounts() {
  // One shared empty set lets callers dereference without a null test, and its unchanging pointer
  // keeps the caches valid while there is no list.
  static const auto none = std::make_shared<const std::set<std::string>>();
  std::shared_ptr<const std::set<std::string>> got = accounts_table().get();
  return got ? got : none;
}

bool is_gm_account(std::string_view name) {
  // Asked over and over for one name (the client asks for its own account several times
  // a frame): the answer is kept for the name as given and the set it was looked up in
  // (held, so never another set at its address), and looked up again when either changes.
  struct Answer {
    std::string name;
    std::shared_ptr<const std::set<std::string>> of;
    bool listed = false;
  };
  thread_local Answer last;
  std::shared_ptr<const std::set<std::string>> names = accounts();
  // Compares the name as given, before folding, so a repeated question costs no strip, lower or
  // set lookup.
  if (last.of == names && last.name == name) return last.listed;
  const std::string folded = core::text::lower(core::text::strip(name));
  const bool listed = !folded.empty() && names->count(folded) > 0;
  // `names` is moved from here, so the lookup in it has to come first.
  last = {std::string(name), std::move(names), listed};
  return listed;
}

std::set<std::string> identity_hexes() {
  // Copied out, since the temporary pointer that shares the set ends with this statement.
  return *identities_of(accounts());
}

namespace {

struct InstalledCheck {
  std::mutex mu;
  // Raised before each use, so the first handle is 1 and 0 is not handed out at the start.
  std::uint64_t handle = 0;
  // Every check installed and not yet taken away, the latest last: it answers.
  std::vector<std::pair<std::uint64_t, std::shared_ptr<const IdentityCheck>>> checks;
};
InstalledCheck& installed_check() {
  static InstalledCheck held;
  return held;
}

}  // namespace

std::uint64_t set_identity_check(IdentityCheck check) {
  InstalledCheck& held = installed_check();
  std::lock_guard lock(held.mu);
  // Kept behind a shared pointer so that is_gm_identity can take hold of the check under the lock
  // and call it afterwards.
  held.checks.emplace_back(++held.handle, std::make_shared<const IdentityCheck>(std::move(check)));
  return held.handle;
}

void clear_identity_check(std::uint64_t handle) {
  InstalledCheck& held = installed_check();
  std::lock_guard lock(held.mu);
  // Removing the latest check puts the one installed before it back in charge; a handle that is
  // not held changes nothing.
  std::erase_if(held.checks, [&](const auto& c) { return c.first == handle; });
}

bool is_gm_identity(std::string_view identity_hex) {
  if (identity_hex.empty()) return false;
  std::shared_ptr<const IdentityCheck> check;
  {
    InstalledCheck& held = installed_check();
    std::lock_guard lock(held.mu);
    // Only the pointer is taken under the lock. The call runs outside it, so a check may itself
    // install or clear checks without deadlock, and a call already begun can outlast
    // clear_identity_check.
    if (!held.checks.empty()) check = held.checks.back().second;
  }
  // An installed but empty function cannot be called, so the question then falls to the file's
  // list.
  if (check && *check) return (*check)(identity_hex);
  return identities_of(accounts())->count(std::string(identity_hex)) > 0;
}

bool listed_name(std::string_view name) {
  // The stored account names are only stripped and lower-cased, so each is folded again below to
  // compare on equal terms. A name that folds to nothing matches no entry.
  const std::string folded = charnames::fold(core::text::strip(name));
  if (folded.empty()) return false;
  for (const std::string& listed : *accounts())
    if (charnames::fold(listed) == folded) return true;
  for (const std::string& listed : chat::gm_names())
    if (charnames::fold(listed) == folded) return true;
  return false;
}

std::int64_t sprite_of(const core::Json& character) {
  if (is_gm_char(character)) return SPRITE;
  // A sheet of 0 counts as no shape and falls through to the race's sheet.
  if (const std::optional<std::int64_t> shaped = shapeshift::sheet_of(character); shaped && *shaped != 0)
    return *shaped;
  const auto field = [&](std::string_view k) {
    return core::as_whole(core::member(character, k)).value_or(0);
  };
  return stats::sprite_file(field("class"), field("gender"), field("reborn"));
}

// Starts from the class's rows and overwrites values by label, so row order and unmatched rows
// stay as the stat rules give them. The labels below must equal those rules' texts exactly, or the
// base value remains.
stats::ResistanceRows resistance_rows() {
  stats::ResistanceRows rows = stats::resistances(CLASS);
  // Looks a figure up in FIGHT and gives "0" for a key not there; the combo row, for example,
  // reads "100% 7".
  const auto fight = [](std::string_view k) {
    for (const auto& [name, value] : FIGHT)
      if (name == k) return std::to_string(value);
    return std::string("0");
  };
  const std::string resist = std::to_string(RESIST);
  const std::pair<std::string_view, std::string> over[] = {
      {"Drain Resistance", resist},
      {"Berserk Rate/Dmg", fight("berserk_rate") + "% " + fight("berserk_dmg")},
      {"Critical Rate/Dmg", fight("crit_rate") + "% " + fight("crit_dmg")},
      {"Crit Resist", resist + "%"},
      {"Combo Rate/Count", fight("combo_rate") + "% " + fight("combo_count")},
      {"Counter Rate/Dmg", fight("counter_rate") + "% " + fight("counter_dmg")},
      {"Pierce Resist", resist},
      {"Death Resist", resist + "%"},
  };
  for (auto& row : rows.combat)
    for (const auto& [label, text] : over)
      if (row.label == label) row.value = text;
  // Every element row takes the plain figure "150", without a percent sign.
  for (auto& row : rows.elements) row.value = resist;
  return rows;
}

}  // namespace ks2::rules::gm
