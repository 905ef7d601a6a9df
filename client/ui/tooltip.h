// The hover card: the black box with an icon and rows that every item slot shows, its
// placement next to the pointer, and the one cache of finished cards that item, pet and
// plain cards share.
//
// A window never draws a card itself: it sets its tip and the window manager calls
// draw_at for the frontmost window's tip, at most one card a frame. The card's rows come
// from the `lines_for` seam (the item rules fill it); what a card cannot fetch (its
// icon) leaves an empty place, and an error while its rows are built is caught here,
// logged once per key, and the card is drawn with what it has.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/text.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/pets/record.h"

namespace ks2::client::ui::tooltip {

inline constexpr std::string_view ITEM_ICONS = "system/Item.MDA";
inline constexpr int ICON = 64;
inline constexpr int PAD = 8;
inline constexpr int LINE = 16;
inline constexpr int TEXT_W = 170;
inline constexpr int COL2 = 84;
inline constexpr int GAP_ABOVE = 22;
inline constexpr int SCREEN_W = 800;
inline constexpr int SCREEN_H = 600;
// The widest card: a longer row is cut with an ellipsis so the card fits the screen.
inline constexpr int CARD_W_MAX = SCREEN_W;
inline constexpr int TEXT_W_MAX = CARD_W_MAX - (PAD + ICON + PAD + PAD);
inline constexpr gfx::Rgba BG{0, 0, 0, 255};
inline constexpr gfx::Rgba BORDER{40, 40, 40, 255};
inline constexpr Colour YELLOW{247, 243, 0};
inline constexpr Colour GREEN{0, 247, 0};
inline constexpr Colour ORANGE{247, 160, 40};
inline constexpr Colour BLUE{96, 168, 255};
inline constexpr Colour WHITE = text::WHITE;

// The cache: emptied whole before a store that finds more than CARDS_MAX entries or
// more than CARDS_BYTES of pixels.
inline constexpr std::size_t CARDS_MAX = 256;
inline constexpr std::size_t CARDS_BYTES = 16u << 20;

// One row: text, colour, and the second-column text (drawn in YELLOW) or nothing.
struct Row {
  std::string text;
  Colour colour = WHITE;
  std::optional<std::string> second;
  friend bool operator==(const Row&, const Row&) = default;
};

// An item tip: what a window puts in its tooltip to get an item card. The piece's own
// records are null when it has none: its holy-set lines (a lines record), the stone
// record of a stone carrying saved lines ({"grade", "lines": [[key, amount], ...],
// "perfect"}) and the spot saved in a teleport scroll ({"map", "x", "y"}). `extra_key`
// carries what else of the window changes the card, as the rows' maker spells it; the
// quest log's spots are the cards' own to key (Sources::spots_key, the design's _spots_key).
struct ItemTip {
  std::int64_t item_type = 0;
  std::optional<std::int64_t> price;
  std::vector<std::int64_t> seated;  // gem types in socket order; 0 an empty socket
  std::optional<std::string> unit;
  std::string extra_key;
  core::Json holy;
  core::Json stone;
  core::Json mark;
};
// A letter's gold, experience, ingots, talent or contribution.
struct PlainTip {
  std::string sheet;
  int frame = 0;
  bool greyed = false;
  std::string name;
  std::string desc;
};
// A pet where an item would be (a trade plate, a stall's list): the pet card.
struct PetTip {
  rules::pets::Pet pet;
};
using Tip = std::variant<ItemTip, PlainTip, PetTip>;

// The card's key: item cards begin with the item type, plain cards with "plain". An item
// card's key holds every field of its tip; an empty record counts as none, and a record
// the key cannot read (a stone whose lines are not pairs) keys by its text.
std::string item_key(const ItemTip& tip);
// The key fields of a piece's holy lines, saved stone and scroll mark ("" for none);
// `holy_key` is the design's frozen holy lines (design name: _frozen), as text.
std::string holy_key(const core::Json& holy);
std::string stone_key(const core::Json& stone);
std::string mark_key(const core::Json& mark);
std::string plain_key(const PlainTip& tip);

// Where a card of size (w, h) goes for the pointer at (px, py): centred on the pointer,
// its bottom GAP_ABOVE above it, flipped below when its top would leave the screen.
// Item cards keep a negative y (their bottom on the screen's bottom); pet and plain
// cards stand at y 0 at the least.
SDL_Point place_item(int w, int h, int px, int py);
SDL_Point place_other(int w, int h, int px, int py);

// The finished cards by key.
class CardCache {
 public:
  SDL_Surface* find(const std::string& key) const;
  // Empties the cache when it holds more than CARDS_MAX cards or more than `budget`
  // bytes of pixels, then stores the card.
  SDL_Surface* store(const std::string& key, gfx::Surface card);
  KS2_TEST_SEAM std::size_t size() const { return cards_.size(); }
  KS2_TEST_SEAM std::size_t bytes() const { return bytes_; }
  void clear();
  std::size_t budget = CARDS_BYTES;

