#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/ActnList.h"
#include "platform/gui/ImageList.h"

namespace {

TEST(ActnListTest, ClientLinkHearsChangesAndLetsGoOfAFreedAction) {
  Integer calls = 0;
  bool lastDefaults = false;
  TActionClientLink link([&](TAction*, bool CheckDefaults) {
    ++calls;
    lastDefaults = CheckDefaults;
  });
  auto action = std::make_unique<TAction>(nullptr);
  link.SetAction(action.get(), true);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(lastDefaults);
  action->SetChecked(true);
  action->SetChecked(true);  // unchanged
  action->SetImageIndex(3);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(lastDefaults);
  action.reset();
  EXPECT_EQ(link.GetAction(), nullptr);

  auto other = std::make_unique<TAction>(nullptr);
  link.SetAction(other.get(), false);
  link.SetAction(nullptr, false);
  other->SetCaption("x");
  EXPECT_EQ(calls, 4);
}

TEST(ActnListTest, ListImagesAndActionsFreedInEitherOrder) {
  TImageList images(16, 16);
  auto list = std::make_unique<TActionList>(nullptr);
  auto first = std::make_unique<TAction>(nullptr);
  auto second = std::make_unique<TAction>(nullptr);
  list->Add(first.get());
  list->Add(second.get());
  EXPECT_EQ(first->GetActionList(), list.get());
  Integer changes = 0;
  first->OnChange = [&](TObject*) { ++changes; };
  list->SetImages(&images);
  EXPECT_EQ(changes, 1);
  first.reset();
  EXPECT_EQ(list->GetCount(), 1);
  list.reset();
  EXPECT_EQ(second->GetActionList(), nullptr);
}

}  // namespace
