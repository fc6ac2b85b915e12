// The editors' and the toolkit's start-up run once around the whole test run.
#include <gtest/gtest.h>

#include "gxBarPainters.h"
#include "gxBarToolkit.h"
#include "uiEditUnit.h"

namespace {
class TBarsUnitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitializeEditUnit();
    InitializeBarToolkit();
    RegisterBarPainters();
  }
  void TearDown() override {
    FinalizeBarToolkit();
    FinalizeEditUnit();
  }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TBarsUnitEnvironment);
}  // namespace
