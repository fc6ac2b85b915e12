#include <gtest/gtest.h>

#include <vector>

#include "gxBarManager.h"
#include "gxBarPopupMenu.h"
#include "gxBarPopupMenuLinks.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"

using namespace bars_test;

namespace {

// A form with a panel holding a child panel; the manager on the form, one
// popup menu whose openings are recorded. The unit runs: its services make
// a manager's popup-menu links.
struct BarPopupMenuLinks : ::testing::Test {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = new TgxBarManager(Form);
  TPanel* Outer = new TPanel(Form);
  TPanel* Inner = new TPanel(Form);
  TgxBarPopupMenu* Menu = nullptr;
  std::vector<String> Log;
  std::vector<TPoint> Opened;
  TMenuCloser Closer;

  BarPopupMenuLinks() {
    Form->SetBounds(100, 100, 400, 300);
    Outer->SetParent(Form);
    Outer->SetBounds(10, 10, 300, 200);
    Inner->SetParent(Outer);
    Inner->SetBounds(50, 50, 100, 80);
    Inner->OnContextPopup = [this](TObject*, TPoint, bool&) { Log.push_back("child"); };
    Menu = new TgxBarPopupMenu(Form);
    // The menu opens where its window was put; the closer ends its loop.
    Menu->OnPopup = [this](TObject*) {
      Opened.push_back(TPoint{Menu->BarControl()->GetLeft(), Menu->BarControl()->GetTop()});
    };
    Form->Show();
    Pump();
  }
  ~BarPopupMenuLinks() override { FreeObject(Form); }

  TgxBarPopupMenuLink* NewLink(TControl* Control, const String& Name) {
    TgxBarPopupMenuLink* link = Manager->GetPopupMenuLinks()->Add();
    link->SetControl(Control);
    link->SetPopupMenu(Menu);
    link->OnAction = [this, Name](TgxBarPopupMenuLink*, Integer& X, Integer& Y, bool ByMouse, bool& Allow) {
      Log.push_back(Name + (ByMouse ? " mouse " : " key ") + std::to_string(X) + "," + std::to_string(Y));
    };
    return link;
  }
  // What a right click at a client point of Target sends.
  void RightClick(TWinControl* Target, TPoint P) {
    const TPoint s = Target->ClientToScreen(P);
    SendMessageA(Target->GetHandle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Target->GetHandle()),
                 MAKELPARAM(s.X, s.Y));
  }
};

TEST_F(BarPopupMenuLinks, ControlsOutsideTheOwnerAndTheWindowProcedure) {
  TForm* other = NewForm<TForm>(nullptr);
  TgxBarPopupMenuLink* link = NewLink(other, "x");
  EXPECT_EQ(link->GetControl(), nullptr);  // silently
  FreeObject(other);

  EXPECT_FALSE(Outer->WindowProc);
  link->SetControl(Outer);
  EXPECT_TRUE(Outer->WindowProc);
  link->SetControl(Inner);
  EXPECT_FALSE(Outer->WindowProc);
  EXPECT_TRUE(Inner->WindowProc);
  FreeObject(link);
  EXPECT_FALSE(Inner->WindowProc);

  // A freed control leaves the link.
  link = NewLink(Inner, "x");
  FreeObject(Inner);
  EXPECT_EQ(link->GetControl(), nullptr);
  FreeObject(Menu);
  EXPECT_EQ(link->GetPopupMenu(), nullptr);
}

TEST_F(BarPopupMenuLinks, ChildrenOpenTheMenuOnlyWithProcessChildren) {
  TgxBarPopupMenuLink* link = NewLink(Outer, "outer");
  RightClick(Inner, TPoint{5, 6});
  EXPECT_EQ(Log, (std::vector<String>{"child", "outer mouse 55,56"}));
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].X, Outer->ClientToScreen(TPoint{55, 56}).X);
  EXPECT_EQ(Opened[0].Y, Outer->ClientToScreen(TPoint{55, 56}).Y);
  // The handler was there for that message only.
  EXPECT_FALSE(Outer->OnContextPopup);

  Log.clear();
  link->ProcessChildren = false;
  RightClick(Inner, TPoint{5, 6});
  EXPECT_EQ(Log, (std::vector<String>{"child"}));
  // Beside the children it still opens.
  RightClick(Outer, TPoint{5, 6});
  EXPECT_EQ(Log, (std::vector<String>{"child", "outer mouse 5,6"}));
}

TEST_F(BarPopupMenuLinks, TheContextMenuKey) {
  NewLink(Outer, "outer");
  SendMessageA(Outer->GetHandle(), WM_CONTEXTMENU, 0, MAKELPARAM(-1, -1));
  EXPECT_EQ(Log, (std::vector<String>{"outer key -1,-1"}));
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].X, Outer->ClientToScreen(TPoint{-1, -1}).X);
}

TEST_F(BarPopupMenuLinks, TheInnerLinkHandlesTheMessageOnce) {
  NewLink(Outer, "outer");
  NewLink(Inner, "inner");
  RightClick(Inner, TPoint{1, 2});
  EXPECT_EQ(Log, (std::vector<String>{"child", "inner mouse 1,2"}));
  // Two links of one control: the last hooked answers, the handler goes in once.
  Log.clear();
  NewLink(Outer, "second");
  RightClick(Outer, TPoint{3, 4});
  EXPECT_EQ(Log, (std::vector<String>{"second mouse 3,4"}));
  // A link that refuses passes the message on to the parent's link.
  Log.clear();
  Manager->GetPopupMenuLinks()->GetLink(1)->OnAction = [this](TgxBarPopupMenuLink*, Integer&, Integer&, bool,
                                                              bool& Allow) {
    Log.push_back("inner refuses");
    Allow = false;
  };
  RightClick(Inner, TPoint{1, 2});
  EXPECT_EQ(Log, (std::vector<String>{"child", "inner refuses", "second mouse 51,52"}));
}

TEST_F(BarPopupMenuLinks, ShortCutsSearchTheControlThenContainersThenTheParentManager) {
  auto* item = new TTestBarItem(Form);
  item->SetShortCut(0x4053);
  Integer clicks = 0;
  item->OnClick = [&](TObject*) { ++clicks; };
  Menu->GetItemLinks()->AddItem(item);
  IgxBarPopupMenuLinkList* links = Manager->GetPopupMenuLinks();

  TgxBarPopupMenuLink* exact = NewLink(Inner, "exact");
  TgxBarPopupMenuLink* around = NewLink(Outer, "around");
  exact->OnAction = [this](TgxBarPopupMenuLink*, Integer& X, Integer& Y, bool ByMouse, bool& Allow) {
    Log.push_back("exact " + std::to_string(X) + "," + std::to_string(Y) + (ByMouse ? " mouse" : " key"));
    Allow = false;
  };
  EXPECT_FALSE(links->IsShortCut(Inner, 0x4054));
  Log.clear();
  EXPECT_TRUE(links->IsShortCut(Inner, 0x4053));
  EXPECT_EQ(Log, (std::vector<String>{"exact -1,-1 key", "around key -1,-1"}));
  EXPECT_EQ(clicks, 1);
  around->ProcessChildren = false;
  EXPECT_FALSE(links->IsShortCut(Inner, 0x4053));

  // A manager on the inner panel asks the form's manager last.
  auto* child = new TgxBarManager(Inner);
  EXPECT_EQ(child->ParentBarManager(), Manager);
  around->ProcessChildren = true;
  EXPECT_TRUE(child->GetPopupMenuLinks()->IsShortCut(Inner, 0x4053));
  EXPECT_EQ(clicks, 2);
  FreeObject(child);
}

}  // namespace
