// Chat link cards: the item or pet card of a link the session holds, placed on the panel
// near the click that opened it.
#include <algorithm>

#include "client/net/session.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/tooltip.h"
#include "core/json.h"
#include "core/log.h"
#include "rules/pets/crystals.h"

namespace ks2::client::ui::chatwindow {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  static auto l = core::log::get("ks2.ui.chatwindow");
  return l;
}

std::int64_t int_field(const core::Json& record, const char* key) {
  const auto it = record.find(key);
  if (it == record.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float() && std::isfinite(it->get<double>()))
    return static_cast<std::int64_t>(it->get<double>());
  return 0;
}

// A linked stone as a stone of the bag reads: written into the bag-stones block as the
// stone of slot 0 and read back, so the card shows what a bag slot's card would (two known
// lines, its grade and mark); a stone the block cannot carry shows as none.
core::Json bag_form_stone(const core::Json& stone) {
  try {
    const auto read = rules::petres::parse_stones(
        rules::petres::stones_body(core::Json{{"0", core::Json{{"stone", stone}}}}));
    if (const auto it = read.find(0); it != read.end()) return it->second;
  } catch (const core::Error& e) {
    logger()->info("a linked stone is not of a stone's shape ({}); its card shows none", e.what());
  }
  return core::Json();
}

}  // namespace

SDL_Surface* ChatWindow::link_card(const net::Session* session, std::uint32_t link_id) {
  if (session == nullptr || !cards_) return nullptr;
  const net::session::ChatLinkSnapshot* record = session->chat_link(link_id);
  if (record == nullptr) return nullptr;
  try {
    if (record->kind == net::session::LinkKind::Pet) {
      if (!record->pet) return nullptr;
      return cards_->pet_card(*record->pet);
    }
    // A snapshot that is not a record of fields has no type: no card.
    if (!record->item.is_object()) return nullptr;
    const core::Json& item = record->item;
    tooltip::ItemTip tip;
    tip.item_type = int_field(item, "type");
    if (tip.item_type == 0) return nullptr;
    if (const auto gems = item.find("gems"); gems != item.end() && gems->is_array()) {
      for (const auto& g : *gems) tip.seated.push_back(g.is_number_integer() ? g.get<std::int64_t>() : 0);
    }
    if (const auto holy = item.find("holy"); holy != item.end() && !holy->is_null() && !holy->empty())
      tip.holy = *holy;
    if (const auto stone = item.find("stone"); stone != item.end() && core::truthy(*stone)) {
      tip.stone = bag_form_stone(*stone);
    }
    return cards_->item_card(tip);
  } catch (const std::exception& e) {
    // A malformed snapshot shows no card; the panel draws on.
    logger()->warn("link {} has no card: {}", link_id, e.what());
    return nullptr;
  }
}

void ChatWindow::_draw_card(SDL_Surface* s, const net::Session* session) {
  if (!card || session == nullptr) return;
  SDL_Surface* surf = link_card(session, card->first);
  if (surf == nullptr) return;
  const int W = s->w;
  const int H = s->h;
  int w = surf->w;
  int h = surf->h;
  gfx::Surface scaled;
  if (w > W - 4 && W > 4) {
    const double f = static_cast<double>(W - 4) / w;
    const int sw = std::max(1, static_cast<int>(w * f));
    const int sh = std::max(1, static_cast<int>(h * f));
    scaled = gfx::scale_smooth(surf, {sw, sh});
    surf = scaled.get();
    w = sw;
    h = sh;
  }
  const int cx = card->second.x;
  const int cy = card->second.y;
  const int x = std::max(0, std::min(cx - w / 2, W - w));
  int y = cy - 8 - h;
  if (y < 0) y = std::min(std::max(0, H - h), cy + 12);
  gfx::blit_blend(surf, s, x, y);
}

}  // namespace ks2::client::ui::chatwindow
