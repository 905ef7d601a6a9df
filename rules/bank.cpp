/*
 * Encodes and decodes the bank's two network messages and reads the bank record stored as JSON in
 * a character or guild. A request is built by request_body and read by parse_request; the answer
 * goes back through state_body and parse_state, so each pair must keep the same field order and
 * widths. The stored-bank functions read a missing part as empty and change nothing in the holder:
 * they return copies or new records, which the caller has to store.
 */
#include "rules/bank.h"

#include <algorithm>
#include <cstdio>

#include "core/bytes.h"
#include "core/crypto.h"
#include "core/error.h"
#include "core/text.h"
#include "rules/common/servertime.h"
#include "rules/common/table_value.h"
#include "rules/gems/wire.h"
#include "rules/holy/wire.h"
#include "rules/items/seam.h"
#include "rules/pets/crystals.h"

namespace ks2::rules::bank {

namespace tv = table_value;

// The size must equal the number of entries. A larger size would leave zeroed entries at the end,
// whose code 0 equals CODE_OK, and line() would then return an empty text for it instead of
// nothing.
const std::array<std::pair<std::uint32_t, std::string_view>, 28> LINES{{
    {CODE_WRONG_PIN, "That PIN is not correct."},
    {CODE_LOCKED, "Too many wrong PINs. The bank will not open for you this session."},
    {CODE_CLOSED, "Speak to a bank teller first."},
    {CODE_NOT_TELLER, "Only a bank teller can open the Vault."},
    {CODE_IN_BATTLE, "Not during a fight."},
    {CODE_VAULT_FULL, "Your Vault is full."},
    {CODE_BAG_FULL, items_seam::BAG_FULL},
    {CODE_NOT_ACCEPTED, "The bank will not keep that."},
    {CODE_NO_GOLD, "You do not carry that much gold."},
    {CODE_NO_SAVINGS, "You have not saved that much gold."},
    {CODE_BAD_PIN, "A PIN is 4 to 6 digits."},
    {CODE_HAS_PIN, "You already have a PIN. Choose Change Pin to replace it."},
    {CODE_NO_PIN, "You have no PIN yet. Choose Add a Pin."},
    {CODE_PIN_SET, "Your PIN is set. You will need it at every visit."},
    {CODE_PURSE_FULL, "You cannot carry that much gold."},
    {CODE_NOTHING, "There is nothing there."},
    {CODE_PET_LOCKED, "The pet is locked."},
    {CODE_PET_UNLOCKED, "The pet is unlocked."},
    {CODE_PET_NO_PIN, "Set a PIN at a Bank teller first."},
    {CODE_NO_PET, "There is no such pet."},
    {CODE_NOT_MEMBER, "Only the guild's members may use the Guild Bank."},
    {CODE_NOT_HEAD, "Only the guild's leader may do that."},
    {CODE_IN_USE, "Another member is using the Guild Bank. Please wait."},
    {CODE_GUILD_PIN_SET, "The Guild Bank's PIN is set. Members need it to open the Guild Vault."},
    {CODE_GUILD_PIN_CLEARED, "The Guild Bank's PIN is removed. Every member may open the Guild Vault."},
    {CODE_GUILD_FULL, "The Guild Vault is full."},
    {CODE_NOT_GUILD_BANKER, "Only the Guild Bank in your guild's hall can open the Guild Vault."},
    {CODE_LOG_EMPTY, "Nothing has been put in or taken out of the Guild Vault yet."},
}};

std::optional<std::string_view> line(std::int64_t code) {
  for (const auto& [c, text] : LINES)
    if (c == code) return text;
  return std::nullopt;
}

// ---- the request

namespace {

constexpr std::size_t TEXT_MAX_BYTES = 255;

void put_text(core::ByteWriter& w, std::string_view s) {
  // The count has to fit the single byte before the text, so a 300-byte text goes out as count 255
  // and its first 255 bytes. The cut counts bytes, not characters.
  const std::string_view cut = s.substr(0, std::min(s.size(), TEXT_MAX_BYTES));
  w.u8(static_cast<std::uint8_t>(cut.size()));
  w.bytes(cut);
}

std::string read_text(core::ByteReader& r) {
  // Lets a body that stops right after the 16-byte head be read as a request without PINs. An
  // absent text and one of length 0 look the same to the caller.
  if (r.at_end()) return {};
  const std::uint8_t n = r.u8();
  return r.str(n);
}

}  // namespace

core::Bytes request_body(std::int64_t action, std::int64_t a, std::int64_t b, std::string_view pin,
                         std::string_view new_pin, bool guild) {
  core::ByteWriter w;
  w.u32(core::checked_u32(action, "bank action"));
  // High bits are dropped without an error, unlike the action above: -1 goes out as 0xFFFFFFFF and
  // 0x100000005 as 5.
  w.u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(a)));
  w.u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(b)));
  w.u32(guild ? REQ_GUILD : 0);
  put_text(w, pin);
  put_text(w, new_pin);
  return w.take();
}

