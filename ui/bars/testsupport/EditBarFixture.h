#pragma once
// The edit controls' tests' set-up: a form with a toolbar holding an edit and
// a combo, and the keyboard service the window items call.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "gxBarControl.h"
#include "gxBarEditControls.h"
#include "gxBarEditItems.h"
#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarSubItems.h"
#include "gxBarSubMenu.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarServicesStandIn.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/MenuTestSupport.h"

namespace bars_test {

// A form with a toolbar holding an edit and a combo.
struct TEditBarFixture {
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  TgxBar* Bar;
  TgxBarEdit* Edit;
  TgxBarCombo* Combo;
  std::vector<std::string> Events;
  // What the window items hand to the keyboard hook (unset: the hook itself).
  struct TKeyboardStandIn : TBarServicesStandIn {
    std::function<bool(WPARAM Key, bool KeyUp, bool AltReleased)> Hook;
    bool WinControlKeyboard(WPARAM Key, bool KeyUp, bool AltReleased) override {
      if (Hook) return Hook(Key, KeyUp, AltReleased);
      return Next().WinControlKeyboard(Key, KeyUp, AltReleased);
    }
  } Services;

  explicit TEditBarFixture(Integer MaxLength = 0) {
    ParkPointer();
    Form->SetBounds(100, 100, 600, 300);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Edit = new TgxBarEdit(Form);
    Edit->SetCaption("Find");
    Edit->SetText("hello");
    Edit->SetWidth(120);
    Edit->SetMaxLength(MaxLength);
    Combo = new TgxBarCombo(Form);
    Combo->SetCaption("Size");
    for (const char* s : {"small", "medium", "large"}) Combo->GetItems()->Add(s);
    Combo->SetWidth(100);
    Bar = Manager->GetBars()->Add();
    Bar->SetCaption("Tools");
    Bar->GetItemLinks()->AddItem(Edit);
    Bar->GetItemLinks()->AddItem(Combo);
    Form->Show();
    Bar->SetDockingStyle(dsTop);
    Bar->SetVisible(true);
    Pump();
    SetForegroundWindow(Form->GetHandle());
    Pump();
    Edit->OnChange = [this](TObject*) { Events.push_back("change:" + std::string(Edit->GetText().c_str())); };
  }
  ~TEditBarFixture() {
    FreeObject(Manager);
    FreeObject(Form);
  }
  TgxBarControl* Toolbar() { return Bar->GetControl(); }
  TgxBarEditControl* EditControl() {
    return dynamic_cast<TgxBarEditControl*>(Bar->GetItemLinks()->GetLink(0)->GetControl());
  }
  TgxBarComboControl* ComboControl() {
    return dynamic_cast<TgxBarComboControl*>(Bar->GetItemLinks()->GetLink(1)->GetControl());
  }
  TPoint ScreenOf(TgxBarItemControl* C, const TPoint& P) {
    POINT p{P.X, P.Y};
    ClientToScreen(Toolbar()->GetHandle(), &p);
    return TPoint{p.x, p.y};
  }
  TRect Part(TgxBarItemControl* C, Integer Index) {
    C->CalcParts();
    auto* e = static_cast<TgxBarCustomEditControl*>(C);
    TRect r;
    if (Index < 0) {
      e->GetEditRect(r);
      return r;
    }
    return C->GetPartCount() > Index ? e->GetViewInfo()->GetBounds() : r;
  }
  TPoint BoxCenter(TgxBarEditControl* C) {
    TRect r;
    C->GetEditRect(r);
    return ScreenOf(C, TPoint{(r.Left + r.Right) / 2 - 10, (r.Top + r.Bottom) / 2});
  }
  // A sub-item at the bar's end holding Items, opened by a click.
  TgxBarSubItem* OpenMenuOf(std::initializer_list<TgxBarItem*> Items) {
    auto* sub = new TgxBarSubItem(Form);
    sub->SetCaption("Menu");
    for (TgxBarItem* item : Items) sub->GetItemLinks()->AddItem(item);
    Bar->GetItemLinks()->AddItem(sub);
    Pump();
    TgxBarItemControl* opener = Bar->GetItemLinks()->GetLink(Bar->GetItemLinks()->GetCount() - 1)->GetControl();
    ClickAt(ScreenOf(opener, TPoint{opener->GetViewInfo()->GetBounds().Left + 4, 8}));
    return sub;
  }
  // Clicks into the combo and drops its list down.
  TgxBarComboControl* DropDownCombo() {
    TgxBarComboControl* c = ComboControl();
    ClickAt(BoxCenter(c));
    c->SetDroppedDown(true);
    Pump();
    return c;
  }
  // A click on an entry of the dropped-down list.
  void ClickListEntry(Integer Index) {
    HWND list = Combo->GetListBox()->GetHandle();
    RECT item;
    SendMessageA(list, LB_GETITEMRECT, Index, reinterpret_cast<LPARAM>(&item));
    POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(list, &at);
    ClickAt(TPoint{at.x, at.y});
  }
  // Clicks into the edit box: the live window shows.
  HWND StartEditing() {
    ClickAt(BoxCenter(EditControl()));
    return EditControl()->GetInnerWindow();
  }
  String InnerText(HWND W) {
    char buffer[1024] = {};
    GetWindowTextA(W, buffer, sizeof(buffer));
    return buffer;
  }
};

}  // namespace bars_test
