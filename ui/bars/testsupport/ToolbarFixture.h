#pragma once
// The toolbars' tests' set-up: a form with a manager that records its bar
// events, and toolbars of buttons of fixed widths.
#include <string>
#include <vector>

#include "gxBarItemLinks.h"
#include "gxBarManager.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/BarsTestSupport.h"
#include "ui/bars/testsupport/TestBarControl.h"

namespace bars_test {

// A button of a fixed size and alignment.
class TSizedItemControl : public TTestItemControl {
  RTL_CLASS(TSizedItemControl, TTestItemControl)

 public:
  Integer GetCalculatedWidth() override;
  Integer GetMinimumHeight() override { return 40; }
  TgxBarItemAlign GetAlign() override;
};

class TSizedItem : public TTestBarItem {
  RTL_CLASS(TSizedItem, TTestBarItem)

 public:
  using TTestBarItem::TTestBarItem;
  const TMetaClass* GetControlClass(bool) override { return TSizedItemControl::StaticClass(); }
  Integer Width = 30;
  TgxBarItemAlign Align = iaLeft;
};

inline Integer TSizedItemControl::GetCalculatedWidth() { return static_cast<TSizedItem*>(Item())->Width; }
inline TgxBarItemAlign TSizedItemControl::GetAlign() { return static_cast<TSizedItem*>(Item())->Align; }

struct TToolbarFixture {
  // The unit's services make the manager one of the hooks', which track the
  // form's activation.
  TBarUnitUser Unit;
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager;
  std::vector<std::string> Events;

  TToolbarFixture() {
    ParkPointer();
    Form->SetBounds(200, 150, 600, 400);
    Manager = new TgxBarManager(Form);
    Manager->SetStyle(bmsStandard);
    Form->Show();
    Pump();
    auto record = [this](const char* what) {
      return [this, what](TgxBarManager*, TgxBar* bar) { Events.push_back(std::string(what) + ":" + bar->GetCaption()); };
    };
    Manager->OnBarAdd = record("add");
    Manager->OnBarDelete = record("delete");
    Manager->OnBarVisibleChange = record("visible");
    Manager->OnBarDockingStyleChange = record("style");
  }
  // The manager (and its toolbars) go before the items: a freed item still
  // leaves its links behind.
  ~TToolbarFixture() {
    FreeObject(Manager);
    FreeObject(Form);
  }

  TgxBar* AddBar(const String& Caption, std::vector<Integer> Widths, TgxBarDockingStyle Style = dsTop) {
    TgxBar* bar = Manager->GetBars()->Add();
    bar->SetCaption(Caption);
    static const TColor colours[3] = {clRed, clGreen, clBlue};
    for (Integer w : Widths) {
      auto* item = new TSizedItem(Form);
      item->Width = w;
      item->Color = colours[bar->GetItemLinks()->GetCount() % 3];
      bar->GetItemLinks()->AddItem(item);
    }
    bar->SetDockingStyle(Style);
    return bar;
  }
  TgxDockControl* Dock(TgxBarDockingStyle Style) { return Manager->GetBars()->GetDockControl(Style); }
};

}  // namespace bars_test
