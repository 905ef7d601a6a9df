// A battle scene over a generated install for the runtime's tests: our character (ME) and
// pet, two monsters, and a recorder of the scene's sounds and pointer.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/decoders.h"
#include "client/world/battle/scene.h"
#include "client/world/shadow.h"
#include "tests/support/battle_art.h"
#include "tests/support/battle_probe.h"
#include "tests/support/item_tables.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::battle::test_fixture {

using net::session::FightEntry;
using net::session::FightEvent;
using net::session::FightMember;

inline constexpr std::uint32_t ME = 77;
inline constexpr std::uint32_t MY_PET = 5;
inline constexpr std::uint32_t HERO_SHEET = 3;
inline constexpr std::uint32_t PET_SHEET = 203;
inline constexpr std::uint32_t MONSTER_SHEET = 101;

inline FightMember fighter(std::uint32_t id, std::uint32_t slot, std::uint32_t type, std::uint32_t file,
                           std::int32_t hp = 10, std::uint32_t speed = 1) {
  FightMember m;
  m.id = id;
  m.slot = slot;
  m.type = type;
  m.file = file;
  m.hp = hp;
  m.max_hp = 10;
  m.speed = speed;
  m.name = "u" + std::to_string(id);
  return m;
}

inline const std::vector<FightMember>& solo() {
  static const std::vector<FightMember> v{fighter(ME, 0, 0, HERO_SHEET), fighter(MY_PET, 1, 2, PET_SHEET),
                                          fighter(900, 10, 1, MONSTER_SHEET),
                                          fighter(901, 11, 1, MONSTER_SHEET)};
  return v;
}

// A skill row of the session's tables, cast on `side` (proto::SIDE_*).
inline net::session::SkillRow skill(std::uint32_t id, std::uint32_t side, std::uint32_t cost = 5) {
  net::session::SkillRow r;
  r.id = id;
  r.rank = 1;
  r.level = 1;
  r.target = side;
  r.name = "s" + std::to_string(id);
  r.mp_cost = cost;
  return r;
}

// The item tables of a fight's bag: a potion that restores and a sword that does not.
inline constexpr std::uint32_t POTION = 2001;
inline constexpr std::uint32_t SWORD = 3001;
class BagTables : public ks2::test::ItemTablesTest {
 public:
  void TestBody() override {}
  void open() {
    SetUp();
    core::Json potion = entry(POTION, "Potion");
    potion["restore"] = {{"hp", 200}};
    put_items("items.json", core::Json::array({potion, entry(SWORD, "Sword")}));
  }
  void close() { TearDown(); }
};

// Entries as the session hands them over.
inline FightEntry round(std::uint32_t no, std::vector<FightEvent> events = {}, std::uint32_t phase = 0,
                        std::uint32_t unit = 0, std::uint32_t seq = 0) {
  FightEntry e;
  e.kind = net::session::FightKind::Round;
  e.round = {no, std::move(events), phase, unit, seq};
  return e;
}
// Changes the order armed on `row` of `s` ("player" or "pet") as `change` does, the rest
// of the row as it was.
template <class Change>
void with_order(BattleScene& s, std::string_view row, Change change) {
  Order o = s.orders().of(row);
  change(o);
  s.orders().set(row, o);
}

inline FightEntry unit_note(net::session::FightKind kind, std::uint32_t uid, std::uint32_t value) {
  FightEntry e;
  e.kind = kind;
  e.unit = {uid, value};
  return e;
}
inline FightEvent hit(std::uint32_t src, std::uint32_t tgt, std::int32_t tgt_hp, std::uint32_t flags = 0) {
  FightEvent ev;
  ev.src = src;
  ev.tgt = tgt;
  ev.cmd = CMD_ATTACK;
  ev.damage = 1;
  ev.tgt_hp = tgt_hp;
  ev.flags = flags;
  return ev;
}

class Recorder : public BattleOutlet {
 public:
  void play_wave(const std::string& key, const std::string& wav) override {
    sounds.push_back(key);
    waves.push_back(&wav);
  }
  void set_pointer(const std::string& kind) override { pointers.push_back(kind); }
  std::vector<std::string> sounds;
  std::vector<const std::string*> waves;  // the bytes each sound was handed, as handed
  std::vector<std::string> pointers;
};

class BattleFixture : public ::testing::Test {
 protected:
  BattleFixture() {
    ks2::test::write_battle_interface(dir.path());
    for (std::int64_t f : {HERO_SHEET, PET_SHEET, MONSTER_SHEET}) ks2::test::write_fighter(dir.path(), f);
    store = std::make_unique<assets::loader::AssetStore>(assets::vfs::ArtPath(dir.path()),
                                                         assets::sheet_and_cursor_decoders());
  }
  ~BattleFixture() override { shadow::testing::reset(); }

  // A scene past its entry dissolve, its sounds and pointer going to `rec`.
  std::unique_ptr<BattleScene> scene(const std::vector<FightMember>& members = solo(), bool spectate = false,
                                     net::session::Session* session = nullptr,
                                     AutoBattleApi* auto_battle = nullptr) {
    BattleHost h;
    h.auto_battle = auto_battle;
    h.assets = store.get();
    h.field_size = gfx::Size{800, 600};
    h.ui_scale = 1.0;
    h.session = session;
    gfx::Surface world = gfx::make_surface({800, 600}, false);
    auto s = std::make_unique<BattleScene>(h, screens::PlayCharacter{.id = ME}, 0, members, world.get(),
                                           nullptr, spectate);
    probe(*s).outlet() = &rec;
    while (probe(*s).wipe()) s->update(1.0);
    rec.pointers.clear();
    return s;
  }

  ks2::test::TempDir dir;
  std::unique_ptr<assets::loader::AssetStore> store;
  Recorder rec;
};

}  // namespace ks2::client::world::battle::test_fixture
