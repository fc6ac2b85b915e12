#pragma once
// A test's stand-in for a manager's input services: in front of them for its
// life, it passes every call on to what is behind it; a test overrides only
// the calls it watches.
#include "gxBarManager.h"

class TInputServicesStandIn : public TgxBarInputServices {
 public:
  explicit TInputServicesStandIn(TgxBarManager* Manager)
      : FManager(Manager), FOuter(Manager->SetInputServicesStandIn(this)) {}
  ~TInputServicesStandIn() override { FManager->SetInputServicesStandIn(FOuter); }
  TInputServicesStandIn(const TInputServicesStandIn&) = delete;
  TInputServicesStandIn& operator=(const TInputServicesStandIn&) = delete;

  void HideHint() override { Next().HideHint(); }
  void ShowHintFor(TCustomgxBarControl* Bar, TgxBarItemControl* Control) override { Next().ShowHintFor(Bar, Control); }
  void ShowHintText(const String& Text) override { Next().ShowHintText(Text); }
  TgxBarHintWindow* HintWindow() override { return Next().HintWindow(); }
  void BeginDragItem(TgxBarItem* Item, TgxBarItemLink* Link) override { Next().BeginDragItem(Item, Link); }
  void SelectDesignObject(TObject* Selectable, Integer Operation) override {
    Next().SelectDesignObject(Selectable, Operation);
  }
  void ShowCustomizingPopup(TCustomgxBarControl* Bar, TgxBarItemLink* Link) override {
    Next().ShowCustomizingPopup(Bar, Link);
  }
  void ShowMenuLinkPopup(TCustomgxBarControl* Menu, TgxBarItemLink* Link) override {
    Next().ShowMenuLinkPopup(Menu, Link);
  }
  void ShowToolbarsPopup(TCustomgxBarControl* Bar, IgxBarPainter* Painter) override {
    Next().ShowToolbarsPopup(Bar, Painter);
  }
  void MenusActivated(bool Customizing) override { Next().MenusActivated(Customizing); }

 protected:
  TgxBarInputServices& Next() const {
    return FOuter != nullptr ? *FOuter : FManager->GetOwnInputServices();
  }

 private:
  TgxBarManager* FManager;
  TgxBarInputServices* FOuter;
};
