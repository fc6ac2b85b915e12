#pragma once
// A test's stand-in for the library's services: in front of them for its
// life, it passes every call on to what is behind it (an outer stand-in, or
// whatever the unit has installed at the time); a test overrides only the
// calls it watches or answers.
#include "gxBarServices.h"

// A virtual method added to TgxBarServices needs a forward here as well. Without one the class
// would be abstract, or the call would end in the base class and not reach the services behind.
class TBarServicesStandIn : public TgxBarServices {
 public:
  // Registration takes place before the constructor of a derived class has run. A call arriving in
  // that interval meets the plain forwards here, not the test's overrides.
  TBarServicesStandIn() : FOuter(SetBarServicesStandIn(this)) {}
  // With A built first and B second, B puts A back and A then puts back what it found. In the
  // opposite order A would remove B from the front while B still lives, and B would later install
  // the destroyed A.
  ~TBarServicesStandIn() override { SetBarServicesStandIn(FOuter); }
  TBarServicesStandIn(const TBarServicesStandIn&) = delete;
  TBarServicesStandIn& operator=(const TBarServicesStandIn&) = delete;

  // An override that only watches should call this version to pass the call on; one that answers
  // leaves that out. Related calls are forwarded separately, so answering this one does not stop
  // NavigationKeyDown from reaching the services behind.
  bool NavigationWantsKey(Word Key, LPARAM Flags) override { return Next().NavigationWantsKey(Key, Flags); }
  void NavigationKeyDown(Word Key, LPARAM Flags) override { Next().NavigationKeyDown(Key, Flags); }
  void StopNavigation() override { Next().StopNavigation(); }
  bool NavigationActive() override { return Next().NavigationActive(); }
  void EndKeyTipWait() override { Next().EndKeyTipWait(); }
  void PrepareKeyTips(TgxBarManager* Manager, Word Key) override { Next().PrepareKeyTips(Manager, Key); }
  bool SelectDefaultObject(TgxBarManager* Manager, Word Key) override {
    return Next().SelectDefaultObject(Manager, Key);
  }
  IgxBarNavigator* Navigator() override { return Next().Navigator(); }
  bool DesignEscape() override { return Next().DesignEscape(); }
  bool DesignDelete(bool Ctrl) override { return Next().DesignDelete(Ctrl); }
  void CheckDesignSelection() override { Next().CheckDesignSelection(); }
  bool CloseQuickCustomization() override { return Next().CloseQuickCustomization(); }
  bool IsQuickCustomizing() override { return Next().IsQuickCustomizing(); }
  TgxBarControl* CreateQuickControl(TgxBarControl* Toolbar, TgxBar* Bar) override {
    return Next().CreateQuickControl(Toolbar, Bar);
  }
  void AddQuickAccessItem(TgxBarControl* Toolbar, TgxBarItemLinks* Links) override {
    Next().AddQuickAccessItem(Toolbar, Links);
  }
  bool IsApplicationActive() override { return Next().IsApplicationActive(); }
  TgxBarControl* ShowQuickCustomization(TgxBarControl* Toolbar, const TRect& R) override {
    return Next().ShowQuickCustomization(Toolbar, R);
  }
  TCustomgxBarControl* QuickControl() override { return Next().QuickControl(); }
  bool IsLinkBeingCustomized() override { return Next().IsLinkBeingCustomized(); }
  void ForgetDesignObject(TObject* Object) override { Next().ForgetDesignObject(Object); }
  void SetDesignDragging(bool Running) override { Next().SetDesignDragging(Running); }
  bool CustomizingFormExists() override { return Next().CustomizingFormExists(); }
  void ShowCustomizingForm(TgxBarManager* Manager, bool Show) override { Next().ShowCustomizingForm(Manager, Show); }
  // Caption is passed on by reference, so text set by the services behind arrives in the caller's
  // own variable.
  bool AskToolBarCaption(TgxBarManager* Manager, TgxBar* Bar, String& Caption) override {
    return Next().AskToolBarCaption(Manager, Bar, Caption);
  }
  void CustomizationFormFollows(TgxBarManager* Manager, const WINDOWPOS& Pos) override {
    Next().CustomizationFormFollows(Manager, Pos);
  }
  TgxBarItem* AddItemDialog(TgxBarManager* Manager, Integer CategoryIndex) override {
    return Next().AddItemDialog(Manager, CategoryIndex);
  }
  // The list is the caller's own, not a copy, so changes made further along the chain are visible
  // to the caller.
  bool PickGroupItems(TgxBarGroup* Group, std::vector<TComponent*>& List) override {
    return Next().PickGroupItems(Group, List);
  }
  void EditSubMenu(TgxBarItemLinks* Links) override { Next().EditSubMenu(Links); }
  void FreeSubMenuEditor() override { Next().FreeSubMenuEditor(); }
  // Manager is a reference to the caller's pointer and may be set along the way. An override that
  // answers this call has to consider that pointer as well as the returned window.
  HWND CustomizationFormWindow(TgxBarManager*& Manager) override { return Next().CustomizationFormWindow(Manager); }
  bool ItemOverCategoryList(TgxBarItem* Item, const TPoint& P) override { return Next().ItemOverCategoryList(Item, P); }
  bool DragItemOverCategories(TgxBarItem* Item, const TPoint& P) override {
    return Next().DragItemOverCategories(Item, P);
  }
  void DropItemOnCategories(TgxBarItem* Item, const TPoint& P) override { Next().DropItemOnCategories(Item, P); }
  void ActivateSubMenuEditorUnder(const TPoint& P) override { Next().ActivateSubMenuEditorUnder(P); }
  void PopupModifyMenu(TgxBarPopupMenu* Menu, TPoint P, Integer OwnerHeight) override {
    Next().PopupModifyMenu(Menu, P, OwnerHeight);
  }
  void ShowItemLinkPopup(TCustomgxBarControl* Bar, TgxBarItemLink* Link) override {
    Next().ShowItemLinkPopup(Bar, Link);
  }
  void ShowToolbarsPopup(TgxBarManager* Manager, IgxBarPainter* Painter) override {
    Next().ShowToolbarsPopup(Manager, Painter);
  }
  bool AcceptsDrops(TgxBar* Bar) override { return Next().AcceptsDrops(Bar); }
  bool DetectDrag(HWND Wnd, POINT P) override { return Next().DetectDrag(Wnd, P); }
  void StartItemDrag(TgxBarManager* Manager, TgxBarItem* Item, TgxBarItemLink* Link) override {
    Next().StartItemDrag(Manager, Item, Link);
  }
  TgxBarItem* DraggedItem() override { return Next().DraggedItem(); }
  bool KeepWindowForDrag(TCustomgxBarControl* Bar) override { return Next().KeepWindowForDrag(Bar); }
  TgxBarHintWindow* CreateHintWindow() override { return Next().CreateHintWindow(); }
  TgxBarControlMarkFadingHelper* CreateMarkFadingHelper(IgxBarToolbarWindow* Window) override {
    return Next().CreateMarkFadingHelper(Window);
  }
  bool WinControlKeyboard(WPARAM Key, bool KeyUp, bool AltReleased) override {
    return Next().WinControlKeyboard(Key, KeyUp, AltReleased);
  }
  std::unique_ptr<TgxBarInputServices> CreateInputServices(TgxBarManager* Manager) override {
    return Next().CreateInputServices(Manager);
  }
  std::unique_ptr<IgxBarPopupMenuLinkList> CreatePopupMenuLinks(TgxBarManager* Manager) override {
    return Next().CreatePopupMenuLinks(Manager);
  }
  // Overriding this lets a test decide the answer without touching the real keyboard state.
  bool IsCtrlDown() override { return Next().IsCtrlDown(); }
  TgxBarAccessibilityHelper* MakeAccessibilityHelper(TObject* Owner, Integer Kind) override {
    return Next().MakeAccessibilityHelper(Owner, Kind);
  }
  TgxBarAccessibilityHelper* WindowRootAccessible(HWND Wnd) override { return Next().WindowRootAccessible(Wnd); }
  Integer MenuAnimationRandom() override { return Next().MenuAnimationRandom(); }
  // Separate from FadeMenuWindow: a test that answers this one still sends the fade itself onwards
  // unless it overrides both.
  bool CanFadeMenuWindows() override { return Next().CanFadeMenuWindows(); }
  void FadeMenuWindow(HWND Wnd, DWORD Time, DWORD Flags) override { Next().FadeMenuWindow(Wnd, Time, Flags); }

 protected:
  TgxBarServices& Next() const { return FOuter != nullptr ? *FOuter : InstalledBarServices(); }

 private:
  TgxBarServices* FOuter;
};
