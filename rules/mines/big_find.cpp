/*
 * Holds one process-wide rule behind a mutex. is_big_find takes a shared pointer under the lock
 * and calls the rule outside it, so a rule replaced during a call stays alive until that call
 * ends.
 */
#include "rules/mines/big_find.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace ks2::rules::mines::big_find {

namespace {

bool fixed_types(std::int64_t item_type) {
  return std::find(BIG_FIND_TYPES.begin(), BIG_FIND_TYPES.end(), item_type) != BIG_FIND_TYPES.end();
}

std::mutex g_mutex;
std::shared_ptr<const BigFind> g_rule;

std::shared_ptr<const BigFind> current() {
  std::lock_guard lock(g_mutex);
  if (!g_rule) g_rule = std::make_shared<const BigFind>(fixed_types);
  return g_rule;
}

}  // namespace

void install(BigFind rule) {
  // An empty function is replaced here, since calling one would throw.
  auto next = std::make_shared<const BigFind>(rule ? std::move(rule) : BigFind(fixed_types));
  std::lock_guard lock(g_mutex);
  g_rule = std::move(next);
}

void reset() {
  std::lock_guard lock(g_mutex);
  g_rule.reset();
}

bool is_big_find(std::int64_t item_type) {
  return (*current())(item_type);
}

}  // namespace ks2::rules::mines::big_find
