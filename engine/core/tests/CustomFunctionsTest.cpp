/*
 * Checks how an engine fills, searches and empties its table of custom functions through a loader
 * callback. Loader builds such a callback from a list of names; the tests run it through Activate
 * and Deactivate or hand one straight to TCustomFunctions. The callback writes entries from index
 * 0 and reports through count how many there are.
 */
#include <gtest/gtest.h>

#include "engine/core/DataEngine.h"

namespace {

TFunctionLoader Loader(std::vector<String> names, Integer* seenCapacity = nullptr) {
  return [names, seenCapacity](Word& count, TCustomFunctionEntries& entries, Integer capacity) {
    if (seenCapacity) *seenCapacity = capacity;
    count = 0;
    for (const String& name : names) {
      auto def = std::make_unique<TCustomFunctionDef>();
      def->Name = name;
      def->ResultType = 6;
      entries[count++] = std::move(def);
    }
  };
}

TEST(CustomFunctions, LoadedAtActivationFoundIgnoringCaseFreedAtDeactivation) {
  TDataEngine engine;
  Integer capacity = 0;
  engine.SetFunctionLoader(Loader({"UPPER", "Twice", "twice"}, &capacity));
  // SetFunctionLoader alone loads nothing: the lookup stays null until Activate runs the callback.
  EXPECT_EQ(engine.FindFunction("upper"), nullptr);
  engine.Activate("zdb.lck");
  EXPECT_EQ(capacity, 1023);
  EXPECT_EQ(engine.GetFunctions().GetCount(), 3);
  const TCustomFunctionDef* upper = engine.FindFunction("upper");
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->Name, "UPPER");
  EXPECT_EQ(engine.FindFunction("TWICE"), engine.GetFunctions().Items(1));  // first in table order
  EXPECT_EQ(engine.FindFunction("missing"), nullptr);
  engine.Deactivate();
  EXPECT_EQ(engine.GetFunctions().GetCount(), 0);
  EXPECT_EQ(engine.FindFunction("upper"), nullptr);
}

TEST(CustomFunctions, TableHoldsAtMost1023Entries) {
  TCustomFunctions table;
  table.Load([](Word& count, TCustomFunctionEntries& entries, Integer capacity) {
    for (Integer i = 0; i < capacity; ++i) {
      entries[size_t(i)] = std::make_unique<TCustomFunctionDef>();
      entries[size_t(i)]->Name = "F" + std::to_string(i);
    }
    // The count is cut to the 1023 slots, so F1022 is the last entry and Items(1023) is already
    // out of range.
    count = 5000;  // claims more than it may write
  });
  EXPECT_EQ(table.GetCount(), 1023);
  EXPECT_NE(table.Find("f1022"), nullptr);
  EXPECT_EQ(table.Items(1023), nullptr);
}

TEST(CustomFunctions, FailingLoaderLeavesEngineInactiveAndTableEmpty) {
  TDataEngine engine;
  engine.SetFunctionLoader([](Word& count, TCustomFunctionEntries& entries, Integer) {
    // An entry is in place and counted before the throw, so the empty table shows that a partial
    // load is dropped.
    entries[0] = std::make_unique<TCustomFunctionDef>();
    count = 1;
    throw Exception("No function result type for function 'X'");
  });
  EXPECT_THROW(engine.Activate("zdb.lck"), Exception);
  EXPECT_FALSE(engine.Active);
  EXPECT_EQ(engine.GetFunctions().GetCount(), 0);
}

}  // namespace
