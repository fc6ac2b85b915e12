#pragma once
// Runs a step when the scope ends, also when an exception leaves it: the
// "finally" of the class library's code. A step that raises while an
// exception is already on its way is dropped so that the first one wins.
#include <exception>
#include <utility>

template <typename F>
class TScopeExit {
 public:
  explicit TScopeExit(F Step) : FStep(std::move(Step)) {}
  ~TScopeExit() noexcept(false) {
    if (!FActive) return;
    // Asked only when the step fails: the count lives in thread-local storage, and guards sit in
    // the engine's innermost paths.
    try {
      FStep();
    } catch (...) {
      if (std::uncaught_exceptions() > 0) return;
      throw;
    }
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  // The step will not run.
  void Dismiss() { FActive = false; }

 private:
  F FStep;
  bool FActive = true;
};
