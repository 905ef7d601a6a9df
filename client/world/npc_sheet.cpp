// The sheet rules: label groups, frame holds, the stand timing of fighting sheets, lazily
// fetched frames, the battle-sheet test, and the facing order read off a sheet's directory.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "client/world/npc.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::world::npc {

namespace testing {
void reset_table();
}

namespace {

// The table is built on first use, so it exists whichever caller comes first, including one that
// runs during static initialisation. A table that was never set has empty functions, which
// anim_speed and anim_bank check before they call them.
AnimTable& anim_table() {
  static AnimTable t;
  return t;
}

// ---- the npc folder's listings

struct Listing {
  std::set<std::string> names;  // lower-cased
  bool failed = false;
  std::optional<core::FileStamp> stamp;  // of the folder when the listing failed
};
std::unordered_map<std::string, Listing>& sheet_names() {
  static std::unordered_map<std::string, Listing> m;
  return m;
}

// A plain folder's stamp (nothing for a pack node, which never changes, or a missing one).
std::optional<core::FileStamp> folder_stamp(const assets::vfs::ArtPath& folder) {
  // A missing folder and a pack node both give nothing. A failed listing of a pack therefore
  // compares equal to its stored stamp and is not repeated, while a missing plain folder is listed
  // again once it appears and gains a stamp.
  if (const auto* p = folder.path()) return core::file_stamp(*p);
  return std::nullopt;
}

Listing list_folder(const assets::vfs::ArtPath& folder) {
  Listing out;
  try {
    for (const auto& child : folder.iterdir()) out.names.insert(core::text::lower(child.name()));
  } catch (const std::exception& e) {
    // An exception halfway through leaves some names inserted. They are dropped so that a partial
    // listing does not answer for some sheets and not for others.
    out.names.clear();
    out.failed = true;
    out.stamp = folder_stamp(folder);
    core::log::get("ks2.npc")->error("the sheet folder {} cannot be listed ({}); no NPC fights until it can",
                                     folder.str(), e.what());
  }
  return out;
}

// ---- directory commands

constexpr std::string_view COMMAND = "MainCommand";

// A directory entry "MainCommand<digits>": its number (nothing when too large to hold)
// and its facing (the number modulo 4); nothing for any other name.
struct Command {
  std::optional<std::int64_t> number;
  int facing = 0;
};
// Callers that want single-digit commands pass a max_digits of 1, which turns away "MainCommand12"
// and also guarantees that number is set. With a larger limit, number can be empty and must be
// checked before use.
std::optional<Command> command_of(std::string_view name, std::size_t max_digits) {
  if (!core::text::starts_with(name, COMMAND)) return std::nullopt;
  std::string_view digits = name.substr(COMMAND.size());
  if (digits.empty() || digits.size() > max_digits) return std::nullopt;
  Command c;
  std::int64_t n = 0;
  bool fits = true;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return std::nullopt;
    // The bound leaves room for ten times n plus a digit of 9. Once it is passed, n stops growing
    // but the loop goes on, because a later character that is no digit must still reject the name.
    if (n > (INT64_MAX - 9) / 10) fits = false;
    if (fits) n = n * 10 + (ch - '0');
  }
  if (fits) c.number = n;
  // The last two digits decide the number modulo 4.
  std::string_view tail = digits.substr(digits.size() >= 2 ? digits.size() - 2 : 0);
  // 100 is a multiple of 4, so 118 and its tail 18 both give facing 2. The facing is thus known
  // even for a number too large to hold.
  int last = 0;
  for (char ch : tail) last = last * 10 + (ch - '0');
  c.facing = last % 4;
  return c;
}

// The frame a directory entry names, when its label names one.
std::optional<int> anchored_frame(const Sheet& mda, const std::string& label) {
  auto it = mda._label_index.find(label);
  if (it == mda._label_index.end()) return std::nullopt;
  return it->second;
}

// At or before: the last group whose start is at or before the frame.
std::optional<int> group_at_or_before(const std::vector<Group>& groups, int frame) {
  // The groups must be in ascending order of start, as label_groups makes them. A frame in a gap
  // between two groups goes to the earlier one, and a frame before the first group gives nothing.
  std::optional<int> out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].start <= frame) out = static_cast<int>(i);
  }
  return out;
}

