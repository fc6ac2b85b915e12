// The scope guard's step: run on every way out, its failure reported unless another is on its way.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/rtl/ScopeExit.h"

namespace {

std::string CaughtFrom(void (*body)()) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "none";
}

TEST(ScopeExit, TheStepRunsOnEveryWayOutAndTheFirstFailureWins) {
  static int runs;
  struct TCase {
    const char* Name;
    void (*Body)();
    int Runs;
    const char* Caught;
  };
  const TCase cases[] = {
      {"normal end", [] { TScopeExit g([] { ++runs; }); }, 1, "none"},
      {"dismissed", [] {
         TScopeExit g([] { ++runs; });
         g.Dismiss();
       },
       0, "none"},
      {"body fails", [] {
         TScopeExit g([] { ++runs; });
         throw std::runtime_error("body");
       },
       1, "body"},
      {"step fails", [] {
         TScopeExit g([] {
           ++runs;
           throw std::runtime_error("step");
         });
       },
       1, "step"},
      {"both fail", [] {
         TScopeExit g([] {
           ++runs;
           throw std::runtime_error("step");
         });
         throw std::runtime_error("body");
       },
       1, "body"},
      // An inner guard failing inside an outer one's step, while the body's failure unwinds.
      {"nested", [] {
         TScopeExit outer([] {
           {
             TScopeExit inner([] { throw std::runtime_error("inner"); });
           }
           ++runs;
         });
         throw std::runtime_error("body");
       },
       1, "body"},
  };
  for (const TCase& c : cases) {
    runs = 0;
    EXPECT_EQ(CaughtFrom(c.Body), c.Caught) << c.Name;
    EXPECT_EQ(runs, c.Runs) << c.Name;
  }
}

// Inside a handler the caught failure is no longer on its way: a failing step is reported.
TEST(ScopeExit, AStepFailingInsideAHandlerIsReported) {
  const std::string caught = CaughtFrom([] {
    try {
      throw std::runtime_error("handled");
    } catch (const std::exception&) {
      TScopeExit g([] { throw std::runtime_error("step"); });
    }
  });
  EXPECT_EQ(caught, "step");
}

}  // namespace
