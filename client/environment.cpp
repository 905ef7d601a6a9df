#include "client/environment.h"

#include <algorithm>
#include <array>

namespace ks2::client::environment {

namespace {

using G = Group;

constexpr std::array VARIABLES{
    Variable{"KS2_SERVER", "the server key when --server is not given", G::Everyday},
    Variable{"KS2_PASSWORD", "the password of the automatic log-in", G::Everyday},
    Variable{"KS2_PACK_DIR", "a folder of the game's .pak packs, read instead of Data/", G::Everyday},
    Variable{"KS2_DATA_DIR", "a folder of the game's tables, read instead of data/", G::Everyday},
    Variable{"KS2_MAP_DIR", "a folder of the zones' .map files", G::Everyday},
    Variable{"KS2_UNPACK_DIR", "the cache folder of unpacked pack members (\"off\" turns it off)",
             G::Everyday},
    Variable{"KS2_LOG_LEVEL", "trace, debug, info (the default), warn, error, critical or off", G::Everyday},
    Variable{"KS2_UI_FONT", "\"modern\" draws the interface with TrueType faces", G::Everyday},
    Variable{"KS2_USER_DIR",
             "the folder of the player's own files (settings, log) in place of the usual one (testing)",
             G::Tuning},
    Variable{"KS2_SOFT_CURSOR", "1 draws the pointer into every frame", G::Everyday},
    Variable{"KS2_FULL_REDRAW", "1 redraws the whole window every frame", G::Everyday},
    Variable{"KS2_MUTE_WAIT_SCALE", "a factor (above 0, at most 1000) on the chat's mute waits", G::Everyday},
    Variable{"KS2_TLS", "off, 0, false or no: connect without TLS", G::Development},
    Variable{"KS2_TLS_CERT", "the pinned certificate file instead of data/tls/server.crt", G::Development},
    Variable{"KS2_NPC_SYNC", "1 turns the content sync on", G::Development},
    Variable{"KS2_TOKEN_STORE", "another file for the saved log-in tokens", G::Development},
    Variable{"KS2_DEVICE_ID", "the device id to send", G::Development},
    Variable{"KS2_SCREENSHOT_DIR", "the folder screenshots are saved in instead of screenshots/",
             G::Development},
    Variable{"KS2_TEST_FRAMES",
             "a folder: fixed 1/60 s steps, a seeded random source, the fight's marked frames saved there",
             G::Development},
    Variable{"KS2_WINTER_DIR", "a folder of winter copies of the zones' maps", G::Tuning},
    Variable{"KS2_SERVERS_PATH", "another servers.json (the game servers the client can reach)", G::Tuning},
    Variable{"KS2_ZONES_PATH", "another zones.json (the zones and their gates)", G::Tuning},
    Variable{"KS2_NPCS_PATH", "another npcs.json (the people of the zones)", G::Tuning},
    Variable{"KS2_ANIM_SPEED_PATH", "another file for the fights' animation speeds", G::Tuning},
    Variable{"KS2_ANNOUNCEMENTS_PATH", "another file of announcements", G::Tuning},
    Variable{"KS2_GMS_PATH", "another list of moderators", G::Tuning},
    Variable{"KS2_SLURS_PATH", "another list of words the chat hides", G::Tuning},
    Variable{"KS2_SLURS_LIVE_PATH", "another live list of words the chat hides", G::Tuning},
    Variable{"KS2_ENCOUNTERS_PATH", "another encounters.json", G::Tuning},
    Variable{"KS2_EVENTS_PATH", "another events.json", G::Tuning},
    Variable{"KS2_GEMS_PATH", "another gems.json", G::Tuning},
    Variable{"KS2_PETRES_PATH", "another file of pet resistances", G::Tuning},
    Variable{"KS2_SKILLS_PATH", "another skills table", G::Tuning},
    Variable{"KS2_TITLES_PATH", "another titles.json", G::Tuning},
    Variable{"KS2_POSTBOX_PATH", "another postbox store", G::Tuning},
    Variable{"KS2_GUILDS_PATH", "another guild store", G::Tuning},
    Variable{"KS2_GOD_FIGHTS", "god-key:fight-id pairs replacing the guild gods' fights (0: not ready)",
             G::Tuning},
    Variable{"KS2_FRIENDS_PATH", "another friend store", G::Tuning},
    Variable{"KS2_FRIENDS_HOT_SECONDS", "seconds the block look-up trusts the friend store it holds",
             G::Tuning},
    Variable{"KS2_PVP_BOARD_PATH", "another duel board store", G::Tuning},
    Variable{"KS2_DEIFIC_BOARD_PATH", "another Deific board store", G::Tuning},
    Variable{"KS2_GUILD_WAR_PATH", "another Guild War store", G::Tuning},
    Variable{"KS2_GUILD_WAR_CLOCK", "a file whose epoch seconds stand in for the Guild War's clock",
             G::Tuning},
    Variable{"KS2_MINE_WAR_PATH", "another Mine War store", G::Tuning},
    Variable{"KS2_GEM_MINE_SECONDS", "seconds of one gem-mining minute (not a positive number: 60)",
             G::Tuning},
    Variable{"KS2_DEIFIC_KINDS", "Deific round kinds to roll in turn (\"pet, errand\")", G::Tuning},
    Variable{"KS2_DAILY_PATH", "another Daily Blessings store", G::Tuning},
    Variable{"KS2_DRAGONBALLS_PATH", "another dragon ball hunt store", G::Tuning},
    Variable{"KS2_QUIZ_ANSWERS_PATH", "another quiz answer key", G::Tuning},
    Variable{"KS2_FILEWATCH", "off or 0: never look again at changed tables", G::Tuning},
    Variable{"KS2_FILEWATCH_SECONDS", "seconds between looks at changed tables", G::Tuning},
    Variable{"KS2_GAME_PORT", "the game server's port (a server process watches its tables)", G::Tuning},
    Variable{"KS2_SAVE_DELAY", "seconds a changed store waits before it is saved", G::Tuning},
    Variable{"KS2_EXP_CURVE", "\"off\" runs experience at its authored figures", G::Tuning},
    Variable{"KS2_UNLOCK_ALL_RANKS", "1 opens every skill rank (testing)", G::Tuning},
    Variable{"KS2_FREE_CASTS", "1 makes skills cost nothing (testing)", G::Tuning},
    Variable{"KS2_PETRES_FORCE", "a forced pet resistance roll (testing)", G::Tuning},
    Variable{"KS2_SEASON_FORCE", "the seasons to act as if on, comma-separated (testing)", G::Tuning},
    Variable{"KS2_SHAPE_MINUTES", "minutes a change of shape lasts (testing)", G::Tuning},
    Variable{"KS2_PRIZE_MAPS", "the zones that give event prizes (testing)", G::Tuning},
    Variable{"KS2_ZADUD_RARE", "1 makes every find of Zuvevad Uvura try the rare pieces (testing)",
             G::Tuning},
    Variable{"KS2_RAID_HP", "the raid bosses' HP figures, in order (testing)", G::Tuning},
    Variable{"KS2_RAID_RESPAWN_SECONDS", "seconds before a raid boss comes back (testing)", G::Tuning},
    Variable{"KS2_RUMOR_BELIEVERS", "how many believers a rumour needs (testing)", G::Tuning},
    Variable{"KS2_SURVIVAL_DAILY", "the survival event's daily rounds (testing)", G::Tuning},
    Variable{"KS2_SURVIVAL_FIGHT", "the survival event's fight (testing)", G::Tuning},
    Variable{"KS2_PRISON_HOUR", "the hour the prison sentence counts from (testing)", G::Tuning},
    Variable{"KS2_PK_PRISON", "switches the prison for player killers (testing)", G::Tuning},
    Variable{"KS2_SEAL_FIGHT", "switches the seal quest's fight (testing)", G::Tuning},
    Variable{"KS2_FETCH_JOB", "switches the fetching job (testing)", G::Tuning},
    Variable{"KS2_ERRAND_STONE_ROUND", "switches the errand stone's round (testing)", G::Tuning},
    Variable{"KS2_GUILD_QUEST_ORDER", "switches the guild quests' order (testing)", G::Tuning},
    Variable{"KS2_LOAD_PLAYERS", "the headless players of the development server's load test (50)",
             G::Tuning},
    Variable{"KS2_LOAD_SECONDS", "the seconds the development server's load test runs (60)", G::Tuning},
    Variable{"SDL_VIDEODRIVER",
             "the video driver (the client refuses to run without a display unless this names one)",
             G::Everyday},
    Variable{"SDL_AUDIODRIVER", "the audio driver (\"dummy\": no sound)", G::Everyday},
};

constexpr std::array HOTKEYS{
    Hotkey{"F8, Print Screen", "save a screenshot"},
    Hotkey{"Escape", "close the top window, else open the Exit Game menu"},
    Hotkey{"Tab", "the world map"},
    Hotkey{"Ctrl+E", "the bag"},
    Hotkey{"Ctrl+T", "trade with a player (click them)"},
    Hotkey{"Ctrl+G", "give to a player (click them)"},
    Hotkey{"Alt+T", "the party window"},
    Hotkey{"F2", "automatic potions on or off"},
    Hotkey{"F10", "skill animations on or off"},
    Hotkey{"F11", "show all players, my party only, or nobody"},
    Hotkey{"F12", "the developer editor (with --admin)"},
};

void append_block(std::string& out, std::string_view name, std::string_view text) {
  constexpr std::size_t COLUMN = 25;
  out += "  ";
  out += name;
  if (name.size() + 2 < COLUMN) {
    out.append(COLUMN - 2 - name.size(), ' ');
  } else {
    out += "\n";
    out.append(COLUMN, ' ');
  }
  out += text;
  out += "\n";
}

}  // namespace

std::span<const Variable> variables() {
  return VARIABLES;
}

const Variable* find(std::string_view name) {
  const auto it = std::ranges::find(VARIABLES, name, &Variable::name);
  return it == VARIABLES.end() ? nullptr : &*it;
}

std::span<const Hotkey> hotkeys() {
  return HOTKEYS;
}

std::string help_text() {
  std::string out;
  const std::pair<Group, std::string_view> headings[] = {
      {G::Everyday, "Environment:"},
      {G::Development, "Development runs only:"},
      {G::Tuning, "The tables and the rules' test switches:"},
  };
  for (const auto& [group, heading] : headings) {
    out += heading;
    out += "\n";
    for (const Variable& v : VARIABLES) {
      if (v.group == group) append_block(out, v.name, v.meaning);
    }
  }
  out += "\nKeys:\n";
  for (const Hotkey& k : HOTKEYS) append_block(out, k.keys, k.does);
  return out;
}

}  // namespace ks2::client::environment