Request parse_request(core::ByteView body) {
  core::ByteReader r(body);
  Request q;
  q.action = r.u32();
  q.a = r.u32();
  q.b = r.u32();
  // Kept as sent. Request::guild() holds only for exactly REQ_GUILD, so any other value reads as a
  // request that is not for the Guild Bank.
  q.c = r.u32();
  q.pin = read_text(r);
  q.new_pin = read_text(r);
  return q;
}

// ---- the state push

std::optional<State> parse_state(core::ByteView body) {
  // The head is 4 + 4 + 8 + 4 + 4 = 24 bytes, so after this test the reads up to the count cannot
  // run out of data.
  if (body.size() < STATE_HEAD) return std::nullopt;
  core::ByteReader r(body);
  State s;
  s.code = r.u32();
  s.flags = r.u32();
  s.gold = r.u64();
  s.capacity = r.u32();
  const std::uint32_t count = r.u32();
  // The count alone does not drive the loop. With a count of 10 and a 54-byte body, (54 - 24) / 12
  // gives 2 whole rows; two are read and the tail is set at 48.
  const std::size_t rows = std::min<std::size_t>(count, (body.size() - STATE_HEAD) / STATE_ROW);
  for (std::size_t i = 0; i < rows; ++i) {
    const std::uint32_t slot = r.u32();
    const std::uint32_t type = r.u32();
    const std::uint32_t qty = r.u32();
    s.rows[slot] = {type, qty};
  }
  // Uses the rows read, not the size of the map, since a repeated slot takes up bytes but adds no
  // entry.
  s.tail_at = STATE_HEAD + STATE_ROW * rows;
  return s;
}

core::Bytes state_body(std::uint32_t code, std::uint32_t flags, std::int64_t gold, const core::Json& items) {
  // Keyed by number so the rows go out in numeric order; as text, "10" would come before "9".
  std::map<std::int64_t, core::Json> pieces;
  if (items.is_object()) {
    for (auto it = items.begin(); it != items.end(); ++it) {
      const std::optional<std::int64_t> slot = tv::integer_text(it.key());
      if (!slot || *slot < 0 || *slot > 0xFFFFFFFFLL)
        throw core::ValueError("Vault slot is not a slot number: '" + it.key() + "'");
      pieces[*slot] = it.value();
    }
  } else if (!items.is_null()) {
    // Null stands for an empty Vault and goes out with a count of 0; a list, text or number is
    // refused.
    throw core::ValueError("Vault items are not a map");
  }
  core::ByteWriter w;
  // Clamped before the cast, since a negative amount turned into a u64 would show as an enormous
  // balance.
  w.u32(code).u32(flags).u64(static_cast<std::uint64_t>(std::max<std::int64_t>(0, gold)));
  w.u32(static_cast<std::uint32_t>(VAULT_SLOTS));
  // Must equal the number of rows written below, because the reader finds the start of the tail
  // from it.
  w.u32(static_cast<std::uint32_t>(pieces.size()));
  for (const auto& [slot, entry] : pieces) {
    const std::string where = "Vault slot " + std::to_string(slot);
    // A missing field becomes 0, but one that is present has to fit a u32, so a wrong figure stops
    // the push instead of being cut. `where` puts the slot into the error text.
    const std::int64_t type =
        tv::require_whole(entry.is_object() && entry.contains("type") ? entry["type"] : core::Json(0),
                          where + " type", 0, 0xFFFFFFFFLL);
    const std::int64_t qty =
        tv::require_whole(entry.is_object() && entry.contains("qty") ? entry["qty"] : core::Json(0),
                          where + " qty", 0, 0xFFFFFFFFLL);
    w.u32(static_cast<std::uint32_t>(slot))
        .u32(static_cast<std::uint32_t>(type))
        .u32(static_cast<std::uint32_t>(qty));
  }
  // The bag pushes' own bodies over the Vault's pieces keyed by Vault slot, no worn pieces:
  // what a hover card shows of a Vault piece.
  core::Json inv = core::Json::object();
  // Keys are written back from the parsed numbers, so the tail bodies name the same slots as the
  // rows.
  for (const auto& [slot, entry] : pieces) inv[std::to_string(slot)] = entry;
  // The blocks carry a length but no tag, so their order is what tells them apart and must match
  // the tail's reader.
  for (const core::Bytes& block :
       {gems::sockets_body(inv), holy::lines_body(inv, core::Json()), petres::stones_body(inv)}) {
    w.u32(core::checked_u32(static_cast<std::int64_t>(block.size()), "tail block length"));
    w.bytes(core::ByteView(block));
  }
  return w.take();
}

// ---- the stored bank

