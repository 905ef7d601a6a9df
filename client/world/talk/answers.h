// The talk's answers: what the server's answers find held when they arrive. The contexts of
// requests whose answers come later (the pages they open), the boxes that wait for a quiet
// moment, the crystal's roll kept after its box closed, and the session counters last acted
// on. The answers read the session's queues through an AnswerLink.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/world/npc.h"
#include "client/world/talk/link.h"
#include "client/world/talk/words.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/survival/wire.h"

namespace ks2::client::world::talk {

using npc::NPCRef;

// One thing held until its answer (or its moment) comes: held, looked at, taken once.
template <class T>
class Held {
 public:
  void hold(T value) { value_ = std::move(value); }
  // The held thing, no longer held; nothing when none was.
  std::optional<T> take() { return std::exchange(value_, std::nullopt); }
  void drop() { value_.reset(); }
  explicit operator bool() const { return value_.has_value(); }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
};

// The held context of a page whose request is answered later: the NPC and the pages
// its answer opens.
struct PageContext {
  NPCRef npc;
  std::optional<Json> accept_goto, refuse_goto;
  Json reason_goto = Json::object();
};
// The hand-over window's context: the pages of the hand-over's answer.
struct GiveContext {
  NPCRef npc;
  std::optional<Json> accept_goto, refuse_goto, full_goto, outcome_goto;
};
// The held context of a fight started from a page: its end opens win_goto or lose_goto.
struct FightContext {
  NPCRef npc;
  std::int64_t fight = 0;
  std::optional<Json> win_advance_quest, win_goto, lose_goto;
};
// A gamble's follow-up pages.
struct GambleContext {
  NPCRef npc;
  std::optional<Json> win_goto, lose_goto;
};
// The page an answer named while another box was up: it opens once that box is answered,
// so the box that came in the meantime keeps its own choice.
struct DuePage {
  NPCRef npc;
  Json page;
};
// A crystal's roll whose box was closed without a pick (the server keeps the roll): the
// box is offered again at `due`, until a pick or the next roll.
struct KeptBox {
  std::optional<std::string> title;
  std::string text;
  std::vector<Json> choices;
  double due = 0.0;
};

// The session counters behind page placeholders.
enum class Counter { guild, forging, mute };

class TalkAnswers {
 public:
  explicit TalkAnswers(AnswerLink& link) : link_(link) {}
  TalkAnswers(const TalkAnswers&) = delete;
  TalkAnswers& operator=(const TalkAnswers&) = delete;

  // The session's answer queues.
  AnswerLink& link() const { return link_; }

  // ---- Held until the answer: a fight's end, the hand-over's, the forge's join, the pet's
  // rebirth, a gamble's draw, and the messenger NPC with the time of the last item handed
  // to him.
  Held<FightContext>& fight_ctx() { return _fight_ctx; }
  Held<GiveContext>& give_ctx() { return _give_ctx; }
  Held<PageContext>& forge_ctx() { return _forge_ctx; }
  Held<PageContext>& reborn_ctx() { return _reborn_ctx; }
  Held<GambleContext>& gamble_ctx() { return _gamble_ctx; }
  Held<std::pair<NPCRef, double>>& rumor_give_npc() { return _rumor_give_npc; }

  // ---- Boxes waiting for a moment with no talk box and no fight: an answer's page, the
  // Survival Test's after a won round (the latest state replaces an earlier one), the
  // Messenger's, and the crystal's kept roll.
  Held<DuePage>& answer_due() { return answer_due_; }
  Held<rules::survival::State>& survival_offer() { return survival_offer_; }
  void messenger_due() { messenger_due_ = true; }
  // Whether the Messenger's box was due; it is no longer.
  bool take_messenger_due() { return std::exchange(messenger_due_, false); }
  Held<KeptBox>& kept_roll() { return kept_roll_; }
  // How long a kept roll waits before its box comes back.
  double roll_again_s() const { return roll_again_s_; }
  KS2_TEST_SEAM void set_roll_again_s(double seconds) { roll_again_s_ = seconds; }

  // Whether the session counter moved to `version` since it was last acted on (before the
  // first look -1 stands noted, so any real version counts as moved); notes `version`.
  bool moved(Counter which, std::int64_t version);

 private:
  AnswerLink& link_;
  Held<FightContext> _fight_ctx;
  Held<GiveContext> _give_ctx;
  Held<PageContext> _forge_ctx;
  Held<std::pair<NPCRef, double>> _rumor_give_npc;
  Held<GambleContext> _gamble_ctx;
  Held<PageContext> _reborn_ctx;
  // The session counters last acted on (-1: never looked).
  std::int64_t _guild_seen = -1, _forging_seen = -1, _mute_seen = -1;
  bool messenger_due_ = false;
  Held<rules::survival::State> survival_offer_;
  Held<DuePage> answer_due_;
  Held<KeptBox> kept_roll_;
  double roll_again_s_ = ROLL_AGAIN_SECONDS;
};

}  // namespace ks2::client::world::talk
