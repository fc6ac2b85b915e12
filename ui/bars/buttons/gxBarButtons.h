#pragma once
// The simple items: the command button with its check, group and drop-down
// behaviour, the large button, the label, the menu separator, the window
// item that edits and combos build on, and the application-menu button.
#include <memory>

#include "gxBarDropDownMenu.h"
#include "gxBarItemLinks.h"
#include "gxBarItems.h"
#include "Bitmap.h"
#include "Controls.h"

class TgxBarItemControl;

enum TgxBarButtonStyle { bsDefault, bsChecked, bsDropDown, bsCheckedDropDown };

class TgxBarButton : public TgxBarItem, public IgxBarLinksOwner {
  RTL_CLASS(TgxBarButton, TgxBarItem)

 public:
  explicit TgxBarButton(TComponent* AOwner);
  ~TgxBarButton() override;

  // ---- item overrides
  bool HasPaintStyle() const override { return true; }
  // The drop-down menu's links; none without a menu.
  TgxBarItemLinks* GetItemLinks() const override;
  // On a toolbar reachable (also by its accelerator) only while its caption
  // shows.
  bool GetEffectiveEnabled(TgxBarItemLink* Link) const override;
  void ButtonStateChanged() override;
  Word GetDesignOperations() const override;
  String GetDefaultCaption() const override;
  // The short-cut path: a check style toggles Down first.
  void DirectClick() override;
  bool HasDownState() const override { return true; }
  bool GetDown() const override { return FDown; }
  // A check style only; in a group the down member before is released, and
  // the last one stays down unless AllowAllUp.
  void SetDown(bool Value) override;

  // Opens the drop-down menu for Control at the screen point (below it, or
  // beside it in menus and vertical bars); Opening false: opened by the
  // keyboard.
  virtual void DropDown(TgxBarItemControl* Control, Integer X, bool Opening, Integer Y);

  // ---- IgxBarLinksOwner, through the drop-down menu
  bool CanContainItem(TgxBarItem* Item, String& Message) override;
  IgxBarLinksWindow* CreateBarControl() override;
  TComponent* GetOwnerComponent() override { return this; }
  TgxBarItemLinks* GetItemLinks() override { return static_cast<const TgxBarButton*>(this)->GetItemLinks(); }

  // ---- properties
  bool GetAllowAllUp() const { return FAllowAllUp; }
  // Copied into every button of the same group.
  void SetAllowAllUp(bool Value);
  TgxBarButtonStyle GetButtonStyle() const;
  void SetButtonStyle(TgxBarButtonStyle Value);
  bool HasCheckStyle() const { return (FButtonStyleBits & 1) != 0; }
  bool HasDropDownStyle() const { return (FButtonStyleBits & 2) != 0; }
  bool GetCloseSubMenuOnClick() const { return FCloseSubMenuOnClick; }
  void SetCloseSubMenuOnClick(bool Value) { FCloseSubMenuOnClick = Value; }
  bool GetDropDownEnabled() const { return FDropDownEnabled; }
  void SetDropDownEnabled(bool Value);
  IgxBarDropDownMenu* GetDropDownMenu() const { return FDropDownMenu; }
  // Raises "You cannot create recursive menus" for a menu that holds this
  // button; the old menu then stays.
  void SetDropDownMenu(IgxBarDropDownMenu* Value);
  Integer GetGroupIndex() const { return FGroupIndex; }
  // 0 for a style without the check bit.
  void SetGroupIndex(Integer Value);
  bool GetLowered() const { return FLowered; }
  void SetLowered(bool Value);
  // Down is stored only when no action supplies Checked.
  bool IsDownStored() const;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool FAllowAllUp = false;
  bool FCloseSubMenuOnClick = true;
  bool FDown = false;
  bool FDropDownEnabled = true;
  IgxBarDropDownMenu* FDropDownMenu = nullptr;
  // The menu as a component, for its free notice: it comes when the menu is
  // past answering as a drop-down menu.
  TComponent* FDropDownMenuComponent = nullptr;
  Integer FGroupIndex = 0;
  Byte FButtonStyleBits = 0;
  bool FLowered = false;
};

// A button with its own glyph layout, a hot glyph and ImageIndex kept equal
// to LargeImageIndex until an ImageIndex is set on its own.
class TgxBarLargeButton : public TgxBarButton {
  RTL_CLASS(TgxBarLargeButton, TgxBarButton)

 public:
  explicit TgxBarLargeButton(TComponent* AOwner);
  ~TgxBarLargeButton() override;

