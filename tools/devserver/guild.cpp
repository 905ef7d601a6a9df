#include "tools/devserver/guild.h"

#include <algorithm>
#include <utility>

#include "core/log.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/money/guild_seats.h"
#include "tools/devserver/characters.h"

namespace ks2::devserver {

namespace guilds = rules::guilds;
namespace sa = server::accounts;
using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

// A townsman of the development world's guilds, who has no stored character.
struct Townsman {
  std::int64_t id;
  std::string_view name;
  std::int64_t level;
};
const Townsman TOWNSFOLK[] = {
    {9101, "Brannoch", 44}, {9102, "Ysolde", 38},  {9103, "Quill", 33},   {9104, "Tamsin", 36},
    {9105, "Wren", 31},     {9201, "Corwin", 52},  {9202, "Maud", 41},    {9203, "Perrin", 39},
    {9204, "Sefa", 35},     {9205, "Dunstan", 34}, {9206, "Elsbeth", 32}, {9207, "Galen", 30},
    {9301, "Odette", 50},   {9302, "Harl", 37},    {9303, "Nessa", 31},
};

const Townsman* townsman(std::int64_t id) {
  const auto it = std::ranges::find(TOWNSFOLK, id, &Townsman::id);
  return it == std::end(TOWNSFOLK) ? nullptr : &*it;
}

// One seat of a guild the store is seated with: a townsman, the rungs it is promoted up
// from Soldier, or, below 0, left waiting as an applicant.
struct Seat {
  std::int64_t id;
  int promotions;
};
struct Founding {
  std::string_view name;
  std::optional<std::int64_t> head;  // a townsman; nothing: the development character
  std::vector<std::string> board;
  std::vector<Seat> seats;
};
const Founding& amberwatch() {
  static const Founding f{
      DEV_GUILD_NAME,
      std::nullopt,
      {"Amberwatch keeps the watch on the Amberfield road.", "Muster at the well at dusk."},
      {{9101, 4}, {9102, 1}, {9103, 0}, {9104, 0}, {9105, -1}}};
  return f;
}
const std::vector<Founding>& open_guilds() {
  static const std::vector<Founding> all{
      {"Road Wardens",
       9201,
       {"Keepers of the Amberfield road. All are welcome."},
       {{9202, 2}, {9203, 1}, {9204, 0}, {9205, 0}, {9206, 0}, {9207, 0}}},
      {"Harrow Lamps", 9301, {"We light the way east."}, {{9302, 1}, {9303, 0}}},
  };
  return all;
}

guilds::Character townsman_character(std::int64_t id) {
  const Townsman* t = townsman(id);
  return {id, t ? std::string(t->name) : std::string(), t ? t->level : 1, 0, std::nullopt};
}

// What the guild store is seated with for `f` under `head`.
sa::GuildSeating seating(const Founding& f, guilds::Character head) {
  sa::GuildSeating out{
      .name = std::string(f.name), .head = std::move(head), .board = f.board, .purse = DEV_GUILD_PURSE};
  for (const Seat& s : f.seats)
    out.seats.push_back({townsman_character(s.id), std::max(0, s.promotions), s.promotions < 0});
  return out;
}

}  // namespace

bool seat_dev_guilds(ServerCore& core, const Hero& head) {
  return core.call([&] {
    guilds::GuildStore& store = core.guilds();
    if (!guilds::all_guilds(store).empty()) return false;
    rules::rng::Pcg64Source rng{7};
    // Amberwatch has fought in wars (the Guild Shop's first rows open) and its head has
    // Service Rate to spend there.
    sa::GuildSeating mine = seating(amberwatch(), {head.id, head.name, head.level, 0, std::nullopt});
    mine.war_exp = DEV_GUILD_WAR_EXP;
    mine.head_service = DEV_HEAD_SERVICE;
    bool seated = sa::seat_guild(core.characters(), store, mine, rng).has_value();
    for (const Founding& f : open_guilds())
      seated =
          sa::seat_guild(core.characters(), store, seating(f, townsman_character(*f.head)), rng) && seated;
    logger()->info("the development guilds are seated in {}, {} at the head of {}", store.path().string(),
                   head.name, DEV_GUILD_NAME);
    return seated;
  });
}

}  // namespace ks2::devserver
