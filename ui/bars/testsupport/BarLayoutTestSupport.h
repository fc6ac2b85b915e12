/*
 * Builds the objects a layout test saves and restores: a named form, its manager, and items and
 * bars added on request. The form owns the manager and the items, so a test holds plain pointers
 * that are good until the TLayoutForm goes. Sub-items pass the storage calls, together with their
 * own links, to the shared sub-item functions, so those functions are what the tests exercise.
 */
#pragma once
// A form with a named bar manager for the layout storage tests, and a test
// sub-item that keeps its own links and stores them as sub-items do.
#include <memory>

#include "gxBarDockSitePaths.h"
#include "gxBarItemLinks.h"
#include "gxBarLayoutStorage.h"
#include "gxBarManager.h"
#include "gxBarSubItems.h"
#include "gxBarToolbars.h"
#include "Forms.h"
#include "ui/bars/testsupport/TestBarControl.h"

namespace bars_test {

class TTestSubItem : public TTestBarItem, public IgxBarLinksOwner {
  RTL_CLASS(TTestSubItem, TTestBarItem)

 public:
  // The base class must be built first, because GetBarManager is called on it to create the links.
  explicit TTestSubItem(TComponent* AOwner)
      : TTestBarItem(AOwner), FLinks(std::make_unique<TgxBarItemLinks>(GetBarManager(), this)) {}
  // reset clears the pointer before it deletes the links, so a call to GetItemLinks during their
  // destruction gets null and not a half-destroyed object.
  ~TTestSubItem() override { FLinks.reset(); }

  TgxBarItemLinks* GetItemLinks() const override { return FLinks.get(); }
  TgxBarItemLinks* GetItemLinks() override { return FLinks.get(); }
  bool CanContainItem(TgxBarItem*, String&) override { return true; }
  TComponent* GetOwnerComponent() override { return this; }
  // False for a plain TTestBarItem and for null, as the cast yields null for both.
  bool IsSubMenuKindOf(TgxBarItem* Item) const override { return dynamic_cast<TTestSubItem*>(Item) != nullptr; }

  void SubMenuLayoutWrite(TCustomIniFile* Ini, const String& Base, bool Registry) override {
    gxBarSubItemLayoutWrite(this, FLinks.get(), Ini, Base, Registry);
  }
  void SubMenuLayoutRead(TCustomIniFile* Ini, const String& Base, bool Registry) override {
    gxBarSubItemLayoutRead(this, FLinks.get(), Ini, Base, Registry);
  }
  void SubMenuUsageRead(TCustomIniFile* Ini, const String& Base) override {
    gxBarSubItemUsageRead(this, FLinks.get(), Ini, Base);
  }
  void SubMenuLayoutReload(TCustomIniFile* Ini, const String& Base) override {
    gxBarSubItemLayoutReload(this, FLinks.get(), Ini, Base);
  }

 private:
  std::unique_ptr<TgxBarItemLinks> FLinks;
};

// MainForm with gxBarManager1; with Loading, built inside the form's
// loading bracket until EndLoading.
struct TLayoutForm {
  TForm* Form = NewForm<TForm>(nullptr);
  TgxBarManager* Manager = nullptr;

  explicit TLayoutForm(bool Loading) {
    Form->SetName("MainForm");
    Form->SetBounds(100, 100, 640, 480);
    // Comes before the manager is created, so that its construction already falls within loading.
    // The caller has to end it with EndLoading; the destructor does not.
    if (Loading) Form->BeginLoading();
    Manager = new TgxBarManager(Form);
    Manager->SetName("gxBarManager1");
  }
  ~TLayoutForm() {
    // The manager goes before its owner. A freed component takes itself off its owner's list, so
    // the form does not free it again.
    FreeObject(Manager);
    FreeObject(Form);
  }
  void EndLoading() { Form->EndLoading(); }

  // The name serves as caption too. The form owns the item, so the caller does not free it.
  TTestBarItem* AddItem(const String& Name) {
    auto* item = new TTestBarItem(Form);
    item->SetName(Name);
    item->SetCaption(Name);
    return item;
  }
  TTestSubItem* AddSubItem(const String& Name) {
    auto* item = new TTestSubItem(Form);
    item->SetName(Name);
    item->SetCaption(Name);
    return item;
  }
  TgxBar* AddBar(const String& Caption, TgxBarDockingStyle Style) {
    TgxBar* bar = Manager->GetBars()->Add();
    bar->SetCaption(Caption);
    // With dsNone the bar keeps the docking style that Add gave it.
    if (Style != dsNone) bar->SetDockingStyle(Style);
    return bar;
  }
  TgxBar* Bar(Integer Index) const { return Manager->GetBars()->GetBar(Index); }
  TgxBarItemLinks* Links(Integer BarIndex) const { return Bar(BarIndex)->GetItemLinks(); }
  // The item names of a collection, "-" for a link without item.
  static String Names(TgxBarItemLinks* Links) {
    String s;
    for (Integer i = 0; i < Links->GetCount(); ++i) {
      if (i > 0) s += ",";
      TgxBarItem* item = Links->GetLink(i)->GetItem();
      s += item != nullptr ? item->GetName() : String("-");
    }
    return s;
  }
};

}  // namespace bars_test
