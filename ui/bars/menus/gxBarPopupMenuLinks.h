#pragma once
// Popup-menu links attach a bar popup menu to any control of the manager's
// form as its context menu: the link swaps the control's window procedure
// and, for each context-menu message, puts its own handler in front of the
// control's OnContextPopup.
#include <functional>

#include "gxBarPopupMenuLinkList.h"
#include "Controls.h"
#include "platform/rtl/ClassRef.h"
#include "platform/rtl/Collections.h"

class TgxBarManager;
class TgxBarPopupMenu;
class TgxBarPopupMenuLink;

using TgxBarPopupMenuLinkActionEvent =
    std::function<void(TgxBarPopupMenuLink* Sender, Integer& X, Integer& Y, bool ClickedByMouse, bool& AllowPopup)>;

class TgxBarPopupMenuLink : public TCollectionItem {
  RTL_CLASS(TgxBarPopupMenuLink, TCollectionItem)

 public:
  explicit TgxBarPopupMenuLink(TCollection* Collection);
  ~TgxBarPopupMenuLink() override;

  TgxBarManager* Manager() const;
  TControl* GetControl() const { return FControl; }
  // A control outside the manager's owner is taken as nil.
  void SetControl(TControl* Value);
  TgxBarPopupMenu* GetPopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TgxBarPopupMenu* Value);
  bool ProcessChildren = true;
  TgxBarPopupMenuLinkActionEvent OnAction;
  // Control and popup menu by the source's names in the manager's owner.
  void Assign(TPersistent* Source) override;

  // Client position; (-1, -1) is the context-menu key. The answer is
  // whether the popup was allowed.
  bool Popup(TPoint P);
  // OnAction may forbid; then the menu's links dispatch the short cut.
  bool HandleShortCut(Word ShortCut);

 private:
  void LinkWndProc(TMessage& Message);
  void ContextPopup(TObject* Sender, TPoint MousePos, bool& Handled);
  void Unhook();

  TControl* FControl = nullptr;
  TgxBarPopupMenu* FPopupMenu = nullptr;
  TWndMethod FPrevWndProc;
  TContextPopupEvent FSavedContextPopup;
};

class TgxBarPopupMenuLinks : public TCollection, public IgxBarPopupMenuLinkList {
 public:
  explicit TgxBarPopupMenuLinks(TgxBarManager* AManager);
  ~TgxBarPopupMenuLinks() override;
  TgxBarManager* GetManager() const { return FManager; }
  TPersistent* GetOwner() const override;
  TgxBarPopupMenuLink* Add() override { return static_cast<TgxBarPopupMenuLink*>(TCollection::Add()); }
  TgxBarPopupMenuLink* GetLink(Integer Index) const override {
    return static_cast<TgxBarPopupMenuLink*>(GetItem(Index));
  }
  bool IsShortCut(TWinControl* Control, Word ShortCut) override;
  void ComponentRemoved(TComponent* AComponent) override;

 private:
  TgxBarManager* FManager;
};
