/*
 * Holds the options, environment variables and keys as constant tables and turns them into the
 * text of --help and of a manual page. Lookups and spans hand out pointers straight into the
 * tables. The two outputs walk the same rows through the same listed() filters, so they show the
 * same entries for a given build; they differ in layout, with append_block padding and wrapping
 * plain columns and append_entry writing roff markup. What a player build leaves out is decided by
 * paths::player_build() while the text is made, not by the tables.
 */
#include "client/environment.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "client/platform/paths.h"
#include "client/platform/version.h"

namespace ks2::client::environment {

namespace {

using G = Group;

constexpr std::string_view SUMMARY = "the desktop client of Kestrun II Thessil";

// The order here is the order of both listings. Fields are positional, and a row that stops after
// its meaning keeps installed = false: it drops out of a player build's listings and of the
// sentence installed_options() feeds. A new row needs no other change to be listed and found.
constexpr std::array OPTIONS{
    Option{"--server", "", "KEY",
           "connect to the server KEY of data/servers.json (else KS2_SERVER, else the list's default); "
           "scripts/run --server dev starts the development server first"},
    Option{"--size", "", "WxH",
           "a larger window, e.g. 1024x768 (always 4:3, at least 800 x 600, at most the desktop)"},
    Option{"--lang", "", "CODE", "the language of the interface (else the saved setting, else English)"},
    Option{"--world", "", "", "start offline in the world with a development character"},
    Option{"--account", "", "NAME", "log in at once as NAME (with --password and --char)"},
    Option{"--password", "", "SECRET",
           "the password of the automatic log-in; \"--password -\" reads it from standard input. Every local "
           "user can read a command line: prefer \"--password -\" or KS2_PASSWORD"},
    Option{"--char", "", "ID", "the character to play after the automatic log-in"},
    Option{
        "--admin", "", "",
        "let F12 open the developer editor; this program carries none, so the key only says so in the log"},
    Option{paths::INSTALL_DIR_OPTION, "", "DIR",
           "the game's installation, the folder that holds Data/*.pak, when the program does not sit in its "
           "Bin/ folder; kept in the settings (install_dir in client_settings.json), so it is given once",
           true},
    Option{"--help", "-h", "", "print this text and exit", true},
    Option{"--version", "", "", "print the client's version and the oldest one the servers admit, and exit",
           true},
};

// Rows need not be sorted by group: the printers go through the whole table once for each heading
// and pick the matching rows. The SDL rows at the end therefore still come out under the Everyday
// heading, after that group's earlier rows.
constexpr std::array VARIABLES{
    Variable{"KS2_SERVER", "the key of the server to connect to, over the list's default", G::Everyday},
    Variable{"KS2_TOKEN_STORE", "another file for the saved log-in tokens", G::Everyday},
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
    Variable{"KS2_MUTE_WAIT_SCALE", "a factor from 0 (no waits) to 1000 on the chat's mute waits",
             G::Everyday},
    Variable{"KS2_PASSWORD", "the password of the automatic log-in (with --account)", G::Development},
    Variable{"KS2_TLS", "off, 0, false or no: connect without TLS", G::Development},
    Variable{"KS2_TLS_CERT", "the pinned certificate file instead of data/tls/server.crt", G::Development},
    Variable{"KS2_SERVERS_PATH", "another servers.json (the game servers the client can reach)",
             G::Development},
    Variable{"KS2_NPC_SYNC", "1 turns the content sync on", G::Development},
    Variable{"KS2_DEVICE_ID", "the device id to send", G::Development},
    Variable{"KS2_SCREENSHOT_DIR", "the folder screenshots are saved in instead of screenshots/",
             G::Development},
    Variable{"KS2_TEST_FRAMES",
             "a folder: fixed 1/60 s steps, a seeded random source, the fight's marked frames saved there",
             G::Development},
    Variable{"KS2_WINTER_DIR", "a folder of winter copies of the zones' maps", G::Tuning},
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
    Variable{"KS2_GOD_FIGHTS", "god-key:fight-id pairs replacing the guild gods' fights (0: not ready)",
             G::Tuning},
    Variable{"KS2_DEIFIC_KINDS", "Deific round kinds to roll in turn (\"pet, errand\")", G::Tuning},
    Variable{"KS2_QUIZ_ANSWERS_PATH", "another quiz answer key", G::Tuning},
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
    Variable{"SDL_VIDEODRIVER",
             "the video driver (the client refuses to run without a display unless this names one)",
             G::Everyday},
    Variable{"SDL_AUDIODRIVER", "the audio driver (\"dummy\": no sound)", G::Everyday},
};

constexpr std::array HOTKEYS{
    Hotkey{"F8, Print Screen", "save a screenshot"},
    Hotkey{"Enter", "confirm a form or a choice; in the world, open the chat line or send what it holds"},
    Hotkey{"Up, Down", "move through a list of choices (servers, languages, characters)"},
    Hotkey{"N", "a new character, on the character selection"},
    Hotkey{"Escape", "close the chat line or the top window, else open the Exit Game menu"},
    Hotkey{"Tab", "the next field of a form; in the world, the world map"},
    Hotkey{"Ctrl+E", "the bag"},
    Hotkey{"Ctrl+T", "trade with a player (click them)"},
    Hotkey{"Ctrl+G", "give to a player (click them)"},
    Hotkey{"Alt+T", "the party window"},
    Hotkey{"F2", "automatic potions on or off"},
    Hotkey{"F10", "skill animations on or off"},
    Hotkey{"F11",
           "the crowd view: other players' sprites hidden (their names stay), then other players and pets "
           "hidden, then all players shown again"},
    Hotkey{"F12", "the developer editor, with --admin (none in this program: the log says so)", true},
    Hotkey{
        "Alt+A to Alt+Z, Alt+0 to Alt+9",
        "the skill put on that key in the skill window (Alt+1 and Alt+2: the default skill and the pet's)"},
};

// Meanings start after this many characters, which leaves 80 - 25 = 55 for each line of them.
constexpr std::size_t COLUMN = 25;
constexpr std::size_t WIDTH = 80;

// `text` broken at spaces into lines of at most `width` characters (a longer word stands
// alone on its line).
std::vector<std::string_view> wrap(std::string_view text, std::size_t width) {
  // The lines are views into the caller's characters, not copies, so the text must outlive the
  // result. Empty text gives no lines at all.
  std::vector<std::string_view> lines;
  while (text.size() > width) {
    // The search may hit a space at index `width` itself, since the space is dropped and the line
    // before it is then exactly `width` long. With width 5, "aa bb cc" is cut at index 5 into "aa
    // bb" and "cc".
    std::size_t cut = text.rfind(' ', width);
    // No usable space within the width: the cut moves to the first space after the long word, or
    // to the end of the text if there is none.
    if (cut == std::string_view::npos || cut == 0) cut = std::min(text.find(' '), text.size());
    lines.push_back(text.substr(0, cut));
    // Skips the space along with the line. The minimum matters when the cut is the end of the
    // text, where cut + 1 would pass it and remove_prefix would be undefined.
    text.remove_prefix(std::min(cut + 1, text.size()));
  }
  if (!text.empty()) lines.push_back(text);
  return lines;
}

// Writes one entry of --help: the name indented by two, then its meaning in the right-hand column.
// An empty meaning leaves just the name and a line end.
void append_block(std::string& out, std::string_view name, std::string_view text) {
  out += "  ";
  out += name;
  bool first = true;
  for (std::string_view line : wrap(text, WIDTH - COLUMN)) {
    // The first line of the meaning shares the name's line only if at least one space fits between
    // them, so for names of up to 22 characters. "--server KEY" has 12 and gets 25 - 2 - 12 = 11
    // spaces; KS2_RAID_RESPAWN_SECONDS has 24, so its meaning starts on the next line.
    if (first && name.size() + 2 < COLUMN) {
      out.append(COLUMN - 2 - name.size(), ' ');
    } else {
      out += "\n";
      out.append(COLUMN, ' ');
    }
    out += line;
    first = false;
  }
  out += "\n";
}

// How --help spells an option: "-h, --help", "--server KEY".
std::string spelling(const Option& o) {
  std::string out;
  if (!o.alias.empty()) {
    out += o.alias;
    out += ", ";
  }
  out += o.name;
  if (!o.argument.empty()) {
    out += " ";
    out += o.argument;
  }
  return out;
}

// `text` as running text of a manual page: backslashes and hyphens escaped, and a line
// that would start with a control character kept as text.
std::string roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // Only the very first character is checked, so text passed in must hold no line breaks: a later
  // line starting with a dot or an apostrophe would be read as a request. The added \& prints
  // nothing and merely moves the character off the line's start.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// A tagged paragraph of a manual page.
void append_entry(std::string& out, std::string_view tag, std::string_view text) {
  // The .TP request takes the next line as the tag and what follows as the indented body. The tag
  // is written as it is because it carries font markup, so callers escape its parts with roff()
  // first; the body is escaped here.
  out += ".TP\n";
  out += tag;
  out += "\n";
  out += roff(text);
  out += "\n";
}

// Sets the order of the variable sections in both outputs. Everyday has to stay first, because
// manual_page() opens the ENVIRONMENT section with it and hangs the other groups below as
// subsections. A group without a row here would never be printed.
constexpr std::pair<Group, std::string_view> HEADINGS[] = {
    {G::Everyday, "Environment"},
    {G::Development, "Development runs only"},
    {G::Tuning, "The tables and the rules' test switches"},
};

// What --help of this build lists: a player build only what it reads.
bool listed(const Option& o) {
  return o.installed || !paths::player_build();
}
// Development is the one group a player build hides; the Tuning variables stay listed in every
// build.
bool listed(Group g) {
  return g != G::Development || !paths::player_build();
}

// The options an installed program reads, as "--install-dir, --help and --version".
std::string installed_options() {
  std::vector<std::string_view> names;
  for (const Option& o : OPTIONS) {
    if (o.installed) names.push_back(o.name);
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last name is joined by "and", the earlier ones by commas: three names give "a, b and c",
    // two give "a and b", and one stands alone.
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

std::span<const Option> options() {
  return OPTIONS;
}

// The match is exact and ignores the installed flag, so finding an option does not tell whether an
// installed program reads it. The pointer leads into the constant table and stays valid for the
// whole run.
const Option* find_option(std::string_view name) {
  const auto it = std::ranges::find_if(
      OPTIONS, [&](const Option& o) { return o.name == name || (!o.alias.empty() && o.alias == name); });
  return it == OPTIONS.end() ? nullptr : &*it;
}

std::span<const Variable> variables() {
  return VARIABLES;
}

// Compares the whole name, case included. Like find_option, it answers a pointer into the table
// that nobody has to free.
const Variable* find(std::string_view name) {
  const auto it = std::ranges::find(VARIABLES, name, &Variable::name);
  return it == VARIABLES.end() ? nullptr : &*it;
}

std::span<const Hotkey> hotkeys() {
  return HOTKEYS;
}

std::string options_text() {
  std::string out = "Options:\n";
  for (const Option& o : OPTIONS) {
    if (listed(o)) append_block(out, spelling(o), o.meaning);
  }
  return out;
}

std::string help_text() {
  std::string out;
  for (const auto& [group, heading] : HEADINGS) {
    if (!listed(group)) continue;
    out += heading;
    out += ":\n";
    // One pass over the table per heading, which keeps the table's order within each group.
    for (const Variable& v : VARIABLES) {
      if (v.group == group) append_block(out, v.name, v.meaning);
    }
  }
  out += "\nKeys:\n";
  for (const Hotkey& k : HOTKEYS) {
    if (!k.development || !paths::player_build()) append_block(out, k.keys, k.does);
  }
  return out;
}

std::string notes_text() {
  // The text needs a named variable that lives past the loop below, since wrap() answers views
  // into it. The sentence about options turns on the kind of build, but both forms take their
  // names from the table's installed flags.
  const std::string text =
      "The log is written to standard error and to ks2.log in the folder the client writes to. " +
      (paths::player_build() ? "This installed program reads no option but " + installed_options() + "."
                             : "An installed program reads only " + installed_options() +
                                   "; the other options are for a development run.");
  std::string out;
  for (std::string_view line : wrap(text, WIDTH - 2)) {
    out += line;
    out += "\n";
  }
  return out;
}

std::string manual_page() {
  // The date field of the title line is left empty, so the page changes only with the tables, the
  // fixed text, the version and the kind of build.
  std::string out = ".TH KS2 6 \"\" \"ks2 " + std::string(version::VERSION) + "\" \"Games\"\n";
  // A roff comment line, then left-aligned text without hyphenation, which keeps option and
  // variable names unbroken.
  out += ".\\\" Written by the build from the tables ks2 --help prints.\n.ad l\n.nh\n";
  out += ".SH NAME\nks2 \\- " + roff(SUMMARY) + "\n";
  out += ".SH SYNOPSIS\n.B ks2\n[\\fIOPTION\\fR]...\n";
  out +=
      ".SH DESCRIPTION\nThe desktop client of Kestrun II Thessil: one window, the game's art read from its "
      "packs, a game server reached over TLS.\n.PP\n";
  std::string notes = notes_text();
  // The line breaks were made for a terminal. As spaces they let the formatter fill the paragraph
  // itself, and they meet roff()'s need for text on a single line.
  std::ranges::replace(notes, '\n', ' ');
  out += roff(notes) + "\n";
  out += ".SH OPTIONS\n";
  for (const Option& o : OPTIONS) {
    if (!listed(o)) continue;
    // Same form as spelling(), but with names in bold and the argument in italics, each part
    // escaped on its own so that the font codes survive. For --help the tag becomes \fB\-h\fR,
    // \fB\-\-help\fR.
    std::string tag;
    if (!o.alias.empty()) tag += "\\fB" + roff(o.alias) + "\\fR, ";
    tag += "\\fB" + roff(o.name) + "\\fR";
    if (!o.argument.empty()) tag += " \\fI" + roff(o.argument) + "\\fR";
    append_entry(out, tag, o.meaning);
  }
  for (const auto& [group, heading] : HEADINGS) {
    if (!listed(group)) continue;
    // The other groups become subsections of ENVIRONMENT, under the same headings --help prints.
    out += group == G::Everyday ? ".SH ENVIRONMENT\n" : ".SS " + roff(heading) + "\n";
    for (const Variable& v : VARIABLES) {
      if (v.group == group) append_entry(out, "\\fB" + roff(v.name) + "\\fR", v.meaning);
    }
  }
  out += ".SH KEYS\n";
  for (const Hotkey& k : HOTKEYS) {
    if (!k.development || !paths::player_build()) append_entry(out, "\\fB" + roff(k.keys) + "\\fR", k.does);
  }
  return out;
}

}  // namespace ks2::client::environment
