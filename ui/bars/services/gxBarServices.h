#pragma once
// What the lower rooms of the bars library ask of the higher ones (the
// customization form, drag and drop, keyboard navigation, the design
// controller) and of the system, through one object. The defaults here are
// what the library does before its unit starts; the unit's start-up installs
// the full set once (TgxBarLibraryServices), and tests put a derived object
// in front of them for a while.
#include <windows.h>

#include <memory>
#include <vector>

#include "gxBarInputServices.h"
#include "gxBarPopupMenuLinkList.h"
#include "platform/rtl/GeometryTypes.h"
#include "platform/rtl/Types.h"

class TCustomgxBarControl;
class TgxBar;
class TgxBarAccessibilityHelper;
class TgxBarControl;
class TgxBarControlMarkFadingHelper;
class TgxBarHintWindow;
class TgxBarItem;
class TgxBarItemLink;
class TgxBarItemLinks;
class TgxBarGroup;
class TgxBarManager;
struct IgxBarPainter;
class TgxBarPopupMenu;
struct IgxBarToolbarWindow;
class TComponent;
class TObject;

struct IgxBarNavigator;

class TgxBarServices {
 public:
  virtual ~TgxBarServices() = default;

  // ---- keyboard navigation (the hooks' view of it)
  // Whether navigation wants the key now, and its handling of a key-down.
  virtual bool NavigationWantsKey(Word Key, LPARAM Flags) { return false; }
  virtual void NavigationKeyDown(Word Key, LPARAM Flags) {}
  virtual void StopNavigation() {}
  virtual bool NavigationActive() { return false; }
  // Cancel mode ends only the wait for key tips.
  virtual void EndKeyTipWait() {}
  // Key tips on a menu-key press, and the selection of navigation's default
  // object on its release (false: the main menu's first link is entered).
  virtual void PrepareKeyTips(TgxBarManager* Manager, Word Key) {}
  virtual bool SelectDefaultObject(TgxBarManager* Manager, Word Key) { return false; }
  // What the navigation objects ask of navigation; nil while there is none.
  virtual IgxBarNavigator* Navigator() { return nullptr; }

  // ---- the design controller
  // Escape and Delete while customizing or designing; true when handled.
  virtual bool DesignEscape() { return false; }
  virtual bool DesignDelete(bool Ctrl) { return false; }
  // The application's activation changed: the last selected object is
  // checked again.
  virtual void CheckDesignSelection() {}
  // The open quick-customization toolbar closes (true when one was open).
  virtual bool CloseQuickCustomization() { return false; }
  virtual bool IsQuickCustomizing() { return false; }
  // The quick-customization window a toolbar's mark opens around Bar, and
  // the entry of a toolbar's hidden links that opens its button list; none
  // without them.
  virtual TgxBarControl* CreateQuickControl(TgxBarControl* Toolbar, TgxBar* Bar) { return nullptr; }
  virtual void AddQuickAccessItem(TgxBarControl* Toolbar, TgxBarItemLinks* Links) {}
  virtual bool IsApplicationActive() { return true; }
  // A toolbar's mark opens its quick-customization window next to R (screen
  // coordinates); the window, nil when none opened.
  virtual TgxBarControl* ShowQuickCustomization(TgxBarControl* Toolbar, const TRect& R) { return nullptr; }
  // The open quick-customization window; nil without one.
  virtual TCustomgxBarControl* QuickControl() { return nullptr; }
  // Whether a link's customizing popup is open.
  virtual bool IsLinkBeingCustomized() { return false; }
  // An object that goes leaves the designer's selection.
  virtual void ForgetDesignObject(TObject* Object) {}
  // A drag of the design context runs (tearing off a menu).
  virtual void SetDesignDragging(bool Running) {}

  // ---- the customization form
  virtual bool CustomizingFormExists() { return false; }
  virtual void ShowCustomizingForm(TgxBarManager* Manager, bool Show) {}
  // The caption of a new toolbar (Bar nil) or a renamed one; false when
  // cancelled.
  virtual bool AskToolBarCaption(TgxBarManager* Manager, TgxBar* Bar, String& Caption) { return false; }
  // The form follows its manager's form, or the MDI parent (Manager may
  // then be nil).
  virtual void CustomizationFormFollows(TgxBarManager* Manager, const WINDOWPOS& Pos) {}
  // The form's dialogs: a new item of a category (nil when cancelled), the
  // items a group takes (false when cancelled), a sub-menu's links, and
  // freeing the sub-menu editor with the form.
  virtual TgxBarItem* AddItemDialog(TgxBarManager* Manager, Integer CategoryIndex) { return nullptr; }
  virtual bool PickGroupItems(TgxBarGroup* Group, std::vector<TComponent*>& List) { return false; }
  virtual void EditSubMenu(TgxBarItemLinks* Links) {}
  virtual void FreeSubMenuEditor() {}
  // The form's window (nil without one), with the form's manager.
  virtual HWND CustomizationFormWindow(TgxBarManager*& Manager) { return nullptr; }
  // An item dragged over the form's category list: whether P lies over the
  // list (when not, a drag over it ends); whether the list takes the item
  // at P; the drop there.
  virtual bool ItemOverCategoryList(TgxBarItem* Item, const TPoint& P) { return false; }
  virtual bool DragItemOverCategories(TgxBarItem* Item, const TPoint& P) { return false; }
  virtual void DropItemOnCategories(TgxBarItem* Item, const TPoint& P) {}
  // A drag over the sub-menu editor's window brings the editor forward.
  virtual void ActivateSubMenuEditorUnder(const TPoint& P) {}
  // The drop-down menu of the form's "... modify" button.
  virtual void PopupModifyMenu(TgxBarPopupMenu* Menu, TPoint P, Integer OwnerHeight) {}

