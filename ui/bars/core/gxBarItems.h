#pragma once
// The bar item: a command or control that links place on bars and menus.
// It belongs to one manager, keeps the command's state and pushes each
// change to the controls of its links, runs the click chain and follows an
// action through its action link.
#include <memory>
#include <vector>

#include "gxBarComponents.h"
#include "gxBarItemControlDrawParams.h"
#include "gxBarLinkControl.h"
#include "ActnList.h"
#include "Bitmap.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ClassRef.h"

class TCustomIniFile;
class TgxBarItem;
class TgxBarItemLink;
class TgxBarItemLinks;
class TgxBarItemStylesData;
class TgxBarManager;
class TuiStyle;
class TCustomImageList;

enum TgxBarItemMergeKind : int { mkAdd, mkMergeByCaption, mkNone };
enum TgxBarPaintStyle { psStandard, psCaption, psCaptionInMenu, psCaptionGlyph };
// Where an item may be placed: on a toolbar or in a menu.
enum TgxBarPlaceKind { pkToolbar, pkMenu };

// The item's tie to its action: each setter writes the item only while the
// item's value still follows the action's.
class TgxBarItemActionLink : public TActionLink {
 public:
  explicit TgxBarItemActionLink(TgxBarItem* AClient);
  TgxBarItem* Item() const { return FItem; }

  bool IsCaptionLinked() override;
  bool IsCheckedLinked() override;
  bool IsEnabledLinked() override;
  bool IsHelpContextLinked() override;
  bool IsHintLinked() override;
  bool IsImageIndexLinked() override;
  bool IsShortCutLinked() override;
  bool IsVisibleLinked() override;
  bool IsOnExecuteLinked() override;
  void SetCaption(const String& Value) override;
  void SetChecked(bool Value) override;
  void SetEnabled(bool Value) override;
  void SetHelpContext(Integer Value) override;
  void SetHint(const String& Value) override;
  void SetImageIndex(Integer Value) override;
  void SetShortCut(Word Value) override;
  void SetVisible(bool Value) override;
  void SetOnExecute(const TNotifyEvent& Value) override;

 private:
  TgxBarItem* FItem;
};

class TgxBarItem : public TgxBarComponent {
  RTL_CLASS(TgxBarItem, TgxBarComponent)

 public:
  // Joins the manager that is the owner, or whose owner is the owner, else
  // the first manager.
  explicit TgxBarItem(TComponent* AOwner) : TgxBarItem(AOwner, 1) {}
  ~TgxBarItem() override;
  void BeforeDestruction() override;

