// The rosters of a fight: lists of unit pointers that compare units by identity, and the
// units one side fields. Outside a duel the enemies are the battle's own monster list, so
// a capture's removal is seen by every later read.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "server/combat/units.h"

namespace ks2::server::combat {

using UnitList = std::vector<Unit*>;

// list of its own.
class Side {
 public:
  explicit Side(const UnitList* shared) : shared_(shared) {}
  explicit Side(UnitList own) : own_(std::move(own)) {}
  const UnitList& units() const { return shared_ ? *shared_ : own_; }
  KS2_TEST_SEAM auto begin() const { return units().begin(); }
  KS2_TEST_SEAM auto end() const { return units().end(); }
  KS2_TEST_SEAM std::size_t size() const { return units().size(); }
  Unit* operator[](std::size_t i) const { return units()[i]; }
  KS2_TEST_SEAM bool contains(const Unit* u) const;

 private:
  const UnitList* shared_ = nullptr;
  UnitList own_;
};

}  // namespace ks2::server::combat
