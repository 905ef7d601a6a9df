// The container desk: a container's choice box and a teleport scroll's new mark.
#include "client/screens/world/desks/containers.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/session.h"
#include "client/screens/world/world.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/manager.h"
#include "rules/items/catalog.h"
#include "rules/shapeshift/gifts.h"

namespace ks2::client::screens::world {

namespace {

namespace ns = net::session;
using core::Json;

// Shows a container's choice box and announces new scroll marks. An opened container is parked in
// waiting_ until no dialog, battle or trade is in the way, and take() returns false meanwhile so
// that it is run again. Scroll marks are found by comparing the session's version and count with
// those stored at the last look.
constexpr std::array TAKERS{ns::Taker::Containers, ns::Taker::ScrollMarks};
constexpr std::string_view LOCATION_MARKED = "Location marked.";

}  // namespace

std::span<const ns::Taker> ContainerDesk::takers() const {
  return TAKERS;
}

bool ContainerDesk::take(ns::Taker taker, double) {
  if (taker == ns::Taker::ScrollMarks) {
    take_scroll_marks();
    return true;
  }
  take_containers();
  return !waiting_;
}

void ContainerDesk::take_containers() {
  net::Session* s = world_._session();
  if (s) {
    auto boxes = s->poll_containers();
    // Only the newest container is kept, and it replaces one still waiting.
    if (!boxes.empty()) waiting_ = std::move(boxes.back());
  }
  // A running trade outranks the box (its state closes a box like this one): the box waits
  // for the trade to end rather than cover the Trade window.
  const bool trading = (s && s->in_trade()) || (world_.windows && world_.windows->is_open("trade"));
  if (waiting_ && !world_.dialog && !world_.battle && !trading) {
    const net::session::Container box = std::move(*waiting_);
    // Moving out of an optional leaves it engaged, so without the reset the same box would open
    // again on the next pass.
    waiting_.reset();
    open_box(box);
  }
}

void ContainerDesk::open_box(const net::session::Container& box) {
  const std::int64_t slot = box.slot, item = box.item;
  std::map<std::int64_t, std::int64_t> remaining;
  for (const auto& [id, count] : box.rows) remaining[id] = count;
  std::vector<Json> choices;
  // Rows follow the rules' order, not the server's. A choice the box does not list counts as 0 and
  // is left out.
  for (const auto& row : rules::shapeshift::container_rows(item)) {
    const auto it = remaining.find(row.choice);
    const std::int64_t n = it == remaining.end() ? 0 : it->second;
    if (n <= 0) continue;
    // With 3 left, "a vial" reads "Draw a vial (3 remaining)". Other labels are escaped so their
    // text cannot act as markup; the #G and #E added below stay outside the escaping.
    const std::string text = row.label == "a vial" ? "Draw a vial (" + std::to_string(n) + " remaining)"
                                                   : client::world::dialog::escape_markup(row.label) + " (" +
                                                         std::to_string(n) + " remaining)";
    choices.push_back(Json{{"label", "#G" + text + "#E"},
                           {"container_pick", Json::array({slot, row.choice})},
                           {"item_type", item}});
  }
  choices.push_back(Json{{"label", "Close"}});
  const std::string title = rules::items::exists(item)
                                ? client::world::dialog::escape_markup(rules::items::get(item)->name)
                                : std::string("Potions");
  world_._ask_box(title, "Which potion do you wish to retrieve?", std::move(choices), true);
}

void ContainerDesk::take_scroll_marks() {
  const net::Session* s = world_._session();
  const std::uint64_t version = s ? s->scroll_mark_version : 0;
  const std::size_t count = s ? s->scroll_marks.size() : 0;
  // The first look only records a baseline, so marks that already exist are not announced as new.
  if (!marks_version_) {
    marks_version_ = version;
    marks_seen_ = count;
    return;
  }
  if (version == *marks_version_) return;
  // Both stored values move on even when nothing is shown: going from 3 marks to 2 is silent, and
  // a later return to 3 is announced.
  const std::size_t before = std::exchange(marks_seen_, count);
  marks_version_ = version;
  if (count > before) world_.toast_.show(LOCATION_MARKED, WorldScreen::QUEST_NOTICE_HOLD);
}

}  // namespace ks2::client::screens::world
