// The splitter between aligned controls: which control it resizes, the limits
// on both sides, the resize veto, and a drag with the mouse through its parent.
#include <windows.h>

#include <gtest/gtest.h>

#include "Application.h"
#include "ExtCtrls.h"
#include "Splitter.h"

namespace {

// A 300-high client: a client-aligned panel above a splitter and a bottom panel.
struct TSplitForm {
  TForm* form = NewForm<TForm>(nullptr);
  TPanel *top, *bottom;
  TSplitter* splitter;
  explicit TSplitForm(TAlign Align = alBottom) {
    form->SetBounds(20, 20, 400, 300);
    form->SetClientHeight(300);
    bottom = new TPanel(form);
    bottom->SetParent(form);
    bottom->SetAlign(Align);
    bottom->SetHeight(80);
    bottom->SetWidth(80);
    splitter = new TSplitter(form);
    splitter->SetParent(form);
    splitter->SetAlign(Align);
    splitter->SetHeight(4);
    splitter->SetWidth(4);
    splitter->SetMinSize(30);
    top = new TPanel(form);
    top->SetParent(form);
    top->SetAlign(alClient);
    form->Show();
    Application->ProcessMessages();
  }
  ~TSplitForm() {
    FreeObject(form);
    Application->ProcessMessages();
  }
};

TEST(Splitter, ResizesTheControlItTouchesWithinBothLimits) {
  TSplitForm f;
  ASSERT_EQ(f.splitter->FindControl(), f.bottom);
  EXPECT_EQ(f.splitter->GetTop(), f.bottom->GetTop() - 4);
  Integer moved = 0;
  f.splitter->OnMoved = [&](TObject*) { ++moved; };
  EXPECT_TRUE(f.splitter->MoveTo(120));
  EXPECT_EQ(f.bottom->GetHeight(), 120);
  EXPECT_EQ(f.splitter->GetTop(), f.bottom->GetTop() - 4) << "it follows the control";
  EXPECT_EQ(moved, 1);
  // The control keeps the minimum, and so does the rest of the parent.
  f.splitter->MoveTo(1);
  EXPECT_EQ(f.bottom->GetHeight(), 30);
  f.splitter->MoveTo(1000);
  EXPECT_EQ(f.top->GetHeight(), 30);
  EXPECT_FALSE(f.splitter->MoveTo(1000)) << "no change, no event";
  EXPECT_EQ(moved, 3);
  // The resize event may change the size or refuse it.
  f.splitter->OnCanResize = [](TObject*, Integer& NewSize, bool& Accept) {
    Accept = NewSize != 50;
    if (NewSize == 60) NewSize = 70;
  };
  EXPECT_FALSE(f.splitter->MoveTo(50));
  f.splitter->MoveTo(60);
  EXPECT_EQ(f.bottom->GetHeight(), 70);
}

TEST(Splitter, DraggingWithTheMouseMovesTheEdge) {
  for (TAlign align : {alBottom, alLeft}) {
    SCOPED_TRACE(align);
    TSplitForm f(align);
    const bool vertical = align == alBottom;
    const Integer x = f.splitter->GetLeft() + (vertical ? 50 : 1), y = f.splitter->GetTop() + (vertical ? 1 : 50);
    const Integer dx = vertical ? 0 : 25, dy = vertical ? -25 : 0;
    HWND parent = f.form->GetHandle();
    SendMessageA(parent, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(parent, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx, y + dy));
    SendMessageA(parent, WM_LBUTTONUP, 0, MAKELPARAM(x + dx, y + dy));
    // A bottom control grows when the edge goes up, a left one when it goes right.
    EXPECT_EQ(vertical ? f.bottom->GetHeight() : f.bottom->GetWidth(), 105);
    EXPECT_EQ(f.splitter->GetCursor(), vertical ? crVSplit : crHSplit);
  }
}

}  // namespace