  Integer GetActualImageIndex() const override { return GetLargeImageIndex(); }
  void SetActualImageIndex(Integer Value) override { SetLargeImageIndex(Value); }
  void SetImageIndex(Integer Value) override;
  void SetLargeImageIndex(Integer Value) override;
  void LargeGlyphChanged() override;
  void HotGlyphChanged() override;
  bool HasHotImage() const override { return FHotImageIndex >= 0; }
  bool HasImage() const override { return GetLargeImageIndex() >= 0; }
  void WidthChanged() override;
  // A toolbar also needs ShowCaption.
  bool GetEffectiveEnabled(TgxBarItemLink* Link) const override;
  Word GetDesignOperations() const override;

  bool GetAutoGrayScale() const { return FAutoGrayScale; }
  void SetAutoGrayScale(bool Value);
  Integer GetHeight() const { return FHeight; }
  // Negative values are ignored.
  void SetHeight(Integer Value);
  TBitmap* GetHotGlyph() const { return FHotGlyph.get(); }
  void SetHotGlyph(TBitmap* Value);
  Integer GetHotImageIndex() const { return FHotImageIndex; }
  void SetHotImageIndex(Integer Value);
  bool GetSyncImageIndex() const { return FSyncImageIndex; }
  void SetSyncImageIndex(bool Value);
  bool HasHotGlyphImage() const;
  bool HasLargeGlyphImage() const;

  // The stored values: "ImageIndex" only without synchronisation;
  // LargeImageIndex only when no action supplies the image index.
  bool IsImageIndexValueWritten() const { return !FSyncImageIndex; }
  bool IsLargeImageIndexStored() const { return IsImageIndexStored(); }

 protected:
  void Loaded() override;

 private:
  bool FAutoGrayScale = true;
  Integer FHeight = 0;
  Integer FHotImageIndex = -1;
  bool FSynchronizing = false;
  std::unique_ptr<TBitmap> FHotGlyph;
  bool FSyncImageIndex = true;
  bool FImageIndexLoaded = false;
  bool FLargeImageIndexLoaded = false;
  bool FSyncImageIndexLoaded = false;
};

// A static text (and glyph) item.
class TgxBarLabel : public TgxBarItem {
  RTL_CLASS(TgxBarLabel, TgxBarItem)

 public:
  explicit TgxBarLabel(TComponent* AOwner);
};

// A captioned line between the groups of a menu; toolbars use BeginGroup.
class TgxBarSeparator : public TgxBarLabel {
  RTL_CLASS(TgxBarSeparator, TgxBarLabel)

 public:
  using TgxBarLabel::TgxBarLabel;
  // Menus only: "A separator item cannot be placed on the specified toolbar".
  bool CanPlaceOnBar(TgxBarPlaceKind Kind, TComponent* Bar, String& Message) override;
  Word GetDesignOperations() const override;
  String GetDefaultCaption() const override;
  bool IsSeparator() const override { return true; }
};

// The item of edits and combos: a text and the input events.
class TgxBarWindowItem : public TgxBarItem {
  RTL_CLASS(TgxBarWindowItem, TgxBarItem)

 public:
  using TgxBarItem::TgxBarItem;

  bool HandlesShortCutDirectly() const override { return false; }
  // The plain button control on a toolbar that turns its bar.
  const TMetaClass* GetControlClass(bool IsVertical) override;

  virtual String GetText() const { return FText; }
  virtual void SetText(const String& Value);
  // Starts editing in the first link with a window control (OnlyShownLink:
  // on a visible bar); raises EInvalidCast when that bar is no toolbar.
  virtual void Focus(bool OnlyShownLink);
  virtual void Change();
  virtual void CurChange();
  virtual void Enter();
  virtual void Exit();
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void KeyUp(Word& Key, TShiftState Shift);

  bool GetEditorHidden() const { return FEditorHidden; }
  void SetEditorHidden(bool Value) { FEditorHidden = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnCurChange;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;

 protected:
  // Edits have a second style slot.
  TgxBarWindowItem(TComponent* AOwner, Integer AStyleCount) : TgxBarItem(AOwner, AStyleCount) {}

 private:
  bool FEditorHidden = false;
  String FText;
};

// The application menu's button; its control draws it.
class TgxBarApplicationMenuButtonItem : public TgxBarItem {
  RTL_CLASS(TgxBarApplicationMenuButtonItem, TgxBarItem)

 public:
  using TgxBarItem::TgxBarItem;
};
