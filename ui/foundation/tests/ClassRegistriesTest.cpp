/*
 * Checks two registries that work on class references alone, so no component is ever created here.
 * TuiRegisteredClassList pairs a class with a registered one and answers for descendants by
 * climbing the inheritance chain. TuiRegisteredClasses keeps a list of classes with descriptions,
 * optionally sorted by name and optionally entered for streaming. The small hierarchy below
 * supplies the ancestry the look-ups depend on.
 */
#include <gtest/gtest.h>

#include "uiClassRegistries.h"

namespace {

// A small control hierarchy of our own, shaped like the class library's.
class TCtl : public TComponent {
  RTL_CLASS(TCtl, TComponent)
 public:
  using TComponent::TComponent;
};
class TWinCtl : public TCtl {
  RTL_CLASS(TWinCtl, TCtl)
 public:
  using TCtl::TCtl;
};
// Not registered in the look-up test, so the search must climb from here to TWinCtl.
class TBtn : public TWinCtl {
  RTL_CLASS(TBtn, TWinCtl)
 public:
  using TWinCtl::TWinCtl;
};
// A branch beside TWinCtl: its look-up must pass over the TWinCtl entry and settle on TCtl.
class TGraphicCtl : public TCtl {
  RTL_CLASS(TGraphicCtl, TCtl)
 public:
  using TCtl::TCtl;
};
// Stand-ins for the classes registered against them.
class THelperA : public TObject {
  RTL_CLASS(THelperA, TObject)
};
class THelperB : public TObject {
  RTL_CLASS(THelperB, TObject)
};

TEST(RegisteredClassList, LookUpFindsTheMostDerivedRegisteredAncestorInEitherOrder) {
  // With TWinCtl added first, TCtl must still be inserted in front of it.
  for (bool controlFirst : {true, false}) {
    TuiRegisteredClassList map;
    if (controlFirst) map.AddClassPair(TCtl::StaticClass(), THelperA::StaticClass());
    map.AddClassPair(TWinCtl::StaticClass(), THelperB::StaticClass());
    if (!controlFirst) map.AddClassPair(TCtl::StaticClass(), THelperA::StaticClass());

    ASSERT_EQ(map.GetCount(), 2);
    // The base class always sits before its descendant.
    EXPECT_EQ(map.GetItem(0)->ItemClass, TCtl::StaticClass());
    EXPECT_EQ(map.GetItem(1)->ItemClass, TWinCtl::StaticClass());
    // TCtl at index 0 is an ancestor of TBtn too, but the nearer TWinCtl wins.
    EXPECT_EQ(map.LookUp(TBtn::StaticClass()), THelperB::StaticClass());
    EXPECT_EQ(map.LookUp(TWinCtl::StaticClass()), THelperB::StaticClass());
    EXPECT_EQ(map.LookUp(TGraphicCtl::StaticClass()), THelperA::StaticClass());
    // The search goes up the hierarchy only, so ancestors of the registered classes find nothing.
    EXPECT_EQ(map.LookUp(TObject::StaticClass()), nullptr);
    EXPECT_EQ(map.LookUp(TComponent::StaticClass()), nullptr);
  }
}

TEST(RegisteredClassList, FindReportsTheFirstDescendantWhenNothingMatches) {
  TuiRegisteredClassList map;
  map.AddClassPair(TBtn::StaticClass(), THelperA::StaticClass());
  map.AddClassPair(TGraphicCtl::StaticClass(), THelperA::StaticClass());
  // The value 42 is a marker that shows whether Find wrote to index.
  Integer index = 42;
  EXPECT_FALSE(map.Find(TCtl::StaticClass(), index));
  // TCtl has no entry, but both entries descend from it. Index 0 is the first of them, the place
  // where TCtl would have to go to stay ahead of its descendants.
  EXPECT_EQ(index, 0);
  index = 42;
  EXPECT_FALSE(map.Find(THelperB::StaticClass(), index));
  // An unrelated class leaves index untouched, so callers cannot rely on it after every false
  // result.
  EXPECT_EQ(index, 42);
}

TEST(RegisteredClassList, RemoveClassPairRemovesEveryEqualPairOnly) {
  TuiRegisteredClassList map;
  map.AddClassPair(TCtl::StaticClass(), THelperA::StaticClass());
  map.AddClassPair(TCtl::StaticClass(), THelperB::StaticClass());
  // The same pair may be added twice. One removal then takes out both copies, 3 - 2 = 1, and keeps
  // the pair with the other helper.
  map.AddClassPair(TCtl::StaticClass(), THelperA::StaticClass());
  map.RemoveClassPair(TCtl::StaticClass(), THelperA::StaticClass());
  ASSERT_EQ(map.GetCount(), 1);
  EXPECT_EQ(map.GetItem(0)->RegisteredClass, THelperB::StaticClass());
  map.Clear();
  EXPECT_EQ(map.GetCount(), 0);
}

TEST(RegisteredClasses, SortsByDisplayNameWithoutHints) {
  TuiRegisteredClasses registry;
  // The part before the bar is the display name; the rest is a hint that does not take part in it.
  registry.Register(TWinCtl::StaticClass(), "TextEdit|Represents a single line text editor");
  registry.Register(TBtn::StaticClass(), "CheckBox|Represents a check box control that allows selecting an option");
  EXPECT_EQ(registry.GetDisplayName(0), "TextEdit");
  registry.SetSorted(true);
  EXPECT_EQ(registry.GetClass(0), TBtn::StaticClass());
  EXPECT_EQ(registry.GetDisplayName(0), "CheckBox");
  // Further registrations keep the order.
  registry.Register(TCtl::StaticClass(), "Button");
  EXPECT_EQ(registry.GetDisplayName(0), "Button");
  // The order is now Button, CheckBox, TextEdit, so the class registered first has moved to index
  // 2.
  EXPECT_EQ(registry.IndexOfClass(TWinCtl::StaticClass()), 2);
}

TEST(RegisteredClasses, DuplicateAndUnknownClassesAreIgnored) {
  TuiRegisteredClasses registry;
  registry.Register(TCtl::StaticClass(), "One");
  // The second registration is dropped and the first description stands.
  registry.Register(TCtl::StaticClass(), "Two");
  EXPECT_EQ(registry.GetCount(), 1);
  EXPECT_EQ(registry.GetDescription(0), "One");
  registry.Unregister(TBtn::StaticClass());
  EXPECT_EQ(registry.GetCount(), 1);
  registry.Unregister(TCtl::StaticClass());
  EXPECT_EQ(registry.GetCount(), 0);
  EXPECT_EQ(registry.IndexOfClass(TCtl::StaticClass()), -1);
}

TEST(RegisteredClasses, CanRegisterWithStreaming) {
  TuiRegisteredClasses registry(true);
  EXPECT_EQ(GetClass("TGraphicCtl"), nullptr);
  registry.Register(TGraphicCtl::StaticClass(), "Graphic");
  EXPECT_EQ(GetClass("TGraphicCtl"), TGraphicCtl::StaticClass());
  // The streaming registry is shared by the whole process. Left there, the class would break the
  // null check above if the test ran again.
  UnRegisterClass(TGraphicCtl::StaticClass());
}

}  // namespace
