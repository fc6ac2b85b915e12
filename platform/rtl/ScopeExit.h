#pragma once
// Runs a step when the scope ends, also when an exception leaves it: the
// "finally" of the class library's code. A step that raises while an
// exception is already on its way is dropped so that the first one wins.
#include <exception>
#include <utility>

template <typename F>
class TScopeExit {
 public:
  explicit TScopeExit(F Step) : FStep(std::move(Step)), FUncaught(std::uncaught_exceptions()) {}
  ~TScopeExit() noexcept(false) {
    if (!FActive) return;
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        FStep();
      } catch (...) {
        // The failure already on its way wins over this one.
      }
    } else {
      FStep();
    }
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  // The step will not run.
  void Dismiss() { FActive = false; }

 private:
  F FStep;
  int FUncaught;
  bool FActive = true;
};
