/*
 * Carries a character's rename or deletion into the guild records that hold copies of it.
 * rename_character and forget_character search the guilds by id, while sync_name touches only the
 * guild the character belongs to. Each of the three does its work in a single store edit and sets
 * changed only when it wrote or removed something.
 */
#include "rules/guilds/characters.h"

#include "core/log.h"
#include "core/text.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/store.h"

namespace ks2::rules::guilds {

std::int64_t rename_character(GuildStore& store, std::int64_t char_id, std::string_view new_name) {
  return store.edit([&](core::Json& d, bool& changed) {
    std::int64_t n = 0;
    for (core::Json* g : doc::sorted(d)) {
      for (const char* who : {"founder", "leader"}) {
        const auto it = g->find(who);
        if (it != g->end() && it->is_object() && whole_at(*it, "id") == char_id) {
          (*it)["name"] = std::string(new_name);
          // A founder who still leads and is on the roster counts three times.
          ++n;
        }
      }
      for (const char* map : {"members", "applicants", "departed"}) {
        core::Json* e = doc::entry(*g, map, char_id);
        if (e && e->contains("name")) {
          (*e)["name"] = std::string(new_name);
          ++n;
        }
      }
    }
    // A copy that already held the new name counts as well, so it too asks for a save.
    changed = n > 0;
    return n;
  });
}

Forgotten forget_character(GuildStore& store, std::int64_t char_id) {
  return store.edit([&](core::Json& d, bool& changed) {
    const std::string key = key_of(char_id);
    for (core::Json* g : doc::sorted(d)) {
      const auto it = g->find("applicants");
      // Set before the roster search, so that the removal is saved even for a character who is in
      // no guild.
      if (it != g->end() && it->is_object() && it->erase(key) > 0) changed = true;
    }
    core::Json* g = nullptr;
    for (core::Json* c : doc::sorted(d))
      if (doc::entry(*c, "members", char_id)) {
        g = c;
        break;
      }
    if (!g) return Forgotten{};
    Forgotten out;
    // References into a record last only until the record gains a key (it is a vector of
    // pairs): maps are looked up again after every change of the record's keys.
    if (doc::is_head(*g, char_id) && doc::map(*g, "members").size() > 1) {
      // The heir: the highest rank, then the name lower-cased, then the id as text.
      const Member* best = nullptr;
      // best points into this copy, which later edits of the record cannot move.
      const Guild view = guild_of(*g);
      for (const Member& m : view.members) {
        if (m.id == char_id) continue;
        if (!best) {
          best = &m;
          continue;
        }
        if (m.rank != best->rank) {
          // A smaller number is the higher rank.
          if (m.rank < best->rank) best = &m;
          continue;
        }
        const std::string a = core::text::lower(m.name), b = core::text::lower(best->name);
        if (a != b) {
          if (a < b) best = &m;
          continue;
        }
        // Compared as text, so 10 comes before 9.
        if (key_of(m.id) < key_of(best->id)) best = &m;
      }
      if (best) {
        out.heir = best->id;
        core::Json leader = core::Json::object();
        leader["id"] = best->id;
        leader["name"] = best->name;
        (*g)["leader"] = std::move(leader);
        (*doc::entry(*g, "members", best->id))["rank"] = head_rank(view, best->id);
      }
    }
    // Must come before the erase, which removes the roster entry holding the balance.
    stash_balance(*g, char_id);
    doc::map(*g, "members").erase(key);
    changed = true;
    out.disbanded = doc::map(*g, "members").empty();
    // Copied after the member is gone but while the record still exists: disbanding erases it, and
    // the log line and the caller read the copy.
    out.guild = guild_of(*g);
    if (out.disbanded) {
      doc::erase(d, out.guild->id);
      core::log::get("ks2.guilds")
          ->info("guild {} '{}' disbanded: its last member was deleted", out.guild->id, out.guild->name);
    }
    return out;
  });
}

bool sync_name(GuildStore& store, const Character& ch) {
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* g = doc::guild_of_char(d, ch);
    if (!g) return false;
    core::Json& m = *doc::entry(*g, "members", ch.id);
    if (text_at(m, "name") == ch.name) return false;  // an absent name equals an empty one
    // Reached only when the roster name differs; the founder and leader copies follow only then.
    m["name"] = ch.name;
    for (const char* who : {"founder", "leader"}) {
      const auto it = g->find(who);
      if (it != g->end() && it->is_object() && whole_at(*it, "id") == ch.id) (*it)["name"] = ch.name;
    }
    changed = true;
    return true;
  });
}

std::vector<std::int64_t> member_ids(const Guild& guild) {
  std::vector<std::int64_t> ids;
  ids.reserve(guild.members.size());
  for (const Member& m : guild.members) ids.push_back(m.id);
  return ids;
}

}  // namespace ks2::rules::guilds
