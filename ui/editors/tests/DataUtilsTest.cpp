/*
 * Checks the read-only switch of a data binding, the neutral answers of the custom binding, and
 * their callbacks. ChangeReadOnly compares with the current value first, so the state callback
 * runs only on a real change, and the modify queries follow the flag at once.
 */
#include "uiDataUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(UiDataBinding, ReadOnlyChangeFiresOnceAndBlocksModifying) {
  TComponent owner(nullptr);
  TuiDataBinding binding(&owner, &owner);
  EXPECT_EQ(binding.GetOwner(), &owner);
  EXPECT_EQ(binding.GetBoundComponent(), &owner);
  EXPECT_TRUE(binding.CanModify());
  EXPECT_TRUE(binding.CanModifyData());
  EXPECT_FALSE(binding.IsReadOnlyData());

  Integer states = 0;
  binding.OnStateChanged = [&] { ++states; };
  binding.ChangeReadOnly(true);
  EXPECT_EQ(states, 1);
  EXPECT_FALSE(binding.CanModify());
  EXPECT_FALSE(binding.CanModifyData());
  EXPECT_TRUE(binding.IsReadOnlyData());
  binding.ChangeReadOnly(true);
  EXPECT_EQ(states, 1) << "the same value again fires nothing";
  binding.ChangeReadOnly(false);
  EXPECT_EQ(states, 2);
}

TEST(UiDataBinding, NeutralAnswersAndNotifications) {
  // A binding with neither owner nor component still answers every query: it has no data, is not
  // editing, has an empty stored value, and yet allows posting.
  TuiCustomDataBinding binding(nullptr, nullptr);
  // Nothing assigned: the notifications do nothing.
  binding.NotifyDataChanged();
  binding.NotifyStateChanged();
  binding.NotifyUpdateData();
  EXPECT_FALSE(binding.ExecuteBoundAction(nullptr));
  EXPECT_FALSE(binding.UpdateBoundAction(nullptr));
  EXPECT_FALSE(binding.IsDataAvailable());
  EXPECT_FALSE(binding.IsEditing());
  EXPECT_TRUE(binding.CanPostEditValue());
  EXPECT_TRUE(binding.GetStoredValue(0, false).IsEmpty());

  Integer data = 0, updates = 0;
  binding.OnDataChanged = [&] { ++data; };
  binding.OnUpdateData = [&] { ++updates; };
  // Each notification reaches its own callback only, so both counters end at 1.
  binding.NotifyDataChanged();
  binding.NotifyUpdateData();
  EXPECT_EQ(data, 1);
  EXPECT_EQ(updates, 1);
}

}  // namespace
