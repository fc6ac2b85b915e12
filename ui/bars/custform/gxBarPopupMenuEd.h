#pragma once
// The sub-menu editor: a caption bar under which an item-link collection
// shows as an editable sub-menu while customizing.
#include <functional>

#include "Forms.h"

class TgxBarItem;
class TgxBarItemLinks;
class TgxBarSubMenuControl;

class TgxBarSubMenuEditor : public TForm {
 public:
  TgxBarSubMenuEditor();
  ~TgxBarSubMenuEditor() override;

  TgxBarItemLinks* GetItemLinks() const { return FItemLinks; }
  // Nil closes the editor; other links replace the edited ones.
  void SetItemLinks(TgxBarItemLinks* Value);
  void CloseEditor();
  TgxBarSubMenuControl* GetSubMenuControl() const;
  void FormActivate();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DoShow() override;
  void Activate() override;
  void DoClose(TCloseAction& Action) override;
  void DoDestroy() override;

 private:
  void PlaceSubMenu();
  TRect ScreenBounds();
  TgxBarItemLinks* FItemLinks = nullptr;
  TComponent* FLinksOwner = nullptr;
  Integer FSubMenuWidth = 0;
  bool FDestroyingEditor = false;
};

void ShowSubMenuEditor(TgxBarItemLinks* AItemLinks);
TgxBarSubMenuEditor* GetSubMenuEditor();
