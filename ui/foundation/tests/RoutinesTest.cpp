/*
 * Checks the small value helpers and the notify-event call with fixed inputs; each test stands
 * alone and needs no window.
 */
#include <gtest/gtest.h>

#include "uiRoutines.h"

namespace {

TEST(Routines, MidpointRoundsDown) {
  // Halves go towards minus infinity, not towards zero: -3 and 0 give -2, while -1 and 0 give -1.
  // The INT32_MAX pair guards against a sum that overflows 32 bits.
  struct Case {
    Integer A, B, Expected;
  } cases[] = {{-3, 0, -2}, {3, 0, 1}, {0, 0, 0}, {-1, 0, -1}, {-2, 0, -1}, {5, 6, 5}, {INT32_MAX, INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(MidpointOf(c.A, c.B), c.Expected) << c.A << " " << c.B;
}

TEST(Routines, SmallHelpers) {
  // Zero counts as positive, so the result is 1 or -1 here.
  EXPECT_EQ(SignOfFloat(0.0), 1);
  EXPECT_EQ(SignOfFloat(-0.5), -1);
  EXPECT_EQ(GetDisplayPart("TextEdit|A hint|more"), "TextEdit");
  EXPECT_EQ(GetDisplayPart("Plain"), "Plain");
  EXPECT_EQ(CharByteLength("ab", 2), 1);
  EXPECT_EQ(CharByteLength("ab", 3), 0);
  EXPECT_EQ(CharByteLength("ab", 0), 0);
  EXPECT_EQ(MakeSize(3, 4), (TSize{3, 4}));
  int x = 0;
  EXPECT_TRUE(SameMethod({&x, nullptr}, {&x, nullptr}));
  EXPECT_FALSE(SameMethod({&x, nullptr}, {&x, &x}));
  TPersistent p;
  EXPECT_EQ(GetPersistentOwner(&p), nullptr);
  EXPECT_EQ(GetPersistentOwner(nullptr), nullptr);
}

TEST(Routines, InvokeNotifyEventSkipsAnUnassignedEvent) {
  TObject sender;
  TObject* got = nullptr;
  InvokeNotifyEvent(&sender, TNotifyEvent());
  InvokeNotifyEvent(&sender, [&](TObject* s) { got = s; });
  EXPECT_EQ(got, &sender);
}

}  // namespace
