// A window page that shows one pet at a time (the pet's resistance page): which pet it
// shows, and pointing it at another (its cached rows forgotten and read again).
#pragma once

#include <cstdint>

namespace ks2::client::ui::panels {

class PetPage {
 public:
  virtual ~PetPage() = default;
  virtual std::int64_t uid() const = 0;
  virtual void open_for(std::int64_t uid) = 0;
};

}  // namespace ks2::client::ui::panels
