#include <gtest/gtest.h>

#include "uiComponentNames.h"

namespace {

class TuiImageList : public TComponent {
 public:
  using TComponent::TComponent;
};

TComponent* Named(TComponent* Owner, const String& Name) {
  auto* c = new TComponent(Owner);
  c->SetName(Name);
  return c;
}

TEST(ComponentNames, NumbersFollowTheClassNameWithoutItsT) {
  TComponent form(nullptr);
  auto* item = new TuiImageList(&form);
  String name;
  CreateUniqueComponentName(&form, nullptr, item, name);
  EXPECT_EQ(name, "uiImageList1");
  Named(&form, "UIIMAGELIST1");  // compared without case
  CreateUniqueComponentName(&form, nullptr, item, name);
  EXPECT_EQ(name, "uiImageList2");
  // The item's own name does not count against it.
  item->SetName("uiImageList2");
  CreateUniqueComponentName(&form, nullptr, item, name);
  EXPECT_EQ(name, "uiImageList2");
}

TEST(ComponentNames, ABaseNameIsTriedBareFirst) {
  TComponent form(nullptr);
  auto* item = new TuiImageList(&form);
  String name;
  CreateUniqueComponentName(&form, nullptr, item, name, "Bar");
  EXPECT_EQ(name, "Bar");
  Named(&form, "Bar");
  CreateUniqueComponentName(&form, nullptr, item, name, "Bar");
  EXPECT_EQ(name, "Bar1");
}

TEST(ComponentNames, BuildComponentNameCases) {
  TComponent prefix(nullptr);
  prefix.SetName("Manager");
  struct Case {
    TComponent* Prefix;
    const char* ClassPrefix;
    Integer Number;
    const char* BaseName;
    const char* Expected;
  } cases[] = {
      {nullptr, "", 1, "", "uiImageList1"},
      {nullptr, "tui", 3, "", "ImageList3"},         // prefix compared without case
      {nullptr, "gx", 0, "", "uiImageList"},         // not its prefix: only the T goes
      {nullptr, "", 0, "my bar!", "mybar"},          // only letters, digits and _ stay
      {nullptr, "", 2, "1st", "uiImageList1st2"},    // a leading digit needs the class name
      {nullptr, "", 0, "\xE9\xE8", "uiImageList"},   // nothing left of it
      {&prefix, "", 1, "", "ManageruiImageList1"},
      {&prefix, "", 0, "Item_2", "ManagerItem_2"},
  };
  for (const Case& c : cases) {
    String name;
    BuildComponentName(c.Prefix, "TuiImageList", c.ClassPrefix, name, c.Number, c.BaseName);
    EXPECT_EQ(name, c.Expected) << c.BaseName << " / " << c.ClassPrefix;
  }
}

}  // namespace
