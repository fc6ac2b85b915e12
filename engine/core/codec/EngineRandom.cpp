/*
 * Draws pseudo-random numbers from one Mersenne Twister shared by the whole process, holding a
 * mutex around each draw and reseed. Until Randomize is called, the generator runs from a constant
 * seed and repeats its sequence in each run.
 */
#include "engine/core/codec/EngineRandom.h"

#include <chrono>
#include <mutex>
#include <random>

namespace detail {
namespace {

std::mutex& RandomLock() {
  static std::mutex lock;
  return lock;
}

std::mt19937& Generator() {
  static std::mt19937 generator(0x5EED5EEDu);
  return generator;
}

}  // namespace
}  // namespace detail

void Randomize() {
  const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::lock_guard<std::mutex> lock(detail::RandomLock());
  // The tick count is split so that its upper half feeds the seed too.
  std::seed_seq seed{static_cast<unsigned>(ticks), static_cast<unsigned>(static_cast<unsigned long long>(ticks) >> 32)};
  detail::Generator().seed(seed);
}

Integer Random(Integer range) {
  if (range <= 0) return 0;
  std::lock_guard<std::mutex> lock(detail::RandomLock());
  return std::uniform_int_distribution<Integer>(0, range - 1)(detail::Generator());
}

double Random() {
  std::lock_guard<std::mutex> lock(detail::RandomLock());
  return std::uniform_real_distribution<double>(0.0, 1.0)(detail::Generator());
}
