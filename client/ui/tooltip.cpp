/*
 * Builds the hover cards of items and plain entries, places them by the pointer and keeps the
 * finished surfaces. draw_at picks a path by the tip's kind: the tip becomes a text key, the cache
 * is asked first, and on a miss the rows and icon are gathered, drawn by build and stored. Pet
 * tips go through pet_card into the same cache. The surfaces the card methods return belong to
 * that cache, so a later store or clear may free them. A cached card is not redrawn while its key
 * stays the same, so whatever alters a card's look must reach its key.
 */
#include "client/ui/tooltip.h"

#include <algorithm>
#include <exception>

#include "core/log.h"
#include "rules/items/catalog.h"
#include "rules/pets/crystals.h"

namespace ks2::client::ui::tooltip {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  static auto l = core::log::get("ks2.ui.tooltip");
  return l;
}

// The fill comes first: it covers the whole surface and would wipe out the one-pixel border.
void frame_card(SDL_Surface* s) {
  gfx::fill(s, BG);
  const int w = s->w, h = s->h;
  for (int x = 0; x < w; ++x) {
    gfx::set_pixel(s, x, 0, BORDER);
    gfx::set_pixel(s, x, h - 1, BORDER);
  }
  for (int y = 0; y < h; ++y) {
    gfx::set_pixel(s, 0, y, BORDER);
    gfx::set_pixel(s, w - 1, y, BORDER);
  }
}

// A row cut to the widest text column a card may have.
Row capped(Row row) {
  // The second column counts from COL2, where it is drawn: text 100 wide counts as 184. It is cut
  // only when it takes at least half of TEXT_W_MAX (712 / 2 = 356); otherwise the first text alone
  // gives way. With texts 300 and 700 wide, the second is cut to 712 - 84 - 84 = 544 and the first
  // to 712 - 628 = 84.
  const int second = row.second && !row.second->empty() ? COL2 + text::text_width(*row.second) : 0;
  if (text::text_width(row.text) + second > TEXT_W_MAX) {
    if (second > 0 && second >= TEXT_W_MAX / 2) {
      row.second =
          text::ellipsize(*row.second, TEXT_W_MAX - COL2 - std::min(COL2, text::text_width(row.text)));
    }
    const int room =
        TEXT_W_MAX - (row.second && !row.second->empty() ? COL2 + text::text_width(*row.second) : 0);
    row.text = text::ellipsize(row.text, std::max(room, COL2));
  }
  return row;
}

int row_width(const Row& row) {
  int w = text::text_width(row.text);
  if (row.second && !row.second->empty()) w = std::max(w, COL2 + text::text_width(*row.second));
  return w;
}

// A record as one canonical line of text (keys sorted), for a key.
std::string record_text(const core::Json& v) {
  return core::dump_json(v, {.indent = -1, .ascii = true, .sort_keys = true});
}

// For a card 258 x 80 and the pointer at (400, 300), y is 300 - 22 - 80 = 198 and x is 400 - 129 =
// 271. With the pointer at y 50 the top would be -52, so the card flips to 72. A card 620 high
// gets 600 - 620 = -20, which place_item keeps and place_other raises to 0.
SDL_Point place(int w, int h, int px, int py) {
  int y = py - GAP_ABOVE - h;
  if (y < 0) y = std::min(SCREEN_H - h, py + GAP_ABOVE);
  const int x = std::max(0, std::min(px - w / 2, SCREEN_W - w));
  return {x, y};
}

}  // namespace

// A missing price or unit is written "-", and a unit gets a "u" in front, so a price of 0 or a
// unit spelled "-" still differs from none.
std::string item_key(const ItemTip& tip) {
  std::string key = std::to_string(tip.item_type) + "|" + (tip.price ? std::to_string(*tip.price) : "-") +
                    "|" + (tip.unit ? "u" + *tip.unit : "-") + "|";
  for (const std::int64_t gem : tip.seated) {
    if (gem != 0) key += std::to_string(gem) + ",";
  }
  return key + "|" + holy_key(tip.holy) + "|" + stone_key(tip.stone) + "|" + mark_key(tip.mark) + "|" +
         tip.extra_key;
}

std::string holy_key(const core::Json& holy) {
  return core::truthy(holy) ? record_text(holy) : "";
}

