#include "core/lru.h"

#include <gtest/gtest.h>

#include <string>

namespace ks2::core {
namespace {

TEST(LruCache, ForgetsTheLeastRecentlyUsedByCountAndBytes) {
  LruCache<std::string, int> cache(3, 100);
  cache.put("a", 1, 10);
  cache.put("b", 2, 10);
  cache.put("c", 3, 10);
  ASSERT_NE(cache.find("a"), nullptr);  // "a" is now the most recent
  cache.put("d", 4, 10);                // over the count: "b" goes
  EXPECT_EQ(cache.find("b"), nullptr);
  EXPECT_EQ(*cache.find("a"), 1);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.bytes(), 30u);

  cache.put("big", 5, 85);  // over the bytes: the least recent go until it fits
  EXPECT_EQ(cache.bytes(), 95u);
  EXPECT_EQ(cache.find("c"), nullptr);
  EXPECT_EQ(cache.find("d"), nullptr);
  EXPECT_NE(cache.find("a"), nullptr);

  cache.put("a", 6, 5);  // a replacement keeps one entry and counts its new cost
  EXPECT_EQ(*cache.find("a"), 6);
  EXPECT_EQ(cache.bytes(), 90u);

  cache.put("small", 8, 1);
  EXPECT_EQ(cache.erase_if([](const std::string&, int v) { return v == 6; }), 1u);  // what holds goes
  EXPECT_EQ(cache.find("a"), nullptr);
  EXPECT_EQ(cache.bytes(), 86u);

  cache.put("huge", 7, 1000);  // alone over the bound, it still stays
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(*cache.find("huge"), 7);
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

}  // namespace
}  // namespace ks2::core
