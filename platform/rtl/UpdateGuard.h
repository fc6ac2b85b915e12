#pragma once
// Brackets a batch of changes: BeginUpdate now, EndUpdate when the scope
// ends, also when an exception leaves it (then an EndUpdate that raises is
// dropped so that the first error wins, as with TScopeExit).
#include "platform/rtl/ScopeExit.h"

template <typename T>
class TUpdateGuard {
 public:
  explicit TUpdateGuard(T* Target) : FEnd(Begin(Target)) {}

 private:
  struct TEnd {
    T* Target;
    void operator()() const { Target->EndUpdate(); }
  };
  static TEnd Begin(T* Target) {
    Target->BeginUpdate();
    return TEnd{Target};
  }
  TScopeExit<TEnd> FEnd;
};
