// The random source of the rules library. Every rule that rolls takes a `Source*` (nothing
// for the default) and draws through it; the default is a generator of the calling thread's
// own, so the rules may run on any thread without a lock. (core::shared_rng() stays the
// client's main-thread generator.)
//
// A source has two primitive draws, `random()` and `below(n)`; every other draw is built
// on them in a fixed order, so a seeded source repeats a roll exactly and the scripted fake
// answers the very draws the real source would be asked for:
//   choice(list)        one below(size)
//   randint(a, b)       one below(b - a + 1), then a + it; over the whole 64-bit range
//                       (b - a + 1 = 2^64), below(2) for the top bit, then below(2^63)
//   randrange(n)        one below(n)
//   uniform(a, b)       one random(), a + (b - a) * it
//   weighted(weights)   one random() (running totals, first total above u x sum)
//   sample(list, k)     k draws below(n), below(n - 1), ... (distinct positions, in order drawn)
//   shuffle(list)       below(n), below(n - 1), ..., below(2): position n-1 swaps with the
//                       first draw, n-2 with the second, and so on
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/random.h"
#include "core/seam.h"

namespace ks2::rules::rng {

class Source {
 public:
  virtual ~Source() = default;

  // A real drawn uniformly from [0, 1).
  virtual double random() = 0;
  // A whole number drawn uniformly from [0, n); `n` is at least 1.
  virtual std::uint64_t below(std::uint64_t n) = 0;

  // a + (b - a) * random().
  double uniform(double a, double b);
  // A whole number from `a` to `b`, both included. Throws core::ValueError when b < a.
  std::int64_t randint(std::int64_t a, std::int64_t b);
  // A whole number from 0 to n - 1. Throws core::ValueError when n < 1.
  std::int64_t randrange(std::int64_t n);
  // The position of one element of a list of `size`, each equally likely. Throws
  // core::ValueError for an empty list.
  std::size_t index(std::size_t size);
  // The position picked by weight: with the running totals of `weights`, the first whose
  // total exceeds u x (the sum), u = random(); the last when rounding leaves none. Throws
  // core::ValueError for no weights, a negative or non-finite weight, or a sum that is not
  // above zero (nothing can be picked).
  std::size_t weighted_index(std::span<const double> weights);
  // The draw the tables' weighted rows use: a negative weight counts as 0, and when no
  // weight is above 0 every position weighs 1 (an even draw). The same one random() as
  // weighted_index; throws core::ValueError for no weights or one that is not a number.
  std::size_t weighted_index_or_even(std::span<const double> weights);
  // `k` distinct positions of a list of `size`, in the order drawn. Throws core::ValueError
  // when k > size.
  std::vector<std::size_t> sample_indexes(std::size_t size, std::size_t k);

  template <class T>
  const T& choice(std::span<const T> items) {
    return items[index(items.size())];
  }
  template <class T>
  const T& choice(const std::vector<T>& items) {
    return items[index(items.size())];
  }
  template <class T>
  const T& weighted(const std::vector<T>& items, std::span<const double> weights) {
    if (weights.size() != items.size()) throw_mismatch();
    return items[weighted_index(weights)];
  }
  template <class T>
  std::vector<T> sample(std::span<const T> items, std::size_t k) {
    std::vector<T> out;
    out.reserve(k);
    for (std::size_t i : sample_indexes(items.size(), k)) out.push_back(items[i]);
    return out;
  }
  template <class T>
  std::vector<T> sample(const std::vector<T>& items, std::size_t k) {
    return sample(std::span<const T>(items), k);
  }
  // A uniform permutation of `items`, in place.
  template <class T>
  void shuffle(std::span<T> items) {
    for (std::size_t i = items.size(); i > 1; --i) {
      const auto j = static_cast<std::size_t>(below(i));
      using std::swap;
      swap(items[i - 1], items[j]);
    }
  }
  template <class T>
  void shuffle(std::vector<T>& items) {
    shuffle(std::span<T>(items));
  }

 private:
  [[noreturn]] static void throw_mismatch();
};

// A source over the PCG64 generator: seeded, a fixed seed repeats every roll.
class Pcg64Source final : public Source {
 public:
  explicit Pcg64Source(std::uint64_t seed) : gen_(seed) {}
  explicit Pcg64Source(core::Pcg64 gen) : gen_(gen) {}
  // Seeded from the operating system's secure random source.
  static Pcg64Source from_entropy() { return Pcg64Source(core::Pcg64::from_entropy()); }

  double random() override { return gen_.random(); }
  std::uint64_t below(std::uint64_t n) override;

 private:
  core::Pcg64 gen_;
};

// The calling thread's own generator, seeded from the operating system on its first use
// in that thread.
Source& thread_source();
// `rng`, or the calling thread's generator when it is null.
inline Source& or_default(Source* rng) {
  return rng ? *rng : thread_source();
}

// A fake for tests: answers each primitive draw with the next scripted value, a real for
// random() and a whole number for below(n), and keeps the list of draws asked for ("random()",
// "below(5)"). A draw of the wrong kind, a whole number not below n, a real outside [0, 1)
// or a draw past the end of the script throws std::logic_error naming the draw.
class Scripted final : public Source {
 public:
  using Value = std::variant<double, std::uint64_t>;
  Scripted(std::initializer_list<Value> script) : script_(script) {}
  explicit Scripted(std::vector<Value> script) : script_(std::move(script)) {}

  double random() override;
  std::uint64_t below(std::uint64_t n) override;

  // The draws asked for so far, in order.
  KS2_TEST_SEAM const std::vector<std::string>& calls() const { return calls_; }
  // How many scripted values are still unused.
  KS2_TEST_SEAM std::size_t left() const { return script_.size() - next_; }

 private:
  const Value& take(const std::string& call);

  std::vector<Value> script_;
  std::size_t next_ = 0;
  std::vector<std::string> calls_;
};

}  // namespace ks2::rules::rng
