/*
 * Checks keyboard navigation in the bars: unique key tips, the next object by arrow or Tab, and
 * the controller that turns Alt, letters, Escape and arrows into a selection and shown tips. TTree
 * builds nodes with fixed rectangles and keeps them alive; TKeyTipTree adds a recording manager,
 * execute hooks and a beep hook. The controller keeps its state between calls, so TKeyTipTree
 * resets it at both ends of its life.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxBarAccessibilityBase.h"
#include "gxBarNavigation.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/KeyTipTestSupport.h"

using namespace bars_test;

namespace {

// A tree of navigation objects with fixed screen rectangles.
struct TTree {
  // Declared before Keep, so it is constructed before the nodes and destroyed after them.
  TBarUnitUser Unit;
  std::vector<TgxBarHelperRef> Keep;
  // Returns a raw pointer for wiring and checks; the reference in Keep is what keeps the node
  // alive. A null Parent makes a root.
  TTestNode* Node(TTestNode* Parent, TRect R, const String& Tip = String(), bool Selectable = true) {
    auto* n = new TTestNode(Parent, R, Tip, Selectable);
    Keep.emplace_back(n);
    return n;
  }
  static TgxBarNavigationController* C() { return NavigationController(); }
};

std::vector<String> Tips(const TgxBarKeyTipList& List) {
  std::vector<String> r;
  for (const auto& d : List) r.push_back(d->GetInfo().KeyTip);
  return r;
}

TgxBarKeyTipList ListOf(const std::vector<String>& Texts) {
  TgxBarKeyTipList list;
  for (const String& t : Texts) {
    TgxBarKeyTipInfo info;
    info.KeyTip = t;
    list.emplace_back(new TgxBarKeyTipData(info));
  }
  return list;
}

// A tip that equals another, or is the start of a longer one, gets a position appended, since
// typing it could not tell the two apart. A lone F beside FX becomes F1, while FX stays. Twelve
// equal tips get two digits, because A1 would be the start of A10 and A01 is not.
TEST(BarKeyTips, MakeUniqueAppendsPositionsAndMarksPrefixes) {
  struct Case {
    std::vector<String> In, Out;
  } cases[] = {
      {{"F", "F", "FX"}, {"F1", "F2", "FX"}},
      {{"F", "FX"}, {"F1", "FX"}},
      {{"A", "B"}, {"A", "B"}},
      {std::vector<String>(12, "A"),
       {"A01", "A02", "A03", "A04", "A05", "A06", "A07", "A08", "A09", "A10", "A11", "A12"}},
  };
  for (const Case& c : cases) {
    TgxBarKeyTipList list = ListOf(c.In);
    MakeKeyTipsUnique(list);
    EXPECT_EQ(Tips(list), c.Out);
  }
}

TEST(BarKeyTips, TextIsCutToThreeAndFallsBackToTheDefault) {
  TTree t;
  TTestNode* root = t.Node(nullptr, TRect{0, 0, 100, 20}, String(), false);
  TTestNode* four = t.Node(root, TRect{0, 0, 10, 20}, "ABCD");
  TTestNode* empty = t.Node(root, TRect{10, 0, 20, 20}, String());
  empty->DefaultTip = "Q";
  EXPECT_EQ(four->GetKeyTipText(), "ABC");
  EXPECT_EQ(empty->GetKeyTipText(), "Q");
}

// The walk goes through the unselectable group to A, skips the hidden branch with B, and stops at
// the selectable button, so D is missing.
TEST(BarKeyTips, InvisibleObjectsAndChildrenOfSelectablesGiveNone) {
  TTree t;
  TTestNode* root = t.Node(nullptr, TRect{0, 0, 300, 20}, String(), false);
  TTestNode* group = t.Node(root, TRect{0, 0, 100, 20}, String(), false);
  t.Node(group, TRect{0, 0, 50, 20}, "A");
  TTestNode* hidden = t.Node(root, TRect{100, 0, 200, 20}, String(), false);
  hidden->Visible = false;
  t.Node(hidden, TRect{100, 0, 150, 20}, "B");
  TTestNode* button = t.Node(root, TRect{200, 0, 300, 20}, "C");
  t.Node(button, TRect{200, 0, 250, 20}, "D");
  TgxBarKeyTipList list;
  root->FillKeyTipsData(list);
  EXPECT_EQ(Tips(list), (std::vector<String>{"A", "C"}));
  list.clear();
  hidden->CollectKeyTipsData(list);
  EXPECT_TRUE(list.empty());
}

// Directions are 0 left, 1 up, 2 right and 3 down. Three objects share rows 0 to 20, so right from
// c comes round to a, and left from a to c. Up and down link a with the object at rows 40 to 60
// and give null past either end.
TEST(BarNavigationObjects, DirectionalSearchWrapsInTheBandOnly) {
  TTree t;
  TTestNode* root = t.Node(nullptr, TRect{0, 0, 300, 100}, String(), false);
  TTestNode* a = t.Node(root, TRect{0, 0, 50, 20});
  t.Node(root, TRect{60, 0, 110, 20});
  TTestNode* c = t.Node(root, TRect{120, 0, 170, 20});
  TTestNode* below = t.Node(root, TRect{0, 40, 50, 60});
  EXPECT_EQ(c->GetNextObject(2), a);
  EXPECT_EQ(a->GetNextObject(0), c);
  EXPECT_EQ(a->GetNextObject(1), nullptr);
  EXPECT_EQ(below->GetNextObject(3), nullptr);
  EXPECT_EQ(below->GetNextObject(1), a);
  EXPECT_EQ(a->GetNextObject(3), below);
}

// The candidate ends at row 20 and r begins at row 30, so it counts as up and not as down. The
// later pair overlaps in rows, but equal left and right edges rule out both sideways directions.
TEST(BarNavigationObjects, SameLeftAndRightQualifiesOnlyUpAndDown) {
  TTree t;
  TTestNode* above = t.Node(nullptr, TRect{10, 0, 60, 20});
  const TRect r{10, 30, 60, 50};
  EXPECT_TRUE(TgxBarAccessibilityHelper::IsCandidateInDirection(above, r, 1));
  EXPECT_FALSE(TgxBarAccessibilityHelper::IsCandidateInDirection(above, r, 3));
  // Overlapping rows, same columns: never left or right.
  TTestNode* same = t.Node(nullptr, TRect{10, 25, 60, 45});
  EXPECT_FALSE(TgxBarAccessibilityHelper::IsCandidateInDirection(same, r, 0));
  EXPECT_FALSE(TgxBarAccessibilityHelper::IsCandidateInDirection(same, r, 2));
  TTestNode* unselectable = t.Node(nullptr, TRect{10, 0, 60, 20}, String(), false);
  EXPECT_FALSE(TgxBarAccessibilityHelper::IsCandidateInDirection(unselectable, r, 1));
}

// Tab follows tree order and enters the unselectable group: first, middle, last. The unselectable
// object at the end is passed over, and the walk starts again at first; Shift runs backwards.
TEST(BarNavigationObjects, TabWalkWrapsAtTheParentlessRoot) {
  TTree t;
  TTestNode* root = t.Node(nullptr, TRect{0, 0, 300, 20}, String(), false);
  TTestNode* first = t.Node(root, TRect{0, 0, 50, 20});
  TTestNode* group = t.Node(root, TRect{50, 0, 200, 20}, String(), false);
  TTestNode* middle = t.Node(group, TRect{50, 0, 100, 20});
  TTestNode* last = t.Node(group, TRect{100, 0, 150, 20});
  t.Node(root, TRect{200, 0, 250, 20}, String(), false);
  EXPECT_EQ(first->GetNextTabObject(TShiftState{}), middle);
  EXPECT_EQ(last->GetNextTabObject(TShiftState{}), first);
  EXPECT_EQ(first->GetNextTabObject(TShiftState{ssShift}), last);
  EXPECT_EQ(middle->GetNextTabObject(TShiftState{ssShift}), first);
  EXPECT_EQ(root->GetFirstSelectable(), first);
}

// The qualified calls bypass any override in TTestNode and run the base versions, which raise.
TEST(BarNavigationObjects, UndefinedManagerAndDefaultObjectRaiseEmpty) {
  TTree t;
  TTestNode* n = t.Node(nullptr, TRect{});
  try {
    n->TgxBarAccessibilityHelper::GetOwningManager();
    FAIL();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "");
  }
  EXPECT_THROW(n->TgxBarAccessibilityHelper::GetDefaultObject(), EgxException);
}

// ---------------------------------------------------------------- controller

// A root whose helper answers the test manager, with key tips F, FX and G,
// and a nested container N whose own tips are N1 and N2.
struct TKeyTipTree : TTree {
  TTestKeyTipManager Manager;
  TTestNode* Root;
  TTestNode* F;
  TTestNode* FX;
  TTestNode* G;
  TTestNode* N;
  std::vector<String> Ran;
  std::vector<UINT> Beeps;

  // F, FX and G log their original text, so Ran holds F even where the shown tip is F1. N runs by
  // opening its own level, where the two P children appear as P1 and P2; they stay out of the
  // root's tips.
  TKeyTipTree() {
    Root = Node(nullptr, TRect{0, 0, 400, 20}, String(), false);
    Root->KeyTipManager = &Manager;
    F = Node(Root, TRect{0, 0, 50, 20}, "F");
    FX = Node(Root, TRect{50, 0, 100, 20}, "FX");
    G = Node(Root, TRect{100, 0, 150, 20}, "G");
    N = Node(Root, TRect{150, 0, 200, 20}, "N");
    N->Container = true;
    Node(N, TRect{150, 0, 175, 20}, "P");
    Node(N, TRect{175, 0, 200, 20}, "P");
    Root->DefaultObject = F;
    for (TTestNode* n : {F, FX, G}) n->OnExecute = [this, n] { Ran.push_back(n->ExplicitTip); };
    N->OnExecute = [this] { C()->ShowKeyTips(N, String()); };
    SetBeepHook([this](UINT Type) { Beeps.push_back(Type); });
    // The pending Alt lives outside this tree, so one left by an earlier test has to be dropped.
    SetPendingMenuKey(false);
  }
  // The body runs before the members are destroyed, so the controller lets go of Root and Manager
  // while they still exist. The beep hook captures this and would otherwise write into a dead
  // Beeps.
  ~TKeyTipTree() {
    C()->LeaveKeyboardMode();
    SetBeepHook(nullptr);
  }
};

// Starting again with the root already being waited for is accepted, but a different object raises
// while the wait runs. Ending with false stops the wait without opening key tips.
TEST(BarNavigationController, DelayChecksItsRoot) {
  TKeyTipTree t;
  TgxBarNavigationController* c = TTree::C();
  try {
    c->BeginKeyTipDelay(nullptr);
    FAIL();
  } catch (const EgxException& e) {
    EXPECT_STREQ(e.what(), "");
  }
  c->BeginKeyTipDelay(t.Root);
  EXPECT_TRUE(c->IsKeyTipDelayRunning());
  c->BeginKeyTipDelay(t.Root);
  EXPECT_THROW(c->BeginKeyTipDelay(t.F), EgxException);
  c->EndKeyTipDelay(false);
  EXPECT_FALSE(c->IsKeyTipDelayRunning());
  EXPECT_FALSE(c->HasKeyTipContainer());
}

TEST(BarNavigationController, AltHeldShowsKeyTipsBeforeRelease) {
  TKeyTipTree t;
  TgxBarNavigationController* c = TTree::C();
  EXPECT_TRUE(NavigationMenuKeyDown(nullptr, t.Root, VK_MENU, TShiftState{ssAlt}));
  EXPECT_TRUE(c->IsKeyTipDelayRunning());
  EXPECT_TRUE(t.Manager.Shown().empty());
  // Called directly in place of the timer, so the test never sleeps.
  c->KeyTipDelayElapsed();
  EXPECT_EQ(t.Manager.Shown(), (std::vector<String>{"F1", "FX", "G", "N"}));
  EXPECT_EQ(t.Manager.EndSets, 1);
  // The shown key tips took the pending Alt: its release selects nothing.
  EXPECT_FALSE(NavigationMenuKeyUp(nullptr, t.Root, VK_MENU, TShiftState{}));
  EXPECT_EQ(c->GetSelectedObject(), nullptr);
  EXPECT_EQ(t.Manager.Shown().size(), 4u);
}

TEST(BarNavigationController, AltReleasedEarlyShowsKeyTipsWithTheSelection) {
  TKeyTipTree t;
  TgxBarNavigationController* c = TTree::C();
  NavigationMenuKeyDown(nullptr, t.Root, VK_MENU, TShiftState{ssAlt});
  EXPECT_TRUE(NavigationMenuKeyUp(nullptr, t.Root, VK_MENU, TShiftState{}));
  EXPECT_FALSE(c->IsKeyTipDelayRunning());
  EXPECT_EQ(c->GetActiveContainer(), t.Root);
  EXPECT_EQ(t.Manager.Shown().size(), 4u);
  EXPECT_EQ(c->GetSelectedObject(), t.F);
  // The wait that ended early shows nothing more when its timer comes late.
  c->KeyTipDelayElapsed();
  EXPECT_EQ(t.Manager.EndSets, 1);
}

// Q matches nothing, so it beeps and the wait goes on. F starts both F1 and FX, so the wait ends
// and only those two are shown. In the second round G has a single match and runs at once.
TEST(BarNavigationController, TypingWhileWaitingRunsOrExtendsAndStrayLettersKeepWaiting) {
  TKeyTipTree t;
  TgxBarNavigationController* c = TTree::C();
  NavigationMenuKeyDown(nullptr, t.Root, VK_MENU, TShiftState{ssAlt});
  EXPECT_TRUE(c->ClaimsKey('G', TShiftState{}));
  c->ProcessKey('Q', TShiftState{});
  EXPECT_EQ(t.Beeps.size(), 1u);
  EXPECT_TRUE(c->IsKeyTipDelayRunning());
  c->ProcessKey('F', TShiftState{});
  EXPECT_FALSE(c->IsKeyTipDelayRunning());
  EXPECT_EQ(c->GetTypedText(), "F");
  EXPECT_EQ(t.Manager.Shown(), (std::vector<String>{"F1", "FX"}));
  c->LeaveKeyboardMode();
  NavigationMenuKeyDown(nullptr, t.Root, VK_MENU, TShiftState{ssAlt});
  c->ProcessKey('G', TShiftState{});
  EXPECT_EQ(t.Ran, (std::vector<String>{"G"}));
  EXPECT_FALSE(c->IsKeyTipDelayRunning());
}

// Windows reports AltGr as Ctrl together with Alt, so with ssCtrl set both handlers refuse the key
// by returning false.
TEST(BarNavigationController, AltGrNeitherWaitsNorShows) {
  TKeyTipTree t;
  TgxBarNavigationController* c = TTree::C();
  EXPECT_FALSE(NavigationMenuKeyDown(nullptr, t.Root, VK_MENU, TShiftState{ssAlt, ssCtrl}));
  EXPECT_FALSE(c->IsKeyTipDelayRunning());
  EXPECT_FALSE(NavigationMenuKeyUp(nullptr, t.Root, VK_MENU, TShiftState{ssCtrl}));
  EXPECT_TRUE(t.Manager.Shown().empty());
  EXPECT_EQ(c->GetSelectedObject(), nullptr);
}

// The typed text grows only with letters that fit: Q beeps and is dropped, so the X after it still
// completes FX.
TEST(BarNavigationController, TypingNarrowsThenRunsAndStrayLettersBeep) {
  TKeyTipTree t;
  TgxBarNavigationController* c = TTree::C();
  c->ShowKeyTips(t.Root, String());
  EXPECT_TRUE(c->ClaimsKey('F', TShiftState{}));
  c->ProcessKey('F', TShiftState{});
  EXPECT_TRUE(t.Ran.empty());
  EXPECT_EQ(c->GetTypedText(), "F");
  EXPECT_EQ(t.Manager.Shown(), (std::vector<String>{"F1", "FX"}));
  c->ProcessKey('Q', TShiftState{});
  EXPECT_EQ(t.Beeps.size(), 1u);
  EXPECT_EQ(t.Manager.Shown(), (std::vector<String>{"F1", "FX"}));
  c->ProcessKey('X', TShiftState{});
  EXPECT_EQ(t.Ran, (std::vector<String>{"FX"}));
  EXPECT_TRUE(t.Beeps.size() == 1u);
}

// Typing N runs its OnExecute, which opens a second level. Escape returns to the root's tips with
// N, where that level was opened, selected.
TEST(BarNavigationController, EscapeGoesBackOneKeyTipLevel) {
  TKeyTipTree t;
  TgxBarNavigationController* c = TTree::C();
  c->ShowKeyTips(t.Root, String());
  c->ProcessKey('N', TShiftState{});
  EXPECT_EQ(c->GetActiveContainer(), t.N);
  EXPECT_EQ(t.Manager.Shown(), (std::vector<String>{"P1", "P2"}));
  c->ProcessKey(VK_ESCAPE, TShiftState{});
  EXPECT_EQ(c->GetActiveContainer(), t.Root);
  EXPECT_EQ(t.Manager.Shown().size(), 4u);
  EXPECT_EQ(c->GetSelectedObject(), t.N);
  // At the top Escape leaves keyboard handling.
  c->ProcessKey(VK_ESCAPE, TShiftState{});
  EXPECT_FALSE(c->HasKeyTipContainer());
  EXPECT_TRUE(t.Manager.Shown().empty());
}

// Without a key tip manager this is plain navigation. Every pass builds a new tree, whose
// destructor takes the controller out of keyboard mode before the next key is tried.
TEST(BarNavigationController, MenuKeysAndUnhandledEscapeUnselect) {
  for (Word key : {Word(VK_MENU), Word(VK_F10), Word(VK_ESCAPE)}) {
    TKeyTipTree t;
    t.Root->KeyTipManager = nullptr;
    TgxBarNavigationController* c = TTree::C();
    c->EnterNavigation(t.Root);
    ASSERT_EQ(c->GetSelectedObject(), t.F);
    c->ProcessKey(key, TShiftState{});
    EXPECT_EQ(c->GetSelectedObject(), nullptr) << key;
    EXPECT_FALSE(c->GetNavigationMode()) << key;
  }
  TKeyTipTree t;
  TgxBarNavigationController* c = TTree::C();
  c->EnterNavigation(t.Root);
  t.F->HandlesEscape = true;
  c->ProcessKey(VK_ESCAPE, TShiftState{});
  EXPECT_EQ(c->GetSelectedObject(), t.F);
}

// Left from F wraps to N, and not to the P objects nested in it, though one of them begins further
// right.
TEST(BarNavigationController, ArrowsAndTabMoveTheSelection) {
  TKeyTipTree t;
  t.Root->KeyTipManager = nullptr;
  TgxBarNavigationController* c = TTree::C();
  c->EnterNavigation(t.Root);
  c->ProcessKey(VK_RIGHT, TShiftState{});
  EXPECT_EQ(c->GetSelectedObject(), t.FX);
  c->ProcessKey(VK_TAB, TShiftState{ssShift});
  EXPECT_EQ(c->GetSelectedObject(), t.F);
  c->ProcessKey(VK_LEFT, TShiftState{});
  EXPECT_EQ(c->GetSelectedObject(), t.N);
}

TEST(BarNavigationController, MoveKeys) {
  struct Case {
    Word Key;
    TShiftState Shift;
    bool Move;
  } cases[] = {
      {VK_LEFT, {}, true},  {VK_DOWN, {ssCtrl}, true}, {VK_TAB, {}, true},
      {VK_TAB, {ssShift}, true}, {VK_TAB, {ssCtrl}, false}, {VK_RETURN, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TgxBarNavigationController::IsMoveKey(c.Key, c.Shift), c.Move) << c.Key;
}

// NotifyOwnerDestroyed only announces the end; the nodes live on in Keep. Losing F clears the
// selection, and losing the root also closes its key tips.
TEST(BarNavigationController, DestroyedObjectsAreForgotten) {
  TKeyTipTree t;
  TgxBarNavigationController* c = TTree::C();
  c->ShowKeyTips(t.Root, String());
  c->EnterNavigation(t.Root);
  t.F->NotifyOwnerDestroyed();
  EXPECT_EQ(c->GetSelectedObject(), nullptr);
  t.Root->NotifyOwnerDestroyed();
  EXPECT_FALSE(c->HasKeyTipContainer());
  EXPECT_TRUE(t.Manager.Shown().empty());
}

}  // namespace
