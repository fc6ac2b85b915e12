/*
 * Checks how the design controller selects, deletes and adds bar items and links. The selection
 * comes from a test designer or from the controller's last selected object. DeleteSelection
 * removes links or whole items and then tells the designer what to select next, and the tests read
 * that from the designer's record. The controller is not owned by the fixture and keeps pointers
 * to links and items, so they have to be cleared before the manager and the form are freed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gxBarButtons.h"
#include "gxBarCategories.h"
#include "gxBarControl.h"
#include "gxBarDesignController.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarStrs.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "TestSeams.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "gxCore.h"

using namespace bars_test;

namespace {

// Records the selection and answers whether components may go.
class TTestDesigner : public IgxBarDesigner {
 public:
  // The fixed suffix makes names predictable: base name "gxBarButton" becomes "gxBarButtonX".
  String UniqueName(const String& BaseName) override { return BaseName + "X"; }
  // Components may go unless the test has put them into Refused.
  bool CanDeleteComponent(TComponent* Component) override {
    return std::find(Refused.begin(), Refused.end(), Component) == Refused.end();
  }
  void GetSelectedObjects(std::vector<TObject*>& List) override { List = Selection; }
  // Records each call, but only operation 2 changes the selection. A test that needs the effect of
  // a toggle edits Selection itself.
  void SelectObject(TObject* Object, Integer Operation) override {
    Selected.push_back({Object, Operation});
    if (Operation == 2) Selection = {Object};
  }
  std::vector<TObject*> Selection;
  std::vector<std::pair<TObject*, Integer>> Selected;
  std::vector<TComponent*> Refused;
};

// A designed form: toolbar "Tools" with buttons A, B and a second link of A.
struct TDesignFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = nullptr;
  TgxBar* Bar = nullptr;
  TgxBarButton* A = nullptr;
  TgxBarButton* B = nullptr;
  TTestDesigner Designer;
  TgxBarDesignController* C = BarDesignController();

  // The bar is built and shown in the running state, and design mode comes last. Passing false
  // leaves the manager at run time.
  explicit TDesignFixture(bool Designing = true) {
    Form->SetBounds(100, 100, 500, 300);
    Manager = new TgxBarManager(Form);
    Manager->SetDesigner(&Designer);
    A = NewButton("A");
    B = NewButton("B");
    Bar = Manager->GetBars()->Add();
    Bar->SetCaption("Tools");
    Bar->GetItemLinks()->AddItem(A);
    Bar->GetItemLinks()->AddItem(B);
    Form->Show();
    Bar->SetDockingStyle(dsTop);
    Bar->SetVisible(true);
    if (Designing) Manager->SetDesigning(true);
    Pump();
  }
  ~TDesignFixture() {
    // The last selected object may be a link or item about to be freed, so it is forgotten before
    // anything else is taken down.
    C->SetLastSelected(nullptr);
    SetMessageBoxHook(nullptr);
    Manager->SetDesigning(false);
    Manager->SetDesigner(nullptr);
    FreeObject(Manager);
    FreeObject(Form);
  }
  TgxBarButton* NewButton(const String& Caption) {
    auto* b = new TgxBarButton(Form);
    // The name lets the tests find out later, through GetItemByName or FindComponent, whether the
    // item still exists.
    b->SetName(Caption);
    b->SetCaption(Caption);
    return b;
  }
  TgxBarItemLinks* Links() { return Bar->GetItemLinks(); }
};

}  // namespace

TEST(BarDesignController, DeletingWithoutAFocusedManagerDoesNothing) {
  TDesignFixture f(false);
  TgxBarItemLink* link = f.Links()->GetLink(0);
  f.C->SetLastSelected(link);
  // The focus is on another form.
  TForm* other = NewForm<TForm>(nullptr);
  // Takes the focus away from the manager's form, which is the condition this test is about.
  other->Show();
  SetFocus(other->GetHandle());
  // With True as second argument the focus counts: the selected link stays because its manager's
  // form does not have it. The calls with False below do not ask for the focus.
  EXPECT_FALSE(f.C->DeleteSelection(false, true));
  EXPECT_EQ(f.Links()->GetCount(), 2);
  FreeObject(other);
  // With no selection anywhere nothing is found either.
  f.C->SetLastSelected(nullptr);
  EXPECT_FALSE(f.C->DeleteSelection(false, false));
  // At run time a selected link of the manager goes, and the answer stays False.
  f.C->SetLastSelected(link);
  // The result cannot tell a caller at run time whether something was deleted: it is False here
  // although the count drops from 2 to 1.
  EXPECT_FALSE(f.C->DeleteSelection(false, false));
  EXPECT_EQ(f.Links()->GetCount(), 1);
  EXPECT_EQ(f.C->GetLastSelected(), nullptr);
}

TEST(BarDesignController, DeletingALinkSelectsTheNextOneOrTheBar) {
  TDesignFixture f;
  TgxBarItemLink* first = f.Links()->GetLink(0);
  TgxBarItemLink* second = f.Links()->GetLink(1);
  f.Designer.Selection = {first};
  // After the deletion the controller selects the neighbour with operation 2, which puts it into
  // Designer.Selection. The second deletion below therefore needs no new setup.
  EXPECT_TRUE(f.C->DeleteSelection(false, false));
  EXPECT_EQ(f.Links()->GetCount(), 1);
  ASSERT_FALSE(f.Designer.Selected.empty());
  EXPECT_EQ(f.Designer.Selected.back(), (std::pair<TObject*, Integer>{second, 2}));
  // The last link: the bar, its selection parent.
  EXPECT_TRUE(f.C->DeleteSelection(false, false));
  EXPECT_EQ(f.Links()->GetCount(), 0);
  EXPECT_EQ(f.Designer.Selected.back(), (std::pair<TObject*, Integer>{f.Bar, 2}));
}

TEST(BarDesignController, LinksOfAnItemWithSeveralLinksGoOnlyAfterYes) {
  TDesignFixture f;
  // The bar now holds A, B, A, so item A has two links.
  f.Links()->AddItem(f.A);
  // A replacement text does not reach the question.
  GetResourceStringsRepository()->SetStringValue(&gxSBAR_WANTTODELETECOMPLEXITEM, "Replaced");
  // The hook reads answer by reference, so changing the variable later changes the reply without a
  // new hook.
  std::vector<std::pair<std::string, UINT>> asked;
  Integer answer = IDNO;
  SetMessageBoxHook([&](const String& Text, const String&, UINT Flags) {
    asked.push_back({Text, Flags});
    return answer;
  });
  // The item itself is selected, not one of its links, so the deletion concerns both of them.
  f.Designer.Selection = {f.A};
  // True although the answer is No and all three links stay, so the result does not say that
  // something was deleted.
  EXPECT_TRUE(f.C->DeleteSelection(false, false));
  GetResourceStringsRepository()->ResetStringValue(&gxSBAR_WANTTODELETECOMPLEXITEM);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first,
            "One of the selected objects is an item which has several links. Are you sure you want to delete these "
            "links?");
  // The low four bits hold the kind of buttons. The mask drops the icon and other flags.
  EXPECT_EQ(asked[0].second & 0xF, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(f.Links()->GetCount(), 3);
  answer = IDYES;
  // Three links less the two of A leave one. The first argument is False, so the item survives
  // without links.
  EXPECT_TRUE(f.C->DeleteSelection(false, false));
  // Both links of A went; A itself stays.
  ASSERT_EQ(f.Links()->GetCount(), 1);
  EXPECT_EQ(f.Links()->GetLink(0)->GetItem(), f.B);
  EXPECT_EQ(f.A->LinkCount(), 0);
}

TEST(BarDesignController, ObjectsThatRefuseDeletionAreLeftOut) {
  TDesignFixture f;
  f.Designer.Refused = {f.A};
  f.Designer.Selection = {f.A, f.B};
  // With True as first argument the items themselves are deleted. The refusal of A does not stop B
  // from going.
  EXPECT_TRUE(f.C->DeleteSelection(true, false));
  EXPECT_EQ(f.Manager->GetItemByName("B"), nullptr);
  EXPECT_EQ(f.Manager->GetItemByName("A"), f.A);
  // Nothing deletable: False.
  f.Designer.Selection = {f.A};
  EXPECT_FALSE(f.C->DeleteSelection(true, false));
}

TEST(BarDesignController, SelectionOperationsAndAFreedLastSelectedObject) {
  TDesignFixture f;
  // Operations 1 and 3 keep the object only if the designer has it selected afterwards. This
  // designer ignores both, so nothing is remembered.
  f.C->SelectSelectable(f.A, 1);
  EXPECT_EQ(f.C->GetLastSelected(), nullptr);
  f.C->SelectSelectable(f.A, 3);
  EXPECT_EQ(f.C->GetLastSelected(), nullptr);
  // Operation 0 remembers the object without asking the designer, whose selection is still empty.
  f.C->SelectSelectable(f.A, 0);
  EXPECT_EQ(f.C->GetLastSelected(), f.A);
  // Re-checking drops it once the designer no longer selects it.
  f.Designer.Selection.clear();
  // B is not selected either, so the call drops A and puts nothing in its place.
  f.C->SelectSelectable(f.B, 1);
  EXPECT_EQ(f.C->GetLastSelected(), nullptr);
  f.C->SelectSelectable(f.B, 2);
  EXPECT_EQ(f.C->GetLastSelected(), f.B);
  // The controller must notice the destruction by itself, or it would keep a dangling pointer.
  FreeObject(f.B);
  EXPECT_EQ(f.C->GetLastSelected(), nullptr);
  // A destroyed link likewise.
  TgxBarItemLink* link = f.Links()->GetLink(0);
  // Index 0 is the link of A, which the freeing of B did not touch.
  f.C->SelectSelectable(link, 2);
  EXPECT_EQ(f.C->GetLastSelected(), link);
  FreeObject(link);
  EXPECT_EQ(f.C->GetLastSelected(), nullptr);
}

TEST(BarDesignController, ANewItemLandsAfterTheCustomizingLink) {
  struct Case {
    bool HasDefault;
    Integer Expected;
  };
  // The new item goes into the category named "Default", which is index 1 after "File". Without
  // such a category it goes into index 0.
  for (const Case c : {Case{true, 1}, Case{false, 0}}) {
    TDesignFixture f;
    f.Manager->GetCategories()->Clear();
    f.Manager->GetCategories()->Add("File");
    if (c.HasDefault) f.Manager->GetCategories()->Add("Default");
    // The three pointers form the context of the call: the manager, the list to insert into and
    // the link to insert after.
    f.C->SetCustomizingManager(f.Manager);
    f.C->SetCustomizingItemLinks(f.Links());
    f.C->SetCustomizingLink(f.Links()->GetLink(0));
    TgxBarItemLink* link = f.C->AddItemAfterCustomizingLink(TgxBarButton::StaticClass());
    ASSERT_NE(link, nullptr);
    // Link 0 is the customizing link, so the new one takes index 1 and B moves to 2.
    EXPECT_EQ(link->GetIndex(), 1);
    TgxBarItem* item = link->GetItem();
    EXPECT_EQ(item->GetCategory(), c.Expected);
    EXPECT_EQ(item->GetName(), "gxBarButtonX");
    EXPECT_EQ(item->GetCaption(), item->GetDefaultCaption());
    EXPECT_EQ(item->GetOwner(), f.Form);
    // The fixture's destructor clears only the last selected object, so these pointers are reset
    // here before the next round frees their targets.
    f.C->SetCustomizingLink(nullptr);
    f.C->SetCustomizingItemLinks(nullptr);
    f.C->SetCustomizingManager(nullptr);
  }
}

TEST(BarDesignController, DeleteKeysAtDesignTimeDeleteLinksOrItems) {
  TDesignFixture f;
  // The keys are sent as real input, which goes to the focused window, so the form is brought to
  // the front first.
  SetForegroundWindow(f.Form->GetHandle());
  SetFocus(f.Form->GetHandle());
  Pump();
  TgxBarItemLink* b = f.Links()->GetLink(1);
  f.Designer.Selection = {b};
  f.C->SetLastSelected(b);
  // Delete alone removes only the link. Item B is still a component of the form.
  TapKey(VK_DELETE);
  Pump();
  ASSERT_EQ(f.Links()->GetCount(), 1);
  EXPECT_EQ(f.Form->FindComponent("B"), f.B);
  // Ctrl+Delete takes the item with it.
  TgxBarItemLink* a = f.Links()->GetLink(0);
  f.Designer.Selection = {a};
  f.C->SetLastSelected(a);
  // False presses the key and True releases it, so Ctrl is held while Delete is tapped.
  SendKey(VK_CONTROL, false);
  TapKey(VK_DELETE);
  SendKey(VK_CONTROL, true);
  Pump();
  EXPECT_EQ(f.Links()->GetCount(), 0);
  // Looked up by name, as the pointer to A may no longer be used once the item is gone.
  EXPECT_EQ(f.Form->FindComponent("A"), nullptr);
}

TEST(BarDesignController, ABarsClickInDesignSelectsThroughTheController) {
  TDesignFixture f;
  TgxBarItemLink* b = f.Links()->GetLink(1);
  // What a bar window asks for when a link of it is clicked while designing.
  f.Manager->GetInputServices().SelectDesignObject(b, 2);
  // The request must reach both sides: the designer gets the object with its operation, and the
  // controller remembers it.
  ASSERT_FALSE(f.Designer.Selected.empty());
  EXPECT_EQ(f.Designer.Selected.back(), (std::pair<TObject*, Integer>{b, 2}));
  EXPECT_EQ(f.C->GetLastSelected(), b);
  // A toggle that leaves it out of the designer's selection forgets it.
  f.Designer.Selection.clear();
  // This designer does not toggle, so the test has emptied its selection beforehand. The
  // controller then finds the link unselected and forgets it.
  f.Manager->GetInputServices().SelectDesignObject(b, 1);
  EXPECT_EQ(f.Designer.Selected.back(), (std::pair<TObject*, Integer>{b, 1}));
  EXPECT_EQ(f.C->GetLastSelected(), nullptr);
}
