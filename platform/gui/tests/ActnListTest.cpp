/*
 * Tests how actions pass their changes on to the links, lists and handlers attached to them.
 * Changes are made on a TAction, and counters or recorded strings on the receiving side show how
 * often and when news arrived. Several objects are freed on purpose while others still refer to
 * them, and the survivors must then report a null action or list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ActnList.h"
#include "ImageList.h"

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
  // With the call from SetAction the count goes 1, 2 for the first SetChecked, still 2 for the
  // repeat, 3 for the image index.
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
  // Set after Add, so joining the list is not counted and the single change comes from SetImages.
  first->OnChange = [&](TObject*) { ++changes; };
  list->SetImages(&images);
  EXPECT_EQ(changes, 1);
  first.reset();
  EXPECT_EQ(list->GetCount(), 1);
  list.reset();
  EXPECT_EQ(second->GetActionList(), nullptr);
}

}  // namespace

namespace {

// Follows the caption while its own still equals the action's.
class TCaptionLink : public TActionLink {
 public:
  using TActionLink::TActionLink;
  // The base is asked first because CustomAction() has nothing to give while no action is set.
  bool IsCaptionLinked() override { return TActionLink::IsCaptionLinked() && Caption == CustomAction()->GetCaption(); }
  void SetCaption(const String& Value) override {
    Told.push_back(CustomAction()->GetCaption() + ">" + Value);
    // This works because the action still holds its old caption here. Going from "A" to "B",
    // Caption "A" equals the action's "A" and becomes "B"; if the action had changed first, the
    // link would look broken and stop following.
    if (IsCaptionLinked()) Caption = Value;
  }
  String Caption;
  std::vector<String> Told;
};

// Both handlers have the same type, so telling them apart takes the function's address and not
// just its type.
void PlainHandler(TObject*) {}
void OtherHandler(TObject*) {}

TEST(ActnListTest, ActionLinksHearEachChangeBeforeTheActionTakesIt) {
  auto action = std::make_unique<TAction>(nullptr);
  TCaptionLink link(nullptr);
  EXPECT_FALSE(link.IsCaptionLinked());
  EXPECT_FALSE(link.Execute());
  link.SetAction(action.get());
  action->SetCaption("A");
  EXPECT_EQ(link.Told, (std::vector<String>{">A"}));
  EXPECT_EQ(link.Caption, "A");  // both were empty: it followed
  action->SetCaption("B");
  EXPECT_EQ(link.Caption, "B");
  link.Caption = "Mine";
  action->SetCaption("C");
  EXPECT_EQ(link.Caption, "Mine");
  action->SetHelpContext(5);
  action->SetVisible(false);
  EXPECT_EQ(action->GetHelpContext(), 5);
  EXPECT_FALSE(action->GetVisible());

  Integer runs = 0;
  action->SetOnExecute([&](TObject*) { ++runs; });
  EXPECT_TRUE(link.Execute());
  EXPECT_EQ(runs, 1);
  action.reset();
  EXPECT_EQ(link.GetAction(), nullptr);

  // The hint event may change or refuse the hint.
  TAction hinted(nullptr);
  hinted.OnHint = [](String& Hint, bool& CanShow) {
    Hint += "!";
    CanShow = Hint != "no!";
  };
  String hint = "yes";
  EXPECT_TRUE(hinted.DoHint(hint));
  EXPECT_EQ(hint, "yes!");
  hint = "no";
  EXPECT_FALSE(hinted.DoHint(hint));
}

TEST(ActnListTest, SameEventCode) {
  auto lambda = [](TObject*) {};
  Integer data = 0;
  auto first = [&data](TObject*) { ++data; };
  auto copy = first;
  EXPECT_TRUE(SameEventCode(nullptr, nullptr));
  EXPECT_FALSE(SameEventCode(lambda, nullptr));
  EXPECT_TRUE(SameEventCode(first, copy));
  EXPECT_FALSE(SameEventCode(first, lambda));
  EXPECT_TRUE(SameEventCode(PlainHandler, PlainHandler));
  EXPECT_FALSE(SameEventCode(PlainHandler, OtherHandler));
}

}  // namespace
