// The shapes table and the survival table as any bytes, read through the rules the way
// the game reads them: the first byte picks the table. A file that does not read is the
// empty table, and no rule may throw, hang or grow for the file's sake.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/scratch.h"
#include "rules/common/data_dir.h"
#include "rules/common/rng.h"
#include "rules/shapeshift/card.h"
#include "rules/shapeshift/forms.h"
#include "rules/shapeshift/gifts.h"
#include "rules/shapeshift/shape.h"
#include "rules/survival/wire.h"

namespace rules = ks2::rules;
namespace shape = ks2::rules::shapeshift;
namespace survival = ks2::rules::survival;

namespace {

const std::filesystem::path& tables() {
  static const std::filesystem::path dir = [] {
    auto d = fuzz_scratch() / "rule_tables";
    std::filesystem::create_directories(d);
    rules::data_dir::set(d);
    return d;
  }();
  return dir;
}

void shapes() {
  shape::testing::reset();
  rules::rng::Pcg64Source rng(7);
  const auto label = [](const std::string& key, std::int64_t n) { return key + std::to_string(n); };
  for (const auto& [id, row] : shape::potions()) {
    (void)shape::card_lines(id, label);
    (void)shape::bonus_of(*row);
  }
  (void)shape::duration_seconds();
  (void)shape::saints();
  (void)shape::race_potions();
  for (const auto& [item, gift] : shape::load()->gifts) {
    const auto rows = shape::gift_rows(item, &rng);
    std::int64_t handed = 0;
    for (const auto& r : rows) handed += r.count;
    check(!gift.draw() || handed <= shape::GIFT_PICK_MAX);
    (void)shape::is_container(item);
    (void)shape::container_rows(item);
    (void)shape::take(item, {}, 1, &rng);
    (void)shape::gift_label(item);
  }
  std::vector<std::string> names;
  for (const auto& [name, form] : shape::forms()) names.push_back(name);
  (void)shape::drop_for(names, &rng);
}

void survival_rules() {
  survival::testing::reset();
  for (const auto& tier : survival::tiers()) (void)survival::may_start_here(std::nullopt, tier.npc);
  for (std::int64_t won = 0; won <= survival::LAST_ROUND; ++won) {
    (void)survival::bank_for(1, won);
    (void)survival::bank_for(11, won, true);
  }
  (void)survival::scroll_items();
  (void)survival::fight_for(3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& dir = tables();
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    fuzz_put(dir / "shapes.json", bytes);
    shapes();
  } else {
    fuzz_put(dir / "survival.json", bytes);
    survival_rules();
  }
  return 0;
}
