// Social, pet and character choices: the survival test, divorce, the wedding and the
// anniversary, the rumour vote and its answer, a trade answer, a rolled pet stone, the
// enlist and redeem pages, lifting a mute, pet defiling, deletion and rebirth.
#include "client/ui/dialog/box.h"
#include "client/world/talk/page_log.h"
#include "client/world/talk/talk.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/marriage/rules.h"

namespace ks2::client::world::talk {

// Wraps a member handler as a callable for the map. The inner lambda copies this and the member
// pointer, so it stays valid after bind itself is gone.
void NpcTalk::install_social() {
  const auto bind = [this](void (NpcTalk::*handler)(const Json&)) {
    return [this, handler](const Json& r) { (this->*handler)(r); };
  };
  families_["survival"] = bind(&NpcTalk::survival);
  families_["divorce"] = bind(&NpcTalk::divorce);
  families_["wedding"] = bind(&NpcTalk::wedding);
  families_["rumor_vote"] = bind(&NpcTalk::rumor_vote);
  families_["rumor_then"] = bind(&NpcTalk::rumor_then);
  families_["trade_answer"] = bind(&NpcTalk::trade_answer);
  families_["pet_stone"] = bind(&NpcTalk::pet_stone);
  families_["enlist"] = [this](const Json& r) { host_.request_enlist(r); };
  families_["redeem"] = [this](const Json& r) { host_.request_redeem(r); };
  families_["unmute"] = bind(&NpcTalk::unmute);
  families_["pet_defile"] = bind(&NpcTalk::pet_defile);
  families_["pet_reborn"] = [this](const Json& r) { _request_pet_reborn(r); };
  families_["delete_character"] = [this](const Json&) { host_.begin_delete(); };
  families_["reborn"] = [this](const Json& r) { host_.ask_reborn(r); };
}

void NpcTalk::survival(const Json& r) {
  // The id is read before the box closes. It is sent only with the start action; other actions
  // send 0 in its place.
  const std::int64_t id = npc_id();
  const bool start = is_set(r, "survival_start");
  const std::int64_t action = start ? SURVIVAL_START : int_of(r, "survival_action");
  _close_dialog();
  // A player who follows another gets the notice and sends nothing. The test comes after the
  // close, so the box goes away in either case.
  if (host_.following()) {
    host_.notice(NOT_LEADER_LINE);
    return;
  }
  host_.play_effect(CLICK);
  social_link_.survival_request(action, start ? id : 0);
}

void NpcTalk::divorce(const Json& r) {
  const std::int64_t id = npc_id();
  // This refers into r and is still used for the log after the box closes, so the caller must keep
  // r alive for the whole call.
  const Json& v = r.at("divorce");
  const std::optional<std::uint32_t> kind = rules::marriage::divorce_kind(v);
  _close_dialog();
  if (!kind) {
    // A one-sided divorce would erase the pair's friendship: a broken choice sends nothing.
    page_log().error("divorce choice of NPC {} holds {} instead of a kind; nothing sent", id, v.dump());
    return;
  }
  host_.play_effect(CLICK);
  social_link_.divorce(id, *kind);
}

void NpcTalk::wedding(const Json& r) {
  const std::int64_t id = npc_id();
  _close_dialog();
  host_.play_effect(CLICK);
  // A choice without a set "marry" is taken as the anniversary.
  if (is_set(r, "marry")) {
    social_link_.marry(id);
  } else {
    social_link_.celebrate(id);
  }
}

void NpcTalk::rumor_vote(const Json& r) {
  // The reference is copied before the close, because the reply page below is built for the same
  // NPC after the box has gone.
  const NPCRef npc = pages_.npc();
  const bool believe = is_set(r, "rumor_vote");
  // The conditional makes a temporary, which the reference keeps alive, so pair is a copy
  // independent of r. A missing key gives null and fails the check below, before anything is
  // closed or sent.
  const Json& pair = present(r, "rumor") ? r.at("rumor") : Json();
  if (!pair.is_array() || pair.size() != 2) throw core::ValueError("rumor: not a pair: " + pair.dump());
  // The order, character first and item second, is the one _open_rumor writes into the choice.
  const std::int64_t char_id = rules::table_value::require_integer_part(pair[0], "rumor");
  const std::int64_t item = rules::table_value::require_integer_part(pair[1], "rumor");
  _close_dialog();
  host_.play_effect(CLICK);
  social_link_.vote_rumor(char_id, item, believe, npc ? npc->npc_id : 0);
  if (!npc) return;
  const std::string_view text = believe ? BELIEVE_TEXT : LIE_TEXT;
  // The reply has a single choice, whose rumor_then key leads to the handler below when it is
  // picked.
  pages_.set_page(npc, std::string(text), {Json{{"label", CLOSE_LABEL}, {"rumor_then", true}}},
                  {std::string(CLOSE_LABEL)});
  pages_.build(text, std::nullopt, false);
}

void NpcTalk::rumor_then(const Json&) {
  const NPCRef npc = pages_.npc();
  _close_dialog();
  // Starts the conversation afresh, so a further waiting rumour or the NPC's usual page can follow
  // the vote.
  if (npc) _open_dialog(npc);
}

void NpcTalk::trade_answer(const Json& r) {
  const std::int64_t asker = present(r, "asker") ? int_of(r, "asker") : 0;
  const std::int64_t verdict = int_of(r, "trade_answer");
  _close_dialog();
  host_.play_effect(CLICK);
  social_link_.trade_answer(asker, verdict);
}

void NpcTalk::pet_stone(const Json& r) {
  const std::int64_t choice = int_of(r, "pet_stone");
  // A choice without a pet_uid sends 0. handle_event also uses the pet_stone key, to recognise a
  // crystal's box that must be kept.
  const std::int64_t uid = present(r, "pet_uid") ? int_of(r, "pet_uid") : 0;
  _close_dialog();
  host_.play_effect(CLICK);
  social_link_.pet_stone_choice(choice, uid);
}

void NpcTalk::unmute(const Json&) {
  const std::int64_t id = npc_id();
  _close_dialog();
  social_link_.request_unmute(id);
}

void NpcTalk::pet_defile(const Json& r) {
  const Json& v = r.at("pet_defile");
  const std::string text = v.is_string() ? v.get<std::string>() : v.dump();
  _close_dialog();
  host_.play_effect(CLICK);
  // Splits at the first colon; without one, the whole text is the head and the tail is empty. Two
  // cuts turn "minor:x:dmg" into god "minor", row "x" and part "dmg". The results are views into
  // text, which must outlive them.
  const auto cut = [](std::string_view s) {
    const std::size_t at = s.find(':');
    if (at == std::string_view::npos) return std::pair{s, std::string_view()};
    return std::pair{s.substr(0, at), s.substr(at + 1)};
  };
  const auto [god, rest] = cut(text);
  const auto [row, part] = cut(rest);
  // Stays at this value when the row is empty or matches no key in GUILD_ROWS.
  std::int64_t index = DEFILE_NO_ROW;
  for (std::size_t i = 0; i < GUILD_ROWS.size(); ++i) {
    if (GUILD_ROWS[i].key == row) index = static_cast<std::int64_t>(i);
  }
  // Only the exact words "minor" and "dmg" pick those codes; other text, or none, means major and
  // rate.
  social_link_.request_pet_defile(god == "minor" ? DEFILE_MINOR : DEFILE_MAJOR, index,
                                  part == "dmg" ? PART_DMG : PART_RATE);
}

}  // namespace ks2::client::world::talk