// Inside: the window index whose group holds the frame.
std::optional<int> window_inside(const std::vector<Group>& window, int frame) {
  for (std::size_t i = 0; i < window.size(); ++i) {
    // The end is exclusive: a group with start 8 and count 4 holds frames 8 to 11. Unlike
    // group_at_or_before, a frame in a gap belongs to no group here.
    if (window[i].start <= frame && frame < window[i].start + window[i].count) return static_cast<int>(i);
  }
  return std::nullopt;
}

double sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

}  // namespace

// ---- the animation table's seam

void set_anim_table(AnimTable table) {
  anim_table() = std::move(table);
}

double anim_speed(std::int64_t file, std::string_view bank) {
  const AnimTable& t = anim_table();
  if (!t.speed) return 1.0;
  double s = t.speed(file, bank);
  // Zero, negative, infinite and NaN speeds all become 1.0, because world_idle_holds divides by
  // the result.
  return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

std::optional<std::int64_t> anim_bank(std::int64_t file, std::string_view pose, int facing) {
  const AnimTable& t = anim_table();
  if (!t.bank) return std::nullopt;
  return t.bank(file, pose, facing);
}

// ---- labels and groups

LabelKey _label_key(std::string_view label) {
  // A label without a dot makes find return npos, which min cuts to the label's length, so the
  // whole label is then the head.
  std::string_view head = label.substr(0, std::min(label.find('.'), label.size()));
  std::size_t digits = 0;
  while (digits < head.size() && head[head.size() - 1 - digits] >= '0' &&
         head[head.size() - 1 - digits] <= '9') {
    ++digits;
  }
  // The -1 lies below any number read from digits. Two neighbouring labels of the same name
  // without digits are equal, so label_groups starts a new group at each.
  if (digits == 0) return {core::text::lower(head), -1};
  // Only the last four digits count, which also keeps the number within an int. Digits before them
  // stay in the name: "walk20013.tga" gives the name "walk2" and the number 13.
  const std::size_t taken = std::min<std::size_t>(digits, 4);
  int number = 0;
  for (char c : head.substr(head.size() - taken)) number = number * 10 + (c - '0');
  return {core::text::lower(head.substr(0, head.size() - taken)), number};
}

bool is_sprite_frame(const Sheet& mda, std::size_t index) {
  if (index >= mda.frames.size()) return false;
  const std::uint64_t at = mda.frames[index].offset;
  if (at + assets::vexa::IMG_MAGIC.size() > mda.data.size()) return false;
  return mda.data.chars().substr(at, assets::vexa::IMG_MAGIC.size()) == assets::vexa::IMG_MAGIC;
}

std::vector<Group> label_groups(const Sheet& mda, bool sprites_only) {
  std::vector<Group> out;
  std::optional<LabelKey> previous;
  for (std::size_t i = 0; i < mda.frames.size(); ++i) {
    if (sprites_only && !is_sprite_frame(mda, i)) {
      // A group is an unbroken range of frames, so a run cannot continue across a skipped frame.
      // Forgetting the previous key makes the next sprite frame open a new group even if its label
      // would have followed on.
      previous.reset();
      continue;
    }
    LabelKey key = _label_key(mda.frames[i].label);
    // Numbers must rise strictly within a group: labels numbered 1, 5, 9, 1, 5 give a group of
    // three and then one of two. The first frame has no previous key and so opens a group, which
    // is what makes out.back() below valid.
    if (!previous || key.name != previous->name || key.number <= previous->number) {
      out.push_back({static_cast<int>(i), 0});
    }
    ++out.back().count;
    previous = std::move(key);
  }
  return out;
}

bool has_battle_sheet(assets::loader::AssetStore& assets, std::int64_t file) {
  const assets::vfs::ArtPath folder = assets.install() / "npc";
  auto& names = sheet_names();
  const std::string key = folder.str();
  auto it = names.find(key);
  // A good listing is kept for the rest of the run, so a sheet added later goes unseen. A failed
  // one is repeated only when the folder's stamp has changed, which keeps the error from being
  // logged at every call.
  if (it == names.end() || (it->second.failed && folder_stamp(folder) != it->second.stamp)) {
    it = names.insert_or_assign(key, list_folder(folder)).first;
  }
  return it->second.names.contains("npc" + sheet_number(file) + "b.mda");
}

// ---- holds

std::vector<int> _frame_holds(const Sheet& mda, int start, int count) {
  if (start < 0 || count < 0 ||
      static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > mda.frames.size()) {
    throw core::NotFoundError("frames " + std::to_string(start) + " to " + std::to_string(start + count - 1) +
                              " are not all in the sheet's " + std::to_string(mda.frames.size()) + " frames");
  }
  // With fewer than two frames there is no difference to take, so even a count of 0 gives one
  // hold.
  if (count <= 1) return {TICKS_PER_FRAME};
  std::vector<int> ticks;
  for (int i = start; i < start + count; ++i)
    ticks.push_back(_label_key(mda.frames[static_cast<std::size_t>(i)].label).number);
  std::vector<int> out;
  // The label numbers are read as the ticks at which frames begin, so a hold is the distance to
  // the next one. The last frame has no next and repeats the hold before it: 1, 5, 13 gives 4, 8,
  // 8. Numbers that stand still or fall give 1.
  for (int i = 0; i + 1 < count; ++i) out.push_back(std::max(1, ticks[i + 1] - ticks[i]));
  out.push_back(out.back());
  return out;
}

std::vector<int> stretch_holds(const std::vector<int>& holds, int min_ticks) {
  const std::int64_t total = std::accumulate(holds.begin(), holds.end(), std::int64_t{0});
  if (holds.empty() || total >= min_ticks || total <= 0) return holds;
  const double k = static_cast<double>(min_ticks) / static_cast<double>(total);
  std::vector<int> out;
  out.reserve(holds.size());
  // Each hold is rounded by itself, so the sum can miss min_ticks slightly: 1, 1, 1 stretched to
  // 10 gives 3, 3, 3.
  for (int h : holds) out.push_back(std::max(1, static_cast<int>(std::nearbyint(h * k))));
  return out;
}

std::vector<double> placed_idle_holds(const std::vector<int>& holds, std::int64_t /*file*/) {
  if (holds.empty()) return {};
  const std::vector<int> base = stretch_holds(holds, IDLE_MIN_TICKS);
  const double total = static_cast<double>(std::accumulate(base.begin(), base.end(), std::int64_t{0}));
  // The cap applies to the average hold, not to each one, and a common factor keeps the rhythm. If
  // the cap were 8 ticks, holds of 10 and 30 would have a target of 16, a factor of 0.4 and become
  // 4 and 12. The factor is never above 1, and the total must not be zero.
  const double target = std::min(total, IDLE_FRAME_MAX_TICKS * static_cast<double>(base.size()));
  const double k = target / total;
  std::vector<double> out;
  out.reserve(base.size());
  for (int h : base) out.push_back(h * k);
  return out;
}

std::vector<double> world_idle_holds(const std::vector<int>& holds, std::int64_t file) {
  std::vector<double> out = placed_idle_holds(holds, file);
  const double speed = anim_speed(file, "world_idle");
  for (double& h : out) h /= speed;
  return out;
}

// Walks the holds, taking each off the time: with holds 4 and 8, a time of 5 leaves 1 after the
// first and gives index 1. A time exactly at a boundary belongs to the next frame, and a time past
// the end gives `last`.
std::size_t held_frame(const std::vector<double>& holds, std::size_t n, double into, std::size_t last) {
  for (std::size_t i = 0; i < n && i < holds.size(); ++i) {
    if (into < holds[i]) return i;
    into -= holds[i];
  }
  return last;
}

double idle_speedup(const std::vector<int>& holds, std::int64_t file) {
  const std::vector<int> stretched = stretch_holds(holds, IDLE_MIN_TICKS);
  const double old_cycle =
      static_cast<double>(std::accumulate(stretched.begin(), stretched.end(), std::int64_t{0}));
  const double new_cycle = sum(placed_idle_holds(holds, file));
  // Empty holds make an empty cycle, which would otherwise be a division by zero.
  if (new_cycle == 0.0) return 1.0;
  return std::max(1.0, old_cycle / new_cycle);
}

// ---- lazy frames

LazyFrames::LazyFrames(assets::loader::AssetStore& assets, std::string rel, int first, int count)
    : assets_(&assets),
      rel_(std::move(rel)),
      first_(first),
      got_(static_cast<std::size_t>(std::max(0, count))),
      dropped_(assets.dropped()) {}

// The reference points into the group's own slots, and a later call may clear them, so a caller
// that keeps the pair across calls must copy it.
const LazyFrames::Pair& LazyFrames::at(std::int64_t k) {
  const auto n = static_cast<std::int64_t>(got_.size());
  // Negative indices count from the end: in a group of 4, -1 becomes 3, while -5 becomes -1 and
  // throws.
  if (k < 0) k += n;
  if (k < 0 || k >= n) {
    throw core::NotFoundError("frame " + std::to_string(k) + " is outside a group of " + std::to_string(n) +
                              " in " + rel_);
  }
  if (!held()) {
    // All slots are emptied, not just the one asked for, so that pairs fetched under different
    // drop counts never stand side by side.
    for (auto& kept : got_) kept.reset();
    dropped_ = assets_->dropped();
  }
  auto& slot = got_[static_cast<std::size_t>(k)];
  if (!slot)
    slot = assets_->frame_anchored(rel_, first_ + static_cast<int>(k), assets::vexa::UI_HUE_ROTATION);
  return *slot;
}

std::vector<LazyFrames::Pair> LazyFrames::slice(std::int64_t start, std::int64_t stop) {
  const auto n = static_cast<std::int64_t>(got_.size());
  // Bounds are clamped instead of throwing, and negative ones count from the end: from 5 frames,
  // slice(-2, 5) gives frames 3 and 4. A start at or past the stop gives an empty result.
  auto clamp = [n](std::int64_t i) { return std::clamp<std::int64_t>(i < 0 ? i + n : i, 0, n); };
  std::vector<Pair> out;
  for (std::int64_t k = clamp(start); k < clamp(stop); ++k) out.push_back(at(k));
  return out;
}

// ---- facing order

std::optional<Facings> _paired_stand(const Sheet& mda, const std::vector<Group>& groups) {
  std::map<int, int> anchored;  // facing -> group index
  for (const auto& [name, label] : mda.directory) {
    auto c = command_of(name, 1);
    // The limit of one digit means the number always fits, so it can be read without a check.
    if (!c || *c->number > 3) continue;
    auto frame = anchored_frame(mda, label);
    if (!frame) continue;
    if (auto g = group_at_or_before(groups, *frame)) anchored[static_cast<int>(*c->number)] = *g;
  }
  if (anchored.size() < 2) return std::nullopt;
  int lo = INT32_MAX, hi = INT32_MIN;
  for (const auto& [facing, g] : anchored) {
    lo = std::min(lo, g);
    hi = std::max(hi, g);
  }
  // Anchors at groups 2 and 5 fit into four consecutive groups, which the window search in
  // idle_groups handles. Only a wider spread, such as 1 and 5, is treated as pairs lying apart.
  if (hi - lo <= 3) return std::nullopt;
  std::map<int, int> order = anchored;
  for (const auto& [facing, g] : anchored) {
    const int opposite = OPPOSITE[static_cast<std::size_t>(facing)];
    if (anchored.contains(opposite)) continue;
    // A missing facing is taken from the group beside its opposite: after it for an anchor facing
    // NE or NW, before it for the others. The loop reads anchored and writes order, so a derived
    // facing never serves as an anchor itself.
    order[opposite] = (facing == DIR_NE || facing == DIR_NW) ? g + 1 : g - 1;
  }
  // Two anchors that are each other's opposites add nothing, so two facings stay unknown and the
  // caller falls back to a window.
  if (order.size() != 4) return std::nullopt;
  Facings out;
  for (int f = 0; f < 4; ++f) {
    const int g = order.at(f);
    if (g < 0 || g >= static_cast<int>(groups.size())) return std::nullopt;
    out[static_cast<std::size_t>(f)] = groups[static_cast<std::size_t>(g)];
  }
  return out;
}

std::vector<Group> idle_groups(const Sheet& mda) {
  std::vector<Group> groups = label_groups(mda, true);
  const int n = static_cast<int>(groups.size());
  if (n <= 4) return groups;
  if (auto paired = _paired_stand(mda, groups)) return {paired->begin(), paired->end()};
  std::set<int> anchored;
  for (const auto& [name, label] : mda.directory) {
    auto c = command_of(name, 1);
    if (!c || *c->number > 7) continue;
    auto frame = anchored_frame(mda, label);
    if (!frame) continue;
    if (auto g = group_at_or_before(groups, *frame)) anchored.insert(*g);
  }
  auto window = [&](int start) {
    return std::vector<Group>(groups.begin() + start, groups.begin() + start + 4);
  };
  if (anchored.empty()) return window(0);
  const int lo = *anchored.begin();
  const int hi = *anchored.rbegin();
  // Aligned blocks of four are tried first: anchors at groups 4 and 6 select groups 4 to 7.
  for (int start = 0; start <= n - 4; start += 4) {
    if (start <= lo && hi <= start + 3) return window(start);
  }
  // Anchors that straddle two blocks get a window ending at the highest: with 8 groups and anchors
  // 3 and 5, it starts at 2. If they spread over more than four groups, the window starts at the
  // lowest and the highest falls outside.
  return window(std::max(0, std::min({hi - 3, lo, n - 4})));
}

Facings facing_order(const Sheet& mda, const std::vector<Group>& groups,
                     const std::optional<std::set<std::int64_t>>& commands,
                     const std::optional<std::vector<int>>& fallback) {
  const std::size_t n = groups.size();
  if (n < 4) {
    if (n == 0) return {Group{0, 1}, Group{0, 1}, Group{0, 1}, Group{0, 1}};
    Facings out;
    // Missing groups repeat the last one, so two groups give 0, 1, 1, 1 and each facing has
    // something to show.
    for (std::size_t i = 0; i < 4; ++i) out[i] = groups[std::min(i, n - 1)];
    return out;
  }
  const std::vector<Group> window(groups.begin(), groups.begin() + 4);
  std::array<std::optional<int>, 4> order;  // facing -> window index
  std::array<bool, 4> taken{};
  int anchors = 0;
  // The entries in plain character order of their names ("MainCommand12" before
  // "MainCommand4"): the first entry wins a facing, and the first wins a group.
  std::vector<const std::pair<std::string, std::string>*> by_name;
  for (const auto& entry : mda.directory) by_name.push_back(&entry);
  std::sort(by_name.begin(), by_name.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  for (const auto* entry : by_name) {
    const auto& [name, label] = *entry;
    auto c = command_of(name, SIZE_MAX);
    if (!c) continue;
    auto frame = anchored_frame(mda, label);
    if (!frame) continue;
    // When a command set is given, an entry whose number was too large to hold is left out,
    // although its facing is known.
    if (commands && (!c->number || !commands->contains(*c->number))) continue;
    auto w = window_inside(window, *frame);
    if (!w || order[static_cast<std::size_t>(c->facing)] || taken[static_cast<std::size_t>(*w)]) continue;
    order[static_cast<std::size_t>(c->facing)] = *w;
    taken[static_cast<std::size_t>(*w)] = true;
    ++anchors;
  }
  // A single anchor is dropped altogether, and the order comes from the fallback or stays 0, 1, 2,
  // 3. The fallback must hold each of 0 to 3 once; {0, 0, 1, 2} is ignored, since it would show
  // one group twice and lose another.
  if (anchors < 2) {
    std::array<int, 4> perm{0, 1, 2, 3};
    if (fallback && fallback->size() == 4) {
      std::vector<int> sorted = *fallback;
      std::sort(sorted.begin(), sorted.end());
      if (sorted == std::vector<int>{0, 1, 2, 3}) std::copy(fallback->begin(), fallback->end(), perm.begin());
    }
    return {window[static_cast<std::size_t>(perm[0])], window[static_cast<std::size_t>(perm[1])],
            window[static_cast<std::size_t>(perm[2])], window[static_cast<std::size_t>(perm[3])]};
  }
  // The copy keeps this step to facings named by the directory, so one filled in below is not used
  // to derive another.
  const std::array<std::optional<int>, 4> anchored = order;
  for (int f = 0; f < 4; ++f) {
    const auto& opposite = anchored[static_cast<std::size_t>(OPPOSITE[static_cast<std::size_t>(f)])];
    if (order[static_cast<std::size_t>(f)] || !opposite) continue;
    // Flipping the lowest bit pairs window groups 0 with 1 and 2 with 3: an opposite at 2 puts
    // this facing at 3, unless that group is taken.
    const int pair = *opposite ^ 1;
    if (taken[static_cast<std::size_t>(pair)]) continue;
    order[static_cast<std::size_t>(f)] = pair;
    taken[static_cast<std::size_t>(pair)] = true;
  }
  // Facings still open take the lowest free group. With four facings, four groups and no group
  // used twice, each facing ends with a value, which the dereference below relies on.
  for (int f = 0; f < 4; ++f) {
    if (order[static_cast<std::size_t>(f)]) continue;
    for (int w = 0; w < 4; ++w) {
      if (!taken[static_cast<std::size_t>(w)]) {
        order[static_cast<std::size_t>(f)] = w;
        taken[static_cast<std::size_t>(w)] = true;
        break;
      }
    }
  }
  Facings out;
  for (std::size_t f = 0; f < 4; ++f) out[f] = window[static_cast<std::size_t>(*order[f])];
  return out;
}

std::array<int, 4> facing_permutation(const Sheet& mda, const std::vector<Group>& groups) {
  const Facings ordered = facing_order(mda, groups);
  std::array<int, 4> out{};
  const std::size_t window = std::min<std::size_t>(groups.size(), 4);
  for (int i = 0; i < 4; ++i) {
    // The facing's own number stands when no group matches, so an empty list gives 0, 1, 2, 3.
    // Equal groups resolve to the first, so two groups give 0, 1, 1, 1.
    out[static_cast<std::size_t>(i)] = i;
    for (std::size_t w = 0; w < window; ++w) {
      if (groups[w] == ordered[static_cast<std::size_t>(i)]) {
        out[static_cast<std::size_t>(i)] = static_cast<int>(w);
        break;
      }
    }
  }
  return out;
}

std::optional<std::vector<Group>> walk_picks(std::optional<std::int64_t> file, const Sheet& mda,
                                             const std::optional<std::vector<Group>>& walk) {
  if (!walk || walk->empty() || !file) return walk;
  // The picks index all sprite groups of the sheet, not the entries of `walk`. A pick that is
  // missing or out of range leaves the walk's own group in place.
  const std::vector<Group> groups = label_groups(mda, true);
  std::vector<Group> out = *walk;
  const int last = std::min<int>(3, static_cast<int>(out.size()) - 1);
  for (int f = 0; f <= last; ++f) {
    auto pick = anim_bank(*file, "world_walk", f);
    if (pick && *pick >= 0 && *pick < static_cast<std::int64_t>(groups.size())) {
      out[static_cast<std::size_t>(f)] = groups[static_cast<std::size_t>(*pick)];
    }
  }
  return out;
}

const Sheet& sheet(assets::loader::AssetStore& assets, std::string_view rel) {
  // Casting the pointer gives null for an archive of another type, which lets the error name the
  // sheet instead of surfacing as a bad_cast.
  const auto* mda = dynamic_cast<const Sheet*>(&assets.archive(rel));
  if (mda == nullptr) throw core::DecodeError(std::string(rel) + " is not a sprite sheet");
  return *mda;
}

namespace testing {
void reset() {
  reset_table();
  // Without this, a folder listed in one test would still answer for the same path in the next.
  sheet_names().clear();
  anim_table() = AnimTable{};
}
}  // namespace testing

}  // namespace ks2::client::world::npc
