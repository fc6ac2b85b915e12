#pragma once
// Waiting in a test for what another thread, process or timer does. The bound is generous: a
// busy machine may be slow by seconds, and a condition that holds ends the wait at once.
#include <chrono>
#include <functional>
#include <thread>

inline constexpr int GenerousWaitMs = 30000;

// Polls until the condition holds; false when it still does not after the bound.
inline bool WaitUntil(const std::function<bool()>& condition, int boundMs = GenerousWaitMs, int pollMs = 5) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return true;
}