std::string stone_key(const core::Json& stone) {
  if (!core::truthy(stone)) return "";
  try {
    // The pet rules read stones from a pet record, so the single stone is wrapped in one. A grade
    // 3 with one line atk of 5 gives "3:atk=5,"; the "?" below keeps the fallback text apart from
    // such keys.
    const core::Json pet{{"stones", core::Json::array({stone})}};
    std::string key;
    for (const auto& [grade, lines] : rules::petres::stones_key(&pet)) {
      key += std::to_string(grade) + ":";
      for (const auto& [line, amount] : lines) key += line + "=" + std::to_string(amount) + ",";
    }
    return key;
  } catch (const std::exception&) {
    return "?" + record_text(stone);
  }
}

std::string mark_key(const core::Json& mark) {
  if (!core::truthy(mark)) return "";
  std::string key;
  for (const std::string_view field : {"map", "x", "y"}) {
    key += std::to_string(core::as_whole(core::member(mark, field)).value_or(0)) + ",";
  }
  return key;
}

// The description needs no length, since it comes last and runs to the end of the key.
std::string plain_key(const PlainTip& tip) {
  // Lengths first, so that no name or description can stand for another's fields.
  return "plain|" + std::to_string(tip.sheet.size()) + ":" + tip.sheet + "|" + std::to_string(tip.frame) +
         "|" + (tip.greyed ? "1" : "0") + "|" + std::to_string(tip.name.size()) + ":" + tip.name + "|" +
         tip.desc;
}

SDL_Point place_item(int w, int h, int px, int py) {
  return place(w, h, px, py);
}

SDL_Point place_other(int w, int h, int px, int py) {
  SDL_Point p = place(w, h, px, py);
  p.y = std::max(0, p.y);
  return p;
}

SDL_Surface* CardCache::find(const std::string& key) const {
  const auto it = cards_.find(key);
  return it == cards_.end() ? nullptr : it->second.get();
}

SDL_Surface* CardCache::store(const std::string& key, gfx::Surface card) {
  const std::size_t size = static_cast<std::size_t>(card->pitch) * static_cast<std::size_t>(card->h);
  // The count is tested before the new card goes in, so the cache can reach 257 cards and is
  // emptied by the next store. A card larger than the whole budget is still kept, after everything
  // else has gone.
  if (cards_.size() > CARDS_MAX || bytes_ + size > budget) clear();
  SDL_Surface* raw = card.get();
  // emplace does not overwrite, so an old card under this key must go first, its bytes with it;
  // otherwise the new surface would be freed and `raw` would dangle.
  if (auto it = cards_.find(key); it != cards_.end()) {
    bytes_ -= static_cast<std::size_t>(it->second->pitch) * static_cast<std::size_t>(it->second->h);
    cards_.erase(it);
  }
  cards_.emplace(key, std::move(card));
  bytes_ += size;
  return raw;
}

void CardCache::clear() {
  cards_.clear();
  bytes_ = 0;
}

gfx::Surface scale_icon(SDL_Surface* src) {
  gfx::Surface icon = gfx::copy_surface(src);
  gfx::Surface out = gfx::make_surface({ICON, ICON}, true);
  for (int y = 0; y < ICON; ++y) {
    for (int x = 0; x < ICON; ++x) {
      // The division rounds down, so the sample stays inside the source: from an icon 32 wide,
      // columns 0 and 1 both read 0 and column 63 reads 31.
      gfx::set_pixel(out.get(), x, y, gfx::pixel(icon.get(), x * icon->w / ICON, y * icon->h / ICON));
    }
  }
  return out;
}

gfx::Surface build(const std::vector<Row>& given, SDL_Surface* icon) {
  std::vector<Row> rows;
  rows.reserve(given.size());
  int widest = TEXT_W;
  for (const Row& r : given) {
    rows.push_back(capped(r));
    widest = std::max(widest, row_width(rows.back()));
  }
  // With no row wider than TEXT_W the card is 8 + 64 + 8 + 170 + 8 = 258 wide. Up to four rows fit
  // beside the icon (height 80); a fifth makes it 96.
  const int w = PAD + ICON + PAD + widest + PAD;
  const int h = PAD + std::max(ICON, static_cast<int>(rows.size()) * LINE) + PAD;
  gfx::Surface card = gfx::make_surface({w, h}, true);
  frame_card(card.get());
  if (icon != nullptr) gfx::blit_blend(icon, card.get(), PAD, PAD);
  int y = PAD;
  for (const Row& r : rows) {
    text::blit(card.get(), PAD + ICON + PAD, y, r.text, r.colour);
    if (r.second && !r.second->empty()) text::blit(card.get(), PAD + ICON + PAD + COL2, y, *r.second, YELLOW);
    y += LINE;
  }
  return card;
}