  // ---- virtual operations in slot order
  virtual Integer GetWidth() const { return FWidth; }
  virtual void SetWidth(Integer Value);
  virtual void BarManagerChanged() {}
  // Whether the item may show on a toolbar (with the bar) or in a menu;
  // Message carries a refusal.
  virtual bool CanPlaceOnBar(TgxBarPlaceKind Kind, TComponent* Bar, String& Message);
  virtual bool HasPaintStyle() const { return false; }
  virtual bool HandlesShortCutDirectly() const { return true; }
  virtual Integer GetActualImageIndex() const { return FImageIndex; }
  virtual void SetActualImageIndex(Integer Value) { SetImageIndex(Value); }
  // The item-control class of the registry record of exactly this class;
  // nullptr when the class is not registered.
  virtual const TMetaClass* GetControlClass(bool IsVertical);
  virtual bool HideInCommandList() const { return false; }
  // The item's own link collection (a drop-down's, a sub-menu's); none here.
  virtual TgxBarItemLinks* GetItemLinks() const { return nullptr; }
  virtual bool GetEffectiveEnabled(TgxBarItemLink* Link) const { return GetEnabled(); }
  virtual void LinkControlHidden(TObject* Control) {}
  virtual bool HasContent() const { return true; }
  virtual bool IsSubMenuKindOf(TgxBarItem* Item) const { return false; }
  // A disabled item handles none; else its own short cut, or its links'.
  virtual bool DispatchShortCut(Word ShortCut);
  virtual bool HasBackgroundColor() const { return false; }
  virtual bool WantsHiddenLinkCalls() const { return false; }
  virtual void UpdateLinkControls();
  virtual void SetImageIndex(Integer Value);
  virtual void SetLargeImageIndex(Integer Value);
  // Not the selected control of an active bar.
  virtual void RepaintLinkControls();
  // Bar kinds: 0 toolbar window, 1 quick customization, 2 menu.
  virtual void RebuildParentBars(std::initializer_list<Integer> Kinds);
  virtual bool HasHotImage() const { return false; }
  virtual bool HasImage() const { return FImageIndex >= 0 || FLargeImageIndex >= 0; }
  virtual void CaptionChanged();
  virtual void EnabledChanged();
  virtual void GlyphChanged();
  virtual void HotGlyphChanged();
  virtual void LargeGlyphChanged();
  virtual void ButtonStateChanged() {}
  virtual void ShortCutChanged();
  virtual void VisibleChanged();
  virtual void WidthChanged();
  virtual const String& GetCaption() const { return FCaption; }
  virtual bool IsCaptionStored() const;
  // The hint follows the caption when it was empty or made from the old one.
  virtual void SetCaption(const String& Value);
  virtual String GetDefaultCaption() const;
  virtual String GetShownText() const { return String(); }
  virtual TCustomImageList* GetGlyphImages() const;
  // CheckDefaults: only the values still at their defaults follow.
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);
  virtual TgxBarItemActionLink* CreateActionLink() { return new TgxBarItemActionLink(this); }
  virtual void DirectClick();
  virtual void DoClick();
  virtual void Click();

  // ---- sub-menu layout (sub-items fill these; gxBarLayoutStorage.h has
  // the steps they take)
  virtual void SubMenuLayoutWrite(TCustomIniFile* Ini, const String& Base, bool Registry) {}
  virtual void SubMenuLayoutRead(TCustomIniFile* Ini, const String& Base, bool Registry) {}
  virtual void SubMenuUsageRead(TCustomIniFile* Ini, const String& Base) {}
  // Its links and their usage again, then every sub-menu below them.
  virtual void SubMenuLayoutReload(TCustomIniFile* Ini, const String& Base) {}

  // ---- what the descendants refine
  // Sub-items keep their hints when the caption changes.
  virtual bool IsSubItem() const { return false; }
  // Edits: a link's width is the item's.
  virtual bool HasEditWidth() const { return false; }
  // Separators: link lists drop doubled and trailing ones.
  virtual bool IsSeparator() const { return false; }
  // Buttons: Down follows the action's Checked.
  virtual bool HasDownState() const { return false; }
  virtual bool GetDown() const { return false; }
  virtual void SetDown(bool Value) {}

  // ---- component overrides
  // Customizing (not designing): a categorised item reports enabled.
  bool GetEnabled() const override;
  void SetEnabled(bool Value) override;
  void SetVisible(TgxBarItemVisible Value) override;
  void SetName(const String& NewName) override;
  // An item with links (unless forced) can always lose them.
  bool CanDeleteInDesigner(bool Force = false) override;
  // Unless forced, an item with links loses its links and stays.
  bool DeleteFromDesigner(TgxBarComponent*& Reference, bool Force = false) override;
  // The manager's owner.
  void AddOwnerToList(std::vector<TComponent*>& List) override;
  // 0x0419 at run time; 0x0002 at design time (without a customized link).
  Word GetDesignOperations() const override;
  bool HasSeveralLinks() const override { return LinkCount() > 1; }
  // The item of the next link of the current link's collection (wrapping)
  // that shows another item.
  TgxBarComponent* GetNextSelectable() const override;
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return FCategory >= 0; }
  // Raises EInvalidCast for anything but a manager.
  void SetParentComponent(TComponent* Value) override;
  void Assign(TPersistent* Source) override;

  // ---- properties
  TBasicAction* GetAction() const;
  void SetAction(TBasicAction* Value);
  TgxBarItemActionLink* GetActionLink() const { return FActionLink.get(); }
  TgxBarItemAlign GetAlign() const { return FAlign; }
  void SetAlign(TgxBarItemAlign Value);
  Integer GetCategory() const { return FCategory; }
  // While loading stored as is; otherwise only a valid category of the
  // manager, and the item moves next to the items of that category.
  void SetCategory(Integer Value);
  // The category list's own bookkeeping: the index without any rule.
  void SetCategoryIndex(Integer Value) { FCategory = Value; }
  TgxBarItemLink* GetClickedLink() const { return FClickedLink; }
  void SetClickedLink(TgxBarItemLink* Value) { FClickedLink = Value; }
  // An item control's click: DoClick with ClickedLink set, cleared after
  // when the item still exists.
  void ClickThroughLink(TgxBarItemLink* Link);
  // Not owned; it leaves when it is freed (the screen tips' class holds it).
  TComponent* GetScreenTip() const { return FScreenTip; }
  void SetScreenTip(TComponent* Value);
  TObject* Data = nullptr;
  const String& GetDescription() const { return FDescription; }
  void SetDescription(const String& Value);
  TBitmap* GetGlyph() const { return FGlyph.get(); }
  void SetGlyph(TBitmap* Value);
  TBitmap* GetLargeGlyph() const { return FLargeGlyph.get(); }
  void SetLargeGlyph(TBitmap* Value);
  Integer GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(Integer Value) { FHelpContext = Value; }
  const String& GetHint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  Integer GetImageIndex() const { return FImageIndex; }
  Integer GetLargeImageIndex() const { return FLargeImageIndex; }
  const String& GetKeyTip() const { return FKeyTip; }
  void SetKeyTip(const String& Value) { FKeyTip = Value; }
  TgxBarItemMergeKind GetMergeKind() const { return FMergeKind; }
  void SetMergeKind(TgxBarItemMergeKind Value) { FMergeKind = Value; }
  Integer GetMergeOrder() const { return FMergeOrder; }
  void SetMergeOrder(Integer Value) { FMergeOrder = Value < 0 ? 0 : Value; }
  TgxBarPaintStyle GetPaintStyle() const { return FPaintStyle; }
  void SetPaintStyle(TgxBarPaintStyle Value);
  Word GetShortCut() const { return FShortCut; }
  void SetShortCut(Word Value);
  TuiStyle* GetStyle() const;
  void SetStyle(TuiStyle* Value);
  TgxBarItemStylesData* GetStylesData() const { return FStylesData.get(); }
  virtual Integer GetStyleCount() const { return 1; }
  // Bitmap, colour, font and text colour of style slot 0 where it sets them.
  void GetStyleValues(TBitmap*& Bitmap, TColor& Color, TFont*& Font, TColor& TextColor) const;
  // The same for another style slot (edits: 1, the text area).
  void GetSlotStyleValues(Integer Slot, TBitmap*& Bitmap, TColor& Color, TFont*& Font, TColor& TextColor) const;
  bool GetUnclickAfterDoing() const { return FUnclickAfterDoing; }
  void SetUnclickAfterDoing(bool Value) { FUnclickAfterDoing = Value; }
  TgxBarGlyphLayout GetGlyphLayout() const { return FGlyphLayout; }
  void SetGlyphLayout(TgxBarGlyphLayout Value);
  bool GetShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);
  bool GetSelectable() const { return FSelectable; }

  // The stored-property rules: nothing is stored that the action supplies.
  bool IsEnabledStored() const;
  bool IsHelpContextStored() const;
  bool IsHintStored() const;
  bool IsImageIndexStored() const;
  bool IsShortCutStored() const;
  bool IsVisibleStored() const;
  bool IsOnClickStored() const;

  TNotifyEvent OnClick;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnLoaded;

  // ---- links
  Integer LinkCount() const { return static_cast<Integer>(FLinks.size()); }
  // nullptr out of range.
  TgxBarItemLink* Links(Integer Index) const;
  TgxBarItemLink* FindActiveLink() const;
  // The designer's selected link when it is one of ours, else the first.
  TgxBarItemLink* CurrentLink() const;
  // Frees the links, last first; inside the manager's update when one of
  // them lies on a bar whose manager is not locked.
  void DeleteAllLinks();

  // ---- other operations
  // The caption without its first "&" and then its first "...".
  String GetCleanCaption() const;
  bool IsHintFromCaption() const;
  // ivAlways with content (or while customizing or designing), or
  // ivInCustomizing while customizing or designing.
  bool CanBeVisible() const;
  bool HasGlyphImage() const;
  Integer IndexInManager() const;
  void MoveInManager(Integer NewIndex);
  // An image list of the manager changed (kind as the image options number
  // them); items with an image refresh their glyphs.
  virtual void ImageListChanged(Integer Kind);
  void DesignerItemChanged();
  static bool AreMergeCompatible(TgxBarItem* A, TgxBarItem* B) {
    return A->IsSubMenuKindOf(B) && B->IsSubMenuKindOf(A);
  }

 protected:
  // Items with more style slots (GetStyleCount) say so here.
  TgxBarItem(TComponent* AOwner, Integer AStyleCount);
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void AssignTo(TPersistent* Dest) override;
  // Style slot changes: rebuild recreates the link controls.
  void StylesChanged(bool Rebuild);

 private:
  friend class TgxBarManager;
  friend class TgxBarItemLink;
  friend class TgxBarItemActionLink;
  template <typename F>
  void ForEachLinkControl(F Action) const;

  std::unique_ptr<TgxBarItemActionLink> FActionLink;
  TgxBarItemAlign FAlign = iaLeft;
  bool FSelectable = true;
  String FCaption;
  Integer FCategory = -1;
  bool FApplyingAction = false;
  TgxBarItemLink* FClickedLink = nullptr;
  String FDescription;
  std::unique_ptr<TBitmap> FGlyph;
  Integer FHelpContext = 0;
  String FHint;
  Integer FImageIndex = -1;
  String FKeyTip;
  std::unique_ptr<TBitmap> FLargeGlyph;
  Integer FLargeImageIndex = -1;
  std::vector<TgxBarItemLink*> FLinks;
  TgxBarItemMergeKind FMergeKind = mkAdd;
  Integer FMergeOrder = 0;
  TgxBarPaintStyle FPaintStyle = psStandard;
  Word FShortCut = 0;
  TComponent* FScreenTip = nullptr;
  std::unique_ptr<TgxBarItemStylesData> FStylesData;
  bool FUnclickAfterDoing = false;
  Integer FWidth = 0;
  TgxBarGlyphLayout FGlyphLayout = glTop;
  bool FShowCaption = false;
};
