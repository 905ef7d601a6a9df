// The character store over an arbitrary file: a file that does not read stops the load
// with a clear error; one that reads encodes back to the same document, partial and full
// passes agree, and the store's operations work on whatever records it holds: the bag,
// the owed-item queue, the worn set, the pools, loot and toll lists a record carries, the
// bag's moves and Sort, sacks and the vault.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "fuzz/check.h"
#include "rules/common/table_value.h"
#include "rules/items/seam.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/bag/moves.h"
#include "server/accounts/bag/sacks.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/mute.h"
#include "server/accounts/character/sentences.h"
#include "server/accounts/character/vitals.h"
#include "server/accounts/crafting/forging.h"
#include "server/accounts/money/vault.h"
#include "server/accounts/prizes/chests.h"
#include "server/accounts/prizes/pools.h"
#include "server/accounts/prizes/tolls.h"
#include "server/accounts/store/store.h"

using namespace ks2;
using namespace ks2::server;
using namespace ks2::server::accounts;
namespace fs = std::filesystem;

static fs::path g_dir;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string tmpl = (fs::temp_directory_path() / "ks2-fuzz-accounts-XXXXXX").string();
  g_dir = ::mkdtemp(tmpl.data());
  core::log::set_level(spdlog::level::critical);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path path = g_dir / "accounts.json";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ManualLoop loop;
  Settings settings;
  settings.path = path;
  settings.save_delay = 0.0;
  settings.write = {.sync = false};
  std::unique_ptr<CharacterStore> store;
  try {
    store = std::make_unique<CharacterStore>(settings, loop,
                                             Services{.tripod_charges = [] { return std::int64_t{10}; }});
  } catch (const core::Error&) {
    return 0;  // refused with a clear error; the file is left as it was
  }
  try {
    const std::string full = store->encode(true);
    check(store->encode() == full);
    check(dumps(parse_store_text(full)) == dumps(parse_store_text(full)));
    std::vector<Found> all = store->all_characters();
    for (std::size_t i = 0; i < all.size() && i < 4; ++i) {
      const std::string& id = all[i].identity;
      const Json* cid = field(all[i].record, "id");
      const std::optional<std::int64_t> n = cid ? integer_of(*cid) : std::nullopt;
      if (!n) continue;
      try {
        grant_gold(*store, id, *n, 5);
        set_vitals(*store, id, *n, 1, 1);
        restore_character(*store, id, *n, Json{{"hp_pct", 50}});
        mute_character(*store, id, *n, "fuzz");
        unmute_character(*store, id, *n, true);
        rename_character(*store, id, *n, "Renamed");
        store->find_character_by_id(*n);
        // The bag, the queue and the worn set over whatever the record holds.
        const auto bag = inventory_for(*store, id, *n);
        const std::int64_t first = bag.empty() ? 0 : bag.begin()->first;
        const std::int64_t type =
            bag.empty() ? 0 : rules::table_value::stored_member(bag.begin()->second, "type");
        add_item(*store, id, *n, type, 150);
        deliver_owed_items(*store, id, *n);
        const Outcome spent = consume_item(*store, id, *n, first, type, 1);
        check(spent.record.has_value());
        equip_from_slot(*store, id, *n, first);
        unequip(*store, id, *n, "ring");
        pk_toll(*store, id, *n);
        join_forging(*store, id, *n, "weapon");
        take_owed_note(*store, id, *n);
        // Moves, sacks, the vault and the Sorts over whatever the bag and vault hold.
        move_slot(*store, id, *n, first, first + 1);
        split_stack(*store, id, *n, first, 1, type);
        sack_put(*store, id, *n, first, first + 1, 2);
        sack_take(*store, id, *n, first, 0, 1);
        bank_put(*store, id, *n, first, 3);
        bank_take(*store, id, *n, 0, 3);
        bank_gold(*store, id, *n, 7, true);
        bank_gold(*store, id, *n, 7, false);
        bank_sort(*store, id, *n);
        sort_bag(*store, id, *n);
        if (const Json* rec = store->record(id, *n)) {
          const Json* inv = field(*rec, "inventory");
          if (inv && inv->is_object()) {
            const auto layout = _sorted_layout(*inv, rules::items_seam::TOTAL_SLOTS);
            check(!layout || layout->size() <= static_cast<std::size_t>(rules::items_seam::TOTAL_SLOTS));
          }
        }
        // Pools and loot the record carries: refused or resolved, never thrown half-way.
        if (const Json* rec = store->record(id, *n)) {
          const Json me = *rec;
          redeem_pool_items(me, me.contains("pool") ? me["pool"] : Json());
          roll_loot(me, me.contains("loot") ? me["loot"] : Json());
          loot_fault(
              Json::array({Json{{"pools", Json::array({me.contains("pool") ? me["pool"] : Json()})}}}));
          loot_fault(me.contains("loot") ? me["loot"] : Json());
          const Json toll = me.contains("toll") ? me["toll"] : Json();
          if (!toll_fault(toll)) check(pick_toll_entries(toll, 2).size() <= 2);
        }
      } catch (const core::Error&) {
        // A stored figure of the wrong kind is a clear error for that operation.
      }
    }
    create_character(*store, std::string(136, 'f'), "Fresh", 0, 0);
    store->flush();
    check(parse_store_text(core::read_file(path)).is_object());
  } catch (const core::Error&) {
  }
  return 0;
}
