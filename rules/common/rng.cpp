/*
 * Builds the derived draws on two virtual ones, which Pcg64Source answers from a generator and
 * Scripted from a prepared list. The number and order of primitive draws in each method are part
 * of its contract: changing them changes what a seed repeats and what a script has to hold.
 * Derived methods check their arguments before drawing, so a refused call leaves the source where
 * it was. Sources take no lock, so one source must not be shared between threads at the same time.
 */
#include "rules/common/rng.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/error.h"

namespace ks2::rules::rng {

double Source::uniform(double a, double b) {
  return a + (b - a) * random();
}

std::int64_t Source::randint(std::int64_t a, std::int64_t b) {
  if (b < a)
    throw core::ValueError("empty range for randint(" + std::to_string(a) + ", " + std::to_string(b) + ")");
  // Subtracted as unsigned because b - a can overflow a signed integer. For -3 to 4 the span is 7.
  const std::uint64_t span = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
  if (span == UINT64_MAX) {
    // 2^64 numbers do not fit one below(n): the top bit and the 63 below it are drawn apart.
    const std::uint64_t top = below(2) << 63;
    return static_cast<std::int64_t>(top | below(std::uint64_t{1} << 63));
  }
  // The unsigned sum wraps to the right number: for -3 to 4, a draw of 5 from below(8) gives 2.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + below(span + 1));
}

std::int64_t Source::randrange(std::int64_t n) {
  if (n < 1) throw core::ValueError("empty range for randrange(" + std::to_string(n) + ")");
  return static_cast<std::int64_t>(below(static_cast<std::uint64_t>(n)));
}

std::size_t Source::index(std::size_t size) {
  if (size == 0) throw core::ValueError("cannot choose from an empty list");
  return static_cast<std::size_t>(below(size));
}

std::size_t Source::weighted_index(std::span<const double> weights) {
  if (weights.empty()) throw core::ValueError("cannot choose from an empty list");
  double total = 0.0;
  for (double w : weights) {
    if (!std::isfinite(w) || w < 0.0) throw core::ValueError("a weight is negative or not a number");
    total += w;
  }
  // Finite weights can still add up to infinity, so the sum is checked as well.
  if (!(total > 0.0) || !std::isfinite(total))
    throw core::ValueError("the weights add up to nothing to choose by");
  const double target = random() * total;
  double running = 0.0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    running += weights[i];
    // Strictly above, so a weight of 0 is not picked even when the draw is 0. With weights 0, 2, 3
    // and a draw of 0.5 the target is 2.5 and the totals 0, 2, 5 give position 2.
    if (running > target) return i;
  }
  return weights.size() - 1;
}

std::size_t Source::weighted_index_or_even(std::span<const double> weights) {
  std::vector<double> clamped(weights.begin(), weights.end());
  bool any = false;
  for (double& w : clamped) {
    // Tested before the clamp, because std::max(0.0, NaN) gives 0.0 and would hide it.
    if (std::isnan(w)) throw core::ValueError("a weight is not a number");
    w = std::max(0.0, w);
    any = any || w > 0.0;
  }
  // Weights -1 and 0 become 1 and 1. An empty list stays empty, and weighted_index refuses it, as
  // it does an infinite weight.
  if (!any) clamped.assign(clamped.size(), 1.0);
  return weighted_index(clamped);
}

std::vector<std::size_t> Source::sample_indexes(std::size_t size, std::size_t k) {
  if (k > size)
    throw core::ValueError("sample larger than the list (" + std::to_string(k) + " of " +
                           std::to_string(size) + ")");
  std::vector<std::size_t> pool(size);
  for (std::size_t i = 0; i < size; ++i) pool[i] = i;
  std::vector<std::size_t> out;
  out.reserve(k);
  // Picks from a pool that shrinks by one each round. With size 4 and draws 1, 1, the first takes
  // position 1 and moves 3 into its place, so the second takes 3.
  for (std::size_t i = 0; i < k; ++i) {
    const auto j = static_cast<std::size_t>(below(size - i));
    out.push_back(pool[j]);
    pool[j] = pool[size - i - 1];  // the last unpicked position takes the picked one's place
  }
  return out;
}

void Source::throw_mismatch() {
  throw core::ValueError("the weights and the items differ in number");
}

std::uint64_t Pcg64Source::below(std::uint64_t n) {
  // Makes a zero bound an error before the generator is asked.
  if (n == 0) throw core::ValueError("below(0)");
  return gen_.below(n);
}

Source& thread_source() {
  thread_local Pcg64Source source = Pcg64Source::from_entropy();
  return source;
}

const Scripted::Value& Scripted::take(const std::string& call) {
  // Recorded before the checks, so the draw that fails is in calls() too and its number in the
  // message counts from 1.
  calls_.push_back(call);
  if (next_ >= script_.size())
    throw std::logic_error("scripted random source: draw " + std::to_string(calls_.size()) + " (" + call +
                           ") is past the end of the script");
  return script_[next_++];
}

double Scripted::random() {
  const Value& v = take("random()");
  const double* r = std::get_if<double>(&v);
  if (!r)
    throw std::logic_error("scripted random source: draw " + std::to_string(calls_.size()) +
                           " is random() but the script holds a whole number");
  // Written as a negation so that NaN is refused as well.
  if (!(*r >= 0.0 && *r < 1.0))
    throw std::logic_error("scripted random source: draw " + std::to_string(calls_.size()) +
                           " is outside [0, 1)");
  return *r;
}

std::uint64_t Scripted::below(std::uint64_t n) {
  const std::string call = "below(" + std::to_string(n) + ")";
  // The value is used up even when the checks below refuse it.
  const Value& v = take(call);
  const std::uint64_t* u = std::get_if<std::uint64_t>(&v);
  if (!u)
    throw std::logic_error("scripted random source: draw " + std::to_string(calls_.size()) + " is " + call +
                           " but the script holds a real");
  if (*u >= n)
    throw std::logic_error("scripted random source: draw " + std::to_string(calls_.size()) + " is " + call +
                           " but the script answers " + std::to_string(*u));
  return *u;
}

}  // namespace ks2::rules::rng
