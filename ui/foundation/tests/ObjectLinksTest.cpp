/*
 * Exercises object links, which drop their target when it is cleared or freed, and a notifier that
 * reports freed components. Clearing a target sets Ref to null in its links, but each link lives
 * on until RemoveObjectLink. Links to different targets share one controller that exists only
 * while links do, so a test must remove its links for the next one to start from nullptr.
 */
#include <gtest/gtest.h>

#include "uiClasses.h"
#include "uiObjectLinks.h"

namespace {

TEST(ObjectLinks, NilIsNeverLinked) {
  EXPECT_EQ(AddObjectLink(nullptr), nullptr);
  RemoveObjectLink(nullptr);
  ClearObjectLinks(nullptr);
  EXPECT_EQ(GetObjectLinkController(), nullptr);
}

TEST(ObjectLinks, ClearingLeavesTheLinksAliveAndTheLastOneFreesTheController) {
  TObject a, b;
  TuiObjectLink* l1 = AddObjectLink(&a);
  TuiObjectLink* l2 = AddObjectLink(&a);
  TuiObjectLink* other = AddObjectLink(&b);
  ASSERT_NE(GetObjectLinkController(), nullptr);
  EXPECT_EQ(GetObjectLinkController()->Links.GetCount(), 3);

  ClearObjectLinks(&a);
  EXPECT_EQ(l1->Ref, nullptr);
  EXPECT_EQ(l2->Ref, nullptr);
  EXPECT_EQ(other->Ref, &b);
  EXPECT_EQ(GetObjectLinkController()->Links.GetCount(), 1);

  RemoveObjectLink(l1);
  RemoveObjectLink(other);
  // Only the cleared l2 is left; it no longer counts in Links but still keeps the controller
  // alive.
  EXPECT_NE(GetObjectLinkController(), nullptr);
  RemoveObjectLink(l2);
  EXPECT_EQ(GetObjectLinkController(), nullptr);
}

TEST(ObjectLinks, ALibraryComponentClearsItsLinksWhenFreed) {
  auto* component = new TuiComponent(nullptr);
  TuiObjectLink* link = AddObjectLink(component);
  EXPECT_EQ(link->Ref, component);
  FreeObject(component);
  EXPECT_EQ(link->Ref, nullptr);
  RemoveObjectLink(link);
  EXPECT_EQ(GetObjectLinkController(), nullptr);
}

TEST(FreeNotificator, ReportsFreedSendersUntilRemoved) {
  TComponent form(nullptr);
  TuiFreeNotificator notificator(nullptr);
  std::vector<TComponent*> freed;
  notificator.OnFreeNotification = [&](TComponent* c) { freed.push_back(c); };
  auto* watched = new TComponent(&form);
  auto* dropped = new TComponent(&form);
  notificator.AddSender(watched);
  notificator.AddSender(dropped);
  notificator.AddSender(nullptr);
  notificator.RemoveSender(dropped);
  delete watched;
  delete dropped;
  ASSERT_EQ(freed.size(), 1u);
  // Compares the address only, as the component itself is already gone.
  EXPECT_EQ(freed[0], watched);
}

}  // namespace
