// The prison's side of a conversation's duel desk: a moderator's /prison and /release
// typed as chat lines, and the sentence its character serves (told at the entry and when
// a moderator sends it down, counted down while it is in the world, the prisoner held in
// its cell, set down outside it once it is free).
#include <cmath>
#include <cstdlib>
#include <set>

#include "core/log.h"
#include "core/text.h"
#include "proto/wire.h"
#include "rules/chat/chat.h"
#include "rules/chat/gm.h"
#include "rules/prison/cells.h"
#include "rules/prison/sentence.h"
#include "server/accounts/bag.h"
#include "server/accounts/sentences.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/core.h"
#include "tools/devserver/duels.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace pr = rules::prison;
namespace sa = server::accounts;
using core::Json;
using core::text::replace_all;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

Reply put_at(std::pair<std::int64_t, std::int64_t> spot) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(pr::PRISON_MAP))
      .u32(static_cast<std::uint32_t>(spot.first))
      .u32(static_cast<std::uint32_t>(spot.second));
  return {ns::OP_WORLD, ns::SUB_LOCATION_STATE, w.take()};
}

std::string timed(std::string_view words, std::int64_t seconds) {
  return replace_all(words, "{time}", pr::duration_label(static_cast<double>(seconds)));
}

std::string named(std::string_view words, std::string_view name) {
  return replace_all(words, "{name}", name);
}

// "Name minutes": the name (which may hold blanks) and the minutes after the last blank.
std::optional<std::pair<std::string, double>> name_and_minutes(const std::string& rest) {
  const auto cut = rest.find_last_of(' ');
  if (cut == std::string::npos) return std::nullopt;
  const std::string name = core::text::strip(rest.substr(0, cut));
  const std::string figure = rest.substr(cut + 1);
  char* end = nullptr;
  const double minutes = std::strtod(figure.c_str(), &end);
  if (name.empty() || figure.empty() || end != figure.c_str() + figure.size() || !std::isfinite(minutes)) {
    return std::nullopt;
  }
  return std::pair{name, minutes};
}

}  // namespace

std::optional<std::vector<Reply>> DuelDesk::command(core::ByteView say_body) {
  const auto said = rules::chat::parse_say(say_body);
  if (!said) return std::nullopt;
  const auto cmd = rules::chat::parse_gm_command(said->text);
  if (!cmd || (cmd->verb != "prison" && cmd->verb != "release")) return std::nullopt;
  return core_.call([&]() -> std::optional<std::vector<Reply>> {
    auto& chars = core_.characters();
    const Json* me = chars.record(who_.identity, who_.id);
    if (me == nullptr || !rules::chat::is_gm(*me)) return std::nullopt;
    const std::string by =
        core::member(*me, "name").is_string() ? (*me)["name"].get<std::string>() : std::string();
    const auto told = [](std::string text) { return std::vector<Reply>{system_line(text)}; };
    const auto form =
        cmd->verb == "prison" ? name_and_minutes(cmd->rest) : std::optional(std::pair{cmd->rest, 0.0});
    if (!form || form->first.empty()) return told(std::string(pr::GM_USAGE));
    const std::string& name = form->first;
    const auto found = chars.find_character_by_name(name);
    if (!found) return told(named(rules::chat::GM_NO_CHARACTER, name));
    const std::int64_t id = sa::number_at(found->record, "id");
    const std::string shown =
        core::member(found->record, "name").is_string() ? found->record["name"].get<std::string>() : name;
    if (cmd->verb == "release") {
      if (!sa::release_character(chars, found->identity, id)) return told(named(pr::GM_NOT_JAILED, shown));
      logger()->info("char {}: released from prison by moderator {}", id, who_.id);
      return told(named(pr::GM_RELEASED, shown));
    }
    const std::int64_t seconds = pr::gm_seconds(form->second);
    std::set<std::int64_t> held;
    chars.each_record([&](const std::string&, Json& c) {
      if (const Json* j = sa::jail_of(&c); j != nullptr && sa::number_at(c, "id") != id) {
        held.insert(sa::number_at(*j, "cell"));
      }
    });
    std::int64_t cell = 0;
    try {
      cell = pr::pick_cell(held, &core_.random());
    } catch (const std::exception& e) {
      logger()->warn("the prison map does not read ({}); the sentence is served in cell 0", e.what());
    }
    if (!sa::jail_character(chars, found->identity, id, seconds, cell, by))
      return told(named(pr::GM_NOT_JAILED, shown));
    logger()->info("char {}: sent to prison (cell {}) for {} s by moderator {}", id, cell, seconds, who_.id);
    return told(timed(named(pr::GM_JAILED, shown), seconds));
  });
}

// On the core's loop thread, at every tick.
std::vector<Reply> DuelDesk::serve(const DuelStanding& st, Clock::time_point now) {
  std::vector<Reply> out;
  auto& chars = core_.characters();
  const Json* jail = sa::jail_of(chars.record(who_.identity, who_.id));
  if (jail == nullptr) {
    if (jail_) {
      // Freed by a moderator (a served sentence is ended here, below).
      out.push_back(system_line(pr::RELEASED_BY_GM));
      if (jail_->at_cell && st.here[0] == pr::PRISON_MAP) out.push_back(put_at(jail_->at_cell->out));
      jail_.reset();
    }
    looked_ = true;
    return out;
  }
  const std::int64_t cell_no = sa::number_at(*jail, "cell");
  const std::int64_t at = sa::number_at(*jail, "at");
  const std::int64_t left = sa::number_at(*jail, "left");
  if (!jail_ || jail_->at != at) {
    // A sentence found at the entry is told as what is left; one handed down since, as it.
    const bool fresh = looked_;
    const bool for_kills = core::member(*jail, "by") == JAILED_FOR_KILLS;
    jail_ = Jail{cell_no, at, now, {}};
    // Without a prison map (none in this world) there is no cell to hold the prisoner in.
    jail_->at_cell = chars.services().prison_cell(cell_no);
    out.push_back(system_line(timed(!fresh      ? pr::TIME_LEFT
                                    : for_kills ? pr::JAILED
                                                : pr::JAILED_BY_GM,
                                    left)));
  }
  looked_ = true;
  const std::optional<pr::Cell> c = jail_->at_cell;
  if (c && !pr::in_cell(cell_no, st.here[0], std::pair<double, double>(st.here[1], st.here[2]))) {
    out.push_back(put_at(c->spot));
  }
  const auto served = std::chrono::duration_cast<std::chrono::seconds>(now - jail_->since).count();
  if (served < 1) return out;
  jail_->since += std::chrono::seconds(served);
  const auto still = sa::serve_jail(chars, who_.identity, who_.id, served);
  if (still && *still <= 0) {
    sa::release_character(chars, who_.identity, who_.id);
    logger()->info("char {}: its prison sentence is served", who_.id);
    out.push_back(system_line(pr::RELEASED));
    if (c) out.push_back(put_at(c->out));
    jail_.reset();
  }
  return out;
}

}  // namespace ks2::devserver