namespace {

using core::member;

const core::Json& bank_of(const core::Json& holder) {
  return member(holder, "bank");
}

std::string text_of(const core::Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

std::int64_t whole_or(const core::Json& v, std::int64_t fallback) {
  if (v.is_null()) return fallback;
  return tv::whole(v).value_or(fallback);
}

}  // namespace

bool valid_pin(std::optional<std::string_view> pin) {
  if (!pin) return false;
  if (pin->size() < PIN_MIN || pin->size() > PIN_MAX) return false;
  // Compares against '0' to '9' directly, so the locale plays no part: "0042" is a PIN, while
  // "123" and "12 4" are not.
  return std::all_of(pin->begin(), pin->end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string hash_pin(std::string_view pin, std::string_view salt) {
  // `salt` is the raw bytes, not their hexadecimal form. make_pin hashes with the raw salt and
  // stores it as hex, and check_pin decodes it first; passing the stored text here would give a
  // different hash and no PIN would match.
  return core::text::hex(core::crypto::pbkdf2_sha256(pin, salt, PIN_ITERATIONS, PIN_KEY_BYTES));
}

core::Json make_pin(std::string_view pin) {
  if (!valid_pin(pin)) throw core::ValueError("a PIN is 4 to 6 digits");
  const std::string salt = core::crypto::random_bytes(PIN_SALT_BYTES);
  core::Json record = core::Json::object();
  record["salt"] = core::text::hex(salt);
  record["hash"] = hash_pin(pin, salt);
  return record;
}

bool has_pin(const core::Json& holder) {
  // An empty record counts as no PIN. check_pin starts with the same test, so the two agree on
  // whether a bank is locked.
  return core::truthy(member(bank_of(holder), "pin"));
}

bool check_pin(const core::Json& holder, std::optional<std::string_view> candidate) {
  const core::Json& record = member(bank_of(holder), "pin");
  if (!core::truthy(record)) return true;
  // From here on a PIN is set, and each part that cannot be read gives false, so a damaged record
  // keeps the bank shut.
  if (!valid_pin(candidate)) return false;
  const core::Json& salt_text = member(record, "salt");
  if (!salt_text.is_string()) return false;
  const std::optional<std::string> salt = core::text::unhex(salt_text.get<std::string>());
  if (!salt) return false;
  const core::Json& stored = member(record, "hash");
  // A missing hash becomes an empty text, which cannot equal the 64 digits derived from the
  // candidate.
  const std::string stored_hash = stored.is_string() ? stored.get<std::string>() : std::string();
  return core::crypto::equal_constant_time(hash_pin(*candidate, *salt), stored_hash);
}

core::Json vault_of(const core::Json& holder) {
  const core::Json& items = member(bank_of(holder), "items");
  if (!items.is_object()) return core::Json::object();
  return items;
}

std::int64_t saved_gold(const core::Json& holder) {
  return whole_or(member(bank_of(holder), "gold"), 0);
}

bool accepts(std::int64_t item_type) {
  return !items_seam::is_marked_quest_item(item_type);
}

std::string log_line(const core::Json& entry) {
  const core::Json& at_json = member(entry, "at");
  const double at = tv::real(at_json).value_or(0.0);
  const servertime::Reading t = servertime::now(at);
  char when[32];
  std::snprintf(when, sizeof when, "%02u/%02u %02u:%02u", t.month, t.day, t.hour, t.minute);

  const core::Json& name_json = member(entry, "name");
  std::string out =
      std::string(when) + " " + (name_json.is_null() ? std::string("?") : text_of(name_json)) + " ";
  const std::string act = text_of(member(entry, "act"));
  // Gold movements end here with an amount; the rest of the function describes an item.
  if (act == "deposit" || act == "withdraw") {
    out += act == "deposit" ? "deposited " : "withdrew ";
    out += core::text::grouped(whole_or(member(entry, "gold"), 0)) + " gold";
    return out;
  }
  // Any act other than "put" that gets this far, a missing one included, reads as taken out.
  out += act == "put" ? "put in " : "took out ";
  const std::int64_t type = whole_or(member(entry, "type"), 0);
  std::string item = items_seam::name(type);
  // A type without a name still appears by number, as in "item 1234".
  if (item.empty()) item = "item " + std::to_string(type);
  const std::int64_t qty = whole_or(member(entry, "qty"), 1);
  // A quantity of 3 gives "3 x " before the name; 1, a missing quantity and anything lower show
  // the name alone.
  if (qty > 1) out += std::to_string(qty) + " x ";
  return out + item;
}

std::vector<std::string> log_lines(const core::Json& guild_bank, std::int64_t n) {
  const core::Json& log = member(guild_bank, "log");
  std::vector<std::string> out;
  if (!log.is_array()) return out;
  // Raised to 1 before the cast, since a negative n would become a huge unsigned number and let
  // the whole log through.
  const std::size_t keep = static_cast<std::size_t>(std::max<std::int64_t>(1, n));
  // Subtracts only when the log is longer than `keep`, because the unsigned difference would wrap.
  // With 25 entries and n = 20 it starts at index 5 and returns entries 5 to 24.
  const std::size_t from = log.size() > keep ? log.size() - keep : 0;
  for (std::size_t i = from; i < log.size(); ++i) out.push_back(log_line(log[i]));
  return out;
}

}  // namespace ks2::rules::bank
