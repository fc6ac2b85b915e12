#pragma once
// A manager's input services as the library provides them: hints through
// the hooks' shared hint timing, drags and popups through the services in
// force. The manager is one of the hooks' managers while it keeps them.
#include "gxBarInputServices.h"

class TgxBarManager;

class TgxBarHookInputServices : public TgxBarInputServices {
 public:
  explicit TgxBarHookInputServices(TgxBarManager* Manager);
  ~TgxBarHookInputServices() override;
  TgxBarHookInputServices(const TgxBarHookInputServices&) = delete;
  TgxBarHookInputServices& operator=(const TgxBarHookInputServices&) = delete;

  void HideHint() override;
  void ShowHintFor(TCustomgxBarControl* Bar, TgxBarItemControl* Control) override;
  void ShowHintText(const String& Text) override;
  TgxBarHintWindow* HintWindow() override;
  void BeginDragItem(TgxBarItem* Item, TgxBarItemLink* Link) override;
  void SelectDesignObject(TObject* Selectable, Integer Operation) override;
  void ShowCustomizingPopup(TCustomgxBarControl* Bar, TgxBarItemLink* Link) override;
  void ShowMenuLinkPopup(TCustomgxBarControl* Menu, TgxBarItemLink* Link) override;
  void ShowToolbarsPopup(TCustomgxBarControl* Bar, IgxBarPainter* Painter) override;
  void MenusActivated(bool Customizing) override;

 private:
  TgxBarManager* FManager;
};
