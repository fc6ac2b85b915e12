#pragma once
// The popup menu component: a link collection that, asked to pop up at a
// screen point, shows its links in a menu window and by default runs its
// own message loop until the menu closes. Buttons use it as their drop-down
// menu and the popup-menu links attach it to controls.
#include <functional>
#include <memory>

#include "gxBarComponents.h"
#include "gxBarDropDownMenu.h"
#include "gxBarItemLinks.h"
#include "Bitmap.h"
#include "Controls.h"
#include "GraphicsObjects.h"
#include "platform/rtl/ClassRef.h"

class TgxBarItemControl;
class TgxBarSubMenuControl;
class TuiCanvas;

// Sender, canvas, rectangle: a menu's owner band.
using TgxBarPaintSubMenuBarEvent = std::function<void(TObject* Sender, TuiCanvas* Canvas, const TRect& R)>;

// The owner of a menu's links (a sub-item, a popup menu) that keeps a band
// of its own along the left of the menu's items and paints it.
struct IgxBarSubMenuOwner {
  virtual ~IgxBarSubMenuOwner() = default;
  // The band's width; 0: no band.
  virtual Integer GetBarSize() const = 0;
  virtual void DoPaintBar(TuiCanvas* Canvas, const TRect& R) = 0;
  // A menu the item editor made is never customized; the others' links may
  // be at run time when their owner allows it.
  virtual bool IsMenuMadeByItemEditor() const { return false; }
  virtual bool AllowsMenuCustomizing() const { return false; }
};

// An item a menu shows as the links it makes (a container item): the menu
// window expands it into its own links when it opens and takes them away
// when it closes.
struct IgxBarExpandingItem {
  virtual ~IgxBarExpandingItem() = default;
  // FireGetData runs the item's OnGetData first.
  virtual void CreateLinks(TgxBarItemLinks* Target, Integer StartIndex, TgxBarItemLink* ContainerLink,
                           bool FireGetData) = 0;
  virtual void DeleteLinks(TgxBarItemLinks* Target, Integer StartIndex) = 0;
};

class TgxBarCustomPopupMenu : public TgxBarComponent, public IgxBarDropDownMenu, public IgxBarSubMenuOwner {
  RTL_CLASS(TgxBarCustomPopupMenu, TgxBarComponent)

 public:
  // Raises "There are no TgxBarManagers available" without any manager.
  explicit TgxBarCustomPopupMenu(TComponent* AOwner);
  ~TgxBarCustomPopupMenu() override;

  // ---- virtual operations
  virtual const TMetaClass* GetSubMenuControlClass();
  // False here: popup-menu short cuts go through IsShortCut only.
  virtual bool DispatchShortCut(Word ShortCut) { return false; }
  void DoPaintBar(TuiCanvas* Canvas, const TRect& R) override;
  bool AllowsMenuCustomizing() const override { return true; }

  bool GetEnabled() const override { return true; }
  void SetEnabled(bool Value) override {}
  void SetVisible(TgxBarItemVisible Value) override {}

  // ---- links owner
  // An item the menu may not show, or whose own links lead back to this
  // menu ("You cannot create recursive menus").
  bool CanContainItem(TgxBarItem* Item, String& Message) override;
  IgxBarLinksWindow* CreateBarControl() override;
  TComponent* GetOwnerComponent() override { return this; }
  TgxBarItemLinks* GetItemLinks() override { return FItemLinks.get(); }

  // ---- a button's drop-down menu
  void DropDownFrom(TgxBarItemControl* Control, Integer X, Integer Y, bool Opening) override;

  // ---- showing
  // Nothing while open; with the own loop returns when the menu closed.
  virtual void Popup(Integer X, Integer Y);
  void PopupEx(Integer X, Integer Y, TWinControl* OwnerControl, bool UseOwnMessageLoop, const TRect* OwnerBounds,
               bool ShowAnimation, Integer OwnerHeight, Integer OwnerWidth);
  void PopupFromCursorPos();
  // The message's key with the shift state, dispatched to the links.
  bool IsShortCut(const MSG& Message);
  // The window showing the links; nil while closed.
  TgxBarSubMenuControl* BarControl() const;
  bool IsMenuVisible() const { return FMenuVisible; }
  // A button whose drop-down menu this is records its control here.
  void SetOwnerItemControl(TgxBarItemControl* Value) { FOwnerItemControl = Value; }

  // ---- properties
  TBitmap* GetBackgroundBitmap() const { return FBackgroundBitmap.get(); }
  void SetBackgroundBitmap(TBitmap* Value) { FBackgroundBitmap->Assign(Value); }
  // Nil and the current manager are ignored.
  void SetBarManager(TgxBarManager* Value);
  Integer GetBarSize() const override { return FBarSize; }
  void SetBarSize(Integer Value) { FBarSize = Value < 0 ? 0 : Value; }
  TFont* GetFont() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TFont* GetEditFont() const { return FEditFont.get(); }
  void SetItemLinks(TgxBarItemLinks* Value) { FItemLinks->Assign(Value); }
  const TgxBarItemOptions& GetItemOptions() const { return FItemLinks->ItemOptions; }
  void SetItemOptions(const TgxBarItemOptions& Value) { FItemLinks->SetItemOptions(Value); }
  bool GetUseOwnFont() const { return FUseOwnFont; }
  // False reloads the manager's font and leaves it off.
  void SetUseOwnFont(bool Value);
  bool GetUseRecentItems() const { return FUseRecentItems; }
  void SetUseRecentItems(bool Value);

  TNotifyEvent OnCloseUp;
  TgxBarPaintSubMenuBarEvent OnPaintBar;
  TNotifyEvent OnPopup;

 protected:
  void Loaded() override;

 private:
  void FontChanged();

  std::unique_ptr<TBitmap> FBackgroundBitmap;
  Integer FBarSize = 0;
  std::unique_ptr<TFont> FEditFont;
  std::unique_ptr<TFont> FFont;
  bool FInternalFontChange = false;
  std::unique_ptr<TgxBarItemLinks> FItemLinks;
  const TRect* FOwnerBounds = nullptr;
  TgxBarItemControl* FOwnerItemControl = nullptr;
  TWinControl* FOwnerControl = nullptr;
  Integer FOwnerWidth = 0;
  Integer FOwnerHeight = 0;
  bool FMenuVisible = false;
  bool FShowAnimation = true;
  bool FUseOwnFont = false;
  bool FUseOwnMessageLoop = true;
  bool FUseRecentItems = false;
};

class TgxBarPopupMenu : public TgxBarCustomPopupMenu {
  RTL_CLASS(TgxBarPopupMenu, TgxBarCustomPopupMenu)

 public:
  using TgxBarCustomPopupMenu::TgxBarCustomPopupMenu;
};

// Whether a popup menu of a manager not being destroyed is shown now.
bool AnyPopupMenuShown();
