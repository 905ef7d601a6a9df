// Pseudo-random numbers: the PCG64 generator (a 128-bit linear congruential state with
// the XSL-RR output) seeded through the usual seed-sequence spreading of a whole-number
// seed, so that a fixed seed gives the same stream on every machine and run, and the
// program's one shared generator for everything that only needs "a random number".
#pragma once

#include <cstdint>

namespace ks2::core {

class Pcg64 {
 public:
  // The stream of `seed`: the seed's 32-bit words (least significant first) are mixed
  // into a pool of four words, from which the state and the stream increment are drawn.
  explicit Pcg64(std::uint64_t seed);
  // A generator seeded from the operating system's secure random source.
  static Pcg64 from_entropy();

  // The next 64 random bits.
  std::uint64_t next_u64();
  // A real in [0, 1) made from the top 53 bits of one output.
  double random();
  // low + (high - low) * random().
  double uniform(double low, double high);
  // A whole number from 0 to n - 1, without bias, over the whole unsigned range; 0 when
  // `n` is 0 or 1.
  std::uint64_t below(std::uint64_t n);
  // A whole number from `low` to `high`, both included, without bias; `low` when
  // `high` is not above it.
  std::int64_t integers(std::int64_t low, std::int64_t high);

 private:
  unsigned __int128 state_ = 0;
  unsigned __int128 inc_ = 0;
};

// The program's shared generator, seeded once from the operating system on first use.
// For the main thread only: it takes no lock.
Pcg64& shared_rng();

}  // namespace ks2::core
