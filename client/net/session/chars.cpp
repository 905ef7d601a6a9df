// The roster: the character list, select, location, create, rename and delete (family
// 0x03's character frames), and where the character stands: the position tick, the
// location save and the teleport request.
#include <algorithm>
#include <string>

#include "client/net/session.h"
#include "core/log.h"
#include "proto/place.h"
#include "proto/requests/world.h"
#include "rules/charnames.h"
#include "rules/charnames_wire.h"

namespace ks2::client::net::session {

namespace rq = proto::requests;

namespace {

// A pick byte 1 to 8 as its (class, gender) pair; nothing for any other byte.
std::optional<Pick> pick_from_code(std::uint8_t code) {
  if (code < 1 || code > 8) return std::nullopt;
  return Pick{(code - 1) / 2, (code - 1) % 2};
}

// A refusal's reason (u8 length, UTF-8), or the fallback when it is empty.
std::string refusal_text(const QKFrame& f, std::string_view fallback) {
  core::ByteReader r(f.body);
  std::string text = read_short_text(r);
  return text.empty() ? std::string(fallback) : text;
}

}  // namespace

std::string class_name_of(int cls) {
  if (cls >= 0 && static_cast<std::size_t>(cls) < CLASS_NAMES.size()) return std::string(CLASS_NAMES[cls]);
  return "class" + std::to_string(cls);
}

std::optional<Pick> Character::prev_pick() const {
  if (path.size() < 2) return std::nullopt;
  return path[path.size() - 2];
}

std::vector<Character> parse_char_list(core::ByteView body) {
  std::vector<Character> out;
  if (body.size() < 4) return out;
  core::ByteReader r(body);
  const std::uint32_t count = r.u32();
  for (std::uint32_t i = 0; i < count && r.has(CHAR_RECORD); ++i) {
    core::ByteReader rec(r.bytes(CHAR_RECORD));
    Character c;
    c.id = rec.u32();
    c.name = rules::charnames::decode(rec.bytes(CHAR_NAME_FIELD));
    rec.skip(3);
    c.cls = rec.u8();
    c.gender = rec.u8();
    // Kept as the server sent it; every table the class or gender picks from checks it
    // again before use.
    if (static_cast<std::size_t>(c.cls) >= CLASS_NAMES.size() || c.gender > 1) {
      core::log::get("ks2.session")
          ->warn("character {} has class {} and gender {}, which no race holds", c.id, c.cls, c.gender);
    }
    c.level = std::max<int>(rec.u16(), 1);
    c.reborn = rec.u8();
    for (const std::uint8_t code : rec.bytes(4)) {
      if (const auto pick = pick_from_code(code)) c.path.push_back(*pick);
    }
    if (c.path.empty()) c.path.push_back({c.cls, c.gender});
    out.push_back(std::move(c));
  }
  return out;
}

core::Bytes create_body(std::string_view name, int cls, int gender) {
  return rules::charnames::create_body(
      {std::string(name), static_cast<std::uint8_t>(cls), static_cast<std::uint8_t>(gender)});
}

// ---- Requests ---------------------------------------------------------------------------

void Session::request_char_list() {
  state = State::LOADING_LIST;
  _send(OP_WORLD, SUB_CHARLIST);
}

void Session::select(const Character& ch) {
  location.reset();
  relocation.reset();
  watch_asked.reset();  // the last character's asks are not the next one's
  _location_asked = true;
  _gold_seen = false;
  gold_moves = 0;
  // The last character's figures and pet skills are not the next one's.
  vitals.reset();
  pet_skills.clear();
  chat_from = chat_lines.size();
  if (party) {
    party.reset();
    ++party_version;
  }
  selected_name = ch.name;
  _send(OP_WORLD, SUB_CHARSELECT, rq::char_select_body({ch.id}));
  _send(OP_WORLD, SUB_LOCATION_REQUEST);
  _note("selecting " + ch.name + "\u2026");
}

void Session::create_character(std::string_view name, int cls, int gender) {
  _send(OP_WORLD, SUB_CREATE, create_body(name, cls, gender));
  _note("creating " + std::string(name) + "\u2026");
}

void Session::rename_character(std::string_view name) {
  _send(OP_WORLD, SUB_RENAME, rules::charnames::rename_body({std::string(name)}));
}

std::vector<RenameAnswer> Session::poll_rename_answers() {
  return rename_answers.take_all();
}

void Session::delete_character(std::uint32_t char_id) {
  deleted.reset();
  if (!client.connected()) return;
  _send(OP_WORLD, SUB_CHAR_DELETE, rq::char_delete_body({char_id}));
}

std::optional<Location> Session::take_relocation() {
  return std::exchange(relocation, std::nullopt);
}

// ---- Answers ----------------------------------------------------------------------------

bool Session::on_char_list(const QKFrame& f) {
  if (state != State::LOADING_LIST) return false;
  characters = parse_char_list(f.body);
  ++char_lists;
  state = State::CHAR_LIST;
  _note(std::to_string(characters.size()) + " character(s)");
  return true;
}

bool Session::on_delete_ack(const QKFrame& f) {
  deleted = core::load_u32(f.body.data()) == 1;
  return true;
}

bool Session::on_select_refused(const QKFrame& f) {
  select_refusal = refusal_text(f, SELECT_REFUSED_TEXT);
  select_refusal_at = ++_answers;
  _location_asked = false;
  _note(*select_refusal);
  return true;
}

bool Session::on_create_refused(const QKFrame& f) {
  create_refusal = refusal_text(f, CREATE_REFUSED_TEXT);
  _note(*create_refusal);
  return true;
}

bool Session::on_rename_answer(const QKFrame& f) {
  core::ByteReader r(f.body);
  const bool accepted = r.u8() != 0;
  std::string text = read_short_text(r);
  rename_answers.push({accepted, std::move(text)});
  return true;
}

bool Session::on_location_state(const QKFrame& f) {
  const std::optional<proto::Place> told = proto::read_place(f.body);
  if (!told) return true;
  Location at;
  at.map = told->map;
  at.x = told->x;
  at.y = told->y;
  location = at;
  location_at = ++_answers;
  if (_location_asked) {
    _location_asked = false;
    return true;
  }
  if (at.map > 0) relocation = at;
  return true;
}

// ---- Where the character stands: the position tick (0x03/0x01), the location save
// (0x03/0x40) and the teleport request (0x03/0x45), answered by the location push above.

namespace {

core::Bytes spot_body(std::int64_t map_no, double x, double y) {
  return proto::place_body(exact_u32(map_no, "map number"), floor_u32(x, "x"), floor_u32(y, "y"));
}

}  // namespace

bool Session::report_position(std::uint32_t char_id, double x, double y) {
  return _request("the position tick", OP_WORLD, SUB_POSITION_TICK, [&] {
    return rq::position_tick_body({char_id, clamp_u16(x), clamp_u16(y)});
  });
}

bool Session::save_location(std::int64_t map_no, double x, double y) {
  if (map_no <= 0) return false;
  return _request("the location save", OP_WORLD, SUB_LOCATION_SAVE, [&] { return spot_body(map_no, x, y); });
}

bool Session::request_teleport(std::int64_t map_no, double x, double y) {
  if (map_no <= 0) return false;
  return _request("the teleport request", OP_WORLD, SUB_TELEPORT_REQUEST,
                  [&] { return spot_body(map_no, x, y); });
}

}  // namespace ks2::client::net::session
