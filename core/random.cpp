/*
 * Turns a whole-number seed into a PCG64 stream and draws integers and reals from it. The
 * constructor splits the seed into 32-bit words, pool_of mixes them into four, and state_words
 * spreads those into the 256 bits behind the state and the increment. All random values come from
 * next_u64, which advances the state, so the calls made before a draw decide what it returns.
 * Changing a constant or the order of the mixing steps changes the streams that seeds give.
 */
#include "core/random.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/crypto.h"

namespace ks2::core {

namespace {

using u128 = unsigned __int128;

// The seed sequence's hashing constants.
constexpr std::uint32_t INIT_A = 0x43b0d7e5u;
constexpr std::uint32_t MULT_A = 0x931e8875u;
constexpr std::uint32_t INIT_B = 0x8b51f9ddu;
constexpr std::uint32_t MULT_B = 0x58f38dedu;
constexpr std::uint32_t MIX_MULT_L = 0xca01f9ddu;
constexpr std::uint32_t MIX_MULT_R = 0x4973f715u;
constexpr int XSHIFT = 16;
constexpr std::size_t POOL_SIZE = 4;

constexpr u128 MULTIPLIER = (u128{2549297995355413924ull} << 64) | u128{4865540595714422341ull};

// The caller's hash_const moves on with each call, so equal words hash differently by position and
// the order of calls matters.
std::uint32_t hashmix(std::uint32_t value, std::uint32_t& hash_const) {
  value ^= hash_const;
  hash_const *= MULT_A;
  value *= hash_const;
  value ^= value >> XSHIFT;
  return value;
}

std::uint32_t mix(std::uint32_t x, std::uint32_t y) {
  std::uint32_t result = MIX_MULT_L * x - MIX_MULT_R * y;
  result ^= result >> XSHIFT;
  return result;
}

// The pool of a seed given as 32-bit words.
std::array<std::uint32_t, POOL_SIZE> pool_of(const std::vector<std::uint32_t>& entropy) {
  std::array<std::uint32_t, POOL_SIZE> pool{};
  std::uint32_t hash_const = INIT_A;
  for (std::size_t i = 0; i < POOL_SIZE; ++i)
    pool[i] = hashmix(i < entropy.size() ? entropy[i] : 0u, hash_const);
  for (std::size_t src = 0; src < POOL_SIZE; ++src) {
    for (std::size_t dst = 0; dst < POOL_SIZE; ++dst) {
      if (src != dst) pool[dst] = mix(pool[dst], hashmix(pool[src], hash_const));
    }
  }
  for (std::size_t src = POOL_SIZE; src < entropy.size(); ++src) {
    for (std::size_t dst = 0; dst < POOL_SIZE; ++dst)
      pool[dst] = mix(pool[dst], hashmix(entropy[src], hash_const));
  }
  return pool;
}

// `n` 64-bit words drawn from the pool (each the little-endian pair of two 32-bit words).
std::vector<std::uint64_t> state_words(const std::array<std::uint32_t, POOL_SIZE>& pool, std::size_t n) {
  std::vector<std::uint32_t> words(n * 2);
  std::uint32_t hash_const = INIT_B;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::uint32_t v = pool[i % POOL_SIZE];
    v ^= hash_const;
    hash_const *= MULT_B;
    v *= hash_const;
    v ^= v >> XSHIFT;
    words[i] = v;
  }
  std::vector<std::uint64_t> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = std::uint64_t{words[2 * i]} | (std::uint64_t{words[2 * i + 1]} << 32);
  return out;
}

}  // namespace

Pcg64::Pcg64(std::uint64_t seed) {
  std::vector<std::uint32_t> entropy;
  // The low word goes first: a seed of 2^32 + 5 gives the words 5 and 1, and seed 0 still gives
  // one word.
  do {
    entropy.push_back(static_cast<std::uint32_t>(seed));
    seed >>= 32;
  } while (seed != 0);
  const std::vector<std::uint64_t> v = state_words(pool_of(entropy), 4);
  const u128 initstate = (u128{v[0]} << 64) | v[1];
  const u128 initseq = (u128{v[2]} << 64) | v[3];
  state_ = 0;
  // The increment must be odd for the state to run through all 2^128 values before it repeats.
  inc_ = (initseq << 1u) | 1u;
  state_ = state_ * MULTIPLIER + inc_;
  state_ += initstate;
  state_ = state_ * MULTIPLIER + inc_;
}

Pcg64 Pcg64::from_entropy() {
  const std::string bytes = crypto::random_bytes(8);
  std::uint64_t seed = 0;
  std::memcpy(&seed, bytes.data(), sizeof seed);
  return Pcg64(seed);
}

std::uint64_t Pcg64::next_u64() {
  state_ = state_ * MULTIPLIER + inc_;
  const std::uint64_t folded = static_cast<std::uint64_t>(state_ >> 64) ^ static_cast<std::uint64_t>(state_);
  const unsigned rot = static_cast<unsigned>(state_ >> 122);
  // The mask turns a left shift of 64, undefined when rot is 0, into a shift of 0.
  return (folded >> rot) | (folded << ((64u - rot) & 63u));
}

double Pcg64::random() {
  return static_cast<double>(next_u64() >> 11) * (1.0 / 9007199254740992.0);
}

double Pcg64::uniform(double low, double high) {
  return low + (high - low) * random();
}

std::uint64_t Pcg64::below(std::uint64_t n) {
  if (n <= 1) return 0;
  // Multiply-and-shift with rejection of the short tail (Lemire).
  const std::uint64_t threshold = (0 - n) % n;
  // The threshold is 2^64 mod n, as 0 - n wraps to 2^64 - n. For n = 10 it is 6: draws whose low
  // half is under 6 are repeated, which leaves each result equally many draws.
  for (;;) {
    const u128 m = u128{next_u64()} * n;
    if (static_cast<std::uint64_t>(m) >= threshold) return static_cast<std::uint64_t>(m >> 64);
  }
}

std::int64_t Pcg64::integers(std::int64_t low, std::int64_t high) {
  if (high <= low) return low;
  // Unsigned arithmetic keeps a wide range from overflowing: -3 to 3 gives a span of 6, and
  // below(7) is added to the wrapped low.
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
  // Over the full range span + 1 would wrap to 0 and below would return only 0, so the raw draw is
  // used.
  if (span == UINT64_MAX) return static_cast<std::int64_t>(next_u64());
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + below(span + 1));
}

Pcg64& shared_rng() {
  static Pcg64 rng = Pcg64::from_entropy();
  return rng;
}

}  // namespace ks2::core