  // ---- the customizing popups
  // A bar's popup for one of its links (Link nil: for the bar), and the
  // popup that lists the manager's toolbars, drawn by Painter.
  virtual void ShowItemLinkPopup(TCustomgxBarControl* Bar, TgxBarItemLink* Link) {}
  // A menu's customizing popup at run time for one of its links, filled by
  // the menu's FillCustomizingPopup.
  virtual void ShowMenuLinkPopup(TCustomgxBarControl* Menu, TgxBarItemLink* Link) {}
  virtual void ShowToolbarsPopup(TgxBarManager* Manager, IgxBarPainter* Painter) {}

  // ---- customization drag and drop
  // A toolbar the mouse hook may hand a customization drag to.
  virtual bool AcceptsDrops(TgxBar* Bar) { return false; }
  // The system's drag detection over the command list.
  virtual bool DetectDrag(HWND Wnd, POINT P) { return DragDetect(Wnd, P) != FALSE; }
  // The customization drag of an item (with the link it leaves, or nil), and
  // the item a running drag carries (nil without one).
  virtual void StartItemDrag(TgxBarManager* Manager, TgxBarItem* Item, TgxBarItemLink* Link) {}
  virtual TgxBarItem* DraggedItem() { return nullptr; }
  // A bar window whose link the running drag carries: its window is kept
  // hidden for the drag instead of being destroyed (true when so).
  virtual bool KeepWindowForDrag(TCustomgxBarControl* Bar) { return false; }

  // ---- accessibility
  // A new object for Owner (Kind 0) or for a toolbar window's mark (Kind 1);
  // nil when none answers for the owner.
  virtual TgxBarAccessibilityHelper* MakeAccessibilityHelper(TObject* Owner, Integer Kind) { return nullptr; }
  // The navigation root a window names for itself; nil leaves it to the
  // main-menu bar's object.
  virtual TgxBarAccessibilityHelper* WindowRootAccessible(HWND Wnd) { return nullptr; }

  // ---- the input of a manager's bar windows
  // The services a new manager keeps for its bar windows; before the unit
  // starts, ones that do nothing.
  virtual std::unique_ptr<TgxBarInputServices> CreateInputServices(TgxBarManager* Manager);
  // The popup-menu links of a new manager; before the unit starts, none.
  virtual std::unique_ptr<IgxBarPopupMenuLinkList> CreatePopupMenuLinks(TgxBarManager* Manager) { return nullptr; }

  // ---- windows and the system
  // Ctrl held: a moving toolbar does not dock.
  virtual bool IsCtrlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
  // The hint window and the fading of a toolbar's mark; nil: the library's
  // own.
  virtual TgxBarHintWindow* CreateHintWindow() { return nullptr; }
  virtual TgxBarControlMarkFadingHelper* CreateMarkFadingHelper(IgxBarToolbarWindow* Window) { return nullptr; }
  // A key a window item hands to the keyboard hook: whether it was consumed.
  virtual bool WinControlKeyboard(WPARAM Key, bool KeyUp, bool AltReleased) { return false; }
  // The random number (0..99) that picks a random menu animation, and the
  // system's fade of a menu window (when it offers one).
  virtual Integer MenuAnimationRandom();
  virtual bool CanFadeMenuWindows();
  virtual void FadeMenuWindow(HWND Wnd, DWORD Time, DWORD Flags);
};

// The services in force: a test's stand-in, else the installed ones, else
// the defaults above.
TgxBarServices& BarServices();
// The unit's start-up installs the library's services; nil goes back to the
// defaults.
void InstallBarServices(TgxBarServices* Services);
// The installed services, or the defaults: what a stand-in passes on to.
TgxBarServices& InstalledBarServices();
// A test's stand-in, in front of whatever the unit installs meanwhile;
// returns the stand-in it replaces (nil: none).
TgxBarServices* SetBarServicesStandIn(TgxBarServices* StandIn);