void Cards::note_once(const std::string& key, const std::exception& e) {
  // Keys come from changing tips, so the record of what was logged is bounded too; once it is
  // emptied, a key may be logged again.
  if (logged_.size() > CARDS_MAX * 4) logged_.clear();
  if (logged_.emplace(key, true).second) logger()->warn("card {} drawn without its rows: {}", key, e.what());
}

SDL_Surface* Cards::icon_frame(std::string_view sheet, int frame, bool greyed, const std::string& key) {
  try {
    SDL_Surface* src = sources_.frame ? sources_.frame(sheet, frame) : nullptr;
    if (src == nullptr) return nullptr;
    gfx::Surface icon = scale_icon(src);
    if (greyed) icon = gfx::grey(icon.get());
    // icons_ owns the one icon in use and the caller only borrows it: the next call that makes an
    // icon frees this one.
    icons_ = std::move(icon);
    return icons_.get();
  } catch (const std::exception& e) {
    logger()->debug("card {} without its icon: {}", key, e.what());
    return nullptr;
  }
}

std::string Cards::card_key(const ItemTip& tip) const {
  std::string key = item_key(tip);
  if (sources_.spots_key) key += "|" + sources_.spots_key(tip.item_type);
  return key;
}

SDL_Surface* Cards::item_card(const ItemTip& tip) {
  const std::string key = card_key(tip);
  if (SDL_Surface* found = cache_.find(key)) return found;
  std::vector<Row> rows;
  try {
    if (sources_.lines_for) rows = sources_.lines_for(tip);
  } catch (const std::exception& e) {
    note_once(key, e);
    // This fallback card is cached like any other, so the rows are not asked for again until the
    // card is dropped or its key changes.
    rows = {Row{"#" + std::to_string(tip.item_type), WHITE, std::nullopt}};
  }
  SDL_Surface* icon = nullptr;
  try {
    // A frame no sheet holds (a type from a server may be anything) is no icon.
    if (const auto frame =
            sources_.icon_of ? rules::items::frame_index(sources_.icon_of(tip.item_type)) : std::nullopt)
      icon = icon_frame(ITEM_ICONS, *frame, false, key);
  } catch (const std::exception& e) {
    logger()->debug("card {} without its icon: {}", key, e.what());
  }
  gfx::Surface card = build(rows, icon);
  // build has copied the icon's pixels into the card, so the icon can be freed now, but not
  // earlier.
  icons_.reset();
  return cache_.store(key, std::move(card));
}

std::vector<Row> plain_rows(const PlainTip& tip) {
  return {Row{tip.name, WHITE, std::nullopt}, Row{tip.desc, WHITE, std::nullopt}};
}

SDL_Surface* Cards::plain_card(const PlainTip& tip) {
  const std::string key = plain_key(tip);
  if (SDL_Surface* found = cache_.find(key)) return found;
  SDL_Surface* icon = icon_frame(tip.sheet, tip.frame, tip.greyed, key);
  gfx::Surface card = build(plain_rows(tip), icon);
  icons_.reset();
  return cache_.store(key, std::move(card));
}

void Cards::draw_at(SDL_Surface* surface, const Tip& tip, SDL_Point pos) {
  try {
    if (const auto* item = std::get_if<ItemTip>(&tip)) {
      if (sources_.exists && !sources_.exists(item->item_type)) return;
      SDL_Surface* card = item_card(*item);
      const SDL_Point at = place_item(card->w, card->h, pos.x, pos.y);
      gfx::blit_blend(card, surface, at.x, at.y);
    } else if (const auto* pet = std::get_if<PetTip>(&tip)) {
      SDL_Surface* card = pet_card(pet->pet);
      const SDL_Point at = place_other(card->w, card->h, pos.x, pos.y);
      gfx::blit_blend(card, surface, at.x, at.y);
    } else {
      SDL_Surface* card = plain_card(std::get<PlainTip>(tip));
      const SDL_Point at = place_other(card->w, card->h, pos.x, pos.y);
      gfx::blit_blend(card, surface, at.x, at.y);
    }
  } catch (const std::exception& e) {
    // The fixed key makes all drawing failures share one log entry, whichever tip caused them.
    note_once("draw", e);
  }
}

}  // namespace ks2::client::ui::tooltip
