// The editors' start-up runs once around the whole test run.
#include <gtest/gtest.h>

#include "uiEditUnit.h"

namespace {
class TEditUnitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { InitializeEditUnit(); }
  void TearDown() override { FinalizeEditUnit(); }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TEditUnitEnvironment);
}  // namespace
