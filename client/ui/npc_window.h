// What the talk box tells the windows it opens at an NPC: which NPC the window serves and
// the service, line, shop or mode the picked choice named; and what askers see of the
// amount and PIN boxes and of the vendor-shop window.
// A window built for a service at an NPC implements NpcWindow; the talk module asks for it
// after the window manager has put the window on screen (so after its on_open).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/json.h"

namespace ks2::client::ui {

struct NpcService {
  std::int64_t npc_id = 0;         // 0: no NPC
  std::string npc_name;            // empty: no NPC
  std::int64_t service = 0;        // the gem or holy-set service
  std::int64_t shop = 0;           // the NPC shop
  bool dispose = false;            // the sell window throws away instead of selling
  std::optional<core::Json> line;  // the forge window's line; nothing: the forger's own trade
};

class NpcWindow {
 public:
  virtual ~NpcWindow() = default;
  virtual void open_for(const NpcService& service) = 0;
};

// A service's answer as the window that asked hears it: the forge, holy-set, gem and
// gear-making windows take the forge and gem-service answers.
struct ServiceAnswer {
  std::optional<std::int64_t> code;  // nothing: the answer carried none
  std::int64_t service = 0;          // for a guild answer, its action
  std::int64_t item = 0;             // for a guild answer, its argument
  std::int64_t detail = 0;
  std::string text;
};

class AnsweredWindow {
 public:
  virtual ~AnsweredWindow() = default;
  virtual void answered(const ServiceAnswer& answer) = 0;
};

// The amount box: Confirm with a whole number of at least 1 calls on_confirm with it
// (capped at 4,294,967,295); closing the box without one runs on_cancel when given. An
// empty prompt shows the box's own question. A second ask while the box is up replaces
// the first and runs the first's on_cancel unless the first was already answered.
class AmountWindow {
 public:
  virtual ~AmountWindow() = default;
  virtual void open_for(std::string prompt, std::function<void(std::int64_t)> on_confirm,
                        std::function<void()> on_cancel = {}) = 0;
};

// The PIN box: the same, handing on 4 to 6 digits as typed (leading zeros kept).
class PinWindow {
 public:
  virtual ~PinWindow() = default;
  virtual void open_for(std::string prompt, std::function<void(std::string)> on_confirm,
                        std::function<void()> on_cancel = {}) = 0;
};

// The player's own vendor-shop window as the shop-name prompt reaches it: the shop's
// name, and the opening of the shop under it.
class ShopOwner {
 public:
  virtual ~ShopOwner() = default;
  virtual void set_shop_name(std::string name) = 0;
  virtual void open_shop() = 0;
  // The server refused the open this window sent: what it staged for it goes.
  virtual void open_refused() {}
};

}  // namespace ks2::client::ui