 private:
  std::map<std::string, gfx::Surface> cards_;
  std::size_t bytes_ = 0;
};

// What a card draws from: the rows of an item, its icon frame, whether the catalog
// knows a type, and the frame of any sheet. Each may throw; the card catches it.
struct Sources {
  std::function<std::vector<Row>(const ItemTip&)> lines_for;
  std::function<bool(std::int64_t)> exists;
  std::function<std::int64_t(std::int64_t)> icon_of;
  std::function<SDL_Surface*(std::string_view sheet, int frame)> frame;
  // The stand frame a pet card shows of a pet sheet (by number), facing the viewer; may
  // throw for a sheet that cannot be shown.
  std::function<SDL_Surface*(std::int64_t sheet)> pet_frame;
  // What of the quest log an item's card shows (its treasure spots and which quests are
  // active), as a key; empty for an item whose card ignores the log.
  std::function<std::string(std::int64_t item_type)> spots_key;
};

// The nearest-pixel copy of `src` at exactly ICON by ICON.
gfx::Surface scale_icon(SDL_Surface* src);
// The rows of a plain card: its name and its description, white; a greyed card says the
// same and only its icon turns grey.
std::vector<Row> plain_rows(const PlainTip& tip);

// The card box of rows next to an icon box (icon may be null: the box stays black).
// Rows are never wrapped; one wider than TEXT_W_MAX is cut with an ellipsis.
gfx::Surface build(const std::vector<Row>& rows, SDL_Surface* icon);

class Cards {
 public:
  explicit Cards(Sources sources) : sources_(std::move(sources)) {}
  // The card of an item: from the cache, or built. An error while the rows are built is
  // logged once per key and the card keeps the rows it has (none: the catalog's bare
  // type number).
  SDL_Surface* item_card(const ItemTip& tip);
  // The key an item card is kept under: the tip's fields and the quest log's spots as
  // they stand now, so a moved spot makes a new card.
  std::string card_key(const ItemTip& tip) const;
  SDL_Surface* plain_card(const PlainTip& tip);
  // The card of a pet, from the cache or built; its picture box stays black when the
  // pet's sheet cannot be shown.
  SDL_Surface* pet_card(const rules::pets::Pet& pet);
  // The pet's sprite fitted into a `box` square (never enlarged), or null when its sheet
  // cannot be shown. Kept by (sheet, box), a failure too, until more than
  // PET_SHEETS_MAX are kept; the surface lives while the cards do, or until then.
  SDL_Surface* pet_sprite(const rules::pets::Pet& pet, int box);
  // Draws the card of `tip` next to `pos` on `surface`; nothing for an unknown item
  // type. Never throws.
  void draw_at(SDL_Surface* surface, const Tip& tip, SDL_Point pos);
  KS2_TEST_SEAM CardCache& cache() { return cache_; }

 private:
  SDL_Surface* icon_frame(std::string_view sheet, int frame, bool greyed, const std::string& key);
  void note_once(const std::string& key, const std::exception& e);

  Sources sources_;
  CardCache cache_;
  std::map<std::string, bool> logged_;
  gfx::Surface icons_;                                            // the icon of the card being built
  std::map<std::pair<std::int64_t, int>, gfx::Surface> sprites_;  // (sheet, box) -> sprite or null
};

}  // namespace ks2::client::ui::tooltip
